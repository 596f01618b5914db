#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/words.h"
#include "verify/verify.h"
#include "zorvek/zorvek.h"

namespace zorvek::verify {

/// Outcome when the walk reached the end without a contradiction.
[[nodiscard]] Outcome structure(std::string detail);
/// Outcome when the format's reader rejects the file.
[[nodiscard]] Outcome contradicted(std::string detail);
/// Outcome when the walk could not reach the end (a limit, a failed read):
/// the answer rests on the signature.
[[nodiscard]] Outcome unconfirmed(std::string detail);

using io::countOf;

/// The bytes of one archive as a header walk sees them: every read goes
/// through Reader::readAt and is charged against Limits, so no walk can read
/// more than the byte limit or run past the deadline.
class Source {
 public:
  Source(Reader& reader, const Limits& limits) : reader_(reader), limits_(limits) {}

  /// Takes the file's size; an Outcome when it cannot be had.
  [[nodiscard]] std::optional<Outcome> open();
  /// The file's size, as open() found it.
  [[nodiscard]] std::uint64_t size() const { return size_; }
  /// The limits this source charges against.
  [[nodiscard]] const Limits& limits() const { return limits_; }
  /// Bytes read so far.
  [[nodiscard]] std::uint64_t bytesRead() const { return bytesRead_; }

  /// Reads into.size() bytes from `offset` (fewer, down to none, only at the
  /// end of the file) and sets `delivered`; an Outcome when the walk must
  /// stop: a failed read, the byte limit, the deadline.
  [[nodiscard]] std::optional<Outcome> read(std::uint64_t offset, std::span<std::uint8_t> into,
                                            std::size_t& delivered);

  /// Counts one more member header; an Outcome once the member limit is
  /// passed or the deadline has come.
  [[nodiscard]] std::optional<Outcome> nextMember();
  /// Starts the member count again for a second reader of the same file;
  /// the bytes already read stay charged.
  void restart() { members_ = 0; }
  /// Member headers counted so far.
  [[nodiscard]] std::uint64_t members() const { return members_; }

  /// An Outcome once the deadline has come.
  [[nodiscard]] std::optional<Outcome> checkDeadline() const;

 private:
  Reader& reader_;
  const Limits& limits_;
  std::uint64_t size_ = 0;
  std::uint64_t bytesRead_ = 0;
  std::uint64_t members_ = 0;
};

/// CRC-16 with polynomial 0xA001, reflected, initial value 0: the header
/// and data CRC of ARC and LHA.
[[nodiscard]] std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);
/// The CRC-32 of zip and gzip, which ARJ uses for its headers.
[[nodiscard]] std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

/// Little-endian unsigned value of `width` (1 to 4) bytes at `at`.
[[nodiscard]] std::uint32_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t at,
                                         std::size_t width);

}  // namespace zorvek::verify
