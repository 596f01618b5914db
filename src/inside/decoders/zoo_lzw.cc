/*
 * Decodes LZW codes of 9 to 13 bits into the Sink. Each code's string is spelled straight into
 * space reserved there, and its first byte, added to the string before it, defines the next free
 * entry. Code 256 starts the table afresh, 257 ends the stream.
 */
#include <memory>

#include "inside/decoders/arc_decoders.h"
#include "inside/decoders/decode_stream.h"
#include "inside/decoders/lzw_table.h"

namespace zorvek::inside {
namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kStartWidth = 9;
constexpr unsigned kMaxWidth = 13;
// One entry more than 13 bits can name: the decoder may define entry 8192
// just before the encoder's CLEAR.
constexpr unsigned kEntries = (1U << kMaxWidth) + 1;

}  // namespace

DecodeResult decodeZooLzw(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  decoders::ByteSource source(in);
  decoders::Sink sink(out, size);
  decoders::LsbBits bits(source);
  auto table = std::make_unique<decoders::LzwTable<kEntries>>();
  unsigned width = kStartWidth;
  unsigned nextFree = kFirstFree;
  int previous = -1;
  const auto read = [&]() -> int {
    if (!bits.need(width)) return -1;
    const auto code = static_cast<int>(bits.peek(width));
    bits.drop(width);
    return code;
  };
  while (!sink.full()) {
    int code = read();
    if (code < 0 || code == static_cast<int>(kEnd)) break;
    bool define = previous >= 0;
    if (code == static_cast<int>(kClear)) {
      // The old entries stay in the table, but with nextFree reset their codes count as undefined.
      width = kStartWidth;
      nextFree = kFirstFree;
      code = read();
      if (code < 0 || code == static_cast<int>(kEnd)) break;
      define = false;
    }
    auto string = static_cast<unsigned>(code);
    bool extend = false;
    if (!define) {
      // With no string before it, a code can only be a plain byte; a second CLEAR in a row is
      // damage too.
      if (code >= 256) return sink.damaged(decoders::kNotDefined);
    } else if (string >= nextFree) {
      if (string > nextFree || nextFree >= kEntries) return sink.damaged(decoders::kNotDefined);
      // The code being defined: the previous string and its own first byte.
      string = static_cast<unsigned>(previous);
      extend = true;
    }
    const std::size_t length = table->length(string) + (extend ? 1 : 0);
    if (length > sink.left()) return sink.damaged(decoders::kPastSize);
    std::uint8_t* const text = sink.reserve(length + decoders::LzwTable<kEntries>::kSlack);
    if (text == nullptr) return sink.stop();
    sink.commit(table->spell(string, extend, text));
    // When entry 8192 is taken the table is full and stays as it is until a CLEAR.
    if (define && nextFree < kEntries) {
      table->define(nextFree++, previous, text[0]);
      // Defining entry 511 makes nextFree 512, so the next code has 10 bits.
      if (nextFree >= (1U << width) && width < kMaxWidth) ++width;
    }
    // The code as read, not `string`: after an extended string it names the entry just defined.
    previous = code;
  }
  return sink.finish();
}

}  // namespace zorvek::inside
