#include <array>
#include <memory>

#include "inside/decoders/arc_decoders.h"
#include "inside/decoders/decode_stream.h"

namespace zorvek::inside {
namespace {

using decoders::ByteSource;
using decoders::LsbBits;
using decoders::Rle90;
using decoders::Sink;

constexpr unsigned kMaxNodes = 256;
constexpr unsigned kEndSymbol = 256;
// Codes of up to kLookBits bits are decoded by one look-up; longer ones
// walk on from the node the look-up reached.
constexpr unsigned kLookBits = 10;

// A look-up entry: a symbol and its code length, or the node reached after
// kLookBits bits.
struct Look {
  std::uint16_t value;
  std::uint8_t bits;
  bool leaf;
};

struct Tree {
  // children[node][bit]: >= 0 a node, < 0 the leaf of symbol -(value + 1).
  std::array<std::array<std::int16_t, 2>, kMaxNodes> children{};
  unsigned nodes = 0;
  std::array<Look, 1U << kLookBits> look{};
};

// Reads the node count and the nodes; a fault, or nullptr.
const char* readTree(ByteSource& source, Tree& tree) {
  std::array<std::uint8_t, 4> field{};
  if (source.take(field.data(), 2) != 2) return decoders::kEndsEarly;
  tree.nodes = field[0] | (field[1] << 8U);
  if (tree.nodes > kMaxNodes) return "squeeze tree has more than 256 nodes";
  for (unsigned node = 0; node < tree.nodes; ++node) {
    if (source.take(field.data(), 4) != 4) return decoders::kEndsEarly;
    for (unsigned bit = 0; bit < 2; ++bit) {
      const auto value = static_cast<std::int16_t>(field[2 * bit] | (field[2 * bit + 1] << 8U));
      if (value >= static_cast<int>(tree.nodes)) return "squeeze tree node out of range";
      if (value < -static_cast<int>(kEndSymbol) - 1) return "squeeze tree leaf out of range";
      tree.children[node][bit] = value;
    }
  }
  return nullptr;
}

void buildLook(Tree& tree) {
  for (unsigned pattern = 0; pattern < tree.look.size(); ++pattern) {
    int node = 0;
    unsigned bits = 0;
    while (bits < kLookBits && node >= 0) node = tree.children[node][(pattern >> bits++) & 1U];
    tree.look[pattern] = node < 0 ? Look{static_cast<std::uint16_t>(-(node + 1)),
                                         static_cast<std::uint8_t>(bits), true}
                                  : Look{static_cast<std::uint16_t>(node), kLookBits, false};
  }
}

}  // namespace

DecodeResult decodeArcSqueezed(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  ByteSource source(in);
  Sink sink(out, size);
  auto tree = std::make_unique<Tree>();
  if (const char* fault = readTree(source, *tree)) return sink.damaged(fault);
  if (tree->nodes == 0) return sink.finish();
  buildLook(*tree);

  LsbBits bits(source);
  Rle90 rle(sink);
  std::array<std::uint8_t, 4096> batch{};
  auto step = Rle90::Step::More;
  bool ended = false;
  while (!ended && step == Rle90::Step::More) {
    std::size_t count = 0;
    while (count < batch.size()) {
      unsigned symbol = 0;
      if (bits.need(kLookBits) || bits.available() > 0) {
        const Look look = tree->look[bits.peek(kLookBits)];
        if (look.leaf && look.bits <= bits.available()) {
          bits.drop(look.bits);
          symbol = look.value;
        } else {
          // A long code, or the last bits of the data: one bit at a time.
          int node = 0;
          unsigned walked = 0;
          if (!look.leaf && bits.available() >= kLookBits) {
            bits.drop(kLookBits);
            node = look.value;
            walked = kLookBits;
          }
          while (node >= 0) {
            // A sound tree reaches a leaf within as many steps as it has nodes.
            if (walked++ > tree->nodes) return sink.damaged("squeeze tree cycles");
            if (!bits.need(1)) break;
            node = tree->children[node][bits.peek(1)];
            bits.drop(1);
          }
          if (node >= 0) {
            ended = true;
            break;
          }
          symbol = static_cast<unsigned>(-(node + 1));
        }
      } else {
        ended = true;
        break;
      }
      if (symbol == kEndSymbol) {
        ended = true;
        break;
      }
      batch[count++] = static_cast<std::uint8_t>(symbol);
    }
    step = rle.feed({batch.data(), count});
  }
  return decoders::endOf(step, rle, sink);
}

}  // namespace zorvek::inside
