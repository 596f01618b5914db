#include <array>
#include <memory>

#include "inside/decoders/arc_decoders.h"
#include "inside/decoders/decode_stream.h"

namespace zorvek::inside {
namespace {

using decoders::ByteSource;
using decoders::Rle90;
using decoders::Sink;

constexpr unsigned kSlots = 4096;
constexpr std::uint16_t kNone = 0xFFFF;
// The 256 bytes and 3840 strings fill the table; it never clears.
constexpr unsigned kStrings = kSlots - 256;
constexpr unsigned kProbeStep = 101;

enum class Hash : std::uint8_t { Old, New };

// The code of a string is the slot its encoder hashed it to, so the
// decoder fills its table with the same hash and the same probing.
class SlotTable {
 public:
  explicit SlotTable(Hash hash) : hash_(hash) {
    predecessor_.fill(kNone);
    for (unsigned byte = 0; byte < 256; ++byte) insert(kNone, static_cast<std::uint8_t>(byte));
  }

  void insert(unsigned predecessor, std::uint8_t follower) {
    unsigned slot = hashOf(predecessor, follower);
    if (used_[slot]) {
      // To the end of the chain of that hash (links always point to slots
      // taken later, so the chain ends), then the next free slot from 101
      // further on; one is always free while strings are added.
      for (unsigned steps = 0; next_[slot] != 0 && steps < kSlots; ++steps) slot = next_[slot];
      unsigned open = (slot + kProbeStep) % kSlots;
      while (used_[open]) open = (open + 1) % kSlots;
      next_[slot] = static_cast<std::uint16_t>(open);
      slot = open;
    }
    used_[slot] = true;
    next_[slot] = 0;
    predecessor_[slot] = static_cast<std::uint16_t>(predecessor);
    follower_[slot] = follower;
  }

  [[nodiscard]] bool used(unsigned slot) const { return used_[slot]; }

  /// Spells the string of `slot` into text() (to its end, `tail` appended
  /// when >= 0); its length, or 0 when the predecessors loop.
  std::size_t spell(unsigned slot, int tail) {
    std::size_t at = text_.size();
    if (tail >= 0) text_[--at] = static_cast<std::uint8_t>(tail);
    for (;;) {
      if (at == 0) return 0;
      text_[--at] = follower_[slot];
      if (predecessor_[slot] == kNone) break;
      slot = predecessor_[slot];
    }
    start_ = at;
    return text_.size() - at;
  }
  [[nodiscard]] const std::uint8_t* text() const { return text_.data() + start_; }

 private:
  [[nodiscard]] unsigned hashOf(unsigned predecessor, unsigned follower) const {
    const std::uint32_t sum = (predecessor + follower) & 0xFFFFU;
    if (hash_ == Hash::New) return (sum * 15073U) & 0x0FFFU;
    const std::uint64_t key = (sum | 0x0800U) & 0xFFFFU;
    return static_cast<unsigned>((key * key >> 6U) & 0x0FFFU);
  }

  Hash hash_;
  std::array<bool, kSlots> used_{};
  std::array<std::uint8_t, kSlots> follower_{};
  std::array<std::uint16_t, kSlots> predecessor_{};
  std::array<std::uint16_t, kSlots> next_{};
  // A string is at most as long as the slots, plus the byte appended.
  std::array<std::uint8_t, kSlots + 1> text_{};
  std::size_t start_ = 0;
};

// Two 12-bit codes in three bytes, high nibble first.
class PairedCodes {
 public:
  explicit PairedCodes(ByteSource& source) : source_(source) {}
  int next() {
    if (half_) {
      half_ = false;
      const int low = source_.next();
      return low < 0 ? -1 : ((held_ & 0x0F) << 8) | low;
    }
    const int high = source_.next();
    if (high < 0) return -1;
    held_ = source_.next();
    if (held_ < 0) return -1;
    half_ = true;
    return (high << 4) | (held_ >> 4);
  }

 private:
  ByteSource& source_;
  int held_ = 0;
  bool half_ = false;
};

template <typename Emit>
DecodeResult decodeOldCrunch(ByteSource& source, Sink& sink, Hash hash, Emit emit) {
  auto table = std::make_unique<SlotTable>(hash);
  PairedCodes codes(source);
  int previous = -1;
  std::uint8_t first = 0;
  unsigned added = 0;
  while (!sink.full()) {
    const int code = codes.next();
    if (code < 0) break;
    std::size_t length = 0;
    if (table->used(static_cast<unsigned>(code))) {
      length = table->spell(static_cast<unsigned>(code), -1);
    } else {
      // Not yet in the table: the previous string plus its first byte.
      if (previous < 0) return sink.damaged(decoders::kNotDefined);
      length = table->spell(static_cast<unsigned>(previous), first);
    }
    if (length == 0) return sink.damaged("crunched strings loop");
    const std::uint8_t* text = table->text();
    if (previous >= 0 && added < kStrings) {
      table->insert(static_cast<unsigned>(previous), text[0]);
      ++added;
    }
    first = text[0];
    previous = code;
    if (const char* fault = emit(text, length)) return sink.damaged(fault);
    if (sink.stopped()) return sink.stop();
  }
  return sink.finish();
}

DecodeResult plain(PackedInput& in, DecodedOutput& out, std::uint64_t size, Hash hash) {
  ByteSource source(in);
  Sink sink(out, size);
  return decodeOldCrunch(source, sink, hash, [&](const std::uint8_t* text, std::size_t length) {
    if (length > sink.left()) return decoders::kPastSize;
    sink.put(text, length);
    return static_cast<const char*>(nullptr);
  });
}

DecodeResult runLength(PackedInput& in, DecodedOutput& out, std::uint64_t size, Hash hash) {
  ByteSource source(in);
  Sink sink(out, size);
  Rle90 rle(sink);
  return decodeOldCrunch(source, sink, hash, [&](const std::uint8_t* text, std::size_t length) {
    return rle.feed({text, length}) == Rle90::Step::Fault ? rle.fault() : nullptr;
  });
}

}  // namespace

DecodeResult decodeArcCrunched5(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  return plain(in, out, size, Hash::Old);
}

DecodeResult decodeArcCrunched6(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  return runLength(in, out, size, Hash::Old);
}

DecodeResult decodeArcCrunched7(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  return runLength(in, out, size, Hash::New);
}

}  // namespace zorvek::inside
