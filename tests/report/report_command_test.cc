/*
 * Calls the report command in the test's own process and checks the page, the exit status and the
 * error text. Each test turns made-up records into jsonl, writes them to a temporary directory and
 * hands the paths to runReport, which captures both standard streams for the length of the call.
 * Whole pages are compared without their footers, because two runs over the same records may read
 * them from differently named files. The failure cases also look at the directory afterwards,
 * since what a run leaves on disk is part of its behaviour.
 */
#include "tools/report_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records.h"
#include "records/record_json.h"
#include "report/report.h"
#include "support/run_binary.h"

namespace zorvek::report {
namespace {

using testing::errorRecord;
using testing::fileRecord;
using testing::memberRecord;
using testing::withDigest;
using zorvek::testing::readFile;
using zorvek::testing::TempDir;

// The status starts at -1, a value that no test here expects, so a run whose status was not set
// cannot pass.
struct CommandRun {
  int status = -1;
  std::string output;
  std::string errors;
};

CommandRun runReport(std::vector<std::string> arguments) {
  // The name goes in before any pointer is taken: argv points into these strings, and a later
  // insert would move them.
  arguments.insert(arguments.begin(), "report");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  CommandRun run;
  // The count leaves out the closing null pointer, as main's argc does.
  run.status = tools::reportCommand(static_cast<int>(arguments.size()), argv.data());
  run.output = ::testing::internal::GetCapturedStdout();
  run.errors = ::testing::internal::GetCapturedStderr();
  return run;
}

// Gives record lines alone, without an identity line; a test that wants one puts it in front
// itself.
std::string jsonl(const std::vector<scan::Record>& records) {
  std::string out;
  for (const scan::Record& record : records) scan::appendJsonl(record, out);
  return out;
}

// The page without its footer, which names the record files.
std::string withoutFooter(const std::string& page) {
  const std::size_t start = page.find("<footer>");
  const std::size_t end = page.find("</footer>");
  // A page without a footer comes back whole, so it still differs from one that has it.
  if (start == std::string::npos || end == std::string::npos) return page;
  return page.substr(0, start) + page.substr(end);
}

TEST(ReportCommand, ShardFilesInAnyOrderGiveThePageOfTheWholeRun) {
  TempDir dir;
  std::vector<scan::Record> first;
  std::vector<scan::Record> second;
  // Enough records that a file is parsed in several batches.
  for (int i = 0; i < 12000; ++i) {
    const std::string path = "pub/d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    scan::Record record = i % 11 == 0 ? errorRecord(path, "read: Input/output error")
                                      : fileRecord(path, i % 3 == 0 ? "ZIP" : "ARJ", 100 + i);
    // Only nine digests exist, so contents repeat throughout the run: records 1 and 10 both get a
    // 1 followed by 63 zeros.
    record = withDigest(std::move(record), std::to_string(i % 9));
    auto& shard = i % 2 == 0 ? first : second;
    shard.push_back(record);
    if (record.format != nullptr && i % 5 == 0) {
      // A member goes straight behind its container in the same shard, because the merge below
      // takes it for the container's by that position. Record 5 gets one; record 0 does not, being
      // an error record without a format.
      shard.push_back(memberRecord(record, "IN" + std::to_string(i) + ".LZH", "LHA", 9));
    }
  }
  std::vector<scan::Record> whole;
  // The merged run, in walk order: the order does not matter to the page,
  // but a real merge gives it.
  for (std::size_t i = 0, j = 0; i < first.size() || j < second.size();) {
    // The size checks come before the comparison, so neither shard is indexed past its end once it
    // is used up.
    const bool takeFirst =
        j == second.size() || (i < first.size() && scan::walkOrderLess(first[i], second[j]));
    auto& from = takeFirst ? first : second;
    std::size_t& at = takeFirst ? i : j;
    // Copies a top-level record and the deeper ones behind it as one block, so the next comparison
    // is again between two top-level records.
    do {
      whole.push_back(from[at++]);
    } while (at < from.size() && from[at].depth > 0);
  }
  const std::string wholeFile = dir.write("whole.jsonl", jsonl(whole));
  const std::string firstFile = dir.write("shard-1.jsonl", jsonl(first));
  const std::string secondFile = dir.write("shard-2.jsonl", jsonl(second));

  const std::string wholePage = dir.path() + "/whole.html";
  const std::string shardPage = dir.path() + "/shards.html";
  ASSERT_EQ(runReport({wholeFile, "-o", wholePage}).status, 0);
  // The shards are given in reverse, and with the long form of the option.
  ASSERT_EQ(runReport({secondFile, firstFile, "--output", shardPage}).status, 0);
  const std::string expected = readFile(wholePage);
  EXPECT_NE(expected.find("<code>" + wholeFile + "</code>"), std::string::npos);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both large pages on a mismatch.
  EXPECT_TRUE(withoutFooter(readFile(shardPage)) == withoutFooter(expected));
  EXPECT_FALSE(std::filesystem::exists(wholePage + ".part"));
}

// The identity that begins a scan's jsonl is shown on the page, not read
// as a record.
TEST(ReportCommand, ThePageShowsTheRunsIdentity) {
  TempDir dir;
  const std::string identity = R"({"zorvek_scan":{"paths":["<t>"],"version":"1.0"}})";
  const std::string records =
      dir.write("r.jsonl", identity + "\n" + jsonl({fileRecord("a.zip", "ZIP", 1)}));
  // Twice, and once more as one file after another (cat a b > c).
  const std::string both = dir.write("both.jsonl", readFile(records) + readFile(records));
  // The identity arrives four times: once from each mention of the first file and twice from the
  // joined one, where the second stands after a record and not at the head of a file.
  const CommandRun run = runReport({records, records, both, "-o", "-"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string shown =
      R"(<p>Run: <code>{&quot;zorvek_scan&quot;:{&quot;paths&quot;:[&quot;&lt;t&gt;&quot;])";
  const std::size_t at = run.output.find(shown);
  EXPECT_NE(at, std::string::npos) << run.output.substr(run.output.find("<footer>"));
  // Searches on from just behind the first match, so a second showing would be found.
  EXPECT_EQ(run.output.find(shown, at + 1), std::string::npos) << "one run, shown once";
}

TEST(ReportCommand, TheDateOfThePageComesFromSourceDateEpochWhenSet) {
  TempDir dir;
  const std::string records = dir.write("r.jsonl", jsonl({fileRecord("a.zip", "ZIP", 1)}));
  // The command runs in this process and sees the variable directly. It is unset right after the
  // call, before the expectations, so that it does not reach later tests. The value is 2023-11-14
  // 22:13:20 UTC, and the page leaves out the seconds.
  ASSERT_EQ(setenv("SOURCE_DATE_EPOCH", "1700000000", 1), 0);
  const CommandRun run = runReport({records, "-o", "-"});
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("Made <time>2023-11-14 22:13 UTC</time>"), std::string::npos);
}

TEST(ReportCommand, RawBytesOfNamesComeBackFromTheRecordsAndShowEscaped) {
  TempDir dir;
  const std::string records =
      dir.write("r.jsonl", jsonl({errorRecord("old/caf\xe9<b>.arj", "open: Permission denied")}));
  const CommandRun run = runReport({records, "-o", "-"});
  EXPECT_EQ(run.status, 0);
  // The byte that is not valid UTF-8 shows as a backslash, an x and two hex digits, while the
  // angle brackets become entities.
  EXPECT_NE(run.output.find("<td class=\"p\">old/caf\\xE9&lt;b&gt;.arj</td>"), std::string::npos);
}

TEST(ReportCommand, FailuresNameTheFileAndLeaveNoPage) {
  TempDir dir;
  const std::string good = jsonl({fileRecord("a.zip", "ZIP", 1)});
  const std::string broken = dir.write("broken.jsonl", good + "{\"path\":\"x\"}\n");
  std::string many;
  for (int i = 0; i < 9999; ++i) many += i % 1000 == 0 ? "\n" : good;
  const std::string late = dir.write("late.jsonl", many + "{}\n" + good);
  const std::string page = dir.path() + "/page.html";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // Status 1 stands for records or a page that could not be read or written, 2 for a wrong command
  // line.
  const std::vector<Case> cases{
      {{broken, "-o", page}, 1, broken + ":2: a record needs path, status and arg"},
      // Past the first batches of lines, blank lines counted.
      {{late, "-o", page}, 1, late + ":10000: a record needs path, status and arg"},
      {{dir.path() + "/none.jsonl", "-o", page}, 1, "none.jsonl: No such file or directory"},
      {{dir.write("ok.jsonl", good), "-o", dir.path() + "/no/such/dir/p.html"},
       1,
       "p.html: No such file or directory"},
      {{broken}, 2, "--output is required"},
      {{"-o", page}, 2, "RECORDS is required"},
  };
  for (const Case& c : cases) {
    const CommandRun run = runReport(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(page)) << c.message;
    EXPECT_FALSE(std::filesystem::exists(page + ".part")) << c.message;
  }
}

// The page never costs what its name stands for: a link is followed and its
// target written, a device is written in place, a file the user keeps beside
// the page is left alone, and a failed run changes nothing.
TEST(ReportCommand, ThePageReplacesOnlyARegularFileOfItsOwnName) {
  TempDir dir;
  const std::string records = dir.write("r.jsonl", jsonl({fileRecord("a.zip", "ZIP", 1)}));
  // This is the page's name with .part added, the name a temporary file might take.
  const std::string notes = dir.write("page.html.part", "my notes");
  const std::string target = dir.write("target.html", "old");
  std::filesystem::create_symlink("target.html", dir.path() + "/link.html");
  ASSERT_EQ(runReport({records, "-o", dir.path() + "/link.html"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/link.html"));
  EXPECT_NE(readFile(target).find("<html"), std::string::npos);
  ASSERT_EQ(runReport({records, "-o", dir.path() + "/page.html"}).status, 0);
  EXPECT_EQ(readFile(notes), "my notes");
  // Nothing but the page itself is left in the directory.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
  }
  // The five are the records, the notes, the link, its target and the page.
  EXPECT_EQ(entries, 5U);

  // A character device (the null device's numbers) when we may make one.
  const std::string device = dir.path() + "/null";
  // Making a device needs privileges; without them this part is skipped and the test still passes.
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    EXPECT_EQ(runReport({records, "-o", device}).status, 0);
    EXPECT_TRUE(std::filesystem::is_character_file(device));
    // A failed run must leave the device in place too, not clean it up as if it were a
    // half-written page.
    EXPECT_EQ(runReport({dir.path() + "/none.jsonl", "-o", device}).status, 1);
    EXPECT_TRUE(std::filesystem::is_character_file(device));
  }
}

TEST(ReportCommand, HelpNamesTheOptions) {
  const CommandRun run = runReport({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("-o,--output PAGE.html"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("RECORDS"), std::string::npos);
}

}  // namespace
}  // namespace zorvek::report
