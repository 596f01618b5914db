#pragma once

// The ring of the old LZSS methods (-lzs-, -lz5-), whose copies name an
// absolute ring position: every decoded byte is stored at the write position
// and gathered into a chunk that goes to the output when full.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "inside/codec.h"

namespace zorvek::inside::detail {

template <std::uint32_t kRing>
class SmallRing {
 public:
  static_assert((kRing & (kRing - 1)) == 0);

  SmallRing(DecodedOutput& out, std::uint64_t size, std::uint32_t start)
      : out_(out), size_(size), pos_(start) {}

  std::array<std::uint8_t, kRing>& ring() { return ring_; }
  [[nodiscard]] bool done() const { return produced_ == size_; }

  [[nodiscard]] bool put(std::uint8_t byte) {
    ring_[pos_] = byte;
    pos_ = (pos_ + 1) & (kRing - 1);
    chunk_[used_++] = byte;
    ++produced_;
    if (used_ == chunk_.size()) return flush();
    return true;
  }
  /// `length` bytes from ring position `from` on, cut at the size.
  [[nodiscard]] bool copy(std::uint32_t from, std::uint32_t length) {
    length = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, size_ - produced_));
    for (std::uint32_t i = 0; i < length; ++i) {
      if (!put(ring_[(from + i) & (kRing - 1)])) return false;
    }
    return true;
  }

  [[nodiscard]] DecodeResult complete() {
    if (!flush()) return stopped();
    return DecodeResult{DecodeResult::End::Complete, {}, handed_};
  }
  [[nodiscard]] DecodeResult damaged(std::string fault) {
    (void)flush();
    return DecodeResult{DecodeResult::End::Damaged, std::move(fault), handed_};
  }
  [[nodiscard]] DecodeResult stopped() const {
    return DecodeResult{DecodeResult::End::Stopped, {}, handed_};
  }

 private:
  bool flush() {
    if (used_ == 0) return true;
    if (!out_.write(std::span<const std::uint8_t>(chunk_.data(), used_))) return false;
    handed_ += used_;
    used_ = 0;
    return true;
  }

  DecodedOutput& out_;
  std::uint64_t size_;
  std::uint32_t pos_;
  std::array<std::uint8_t, kRing> ring_{};
  std::array<std::uint8_t, 16384> chunk_{};
  std::size_t used_ = 0;
  std::uint64_t produced_ = 0;
  std::uint64_t handed_ = 0;
};

}  // namespace zorvek::inside::detail
