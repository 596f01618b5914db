#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvek {

/// One open examined file. Every call reports its status; nothing here writes
/// to the file.
class ExaminedFile {
 public:
  virtual ~ExaminedFile() = default;

  /// The file's size in bytes (64-bit). False when the size cannot be had.
  [[nodiscard]] virtual bool size(std::uint64_t& bytes) = 0;
  /// Positions the file to an absolute byte offset.
  [[nodiscard]] virtual bool position(std::uint64_t offset) = 0;
  /// Reads up to into.size() bytes; `delivered` is what arrived. A short
  /// delivery is not a failure here (see readExact).
  [[nodiscard]] virtual bool read(std::span<std::uint8_t> into, std::size_t& delivered) = 0;
  /// Closes the file. The object may be reused for the next open.
  [[nodiscard]] virtual bool close() = 0;
};

/// Reads exactly into.size() bytes; a short delivery counts as a failure.
[[nodiscard]] bool readExact(ExaminedFile& file, std::span<std::uint8_t> into);

}  // namespace zorvek
