#pragma once

// What identify() needs of a member that is read as a stream: its first
// bytes, its last eight, and its size; the whole member only when it is to
// be opened or verified itself.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "api/memory_reader.h"
#include "inside/archive_input.h"
#include "zorvek/zorvek.h"

namespace zorvek::inside {

/// The first bytes of a member that are always kept: identify()'s samples
/// (17,408 bytes, and 17,408 from 13,500 for executables) and the magic
/// checks of sniffFormat.
inline constexpr std::size_t kMemberHeadBytes =
    std::max<std::size_t>(kSniffBytes, std::size_t{13500} + 17408);

/// A member's bytes as they stream in. Answers reads from what it kept: the
/// first kMemberHeadBytes, the last eight bytes once complete, and every
/// byte after keepAll(). A read of bytes it does not have fails, and is
/// noted (see identify()).
class MemberBytes final : public Reader {
 public:
  /// `declared`: the size the archive states, when it does.
  explicit MemberBytes(std::optional<std::uint64_t> declared) : declared_(declared) {}

  /// The next bytes of the member.
  void append(std::span<const std::uint8_t> chunk);
  /// Keeps every byte from now on (call before more than kMemberHeadBytes
  /// have arrived, or the kept bytes have a gap).
  void keepAll() { keepAll_ = true; }
  /// The member ended after the bytes appended: its size is seen().
  void complete() { complete_ = true; }

  /// Bytes appended so far.
  [[nodiscard]] std::uint64_t seen() const { return seen_; }
  /// The bytes kept, from the member's start.
  [[nodiscard]] std::span<const std::uint8_t> kept() const { return kept_; }
  /// True when the member is complete and kept() is all of it.
  [[nodiscard]] bool whole() const { return complete_ && kept_.size() == seen_; }

  /// identify() over the bytes so far. Before complete(), the member is
  /// taken to be longer than seen(), so its trailer is unknown: an answer
  /// that would need it is NotRecognized, which is what the first bytes
  /// alone give.
  [[nodiscard]] Identification identify();

  bool size(std::uint64_t& bytes) override;
  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& delivered) override;

 private:
  std::optional<std::uint64_t> declared_;
  std::vector<std::uint8_t> kept_;
  // The bytes [seen_ - 8, seen_) (those before offset 0 unused).
  std::array<std::uint8_t, 8> tail_{};
  std::uint64_t seen_ = 0;
  bool keepAll_ = false;
  bool complete_ = false;
  bool missed_ = false;
};

}  // namespace zorvek::inside
