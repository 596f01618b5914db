#pragma once

// The command's error codes and their texts: zorvek prints them, and
// zorvek-scan's records and the Python module give the same answers.

#include <array>
#include <cstdint>
#include <string_view>

namespace zorvek {

/// The eight error codes; the exit code of code n is 247 + n.
enum class ErrorCode : std::uint8_t {
  WildcardsUsed = 1,
  InvalidShortname = 2,
  InsufficientMemory = 3,
  FileCloseError = 4,
  FileReadError = 5,
  FileNotFound = 6,
  NoParameters = 7,
  NotRecognized = 8,
};

/// The texts of codes 1 to 8, in code order.
inline constexpr std::array<std::string_view, 8> kErrorTexts{
    "Wildcards used",  "Invalid shortname", "Insufficient memory", "File close error",
    "File read error", "File not found",    "No parameters: help", "Not recognized",
};

[[nodiscard]] constexpr std::uint8_t exitCodeOf(ErrorCode code) {
  return static_cast<std::uint8_t>(247 + static_cast<std::uint8_t>(code));
}
[[nodiscard]] constexpr std::string_view errorText(ErrorCode code) {
  return kErrorTexts[static_cast<std::uint8_t>(code) - 1];
}

}  // namespace zorvek
