#include "scan/directory_listing.h"

#include <algorithm>

namespace zorvek::scan {
namespace {

// Blocks start small (most directories hold a few names) and double up to
// the most that an offset of 16 bits reaches.
constexpr std::size_t kFirstBlock = 1024;
constexpr std::size_t kLargestBlock = std::size_t{1} << 16;
constexpr std::size_t kMostBlocks = std::size_t{1} << 16;

// The `width` bytes of `name` from `from` on, big-endian, zero-padded to
// `width` bytes: comparing two of them compares those bytes in byte order.
std::uint64_t keyAt(std::string_view name, std::size_t from, std::size_t width) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < width; ++i) {
    key <<= 8;
    if (from + i < name.size()) key |= static_cast<unsigned char>(name[from + i]);
  }
  return key;
}

}  // namespace

bool DirectoryListing::add(std::string_view name, NodeInfo::Type type, std::uint64_t inode) {
  if (keep_ && !keep_(name, type, inode)) return true;
  const std::size_t bytes = nameAt_ + name.size() + 1;
  if (bytes > kLargestBlock) return false;
  if (blocks_.empty() || lastUsed_ + bytes > lastSize_) {
    if (blocks_.size() == kMostBlocks) return false;
    const std::size_t size = blocks_.empty() ? kFirstBlock : std::min(lastSize_ * 2, kLargestBlock);
    lastSize_ = std::max(size, bytes);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(lastSize_));
    lastUsed_ = 0;
  }
  char* record = blocks_.back().get() + lastUsed_;
  record[0] = static_cast<char>(type);
  if (nameAt_ == kNameAfterInode) std::memcpy(record + 1, &inode, sizeof inode);
  std::memcpy(record + nameAt_, name.data(), name.size());
  record[nameAt_ + name.size()] = '\0';
  index_.push_back({keyAt(name, 0, 8), static_cast<std::uint32_t>(keyAt(name, 8, 4)),
                    static_cast<std::uint32_t>((blocks_.size() - 1) << 16 | lastUsed_)});
  lastUsed_ += bytes;
  return true;
}

void DirectoryListing::clear() {
  index_ = std::vector<Entry>();
  blocks_ = std::vector<std::unique_ptr<char[]>>();
  lastSize_ = 0;
  lastUsed_ = 0;
}

void DirectoryListing::sort() {
  const auto nameOf = [this](const Entry& entry) {
    return blocks_[entry.at >> 16].get() + (entry.at & 0xFFFF) + nameAt_;
  };
  std::sort(index_.begin(), index_.end(), [&](const Entry& a, const Entry& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // The same first 12 bytes. A zero among them is the padding of a name
    // shorter than that, so both are the same name; otherwise what follows
    // decides (strcmp compares as unsigned bytes).
    if ((a.low & 0xFF) == 0) return false;
    return std::strcmp(nameOf(a) + 12, nameOf(b) + 12) < 0;
  });
}

}  // namespace zorvek::scan
