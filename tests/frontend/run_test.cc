/*
 * Runs the whole program on a fake platform and checks exit code, printed text and the order of
 * platform calls. A single file ends the run with its own code, while a wildcard run goes on past
 * faults of single files and ends with 248, unless a failed allocation or Escape at a pause ends
 * it earlier. The last group calls Session::reportFormat directly, to pin down the order of result
 * line, close and close error without a search before it.
 */
#include "frontend/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/session.h"
#include "support/fake_platform.h"

namespace zorvek {
namespace {

using testing::FakePlatform;

std::uint8_t run(FakePlatform& fake, std::vector<std::string_view> parameters) {
  return runProgram(parameters, fake);
}

// Content that no list recognizes: not "MZ", no header signature, and a
// trailer that ends in nothing known.
const std::string kPlain = "plain text, nothing archived here\n";

TEST(RunProgram, UnrecognizedFileClosesBeforeItsLineAndExits255) {
  FakePlatform fake;
  fake.addFile("/data/notes.txt", kPlain);
  EXPECT_EQ(run(fake, {"notes.txt"}), 255);
  EXPECT_EQ(fake.output, "/data/notes.txt - Not recognized.\n");
  // The log keeps events in the order they happened, so comparing the two positions shows that the
  // file was closed before its result was written.
  const auto close = std::find(fake.log.begin(), fake.log.end(), "close");
  const auto line = std::find(fake.log.begin(), fake.log.end(), "out Not recognized.\n");
  ASSERT_NE(close, fake.log.end());
  EXPECT_LT(close, line);
  EXPECT_EQ(fake.openFiles, 0);
}

TEST(RunProgram, MissingFileIs253AndWildcardMissIs248) {
  FakePlatform fake;
  fake.addOther("/data/dir");
  EXPECT_EQ(run(fake, {"absent.zip"}), 253);
  EXPECT_EQ(fake.output, "error: File not found (253)\n");

  // The name exists but was added as something other than a file, so it counts as not found.
  FakePlatform dir;
  dir.addOther("/data/dir");
  EXPECT_EQ(run(dir, {"dir"}), 253);

  FakePlatform wild;
  EXPECT_EQ(run(wild, {"*.zip"}), 248);
  // The printed number and the exit code differ here: the line carries 253, while the wildcard run
  // ends with 248.
  EXPECT_EQ(wild.output, "error: File not found (253)\n");
  EXPECT_EQ(wild.opens, 0);
}

TEST(RunProgram, NoParametersShowsHelpWith254) {
  FakePlatform fake;
  EXPECT_EQ(run(fake, {}), 254);
}

// No path stands before the error and nothing was opened, so the buffer is obtained before the
// first match is handled. Without it no file can be examined, which is why the wildcard run ends
// too instead of giving 248.
TEST(RunProgram, AllocationFailureIs250EvenWithWildcards) {
  for (const char* pattern : {"notes.txt", "*"}) {
    FakePlatform fake;
    fake.addFile("/data/notes.txt", kPlain);
    fake.failAllocation = true;
    EXPECT_EQ(run(fake, {pattern}), 250) << pattern;
    EXPECT_EQ(fake.output, "error: Insufficient memory (250)\n");
    EXPECT_EQ(fake.opens, 0);
  }
}

struct FaultCase {
  const char* name;
  testing::FileFaults faults;
  // The text after "path - ", without its newline; the test adds both.
  std::string expectedLine;
  // Applies to the run with one named file; the wildcard run is expected to give 248 for each
  // case.
  std::uint8_t exitCode;
};

class FileFaultTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FileFaultTable, EndsTheFileWithOneErrorLine) {
  const auto& c = GetParam();
  FakePlatform fake;
  // addFile returns a reference to the new file's fault settings, so the assignment replaces them
  // as a whole.
  fake.addFile("/data/a.bin", kPlain) = c.faults;
  EXPECT_EQ(run(fake, {"a.bin"}), c.exitCode);
  EXPECT_EQ(fake.output, "/data/a.bin - " + c.expectedLine + "\n");
  EXPECT_EQ(fake.openFiles, 0);

