/*
 * Runs whole scans over temporary trees of fixture files and checks what reaches the sink: the
 * same records in the same order for any tested number of readers, and with members held in memory
 * or on disk. Other tests compare the returned totals with the progress counters, bound how far
 * the walk may run ahead of a slow sink, and stop a scan by flag or by the sink's answer. The
 * sinks write to plain local variables without a lock, so they rely on runScan not calling them
 * concurrently.
 */
#include "scan/pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "records/record_json.h"
#include "support/run_binary.h"

namespace zorvek::scan {
namespace {

using zorvek::testing::fixturePath;
using zorvek::testing::readFile;
using zorvek::testing::TempDir;

// A tree of real archives and plain files, several directories deep and
// wide enough to need many batches.
void makeTree(const TempDir& dir, int directories, int filesEach) {
  const std::vector<std::string> samples{"archives/zip-deflated.zip", "archives/arj-m4.arj",
                                         "archives/lha-lh6.lzh",      "archives/cabinet.cab",
                                         "archives/make.sh",          "exe/zip-at-13500.exe"};
  std::vector<std::string> contents;
  for (const auto& sample : samples) contents.push_back(readFile(fixturePath(sample)));
  for (int d = 0; d < directories; ++d) {
    for (int f = 0; f < filesEach; ++f) {
      // Directories are spread over d0 to d6 by remainder, so with 40 of them d3 holds sub3,
      // sub10, sub17, sub24, sub31 and sub38. File numbers are not padded, so f10 sorts before f2
      // and walk order differs from the order of writing.
      const std::string name =
          "d" + std::to_string(d % 7) + "/sub" + std::to_string(d) + "/f" + std::to_string(f);
      dir.write(name, contents[static_cast<std::size_t>(d + f) % contents.size()]);
    }
  }
}

std::vector<std::string> scanned(const ScanOptions& options) {
  std::vector<std::string> lines;
  const ScanTotals totals = runScan(options, [&](const Record& record) {
    std::string line;
    appendJsonl(record, line);
    lines.push_back(std::move(line));
    return true;
  });
  EXPECT_FALSE(totals.stopped);
  return lines;
}

TEST(RunScan, RecordsComeInWalkOrderWhateverTheNumberOfReaders) {
  TempDir dir;
  makeTree(dir, 40, 25);
  ScanOptions options;
  // The first argument lies inside the second, so the files under d3 are reported twice, once for
  // each argument.
  options.paths = {dir.path() + "/d3", dir.path(), dir.path() + "/missing"};
  options.jobs = 1;
  const auto one = scanned(options);
  // Six directories of 25 files under d3, then the whole tree of 40 * 25, then one error record
  // for the missing path: 1151 in all.
  ASSERT_EQ(one.size(), 6 * 25 + 1000 + 1U);
  for (const unsigned jobs : {2U, 7U, 16U}) {
    options.jobs = jobs;
    EXPECT_EQ(scanned(options), one) << jobs << " readers";
  }
  // Walk order, the argument first; the missing path last, as an error.
  Record previous;
  std::string error;
  for (std::size_t i = 0; i + 1 < one.size(); ++i) {
    Record record;
    // Each line ends in a line feed from appendJsonl, which is cut off before parsing.
    ASSERT_TRUE(parseJsonl(std::string_view(one[i]).substr(0, one[i].size() - 1), record, error));
    if (i > 0) {
      // Where the second argument begins, paths jump back from d3 to d0, so this holds only if the
      // argument is compared before the path.
      EXPECT_TRUE(walkOrderLess(previous, record)) << previous.path << " " << record.path;
    }
    // Identifying the file again by itself shows that a reader's result was not attached to
    // another file's record.
    EXPECT_EQ(record.format, identifyPath(record.path).format) << record.path;
    previous = record;
  }
  EXPECT_NE(one.back().find("\"status\":\"error\""), std::string::npos);
}

// The records and lines a scan hands over, with the readers' formatter.
std::vector<std::string> formatted(const ScanOptions& options) {
  std::vector<std::string> lines;
  ScanSink sink;
  sink.format = [](const Record& record, std::string& out) { appendJsonl(record, out); };
  sink.take = [&](const Record& record, std::string_view text) {
    std::string again;
    appendJsonl(record, again);
    EXPECT_EQ(again, text);  // the lines are the record's
    // The text is a view, so it is copied into a string of its own before the sink returns.
    lines.emplace_back(text);
    return true;
  };
  const ScanTotals totals = runScan(options, sink);
  EXPECT_TRUE(totals.failure.empty()) << totals.failure;
  return lines;
}

TEST(RunScan, MemberRecordsPastTheMemoryAllowedWaitOnDiskAndComeBackTheSame) {
  TempDir dir;
  for (const char* name : {"disc.iso", "files.tar", "files.7z", "names.zip", "truncated.zip",
                           "files.cpio.xz", "hello.txt.gz"}) {
    dir.write(std::string("c/") + name, readFile(fixturePath(std::string("inside/") + name)));
  }
  dir.write("c/plain.txt", "hello");
  ScanOptions options;
  options.paths = {dir.path()};
  options.inside = true;
  options.verify = true;
  options.jobs = 3;
  const auto inMemory = formatted(options);
  // Eight files were written, so more than 20 records means that members are among them and the
  // second run has something to put on disk.
  ASSERT_GT(inMemory.size(), 20U);
  options.heldBytes = 0;  // every member but a file's first waits on disk
  EXPECT_EQ(formatted(options), inMemory);
}

TEST(RunScan, TotalsCountFilesBytesAndErrors) {
  TempDir dir;
  dir.write("a.zip", readFile(fixturePath("archives/zip-stored.zip")));
  dir.write("b.txt", "hello");
  ScanOptions options;
  options.paths = {dir.path(), dir.path() + "/nothing-here"};
  options.jobs = 3;
  ScanProgress progress;
  const ScanTotals totals = runScan(
      options, [](const Record&) { return true; }, nullptr, &progress);
  // The missing path counts as a file as well as an error, here and in the progress counters, but
  // adds no bytes.
  EXPECT_EQ(totals.files, 3U);
  EXPECT_EQ(totals.errors, 1U);
  EXPECT_EQ(totals.members, 0U);
  EXPECT_EQ(totals.bytes, std::filesystem::file_size(dir.path() + "/a.zip") + 5);
  EXPECT_EQ(progress.found.load(), 3U);
  EXPECT_EQ(progress.done.load(), 3U);
  EXPECT_EQ(progress.bytes.load(), totals.bytes);
}

TEST(RunScan, ACountAheadOfTheReadersReachesTheScansTotal) {
  TempDir dir;
  makeTree(dir, 30, 20);
  ScanOptions options;
  options.paths = {dir.path(), dir.path() + "/missing"};
  options.walk.excludes = {"sub1*"};  // the count walks as the scan does
  options.jobs = 4;
  ScanProgress progress;
  progress.countAhead = true;
  const ScanTotals totals = runScan(
      options, [](const Record&) { return true; }, nullptr, &progress);
  EXPECT_EQ(progress.count.load(), ScanProgress::Count::Counted);
  EXPECT_EQ(progress.total.load(), totals.files);
  // The pattern drops sub1 and sub10 to sub19, which is 11 directories of 20 files. That leaves
  // 380 files, plus one for the missing path.
  EXPECT_EQ(totals.files, 600U - 11 * 20 + 1);
}

TEST(RunScan, HoldsOnlyABoundedWindowInFlight) {
  TempDir dir;
  makeTree(dir, 60, 50);
  ScanOptions options;
  options.paths = {dir.path()};
  options.jobs = 4;
  ScanProgress progress;
  std::uint64_t most = 0;
  std::uint64_t handed = 0;
  const ScanTotals totals = runScan(
      options,
      [&](const Record&) {
        // A slow sink: the walk must wait for it, not list the tree ahead.
        if (++handed % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Sampled at each record, this is the number of files found but not yet done. A walk that
        // ignored the sink could bring it near 3000, far above the limit of 544 checked below.
        most = std::max(most, progress.found.load() - progress.done.load());
        return true;
      },
      nullptr, &progress);
  EXPECT_EQ(totals.files, 3000U);
  // 16 batches of 32 files, and the one the walk is filling.
  EXPECT_LE(most, 17U * 32U);
}

TEST(RunScan, StopsAfterTheRecordInHand) {
  TempDir dir;
  makeTree(dir, 20, 20);
  for (const unsigned jobs : {1U, 8U}) {
    ScanOptions options;
    options.paths = {dir.path()};
    options.jobs = jobs;
    std::atomic<bool> stop{false};
    std::size_t handed = 0;
    const ScanTotals byFlag = runScan(
        options,
        [&](const Record&) {
          // The sink still returns true here, so the flag alone must end the scan, even when other
          // readers already have later files in hand.
          if (++handed == 50) stop = true;
          return true;
        },
        &stop);
    EXPECT_TRUE(byFlag.stopped);
    EXPECT_EQ(handed, 50U) << jobs;

    handed = 0;
    // The seventh call returns false. That record has already been handed over, so the count is 7
    // and not 6.
    const ScanTotals bySink = runScan(options, [&](const Record&) { return ++handed < 7; });
    EXPECT_TRUE(bySink.stopped);
    EXPECT_EQ(handed, 7U) << jobs;
  }
}

TEST(RunScan, AListThatCannotBeOpenedIsReported) {
  ScanOptions options;
  options.filesFrom = "/nonexistent/list";
  std::size_t handed = 0;
  // This sink never asks to stop, so a count of zero means that it was not called at all.
  const ScanTotals totals = runScan(options, [&](const Record&) { return ++handed > 0; });
  EXPECT_TRUE(totals.argumentsFailed);
  EXPECT_FALSE(totals.argumentsError.empty());
  EXPECT_EQ(handed, 0U);
}

}  // namespace
}  // namespace zorvek::scan
