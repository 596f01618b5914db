// zorvek only ever reads what it examines: content, size, modification and
// change times stay as they were, and the access time too where O_NOATIME is
// allowed (the files' owner runs it here).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace zorvek::testing {
namespace {

struct Snapshot {
  std::string content;
  struct stat status {};
};

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The status first, then the content, read without touching the access time.
Snapshot take(const std::string& path) {
  Snapshot s;
  EXPECT_EQ(::stat(path.c_str(), &s.status), 0) << path;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME);
  EXPECT_GE(fd, 0) << path;
  char buf[65536];
  ssize_t n = 0;
  while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0) s.content.append(buf, n);
  if (fd >= 0) ::close(fd);
  return s;
}

// Access and modification times far in the past, older than the last change:
// a mount with relatime would update the access time on the next read.
void makeOld(const std::string& path) {
  const timespec times[2] = {{978307200, 0}, {1009843200, 0}};  // 2001 and 2002
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string executable(std::size_t size, std::size_t zipAt) {
  std::string s(size, '\0');
  s.replace(0, 2, "MZ");
  if (zipAt != 0) s.replace(zipAt, 4, "PK\x03\x04");
  return s;
}

TEST(NothingWritten, ExaminedFilesKeepContentSizeAndTimes) {
  TempDir dir;
  const std::string root = std::filesystem::canonical(dir.path()).string();
  // Every way through the recognizer: the first read only, the second read of
  // an executable, the trailer read, an empty file, both endings.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"archive.zip", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + std::string(100, 'z')},
      {"late.exe", executable(20000, 14000)},
      {"short.exe", executable(3000, 0)},
      {"plain.txt", std::string(30000, 'p')},
      {"trailer.dwc", std::string(40, 'x') + "DWC"},
      {"empty", ""},
  };
  std::vector<std::string> paths;
  for (const auto& [name, content] : files) {
    paths.push_back(dir.write(name, content));
    makeOld(paths.back());
  }
  std::vector<Snapshot> before;
  for (const auto& p : paths) before.push_back(take(p));

  const BinaryRun all = runZorvek({"*"}, root);
  ASSERT_EQ(all.exitCode, 248);
  for (const auto& [name, content] : files) {
    const BinaryRun one = runZorvek({name}, root);
    ASSERT_NE(one.exitCode, 252) << name;
  }

  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Snapshot after = take(paths[i]);
    const struct stat& was = before[i].status;
    const struct stat& is = after.status;
    EXPECT_TRUE(after.content == before[i].content) << paths[i];
    EXPECT_EQ(is.st_size, was.st_size) << paths[i];
    EXPECT_EQ(is.st_mode, was.st_mode) << paths[i];
    EXPECT_TRUE(sameTime(is.st_mtim, was.st_mtim)) << paths[i];
    EXPECT_TRUE(sameTime(is.st_ctim, was.st_ctim)) << paths[i];
    EXPECT_TRUE(sameTime(is.st_atim, was.st_atim)) << paths[i] << ": access time changed";
  }

  // The control: a plain read of a file made old in the same way does move
  // its access time, unless the file system keeps none (then the check above
  // proves nothing about O_NOATIME, but still holds).
  const std::string control = dir.write("control/file", "read me");
  makeOld(control);
  const Snapshot old = take(control);
  (void)readFile(control);
  const Snapshot read = take(control);
  EXPECT_TRUE(sameTime(take(paths[0]).status.st_atim, before[0].status.st_atim))
      << "taking a snapshot moved the access time";
  if (sameTime(read.status.st_atim, old.status.st_atim)) {
    std::cout << "note: this file system does not update access times\n";
  }
}

}  // namespace
}  // namespace zorvek::testing
