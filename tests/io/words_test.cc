/*
 * Checks the wording helpers for counts and byte sizes against exact texts, including singular,
 * plural and the largest 64-bit size.
 */
#include "io/words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zorvek::io {
namespace {

TEST(IoWords, CountOfNamesTheNounInItsNumber) {
  EXPECT_EQ(countOf(0, "member"), "0 members");
  EXPECT_EQ(countOf(1, "member"), "1 member");
  EXPECT_EQ(countOf(3, "entry", "entries"), "3 entries");
  EXPECT_EQ(countOf(1, "entry", "entries"), "1 entry");
}

TEST(IoWords, ByteSizeInBothFigures) {
  struct Case {
    std::uint64_t bytes;
    const char* oneDecimal;
    const char* atMostThree;
  };
  // Figures are rounded, not cut: 13002342 bytes are just under 12.4 MiB. AtMostThree drops
  // trailing zeros, so 1024 gives "1 KiB" where OneDecimal gives "1.0 KiB".
  for (const Case& c : {Case{980, "980 B", "980 B"}, Case{1024, "1.0 KiB", "1 KiB"},
                        Case{1536, "1.5 KiB", "1.5 KiB"}, Case{13002342, "12.4 MiB", "12.4 MiB"},
                        Case{1234567890123, "1.1 TiB", "1.12 TiB"},
                        Case{18446744073709551615ULL, "16.0 EiB", "16 EiB"}}) {
    EXPECT_EQ(byteSize(c.bytes, SizeFigures::OneDecimal), c.oneDecimal) << c.bytes;
    EXPECT_EQ(byteSize(c.bytes, SizeFigures::AtMostThree), c.atMostThree) << c.bytes;
  }
}

}  // namespace
}  // namespace zorvek::io
