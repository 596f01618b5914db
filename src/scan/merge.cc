#include "scan/merge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <queue>

#include "records/line_reader.h"
#include "records/order_key.h"
#include "records/record.h"
#include "records/record_json.h"
#include "scan/run_identity.h"

namespace zorvek::scan {
namespace {

// Where one input stands: the record of a file on disk that it gives next,
// with its line, and the key of that record.
struct Head {
  std::string line;
  std::uint32_t arg = 0;
  std::string path;
  unsigned depth = 0;
  bool done = false;
  bool record = false;  // a record was read
  std::uint64_t lineNumber = 0;
};

bool keyLess(const Head& a, const Head& b) {
  if (a.arg != b.arg) return a.arg < b.arg;
  return walkOrderLess(a.path, b.path);
}

class Merger {
 public:
  Merger(const std::vector<MergeInput>& inputs, bool partial, std::ostream& out, std::string& error)
      : inputs_(inputs), partial_(partial), out_(out), error_(error), heads_(inputs.size()) {}

  bool run() {
    const auto later = [this](std::size_t a, std::size_t b) {
      return keyLess(heads_[b], heads_[a]);
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> queue(later);
    if (!mergeIdentities()) return false;
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      if (!readRecord(i)) return false;
      if (heads_[i].done) continue;
      if (heads_[i].depth > 0) return fail(i, "starts with a member, not a file");
      queue.push(i);
    }
    while (!queue.empty()) {
      const std::size_t i = queue.top();
      queue.pop();
      // Every input is in walk order, so a file that two inputs hold is at
      // the head of both when it is the smallest.
      if (!queue.empty() && !keyLess(heads_[i], heads_[queue.top()])) {
        const std::size_t other = queue.top();
        error_ = inputs_[std::min(i, other)].name + " and " + inputs_[std::max(i, other)].name +
                 " both hold " + heads_[i].path + ": shards of different command lines?";
        return false;
      }
      // The file's line, then its members as they follow it.
      do {
        out_ << heads_[i].line << '\n';
        if (!out_) {
          error_ = "cannot write the merged output";
          return false;
        }
        if (!readRecord(i)) return false;
      } while (!heads_[i].done && heads_[i].depth > 0);
      if (heads_[i].done) continue;
      if (!keyLess(last_, heads_[i])) return fail(i, "is not in walk order");
      queue.push(i);
    }
    return true;
  }

 private:
  // Reads the next line of input i into its head; keeps the key of the last
  // file on disk to check the order.
  bool readRecord(std::size_t i) {
    Head& head = heads_[i];
    std::istream& in = *inputs_[i].lines;
    if (head.depth == 0 && head.record) {
      last_.arg = head.arg;
      last_.path = head.path;
    }
    const LineRead read = readLine(in, head.line);
    if (read == LineRead::End) {
      head.done = true;
      return true;
    }
    ++head.lineNumber;
    if (read == LineRead::Failed) return fail(i, "cannot be read");
    if (read == LineRead::TooLong) return fail(i, "is not a record: the line is too long");
    if (read == LineRead::Torn) return fail(i, "ends in a torn line");
    // Only the fields that order the line are read: it is copied as it is.
    OrderKey key;
    std::string why;
    if (!parseOrderKey(head.line, key, why)) return fail(i, "is not a record: " + why);
    head.record = true;
    head.arg = key.arg;
    head.path = std::move(key.path);
    head.depth = key.depth;
    return true;
  }

  // Reads the identity of each input and writes that of the merged run:
  // the unsharded run's when the inputs are exactly its shards 1..N, or,
  // with `partial`, one that names the shards merged.
  bool mergeIdentities() {
    std::vector<ParsedIdentity> identities(inputs_.size());
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      Head& head = heads_[i];
      std::istream& in = *inputs_[i].lines;
      std::string why;
      const LineRead read = readLine(in, head.line);
      if (read == LineRead::Failed) return fail(i, "cannot be read");
      if (read == LineRead::End) return fail(i, "is empty: it has no run's identity");
      head.lineNumber = 1;
      if (read == LineRead::TooLong) return fail(i, "its first line is too long");
      if (!parseIdentityLine(head.line, identities[i], why)) return fail(i, why);
      if (identities[i].unsharded != identities[0].unsharded) {
        error_ = inputs_[0].name + " and " + inputs_[i].name + " are not of one run: their " +
                 identityDifference(identities[0].unsharded, identities[i].unsharded) + " differs";
        return false;
      }
      if (identities[i].shard.count != identities[0].shard.count) {
        error_ = inputs_[0].name + " and " + inputs_[i].name + " are shards of " +
                 std::to_string(identities[0].shard.count) + " and of " +
                 std::to_string(identities[i].shard.count);
        return false;
      }
    }
    const std::uint32_t count = identities[0].shard.count;
    std::vector<std::size_t> holder(count + 1, inputs_.size());
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      const std::uint32_t index = identities[i].shard.index;
      if (holder[index] != inputs_.size()) {
        error_ = inputs_[holder[index]].name + " and " + inputs_[i].name + " are both shard " +
                 std::to_string(index) + "/" + std::to_string(count);
        return false;
      }
      holder[index] = i;
    }
    std::string missing;
    std::string merged;
    for (std::uint32_t index = 1; index <= count; ++index) {
      std::string& list = holder[index] == inputs_.size() ? missing : merged;
      list += (list.empty() ? "" : ",") + std::to_string(index);
    }
    std::string identity = identities[0].unsharded;
    if (!missing.empty()) {
      if (!partial_) {
        error_ = "shard" + std::string(missing.find(',') == std::string::npos ? " " : "s ") +
                 missing + " of " + std::to_string(count) +
                 " missing (--partial merges the shards given)";
        return false;
      }
      identity = partialIdentity(identity, merged + "/" + std::to_string(count));
    }
    out_ << identity << '\n';
    return true;
  }

  bool fail(std::size_t i, const std::string& what) {
    error_ = inputs_[i].name;
    if (heads_[i].lineNumber > 0) error_ += ":" + std::to_string(heads_[i].lineNumber);
    error_ += ": " + what;
    return false;
  }

  const std::vector<MergeInput>& inputs_;
  bool partial_;
  std::ostream& out_;
  std::string& error_;
  std::vector<Head> heads_;
  Head last_;
};

}  // namespace

bool mergeShards(const std::vector<MergeInput>& inputs, bool partial, std::ostream& out,
                 std::string& error) {
  if (inputs.empty()) {
    error = "nothing to merge";
    return false;
  }
  Merger merger(inputs, partial, out, error);
  if (!merger.run()) return false;
  if (!out.flush()) {
    error = "cannot write the merged output";
    return false;
  }
  return true;
}

}  // namespace zorvek::scan
