#pragma once

// The checksums that DOS archives store for their members' data.

#include <cstdint>
#include <optional>
#include <span>

namespace zorvek::inside {

/// CRC-16 with the reflected polynomial 0xA001 and initial value 0, as ARC,
/// PAK, ZOO and LHA store it. Feed the data in pieces: crc = crc16(crc, piece).
[[nodiscard]] std::uint16_t crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes) noexcept;

/// CRC-32 (the polynomial of zip and gzip), as ARJ stores it. Start with 0.
[[nodiscard]] std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) noexcept;

/// A tar header's checksum: the octal number in its field (8 bytes from
/// 148: blanks, digits, then a NUL or a blank), and the sums of the 512
/// bytes of `block` with that field counted as blanks, of unsigned bytes and
/// of signed ones (old tars summed signed bytes). No `stored` when the field
/// holds no such number, or the block is short.
struct TarChecksum {
  std::optional<std::uint32_t> stored;
  std::uint32_t unsignedSum = 0;
  std::int32_t signedSum = 0;
};
[[nodiscard]] TarChecksum tarChecksum(std::span<const std::uint8_t> block) noexcept;

}  // namespace zorvek::inside
