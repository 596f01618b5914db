#include "inside/checksums.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace zorvek::inside {
namespace {

constexpr std::array<std::uint16_t, 256> kCrc16Table = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned value = i;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1U) != 0 ? (value >> 1) ^ 0xA001U : value >> 1;
    table[i] = static_cast<std::uint16_t>(value);
  }
  return table;
}();

}  // namespace

std::uint16_t crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes) noexcept {
  for (const std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ byte) & 0xFFU]);
  }
  return crc;
}

std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) noexcept {
  // zlib takes at most 4 GB a call.
  while (!bytes.empty()) {
    const auto piece = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1U << 30));
    crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), piece));
    bytes = bytes.subspan(piece);
  }
  return crc;
}

}  // namespace zorvek::inside
