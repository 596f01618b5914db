#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zorvek {

/// The longest signature any test compares.
inline constexpr std::size_t kMaxPattern = 25;

/// A signature: up to 25 bytes compared byte for byte, no case folding, no
/// wildcard. A value type, so tables of rules own their patterns.
struct Pattern {
  std::array<std::uint8_t, kMaxPattern> bytes{};
  std::uint8_t size = 0;

  constexpr Pattern() = default;
  // From text: write "Rar!"sv, or "..."sv where the bytes hold 00 (a plain
  // const char* would stop at the first 00 byte).
  constexpr Pattern(std::string_view text) {  // NOLINT: implicit by design
    if (text.size() > kMaxPattern) throw "pattern longer than 25 bytes";
    for (char c : text) bytes[size++] = static_cast<std::uint8_t>(c);
  }

  // From a string literal: every byte of the array but its final 00 counts,
  // so "\x1A\x00" is two bytes.
  template <std::size_t N>
  constexpr Pattern(const char (&text)[N])  // NOLINT: implicit by design
      : Pattern(std::string_view(text, N - 1)) {}

  [[nodiscard]] constexpr std::span<const std::uint8_t> view() const {
    return {bytes.data(), size};
  }
};

/// A signature written as two-digit hexadecimal bytes separated by blanks:
/// hex("50 4B 03 04"). Checked while compiling.
consteval Pattern hex(std::string_view text) {
  const auto digit = [](char c) -> std::uint8_t {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    throw "hex(): digits are 0-9 and A-F";
  };
  Pattern p;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 2 > text.size() || p.size == kMaxPattern) throw "hex(): malformed";
    p.bytes[p.size++] = static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1]));
    i += 2;
    if (i < text.size()) {
      if (text[i] != ' ') throw "hex(): bytes are separated by one blank";
      ++i;
    }
  }
  return p;
}

}  // namespace zorvek
