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
  LzwTable() {
    for (unsigned byte = 0; byte < 256; ++byte) {
      suffix_[byte] = first_[byte] = static_cast<std::uint8_t>(byte);
      length_[byte] = 1;
    }
  }

  /// Spells out the string of `code` (a defined entry) or, when `extend`,
  /// that string plus its own first byte (the code being defined). Returns
  /// the length; the bytes stay in text() until the next call.
  std::size_t spell(unsigned code, bool extend) {
    std::size_t at = length_[code];
    const std::size_t length = at + (extend ? 1 : 0);
    if (extend) text_[at] = first_[code];
    for (unsigned entry = code; at > 0; entry = prefix_[entry]) text_[--at] = suffix_[entry];
    return length;
  }
  [[nodiscard]] const std::uint8_t* text() const { return text_.data(); }

  /// Defines entry `code` as the string of `previous` plus `byte`.
  void define(unsigned code, unsigned previous, std::uint8_t byte) {
    prefix_[code] = static_cast<std::uint16_t>(previous);
    suffix_[code] = byte;
    first_[code] = first_[previous];
    length_[code] = static_cast<std::uint16_t>(length_[previous] + 1);
  }

 private:
  std::array<std::uint16_t, Entries> prefix_{};
  std::array<std::uint16_t, Entries> length_{};
  std::array<std::uint8_t, Entries> suffix_{};
  std::array<std::uint8_t, Entries> first_{};
  // A string is at most one byte longer than the entries defined.
  std::array<std::uint8_t, Entries + 1> text_{};
};

}  // namespace zorvek::inside::decoders
