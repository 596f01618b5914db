// -lzs-: a 2 KiB ring of spaces, written from 2048 - 17 on. Each command is
// one bit: 1 and a literal byte, or 0, an 11-bit ring position and a 4-bit
// length, copying length + 2 bytes from that position.

#include <cstdint>
#include <memory>

#include "inside/decoders/bit_reader.h"
#include "inside/decoders/faults.h"
#include "inside/decoders/lz_decoders.h"
#include "inside/decoders/small_ring.h"

namespace zorvek::inside {
namespace {

constexpr std::uint32_t kRing = 2048;

struct State {
  State(PackedInput& packed, DecodedOutput& out, std::uint64_t size)
      : in(packed), ring(out, size, kRing - 17) {
    this->ring.ring().fill(' ');
  }
  detail::BitReader in;
  detail::SmallRing<kRing> ring;
};

}  // namespace

DecodeResult decodeLzs(PackedInput& packed, DecodedOutput& out, std::uint64_t size) {
  if (size == 0) return DecodeResult{};
  auto state = std::make_unique<State>(packed, out, size);
  detail::BitReader& in = state->in;
  auto& ring = state->ring;
  while (!ring.done()) {
    in.refill();
    bool ok = true;
    if (in.bits(1) == 1) {
      ok = ring.put(static_cast<std::uint8_t>(in.bits(8)));
    } else {
      const std::uint32_t from = in.bits(11);
      ok = ring.copy(from, in.bits(4) + 2);
    }
    if (!ok) return ring.stopped();
    if (in.overran()) return ring.damaged(detail::kEndsEarly);
  }
  return ring.complete();
}

}  // namespace zorvek::inside
