/*
 * Gives header walks their bytes, limits, checksums and Outcomes. A walk calls open() once for the
 * size, then read() for bytes and nextMember() per header; each of these returns an Outcome when
 * the walk must stop and nullopt when it may go on. The byte and member counts live in the Source
 * and are compared with the Limits before they grow. Without open() the size stays 0 and reads
 * deliver nothing.
 */
#include "verify/source.h"

#include <zlib.h>

#include <array>
#include <chrono>
#include <limits>

namespace zorvek::verify {

Outcome structure(std::string detail) { return {Evidence::Structure, std::move(detail), {}}; }

Outcome contradicted(std::string detail) { return {Evidence::Contradicted, std::move(detail), {}}; }

// The evidence falls back to Signature: the file is neither confirmed nor rejected.
Outcome unconfirmed(std::string detail) { return {Evidence::Signature, std::move(detail), {}}; }

std::optional<Outcome> Source::open() {
  if (!reader_.size(size_)) return unconfirmed("the file's size could not be read");
  return std::nullopt;
}

std::optional<Outcome> Source::read(std::uint64_t offset, std::span<std::uint8_t> into,
                                    std::size_t& delivered) {
  delivered = 0;
  if (auto late = checkDeadline()) return late;
  // The end of the file is not a stop: the caller sees `delivered` at 0 and decides what that
  // means.
  if (offset >= size_ || into.empty()) return std::nullopt;
  // Never ask for bytes the file does not have: the reader's answer past the
  // end is not charged, and a short read below the end is a failure.
  const std::uint64_t wanted = std::min<std::uint64_t>(into.size(), size_ - offset);
  // Checked before the reader is asked. With a limit of 100 and 90 bytes read, a read of 10 passes
  // and one of 11 stops.
  if (bytesRead_ + wanted > limits_.maxBytes) {
    return unconfirmed("stopped at the byte limit (" + std::to_string(limits_.maxBytes) +
                       " bytes) after " + countOf(members_, "member"));
  }
  const auto part = into.first(static_cast<std::size_t>(wanted));
  // `wanted` lies within the file, so fewer bytes mean a failure. `delivered` goes back to 0, and
  // the failed read is not charged.
  if (!reader_.readAt(offset, part, delivered) || delivered != part.size()) {
    delivered = 0;
    return unconfirmed("read failed at offset " + std::to_string(offset));
  }
  bytesRead_ += wanted;
  return std::nullopt;
}

// With a limit of 3, the third call passes and the fourth stops, leaving the count at 3.
std::optional<Outcome> Source::nextMember() {
  if (members_ >= limits_.maxMembers) {
    return unconfirmed("stopped at the member limit (" + std::to_string(limits_.maxMembers) +
                       " members)");
  }
  ++members_;
  return checkDeadline();
}

std::optional<Outcome> Source::checkDeadline() const {
  // time_point::max() stands for no deadline, and the clock is then not asked.
  if (limits_.deadline != std::chrono::steady_clock::time_point::max() &&
      std::chrono::steady_clock::now() >= limits_.deadline) {
    return unconfirmed("stopped at the time limit after " + countOf(members_, "member"));
  }
  return std::nullopt;
}

namespace {

// CRC-16/ARC, one entry per byte value.
constexpr std::array<std::uint16_t, 256> kCrc16Table = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}();

static_assert(kCrc16Table[1] == 0xC0C1 && kCrc16Table[255] == 0x4040);

}  // namespace

// Passing an earlier result as `crc` continues it over the next span.
std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (const std::uint8_t b : bytes) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ b) & 0xFF]);
  }
  return crc;
}

// An empty span returns `crc` unchanged, and the parts chain through it.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  // zlib takes a uInt length: feed larger spans in parts.
  while (!bytes.empty()) {
    const auto part = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
    crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(part)));
    bytes = bytes.subspan(part);
  }
  return crc;
}

// Goes from the highest byte down, so 34 12 (hex) gives 0x1234. The caller must make sure that at
// + width lies within `bytes`.
std::uint32_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[at + i];
  return value;
}

}  // namespace zorvek::verify
