// -lh1-: LZSS over a 4 KiB window of spaces, its symbols in an adaptive
// Huffman code. Symbols 0..255 are bytes, 256..313 matches of s - 253 bytes;
// a match's position is an upper 6 bits in a fixed prefix code and 6 raw
// lower bits, the copy starting that many bytes plus one back.
//
// The code's tree keeps its 627 nodes in slots sorted by frequency, the
// children of an internal node in two adjacent slots, the root in the last.

#include <array>
#include <cstdint>
#include <memory>

#include "inside/decoders/bit_reader.h"
#include "inside/decoders/faults.h"
#include "inside/decoders/lz_decoders.h"
#include "inside/decoders/sliding_window.h"

namespace zorvek::inside {
namespace {

using detail::BitReader;
using detail::SlidingWindow;

constexpr int kSymbols = 314;
constexpr int kNodes = 2 * kSymbols - 1;  // 627
constexpr int kRoot = kNodes - 1;
constexpr std::uint32_t kRebuildAt = 0x8000;

class AdaptiveTree {
 public:
  AdaptiveTree() {
    for (int i = 0; i < kSymbols; ++i) {
      freq_[i] = 1;
      child_[i] = slot(i + kNodes);  // a leaf: its symbol, offset by kNodes
      parent_[i + kNodes] = slot(i);
    }
    for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
      freq_[j] = slot(freq_[i] + freq_[i + 1]);
      child_[j] = slot(i);
      parent_[i] = parent_[i + 1] = slot(j);
    }
    freq_[kNodes] = 0xFFFF;  // the slot after the root stops every search
    parent_[kRoot] = 0;
  }

  /// Walks from the root one bit per level; the tree is then updated.
  int decode(BitReader& in) {
    int node = child_[kRoot];
    while (node < kNodes) {
      node = child_[node + static_cast<int>(in.bit())];
    }
    const int symbol = node - kNodes;
    update(symbol);
    return symbol;
  }

 private:
  static std::uint16_t slot(int v) { return static_cast<std::uint16_t>(v); }

  void update(int symbol) {
    if (freq_[kRoot] == kRebuildAt) rebuild();
    int c = parent_[symbol + kNodes];
    while (true) {
      const std::uint16_t k = ++freq_[c];
      if (k > freq_[c + 1]) {
        int l = c + 1;
        while (k > freq_[l + 1]) ++l;
        freq_[c] = freq_[l];
        freq_[l] = k;
        const int i = child_[c];
        parent_[i] = slot(l);
        if (i < kNodes) parent_[i + 1] = slot(l);
        const int j = child_[l];
        child_[l] = slot(i);
        parent_[j] = slot(c);
        if (j < kNodes) parent_[j + 1] = slot(c);
        child_[c] = slot(j);
        c = l;
      }
      if (c == kRoot) break;
      c = parent_[c];
    }
  }

  void rebuild() {
    int j = 0;
    for (int i = 0; i < kNodes; ++i) {
      if (child_[i] >= kNodes) {
        freq_[j] = slot((freq_[i] + 1) / 2);
        child_[j] = child_[i];
        ++j;
      }
    }
    for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
      const auto f = slot(freq_[i] + freq_[i + 1]);
      int k = n - 1;
      while (f < freq_[k]) --k;
      ++k;
      for (int m = n; m > k; --m) {
        freq_[m] = freq_[m - 1];
        child_[m] = child_[m - 1];
      }
      freq_[k] = f;
      child_[k] = slot(i);
    }
    for (int i = 0; i < kNodes; ++i) {
      const int k = child_[i];
      if (k >= kNodes) {
        parent_[k] = slot(i);
      } else {
        parent_[k] = parent_[k + 1] = slot(i);
      }
    }
  }

  // 16 bits hold every frequency (the root is rebuilt at 0x8000) and slot.
  std::array<std::uint16_t, kNodes + 1> freq_{};
  std::array<std::uint16_t, kNodes> child_{};
  std::array<std::uint16_t, kNodes + kSymbols> parent_{};
};

// The upper 6 bits of a position: 1 code of 3 bits, 3 of 4, 8 of 5, 12 of
// 6, 24 of 7 and 16 of 8, in increasing order; indexed by the next 8 bits.
struct PositionCode {
  std::array<std::uint8_t, 256> upper{};
  std::array<std::uint8_t, 256> bits{};
};

constexpr PositionCode makePositionCode() {
  PositionCode code;
  constexpr std::array<int, 9> perLength{0, 0, 0, 1, 3, 8, 12, 24, 16};
  int at = 0;
  int upper = 0;
  for (int len = 3; len <= 8; ++len) {
    for (int n = 0; n < perLength[static_cast<std::size_t>(len)]; ++n, ++upper) {
      for (int i = 0; i < (1 << (8 - len)); ++i, ++at) {
        code.upper[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(upper);
        code.bits[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(len);
      }
    }
  }
  return code;
}

constexpr PositionCode kPositionCode = makePositionCode();
static_assert(kPositionCode.upper[255] == 63 && kPositionCode.bits[255] == 8);

struct State {
  State(PackedInput& packed, DecodedOutput& out, std::uint64_t size)
      : in(packed), window(out, size, ' ') {}
  BitReader in;
  SlidingWindow window;
  AdaptiveTree tree;
};

}  // namespace

DecodeResult decodeLh1(PackedInput& packed, DecodedOutput& out, std::uint64_t size) {
  if (size == 0) return DecodeResult{};
  auto state = std::make_unique<State>(packed, out, size);
  BitReader& in = state->in;
  SlidingWindow& window = state->window;
  while (!window.done()) {
    const int symbol = state->tree.decode(in);
    if (symbol < 256) {
      if (!window.literal(static_cast<std::uint8_t>(symbol))) return window.stopped();
    } else {
      in.refill();
      const std::uint32_t top = in.peek(8);
      in.skip(kPositionCode.bits[top]);
      const std::uint32_t distance = (kPositionCode.upper[top] << 6U) + in.bits(6);
      if (auto end = window.copyOrEnd(distance + 1, static_cast<std::uint32_t>(symbol - 253)))
        return *end;
    }
    if (in.overran()) return window.damaged(detail::kEndsEarly);
  }
  return window.complete();
}

}  // namespace zorvek::inside
