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
using Table = decoders::LzwTable<kMaxEntries>;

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

// Decodes the codes into strings, each spelled straight into the room
// that `target` gives: see DirectTarget and RunLengthTarget.
template <typename Target>
DecodeResult decodeLzw(ByteSource& source, Target& target, unsigned maxWidth) {
  auto table = std::make_unique<Table>();
  const unsigned entries = 1U << maxWidth;
  GroupedCodes codes(source);
  unsigned width = kStartWidth;
  unsigned nextFree = kFirstFree;
  bool regroup = true;
  int previous = -1;
  while (!target.done()) {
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
      if (code >= 256) return target.end(decoders::kNotDefined);
    }
    auto string = static_cast<unsigned>(code);
    bool extend = false;
    if (previous < 0) {
      if (code >= 256) return target.end(decoders::kNotDefined);
    } else if (string >= nextFree) {
      if (string > nextFree || nextFree >= entries) return target.end(decoders::kNotDefined);
      // The code being defined: the previous string and its own first byte.
      string = static_cast<unsigned>(previous);
      extend = true;
    }
    std::uint8_t* const text = target.reserve(table->length(string) + (extend ? 1 : 0));
    if (text == nullptr) return target.end(nullptr);
    target.commit(table->spell(string, extend, text));
    if (previous >= 0 && nextFree < entries) table->define(nextFree++, previous, text[0]);
    previous = code;
  }
  return target.end(nullptr);
}

// Strings go straight to the sink (squashed data have no run-length stage).
class DirectTarget {
 public:
  explicit DirectTarget(Sink& sink) : sink_(sink) {}
  [[nodiscard]] bool done() const { return sink_.full(); }
  std::uint8_t* reserve(std::size_t length) {
    if (length > sink_.left()) {
      fault_ = decoders::kPastSize;
      return nullptr;
    }
    return sink_.reserve(length + Table::kSlack);
  }
  void commit(std::size_t length) { sink_.commit(length); }
  DecodeResult end(const char* fault) {
    if (fault == nullptr) fault = fault_;
    if (fault != nullptr) return sink_.damaged(fault);
    return sink_.stopped() ? sink_.stop() : sink_.finish();
  }

 private:
  Sink& sink_;
  const char* fault_ = nullptr;
};

// Strings gather in a batch that goes through the run-length stage at
// once. A fault of the codes counts only if the bytes before it fall short
// of the size.
class RunLengthTarget {
 public:
  explicit RunLengthTarget(Sink& sink) : sink_(sink), rle_(sink) {}
  [[nodiscard]] bool done() const { return step_ != Rle90::Step::More; }
  std::uint8_t* reserve(std::size_t length) {
    if (length + Table::kSlack > batch_.size() - fill_ && !feed()) return nullptr;
    return batch_.data() + fill_;
  }
  void commit(std::size_t length) {
    fill_ += length;
    if (fill_ >= kFeedAt) feed();
  }
  DecodeResult end(const char* fault) {
    if (step_ == Rle90::Step::More) feed();
    if (step_ == Rle90::Step::More && fault != nullptr) return sink_.damaged(fault);
    return decoders::endOf(step_, rle_, sink_);
  }

 private:
  static constexpr std::size_t kFeedAt = 16384;
  bool feed() {
    step_ = rle_.feed({batch_.data(), fill_});
    fill_ = 0;
    return step_ == Rle90::Step::More;
  }

  Sink& sink_;
  Rle90 rle_;
  Rle90::Step step_ = Rle90::Step::More;
  std::size_t fill_ = 0;
  std::array<std::uint8_t, kFeedAt + Table::kLongest + Table::kSlack> batch_{};
};

}  // namespace

DecodeResult decodeArcSquashed(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  ByteSource source(in);
  Sink sink(out, size);
  DirectTarget target(sink);
  return decodeLzw(source, target, 13);
}

DecodeResult decodeArcCrunched8(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  ByteSource source(in);
  Sink sink(out, size);
  const int declared = source.next();
  if (declared < 0) return sink.finish();
  if (declared != 12) return sink.damaged("crunched data do not use 12-bit codes");
  auto target = std::make_unique<RunLengthTarget>(sink);
  return decodeLzw(source, *target, 12);
}

}  // namespace zorvek::inside
