// ARJ method 4: LZ77 whose lengths and positions are numbers with a unary
// prefix. A length number of k leading 1 bits (at most 7; the 0 that ends
// fewer is consumed) is 2^k - 1 plus k more bits; 0 means a literal byte
// follows, L > 0 a match of L + 2 bytes. Its position number has at most 4
// leading 1 bits and is 512 * (2^k - 1) plus 9 + k more bits; the copy
// starts that many bytes plus one back.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>

#include "inside/decoders/bit_reader.h"
#include "inside/decoders/faults.h"
#include "inside/decoders/lz_decoders.h"
#include "inside/decoders/sliding_window.h"

namespace zorvek::inside {
namespace {

using detail::BitReader;
using detail::SlidingWindow;

// Leading 1 bits of the reader's next bits, at most `most`, with the ending
// 0 consumed when fewer.
int unaryPrefix(BitReader& in, int most) {
  const int ones = std::min(std::countl_one(static_cast<std::uint8_t>(in.peek(8))), most);
  in.skip(ones < most ? ones + 1 : ones);
  return ones;
}

struct State {
  State(PackedInput& packed, DecodedOutput& out, std::uint64_t size)
      : in(packed), window(out, size, -1) {}
  BitReader in;
  SlidingWindow window;
};

}  // namespace

DecodeResult decodeArjFast(PackedInput& packed, DecodedOutput& out, std::uint64_t size) {
  if (size == 0) return DecodeResult{};
  auto state = std::make_unique<State>(packed, out, size);
  BitReader& in = state->in;
  SlidingWindow& window = state->window;
  while (!window.done()) {
    in.refill();
    int k = unaryPrefix(in, 7);
    const std::uint32_t length = (1U << k) - 1 + in.bits(k);
    if (length == 0) {
      if (!window.literal(static_cast<std::uint8_t>(in.bits(8)))) return window.stopped();
    } else {
      in.refill();
      k = unaryPrefix(in, 4);
      const std::uint32_t position = 512U * ((1U << k) - 1) + in.bits(9 + k);
      if (auto end = window.copyOrEnd(position + 1, length + 2)) return *end;
    }
    if (in.overran()) return window.damaged(detail::kEndsEarly);
  }
  return window.complete();
}

}  // namespace zorvek::inside
