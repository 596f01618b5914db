/*
 * Pins the contract the decoders build on: an input hands out its bytes once and then returns 0,
 * and an output with a limit refuses.
 */
#include "inside/codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace zorvek::inside {
namespace {

TEST(Codec, SpanInputDeliversItsBytesOnceInOrder) {
  const std::array<std::uint8_t, 5> packed{1, 2, 3, 4, 5};
  SpanInput input(packed);
  std::array<std::uint8_t, 3> chunk{};
  ASSERT_EQ(input.read(chunk), 3U);
  EXPECT_EQ(chunk, (std::array<std::uint8_t, 3>{1, 2, 3}));
  ASSERT_EQ(input.read(chunk), 2U);
  EXPECT_EQ(chunk[1], 5);
  EXPECT_EQ(input.read(chunk), 0U);
}

TEST(Codec, VectorOutputRefusesBytesPastItsLimit) {
  VectorOutput output(4);
  const std::array<std::uint8_t, 3> bytes{7, 8, 9};
  EXPECT_TRUE(output.write(bytes));
  // Three more bytes would make six. The write is refused whole, and the one byte that would still
  // fit is not taken.
  EXPECT_FALSE(output.write(bytes));
  EXPECT_EQ(output.bytes().size(), 3U);
}

}  // namespace
}  // namespace zorvek::inside
