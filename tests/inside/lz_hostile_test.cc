// Short broken inputs, each of which must end its decoder Damaged with the
// fault named, having read and written only inside its buffers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "inside/codec.h"
#include "inside/decoders/lz_decoders.h"
#include "lz_members.h"

namespace zorvek::inside {
namespace {

using lz_testing::BitWriter;
using Bytes = std::vector<std::uint8_t>;

// Static-Huffman block openings (5-bit position counts unless noted).
Bytes bits(const std::function<void(BitWriter&)>& write) {
  BitWriter w;
  write(w);
  return w.bytes();
}

// Keeps the first keep bytes of the first member's packed data, with the archive's own headers
// already stripped. keep must be below the packed size, since resize would otherwise append zeros
// instead of cutting.
Bytes cut(const char* fixture, std::size_t keep) {
  auto bytes = lz_testing::lhaMembers(lz_testing::fixtureBytes(fixture)).front().packed;
  bytes.resize(keep);
  return bytes;
}
Bytes cutArj(const char* fixture, std::size_t keep) {
  auto bytes = lz_testing::arjMembers(lz_testing::fixtureBytes(fixture)).front().packed;
  bytes.resize(keep);
  return bytes;
}

struct Broken {
  const char* what;
  MemberDecoder decode;
  Bytes packed;
  // Must be more than the decoder can produce before it meets the fault, so it is nonzero even for
  // empty input.
  std::uint64_t size;
  const char* fault;
};

TEST(LzHostile, EveryBrokenInputEndsDamagedWithItsFault) {
  const char* early = "packed data ends early";
  // The hand-made blocks open with a 16-bit block count, then the code-length code, the
  // literal/length code and the position code. A table count of 0 means that one symbol follows
  // and stands for the whole code, taking no bits when used. A code length starts as 3 bits, and
  // after a 7 each 1 bit adds one, so 7 followed by fourteen 1 bits passes 16.
  const std::vector<Broken> cases = {
      {"no bytes at all", decodeArjLzh, {}, 10, early},
      {"a block count of 0 (ZOO's end) before the size", decodeLh5, {0, 0, 0}, 10, early},
      {"code-length code with 20 lengths", decodeArjLzh,
       bits([](BitWriter& w) { w.put(1, 16).put(20, 5); }), 10,
       "Huffman table has more code lengths than symbols"},
      {"code-length code of three 1-bit codes", decodeLh7,
       bits([](BitWriter& w) { w.put(1, 16).put(3, 5).put(1, 3).put(1, 3).put(1, 3).put(0, 2); }),
       10, "Huffman table is not a prefix code"},
      {"a code length grown past 16 bits", decodeLh5,
       bits([](BitWriter& w) { w.put(1, 16).put(1, 5).put(7, 3).put(0x3FFF, 14); }), 10,
       "Huffman code length above 16 bits"},
      {"single code-length symbol 19", decodeArjLzh,
       bits([](BitWriter& w) { w.put(1, 16).put(0, 5).put(19, 5); }), 10,
       "Huffman table names a symbol it does not have"},
      {"single literal/length symbol 510", decodeLh7,
       bits([](BitWriter& w) { w.put(1, 16).put(0, 5).put(0, 5).put(0, 9).put(510, 9); }), 10,
       "Huffman table names a symbol it does not have"},
      {"literal/length code with 511 lengths", decodeArjLzh,
       bits([](BitWriter& w) { w.put(1, 16).put(0, 5).put(3, 5).put(511, 9); }), 10,
       "Huffman table has more code lengths than symbols"},
      {"a run of 20 unused lengths in a table of 5", decodeLh5,
       bits([](BitWriter& w) { w.put(1, 16).put(0, 5).put(2, 5).put(5, 9).put(0, 9); }), 10,
       "Huffman table has more code lengths than symbols"},
      {"a literal code left incomplete and its missing half read", decodeArjLzh,
       bits([](BitWriter& w) {
         // The only code-length symbol is 3, which means length 3 - 2 = 1, so literal 0 gets the
         // 1-bit code 0 and nothing has the code 1. The final bit is that 1.
         w.put(1, 16).put(0, 5).put(3, 5).put(1, 9).put(0, 5).put(0, 5).put(1, 1);
       }),
       10, "code is not in its Huffman table"},
      {"a distance of 2^29 in -lh7-", decodeLh7, bits([](BitWriter& w) {
         // Symbol 300 is a match of 300 - 256 + 3 = 47 bytes. Position symbol 30 stands for 2^29
         // plus 29 extra bits. A short distance would not fail here, because -lh7- reads spaces
         // before the first byte.
         w.put(1, 16).put(0, 5).put(0, 5).put(0, 9).put(300, 9).put(0, 5).put(30, 5);
         // The extra bits are supplied so that the distance is complete and the input does not run
         // out first, which would be a different fault.
         w.put(0, 29);
       }),
       100, "code points before the window"},
      {"a match before the first byte in ARJ", decodeArjLzh, bits([](BitWriter& w) {
         // Position symbol 0 is the nearest distance, one byte back, and even that has nothing
         // behind it yet.
         w.put(2, 16).put(0, 5).put(0, 5).put(0, 9).put(300, 9).put(0, 5).put(0, 5);
       }),
       100, "code points before the window"},
      {"ARJ method 1 cut short", decodeArjLzh, cutArj("arj-m1.arj", 200), 6023, early},
      {"-lh6- cut short", decodeLh7, cut("lh6.lzh", 300), 6023, early},
      {"-lh5- cut inside its tables", decodeLh5, cut("lh5.lzh", 9), 6023, early},
      {"ARJ method 4 matching before the first byte", decodeArjFast,
       bits([](BitWriter& w) { w.put(0b10, 2).put(0, 1).put(0, 10); }), 10,
       "code points before the window"},
      {"ARJ method 4 with a 15871-byte-back match after one byte", decodeArjFast,
       bits([](BitWriter& w) { w.put(0, 1).put('x', 8).put(0b10, 2).put(0, 1).put(0xF, 4); }), 10,
       "code points before the window"},
      {"ARJ method 4 cut short", decodeArjFast, cutArj("arj-m4.arj", 100), 6023, early},
      {"ARJ method 4 of no bytes", decodeArjFast, {}, 5, early},
      {"-lh1- of no bytes", decodeLh1, {}, 5, early},
      {"-lh1- cut short", decodeLh1, cut("lh1.lzh", 100), 6023, early},
      {"-lzs- cut short", decodeLzs, cut("lzs.lzh", 100), 6023, early},
      {"-lzs- of no bytes", decodeLzs, {}, 5, early},
      {"-lz5- cut after a flag byte", decodeLz5, {0x00}, 5, early},
      {"-lz5- cut inside a copy", decodeLz5, {0x00, 0x12}, 5, early},
      {"-lz5- cut short", decodeLz5, cut("lz5.lzh", 100), 6023, early},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    VectorOutput out;
    SpanInput input(c.packed);
    const DecodeResult r = c.decode(input, out, c.size);
    EXPECT_EQ(r.end, DecodeResult::End::Damaged);
    EXPECT_EQ(r.fault, c.fault);
    // The reported count must agree with the bytes that reached the output, also when decoding
    // fails midway.
    EXPECT_EQ(r.produced, out.bytes().size());
    EXPECT_LT(r.produced, c.size);
  }
}

}  // namespace
}  // namespace zorvek::inside
