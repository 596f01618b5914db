/*
 * Checks searches in a sample and in the header window filled from it, above all where the file
 * ends early. SampleFixture puts guard bytes after the file, so a search that strays past its end
 * meets data rather than zeros. One table drives windowSearch, which counts from 0 at the window
 * start, and another drives headerPos, which counts from 1 and gives 0 for absence. Single tests
 * cover isFound, absent bytes, refilling and hex.
 */
#include "recognizer/sample.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace zorvek {
namespace {

using namespace std::string_view_literals;
using namespace std::string_literals;

// A sample over a buffer whose bytes past the file are a guard pattern.
struct SampleFixture {
  explicit SampleFixture(std::string_view file) : sample(buffer) {
    // The guard has to go in before the file, or it would overwrite it. A file must fit in
    // kSampleSize bytes, as the copy does not check.
    buffer.fill(0xA5);
    std::memcpy(buffer.data(), file.data(), file.size());
    sample.setBytesRead(static_cast<std::int32_t>(file.size()));
  }
  std::array<std::uint8_t, kSampleSize> buffer{};
  // Must stay declared after buffer, which it is built over: members are initialised in
  // declaration order.
  Sample sample;
};

struct WindowCase {
  const char* name;
  std::string file;
  std::uint16_t offset, length;
  std::string_view pattern;
  std::uint16_t result;
  bool found;
};

class WindowSearchTable : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowSearchTable, GivesFirstOccurrenceFromWindowStart) {
  const auto& c = GetParam();
  SampleFixture f(c.file);
  const auto r = f.sample.windowSearch(c.offset, c.length, Pattern(c.pattern));
  EXPECT_EQ(r, c.result);
  // The result is relative to the window, so a match on the window's first byte gives 0 and counts
  // as not found.
  EXPECT_EQ(f.sample.isFound(r), c.found);
}

// In "xxxABCx" the window of 4 from offset 2 holds "xABC", so the result is 1. In "xxABCxx" the
// same window begins with the match, so it is 0.
INSTANTIATE_TEST_SUITE_P(
    WindowSearch, WindowSearchTable,
    ::testing::Values(
        WindowCase{"AtWindowFirstByteIsZeroAndNotCounted", "xxABCxx", 2, 4, "ABC", 0, false},
        WindowCase{"OneFurtherIsOne", "xxxABCx", 2, 4, "ABC", 1, true},
        WindowCase{"WindowShorterThanPattern", "xxxABCx", 3, 2, "ABC", kNotFound, false},
        WindowCase{"EmptyPattern", "xxxABCx", 0, 7, "", kNotFound, false},
        WindowCase{"FirstOfTwoOccurrences", "xABxAB", 0, 6, "AB", 1, true},
        WindowCase{"MatchRunningPastWindowEnd", "xxxxABC", 0, 6, "ABC", kNotFound, false},
        WindowCase{"MatchEndingOnWindowLastByte", "xxxxABC", 0, 7, "ABC", 4, true},
        WindowCase{"WindowExactlyPatternLong", "xABC", 1, 3, "ABC", 0, false},
        WindowCase{"PatternWithZeroByte", "x\0\0A"s, 0, 4, "\0A"sv, 2, true},
        // Bytes past the file are absent, even when the window reaches them.
        WindowCase{"MatchPastFileEndIsAbsent", "xxAB", 0, 100, "ABC", kNotFound, false},
        WindowCase{"WindowBeyondFileIsAbsent", "xxAB", 10, 100, "AB", kNotFound, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With 10 bytes read, results 1 to 9 count as found; 0 and 10 fall just outside.
TEST(IsFound, ComparesWindowResultWithBytesRead) {
  SampleFixture f("0123456789");
  EXPECT_FALSE(f.sample.isFound(0));
  EXPECT_TRUE(f.sample.isFound(1));
  EXPECT_TRUE(f.sample.isFound(9));
  EXPECT_FALSE(f.sample.isFound(10));
  EXPECT_FALSE(f.sample.isFound(kNotFound));
  SampleFixture empty("");
  EXPECT_FALSE(empty.sample.isFound(1));
}

struct HeaderPosCase {
  const char* name;
  std::string file;
  std::string_view pattern;
  std::size_t position;
};

class HeaderPosTable : public ::testing::TestWithParam<HeaderPosCase> {};

TEST_P(HeaderPosTable, GivesFirstOccurrenceFromOne) {
  const auto& c = GetParam();
  SampleFixture f(c.file);
  TextWindow header;
  header.fillFromSample(f.sample, 0, TextWindow::kCapacity);
  // Length stays 25 even for the two-byte file "ab"; present() is what tells how many bytes the
  // file supplied.
  EXPECT_EQ(header.length(), 25u);
  EXPECT_EQ(header.headerPos(Pattern(c.pattern)), c.position);
}

// The buffer does hold 0xA5 after "ab", so searching it without regard to the file's end would
// give 1, not 0.
INSTANTIATE_TEST_SUITE_P(
    HeaderPos, HeaderPosTable,
    ::testing::Values(HeaderPosCase{"AtStart", "MZxxxxxxxxxxxxxxxxxxxxxxxxx", "MZ", 1},
                      HeaderPosCase{"AtThirdByte", "xx-lh5-", "-lh", 3},
                      HeaderPosCase{"FirstOccurrenceOnly", "xYCxxxxxxxxxxxYC", "YC", 2},
                      HeaderPosCase{"Absent", "abcdef", "XY", 0},
                      HeaderPosCase{"EmptyPattern", "abcdef", "", 0},
                      HeaderPosCase{"EndingOnLastByte", std::string(22, 'x') + "END", "END", 23},
                      HeaderPosCase{"BeyondTwentyFiveBytes", std::string(23, 'x') + "END", "END",
                                    0},
                      HeaderPosCase{"PastShortFileIsAbsent", "ab", "ab\xA5", 0},
                      HeaderPosCase{"LongerThanHeader", "x", "0123456789012345678901234", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderByte, IsAbsentPastTheFileBytes) {
  SampleFixture f("\x1A");
  TextWindow header;
  header.fillFromSample(f.sample, 0, TextWindow::kCapacity);
  EXPECT_EQ(header.headerByte(0), 0x1A);
  EXPECT_FALSE(header.headerByte(1).has_value());
  EXPECT_FALSE(f.sample.byteAt(1).has_value());
}

TEST(TextWindow, RefillFromLaterOffsetsKeepsOnlyFileBytes) {
  SampleFixture f(std::string(30, 'x') + "RJSX");
  TextWindow header;
  header.fillFromSample(f.sample, 28, 21);
  EXPECT_EQ(header.length(), 21u);
  // The file has 34 bytes, so offset 28 leaves 6 of the 21 requested. RJSX at offset 30 is
  // position 3.
  EXPECT_EQ(header.present(), 6u);
  EXPECT_EQ(header.headerPos(Pattern("RJSX")), 3u);
}

TEST(Hex, ParsesByteLists) {
  constexpr Pattern p = hex("50 4B 03 04");
  static_assert(p.size == 4 && p.bytes[0] == 0x50 && p.bytes[3] == 0x04);
  // A zero byte still counts towards the size.
  constexpr Pattern z = hex("00");
  static_assert(z.size == 1 && z.bytes[0] == 0);
}

}  // namespace
}  // namespace zorvek
