#include "records/record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek::scan {
namespace {

TEST(WalkOrder, ComparesComponentByComponent) {
  // Each pair: the first is reached before the second by a depth-first walk
  // that sorts the names of each directory as bytes.
  const std::vector<std::pair<std::string, std::string>> before{
      {"a/b/c", "a/b-d"},  // '-' < '/' as bytes, but "b" < "b-d" as names
      {"a/b", "a/c"},     {"a/b/z", "a/c"},         {"A/x", "a/x"},
      {"a/b", "a/b/c"},   {"x/\xff", "x/\xff\x01"}, {"m/.hidden", "m/a"},
  };
  for (const auto& [first, second] : before) {
    EXPECT_TRUE(walkOrderLess(first, second)) << first << " before " << second;
    EXPECT_FALSE(walkOrderLess(second, first)) << second << " after " << first;
  }
  EXPECT_FALSE(walkOrderLess("a/b", "a/b"));
}

TEST(WalkOrder, TheKeysByteOrderIsTheWalksOrder) {
  using namespace std::string_literals;
  const std::vector<std::string> paths{"a",          "a/",      "a/b",      "a/b/c",   "a/b-d",
                                       "a//b",       "A/x",     "a/x",      "b",       "x/\xff",
                                       "x/\xff\x01", "x/a\0b"s, "x/a\x01"s, "x/a\x02", "x/a"};
  for (const std::string& a : paths) {
    for (const std::string& b : paths) {
      EXPECT_EQ(walkOrderKey(a) < walkOrderKey(b), walkOrderLess(a, b)) << a << " ~ " << b;
    }
  }
}

TEST(WalkOrder, OrdersRecordsByArgumentFirst) {
  Record a;
  a.arg = 1;
  a.path = "a";
  Record z;
  z.arg = 0;
  z.path = "z";
  EXPECT_TRUE(walkOrderLess(z, a));
  EXPECT_FALSE(walkOrderLess(a, z));
}

}  // namespace
}  // namespace zorvek::scan
