/*
 * Checks the helpers that turn names and numbers into page text, mostly by running tables of
 * inputs and expected results through them. The names cover markup, broken UTF-8 and characters
 * that change the reading direction; the numbers cover the steps between units and the largest
 * 64-bit value.
 */
#include "report/html.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zorvek::report {
namespace {

TEST(Escaped, NoNameCanOpenMarkupOrLeaveAnAttribute) {
  // An ampersand is escaped even where it already starts an entity, so the reader sees the name
  // exactly as it is on disk.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a\" onmouseover=\"x", "a&quot; onmouseover=&quot;x"},
      {"it's", "it&#39;s"},
      {"R&D &amp;", "R&amp;D &amp;amp;"},
      {"plain/dir name.zip", "plain/dir name.zip"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(escaped(name), expected) << name;
}

TEST(Escaped, ShowsBytesThatAreNotTextAsEscapes) {
  // The name with a zero byte needs its length, 3 + 1 + 4 = 8, or the string would end at "nul".
  // Direction controls are valid UTF-8, yet they are written as code points because showing them
  // would reorder the name.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"line\nbreak", "line\\x0Abreak"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7F"},
      {"latin1 \xe9t\xe9", "latin1 \\xE9t\\xE9"},                // not UTF-8
      {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},              // '/' written long
      {"cut \xe2\x82", "cut \\xE2\\x82"},                        // a sequence cut short
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // valid UTF-8 stays
      {"\xf0\x9f\x93\xa6", "\xf0\x9f\x93\xa6"},
      // A right-to-left override would show "photo_gpj.exe" as "photo_exe.jpg".
      {"photo_\xe2\x80\xaegpj.exe", "photo_\\u202Egpj.exe"},
      {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(escaped(name), expected) << name;
}

TEST(GroupedNumber, GroupsThousands) {
  EXPECT_EQ(groupedNumber(0), "0");
  EXPECT_EQ(groupedNumber(999), "999");
  EXPECT_EQ(groupedNumber(1000), "1,000");
  EXPECT_EQ(groupedNumber(1234567), "1,234,567");
  EXPECT_EQ(groupedNumber(18446744073709551615ULL), "18,446,744,073,709,551,615");
}

// 1536 / 1024 gives "1.5 KiB", while whole results drop the decimal. The largest value lies just
// below 16 EiB and rounds up to it.
TEST(ByteSize, ThreeFiguresInBinaryUnits) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases{
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KiB"},
      {1536, "1.5 KiB"},
      {10 * 1024 + 512, "10.5 KiB"},
      {200 * 1024 * 1024, "200 MiB"},
      {5ULL << 40, "5 TiB"},
      {18446744073709551615ULL, "16 EiB"},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(byteSize(bytes), expected) << bytes;
}

}  // namespace
}  // namespace zorvek::report
