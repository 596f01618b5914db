#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "catalogue/bounded_text.h"
#include "catalogue/error_codes.h"
#include "catalogue/format_tables.h"

namespace zorvek {

/// One known format: the exit code reported for it, its short [call] name and
/// the description printed for it.
struct FormatEntry {
  std::uint8_t level = 0;
  BoundedText<5> shortName;
  BoundedText<22> description;
};

/// Both tables of known formats. Only the levels ever change after
/// buildCatalogue, and only once, before the first file.
struct Catalogue {
  std::array<FormatEntry, kArchiveRows.size()> archiveTable;
  std::array<FormatEntry, kSfxRows.size()> sfxTable;

  /// The entry whose shortName is exactly `shortName` (case-sensitive),
  /// looked up in archiveTable first, then sfxTable; nullptr when none.
  [[nodiscard]] FormatEntry* find(std::string_view shortName);
};

/// Sets the entry's level, its shortName cut to 5 characters, and its
/// description: the name with " archive" (level below 100) or " executable",
/// cut to 22 characters.
void fillEntry(FormatEntry& entry, std::uint8_t level, std::string_view shortName,
               std::string_view name);

/// Fills both tables with their default levels: an archive's index, 100 plus
/// a self-extractor's index.
void buildCatalogue(Catalogue& catalogue);

/// A level as decimal digits without leading zeros or blanks ("7", "255").
[[nodiscard]] BoundedText<3> levelText(std::uint8_t value);

/// "Recognized as <description> (<level>).": the one builder of this line,
/// for zorvek and for zorvek-scan's records.
[[nodiscard]] LineText resultLine(std::string_view description, std::uint8_t level);
/// The line for `entry` at its current level.
[[nodiscard]] LineText resultLine(const FormatEntry& entry);

/// "error: <text> (<exit code>)", with no final period.
[[nodiscard]] LineText errorLine(ErrorCode code);

}  // namespace zorvek