  // In wildcard mode the same fault completes that file's line and the run
  // goes on with the next file.
  FakePlatform wild;
  wild.addFile("/data/a.bin", kPlain) = c.faults;
  wild.addFile("/data/b.bin", kPlain);
  EXPECT_EQ(run(wild, {"*.bin"}), 248);
  const auto lines = wild.lines();
  // Must stop the test when lines are missing, since lines[0] and lines.back() below need them.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "/data/a.bin - " + c.expectedLine);
  EXPECT_EQ(lines.back(), "/data/b.bin - Not recognized.");
  EXPECT_EQ(wild.allocations, 1);  // one buffer for the whole run
}

// Builds a FileFaults with just the named fields changed. The parameter is a plain function
// pointer, so the lambdas passed in must not capture anything; the pointer's type also settles
// what their auto& stands for.
testing::FileFaults faults(void (*set)(testing::FileFaults&)) {
  testing::FileFaults f;
  set(f);
  return f;
}

// A read that delivers less than was asked for counts as failed, just like one that reports an
// error. kPlain holds 34 bytes: with deliverAtMost 5 only 5 of them arrive, and with reportedSize
// 1000 the read asks for more than the 34 there are.
INSTANTIATE_TEST_SUITE_P(
    RunProgram, FileFaultTable,
    ::testing::Values(
        FaultCase{"OpenFails", faults([](auto& f) { f.failOpen = true; }),
                  "error: File read error (252)", 252},
        FaultCase{"SizeFails", faults([](auto& f) { f.failSize = true; }),
                  "error: File read error (252)", 252},
        FaultCase{"FirstReadFails", faults([](auto& f) { f.failRead = 1; }),
                  "error: File read error (252)", 252},
        FaultCase{"FirstReadShort", faults([](auto& f) { f.deliverAtMost = 5; }),
                  "error: File read error (252)", 252},
        // The file shrank between the size query and the read.
        FaultCase{"FileShrank", faults([](auto& f) { f.reportedSize = 1000; }),
                  "error: File read error (252)", 252},
        // A failed close after a failed read is not reported.
        FaultCase{"ReadAndCloseFail", faults([](auto& f) { f.failRead = 1, f.failClose = true; }),
                  "error: File read error (252)", 252}),
    [](const auto& info) { return std::string(info.param.name); });

// The close comes before "Not recognized." is written. With one file its failure ends the run with
// 251 and that text never appears; with wildcards the error ends the line begun for the path, and
// "Not recognized." follows on a line of its own.
TEST(RunProgram, CloseFailureBeforeNotRecognized) {
  FakePlatform fake;
  fake.addFile("/data/a.bin", kPlain).failClose = true;
  EXPECT_EQ(run(fake, {"a.bin"}), 251);
  EXPECT_EQ(fake.output, "/data/a.bin - error: File close error (251)\n");

  FakePlatform wild;
  wild.addFile("/data/a.bin", kPlain).failClose = true;
  EXPECT_EQ(run(wild, {"a.*"}), 248);
  EXPECT_EQ(wild.output, "/data/a.bin - error: File close error (251)\nNot recognized.\n");
}

// Byte order puts 'B' (0x42) before 'a' (0x61). The other entries drop out for different reasons:
// .hidden.txt because the leading * does not match a name that starts with a dot, a.doc by its
// ending, and c.txt because it is not a file. The ".." is resolved against /data/sub, so the
// printed paths start with /data/.
TEST(RunProgram, WalksMatchesInByteOrderWithAbsolutePaths) {
  FakePlatform fake;
  fake.cwd = "/data/sub";
  fake.addFile("/data/b.txt", kPlain);
  fake.addFile("/data/B.txt", kPlain);
  fake.addFile("/data/a.txt", kPlain);
  fake.addFile("/data/.hidden.txt", kPlain);
  fake.addFile("/data/a.doc", kPlain);
  fake.addOther("/data/c.txt");
  EXPECT_EQ(run(fake, {"../*.txt"}), 248);
  EXPECT_EQ(fake.output,
            "/data/B.txt - Not recognized.\n"
            "/data/a.txt - Not recognized.\n"
            "/data/b.txt - Not recognized.\n");
  EXPECT_EQ(fake.allocations, 1);
}

TEST(RunProgram, EmptyFileIsReadAsNothing) {
  FakePlatform fake;
  fake.addFile("/data/empty", "");
  EXPECT_EQ(run(fake, {"empty"}), 255);
  // With size 0 no read is issued at all, and the file still ends as an ordinary unrecognized one.
  EXPECT_TRUE(fake.logOf("read").empty());
}

TEST(RunProgram, LargeFileIsSampledOnceFromItsStart) {
  FakePlatform fake;
  fake.addFile("/data/big", std::string(100000, 'q'));
  EXPECT_EQ(run(fake, {"big"}), 255);
  const auto reads = fake.logOf("read");
  ASSERT_FALSE(reads.empty());
  // The first read is limited to 17408 bytes, however long the file is. Just the front entry is
  // compared, because a look at the trailer may add further reads.
  EXPECT_EQ(reads.front(), "read 17408");
}

TEST(RunProgram, EscapeAtAPauseEndsTheRunWithZero) {
  FakePlatform fake;
  // Starting at 100 keeps the numbers at three digits, so byte order is also numeric order. Each
  // file gives one line, so the prompt comes after the 23rd file, and Escape there gives 0 in
  // place of the wildcard code 248.
  for (int i = 0; i < 40; ++i) fake.addFile("/data/f" + std::to_string(100 + i), kPlain);
  fake.rows = 24;
  fake.terminals = true;
  fake.keyBursts.push_back({27});
  EXPECT_EQ(run(fake, {"f*", "/P"}), 0);
  EXPECT_EQ(fake.logOf("open").size(), 23u);  // the remaining matches are not examined
}

TEST(RunProgram, SwitchMustBeTheWholeSecondParameter) {
  FakePlatform fake;
  for (int i = 0; i < 30; ++i) fake.addFile("/data/f" + std::to_string(100 + i), kPlain);
  fake.rows = 24;
  fake.terminals = true;
  EXPECT_EQ(run(fake, {"f*", "/p"}), 248);
  // 30 lines pass the limit of 23 once, hence one prompt and one key. Lower-case /p works like the
  // /P of the test above.
  EXPECT_EQ(fake.logOf("key").size(), 1u);

  FakePlatform off;
  for (int i = 0; i < 30; ++i) off.addFile("/data/f" + std::to_string(100 + i), kPlain);
  off.rows = 24;
  off.terminals = true;
  EXPECT_EQ(run(off, {"f*"}), 248);  // without the switch pausing is off
  EXPECT_TRUE(off.logOf("key").empty());
}

// reportFormat's order: the result line, then the close, then a close error
// under the line.
class ReportFormat : public ::testing::Test {
 protected:
  ReportFormat() : pager(fake), session(fake, catalogue, pager) {
    // Filled after the session was constructed with it; the session works on this same object, so
    // entries added or changed later still take effect.
    buildCatalogue(catalogue);
    pager.pauseEnabled = false;
  }
  // Opens the file on the fake directly, with no search and no path written, so the output in
  // these tests begins with the result line. The result of open is dereferenced unchecked, which
  // holds because failClose is the one fault that is set.
  ExaminedFile& openFile(bool failClose) {
    fake.addFile("/data/a.zip", "PK\3\4").failClose = failClose;
    return *fake.open("/data/a.zip");
  }
  // Members are initialised in this order, and both later ones depend on it: pager is built from
  // fake, and session from fake, catalogue and pager.
  FakePlatform fake;
  Catalogue catalogue;
  Pager pager;
  Session session;
};

TEST_F(ReportFormat, WritesLineThenClosesAndEndsWithLevel) {
  // The format is chosen by the short name passed in, not by the file's content: the file starts
  // with a ZIP signature, yet the line and the level 103 are those of ZJR-X.
  const MaybeEnd end = session.reportFormat("ZJR-X", openFile(false));
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exitCode, 103);
  EXPECT_EQ(fake.output, "Recognized as PKZIP SFXjr executable (103).\n");
  EXPECT_EQ(fake.log.back(), "close");
}

