#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "zorvek/zorvek.h"

namespace zorvek::verify {

/// A whole file in memory behind the Reader interface. It counts what was
/// asked of it, and can fail the n-th read (from 1) to stand for a damaged disk.
class MemoryReader final : public Reader {
 public:
  explicit MemoryReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  bool size(std::uint64_t& bytes) override {
    bytes = bytes_.size();
    return !failSize;
  }
  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& delivered) override {
    delivered = 0;
    ++reads;
    if (reads == failRead) return false;
    // A read past the end is a fault of the walker, not of the file.
    if (offset + into.size() > bytes_.size()) ++readsPastEnd;
    if (offset >= bytes_.size()) return true;
    const std::size_t n = std::min<std::size_t>(into.size(), bytes_.size() - offset);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
    delivered = n;
    bytesRead += n;
    return true;
  }

  std::vector<std::uint8_t> bytes_;
  bool failSize = false;
  std::uint64_t failRead = 0;
  std::uint64_t reads = 0;
  std::uint64_t readsPastEnd = 0;
  std::uint64_t bytesRead = 0;
};

/// The bytes of a fixture under tests/fixtures ("verify/two.arj").
inline std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(ZORVEK_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zorvek::verify
