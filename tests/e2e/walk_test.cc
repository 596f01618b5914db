// The directory search and the printed paths, through the real binary on
// files made in a temporary directory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_binary.h"

namespace zorvek::testing {
namespace {

// Fills a temporary directory with files, links, FIFOs and directories, runs the binary in it and
// compares output and exit code. The files hold no archive, so each match shows as a "Not
// recognized." line. In these tests a parameter with a wildcard ends with 248, matches or not,
// while a plain name ends with 255 when found and 253 when not.
const std::string kPlain = "plain text, nothing archived here\n";

class Walk : public ::testing::Test {
 protected:
  Walk() : root(std::filesystem::canonical(dir.path()).string()) {}
  std::string line(const std::string& relative, const std::string& result = "Not recognized.") {
    return root + "/" + relative + " - " + result + "\n";
  }
  // Must stay declared before root: members are initialized in declaration order, and root is
  // computed from dir.path().
  TempDir dir;
  std::string root;
};

TEST_F(Walk, PrintsAbsoluteNormalisedPathsInByteOrder) {
  dir.write("sub/b.txt", kPlain);
  dir.write("sub/B.txt", kPlain);
  dir.write("sub/a.txt", kPlain);
  dir.write("sub/.dot.txt", kPlain);
  // Needed just so that the directory the run starts in exists.
  dir.write("other/x", "");
  const BinaryRun run = runZorvek({"../sub/./*.txt"}, root + "/other");
  EXPECT_EQ(run.exitCode, 248);
  // Byte order puts "B" (0x42) before "a" (0x61); a locale's order could mix the cases.
  EXPECT_EQ(run.output, line("sub/B.txt") + line("sub/a.txt") + line("sub/b.txt"));
  EXPECT_EQ(run.errors, "");
}

TEST_F(Walk, DotFilesNeedADotPattern) {
  dir.write(".dot.txt", kPlain);
  dir.write("visible.txt", kPlain);
  EXPECT_EQ(runZorvek({".*"}, root).output, line(".dot.txt"));
  EXPECT_EQ(runZorvek({"*"}, root).output, line("visible.txt"));
}

TEST_F(Walk, FollowsLinksToRegularFilesAndKeepsTheLinkName) {
  dir.write("real.txt", kPlain);
  ASSERT_EQ(symlink("real.txt", (root + "/link.txt").c_str()), 0);
  ASSERT_EQ(symlink("missing", (root + "/dangling.txt").c_str()), 0);
  // Resolves to a directory, so like the dangling link it fits the pattern but gets no line.
  ASSERT_EQ(symlink(".", (root + "/self.txt").c_str()), 0);
  const BinaryRun run = runZorvek({"*.txt"}, root);
  EXPECT_EQ(run.exitCode, 248);
  EXPECT_EQ(run.output, line("link.txt") + line("real.txt"));
  const BinaryRun single = runZorvek({"link.txt"}, root);
  EXPECT_EQ(single.exitCode, 255);
  EXPECT_EQ(single.output, line("link.txt"));
}

TEST_F(Walk, NeverOpensAFifoAmongTheMatches) {
  dir.write("a.dat", kPlain);
  ASSERT_EQ(mkfifo((root + "/b.dat").c_str(), 0600), 0);
  dir.write("c.dat", kPlain);
  std::filesystem::create_directory(root + "/d.dat");
  // Opening a FIFO for reading blocks until a writer comes, and none does here. The line for c.dat
  // shows that the search went on past it.
  const BinaryRun run = runZorvek({"*.dat"}, root);  // would hang if the FIFO were opened
  EXPECT_EQ(run.exitCode, 248);
  EXPECT_EQ(run.output, line("a.dat") + line("c.dat"));
}

TEST_F(Walk, WildcardWithoutMatchWritesTheErrorAndEnds248) {
  const BinaryRun run = runZorvek({"*.zip"}, root);
  // The 253 in the message is not the exit code here; a plain name that is missing does end with
  // 253.
  EXPECT_EQ(run.exitCode, 248);
  EXPECT_EQ(run.output, "error: File not found (253)\n");
}

TEST_F(Walk, ANameThatIsNoRegularFileIsNotFound) {
  dir.write("file.txt", kPlain);
  std::filesystem::create_directory(root + "/dir");
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("missing", (root + "/dangling").c_str()), 0);
  // "file.txt/" fails although file.txt exists, since a trailing slash asks for a directory.
  for (const char* name : {"absent", "dir", "fifo", "dangling", "", "file.txt/", "dir/"}) {
    const BinaryRun run = runZorvek({name}, root);
    EXPECT_EQ(run.exitCode, 253) << '"' << name << '"';
    EXPECT_EQ(run.output, "error: File not found (253)\n") << name;
  }
}

TEST_F(Walk, WildcardsInTheDirectoryPartAreTakenLiterally) {
  dir.write("d*/a.txt", kPlain);
  dir.write("dx/a.txt", kPlain);
  const BinaryRun run = runZorvek({"d*/a.txt"}, root);
  // The asterisk matches only itself, so dx is left out, yet it still makes the run end with 248
  // instead of a single file's 255.
  EXPECT_EQ(run.exitCode, 248);
  EXPECT_EQ(run.output, line("d*/a.txt"));
}

}  // namespace
}  // namespace zorvek::testing
