/*
 * Exercises the file helpers with scripted read functions, temporary files and a pipe. The
 * transfer calls return a count together with an errno value, so the tests look at both: a short
 * count without an error means the input ended. The last test compares the error texts with those
 * of strerror.
 */
#include "io/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "io/error_text.h"
#include "support/run_binary.h"

namespace zorvek::io {
namespace {

using zorvek::testing::TempDir;

TEST(IoFiles, ReadAllAtTakesShortReadsAndSignalsAndStopsAtTheEnd) {
  const std::string text = "0123456789";
  // A pread that gives two bytes at a time and is interrupted once.
  int calls = 0;
  const auto dribble = [&](int, void* into, std::size_t count, off_t at) -> ssize_t {
    if (++calls == 2) {
      errno = EINTR;
      return -1;
    }
    // Returning 0 at the end also keeps the subtraction below from wrapping for an offset past the
    // text.
    if (static_cast<std::size_t>(at) >= text.size()) return 0;
    const std::size_t n = std::min({count, std::size_t{2}, text.size() - at});
    std::memcpy(into, text.data() + at, n);
    return static_cast<ssize_t>(n);
  };
  char buffer[16] = {};
  // Five bytes from offset 3 take four calls: "34", the interruption, "56", then "7", because only
  // one byte is still wanted.
  const Transfer some = readAllAt(dribble, 0, buffer, 5, 3);
  EXPECT_EQ(some.error, 0);
  EXPECT_EQ(std::string(buffer, some.done), "34567");
  const Transfer tail = readAllAt(dribble, 0, buffer, sizeof buffer, 6);
  EXPECT_EQ(tail.error, 0);
  EXPECT_EQ(std::string(buffer, tail.done), "6789");

  const auto failing = [](int, void*, std::size_t, off_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(readAllAt(failing, 0, buffer, 4, 0).error, EIO);
}

TEST(IoFiles, ReadOnlyFileSaysWhetherThereIsARegularFileAndHowLarge) {
  TempDir dir;
  const ReadOnlyFile file(dir.write("f", "hello"));
  ASSERT_GE(file.fd(), 0);
  EXPECT_TRUE(file.regular());
  EXPECT_EQ(file.size(), 5U);
  char buffer[8] = {};
  const Transfer read = readAllAt(file.fd(), buffer, sizeof buffer, 1);
  EXPECT_EQ(std::string(buffer, read.done), "ello");

  EXPECT_FALSE(ReadOnlyFile(dir.path()).regular());
  const ReadOnlyFile none(dir.path() + "/none");
  EXPECT_EQ(none.fd(), -1);
  EXPECT_EQ(none.error(), ENOENT);
}

TEST(IoFiles, WriteAllWritesEverythingOrSaysWhyNot) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const std::string text(1000, 'x');
  EXPECT_EQ(writeAll(pipe[1], text).done, text.size());
  std::string back(text.size(), '\0');
  // A pipe has no offsets and pread would fail on it, so the reader passed in ignores the offset
  // and calls read.
  EXPECT_EQ(readAllAt([](int fd, void* to, std::size_t n, off_t) { return ::read(fd, to, n); },
                      pipe[0], back.data(), back.size(), 0)
                .done,
            text.size());
  EXPECT_EQ(back, text);
  ::close(pipe[0]);
  ::close(pipe[1]);
  EXPECT_EQ(writeAll(pipe[1], text).error, EBADF);
}

TEST(IoFiles, WriteAllAtWritesAtItsOffset) {
  TempDir dir;
  const std::string name = dir.write("f", "0123456789");
  const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(writeAllAt(fd, "abc", 4).done, 3U);
  // The file is 10 bytes long, so bytes 10 and 11 are never written and read back as zeros.
  EXPECT_EQ(writeAllAt(fd, "XY", 12).done, 2U);  // past the end: a hole before it
  char buffer[16] = {};
  const Transfer read = readAllAt(fd, buffer, sizeof buffer, 0);
  // The length 14 is needed because the expected text holds those two zeros.
  EXPECT_EQ(std::string(buffer, read.done), std::string("0123abc789\0\0XY", 14));
  ::close(fd);
  EXPECT_EQ(writeAllAt(fd, "abc", 0).error, EBADF);
}

TEST(IoErrorText, IsTheSystemsTextForEveryErrno) {
  for (const int error : {ENOENT, EACCES, EIO, EPIPE, 0, 4321}) {
    EXPECT_EQ(errorText(error), std::strerror(error)) << error;
  }
  EXPECT_EQ(errorText("open", ENOENT), "open: No such file or directory");
}

}  // namespace
}  // namespace zorvek::io
