#include "scan/merge.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "records/record_json.h"
#include "scan/shard.h"

namespace zorvek::scan {
namespace {

Record file(std::uint32_t arg, const std::string& path) {
  Record record;
  record.arg = arg;
  record.path = path;
  return record;
}

Record member(const Record& container, const std::string& name, unsigned depth) {
  Record record;
  record.arg = container.arg;
  record.path = container.path + "#" + name;
  record.container = container.path;
  record.member = name;
  record.depth = depth;
  return record;
}

std::string linesOf(const std::vector<Record>& records) {
  std::string out;
  for (const Record& record : records) appendJsonl(record, out);
  return out;
}

// An unsharded run's records in walk order: two arguments, names whose walk
// order differs from the byte order of the whole paths, containers with
// members (some nested) that must stay behind their container.
std::vector<Record> unshardedRun() {
  std::vector<Record> records;
  const auto add = [&](std::uint32_t arg, const std::string& path, int members) {
    records.push_back(file(arg, path));
    const Record container = records.back();
    for (int i = 0; i < members; ++i) {
      records.push_back(member(container, "M" + std::to_string(i) + ".ARJ", 1));
      if (i == 1) records.push_back(member(records.back(), "IN.LZH", 2));
    }
  };
  add(0, "z/a/b/c", 0);
  add(0, "z/a/b/d.zip", 3);
  add(0, "z/a/b-d", 0);
  add(0, "z/a/c", 2);
  for (int i = 0; i < 40; ++i) add(0, "z/many/f" + std::to_string(100 + i), i % 5 == 0 ? 2 : 0);
  add(1, "b.zip", 1);
  add(2, "a", 0);
  add(2, "a\xff", 0);
  return records;
}

std::string merge(const std::vector<std::string>& texts, bool& merged, std::string& error) {
  std::vector<std::istringstream> streams;
  streams.reserve(texts.size());
  std::vector<MergeInput> inputs;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    streams.emplace_back(texts[i]);
    inputs.push_back({"shard" + std::to_string(i + 1), &streams.back()});
  }
  std::ostringstream out;
  merged = mergeShards(inputs, out, error);
  return out.str();
}

TEST(MergeShards, ShardsMergeBackToTheUnshardedBytes) {
  const std::vector<Record> records = unshardedRun();
  const std::string unsharded = linesOf(records);
  for (const std::uint32_t count : {1U, 2U, 3U, 7U, 64U}) {
    std::vector<std::vector<Record>> shards(count);
    std::uint32_t index = 0;
    for (const Record& record : records) {
      // Members go with their container.
      if (record.depth == 0) index = static_cast<std::uint32_t>(shardHash(record.path) % count);
      shards[index].push_back(record);
    }
    std::vector<std::string> texts;
    for (const auto& shard : shards) texts.push_back(linesOf(shard));
    bool merged = false;
    std::string error;
    EXPECT_EQ(merge(texts, merged, error), unsharded) << count << " shards";
    EXPECT_TRUE(merged) << error;
  }
}

TEST(MergeShards, NothingToMerge) {
  bool merged = false;
  std::string error;
  EXPECT_EQ(merge({"", ""}, merged, error), "");
  EXPECT_TRUE(merged) << error;
}

TEST(MergeShards, RefusesInputsThatAreNotShardsOfOneRun) {
  const std::string a = linesOf({file(0, "d/a")});
  const std::string b = linesOf({file(0, "d/b")});
  const std::string c = linesOf({file(0, "d/c")});
  const std::string zip = linesOf({file(0, "d/b.zip")});
  const std::string zipMember = linesOf({member(file(0, "d/b.zip"), "X", 1)});
  struct Case {
    const char* name;
    std::vector<std::string> inputs;
    const char* error;
  };
  const std::vector<Case> cases{
      {"a file in two shards", {a + b, b + c}, "shard1 and shard2 both hold d/b"},
      {"the same shard twice", {a + c, a + c}, "both hold d/a"},
      {"out of walk order", {a + c + b}, "shard1:3: is not in walk order"},
      {"a file twice in one input", {a + a}, "shard1:2: is not in walk order"},
      {"a torn last line", {a, c.substr(0, c.size() - 1)}, "shard2:1: ends in a torn line"},
      {"a torn line mid-way", {a + c.substr(0, 9) + "\n" + zip}, "shard1:2: is not a record"},
      {"members of no file", {a, zipMember + c}, "shard2:1: starts with a member"},
      {"not jsonl", {"path,status\n"}, "shard1:1: is not a record"},
  };
  for (const Case& test : cases) {
    bool merged = true;
    std::string error;
    merge(test.inputs, merged, error);
    EXPECT_FALSE(merged) << test.name;
    EXPECT_NE(error.find(test.error), std::string::npos) << test.name << ": " << error;
  }
}

}  // namespace
}  // namespace zorvek::scan
