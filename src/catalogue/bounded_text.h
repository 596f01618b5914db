#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvek {

/// A byte string with a fixed capacity and a current length. Assigning or
/// appending past the capacity keeps the first bytes that fit. Lives on the
/// stack or in a table: no heap.
template <std::size_t Capacity>
class BoundedText {
  static_assert(Capacity <= 255);

 public:
  constexpr BoundedText() = default;
  constexpr BoundedText(std::string_view text) { assign(text); }  // NOLINT: implicit by design

  constexpr void assign(std::string_view text) {
    length_ = 0;
    append(text);
  }
  constexpr void append(std::string_view text) {
    for (char c : text) {
      if (length_ == Capacity) return;
      bytes_[length_++] = c;
    }
  }
  constexpr void append(char c) { append(std::string_view(&c, 1)); }

  [[nodiscard]] constexpr std::string_view view() const { return {bytes_.data(), length_}; }
  [[nodiscard]] constexpr std::size_t size() const { return length_; }
  [[nodiscard]] static constexpr std::size_t capacity() { return Capacity; }

  friend constexpr bool operator==(const BoundedText& a, std::string_view b) {
    return a.view() == b;
  }

 private:
  std::array<char, Capacity> bytes_{};
  std::uint8_t length_ = 0;
};

/// An output line: the longest a line may be.
using LineText = BoundedText<255>;

}  // namespace zorvek
