/*
 * Checks the two CRCs against known values, whole and in pieces, and the reading of a tar header's
 * checksum together with its unsigned and signed sums.
 */
#include "inside/checksums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace zorvek::inside {
namespace {

// A view without a copy, so the text must outlive it; string literals do.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The check values of the two CRCs over "123456789".
TEST(Checksums, CheckValues) {
  EXPECT_EQ(crc16(0, bytesOf("123456789")), 0xBB3D);
  EXPECT_EQ(crc32(0, bytesOf("123456789")), 0xCBF43926U);
}

TEST(Checksums, PiecesGiveTheCrcOfTheWhole) {
  // The result for one piece is the starting value for the next, and 0 starts the first.
  EXPECT_EQ(crc16(crc16(0, bytesOf("1234")), bytesOf("56789")), 0xBB3D);
  EXPECT_EQ(crc32(crc32(0, bytesOf("12345")), bytesOf("6789")), 0xCBF43926U);
}

// A header of one byte 0xE9 in its name: the unsigned sum is 8 blanks
// (256) and 0xE9 (233), 489; the signed one 256 - 23, 233.
TEST(Checksums, TarChecksumReadsTheOctalFieldAndBothSums) {
  struct Case {
    std::string_view field;
    std::optional<std::uint32_t> stored;
  };
  // Octal 0751 is 489, the unsigned sum, and 0351 is 233, the signed one.
  for (const Case& c : std::initializer_list<Case>{{"000751\0 ", 0751},
                                                   {"  751 \0\0", 0751},
                                                   {"0000351\0", 0351},
                                                   {"        ", std::nullopt},
                                                   {"0751x\0\0\0", std::nullopt}}) {
    std::array<std::uint8_t, 512> block{};
    block[0] = 0xE9;
    // The checksum field starts at offset 148 and is summed as if it were blank, so its digits do
    // not change the sums.
    std::copy(c.field.begin(), c.field.end(), block.begin() + 148);
    const TarChecksum sum = tarChecksum(block);
    EXPECT_EQ(sum.stored, c.stored) << c.field;
    // A field that gives no number leaves both sums at 0.
    EXPECT_EQ(sum.unsignedSum, c.stored ? 489U : 0U) << c.field;
    EXPECT_EQ(sum.signedSum, c.stored ? 233 : 0) << c.field;
  }
  EXPECT_FALSE(tarChecksum(std::span<const std::uint8_t>(std::array<std::uint8_t, 511>{})).stored);
}

}  // namespace
}  // namespace zorvek::inside
