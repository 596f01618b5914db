// The page of a real zorvek-scan run: written by --report beside the
// records, or later by `zorvek-scan report` from the records of the whole
// run or of its shards; apart from the footer (date, sources) all the same.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.h"
#include "support/run_binary.h"

namespace zorvek::report {
namespace {

using testing::runProgram;
using zorvek::testing::readFile;
using zorvek::testing::TempDir;

// Cuts from the opening tag up to the closing one, which stays. A page that lacks either tag is
// returned unchanged.
std::string withoutFooter(const std::string& page) {
  const std::size_t start = page.find("<footer>");
  const std::size_t end = page.find("</footer>");
  if (start == std::string::npos || end == std::string::npos) return page;
  return page.substr(0, start) + page.substr(end);
}

TEST(ScanReport, ThePageOfTheScanOfItsRecordsAndOfItsShardsAgree) {
  TempDir dir;
  namespace fs = std::filesystem;
  const fs::path tree = fs::path(dir.path()) / "tree";
  fs::create_directories(tree / "a");
  fs::create_directories(tree / "b");
  for (const auto& entry : fs::directory_iterator(fs::path(ZORVEK_SOURCE_DIR) / "examples")) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), tree / "a" / entry.path().filename());
  }
  // Two more copies make three files of one content. The second copy's name is markup, so the page
  // must escape it to keep it from becoming an element.
  fs::copy_file(tree / "a" / "hello.zip", tree / "b" / "copy.zip");
  fs::copy_file(tree / "a" / "hello.zip", tree / "b" / "<img src=x onerror=alert(1)>.zip");

  const std::string scan = ZORVEK_SCAN_BINARY;
  const std::string at = dir.path() + "/";
  const std::vector<std::string> options{"--inside", "--verify", "--hash", "sha256"};
  // Puts the shared options before the extra ones and the tree last, so the three scans differ
  // only in where they write and which shard they take.
  const auto run = [&](std::vector<std::string> extra) {
    extra.insert(extra.begin(), options.begin(), options.end());
    extra.push_back(tree.string());
    return runProgram(scan, extra).status;
  };
  ASSERT_EQ(run({"-o", at + "whole.jsonl", "--report", at + "scan.html"}), 0);
  ASSERT_EQ(run({"--shard", "1/2", "-o", at + "1.jsonl"}), 0);
  ASSERT_EQ(run({"--shard", "2/2", "-o", at + "2.jsonl"}), 0);
  ASSERT_EQ(runProgram(scan, {"report", at + "whole.jsonl", "-o", at + "records.html"}).status, 0);
  // The shards are given in reverse order, which must not change the page.
  ASSERT_EQ(
      runProgram(scan, {"report", at + "2.jsonl", at + "1.jsonl", "-o", at + "shards.html"}).status,
      0);

  const std::string page = readFile(at + "scan.html");
  EXPECT_NE(page.find("<code>" + tree.string() + "</code>"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;.zip"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  // hello.zip and its two copies are one group, and the member that each
  // of the three holds another.
  EXPECT_NE(page.find("<td class=\"n\" data-v=\"3\">3</td>"), std::string::npos);
  // Three equal zips are two copies beyond the first, so the other eight belong to the member's
  // content, which therefore occurs nine times. Adding an example that holds the same member
  // changes this total.
  EXPECT_NE(page.find("2 contents are held more than once: 10 copies beyond the first"),
            std::string::npos);
  // Compared as booleans, so that a mismatch does not print two whole pages.
  EXPECT_TRUE(withoutFooter(readFile(at + "records.html")) == withoutFooter(page));
  EXPECT_TRUE(withoutFooter(readFile(at + "shards.html")) == withoutFooter(page));
}

TEST(ScanReport, BothWaysToThePageTakeItsDateFromSourceDateEpoch) {
  TempDir dir;
  namespace fs = std::filesystem;
  const fs::path tree = fs::path(dir.path()) / "tree";
  fs::create_directories(tree);
  fs::copy_file(fs::path(ZORVEK_SOURCE_DIR) / "examples" / "hello.zip", tree / "hello.zip");
  const std::string scan = ZORVEK_SCAN_BINARY;
  const std::string at = dir.path() + "/";
  // The child processes inherit this through execv, which keeps the environment.
  ASSERT_EQ(setenv("SOURCE_DATE_EPOCH", "1700000000", 1), 0);
  // Both statuses are stored first and asserted after unsetenv, because a failed ASSERT returns at
  // once and would leave the variable set for later tests.
  const int scanned =
      runProgram(scan, {"-o", at + "r.jsonl", "--report", at + "scan.html", tree.string()}).status;
  const int reported = runProgram(scan, {"report", at + "r.jsonl", "-o", at + "later.html"}).status;
  unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(scanned, 0);
  ASSERT_EQ(reported, 0);
  const std::string made = "Made <time>2023-11-14 22:13 UTC</time>";
  // The variable holds 22:13:20 UTC of that day, shown without its seconds.
  EXPECT_NE(readFile(at + "scan.html").find(made), std::string::npos);
  EXPECT_NE(readFile(at + "later.html").find(made), std::string::npos);
}

}  // namespace
}  // namespace zorvek::report
