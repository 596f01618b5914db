#pragma once

// The string table of the dynamic LZW decoders (ARC 8 and 9, ZOO 1): each
// entry is an earlier entry plus one byte, so a string is spelled back to
// front along its prefixes, straight to its place.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvek::inside::decoders {

/// A table of up to `Entries` strings; entries 0-255 are the bytes.
template <std::size_t Entries>
class LzwTable {
 public:
  /// A string is at most one byte longer than the entries defined.
  static constexpr std::size_t kLongest = Entries + 1;

  LzwTable() {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const auto b = static_cast<std::uint8_t>(byte);
      entries_[byte] = {0, 1, b, b};
    }
  }

  [[nodiscard]] std::size_t length(unsigned code) const { return entries_[code].length; }

  /// Spells out the string of `code` (a defined entry) or, when `extend`,
  /// that string plus its own first byte (the code being defined), into
  /// `text` (room for kLongest). Returns the length.
  std::size_t spell(unsigned code, bool extend, std::uint8_t* text) const {
    const Entry* entry = &entries_[code];
    std::size_t at = entry->length;
    const std::size_t length = at + (extend ? 1 : 0);
    if (extend) text[at] = entry->first;
    while (at > 0) {
      text[--at] = entry->suffix;
      entry = &entries_[entry->prefix];
    }
    return length;
  }

  /// Defines entry `code` as the string of `previous` plus `byte`.
  void define(unsigned code, unsigned previous, std::uint8_t byte) {
    const Entry& before = entries_[previous];
    entries_[code] = {static_cast<std::uint16_t>(previous),
                      static_cast<std::uint16_t>(before.length + 1), byte, before.first};
  }

 private:
  // One entry in one place, so that a step along the prefixes is one load.
  struct Entry {
    std::uint16_t prefix;
    std::uint16_t length;
    std::uint8_t suffix;
    std::uint8_t first;
  };
  std::array<Entry, Entries> entries_{};
};

}  // namespace zorvek::inside::decoders
