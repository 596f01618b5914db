#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "recognizer/pattern.h"

namespace zorvek {

/// The size of the sample buffer: the most of a file read at once.
inline constexpr std::size_t kSampleSize = 17408;
/// A window search result that means "absent".
inline constexpr std::uint16_t kNotFound = 0xFFFF;

/// The sample buffer of the run and how many of its bytes are the current
/// file's. Positions at or past bytesRead() hold nothing of this file: every
/// accessor answers "absent" there, so no test can hold on bytes the file does
/// not have, and no result depends on the file examined before.
class Sample {
 public:
  explicit Sample(std::span<std::uint8_t, kSampleSize> buffer) : buffer_(buffer) {}

  /// The whole buffer, for the reads that fill it.
  [[nodiscard]] std::span<std::uint8_t, kSampleSize> buffer() { return buffer_; }

  /// Sets the count of file bytes placed by the first read (0..17,408).
  void setBytesRead(std::int32_t count) { bytesRead_ = count; }
  [[nodiscard]] std::int32_t bytesRead() const { return bytesRead_; }
  /// The file's bytes: the first bytesRead() bytes of the buffer.
  [[nodiscard]] std::span<const std::uint8_t> fileBytes() const {
    return std::span<const std::uint8_t>(buffer_).first(static_cast<std::size_t>(bytesRead_));
  }

  /// Byte at sample offset i, or nothing when it is not a file byte.
  [[nodiscard]] std::optional<std::uint8_t> byteAt(std::size_t i) const;

  /// True when the bytes from sample offset `offset` are exactly `pattern`,
  /// all of them file bytes.
  [[nodiscard]] bool bytesAre(std::size_t offset, const Pattern& pattern) const;

  /// The offset, from the window's first byte, of the first occurrence of
  /// `pattern` lying wholly inside the `length` bytes from `offset` and inside
  /// the file bytes; kNotFound when there is none or the pattern is empty.
  [[nodiscard]] std::uint16_t windowSearch(std::uint16_t offset, std::uint16_t length,
                                           const Pattern& pattern) const;

  /// True when a window result is not 0 and is below bytesRead. Offset 0 is
  /// rejected on purpose: a signature at a window's first byte never counts.
  [[nodiscard]] bool isFound(std::uint16_t result) const {
    return result != 0 && static_cast<std::int32_t>(result) < bytesRead_;
  }

 private:
  std::span<std::uint8_t, kSampleSize> buffer_;
  std::int32_t bytesRead_ = 0;
};

/// A window of at most 25 bytes that rules test: the header text (a copy of
/// a stretch of the sample) or the trailer (the file's last bytes). Its
/// length is what was copied, but only its first `present` bytes are file
/// bytes; the rest are absent to every test.
class TextWindow {
 public:
  static constexpr std::size_t kCapacity = 25;

  /// Copies `length` bytes from sample offset `from`; those at or past the
  /// sample's bytesRead are absent.
  void fillFromSample(const Sample& sample, std::size_t from, std::size_t length);
  /// Copies bytes that are all the file's (the trailer).
  void fillFromBytes(std::span<const std::uint8_t> bytes);

  [[nodiscard]] std::size_t length() const { return length_; }
  [[nodiscard]] std::size_t present() const { return present_; }

  /// Byte i (0-based), or nothing when it is not a file byte.
  [[nodiscard]] std::optional<std::uint8_t> headerByte(std::size_t i) const;

  /// True when the bytes from `offset` (0-based) are exactly `pattern`, all of
  /// them file bytes; false for an empty pattern.
  [[nodiscard]] bool bytesAt(std::size_t offset, const Pattern& pattern) const;

  /// The 1-based position of the first occurrence of `pattern` among the file
  /// bytes of the text, 0 when it does not occur or is empty. Only the first
  /// occurrence counts: headerPos(P) = k fails when P also occurs before k.
  [[nodiscard]] std::size_t headerPos(const Pattern& pattern) const;

 private:
  std::array<std::uint8_t, kCapacity> bytes_{};
  std::size_t length_ = 0;
  std::size_t present_ = 0;
};

}  // namespace zorvek
