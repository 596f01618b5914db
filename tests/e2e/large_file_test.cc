// Files above 4 GiB on a real disk: sizes and positions are 64-bit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "support/run_binary.h"

namespace zorvek::testing {
namespace {

// A sparse file of `size` bytes, zeros but for `tail` at its very end.
bool writeSparse(const std::string& path, std::uint64_t size, const std::string& tail) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                  pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) ==
                      static_cast<ssize_t>(tail.size());
  return ::close(fd) == 0 && ok;
}

TEST(TrailerRead, FindsTheLastEightBytesAbove4GiB) {
  TempDir dir;
  // 4 GiB + 100: a size cut to 32 bits would position to byte 92, among the zeros.
  const std::uint64_t size = (std::uint64_t{1} << 32) + 100;
  ASSERT_TRUE(writeSparse(dir.path() + "/big.dwc", size, "DWC"));
  const BinaryRun run = runZorvek({"big.dwc"}, dir.path());
  EXPECT_EQ(run.output, dir.path() + "/big.dwc - Recognized as DWC archive (33).\n");
  EXPECT_EQ(run.exitCode, 33);
}

TEST(SecondRead, ReadsFrom13500InAFileAbove4GiB) {
  TempDir dir;
  // A size cut to 32 bits would be 100: too short for the second read.
  const std::uint64_t size = (std::uint64_t{1} << 32) + 100;
  ASSERT_TRUE(writeSparse(dir.path() + "/big.exe", size, ""));
  const int fd = ::open((dir.path() + "/big.exe").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "MZ", 2, 0), 2);
  ASSERT_EQ(pwrite(fd, "PK\x03\x04", 4, 14000), 4);
  ASSERT_EQ(::close(fd), 0);
  const BinaryRun run = runZorvek({"big.exe"}, dir.path());
  EXPECT_EQ(run.output, dir.path() + "/big.exe - Recognized as ZIP SFX executable (102).\n");
  EXPECT_EQ(run.exitCode, 102);
}

}  // namespace
}  // namespace zorvek::testing
