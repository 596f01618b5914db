#pragma once

// Test-only: the packed members of the ARJ and LHA (level-2 header)
// fixtures, found by the fewest header fields, and the small pieces the
// decoder tests share (an MSB-first bit writer, an input served in awkward
// pieces).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "inside/codec.h"
#include "support/run_binary.h"

namespace zorvek::inside::lz_testing {

struct PackedMember {
  std::string name;
  std::string method;  // "1".."4" for ARJ, the id for LHA
  std::vector<std::uint8_t> packed;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;  // the archiver's: CRC-32 for ARJ, CRC-16 for LHA
};

inline std::vector<std::uint8_t> fixtureBytes(const std::string& name) {
  const std::string s =
      zorvek::testing::readFile(zorvek::testing::fixturePath("inside-dos/lzh/" + name));
  return {s.begin(), s.end()};
}

inline std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

// ARJ: 60 EA, basic header size, basic header, CRC-32, extended header
// sizes down to 0, then a local header's data.
inline std::vector<PackedMember> arjMembers(const std::vector<std::uint8_t>& b) {
  std::vector<PackedMember> members;
  std::size_t at = 0;
  bool mainHeader = true;
  while (true) {
    const std::size_t basic = le(b, at + 2, 2);
    if (basic == 0) break;
    const std::size_t h = at + 4;
    std::size_t next = h + basic + 4;
    while (const std::size_t ext = le(b, next, 2)) next += 2 + ext + 4;
    next += 2;
    if (!mainHeader) {
      const std::size_t packed = le(b, h + 12, 4);
      PackedMember m;
      m.name = std::string(reinterpret_cast<const char*>(&b.at(h + b.at(h))));
      m.method = std::to_string(b.at(h + 5));
      m.packed.assign(b.begin() + static_cast<std::ptrdiff_t>(next),
                      b.begin() + static_cast<std::ptrdiff_t>(next + packed));
      m.size = le(b, h + 16, 4);
      m.crc = le(b, h + 20, 4);
      members.push_back(m);
      next += packed;
    }
    mainHeader = false;
    at = next;
  }
  return members;
}

// LHA level 2: the header's total size at 0, method at 2, packed size at 7,
// original size at 11, CRC-16 at 21, the first extended header's size at 24; the name
// in the extended header of type 1.
inline std::vector<PackedMember> lhaMembers(const std::vector<std::uint8_t>& b) {
  std::vector<PackedMember> members;
  std::size_t at = 0;
  while (at + 2 <= b.size() && b.at(at) != 0) {
    const std::size_t header = le(b, at, 2);
    PackedMember m;
    m.method.assign(reinterpret_cast<const char*>(&b.at(at + 2)), 5);
    const std::size_t packed = le(b, at + 7, 4);
    m.size = le(b, at + 11, 4);
    m.crc = le(b, at + 21, 2);
    // Each extended header: its type, its data, the size of the next one.
    std::size_t e = at + 26;
    for (std::size_t len = le(b, at + 24, 2); len != 0; e += len, len = le(b, e - 2, 2)) {
      if (b.at(e) == 1) m.name.assign(reinterpret_cast<const char*>(&b.at(e + 1)), len - 3);
    }
    m.packed.assign(b.begin() + static_cast<std::ptrdiff_t>(at + header),
                    b.begin() + static_cast<std::ptrdiff_t>(at + header + packed));
    members.push_back(m);
    at += header + packed;
  }
  return members;
}

/// Packed bytes served 1, 2, 3 ... 7 bytes a read, so every refill path of
/// a decoder meets a boundary.
class TrickleInput final : public PackedInput {
 public:
  explicit TrickleInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t read(std::span<std::uint8_t> into) override {
    step_ = step_ % 7 + 1;
    const std::size_t n = std::min({into.size(), bytes_.size() - at_, step_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
    at_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  std::size_t step_ = 0;
};

/// Bits most significant first, as the decoders read them.
class BitWriter {
 public:
  BitWriter& put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (used_ % 8));
      ++used_;
    }
    return *this;
  }
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t used_ = 0;
};

}  // namespace zorvek::inside::lz_testing
