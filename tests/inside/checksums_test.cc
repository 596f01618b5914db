#include "inside/checksums.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace zorvek::inside {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The check values of the two CRCs over "123456789".
TEST(Checksums, CheckValues) {
  EXPECT_EQ(crc16(0, bytesOf("123456789")), 0xBB3D);
  EXPECT_EQ(crc32(0, bytesOf("123456789")), 0xCBF43926U);
}

TEST(Checksums, PiecesGiveTheCrcOfTheWhole) {
  EXPECT_EQ(crc16(crc16(0, bytesOf("1234")), bytesOf("56789")), 0xBB3D);
  EXPECT_EQ(crc32(crc32(0, bytesOf("12345")), bytesOf("6789")), 0xCBF43926U);
}

}  // namespace
}  // namespace zorvek::inside
