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

}  // namespace zorvek::io
