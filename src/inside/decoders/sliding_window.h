#pragma once

// The 64 KiB ring that LZ77 decoders copy from. Decoded bytes go to the
// output a ring's worth at a time (and at the end), never a byte per call;
// the decoder asks remaining() so that nothing past the member's size is
// made.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "inside/codec.h"
#include "inside/decoders/faults.h"

namespace zorvek::inside::detail {

class SlidingWindow {
 public:
  static constexpr std::uint32_t kSize = 65536;
  static constexpr std::uint32_t kMask = kSize - 1;

  enum class Copy : std::uint8_t { Done, BeforeWindow, Stopped };

  /// `fill` >= 0: the ring starts full of that byte and copies may reach
  /// back before the first decoded byte; otherwise such a copy is a fault.
  SlidingWindow(DecodedOutput& out, std::uint64_t size, int fill)
      : out_(out), size_(size), ring_(new std::uint8_t[kSize]), prefilled_(fill >= 0) {
    std::memset(ring_.get(), prefilled_ ? fill : 0, kSize);
  }

  [[nodiscard]] bool done() const { return produced_ == size_; }
  [[nodiscard]] std::uint64_t remaining() const { return size_ - produced_; }

  /// One decoded byte; false when the output refused a chunk.
  [[nodiscard]] bool literal(std::uint8_t byte) {
    ring_[pos_++] = byte;
    ++produced_;
    if (pos_ == kSize) return wrap();
    return true;
  }

  /// Repeats `length` bytes from `distance` (1..) bytes back, cut at the
  /// member's size.
  [[nodiscard]] Copy copy(std::uint32_t distance, std::uint32_t length) {
    if (distance > kSize || (!prefilled_ && distance > produced_)) return Copy::BeforeWindow;
    length = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, remaining()));
    std::uint32_t from = (pos_ - distance) & kMask;
    produced_ += length;
    if (from + length <= kSize && pos_ + length < kSize) {
      std::uint8_t* to = ring_.get() + pos_;
      const std::uint8_t* src = ring_.get() + from;
      pos_ += length;
      if (distance >= length) {
        std::memmove(to, src, length);
      } else {
        for (std::uint32_t i = 0; i < length; ++i) to[i] = src[i];
      }
      return Copy::Done;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
      ring_[pos_++] = ring_[from];
      from = (from + 1) & kMask;
      if (pos_ == kSize && !wrap()) return Copy::Stopped;
    }
    return Copy::Done;
  }

  /// copy(), and the decoder's end when it cannot go on (a copy from before
  /// the window is damage); nothing while it can.
  [[nodiscard]] std::optional<DecodeResult> copyOrEnd(std::uint32_t distance,
                                                      std::uint32_t length) {
    switch (copy(distance, length)) {
      case Copy::Done:
        return std::nullopt;
      case Copy::BeforeWindow:
        return damaged(detail::kBeforeWindow);
      case Copy::Stopped:
        break;
    }
    return stopped();
  }

  /// Hands the bytes not yet written to the output.
  [[nodiscard]] bool flush() {
    if (pos_ == flushed_) return true;
    if (!out_.write(std::span<const std::uint8_t>(ring_.get() + flushed_, pos_ - flushed_))) {
      return false;
    }
    handed_ += pos_ - flushed_;
    flushed_ = pos_;
    return true;
  }

  /// The end of a decoder: what it made is flushed first.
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
  bool wrap() {
    if (!flush()) return false;
    pos_ = 0;
    flushed_ = 0;
    return true;
  }

  DecodedOutput& out_;
  std::uint64_t size_;
  std::unique_ptr<std::uint8_t[]> ring_;
  bool prefilled_;
  std::uint32_t pos_ = 0;
  std::uint32_t flushed_ = 0;
  std::uint64_t produced_ = 0;
  std::uint64_t handed_ = 0;
};

}  // namespace zorvek::inside::detail
