#include "scan/shard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek::scan {
namespace {

TEST(ShardHash, IsFnv1a64OfThePathBytes) {
  // Shards made on other machines and by other versions are merged
  // together: the hash is fixed, these are FNV-1a 64's published values.
  EXPECT_EQ(shardHash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(shardHash("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(shardHash("foobar"), 0x85944171f73967e8ULL);
  // Bytes above 0x7F count as unsigned.
  EXPECT_EQ(shardHash("\xff"), (0xcbf29ce484222325ULL ^ 0xffULL) * 0x100000001b3ULL);
}

TEST(InShard, EveryPathIsInExactlyOneShard) {
  std::vector<std::string> paths;
  for (int i = 0; i < 500; ++i)
    paths.push_back("tree/d" + std::to_string(i % 7) + "/f" + std::to_string(i));
  for (const std::uint32_t count : {1U, 2U, 3U, 7U, 64U}) {
    std::vector<int> sizes(count);
    for (const std::string& path : paths) {
      int holders = 0;
      for (std::uint32_t index = 1; index <= count; ++index) {
        if (inShard(path, Shard{index, count})) {
          ++holders;
          ++sizes[index - 1];
        }
      }
      EXPECT_EQ(holders, 1) << path << " in " << count << " shards";
    }
    // The hash spreads the files: no shard of a few is empty.
    if (count <= 7) {
      for (const int size : sizes) EXPECT_GT(size, 0) << count << " shards";
    }
  }
}

}  // namespace
}  // namespace zorvek::scan
