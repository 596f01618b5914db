#include "scan/merge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <queue>

#include "records/record.h"
#include "records/record_json.h"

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
  std::uint64_t lineNumber = 0;
};

bool keyLess(const Head& a, const Head& b) {
  if (a.arg != b.arg) return a.arg < b.arg;
  return walkOrderLess(a.path, b.path);
}

class Merger {
 public:
  Merger(const std::vector<MergeInput>& inputs, std::ostream& out, std::string& error)
      : inputs_(inputs), out_(out), error_(error), heads_(inputs.size()) {}

  bool run() {
    const auto later = [this](std::size_t a, std::size_t b) {
      return keyLess(heads_[b], heads_[a]);
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> queue(later);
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
    if (head.depth == 0 && head.lineNumber > 0) {
      last_.arg = head.arg;
      last_.path = head.path;
    }
    if (!std::getline(in, head.line)) {
      if (in.bad()) return fail(i, "cannot be read");
      head.done = true;
      return true;
    }
    ++head.lineNumber;
    if (in.eof()) return fail(i, "ends in a torn line");
    Record record;
    std::string why;
    if (!parseJsonl(head.line, record, why)) return fail(i, "is not a record: " + why);
    head.arg = record.arg;
    head.path = std::move(record.path);
    head.depth = record.depth;
    return true;
  }

  bool fail(std::size_t i, const std::string& what) {
    error_ = inputs_[i].name;
    if (heads_[i].lineNumber > 0) error_ += ":" + std::to_string(heads_[i].lineNumber);
    error_ += ": " + what;
    return false;
  }

  const std::vector<MergeInput>& inputs_;
  std::ostream& out_;
  std::string& error_;
  std::vector<Head> heads_;
  Head last_;
};

}  // namespace

bool mergeShards(const std::vector<MergeInput>& inputs, std::ostream& out, std::string& error) {
  Merger merger(inputs, out, error);
  if (!merger.run()) return false;
  if (!out.flush()) {
    error = "cannot write the merged output";
    return false;
  }
  return true;
}

}  // namespace zorvek::scan
