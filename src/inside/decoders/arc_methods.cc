/*
 * Maps the method number of an ARC, PAK or ZOO member to its decoder, with a table for ARC and PAK
 * and a switch for ZOO.
 */
#include <array>

#include "inside/decoders/arc_decoders.h"
#include "inside/decoders/lz_decoders.h"

namespace zorvek::inside {
namespace {

// A name with a null decoder marks a method that is known but not decoded; entry 0 has neither and
// answers like a number past the table.
struct ArcMethod {
  std::string_view name;
  Decoder decoder;
};

// Indexed by the method byte. 10 is also ARC 7's "trimmed"; neither that
// nor PAK's crushing is decoded.
constexpr std::array<ArcMethod, 12> kArcMethods{{
    {"", nullptr},
    {"stored", decodeStored},
    {"stored", decodeStored},
    {"packed", decodeArcPacked},
    {"squeezed", decodeArcSqueezed},
    {"crunched", decodeArcCrunched5},
    {"crunched", decodeArcCrunched6},
    {"crunched", decodeArcCrunched7},
    {"crunched", decodeArcCrunched8},
    {"squashed", decodeArcSquashed},
    {"crushed", nullptr},
    {"distilled", decodePakDistilled},
}};

}  // namespace

Decoder arcDecoder(unsigned method) noexcept {
  // The bound is tested first because operator[] does not check it; 11 is the last valid index.
  return method < kArcMethods.size() ? kArcMethods[method].decoder : nullptr;
}

std::string_view arcMethodName(unsigned method) noexcept {
  return method < kArcMethods.size() ? kArcMethods[method].name : std::string_view{};
}

Decoder zooDecoder(unsigned method) noexcept {
  switch (method) {
    case 0:
      return decodeStored;
    case 1:
      return decodeZooLzw;
    case 2:
      return decodeZooLzh;
    default:
      return nullptr;
  }
}

}  // namespace zorvek::inside
