#include "frontend/help.h"

#include <array>
#include <span>

#include "frontend/errors.h"

namespace zorvek {

namespace {

constexpr std::string_view kTitle = "zorvek archive identifier";
constexpr std::string_view kVersion = "Version " ZORVEK_VERSION " (2026-12-22)";
constexpr std::string_view kFreeware = "FREEWARE";

// Banner lines 2 and 3, then the usage text. The first banner line is
// composed at run time from the title, the version and the run of blanks.
constexpr std::array<std::string_view, 14> kUsageLines{
    "Copyright (c) 2026 the zorvek authors. Released under the MIT License.",
    "Latest version: see the zorvek project repository.  Quote patterns: '*.zip'",
    "",
    "Usage 1: ZORVEK <filename> [/P]",
    "Returns: Wildcards OK. Default errorlevel (listed below)",
    "Options: /P will pause after each page displayed",
    "",
    "Usage 2: ZORVEK <filename> <shortname> [shortname..]",
    "Returns: Errorlevel in shortname list",
    "Example: zorvek test.arj zip rar lha arj  (returns errorlevel 4)",
    "Notice : With this usage, ZORVEK will not recognize more formats than listed,",
    "         others will have value 255 (not recognized).",
    "",
    "List of default ERRORLEVELs and short [call] names in brackets",
};

// No line of the screen reaches 80 characters.
constexpr std::size_t kScreenWidth = 80;
static_assert(kTitle.size() + 8 + kVersion.size() + 8 + kFreeware.size() < kScreenWidth);
static_assert([] {
  for (std::string_view line : kUsageLines) {
    if (line.size() >= kScreenWidth) return false;
  }
  return true;
}());

constexpr std::size_t kFieldWidth = 5;
// An odd entry's description (or error text) is padded to this width, so the
// even entry always begins in the same column.
constexpr std::size_t kDescriptionColumn = 25;
constexpr std::size_t kErrorTextColumn = 34;

void writeRightAligned(Platform& platform, std::string_view text) {
  if (text.size() < kFieldWidth) {
    platform.write(repeatChar(static_cast<std::uint8_t>(kFieldWidth - text.size()), ' ').view());
  }
  platform.write(text);
}

void writeBlanks(Platform& platform, std::size_t count) {
  platform.write(repeatChar(static_cast<std::uint8_t>(count), ' ').view());
}

LineText ruleLine(std::string_view title, std::uint8_t dashes) {
  LineText line(title);
  line.append(repeatChar(dashes, '-').view());
  return line;
}

// Two entries share a line: only the line end after an even entry passes
// through the pager, so the pieces and the blanks are written straight.
MaybeEnd writeFormatList(std::span<const FormatEntry> table, unsigned firstNumber, Pager& pager,
                         Platform& platform) {
  for (std::size_t i = 1; i <= table.size(); ++i) {
    const FormatEntry& entry = table[i - 1];
    writeRightAligned(platform, levelText(static_cast<std::uint8_t>(firstNumber + i - 1)).view());
    platform.write(" - [");
    writeRightAligned(platform, entry.shortName.view());
    platform.write("] ");
    platform.write(entry.description.view());
    if (i % 2 == 1) {
      writeBlanks(platform, kDescriptionColumn - entry.description.size());
    } else if (auto end = pager.pagedWriteLine("")) {
      return end;
    }
  }
  return std::nullopt;
}

}  // namespace

BoundedText<81> repeatChar(std::uint8_t count, char ch) {
  BoundedText<81> text;
  for (std::uint8_t i = 0; i < count; ++i) text.append(ch);
  return text;
}

ProgramEnd showHelp(const Catalogue& catalogue, Pager& pager, Platform& platform) {
  // Begins with a line end, so the screen shows an empty line first; the
  // pager counts the two as one line.
  LineText banner("\n");
  banner.append(kTitle);
  banner.append(repeatChar(8, ' ').view());
  banner.append(kVersion);
  banner.append(repeatChar(8, ' ').view());
  banner.append(kFreeware);
  if (auto end = pager.pagedWriteLine(banner.view())) return *end;
  for (std::string_view line : kUsageLines) {
    if (auto end = pager.pagedWriteLine(line)) return *end;
  }

  if (auto end = pager.pagedWriteLine(ruleLine("--Archives", 69).view())) return *end;
  if (auto end = writeFormatList(catalogue.archiveTable, 1, pager, platform)) return *end;
  // 65 entries: the last line holds entry 65 alone.
  if (auto end = pager.pagedWriteLine("")) return *end;

  if (auto end = pager.pagedWriteLine(ruleLine("--SFX Files", 68).view())) return *end;
  if (auto end = writeFormatList(catalogue.sfxTable, 101, pager, platform)) return *end;
  // The last line holds entry 127 alone; its line end is written straight, so
  // the pager does not count it and no pause can follow it.
  platform.writeLine("");

  // One dash shorter than the other two rule lines.
  if (auto end = pager.pagedWriteLine(ruleLine("--Error messages", 62).view())) return *end;
  for (std::uint8_t i = 1; i <= kErrorTexts.size(); ++i) {
    const auto code = static_cast<ErrorCode>(i);
    writeRightAligned(platform, levelText(exitCodeOf(code)).view());
    platform.write(" - ");
    platform.write(errorText(code));
    if (i % 2 == 1) {
      writeBlanks(platform, kErrorTextColumn - errorText(code).size());
    } else if (auto end = pager.pagedWriteLine("")) {
      return *end;
    }
  }
  return ProgramEnd{exitCodeOf(ErrorCode::NoParameters)};
}

}  // namespace zorvek
