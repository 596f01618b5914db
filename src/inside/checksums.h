#pragma once

// The checksums that DOS archives store for their members' data.

#include <cstdint>
#include <span>

namespace zorvek::inside {

/// CRC-16 with the reflected polynomial 0xA001 and initial value 0, as ARC,
/// PAK, ZOO and LHA store it. Feed the data in pieces: crc = crc16(crc, piece).
[[nodiscard]] std::uint16_t crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes) noexcept;

/// CRC-32 (the polynomial of zip and gzip), as ARJ stores it. Start with 0.
[[nodiscard]] std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) noexcept;

}  // namespace zorvek::inside
