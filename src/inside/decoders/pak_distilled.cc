/*
 * Decodes an LZ77 stream whose symbols come from one Huffman tree sent at its head. readTree()
 * loads and checks the tree and fills a look-up by the next ten bits; decodePakDistilled() then
 * loops over readSymbol(), puts bytes and matches into an 8 KiB window and gathers them in a batch
 * for the Sink. State holds the tree, look-up, window and batch, so its tree must be read before
 * the first symbol. A match's distance is a fixed prefix code plus extra bits, whose number
 * depends on how much output there is already.
 */
#include <array>
#include <memory>

#include "inside/decoders/arc_decoders.h"
#include "inside/decoders/decode_stream.h"

namespace zorvek::inside {
namespace {

using decoders::ByteSource;
using decoders::LsbBits;
using decoders::Sink;

// A full binary tree over symbols 0 to kLastSymbol has 315 leaves, hence 314 pairs or 628 values.
constexpr unsigned kMaxValues = 628;
constexpr unsigned kEndSymbol = 256;
// The longest match: 314 - 254 = 60 bytes.
constexpr unsigned kLastSymbol = 314;
constexpr unsigned kWindow = 8192;
constexpr unsigned kLookBits = 10;

// The fixed code of a distance's high six bits, as read (first bit first).
constexpr std::array<const char*, 64> kPrefixCodes{
    "000",      "0100",     "0010",     "0011",     "10000",    "01100",    "01010",    "01110",
    "10001",    "01101",    "01011",    "01111",    "101000",   "100100",   "101100",   "101010",
    "100110",   "101110",   "101001",   "100101",   "101101",   "101011",   "100111",   "101111",
    "1100000",  "1110000",  "1101000",  "1100100",  "1110100",  "1101100",  "1100010",  "1110010",
    "1101010",  "1100110",  "1110110",  "1101110",  "1100001",  "1110001",  "1101001",  "1100101",
    "1110101",  "1101101",  "1100011",  "1110011",  "1101011",  "1100111",  "1110111",  "1101111",
    "11110000", "11111000", "11110100", "11111100", "11110010", "11111010", "11110110", "11111110",
    "11110001", "11111001", "11110101", "11111101", "11110011", "11111011", "11110111", "11111111",
};

struct Prefix {
  std::uint8_t value;
  std::uint8_t bits;
};

// The next eight bits, first read in bit 0, to the prefix they start with.
constexpr std::array<Prefix, 256> kPrefixLook = [] {
  std::array<Prefix, 256> look{};
  for (unsigned value = 0; value < kPrefixCodes.size(); ++value) {
    unsigned pattern = 0;
    unsigned bits = 0;
    for (const char* c = kPrefixCodes[value]; *c != 0; ++c)
      pattern |= (*c == '1' ? 1U : 0U) << bits++;
    // The bits after the code may be anything, so each such slot gets the same entry: "0100" is
    // pattern 2 with 4 bits and fills 2, 18, 34 and so on to 242. The 64 codes together fill all
    // 256 slots.
    for (unsigned rest = 0; rest < (1U << (8 - bits)); ++rest)
      look[pattern | (rest << bits)] = {static_cast<std::uint8_t>(value),
                                        static_cast<std::uint8_t>(bits)};
  }
  return look;
}();

// A look-up entry: a symbol and its code length, or the pair reached.
struct Look {
  std::uint16_t value;
  std::uint8_t bits;
  bool leaf;
};

struct State {
  // values[k], values[k + 1]: the pair at k, for bit 0 and bit 1.
  std::array<std::uint16_t, kMaxValues> values{};
  // Values in use. A value below this is the index of another pair, one from it on is a symbol
  // plus count; the root is the last pair, at count - 2.
  unsigned count = 0;
  std::array<Look, 1U << kLookBits> look{};
  std::array<std::uint8_t, kWindow> window{};
  std::array<std::uint8_t, 4096> batch{};
};

// Returns null once the tree and its look-up are ready, else the fault. The head is a 16-bit count
// and an 8-bit width, then count values of that width.
const char* readTree(LsbBits& bits, State& state) {
  if (!bits.need(24)) return decoders::kEndsEarly;
  state.count = bits.peek(16);
  bits.drop(16);
  const unsigned width = bits.peek(8);
  bits.drop(8);
  if (state.count < 2 || state.count > kMaxValues || state.count % 2 != 0)
    return "distilled tree size out of range";
  if (width == 0 || width > 16) return "distilled tree value width out of range";
  for (unsigned i = 0; i < state.count; ++i) {
    if (!bits.need(width)) return decoders::kEndsEarly;
    const unsigned value = bits.peek(width);
    bits.drop(width);
    // An index must leave room for its pair's second value, and a symbol may not pass kLastSymbol:
    // with count 628 the last index is 626 and the last value 628 + 314 = 942. Pairs may still
    // point at each other in a circle, which readSymbol() catches.
    if (value < state.count ? value + 1 >= state.count : value - state.count > kLastSymbol)
      return "distilled tree value out of range";
    state.values[i] = static_cast<std::uint16_t>(value);
  }
  for (unsigned pattern = 0; pattern < state.look.size(); ++pattern) {
    unsigned node = state.count - 2;
    // Counts the code bits used and hides the reader of the same name. The limit of kLookBits also
    // ends the walk in a tree that loops.
    unsigned bits = 0;
    unsigned value = 0;
    do {
      value = state.values[node + ((pattern >> bits++) & 1U)];
      node = value;
    } while (value < state.count && bits < kLookBits);
    state.look[pattern] = value >= state.count
                              ? Look{static_cast<std::uint16_t>(value - state.count),
                                     static_cast<std::uint8_t>(bits), true}
                              : Look{static_cast<std::uint16_t>(value), kLookBits, false};
  }
  return nullptr;
}

// The next symbol, or -1 when the bits end; -2 when the tree loops.
int readSymbol(LsbBits& bits, const State& state) {
  // Fewer than ten bits may be left near the end, so this result is not tested; a leaf is taken
  // only if its whole code is available.
  bits.need(kLookBits);
  const Look look = state.look[bits.peek(kLookBits)];
  if (look.leaf && look.bits <= bits.available()) {
    bits.drop(look.bits);
    return look.value;
  }
  unsigned node = state.count - 2;
  unsigned walked = 0;
  if (!look.leaf && bits.available() >= kLookBits) {
    bits.drop(kLookBits);
    node = look.value;
    // The looked-up bits count as steps too, so a tree of few pairs that has reached no leaf in
    // ten bits is reported as looping.
    walked = kLookBits;
  }
  for (;;) {
    // A sound tree of count / 2 pairs is no deeper than that.
    if (walked++ > state.count / 2) return -2;
    if (!bits.need(1)) return -1;
    const unsigned value = state.values[node + bits.peek(1)];
    bits.drop(1);
    if (value >= state.count) return static_cast<int>(value - state.count);
    node = value;
  }
}

// Extra bits below a distance's prefix: more as the output grows.
unsigned extraBits(std::uint64_t produced) {
  // The 60 shifts the steps: one extra bit from 4 bytes of output on, seven from 4036 on. Seven
  // bits give distances up to 64 * 128 = 8192, the whole window.
  const std::uint64_t n = produced + 60;
  for (unsigned x = 12; x >= 6; --x)
    if (n >= (std::uint64_t{1} << x)) return x - 5;
  return 0;
}

}  // namespace

DecodeResult decodePakDistilled(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  ByteSource source(in);
  Sink sink(out, size);
  LsbBits bits(source);
  auto state = std::make_unique<State>();
  if (const char* fault = readTree(bits, *state)) return sink.damaged(fault);
  // Early distances can reach before the first byte and then copy spaces. The unsigned subtraction
  // wraps there, but kWindow is a power of two, so the index modulo kWindow stays right.
  state->window.fill(' ');
  std::uint64_t produced = 0;
  std::size_t fill = 0;
  const auto flush = [&] {
    const bool taken = sink.put(state->batch.data(), fill);
    fill = 0;
    return taken;
  };
  while (produced < size) {
    const int symbol = readSymbol(bits, *state);
    if (symbol == -2) return sink.damaged("distilled tree loops");
    if (symbol < 0 || symbol == static_cast<int>(kEndSymbol)) break;
    unsigned length = 1;
    if (symbol < 256) {
      state->window[produced % kWindow] = static_cast<std::uint8_t>(symbol);
    } else {
      // Symbol 257 is a match of 3 bytes, 314 one of 60.
      length = static_cast<unsigned>(symbol) - 254;
      bits.need(8);
      const Prefix prefix = kPrefixLook[bits.peek(8)];
      if (prefix.bits > bits.available()) break;
      bits.drop(prefix.bits);
      const unsigned extra = extraBits(produced);
      if (!bits.need(extra)) break;
      // Prefix 5 with three extra bits of value 6 gives (5 << 3 | 6) + 1 = 47.
      const unsigned distance = (prefix.value << extra | bits.peek(extra)) + 1;
      bits.drop(extra);
      // The bytes decoded before the fault are still in the batch, so they go out first.
      if (length > size - produced) {
        if (!flush()) return sink.stop();
        return sink.damaged(decoders::kPastSize);
      }
      // Byte by byte: a copy may overlap what it writes.
      for (unsigned i = 0; i < length; ++i)
        state->window[(produced + i) % kWindow] =
            state->window[(produced + i - distance) % kWindow];
    }
    for (unsigned i = 0; i < length; ++i)
      state->batch[fill++] = state->window[(produced + i) % kWindow];
    produced += length;
    // Keeps room for the longest match, so that the next symbol cannot run past the batch.
    if (fill + 64 > state->batch.size() && !flush()) return sink.stop();
  }
  if (!flush()) return sink.stop();
  return sink.finish();
}

}  // namespace zorvek::inside
