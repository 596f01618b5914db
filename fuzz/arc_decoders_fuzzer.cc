// The ARC, PAK and ZOO decoders (src/inside/decoders) over arbitrary packed
// bytes. The first byte picks the decoder, the next three the stated size
// (up to 16 MB, so that sizes far past the data are tried) and how the output
// behaves; the rest is the packed data, handed out in pieces of a size the
// input chooses.
//
// Beyond "no crash", every input must satisfy:
// - a Complete decode produced exactly the stated size, and no decode more;
// - produced counts exactly the bytes the output took;
// - Damaged has a fault, the other ends none;
// - the same input gives the same bytes twice.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "inside/codec.h"
#include "inside/decoders/arc_decoders.h"

namespace {

using zorvek::fuzz::check;

using zorvek::inside::DecodedOutput;
using zorvek::inside::DecodeResult;
using zorvek::inside::PackedInput;

class PieceInput final : public PackedInput {
 public:
  PieceInput(std::span<const std::uint8_t> bytes, std::size_t piece)
      : bytes_(bytes), piece_(piece) {}
  std::size_t read(std::span<std::uint8_t> into) override {
    const std::size_t n = std::min({into.size(), piece_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
    at_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// Keeps a digest of what it took, refuses past `limit`.
class DigestOutput final : public DecodedOutput {
 public:
  explicit DigestOutput(std::uint64_t limit) : limit_(limit) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    check(!bytes.empty(), "an empty write");
    if (bytes.size() > limit_ - taken_) return false;
    for (const std::uint8_t byte : bytes) digest_ = (digest_ ^ byte) * 0x100000001B3ULL;
    taken_ += bytes.size();
    return true;
  }
  std::uint64_t taken_ = 0;
  std::uint64_t digest_ = 0xCBF29CE484222325ULL;

 private:
  std::uint64_t limit_;
};

constexpr std::array<zorvek::inside::Decoder, 10> kDecoders{
    zorvek::inside::decodeStored,       zorvek::inside::decodeArcPacked,
    zorvek::inside::decodeArcSqueezed,  zorvek::inside::decodeArcCrunched5,
    zorvek::inside::decodeArcCrunched6, zorvek::inside::decodeArcCrunched7,
    zorvek::inside::decodeArcCrunched8, zorvek::inside::decodeArcSquashed,
    zorvek::inside::decodeZooLzw,       zorvek::inside::decodePakDistilled,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const zorvek::inside::Decoder decode = kDecoders[data[0] % kDecoders.size()];
  // Bits 0-23 of the stated size: mostly near the data's own size.
  const std::uint64_t stated = (data[1] | (data[2] << 8U)) << ((data[3] & 3U) * 4U);
  const std::uint64_t limit = (data[3] & 4U) != 0 ? stated / 2 : UINT64_MAX;
  const std::size_t piece = (data[3] & 8U) != 0 ? 1U + (data[3] >> 4U) : 65536U;
  const std::span<const std::uint8_t> packed(data + 4, size - 4);

  std::array<std::uint64_t, 2> digests{};
  for (std::uint64_t& digest : digests) {
    PieceInput in(packed, piece);
    DigestOutput out(limit);
    const DecodeResult result = decode(in, out, stated);
    check(result.produced == out.taken_, "produced differs from the bytes taken");
    check(result.produced <= stated, "more than the stated size");
    check(result.end != DecodeResult::End::Complete || result.produced == stated,
          "Complete short of the stated size");
    check((result.end == DecodeResult::End::Damaged) == !result.fault.empty(),
          "a fault without Damaged, or Damaged without one");
    digest = out.digest_ ^ result.produced;
  }
  check(digests[0] == digests[1], "two runs differ");
  return 0;
}
