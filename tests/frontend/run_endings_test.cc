// The run loop's endings beyond a file's own result: where the search looks,
// a current directory without a name, a search that breaks off, output that
// cannot be delivered and memory that runs out. All on the double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/run.h"
#include "support/fake_platform.h"

namespace zorvek {
namespace {

using testing::FakePlatform;

const std::string kZip = std::string("PK\x03\x04", 4) + std::string(30, 'z');
const std::string kPlain = "plain text, nothing archived here\n";
const std::string kZipLine = "Recognized as ZIP archive (2).";

std::uint8_t run(FakePlatform& fake, std::vector<std::string_view> parameters) {
  return runProgram(parameters, fake);
}

// The platform is handed the path that is printed, so what it searches and
// opens is what the line names; never "link/../", which the kernel would
// resolve through the link.
TEST(RunProgram, SearchesTheNormalisedDirectoryThatItPrints) {
  struct Case {
    const char* parameter;
    const char* searched;
  };
  for (const Case& c :
       {Case{"here/link/../*.zip", "/data/here/*.zip"}, Case{"./a/./b//c?", "/data/a/b/c?"},
        Case{"../x.zip", "/x.zip"}, Case{"/../../etc/*", "/etc/*"}, Case{"x/..", "/data/x/.."},
        Case{"dir/", "/data/dir/"}, Case{"*", "/data/*"}}) {
    FakePlatform fake;
    (void)run(fake, {c.parameter});
    EXPECT_EQ(fake.searched, std::vector<std::string>{c.searched}) << c.parameter;
  }
  FakePlatform fake;
  fake.addFile("/data/here/a.zip", kZip);
  EXPECT_EQ(run(fake, {"here/link/../*.zip"}), 248);
  EXPECT_EQ(fake.logOf("open"), std::vector<std::string>{"open /data/here/a.zip"});
}

TEST(RunProgram, UnnamedCurrentDirectoryLeavesRelativeNamesUnfound) {
  struct Case {
    const char* parameter;
    std::string output;
    std::uint8_t exitCode;
  };
  for (const Case& c : {Case{"a.zip", "error: File not found (253)\n", 253},
                        Case{"*", "error: File not found (253)\n", 248},
                        Case{"", "error: File not found (253)\n", 253},
                        Case{"/data/a.zip", "/data/a.zip - " + kZipLine + "\n", 2}}) {
    FakePlatform fake;
    fake.cwd = "";
    fake.addFile("/data/a.zip", kZip);
    EXPECT_EQ(run(fake, {c.parameter}), c.exitCode) << c.parameter;
    EXPECT_EQ(fake.output, c.output) << c.parameter;
    EXPECT_EQ(fake.searched.size(), c.parameter[0] == '/' ? 1u : 0u) << c.parameter;
  }
}

TEST(RunProgram, SearchThatBreaksOffEndsWith252AfterTheLinesFound) {
  FakePlatform fake;
  for (const char* name : {"a.zip", "b.txt", "c.zip"})
    fake.addFile(std::string("/data/") + name, kZip);
  fake.searchFailsAfter = 2;
  EXPECT_EQ(run(fake, {"*"}), 252);
  EXPECT_EQ(fake.output, "/data/a.zip - " + kZipLine + "\n/data/b.txt - " + kZipLine +
                             "\nerror: File read error (252)\n");

  // Broken off before anything was found: the read error, not "not found".
  FakePlatform none;
  none.addFile("/data/a.zip", kZip);
  none.searchFailsAfter = 0;
  EXPECT_EQ(run(none, {"*"}), 252);
  EXPECT_EQ(none.output, "error: File read error (252)\n");
}

// Whatever the run would have ended with, undelivered output ends it with
// 252; a run with wildcards stops at the first file after the failure.
TEST(RunProgram, UndeliveredOutputEndsWith252) {
  for (const std::vector<std::string_view>& parameters : std::vector<std::vector<std::string_view>>{
           {"a.zip"}, {"plain"}, {"absent"}, {"a.zip", "zzz"}, {"*"}, {}}) {
    FakePlatform fake;
    fake.addFile("/data/a.zip", kZip);
    fake.addFile("/data/plain", kPlain);
    fake.failOutput = true;
    EXPECT_EQ(run(fake, parameters), 252) << (parameters.empty() ? "help" : parameters[0]);
    EXPECT_LE(fake.opens, 1);
  }
}

TEST(RunProgram, RunningOutOfMemoryAnywhereEndsWith250) {
  FakePlatform search;
  search.addFile("/data/a.zip", kZip);
  search.outOfMemoryInSearch = true;
  EXPECT_EQ(run(search, {"*"}), 250);
  EXPECT_EQ(search.output, "error: Insufficient memory (250)\n");
  EXPECT_EQ(search.log.back(), "flush");

  // In the middle of a run: the line begun for the file is completed by the
  // error, and nothing is left open.
  FakePlatform open;
  open.addFile("/data/a.zip", kZip);
  open.addFile("/data/b.zip", kZip);
  open.addFile("/data/c.zip", kZip);
  open.outOfMemoryInOpen = "/data/b.zip";
  EXPECT_EQ(run(open, {"*.zip"}), 250);
  EXPECT_EQ(open.output,
            "/data/a.zip - " + kZipLine + "\n/data/b.zip - error: Insufficient memory (250)\n");
  EXPECT_EQ(open.openFiles, 0);
  EXPECT_EQ(open.log.back(), "flush");

  // Undelivered as well: the output failure decides.
  FakePlatform both;
  both.outOfMemoryInSearch = true;
  both.failOutput = true;
  EXPECT_EQ(run(both, {"a.zip"}), 252);
}

}  // namespace
}  // namespace zorvek
