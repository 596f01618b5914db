/*
 * Builds the records of one scan in memory, deals them out to shards, and checks that mergeShards
 * either restores the unsharded text byte for byte or refuses with a telling error. Each
 * well-formed input is an identity line followed by JSON lines, fed in through string streams. The
 * expected text starts with the identity of shard 1/1, so the rewritten identity is compared along
 * with the records. Refusals run from a table that pairs inputs with a piece of the expected
 * message.
 */
#include "scan/merge.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "records/record_json.h"
#include "scan/run_identity.h"
#include "scan/shard.h"

namespace zorvek::scan {
namespace {

Record file(std::uint32_t arg, const std::string& path) {
  Record record;
  record.arg = arg;
  record.path = path;
  return record;
}

// The path extends the container's with "#", so passing a member as the container nests:
// d.zip#M1.ARJ gives d.zip#M1.ARJ#IN.LZH. The depth is not derived from that, so the caller must
// pass one that matches.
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
    // A copy, since the push_back calls below may reallocate the vector and leave a reference
    // dangling.
    const Record container = records.back();
    for (int i = 0; i < members; ++i) {
      records.push_back(member(container, "M" + std::to_string(i) + ".ARJ", 1));
      if (i == 1) records.push_back(member(records.back(), "IN.LZH", 2));
    }
  };
  // Walk order goes by path component, so directory b comes before b-d. As whole paths, '-' (0x2d)
  // sorts before '/' (0x2f) and would put b-d first.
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

// The identity line of shard I/N of a run over "z", with --inside or not.
std::string identity(std::uint32_t index, std::uint32_t count, bool inside = false) {
  ScanOptions options;
  options.paths = {"z"};
  options.inside = inside;
  options.walk.shard = {index, count};
  return identityLine(options, "1.0", "") + "\n";
}

std::string merge(const std::vector<std::string>& texts, bool& merged, std::string& error,
                  bool partial = false) {
  std::vector<std::istringstream> streams;
  // The inputs keep pointers to these streams, so the vector must not reallocate while it grows.
  streams.reserve(texts.size());
  std::vector<MergeInput> inputs;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    streams.emplace_back(texts[i]);
    // The name follows the position in the list, not the shard number: "shard1" in an error may
    // well be shard 2/2.
    inputs.push_back({"shard" + std::to_string(i + 1), &streams.back()});
  }
  std::ostringstream out;
  merged = mergeShards(inputs, partial, out, error);
  return out.str();
}

TEST(MergeShards, ShardsMergeBackToTheUnshardedBytes) {
  const std::vector<Record> records = unshardedRun();
  const std::string unsharded = identity(1, 1) + linesOf(records);
  // The records hold 47 files, so with 64 shards at least 17 inputs are nothing but an identity
  // line.
  for (const std::uint32_t count : {1U, 2U, 3U, 7U, 64U}) {
    std::vector<std::vector<Record>> shards(count);
    // Kept from one record to the next, so members, which follow their file, land in its shard.
    // The first record has depth 0 and sets it.
    std::uint32_t index = 0;
    for (const Record& record : records) {
      // Members go with their container.
      if (record.depth == 0) index = static_cast<std::uint32_t>(shardHash(record.path) % count);
      shards[index].push_back(record);
    }
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < count; ++i) {
      texts.push_back(identity(i + 1, count) + linesOf(shards[i]));
    }
    // In any order.
    std::swap(texts.front(), texts.back());
    bool merged = false;
    std::string error;
    EXPECT_EQ(merge(texts, merged, error), unsharded) << count << " shards";
    EXPECT_TRUE(merged) << error;
  }
}

TEST(MergeShards, NothingToMerge) {
  bool merged = false;
  std::string error;
  EXPECT_EQ(merge({identity(2, 2), identity(1, 2)}, merged, error), identity(1, 1));
  EXPECT_TRUE(merged) << error;
}

TEST(MergeShards, PartialMergesWhatIsGivenAndSaysWhich) {
  bool merged = false;
  std::string error;
  const std::string out =
      merge({identity(3, 4), identity(1, 4) + linesOf({file(0, "z/a")})}, merged, error, true);
  EXPECT_TRUE(merged) << error;
  // The shard numbers come out ascending although shard 3 was given first.
  EXPECT_NE(out.find("\"shard\":\"1,3/4\""), std::string::npos) << out;
  EXPECT_NE(out.find("z/a"), std::string::npos) << out;
}

TEST(MergeShards, RefusesInputsThatAreNotShardsOfOneRun) {
  const std::string a = linesOf({file(0, "d/a")});
  const std::string b = linesOf({file(0, "d/b")});
  const std::string c = linesOf({file(0, "d/c")});
  const std::string zip = linesOf({file(0, "d/b.zip")});
  const std::string zipMember = linesOf({member(file(0, "d/b.zip"), "X", 1)});
  const std::string one = identity(1, 2);
  const std::string two = identity(2, 2);
  struct Case {
    const char* name;
    std::vector<std::string> inputs;
    const char* error;
  };
  const std::vector<Case> cases{
      {"a file in two shards", {one + a + b, two + b + c}, "shard1 and shard2 both hold d/b"},
      {"the same shard twice", {one + a + c, one + a + c}, "are both shard 1/2"},
      {"a shard missing", {two + a}, "shard 1 of 2 missing (--partial"},
      {"shards missing", {identity(2, 4)}, "shards 1,3,4 of 4 missing"},
      {"shards of two counts", {one, identity(2, 3)}, "are shards of 2 and of 3"},
      {"other options", {one, identity(2, 2, true)}, "their options.inside differs"},
      {"no identity", {a, two}, "shard1:1: its first line is not a run's identity"},
      {"empty", {"", two}, "shard1: is empty"},
      {"out of walk order", {one + a + c + b, two}, "shard1:4: is not in walk order"},
      {"a file twice in one input", {one + a + a, two}, "shard1:3: is not in walk order"},
      {"a torn last line",
       {one + a, two + c.substr(0, c.size() - 1)},
       "shard2:2: ends in a torn line"},
      {"a torn line mid-way",
       {one + a + c.substr(0, 9) + "\n" + zip, two},
       "shard1:3: is not a record"},
      {"members of no file", {one + a, two + zipMember + c}, "shard2:2: starts with a member"},
      {"not jsonl", {"path,status\n"}, "shard1:1: its first line is not"},
  };
  for (const Case& test : cases) {
    // Starts true, so that a refusal has to clear it.
    bool merged = true;
    std::string error;
    merge(test.inputs, merged, error);
    EXPECT_FALSE(merged) << test.name;
    EXPECT_NE(error.find(test.error), std::string::npos) << test.name << ": " << error;
  }
}

}  // namespace
}  // namespace zorvek::scan
