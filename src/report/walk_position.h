#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::report {

/// A record's path with its place in walk order: the top-level file on disk
/// that it is (or that holds it, for members) by argument and path, then its
/// order among the records of that file (0 for the file itself, 1, 2... for
/// its members as they came). The top-level path is a prefix of `path`.
struct Place {
  std::uint32_t arg = 0;
  /// The length of the top-level file's path at the start of `path`.
  std::uint32_t topLength = 0;
  std::uint64_t within = 0;
  std::string path;

  /// The path of the top-level file on disk.
  [[nodiscard]] std::string_view top() const { return std::string_view(path).substr(0, topLength); }
};

/// Walk order: argument, top-level path (walkOrderLess), order within it;
/// ties (the same record given twice) fall back to the bytes of the path,
/// so the order is total.
[[nodiscard]] bool walkOrderLess(const Place& a, const Place& b);

/// The first `capacity` entries in walk order of all that were offered, and
/// the count of the rest: what it keeps does not depend on the order of the
/// offers. A bounded max-heap: an entry later than every kept one, once the
/// list is full, costs a comparison and is dropped. `Entry` needs
/// `bool operator<(const Entry&, const Entry&)`, a total order (walk order
/// first).
template <typename Entry>
class FirstInWalkOrder {
 public:
  explicit FirstInWalkOrder(std::size_t capacity) : capacity_(capacity) {}

  /// Offers one entry.
  void offer(Entry entry) {
    ++offered_;
    if (capacity_ == 0) return;
    if (kept_.size() < capacity_) {
      kept_.push_back(std::move(entry));
      std::push_heap(kept_.begin(), kept_.end());
    } else if (entry < kept_.front()) {
      std::pop_heap(kept_.begin(), kept_.end());
      kept_.back() = std::move(entry);
      std::push_heap(kept_.begin(), kept_.end());
    }
  }

  /// The kept entries, first in walk order first.
  [[nodiscard]] std::vector<Entry> sorted() const {
    std::vector<Entry> entries = kept_;
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  /// Every entry offered, kept or not.
  [[nodiscard]] std::uint64_t offered() const { return offered_; }
  /// The entries offered but not kept.
  [[nodiscard]] std::uint64_t rest() const { return offered_ - kept_.size(); }

 private:
  std::size_t capacity_;
  std::uint64_t offered_ = 0;
  std::vector<Entry> kept_;
};

}  // namespace zorvek::report
