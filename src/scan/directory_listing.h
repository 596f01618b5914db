#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace zorvek::scan {

/// What the walk needs to know of one thing in a directory.
struct NodeInfo {
  enum class Type : std::uint8_t {
    Regular,
    Directory,
    Link,
    Other,    // FIFO, socket, device: never opened
    Unknown,  // the directory listing did not say; ask statAt
  };
  Type type = Type::Unknown;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

/// The names of one directory, with the type and inode number its listing
/// gives for each, held compactly: a directory of a million names is the
/// one thing the walk holds whole. Each name lies once in a few blocks of
/// bytes that never move (no copy of the whole as it grows), beside its type
/// and (when kept) its inode; the index is 16 bytes a name, 12 bytes of
/// the name among them, so that sorting moves only the index and rarely
/// reads a name.
class DirectoryListing {
 public:
  DirectoryListing() = default;
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;
  DirectoryListing(DirectoryListing&&) noexcept = default;
  DirectoryListing& operator=(DirectoryListing&&) noexcept = default;
  ~DirectoryListing() = default;

  /// Adds a name (not empty, no NUL byte in it); false when the listing
  /// cannot hold it (a name of 64 KiB, or 4 GiB of names in all).
  [[nodiscard]] bool add(std::string_view name, NodeInfo::Type type, std::uint64_t inode);
  /// Forgets every name and gives back the memory (the filter stays).
  void clear();
  /// What decides, from here on, whether add() holds a name (true) or only
  /// accepts it; none: every name is held.
  using Filter = std::function<bool(std::string_view name, NodeInfo::Type, std::uint64_t inode)>;
  void filter(Filter keep) { keep_ = std::move(keep); }
  /// Whether the inode numbers are kept (8 bytes a name); without them
  /// inode() is 0. Set while the listing is empty; clear() keeps it.
  void keepInodes(bool keep) { nameAt_ = keep ? kNameAfterInode : 1; }
  /// Puts the names into byte order (as unsigned bytes, a name before every
  /// longer one it begins).
  void sort();

  [[nodiscard]] std::size_t size() const { return index_.size(); }
  [[nodiscard]] bool empty() const { return index_.empty(); }
  /// The name at `i`, NUL-terminated.
  [[nodiscard]] const char* name(std::size_t i) const { return record(i) + nameAt_; }
  /// The type the listing gave for the name at `i`.
  [[nodiscard]] NodeInfo::Type type(std::size_t i) const {
    return static_cast<NodeInfo::Type>(*record(i));
  }
  /// The inode number the listing gave for the name at `i`.
  [[nodiscard]] std::uint64_t inode(std::size_t i) const {
    std::uint64_t value = 0;
    if (nameAt_ == kNameAfterInode) std::memcpy(&value, record(i) + 1, sizeof value);
    return value;
  }
  /// Asks the processor to fetch the name at `i`, if any, before it is read:
  /// sorted, the names lie in the order they were listed, so a walk through
  /// a large listing would otherwise wait for memory at every name.
  void prefetch(std::size_t i) const {
    if (i < index_.size()) __builtin_prefetch(record(i));
  }

 private:
  // A record in a block: the type (1 byte), the inode when kept (8 bytes,
  // unaligned), the name and its NUL.
  static constexpr std::uint8_t kNameAfterInode = 9;

  // While sorting, the keys hold 12 bytes of the name from where the names
  // of the listing begin to differ: 8 in `high`, 4 in `low`.
  struct Entry {
    std::uint64_t high;
    std::uint32_t low;
    std::uint32_t at;  // its record: block number << 16 | offset in the block
  };
  static_assert(sizeof(Entry) == 16);

  [[nodiscard]] const char* record(std::size_t i) const {
    const std::uint32_t at = index_[i].at;
    return blocks_[at >> 16].get() + (at & 0xFFFF);
  }

  std::vector<Entry> index_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t lastSize_ = 0;  // the size of the last block
  std::size_t lastUsed_ = 0;  // and how much of it is taken
  Filter keep_;
  std::uint8_t nameAt_ = kNameAfterInode;
};

}  // namespace zorvek::scan
