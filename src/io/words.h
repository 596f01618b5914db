#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek::io {

/// "1 member" or "12 members"; `plural` where the plural is not the noun
/// and "s" ("3 entries").
[[nodiscard]] inline std::string countOf(std::uint64_t count, std::string_view noun,
                                         std::string_view plural = {}) {
  std::string text = std::to_string(count);
  text += ' ';
  if (count == 1) {
    text += noun;
  } else if (!plural.empty()) {
    text += plural;
  } else {
    text += noun;
    text += 's';
  }
  return text;
}

/// How byteSize() writes the number.
enum class SizeFigures {
  /// One decimal always ("1.0 KiB", "23.4 GiB"): a line redrawn in place
  /// keeps its width.
  OneDecimal,
  /// At most three significant figures, no trailing zeros ("1 KiB", "1.5
  /// KiB", "200 MiB").
  AtMostThree,
};

/// A size for people in binary units; below 1 KiB, bytes ("512 B").
[[nodiscard]] std::string byteSize(std::uint64_t bytes, SizeFigures figures);

}  // namespace zorvek::io
