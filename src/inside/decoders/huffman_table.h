#pragma once

// Canonical Huffman codes of at most 16 bits, decoded by table: the first
// kRootBits bits of the stream index the root table; longer codes go on to a
// 16 - kRootBits bit second-level table of their prefix.

#include <array>
#include <cstdint>
#include <span>

#include "inside/decoders/bit_reader.h"

namespace zorvek::inside::detail {

struct HuffmanEntry {
  std::uint16_t value = 0;  // the symbol, or the first entry of a second-level table
  std::uint8_t bits = 0;    // code length (0 with a symbol: the table's single value)
  std::uint8_t kind = 0;    // kInvalid, kSymbol, kLink
};

inline constexpr std::uint8_t kInvalid = 0;
inline constexpr std::uint8_t kSymbol = 1;
inline constexpr std::uint8_t kLink = 2;
inline constexpr int kLongestCode = 16;

enum class TableBuild : std::uint8_t { Built, NotPrefix };

/// Builds the decoding table of code lengths (0 = unused) of lengths.size()
/// symbols, or says the lengths over-subscribe the code space. Incomplete
/// codes are accepted; their unused codes decode as invalid.
TableBuild buildHuffman(std::span<const std::uint8_t> lengths, int rootBits,
                        std::span<HuffmanEntry> table);

template <int kRootBits, int kMaxSymbols>
class HuffmanTable {
 public:
  static constexpr int kSubBits = kLongestCode - kRootBits;
  static constexpr std::size_t kSize =
      (std::size_t{1} << kRootBits) + (static_cast<std::size_t>(kMaxSymbols) << kSubBits);

  [[nodiscard]] TableBuild build(std::span<const std::uint8_t> lengths) {
    return buildHuffman(lengths, kRootBits, entries_);
  }
  /// Every lookup yields `value` and consumes no bits.
  void single(std::uint16_t value) {
    for (std::size_t i = 0; i < (std::size_t{1} << kRootBits); ++i) {
      entries_[i] = HuffmanEntry{value, 0, kSymbol};
    }
  }
  /// Decodes one symbol; -1 for a code that is not in the table. The reader
  /// must hold at least 16 bits (refill() first).
  [[nodiscard]] int decode(BitReader& in) const {
    const std::uint32_t top = in.peek(kLongestCode);
    HuffmanEntry e = entries_[top >> kSubBits];
    if (e.kind == kLink) {
      e = entries_[e.value + (top & ((1U << kSubBits) - 1))];
    }
    if (e.kind != kSymbol) return -1;
    in.skip(e.bits);
    return e.value;
  }

 private:
  std::array<HuffmanEntry, kSize> entries_{};
};

}  // namespace zorvek::inside::detail
