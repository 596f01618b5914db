#pragma once

// One member's data decoded and compared with what its container stores for
// it: the decoded size and a CRC.

#include <cstdint>
#include <string>

#include "inside/codec.h"
#include "inside/container.h"

namespace zorvek::inside {

/// What a container stores about a member's decoded data.
struct Expected {
  enum class Checksum : std::uint8_t { None, Crc16, Crc32 };
  std::uint64_t size = 0;
  Checksum checksum = Checksum::None;
  std::uint32_t value = 0;
};

/// The stored method: the packed bytes are the data.
[[nodiscard]] DecodeResult copyStored(PackedInput& in, DecodedOutput& out, std::uint64_t size);

/// Runs `decoder` from `in` into `out` and compares what it produced with
/// `expected`: Matched when the size and the checksum agree, Mismatch with
/// what differed ("CRC-32 0x1A2B3C4D, stored 0x5E6F7A8B", "data ends early
/// after 12 of 40 bytes", the decoder's own fault), NotChecked when `out`
/// stopped the decoder or nothing is stored to compare with.
[[nodiscard]] MemberCheck decodeAndCheck(Decoder decoder, PackedInput& in, DecodedOutput& out,
                                         const Expected& expected);

}  // namespace zorvek::inside
