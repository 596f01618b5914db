/*
 * Divides a byte count by 1024 until it fits a unit, then prints it with the precision the caller
 * chose.
 */
#include "io/words.h"

#include <array>
#include <cstdio>

namespace zorvek::io {

std::string byteSize(std::uint64_t bytes, SizeFigures figures) {
  static constexpr std::array<const char*, 7> kUnits{"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  // Whole bytes carry no decimals, whichever figures are asked for.
  if (bytes < 1024) return std::to_string(bytes) + " B";
  auto value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (figures == SizeFigures::OneDecimal) {
    std::snprintf(text, sizeof text, "%.1f", value);
    return std::string(text) + " " + kUnits[unit];
  }
  // "1.50 KiB" reads as "1.5 KiB".
  std::snprintf(text, sizeof text, value < 10 ? "%.2f" : value < 100 ? "%.1f" : "%.0f", value);
  std::string number = text;
  // Zeros may go only after a decimal point: 1536 bytes print as "1.50" and become "1.5", but
  // "200" must not shrink to "2".
  if (number.find('.') != std::string::npos) {
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
  }
  return number + " " + kUnits[unit];
}

}  // namespace zorvek::io
