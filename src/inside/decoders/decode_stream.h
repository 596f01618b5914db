#pragma once

// The plumbing that the ARC and ZOO decoders share: packed bytes pulled in
// chunks, an LSB-first bit reader over a 64-bit buffer, decoded bytes
// gathered in a fixed chunk and handed on when it fills, never past the
// member's stated size, and the 0x90 run-length stage.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "inside/codec.h"
#include "inside/decoders/faults.h"

namespace zorvek::inside::decoders {

/// Faults shared by several decoders.
inline constexpr const char* kEndsEarly = detail::kEndsEarly;
inline constexpr const char* kPastSize = "decoded data run past the stated size";
inline constexpr const char* kNotDefined = "LZW code not yet defined";

/// The member's packed bytes, pulled from the PackedInput in chunks.
class ByteSource {
 public:
  explicit ByteSource(PackedInput& in) : in_(in) {}

  /// The next byte, or -1 at the end of the packed bytes.
  int next() {
    if (at_ == end_ && !refill()) return -1;
    return buffer_[at_++];
  }
  /// Copies up to `n` bytes into `into`; fewer only at the end.
  std::size_t take(std::uint8_t* into, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
      if (at_ == end_ && !refill()) break;
      const std::size_t k = std::min(n - done, end_ - at_);
      std::memcpy(into + done, buffer_.data() + at_, k);
      at_ += k;
      done += k;
    }
    return done;
  }
  /// The bytes buffered and not yet taken, refilling when none are.
  std::span<const std::uint8_t> window() {
    if (at_ == end_) refill();
    return {buffer_.data() + at_, end_ - at_};
  }
  void skip(std::size_t n) { at_ += n; }

 private:
  bool refill() {
    if (ended_) return false;
    at_ = 0;
    end_ = in_.read(buffer_);
    if (end_ == 0) ended_ = true;
    return end_ != 0;
  }

  PackedInput& in_;
  std::array<std::uint8_t, 16384> buffer_{};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

/// Bits least significant first, eight bytes at a time where the chunk
/// allows.
class LsbBits {
 public:
  explicit LsbBits(ByteSource& source) : source_(source) {}

  /// Makes at least `n` (at most 56) bits available; false when the packed
  /// bytes end first (the bits that are there stay available).
  bool need(unsigned n) {
    if (count_ >= n) return true;
    const std::span<const std::uint8_t> window = source_.window();
    if (window.size() >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, window.data(), 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      const unsigned bytes = (63 - count_) / 8;
      bits_ |= (bytes == 8 ? word : word & ((std::uint64_t{1} << (8 * bytes)) - 1)) << count_;
      count_ += 8 * bytes;
      source_.skip(bytes);
      return true;
    }
    while (count_ < n) {
      const int byte = source_.next();
      if (byte < 0) return false;
      bits_ |= static_cast<std::uint64_t>(byte) << count_;
      count_ += 8;
    }
    return true;
  }
  [[nodiscard]] unsigned available() const { return count_; }
  [[nodiscard]] std::uint32_t peek(unsigned n) const {
    return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
  }
  void drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }

 private:
  ByteSource& source_;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
};

/// Decoded bytes on their way to the DecodedOutput: gathered in a fixed
/// chunk, and never more than the member's stated size.
class Sink {
 public:
  Sink(DecodedOutput& out, std::uint64_t size) : out_(out), left_(size) {}

  /// Bytes still to come before the stated size is reached.
  [[nodiscard]] std::uint64_t left() const { return left_; }
  [[nodiscard]] bool full() const { return left_ == 0; }
  /// Set once the output refused bytes.
  [[nodiscard]] bool stopped() const { return stopped_; }

