#pragma once

// Most significant bit first, bytes in order, through a 64-bit buffer that is
// refilled a word at a time. Past the packed bytes it reads zero bits and
// counts them, so a decoder can tell a stream that ran out (overran()) from
// one that ended on its last real bit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "inside/codec.h"

namespace zorvek::inside::detail {

class BitReader {
 public:
  explicit BitReader(PackedInput& input) : input_(input) {}

  /// Makes at least 57 bits available (zeros past the end).
  void refill() {
    if (count_ > 56) return;
    if (len_ - at_ >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, buffer_.data() + at_, 8);
      word = __builtin_bswap64(word);
      // Bits below the whole bytes taken are the true next bits, so OR-ing
      // them again on the next refill changes nothing.
      bits_ |= word >> count_;
      const int take = (63 - count_) >> 3;
      at_ += static_cast<std::size_t>(take);
      count_ += take * 8;
      return;
    }
    refillSlow();
  }

  /// The next n bits (1..32) without consuming them; needs refill() first.
  [[nodiscard]] std::uint32_t peek(int n) const {
    return static_cast<std::uint32_t>(bits_ >> (64 - n));
  }
  /// Consumes n bits (0..count); needs refill() first.
  void skip(int n) {
    bits_ <<= n;
    count_ -= n;
  }
  /// Reads n bits (0..32), refilling as needed.
  std::uint32_t bits(int n) {
    if (n == 0) return 0;
    refill();
    const std::uint32_t v = peek(n);
    skip(n);
    return v;
  }
  /// Reads one bit.
  std::uint32_t bit() {
    if (count_ == 0) refill();
    const auto v = static_cast<std::uint32_t>(bits_ >> 63);
    skip(1);
    return v;
  }
  /// True once more bits were consumed than the packed bytes hold.
  [[nodiscard]] bool overran() const {
    return zeros_ != 0 && zeros_ * 8 > static_cast<std::uint64_t>(count_);
  }

 private:
  void refillSlow() {
    while (count_ <= 56) {
      if (at_ == len_) {
        at_ = 0;
        len_ = ended_ ? 0 : input_.read(buffer_);
        if (len_ == 0) {
          ended_ = true;
          // Zero bits from here on; only counted, never stored.
          zeros_ += 1;
          count_ += 8;
          continue;
        }
      }
      bits_ |= static_cast<std::uint64_t>(buffer_[at_++]) << (56 - count_);
      count_ += 8;
    }
  }

  PackedInput& input_;
  std::array<std::uint8_t, 32768> buffer_{};
  std::size_t at_ = 0;
  std::size_t len_ = 0;
  std::uint64_t bits_ = 0;
  int count_ = 0;
  bool ended_ = false;
  std::uint64_t zeros_ = 0;
};

}  // namespace zorvek::inside::detail
