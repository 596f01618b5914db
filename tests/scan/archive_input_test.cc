// The archive input under threads: libarchive's readers must give the same
// answers when many threads meet their first archives at once.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

using zorvek::testing::TempDir;

std::string runAndRead(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++found;
  }
  return found;
}

TEST(ArchiveInput, ThreadsMeetingTheirFirstLhaArchivesAtOnceAgree) {
  // Every process starts with libarchive's tables empty; sixteen readers
  // then open LHA archives together. A table filled by one thread while
  // another reads it shows as CRC errors that the archives do not have.
  const TempDir dir;
  // (-lh1- is left out: libarchive cannot decode its members.)
  const std::vector<std::string> fixtures{"lha-lh0.lzh", "lha-lh5.lzh", "lha-lh6.lzh",
                                          "lha-lh7.lzh"};
  std::size_t files = 0;
  for (int copy = 0; copy < 40; ++copy) {
    for (const std::string& name : fixtures) {
      dir.write(std::to_string(copy) + "-" + name,
                zorvek::testing::readFile(zorvek::testing::fixturePath("archives/" + name)));
      ++files;
    }
  }
  const std::string command =
      std::string(ZORVEK_SCAN_BINARY) + " --verify --inside -j 16 " + dir.path() + " 2>&1";
  for (int run = 0; run < 10; ++run) {
    const std::string output = runAndRead(command);
    ASSERT_EQ(count(output, "\"evidence\":\"structure\""), files) << "run " << run;
    ASSERT_EQ(count(output, "\"warning\""), 0u) << "run " << run;
    ASSERT_EQ(count(output, "\"status\":\"error\""), 0u) << "run " << run;
  }
}

}  // namespace