  /// Appends `n` bytes (n <= left()); false when the output refused.
  bool put(const std::uint8_t* bytes, std::size_t n) {
    left_ -= n;
    while (n > 0) {
      if (fill_ == chunk_.size() && !flush()) return false;
      const std::size_t k = std::min(n, chunk_.size() - fill_);
      std::memcpy(chunk_.data() + fill_, bytes, k);
      fill_ += k;
      bytes += k;
      n -= k;
    }
    return true;
  }
  /// Room for the next `n` bytes (n <= left() and the chunk's 32 KB), to be
  /// filled and then committed; nullptr when the output refused.
  std::uint8_t* reserve(std::size_t n) {
    if (n > chunk_.size() - fill_ && !flush()) return nullptr;
    return chunk_.data() + fill_;
  }
  void commit(std::size_t n) {
    fill_ += n;
    left_ -= n;
  }
  /// Appends `n` copies of `byte` (n <= left()).
  bool repeat(std::uint8_t byte, std::uint64_t n) {
    left_ -= n;
    while (n > 0) {
      if (fill_ == chunk_.size() && !flush()) return false;
      const std::size_t k =
          static_cast<std::size_t>(std::min<std::uint64_t>(n, chunk_.size() - fill_));
      std::memset(chunk_.data() + fill_, byte, k);
      fill_ += k;
      n -= k;
    }
    return true;
  }
  bool flush() {
    if (stopped_) return false;
    if (fill_ > 0) {
      if (!out_.write({chunk_.data(), fill_})) {
        stopped_ = true;
        return false;
      }
      produced_ += fill_;
      fill_ = 0;
    }
    return true;
  }

  /// The end of the packed data: Complete when the stated size was reached.
  DecodeResult finish() {
    return full() ? end(DecodeResult::End::Complete, {}) : damaged(kEndsEarly);
  }
  /// The bytes decoded so far are handed on, then the member ends Damaged.
  DecodeResult damaged(const char* fault) { return end(DecodeResult::End::Damaged, fault); }
  DecodeResult stop() { return end(DecodeResult::End::Stopped, {}); }

 private:
  DecodeResult end(DecodeResult::End how, const char* fault) {
    DecodeResult result;
    if (!flush()) {
      result.end = DecodeResult::End::Stopped;
    } else {
      result.end = how;
      if (fault != nullptr) result.fault = fault;
    }
    result.produced = produced_;
    return result;
  }

  DecodedOutput& out_;
  std::uint64_t left_;
  std::uint64_t produced_ = 0;
  std::size_t fill_ = 0;
  bool stopped_ = false;
  std::array<std::uint8_t, 32768> chunk_{};
};

/// The 0x90 run-length stage: `90 00` is one literal 0x90, `X 90 n` makes
/// the last ordinary byte X appear n times in all. A literal 0x90 never
/// becomes the byte a run repeats.
class Rle90 {
 public:
  enum class Step : std::uint8_t { More, Full, Fault, Stopped };

  explicit Rle90(Sink& sink) : sink_(sink) {}

  /// Feeds decoded bytes through the stage. Full: the stated size was
  /// reached (the rest of `bytes` is not looked at); Fault: see fault().
  Step feed(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* const end = at + bytes.size();
    while (at < end) {
      if (sink_.full()) return Step::Full;
      if (inRun_) {
        inRun_ = false;
        const std::uint8_t count = *at++;
        if (count == 0) {
          if (!sink_.put(&kFlag, 1)) return Step::Stopped;
        } else if (count > 1) {
          if (!haveLast_) return fail("run-length repeats no byte");
          if (count - 1U > sink_.left()) return fail("run-length overflows the size");
          if (!sink_.repeat(last_, count - 1U)) return Step::Stopped;
        }
        continue;
      }
      // Copy the plain stretch up to the next flag at once.
      const std::size_t room =
          static_cast<std::size_t>(std::min<std::uint64_t>(end - at, sink_.left()));
      const void* flag = std::memchr(at, kFlag, room);
      const std::size_t plain =
          flag == nullptr ? room
                          : static_cast<std::size_t>(static_cast<const std::uint8_t*>(flag) - at);
      if (plain > 0) {
        if (!sink_.put(at, plain)) return Step::Stopped;
        last_ = at[plain - 1];
        haveLast_ = true;
        at += plain;
      } else if (flag != nullptr) {
        inRun_ = true;
        ++at;
      }
    }
    return sink_.full() && !inRun_ ? Step::Full : Step::More;
  }
  [[nodiscard]] const char* fault() const { return fault_; }

 private:
  static constexpr std::uint8_t kFlag = 0x90;
  Step fail(const char* fault) {
    fault_ = fault;
    return Step::Fault;
  }

  Sink& sink_;
  const char* fault_ = "";
  std::uint8_t last_ = 0;
  bool haveLast_ = false;
  bool inRun_ = false;
};

/// A decoder's run through the run-length stage ended with `step`.
inline DecodeResult endOf(Rle90::Step step, const Rle90& rle, Sink& sink) {
  switch (step) {
    case Rle90::Step::Fault:
      return sink.damaged(rle.fault());
    case Rle90::Step::Stopped:
      return sink.stop();
    default:
      return sink.finish();
  }
}

}  // namespace zorvek::inside::decoders
