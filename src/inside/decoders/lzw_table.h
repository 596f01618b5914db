#pragma once

// The string table of the dynamic LZW decoders (ARC 8 and 9, ZOO 1): each
// entry is an earlier entry plus one byte. Each entry also keeps the first
// 16 bytes of its string, so that most strings are one copy and a longer
// one walks its prefixes only for the bytes past its first 16.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zorvek::inside::decoders {

/// A table of up to `Entries` strings; entries 0-255 are the bytes.
template <std::size_t Entries>
class LzwTable {
 public:
  /// A string is at most one byte longer than the entries defined.
  static constexpr std::size_t kLongest = Entries + 1;
  /// spell() may write this many bytes past the string's end.
  static constexpr std::size_t kSlack = 16;

  LzwTable() {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const auto b = static_cast<std::uint8_t>(byte);
      entries_[byte] = {0, 1, b, b};
      heads_[byte][0] = b;
    }
  }

  [[nodiscard]] std::size_t length(unsigned code) const { return entries_[code].length; }

  /// Spells out the string of `code` (a defined entry) or, when `extend`,
  /// that string plus its own first byte (the code being defined), into
  /// `text` (room for its length plus kSlack). Returns the length.
  std::size_t spell(unsigned code, bool extend, std::uint8_t* text) const {
    const Entry* entry = &entries_[code];
    std::size_t at = entry->length;
    const std::size_t length = at + (extend ? 1 : 0);
    while (at > kHead) {
      text[--at] = entry->suffix;
      code = entry->prefix;
      entry = &entries_[code];
    }
    std::memcpy(text, heads_[code].data(), kHead);
    if (extend) text[length - 1] = entries_[code].first;
    return length;
  }

  /// Defines entry `code` as the string of `previous` plus `byte`.
  void define(unsigned code, unsigned previous, std::uint8_t byte) {
    const Entry& before = entries_[previous];
    entries_[code] = {static_cast<std::uint16_t>(previous),
                      static_cast<std::uint16_t>(before.length + 1), byte, before.first};
    heads_[code] = heads_[previous];
    if (before.length < kHead) heads_[code][before.length] = byte;
  }

 private:
  static constexpr std::size_t kHead = 16;
  static_assert(kSlack >= kHead);
  struct Entry {
    std::uint16_t prefix;
    std::uint16_t length;
    std::uint8_t suffix;
    std::uint8_t first;
  };
  std::array<Entry, Entries> entries_{};
  // The first kHead bytes of each entry's string (as far as it has them).
  std::array<std::array<std::uint8_t, kHead>, Entries> heads_{};
};

}  // namespace zorvek::inside::decoders