TEST_F(ReportFormat, CloseErrorStandsUnderTheLine) {
  const MaybeEnd end = session.reportFormat("ZIP", openFile(true));
  ASSERT_TRUE(end);
  // The close error replaces the format's level 2 as the exit code, although the line with (2) has
  // already been written.
  EXPECT_EQ(end->exitCode, 251);
  EXPECT_EQ(fake.output, "Recognized as ZIP archive (2).\nerror: File close error (251)\n");
}

TEST_F(ReportFormat, ReturnsInWildcardModeWithBothLines) {
  session.wildcardMode = true;
  // An empty result tells the caller to go on with the next match, even after a failed close.
  EXPECT_FALSE(session.reportFormat("ZIP", openFile(true)));
  EXPECT_EQ(fake.output, "Recognized as ZIP archive (2).\nerror: File close error (251)\n");
}

TEST_F(ReportFormat, UsesTheRewrittenLevel) {
  // Changes the entry the way a shortname list does. Both the number in the line and the exit code
  // are taken from it at the time of the report, so they stay equal.
  catalogue.find("ARJ")->level = 4;
  const MaybeEnd end = session.reportFormat("ARJ", openFile(false));
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exitCode, 4);
  EXPECT_EQ(fake.output, "Recognized as ARJ archive (4).\n");
}

}  // namespace
}  // namespace zorvek
