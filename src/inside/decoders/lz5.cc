// -lz5-: a 4 KiB ring with fixed first contents, written from 4096 - 18 on.
// A flag byte leads each eight commands, least significant bit first: 1 is
// a literal byte, 0 two bytes b0 b1 naming ring position
// b0 + ((b1 & 0xF0) << 4) and a copy of (b1 & 0x0F) + 3 bytes from there.

#include <array>
#include <cstdint>
#include <memory>

#include "inside/decoders/faults.h"
#include "inside/decoders/lz_decoders.h"
#include "inside/decoders/small_ring.h"

namespace zorvek::inside {
namespace {

constexpr std::uint32_t kRing = 4096;

// 13 copies of each byte value, the values up, the values down, 128 zeros,
// 110 spaces and (left as they are) 18 zeros.
void firstContents(std::array<std::uint8_t, kRing>& ring) {
  std::size_t at = 0;
  for (int v = 0; v < 256; ++v) {
    for (int i = 0; i < 13; ++i) ring[at++] = static_cast<std::uint8_t>(v);
  }
  for (int v = 0; v < 256; ++v) ring[at++] = static_cast<std::uint8_t>(v);
  for (int v = 255; v >= 0; --v) ring[at++] = static_cast<std::uint8_t>(v);
  at += 128;
  for (int i = 0; i < 110; ++i) ring[at++] = ' ';
}

// Bytes pulled from the input a buffer at a time.
class ByteReader {
 public:
  explicit ByteReader(PackedInput& in) : in_(in) {}
  /// The next byte, or -1 past the end.
  int next() {
    if (at_ == len_) {
      at_ = 0;
      len_ = in_.read(buffer_);
      if (len_ == 0) return -1;
    }
    return buffer_[at_++];
  }

 private:
  PackedInput& in_;
  std::array<std::uint8_t, 16384> buffer_{};
  std::size_t at_ = 0;
  std::size_t len_ = 0;
};

struct State {
  State(PackedInput& packed, DecodedOutput& out, std::uint64_t size)
      : in(packed), ring(out, size, kRing - 18) {
    firstContents(this->ring.ring());
  }
  ByteReader in;
  detail::SmallRing<kRing> ring;
};

}  // namespace

DecodeResult decodeLz5(PackedInput& packed, DecodedOutput& out, std::uint64_t size) {
  if (size == 0) return DecodeResult{};
  auto state = std::make_unique<State>(packed, out, size);
  ByteReader& in = state->in;
  auto& ring = state->ring;
  while (!ring.done()) {
    const int flags = in.next();
    if (flags < 0) return ring.damaged(detail::kEndsEarly);
    for (int bit = 0; bit < 8 && !ring.done(); ++bit) {
      bool ok = true;
      if ((flags >> bit) & 1) {
        const int byte = in.next();
        if (byte < 0) return ring.damaged(detail::kEndsEarly);
        ok = ring.put(static_cast<std::uint8_t>(byte));
      } else {
        const int b0 = in.next();
        const int b1 = in.next();
        if (b1 < 0) return ring.damaged(detail::kEndsEarly);
        const auto from = static_cast<std::uint32_t>(b0 + ((b1 & 0xF0) << 4));
        ok = ring.copy(from, static_cast<std::uint32_t>((b1 & 0x0F) + 3));
      }
      if (!ok) return ring.stopped();
    }
  }
  return ring.complete();
}

}  // namespace zorvek::inside
