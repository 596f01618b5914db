#pragma once

// The one shape of every decoder of our own archive readers: packed bytes are
// pulled from a PackedInput, decoded bytes pushed to a DecodedOutput, in
// order, so that no member is held whole in memory by the decoder itself.
// Decoders keep only their window and tables, of fixed size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorvek::inside {

/// The packed bytes of one member, in order.
class PackedInput {
 public:
  virtual ~PackedInput() = default;
  /// Fills up to into.size() bytes and returns how many; 0 at the end of the
  /// member's packed bytes (or when they cannot be read).
  virtual std::size_t read(std::span<std::uint8_t> into) = 0;
};

/// Where decoded bytes go, in order.
class DecodedOutput {
 public:
  virtual ~DecodedOutput() = default;
  /// Takes the next decoded bytes. False asks the decoder to stop at once
  /// (a limit was reached, or the run is being stopped).
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

/// How a decoder ended.
struct DecodeResult {
  enum class End : std::uint8_t {
    /// Exactly the member's size was produced.
    Complete,
    /// The output asked to stop.
    Stopped,
    /// The packed bytes are not sound (or end early): `fault` says how.
    Damaged,
  };
  End end = End::Complete;
  /// "code points before the window", "packed data ends early"; empty
  /// unless Damaged.
  std::string fault;
  /// Decoded bytes handed to the output.
  std::uint64_t produced = 0;
};

/// A decoder of one method: decodes from `in` to `out` until `size` bytes
/// have been produced (never more), the packed bytes end, or `out` asks to
/// stop. Methods with parameters (a window size) are wrapped per method.
using Decoder = DecodeResult (*)(PackedInput& in, DecodedOutput& out, std::uint64_t size);

/// Packed bytes held in memory (tests, and members of members).
class SpanInput final : public PackedInput {
 public:
  explicit SpanInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t read(std::span<std::uint8_t> into) override {
    const std::size_t n = std::min(into.size(), bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
    at_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

/// Collects decoded bytes, up to `limit` of them (tests and small members).
class VectorOutput final : public DecodedOutput {
 public:
  explicit VectorOutput(std::size_t limit = SIZE_MAX) : limit_(limit) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() > limit_ - bytes_.size()) return false;
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
  }
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::size_t limit_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zorvek::inside
