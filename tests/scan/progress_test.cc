/*
 * Checks the text a scan shows a person: the progress line while it runs and the totals at its
 * end. Pure formatting goes through the static line function with fixed numbers, while the live
 * display writes into a pipe that is read back byte for byte. There the counters are filled before
 * the display is built, and the display is stopped and the write end closed before the reading
 * starts. The summary is fed records by hand and rendered once.
 */
#include "scan/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "scan/summary.h"
#include "support/run_binary.h"

namespace zorvek::scan {
namespace {

TEST(ProgressDisplay, RedrawsOneLineInPlaceAndErasesItAtTheEnd) {
  // 1204 files in 67.5 s is 17.8 a second, rounded to 18, while the clock drops the half second
  // and shows 0:01:07.
  EXPECT_EQ(ProgressDisplay::line(1204, 5310, 13002342, 67.5),
            "1204 of 5310 files, 18 files/s, 12.4 MiB, 0:01:07");
  EXPECT_EQ(ProgressDisplay::line(0, 0, 0, 0), "0 of 0 files, 0 files/s, 0 B, 0:00:00");
  // With a count ahead of the readers: "counting" until it ends, then the
  // total and the time left at the rate so far.
  using Count = ScanProgress::Count;
  // While counting goes on, neither the 1300 found nor the 2000 counted so far is shown, as both
  // would pass for a total.
  EXPECT_EQ(ProgressDisplay::line(1204, 1300, 13002342, 67.5, Count::Counting, 2000),
            "1204 files, counting, 18 files/s, 12.4 MiB, 0:01:07");
  // The finished count, 5310, replaces the 1300 found as the total. The 4106 files left at 17.8 a
  // second take about 230 s, hence 0:03:50.
  EXPECT_EQ(ProgressDisplay::line(1204, 1300, 13002342, 67.5, Count::Counted, 5310),
            "1204 of 5310 files, 18 files/s, 12.4 MiB, 0:01:07, 0:03:50 left");
  EXPECT_EQ(ProgressDisplay::line(0, 0, 0, 0, Count::Counted, 0),
            "0 of 0 files, 0 files/s, 0 B, 0:00:00");

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ScanProgress counters;
  counters.found = 10;
  counters.done = 4;
  counters.bytes = 2048;
  {
    ProgressDisplay display(ends[1], counters);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    display.stop();
  }
  // A pipe reports its end only when the last write end is closed, so reading before this would
  // block.
  close(ends[1]);
  const std::string shown = zorvek::testing::readToEnd(ends[0]);
  ASSERT_GE(shown.size(), 6U);
  EXPECT_EQ(shown.rfind("\r4 of 10 files, ", 0), 0U) << shown;
  EXPECT_NE(shown.find("2.0 KiB"), std::string::npos);
  EXPECT_EQ(shown.find('\n'), std::string::npos) << "the display never scrolls";
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K");
}

// Records written to the terminal of the line never share its row: the
// line is erased before them and drawn again after.
TEST(ProgressDisplay, IsErasedAroundRecordsOnTheSameTerminal) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ScanProgress counters;
  counters.found = 3;
  {
    ProgressDisplay display(ends[1], counters);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // drawn once at least
    display.around([&] { ASSERT_EQ(write(ends[1], "a.zip - Not recognized.\n", 24), 24); });
    display.stop();
  }
  close(ends[1]);
  const std::string shown = zorvek::testing::readToEnd(ends[0]);
  const std::size_t record = shown.find("a.zip");
  ASSERT_NE(record, std::string::npos) << shown;
  // The four bytes before the record are the carriage return and the erase sequence, so nothing of
  // the line remains on its row.
  EXPECT_EQ(shown.substr(record - 4, 4), "\r\x1b[K") << shown;
  EXPECT_EQ(shown.substr(record + 24, 1), "\r") << "drawn again after the record";
}

TEST(Summary, CountsStatusesFormatsEvidenceAndListsTheFirstErrors) {
  Summary summary;
  Record zip;
  zip.status = Status::Recognized;
  zip.format = findFormat("ZIP");
  zip.size = 100;
  zip.evidence = Evidence::Structure;
  zip.integrity = Integrity::Intact;
  Record arc = zip;
  arc.format = findFormat("ARC");
  arc.evidence = Evidence::Contradicted;
  arc.integrity = Integrity::Damaged;
  Record member = zip;
  member.depth = 1;
  member.evidence = Evidence::Signature;
  member.integrity = Integrity::None;
  Record failed;
  failed.status = Status::Error;
  failed.path = "bad\x1b[2Jname";
  failed.error = "open: Permission denied";
  for (const Record* r : {&zip, &zip, &arc, &member}) summary.add(*r);
  // Three more failures than are listed, so the closing "and 3 errors more" has something to
  // count.
  for (std::size_t i = 0; i < Summary::kErrorsListed + 3; ++i) summary.add(failed);

  const std::string text = summary.render(2.0);
  // The 16 files are two ZIPs, one ARC and 13 failures. The member counts neither as a file nor in
  // the 300 bytes, though it carries a size of 100.
  EXPECT_NE(text.find("16 files (300 B) in 2.0 s, 8 files/s; 1 member inside them\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("recognized 4, not recognized 0, errors 13\n"), std::string::npos);
  // The most frequent format first.
  const auto zipAt = text.find("  ZIP ");
  const auto arcAt = text.find("  ARC ");
  ASSERT_NE(zipAt, std::string::npos);
  ASSERT_NE(arcAt, std::string::npos);
  EXPECT_LT(zipAt, arcAt);
  EXPECT_NE(text.find("ZIP                3  ZIP archive"), std::string::npos) << text;
  EXPECT_NE(text.find("evidence for 4 answers: structure 50.0%, contradicted 25.0%, "
                      "signature 25.0%"),
            std::string::npos);
  // The member's integrity is None, so it stays out of the base: two of three are intact. Its
  // evidence does count, which makes four answers above.
  EXPECT_NE(text.find("integrity of 3 containers: intact 66.7%, damaged 33.3%, unchecked 0.0%\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("error: bad?[2Jname: open: Permission denied\n"), std::string::npos)
      << "a control character in a name reaches the terminal as '?'";
  EXPECT_NE(text.find("and 3 errors more\n"), std::string::npos);
  EXPECT_EQ(text.find("evidence"), text.rfind("evidence"));
}

}  // namespace
}  // namespace zorvek::scan
