// The LZ77 decoders of ARJ, the LHA family and ZOO under libFuzzer. Input:
// a decoder byte, a stated size (3 bytes, up to 1 MiB), then the packed
// bytes. Each stream is decoded twice, once whole and once served a few
// bytes a read: both must end alike with the same bytes, never more than
// the size, and a Damaged end must say why.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "inside/codec.h"
#include "inside/decoders/lz_decoders.h"

namespace {

using zorvek::inside::DecodedOutput;
using zorvek::inside::DecodeResult;
using zorvek::inside::MemberDecoder;
using zorvek::inside::PackedInput;

constexpr std::array<MemberDecoder, 8> kDecoders{
    zorvek::inside::decodeArjLzh, zorvek::inside::decodeArjFast, zorvek::inside::decodeLh5,
    zorvek::inside::decodeLh7,    zorvek::inside::decodeZooLzh,  zorvek::inside::decodeLh1,
    zorvek::inside::decodeLzs,    zorvek::inside::decodeLz5};

class Pieces final : public PackedInput {
 public:
  Pieces(std::span<const std::uint8_t> bytes, std::size_t most) : bytes_(bytes), most_(most) {}
  std::size_t read(std::span<std::uint8_t> into) override {
    step_ = step_ % most_ + 1;
    const std::size_t n = std::min({into.size(), bytes_.size() - at_, step_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
    at_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t most_;
  std::size_t at_ = 0;
  std::size_t step_ = 0;
};

// Keeps a running hash of what it is given, refusing past `limit` bytes.
class Hashed final : public DecodedOutput {
 public:
  explicit Hashed(std::uint64_t limit) : limit_(limit) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) __builtin_trap();  // a decoder never hands nothing
    if (bytes.size() > limit_ - count_) return false;
    for (const std::uint8_t b : bytes) hash_ = (hash_ ^ b) * 0x100000001B3ULL;
    count_ += bytes.size();
    return true;
  }
  std::uint64_t hash_ = 0xCBF29CE484222325ULL;
  std::uint64_t count_ = 0;

 private:
  std::uint64_t limit_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const MemberDecoder decode = kDecoders[data[0] % kDecoders.size()];
  const std::uint64_t stated =
      (data[1] | (data[2] << 8U) | (std::uint64_t{data[3]} << 16U)) & 0xFFFFF;
  const std::span<const std::uint8_t> packed(data + 4, size - 4);
  // Some runs with an output that refuses part of the way.
  const std::uint64_t limit = (data[0] & 0x80) != 0 ? stated / 2 : UINT64_MAX;

  Hashed whole(limit);
  Pieces all(packed, packed.size() + 1);
  const DecodeResult a = decode(all, whole, stated);
  Hashed trickled(limit);
  Pieces few(packed, 5);
  const DecodeResult b = decode(few, trickled, stated);

  if (a.end != b.end || a.fault != b.fault || a.produced != b.produced) __builtin_trap();
  if (whole.hash_ != trickled.hash_ || whole.count_ != a.produced) __builtin_trap();
  if (a.produced > stated) __builtin_trap();
  switch (a.end) {
    case DecodeResult::End::Complete:
      if (a.produced != stated || !a.fault.empty()) __builtin_trap();
      break;
    case DecodeResult::End::Damaged:
      if (a.fault.empty()) __builtin_trap();
      break;
    case DecodeResult::End::Stopped:
      if (!a.fault.empty() || limit == UINT64_MAX) __builtin_trap();
      break;
  }
  return 0;
}
