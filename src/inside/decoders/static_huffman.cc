// LZ77 with static Huffman blocks: ARJ methods 1-3, -lh4- .. -lh7-, ZOO 2.
//
// A block is a 16-bit symbol count, then three canonical codes: the
// code-length code (19 symbols), the literal/length code (510) and the
// position code, then that many symbols. Literal/length symbol c < 256 is a
// byte; above, a match of c - 253 bytes whose position symbol p gives the
// distance 0 (p = 0) or 2^(p-1) plus p - 1 more bits, counted from the byte
// before. The streams have no end marker but the size, except that an
// empty block ends them (ZOO writes one; nobody else can).

#include <array>
#include <cstdint>
#include <memory>

#include "inside/decoders/bit_reader.h"
#include "inside/decoders/faults.h"
#include "inside/decoders/huffman_table.h"
#include "inside/decoders/lz_decoders.h"
#include "inside/decoders/sliding_window.h"

namespace zorvek::inside {
namespace {

using detail::BitReader;
using detail::HuffmanTable;
using detail::SlidingWindow;
using detail::TableBuild;

constexpr int kLengthSymbols = 19;    // NT
constexpr int kLiteralSymbols = 510;  // NC: 256 bytes + lengths 3..256
constexpr int kMaxPositions = 31;     // what a 5-bit count can state
constexpr int kLiteralBits = 9;       // CBIT
constexpr int kLengthCountBits = 5;   // TBIT

struct Scheme {
  int positionCountBits;  // PBIT: 4 (-lh4-, -lh5-, ZOO) or 5 (-lh6-, -lh7-, ARJ)
  int fill;               // the ring's first contents, or -1: no copy before the data
};

class StaticHuffmanDecoder {
 public:
  StaticHuffmanDecoder(PackedInput& in, DecodedOutput& out, std::uint64_t size, Scheme scheme)
      : in_(in), window_(out, size, scheme.fill), scheme_(scheme) {}

  DecodeResult run() {
    std::uint32_t left = 0;
    while (!window_.done()) {
      if (left == 0) {
        left = in_.bits(16);
        if (left == 0 || in_.overran()) return window_.damaged(detail::kEndsEarly);
        if (const char* fault = readTables()) return window_.damaged(fault);
      }
      --left;
      in_.refill();
      const int c = literals_.decode(in_);
      if (c < 0) return window_.damaged(detail::kNotInTable);
      if (c < 256) {
        if (!window_.literal(static_cast<std::uint8_t>(c))) return window_.stopped();
      } else {
        const int p = positions_.decode(in_);
        if (p < 0) return window_.damaged(detail::kNotInTable);
        std::uint32_t distance = 1;
        if (p > 0) distance += (1U << (p - 1)) + in_.bits(p - 1);
        if (auto end = window_.copyOrEnd(distance, static_cast<std::uint32_t>(c - 253)))
          return *end;
      }
      if (in_.overran()) return window_.damaged(detail::kEndsEarly);
    }
    return window_.complete();
  }

 private:
  // The lengths of a small code (the code-length code, the position code):
  // 3 bits, 7 extended by one for each further 1 bit.
  template <typename Table>
  const char* readSmall(Table& table, int symbols, int countBits, bool zeroRunAfterThird) {
    const int n = static_cast<int>(in_.bits(countBits));
    if (n == 0) {
      const auto v = static_cast<std::uint16_t>(in_.bits(countBits));
      if (v >= symbols) return detail::kSymbolOutOfRange;
      table.single(v);
      return nullptr;
    }
    if (n > symbols) return detail::kTooManyLengths;
    std::array<std::uint8_t, kMaxPositions> lengths{};
    int i = 0;
    while (i < n) {
      int len = static_cast<int>(in_.bits(3));
      if (len == 7) {
        while (in_.bit() == 1) {
          if (++len > detail::kLongestCode) return detail::kLengthTooLong;
        }
      }
      lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(len);
      if (zeroRunAfterThird && i == 3) i += static_cast<int>(in_.bits(2));
      if (in_.overran()) return detail::kEndsEarly;
    }
    if (table.build(std::span(lengths.data(), static_cast<std::size_t>(symbols))) !=
        TableBuild::Built) {
      return detail::kNotPrefix;
    }
    return nullptr;
  }

  const char* readLiterals() {
    const int n = static_cast<int>(in_.bits(kLiteralBits));
    if (n == 0) {
      const auto v = static_cast<std::uint16_t>(in_.bits(kLiteralBits));
      if (v >= kLiteralSymbols) return detail::kSymbolOutOfRange;
      literals_.single(v);
      return nullptr;
    }
    if (n > kLiteralSymbols) return detail::kTooManyLengths;
    std::array<std::uint8_t, kLiteralSymbols> lengths{};
    int i = 0;
    while (i < n) {
      in_.refill();
      const int c = lengthCode_.decode(in_);
      if (c < 0) return detail::kNotInTable;
      if (c <= 2) {
        // Runs of unused symbols: 1, 3 + 4 bits, 20 + 9 bits.
        const int run = c == 0   ? 1
                        : c == 1 ? 3 + static_cast<int>(in_.bits(4))
                                 : 20 + static_cast<int>(in_.bits(9));
        if (run > n - i) return detail::kTooManyLengths;
        i += run;
      } else {
        lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(c - 2);
      }
      if (in_.overran()) return detail::kEndsEarly;
    }
    if (literals_.build(lengths) != TableBuild::Built) return detail::kNotPrefix;
    return nullptr;
  }

  const char* readTables() {
    if (const char* f = readSmall(lengthCode_, kLengthSymbols, kLengthCountBits, true)) return f;
    if (const char* f = readLiterals()) return f;
    const int positionSymbols = (1 << scheme_.positionCountBits) - 1;
    if (const char* f = readSmall(positions_, positionSymbols, scheme_.positionCountBits, false)) {
      return f;
    }
    return in_.overran() ? detail::kEndsEarly : nullptr;
  }

  BitReader in_;
  SlidingWindow window_;
  Scheme scheme_;
  HuffmanTable<8, kLengthSymbols> lengthCode_;
  HuffmanTable<12, kLiteralSymbols> literals_;
  HuffmanTable<8, kMaxPositions> positions_;
};

DecodeResult decodeWith(PackedInput& packed, DecodedOutput& out, std::uint64_t size,
                        Scheme scheme) {
  if (size == 0) return DecodeResult{};
  auto decoder = std::make_unique<StaticHuffmanDecoder>(packed, out, size, scheme);
  return decoder->run();
}

}  // namespace

DecodeResult decodeArjLzh(PackedInput& packed, DecodedOutput& out, std::uint64_t size) {
  return decodeWith(packed, out, size, Scheme{5, -1});
}

DecodeResult decodeLh5(PackedInput& packed, DecodedOutput& out, std::uint64_t size) {
  return decodeWith(packed, out, size, Scheme{4, ' '});
}

DecodeResult decodeLh7(PackedInput& packed, DecodedOutput& out, std::uint64_t size) {
  return decodeWith(packed, out, size, Scheme{5, ' '});
}

DecodeResult decodeZooLzh(PackedInput& packed, DecodedOutput& out, std::uint64_t size) {
  return decodeWith(packed, out, size, Scheme{4, -1});
}

}  // namespace zorvek::inside
