#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zorvek/zorvek.h"

namespace zorvek::inside {

/// The little-endian value of `width` (1 to 8) bytes at `at`; the caller
/// holds at + width <= bytes.size().
[[nodiscard]] inline std::uint64_t le(std::span<const std::uint8_t> bytes, std::size_t at,
                                      std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[at + i];
  return value;
}

/// Reads into.size() bytes from `offset`; false unless all arrived.
[[nodiscard]] inline bool readExactly(Reader& file, std::uint64_t offset,
                                      std::span<std::uint8_t> into) {
  std::size_t have = 0;
  while (have < into.size()) {
    std::size_t got = 0;
    if (!file.readAt(offset + have, into.subspan(have), got) || got == 0) return false;
    have += got;
  }
  return true;
}

}  // namespace zorvek::inside

namespace zorvek::inside {

/// How far into a self-extractor its archive is sought: the stubs are tens
/// of KB, and a search over a hostile file stays bounded.
inline constexpr std::uint64_t kMaxStub = std::uint64_t{1} << 20;

}  // namespace zorvek::inside
