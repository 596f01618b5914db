#pragma once

// The one shape of our own container readers (ARJ, ARC, PAK, ZOO, LHA, HA,
// FAT images): members listed in the container's own order, each member's
// data decoded on request into a DecodedOutput and checked against what the
// container stores for it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inside/codec.h"

namespace zorvek::inside {

/// One member as its container lists it.
struct MemberInfo {
  /// As stored, with '/' between folders ("GAMES/TETRIS.ARJ"); names are
  /// never made safe here, the writers escape them.
  std::string name;
  /// The decoded size the container states, when it states one.
  std::optional<std::uint64_t> size;
  /// Seconds since 1970-01-01T00:00:00Z, when the container states a time.
  std::optional<std::int64_t> mtime;
  /// Set when the data will not be read (an encrypted member, a method no
  /// decoder of ours reads): "method 10 (crushed) not decoded".
  std::string unreadable;
  /// A warning for the member's record that does not stop its data being
  /// read: "continues in the next volume: this part only".
  std::string note;
};

/// How one member's decoded data compared with its stored checksum.
struct MemberCheck {
  enum class Result : std::uint8_t {
    /// The data decoded to the stated size and the checksum matched.
    Matched,
    /// The checksum differs, or the data ended early or were not sound.
    Mismatch,
    /// Nothing to compare with (no checksum stored), or the read stopped.
    NotChecked,
  };
  Result result = Result::NotChecked;
  /// What differed: "CRC-16 0x1A2B, stored 0x3C4D"; "packed data ends early".
  std::string detail;
  /// How the decoder ended.
  DecodeResult decoded;
};

/// Lists and reads the members of one container.
class ContainerReader {
 public:
  virtual ~ContainerReader() = default;
  /// The next member, in the container's order; false at the end, or when
  /// the listing cannot go on (then fault() says why).
  [[nodiscard]] virtual bool next(MemberInfo& member) = 0;
  /// Decodes the data of the member that next() gave last into `out`, and
  /// checks it. Called at most once per member; never when `unreadable`.
  [[nodiscard]] virtual MemberCheck read(DecodedOutput& out) = 0;
  /// Why the listing stopped before the container's end; empty when it
  /// reached the end.
  [[nodiscard]] virtual const std::string& fault() const = 0;
  /// What the listing found wrong and went past, in the order found, each
  /// saying what was not read ("folder GAMES/OLD: its cluster 7 is read
  /// already: not read again"). Empty for most containers.
  [[nodiscard]] virtual std::vector<std::string> warnings() const { return {}; }
  /// The first of those warnings that tells of damage to the container's
  /// own structure (a folder inside itself, not a partition of another
  /// kind): the container is damaged even when every member read is sound.
  [[nodiscard]] virtual std::string damage() const { return {}; }
};

}  // namespace zorvek::inside
