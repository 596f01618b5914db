/*
 * Runs whole files through examineFile on a fake platform and checks what their last eight bytes
 * decide. examine stores the content, opens it, and returns the verdict together with the
 * positionings and reads picked from the platform's log. The table covers verdicts, and the two
 * TrailerRead tests cover when the trailer is read and from which offset. Trailer texts are placed
 * by positions counted from 1, single bytes by indexes counted from 0.
 */
#include "recognizer/trailer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognizer/identify.h"
#include "support/fake_platform.h"
#include "support/sample_builder.h"

namespace zorvek {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing::FakePlatform;

constexpr std::string_view kNone = "";

// 40 bytes that no header step takes, then the eight trailer bytes.
std::string endingIn(std::string_view last8) { return std::string(40, '.') + std::string(last8); }

struct Examined {
  Verdict verdict;
  std::vector<std::string> log;  // positionings and reads
};

// Each call builds its own platform, so the log holds the operations of this one file and nothing
// from an earlier call.
Examined examine(const std::string& content) {
  FakePlatform platform;
  platform.addFile("/data/f", content);
  std::uint8_t* buffer = platform.allocateSample(kSampleSize);
  Sample sample(std::span<std::uint8_t, kSampleSize>(buffer, kSampleSize));
  ExaminedFile* file = platform.open("/data/f");
  const Verdict verdict = examineFile(*file, sample);
  std::vector<std::string> log;
  for (const auto& e : platform.log) {
    // With a start of 0, rfind can match only at index 0, which makes this a prefix test. Dropping
    // the other entries lets the tests compare the whole list.
    if (e.rfind("position", 0) == 0 || e.rfind("read", 0) == 0) log.push_back(e);
  }
  return {verdict, log};
}

struct TrailerCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::string file;
  std::string_view expected;  // kNone: no test holds
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// TrailerCase. Failures then show the case name instead of the raw file bytes.
void PrintTo(const TrailerCase& c, std::ostream* os) { *os << c.name; }

class TrailerList : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(TrailerList, ReportsTheFirstTestThatHolds) {
  const auto& c = GetParam();
  const Verdict want = c.expected.empty() ? Verdict::noMatch() : Verdict::recognized(c.expected);
  EXPECT_EQ(examine(c.file).verdict, want);
}

// ".....DWC" has DWC at trailer bytes 5 to 7, which is position 6. "DWC..DWC" ends the same way,
// but its first occurrence is at position 1, so the test fails. A copy before the trailer does not
// matter: in that 51-byte file it takes bytes 40 to 42, and the trailer starts at 43. Patterns
// with zero bytes need the sv suffix, because a plain literal would be cut at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Tests, TrailerList,
    ::testing::Values(
        // 1: "DWC" first found at trailer position 6.
        TrailerCase{"Dwc", endingIn(".....DWC"), "DWC"},
        TrailerCase{"Dwc_EarlierCopyAtByte0HidesIt", endingIn("DWC..DWC"), kNone},
        TrailerCase{"Dwc_EarlierCopyAtByte2HidesIt", endingIn("..DWCDWC"), kNone},
        TrailerCase{"Dwc_CopyBeforeTheTrailerDoesNot", std::string(40, '.') + "DWC.....DWC", "DWC"},
        TrailerCase{"Dwc_NotAtTheEnd", endingIn("....DWC."), kNone},
        TrailerCase{"Dwc_LowerCase", endingIn(".....dwc"), kNone},
        // 2: bytes 5 and 6 zero, byte 7 one of 40 41 46.
        TrailerCase{"Rkv_Ends000040",
                    endingIn("....."
                             "\x00\x00\x40"sv),
                    "RKV"},
        TrailerCase{"Rkv_Ends000041",
                    endingIn("....."
                             "\x00\x00\x41"sv),
                    "RKV"},
        TrailerCase{"Rkv_Ends000046",
                    endingIn("....."
                             "\x00\x00\x46"sv),
                    "RKV"},
        TrailerCase{"Rkv_Ends000047",
                    endingIn("....."
                             "\x00\x00\x47"sv),
                    kNone},
        TrailerCase{"Rkv_Ends000042",
                    endingIn("....."
                             "\x00\x00\x42"sv),
                    kNone},
        TrailerCase{"Rkv_Byte5NotZero",
                    endingIn("....."
                             "\x01\x00\x46"sv),
                    kNone},
        // 3: byte 0 from 03 to 37, bytes 1-3 zero, byte 6 one of 00 01 04 06 1C.
        TrailerCase{"Rkv_First03Byte6Is1C", endingIn("\x03\x00\x00\x00..\x1C."sv), "RKV"},
        TrailerCase{"Rkv_First37Byte6Is00", endingIn("\x37\x00\x00\x00..\x00."sv), "RKV"},
        TrailerCase{"Rkv_Byte6Is01", endingIn("\x10\x00\x00\x00..\x01."sv), "RKV"},
        TrailerCase{"Rkv_Byte6Is04", endingIn("\x10\x00\x00\x00..\x04."sv), "RKV"},
        TrailerCase{"Rkv_Byte6Is06", endingIn("\x10\x00\x00\x00..\x06."sv), "RKV"},
        TrailerCase{"Rkv_First02", endingIn("\x02\x00\x00\x00..\x1C."sv), kNone},
        TrailerCase{"Rkv_First38", endingIn("\x38\x00\x00\x00..\x1C."sv), kNone},
        TrailerCase{"Rkv_Byte6Is02", endingIn("\x10\x00\x00\x00..\x02."sv), kNone},
        TrailerCase{"Rkv_Byte6Is1B", endingIn("\x10\x00\x00\x00..\x1B."sv), kNone},
        TrailerCase{"Rkv_Byte3NotZero", endingIn("\x10\x00\x00\x01..\x1C."sv), kNone},
        // 4: "PT " at position 6 and byte 2 zero.
        TrailerCase{"Zar", endingIn("..\x00..PT "sv), "ZAR"},
        TrailerCase{"Zar_Byte2NotZero", endingIn("..\x01..PT "sv), kNone},
        TrailerCase{"Zar_NoFinalSpace", endingIn("..\x00..PT."sv), kNone},
        // Eight zeros: row 2 needs 40/41/46 last, row 3 needs 03..37 first.
        TrailerCase{"EightZeros", endingIn("\x00\x00\x00\x00\x00\x00\x00\x00"sv), kNone},
        // Both RKV tests hold.
        TrailerCase{"Rkv_BothTests", endingIn("\x10\x00\x00\x00.\x00\x00\x46"sv), "RKV"},
        // A header step decides first; the trailer is never read then.
        TrailerCase{"HeaderStepBeforeTrailer", "\x50\x4B\x03\x04"s + endingIn(".....DWC"), "ZIP"},
        // An executable never reaches the trailer.
        TrailerCase{"MzNeverReachesTrailer", "MZ" + endingIn(".....DWC"), kNone}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrailerRead, OnlyForFilesOfMoreThanEightBytes) {
  const Examined eight = examine(".....DWC");
  EXPECT_EQ(eight.verdict, Verdict::noMatch());
  // There is no positioning and no second read, although these same eight bytes would pass as the
  // trailer of a longer file.
  EXPECT_EQ(eight.log, (std::vector<std::string>{"read 8"}));

  // Nine bytes: the trailer is file bytes 1 to 8.
  const Examined nine = examine("x.....DWC");
  EXPECT_EQ(nine.verdict, Verdict::recognized("DWC"));
  EXPECT_EQ(nine.log, (std::vector<std::string>{"read 9", "position 1", "read 8"}));
  // DWC takes file bytes 0 to 2, so the trailer, starting at byte 1, holds only "WC......".
  EXPECT_EQ(examine("DWC......").verdict, Verdict::noMatch());
}

TEST(TrailerRead, PositionsToTheLastEightBytesOfALargeFile) {
  std::string big(100000, '.');
  // DWC lands on bytes 99997 to 99999, far past the first read of 17408 bytes. The trailer starts
  // at 100000 - 8 = 99992, which puts DWC at its position 6.
  big.replace(big.size() - 3, 3, "DWC");
  const Examined e = examine(big);
  EXPECT_EQ(e.verdict, Verdict::recognized("DWC"));
  EXPECT_EQ(e.log, (std::vector<std::string>{"read 17408", "position 99992", "read 8"}));
}

}  // namespace
}  // namespace zorvek
