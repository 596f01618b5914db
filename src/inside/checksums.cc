/*
 * Computes the CRCs of archive data and checks the checksum field of a tar header. CRC-16 runs on
 * tables built at compile time, while CRC-32 is left to zlib. Neither keeps state: the caller
 * passes the last result back in with the next piece.
 */
#include "inside/checksums.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace zorvek::inside {
namespace {

// kCrc16Tables[k][b]: the CRC of byte b followed by k zero bytes, so that
// eight bytes are taken in one step.
constexpr std::array<std::array<std::uint16_t, 256>, 8> kCrc16Tables = [] {
  std::array<std::array<std::uint16_t, 256>, 8> tables{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned value = i;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1U) != 0 ? (value >> 1) ^ 0xA001U : value >> 1;
    tables[0][i] = static_cast<std::uint16_t>(value);
  }
  for (unsigned k = 1; k < 8; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned before = tables[k - 1][i];
      // Appends one more zero byte to the CRC from the previous table, by the same step as the
      // byte-at-a-time loop in crc16().
      tables[k][i] = static_cast<std::uint16_t>((before >> 8) ^ tables[0][before & 0xFFU]);
    }
  }
  return tables;
}();
constexpr const std::array<std::uint16_t, 256>& kCrc16Table = kCrc16Tables[0];

}  // namespace

std::uint16_t crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes) noexcept {
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  const auto& t = kCrc16Tables;
  for (; left >= 8; left -= 8, at += 8) {
    // The 16-bit CRC overlaps only the first two bytes. at[0] has seven bytes after it, hence
    // table 7, and at[7] has none, hence table 0.
    const unsigned low = (crc ^ at[0]) & 0xFFU;
    const unsigned high = ((crc >> 8) ^ at[1]) & 0xFFU;
    crc = static_cast<std::uint16_t>(t[7][low] ^ t[6][high] ^ t[5][at[2]] ^ t[4][at[3]] ^
                                     t[3][at[4]] ^ t[2][at[5]] ^ t[1][at[6]] ^ t[0][at[7]]);
  }
  for (; left > 0; --left, ++at)
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ *at) & 0xFFU]);
  return crc;
}

std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) noexcept {
  // zlib takes at most 4 GB a call.
  while (!bytes.empty()) {
    const auto piece = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1U << 30));
    // Not reached for an empty span, so crc comes back unchanged; zlib would return 0 for a null
    // pointer.
    crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), piece));
    bytes = bytes.subspan(piece);
  }
  return crc;
}

TarChecksum tarChecksum(std::span<const std::uint8_t> block) noexcept {
  constexpr std::size_t kBlock = 512;
  constexpr std::size_t kSumFrom = 148;
  constexpr std::size_t kSumEnd = kSumFrom + 8;
  TarChecksum sum;
  if (block.size() < kBlock) return sum;
  std::uint32_t stored = 0;
  std::size_t i = kSumFrom;
  while (i < kSumEnd && block[i] == ' ') ++i;
  const std::size_t digitsFrom = i;
  // Eight octal digits fill 24 bits at most, so stored cannot overflow. "17" gives 1 * 8 + 7 = 15.
  for (; i < kSumEnd && block[i] >= '0' && block[i] <= '7'; ++i)
    stored = stored * 8 + (block[i] - '0');
  // A field filled to its last byte with digits needs no terminator. On this return both sums are
  // still 0.
  if (i == digitsFrom || (i < kSumEnd && block[i] != ' ' && block[i] != 0)) return sum;
  sum.stored = stored;
  for (std::size_t k = 0; k < kBlock; ++k) {
    const std::uint8_t b = k >= kSumFrom && k < kSumEnd ? ' ' : block[k];
    sum.unsignedSum += b;
    // A byte of 0xE9 adds 233 to the unsigned sum and -23 to this one.
    sum.signedSum += static_cast<std::int8_t>(b);
  }
  return sum;
}

}  // namespace zorvek::inside
