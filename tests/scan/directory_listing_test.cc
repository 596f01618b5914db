#include "scan/directory_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace zorvek::scan {
namespace {

using Type = NodeInfo::Type;
using Row = std::tuple<std::string, Type, std::uint64_t>;

std::vector<Row> rows(const DirectoryListing& listing) {
  std::vector<Row> out;
  for (std::size_t i = 0; i < listing.size(); ++i)
    out.emplace_back(listing.name(i), listing.type(i), listing.inode(i));
  return out;
}

// Enough names, short and up to the longest a directory holds, to fill many
// blocks of every size; many share long beginnings, so the sort must read
// past its 12-byte keys, and every byte value but NUL occurs. In a listing
// whose names all begin alike the keys start after that beginning, where
// one name ends.
TEST(DirectoryListing, SortsManyNamesIntoByteOrderWithTheirTypesAndInodes) {
  const std::vector<std::string> mixed{
      "", "a", "abcdefghijk", "abcdefghijkl", "IMG_2026_0101_", std::string(200, 'x')};
  const std::vector<std::string> alike{"IMG_2026_0101_", "IMG_2026_0101_0",
                                       "IMG_2026_0101_0000000000000000"};
  const struct {
    const std::vector<std::string>& stems;
    bool inodes;
  } cases[] = {{mixed, true}, {mixed, false}, {alike, true}};
  for (const auto& [stems, inodes] : cases) {
    std::mt19937 random(19);
    std::vector<Row> expected;
    std::set<std::string> seen;  // the names of one directory differ
    DirectoryListing listing;
    listing.keepInodes(inodes);
    for (std::uint64_t i = 1; expected.size() < 30000; ++i) {
      // The first stem is a name of its own too.
      std::string name = stems[i == 1 ? 0 : random() % stems.size()];
      const std::size_t tail = i == 1 ? 0 : 1 + random() % (name.size() > 100 ? 55 : 20);
      for (std::size_t k = 0; k < tail; ++k) name += static_cast<char>(1 + random() % 255);
      if (name.empty() || !seen.insert(name).second) continue;
      const auto type = static_cast<Type>(i % 5);
      const std::uint64_t inode = i * 0x9E3779B97F4A7C15ULL;
      ASSERT_TRUE(listing.add(name, type, inode));
      expected.emplace_back(name, type, inodes ? inode : 0);
    }
    ASSERT_EQ(rows(listing), expected) << "kept as listed";
    listing.sort();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows(listing), expected) << stems[0] << (inodes ? ", with inodes" : "");
  }
}

TEST(DirectoryListing, ANameTooLongForABlockIsRefusedAndClearEmpties) {
  DirectoryListing listing;
  ASSERT_TRUE(listing.add(std::string(255, 'n'), Type::Regular, 7));
  ASSERT_TRUE(listing.add(std::string(60000, 'm'), Type::Regular, 8));
  EXPECT_FALSE(listing.add(std::string(65536, 'o'), Type::Regular, 9));
  ASSERT_EQ(listing.size(), 2U);
  EXPECT_EQ(listing.name(1), std::string(60000, 'm'));
  EXPECT_EQ(listing.inode(0), 7U);
  listing.clear();
  EXPECT_TRUE(listing.empty());
  ASSERT_TRUE(listing.add("a", Type::Directory, 1));
  EXPECT_EQ(rows(listing), (std::vector<Row>{{"a", Type::Directory, 1}}));
}

}  // namespace
}  // namespace zorvek::scan
