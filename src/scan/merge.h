#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace zorvek::scan {

/// One shard output to merge: its name (for messages) and its jsonl lines.
struct MergeInput {
  std::string name;
  std::istream* lines = nullptr;
};

/// Merges shard outputs (jsonl of one command line, each in walk order) into
/// the order the unsharded run writes, a k-way merge on (arg,
/// walkOrderLess(path)) of the records of files on disk, each followed by
/// the members behind it. Lines are copied as they are, so the result is the
/// unsharded run's bytes. Streams: memory holds one line per input. False,
/// with `error` naming the input, for a line that is not a record, an input
/// out of walk order or ending in a torn line, and a file on disk found in
/// two inputs (shards of different command lines); what was written before
/// stays written. Each input begins with its run's identity: they must be
/// of one run, each shard once, and (unless `partial`) all of its shards
/// 1..N; the output begins with the identity of the unsharded run (with
/// `partial` and shards missing: one that names the shards merged, "1,3/4").
[[nodiscard]] bool mergeShards(const std::vector<MergeInput>& inputs, bool partial,
                               std::ostream& out, std::string& error);

}  // namespace zorvek::scan
