#pragma once

// The names of FAT folder entries: the 8.3 name, the long name that the
// entries before it may hold, and a name made fit to be one part of a
// member's path.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zorvek::inside {

/// A folder entry: 32 bytes.
using FatEntryBytes = std::span<const std::uint8_t, 32>;

/// The 8.3 name as stored: "README.TXT", "COMMAND" (no dot without an
/// extension), a first byte 0x05 read as 0xE5, and the lower-case flags of
/// byte 12 applied to A-Z. Other bytes are kept as they are (the OEM code
/// page).
[[nodiscard]] std::string shortName(FatEntryBytes entry);

/// Whether the entry is "." or "..", the links every subfolder starts with.
[[nodiscard]] bool isDotEntry(FatEntryBytes entry);

/// Collects the long-name entries (attribute 0x0F) that come before a short
/// entry, last piece first.
class LongName {
 public:
  /// Takes the next long-name entry; a piece out of order drops the run.
  void add(FatEntryBytes entry);
  /// The long name, in UTF-8, when the run before `entry` (a short entry) is
  /// whole and its checksum is that of the entry's 8.3 name; the run is
  /// dropped either way.
  [[nodiscard]] std::optional<std::string> take(FatEntryBytes entry);
  void drop() {
    expected_ = 0;
    whole_ = false;
  }

 private:
  static constexpr std::size_t kMaxPieces = 20;
  static constexpr std::size_t kPerPiece = 13;
  std::array<std::uint16_t, kMaxPieces * kPerPiece> units_{};
  std::size_t length_ = 0;  // units of the name, up to its 0x0000
  unsigned expected_ = 0;   // the ordinal the next piece must have; 0: no run
  std::uint8_t checksum_ = 0;
  bool whole_ = false;  // the piece with ordinal 1 came
};

/// `name` fit to be one part of a path: each '/' becomes '_', and a name
/// that is empty, "." or ".." becomes "_", "_." or "_.." so that it never
/// names a folder or climbs out of one. `change` says what was done, or is
/// left empty.
[[nodiscard]] std::string pathPart(std::string name, std::string& change);

}  // namespace zorvek::inside
