#include "scan/directory_listing.h"

#include <algorithm>

namespace zorvek::scan {
namespace {

// Blocks start small (most directories hold a few names) and double up to
// the most that an offset of 16 bits reaches.
constexpr std::size_t kFirstBlock = 1024;
constexpr std::size_t kLargestBlock = std::size_t{1} << 16;
constexpr std::size_t kMostBlocks = std::size_t{1} << 16;

// The `width` bytes of the NUL-terminated `name` from `at` on, big-endian,
// zero past its end; `at` moves past them. Comparing keys compares those
// bytes in byte order, a name that ends among them before any longer one.
std::uint64_t keyAt(const char*& at, int width) {
  std::uint64_t key = 0;
  for (int i = 0; i < width; ++i) {
    key <<= 8;
    if (*at != '\0') key |= static_cast<unsigned char>(*at++);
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
  // The keys are made by sort().
  index_.push_back({0, 0, static_cast<std::uint32_t>((blocks_.size() - 1) << 16 | lastUsed_)});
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
  if (index_.size() < 2) return;
  const auto nameOf = [this](const Entry& entry) {
    return blocks_[entry.at >> 16].get() + (entry.at & 0xFFFF) + nameAt_;
  };
  // The keys are taken after what every name begins with (a camera's
  // "IMG_2026..."), so that they tell the names apart. Both passes read the
  // names in the order they lie.
  const char* first = nameOf(index_.front());
  std::size_t common = std::strlen(first);
  for (std::size_t i = 1; i < index_.size() && common > 0; ++i) {
    const char* name = nameOf(index_[i]);
    std::size_t same = 0;
    while (same < common && name[same] == first[same]) ++same;
    common = same;
  }
  for (Entry& entry : index_) {
    const char* at = nameOf(entry) + common;
    entry.high = keyAt(at, 8);
    entry.low = static_cast<std::uint32_t>(keyAt(at, 4));
  }
  const std::size_t tail = common + 12;
  std::sort(index_.begin(), index_.end(), [&](const Entry& a, const Entry& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // The same 12 bytes. A zero among them is the padding of a name that
    // ends there, so both are the same name; otherwise what follows decides
    // (strcmp compares as unsigned bytes).
    if ((a.low & 0xFF) == 0) return false;
    return std::strcmp(nameOf(a) + tail, nameOf(b) + tail) < 0;
  });
}

}  // namespace zorvek::scan
