#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorvek/zorvek.h"

namespace zorvek {

/// A Reader over bytes held in memory (a whole file, or a member read out of
/// a container); the bytes must outlive it.
class MemoryReader final : public Reader {
 public:
  explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool size(std::uint64_t& bytes) override {
    bytes = bytes_.size();
    return true;
  }
  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& delivered) override {
    delivered = 0;
    if (offset >= bytes_.size()) return true;
    const auto rest = bytes_.subspan(static_cast<std::size_t>(offset));
    delivered = std::min(rest.size(), into.size());
    std::copy_n(rest.begin(), delivered, into.begin());
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace zorvek
