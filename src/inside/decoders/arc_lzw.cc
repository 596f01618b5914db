#include <array>
#include <memory>

#include "inside/decoders/arc_decoders.h"
#include "inside/decoders/decode_stream.h"
#include "inside/decoders/lzw_table.h"

namespace zorvek::inside {
namespace {

using decoders::ByteSource;
using decoders::Rle90;
using decoders::Sink;

constexpr unsigned kClear = 256;
constexpr unsigned kFirstFree = 257;
constexpr unsigned kStartWidth = 9;
constexpr unsigned kMaxEntries = 1U << 13;

// Codes come in groups of `width` bytes (eight codes); a change of width
// or a CLEAR throws away the rest of the group, as Unix compress reads.
class GroupedCodes {
 public:
  explicit GroupedCodes(ByteSource& source) : source_(source) {}

  /// The next code, or -1 at the end of the data.
  int next(unsigned width, bool regroup) {
    if (regroup || index_ == codes_) {
      group_.fill(0);
      const std::size_t n = source_.take(group_.data(), width);
      codes_ = static_cast<unsigned>(n * 8 / width);
      index_ = 0;
      width_ = width;
      if (codes_ == 0) return -1;
    }
    const unsigned bit = index_++ * width_;
    const std::uint32_t word = group_[bit / 8] | (group_[bit / 8 + 1] << 8U) |
                               (static_cast<std::uint32_t>(group_[bit / 8 + 2]) << 16U);
    return static_cast<int>((word >> (bit % 8)) & ((1U << width_) - 1));
  }

 private:
  ByteSource& source_;
  std::array<std::uint8_t, 16> group_{};
  unsigned codes_ = 0;
  unsigned index_ = 0;
  unsigned width_ = kStartWidth;
};

// Decodes the codes into strings and hands each to `emit`, which returns
// a fault (or nullptr to go on); a refusal of the output shows in the sink.
template <typename Emit>
DecodeResult decodeLzw(ByteSource& source, Sink& sink, unsigned maxWidth, Emit emit) {
  auto table = std::make_unique<decoders::LzwTable<kMaxEntries>>();
  const unsigned entries = 1U << maxWidth;
  GroupedCodes codes(source);
  unsigned width = kStartWidth;
  unsigned nextFree = kFirstFree;
  bool regroup = true;
  int previous = -1;
  while (!sink.full()) {
    if (nextFree >= (1U << width) && width < maxWidth) {
      ++width;
      regroup = true;
    }
    int code = codes.next(width, regroup);
    regroup = false;
    if (code < 0) break;
    if (code == static_cast<int>(kClear)) {
      // The entry that the code after CLEAR adds lands on 256 and is never
      // used; only a byte can follow.
      width = kStartWidth;
      nextFree = kFirstFree - 1;
      code = codes.next(width, true);
      if (code < 0) break;
      if (code >= 256) return sink.damaged(decoders::kNotDefined);
    }
    auto string = static_cast<unsigned>(code);
    bool extend = false;
    if (previous < 0) {
      if (code >= 256) return sink.damaged(decoders::kNotDefined);
    } else if (string >= nextFree) {
      if (string > nextFree || nextFree >= entries) return sink.damaged(decoders::kNotDefined);
      // The code being defined: the previous string and its own first byte.
      string = static_cast<unsigned>(previous);
      extend = true;
    }
    const std::size_t length = table->spell(string, extend);
    if (previous >= 0 && nextFree < entries) table->define(nextFree++, previous, table->text()[0]);
    previous = code;
    if (const char* fault = emit(table->text(), length)) return sink.damaged(fault);
    if (sink.stopped()) return sink.stop();
  }
  return sink.finish();
}

}  // namespace

DecodeResult decodeArcSquashed(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  ByteSource source(in);
  Sink sink(out, size);
  return decodeLzw(source, sink, 13, [&](const std::uint8_t* text, std::size_t length) {
    if (length > sink.left()) return decoders::kPastSize;
    sink.put(text, length);
    return static_cast<const char*>(nullptr);
  });
}

DecodeResult decodeArcCrunched8(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  ByteSource source(in);
  Sink sink(out, size);
  const int declared = source.next();
  if (declared < 0) return sink.finish();
  if (declared != 12) return sink.damaged("crunched data do not use 12-bit codes");
  Rle90 rle(sink);
  return decodeLzw(source, sink, 12, [&](const std::uint8_t* text, std::size_t length) {
    return rle.feed({text, length}) == Rle90::Step::Fault ? rle.fault() : nullptr;
  });
}

}  // namespace zorvek::inside
