/*
 * Turns the constant format rows into catalogue entries and builds the text lines reported for
 * formats and errors. buildCatalogue has to run before find can succeed, since an unfilled entry
 * has an empty shortName. The line builders work only from their arguments, so they also serve
 * callers that hold just a description and a level.
 */
#include "catalogue/catalogue.h"

namespace zorvek {

void fillEntry(FormatEntry& entry, std::uint8_t level, std::string_view shortName,
               std::string_view name) {
  entry.level = level;
  entry.shortName.assign(shortName);
  // The suffix follows the level passed in, not the table the row is in.
  entry.description.assign(name);
  entry.description.append(level < 100 ? " archive" : " executable");
}

void buildCatalogue(Catalogue& catalogue) {
  for (std::size_t i = 0; i < kArchiveRows.size(); ++i) {
    fillEntry(catalogue.archiveTable[i], static_cast<std::uint8_t>(i + 1),
              kArchiveRows[i].shortName, kArchiveRows[i].name);
  }
  for (std::size_t i = 0; i < kSfxRows.size(); ++i) {
    // The last row, i = 26, gets 127, which stays clear of the error exit codes 248 to 255.
    fillEntry(catalogue.sfxTable[i], static_cast<std::uint8_t>(101 + i), kSfxRows[i].shortName,
              kSfxRows[i].name);
  }
}

FormatEntry* Catalogue::find(std::string_view shortName) {
  for (auto& entry : archiveTable) {
    if (entry.shortName == shortName) return &entry;
  }
  for (auto& entry : sfxTable) {
    if (entry.shortName == shortName) return &entry;
  }
  return nullptr;
}

BoundedText<3> levelText(std::uint8_t value) {
  char digits[3];
  int count = 0;
  // Digits come out lowest first: 127 is stored as 7, 2, 1 and read back in reverse. Testing after
  // the body makes 0 give "0" instead of an empty text.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value = static_cast<std::uint8_t>(value / 10);
  } while (value != 0);
  BoundedText<3> text;
  while (count > 0) text.append(digits[--count]);
  return text;
}

LineText resultLine(std::string_view description, std::uint8_t level) {
  LineText line("Recognized as ");
  line.append(description);
  line.append(" (");
  line.append(levelText(level).view());
  line.append(").");
  return line;
}

LineText resultLine(const FormatEntry& entry) {
  return resultLine(entry.description.view(), entry.level);
}

LineText errorLine(ErrorCode code) {
  LineText line("error: ");
  line.append(errorText(code));
  line.append(" (");
  line.append(levelText(exitCodeOf(code)).view());
  line.append(")");
  return line;
}

}  // namespace zorvek
