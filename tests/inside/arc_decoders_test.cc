/*
 * Checks the ARC, PAK and Zoo decoders on packed members cut out of fixture archives and on bit
 * streams built by hand. A decoder is called with an input, a VectorOutput and the stated size,
 * and the DecodeResult it returns is compared with what the output holds. The fixture tests pick
 * the header fields out themselves, so they need no archive reader, and feed the data in uneven
 * pieces. The hand-built streams have one exact outcome each, a fault text or a string that can be
 * followed on paper. The last test covers the lookup by method number.
 */
#include "inside/decoders/arc_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "inside/checksums.h"
#include "inside/decoders/lz_decoders.h"
#include "support/run_binary.h"

namespace zorvek::inside {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// `name` below tests/fixtures/inside-dos/arc, or with its own folder.
Bytes fixture(const std::string& name) {
  const std::string path = name.find('/') == std::string::npos ? "arc/" + name : name;
  return bytesOf(testing::readFile(testing::fixturePath("inside-dos/" + path)));
}

// Least significant byte first: the bytes 0x22 0x58 read with a width of 2 give 0x5822. The width
// may be at most 4, as the value is 32 bits wide. A field past the end makes at() throw, which
// fails the test instead of reading stray memory.
std::uint32_t le(const Bytes& bytes, std::size_t at, unsigned width) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < width; ++i)
    value |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
  return value;
}

// The first member of an ARC file, read only as far as these tests need.
struct ArcMember {
  unsigned method;
  Bytes packed;
  std::uint32_t size;
  // CRC-16 of the unpacked bytes, so it is compared with a decoder's output and not with packed.
  std::uint16_t crc;
};

// The archive must hold the whole member: the range copied into packed is built from iterators,
// which carry no bounds check.
ArcMember firstArcMember(const Bytes& arc) {
  const unsigned method = arc.at(1);
  // A method 1 header stops before the unpacked size at offset 25, so its data start there and the
  // packed size serves for both. The other headers carry those four bytes and are 29 long.
  const std::size_t header = method == 1 ? 25 : 29;
  const std::uint32_t packed = le(arc, 15, 4);
  return {method,
          Bytes(arc.begin() + header, arc.begin() + static_cast<std::ptrdiff_t>(header + packed)),
          method == 1 ? packed : le(arc, 25, 4), static_cast<std::uint16_t>(le(arc, 23, 2))};
}

// Hands out its bytes a few at a time, so that every refill boundary falls
// somewhere new.
class TrickleInput final : public PackedInput {
 public:
  // Keeps a reference, so the vector has to outlive the input. A step of 0 would look like the end
  // of the data at once.
  TrickleInput(const Bytes& bytes, std::size_t step) : bytes_(bytes), step_(step) {}
  std::size_t read(std::span<std::uint8_t> into) override {
    // With enough room, ten bytes at a step of 7 come as 7, 3 and then 0; that 0 is how the end of
    // the data is told.
    const std::size_t n = std::min({into.size(), step_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
    at_ += n;
    return n;
  }

 private:
  const Bytes& bytes_;
  std::size_t step_;
  // Never passes bytes_.size(), because read adds no more than what is left, so the subtraction
  // there cannot wrap.
  std::size_t at_ = 0;
};

TEST(ArcDecoders, DecodeWhatDebiansArcWroteToTheBytesThatWentIn) {
  const struct {
    const char* archive;
    unsigned method;
    const char* original;
  } cases[] = {
      {"stored.arc", 2, "skewed.bin"}, {"runs.arc", 3, "runs.bin"},
      {"skewed.arc", 4, "skewed.bin"}, {"text.arc", 8, "text.bin"},
      {"squash.arc", 9, "text.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const ArcMember member = firstArcMember(fixture(c.archive));
    // Pins the method each fixture stands for; an archive packed again with another method would
    // leave one decoder untried.
    ASSERT_EQ(member.method, c.method);
    const Bytes original = fixture(c.original);
    ASSERT_EQ(member.size, original.size());
    const Decoder decode = arcDecoder(member.method);
    ASSERT_NE(decode, nullptr);
    // Input and output carry state, so each step gets fresh ones. A step of 1 forces a refill for
    // each byte, in the middle of codes and of run-length pairs alike.
    for (const std::size_t step : {std::size_t{65536}, std::size_t{7}, std::size_t{1}}) {
      TrickleInput in(member.packed, step);
      VectorOutput out;
      const DecodeResult result = decode(in, out, member.size);
      EXPECT_EQ(result.end, DecodeResult::End::Complete) << result.fault;
      EXPECT_EQ(result.produced, original.size());
      EXPECT_TRUE(out.bytes() == original) << "read " << step << " bytes at a time";
      EXPECT_EQ(crc16(0, out.bytes()), member.crc);
    }
  }
}

TEST(ArcDecoders, DecodeZooLzwMembersToTheBytesThatWentIn) {
  // Made by a test encoder, confirmed by lsar: a text, noise that fills the
  // table so that a CLEAR follows, and lines that make long strings.
  const Bytes zoo = bytesOf(testing::readFile(testing::fixturePath("inside-dos/zoo/lzw.zoo")));
  const char* const originals[] = {"text.bin", "noise.bin", "long.bin"};
  std::size_t members = 0;
  // The archive header holds the offset of the first entry at 24, and an entry holds the offset of
  // the next one at 6. An entry whose next offset is 0 only ends the chain and is not decoded.
  for (std::uint32_t entry = le(zoo, 24, 4); le(zoo, entry + 6, 4) != 0;
       entry = le(zoo, entry + 6, 4)) {
    // Has to come before originals is indexed: a fourth member ends the test here.
    ASSERT_LT(members, std::size(originals));
    SCOPED_TRACE(originals[members]);
    const Bytes original =
        bytesOf(testing::readFile(testing::fixturePath("inside-dos/zoo/") + originals[members++]));
    // The decoder below is fixed to method 1, so a member packed another way must stop the test.
    ASSERT_EQ(zoo.at(entry + 5), 1);
    ASSERT_EQ(le(zoo, entry + 20, 4), original.size());
    const std::uint32_t data = le(zoo, entry + 10, 4);
    const Bytes packed(zoo.begin() + data, zoo.begin() + data + le(zoo, entry + 24, 4));
    for (const std::size_t step : {std::size_t{65536}, std::size_t{5}}) {
      TrickleInput in(packed, step);
      VectorOutput out;
      const DecodeResult result = zooDecoder(1)(in, out, original.size());
      EXPECT_EQ(result.end, DecodeResult::End::Complete) << result.fault;
      EXPECT_TRUE(out.bytes() == original);
      EXPECT_EQ(crc16(0, out.bytes()), le(zoo, entry + 18, 2));
    }
  }
  // Without this a chain that ends early would pass with some members never decoded.
  EXPECT_EQ(members, std::size(originals));
}

TEST(ArcDecoders, StopAsSoonAsTheOutputRefuses) {
  for (const char* archive : {"runs.arc", "skewed.arc", "text.arc", "squash.arc", "crunch5.arc",
                              "crunch7.arc", "pak/distilled.pak"}) {
    SCOPED_TRACE(archive);
    const ArcMember member = firstArcMember(fixture(archive));
    SpanInput in(member.packed);
    // The limit has to be below the unpacked size of each member, or the decoder would finish and
    // report Complete.
    VectorOutput out(100);
    const DecodeResult result = arcDecoder(member.method)(in, out, member.size);
    EXPECT_EQ(result.end, DecodeResult::End::Stopped);
    // Bytes that were decoded but refused do not count as produced.
    EXPECT_EQ(result.produced, out.bytes().size());
  }
}

// Codes of one width packed least significant bit first.
Bytes lsbCodes(std::initializer_list<unsigned> codes, unsigned width) {
  // {65, 256} at a width of 9 gives 41 00 02: 65 fills the first byte and leaves one zero bit, and
  // the only set bit of 256 lands at bit 17.
  Bytes bytes;
  std::uint64_t bits = 0;
  unsigned count = 0;
  for (const unsigned code : codes) {
    // At most 7 bits are left over from the code before, so the new one goes above them with
    // plenty of room in 64 bits.
    bits |= static_cast<std::uint64_t>(code) << count;
    for (count += width; count >= 8; count -= 8, bits >>= 8)
      bytes.push_back(static_cast<std::uint8_t>(bits));
  }
  // The last byte is filled up with zero bits. Eight codes of 9 bits end on a byte boundary and
  // add nothing here.
  if (count > 0) bytes.push_back(static_cast<std::uint8_t>(bits));
  return bytes;
}

// Fields of their own widths, least significant bit first: {value, width}.
Bytes lsbFields(std::initializer_list<std::pair<unsigned, unsigned>> fields) {
  // Works bit by bit, so a field may start and end anywhere in a byte: {3, 16}, {9, 8} gives 03 00
  // 09, and a field of 9 bits after them would spill into a fifth byte.
  Bytes bytes;
  unsigned count = 0;
  for (const auto& [value, width] : fields) {
    for (unsigned bit = 0; bit < width; ++bit, ++count) {
      if (count % 8 == 0) bytes.push_back(0);
      bytes.back() =
          static_cast<std::uint8_t>(bytes.back() | (((value >> bit) & 1U) << (count % 8)));
    }
  }
  return bytes;
}

// Puts the leading byte 12, the code width that decodeArcCrunched8 asks for, in front of a code
// stream.
Bytes join(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(ArcDecoders, BrokenDataEndDamagedWithTheirFault) {
  // One more than 32 bits can hold. A decoder that cut the size down to 32 bits would see 0 and
  // report Complete instead of missing data.
  const std::uint64_t huge = std::uint64_t{1} << 32;
  // In the case with a string after CLEAR, 65, 256 and six zeros make one group of eight 9-bit
  // codes, and the decoder must skip the zeros. Read as bytes, two of them would already fill the
  // size of 3 and hide the undefined 260.
  const struct {
    const char* what;
    Decoder decode;
    // A squeezed stream starts with a 16-bit node count, then two 16-bit children for each node. A
    // negative child is a leaf holding -(symbol + 1): 0xFFBE is -66, the symbol 65, and 0xFEFF is
    // -257, the end symbol 256. A distilled tree value at or above the tree size is a leaf
    // instead, so with a size of 2 the value 2 + 65 is 'A', while 1 names a pair that would need
    // entries 1 and 2.
    Bytes packed;
    // Several cases turn on this number: 'A' 0x90 5 means five 'A's in all, which a size of 3
    // cannot take.
    std::uint64_t size;
    const char* fault;
  } cases[] = {
      {"stored, short", decodeStored, {1, 2, 3}, 4, "packed data ends early"},
      {"packed, a run past the size",
       decodeArcPacked,
       {'A', 0x90, 5},
       3,
       "run-length overflows the size"},
      {"packed, a run of nothing",
       decodeArcPacked,
       {0x90, 5, 'A'},
       5,
       "run-length repeats no byte"},
      {"packed, 4 GB stated", decodeArcPacked, {'A', 0x90, 0xFF}, huge, "packed data ends early"},
      {"squeezed, no node count", decodeArcSqueezed, {1}, 1, "packed data ends early"},
      {"squeezed, 257 nodes",
       decodeArcSqueezed,
       {0x01, 0x01},
       1,
       "squeeze tree has more than 256 nodes"},
      {"squeezed, nodes cut short",
       decodeArcSqueezed,
       {2, 0, 0xFE, 0xFF, 0xFD, 0xFF},
       1,
       "packed data ends early"},
      {"squeezed, node past the count",
       decodeArcSqueezed,
       {1, 0, 1, 0, 0xFE, 0xFF, 0},
       1,
       "squeeze tree node out of range"},
      {"squeezed, leaf past the end symbol",
       decodeArcSqueezed,
       {1, 0, 0xFE, 0xFE, 0xFE, 0xFF},
       1,
       "squeeze tree leaf out of range"},
      {"squeezed, a tree that cycles",
       decodeArcSqueezed,
       {2, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0xFF, 0xFF},
       1,
       "squeeze tree cycles"},
      // Node 0: bit 0 'A', bit 1 the end; eight bits of 'A' then nothing.
      {"squeezed, ends before the size",
       decodeArcSqueezed,
       {1, 0, 0xBE, 0xFF, 0xFF, 0xFE, 0},
       9,
       "packed data ends early"},
      {"squeezed, 4 GB stated",
       decodeArcSqueezed,
       {1, 0, 0xBE, 0xFF, 0xFF, 0xFE, 0, 0},
       huge,
       "packed data ends early"},
      {"crunched, not 12 bits",
       decodeArcCrunched8,
       {13, 65, 0},
       1,
       "crunched data do not use 12-bit codes"},
      {"crunched, first code a string", decodeArcCrunched8, join({12}, lsbCodes({300}, 9)), 1,
       "LZW code not yet defined"},
      {"crunched, code past the next free", decodeArcCrunched8, join({12}, lsbCodes({65, 258}, 9)),
       3, "LZW code not yet defined"},
      {"crunched, a string after CLEAR", decodeArcCrunched8,
       join({12}, lsbCodes({65, 256, 0, 0, 0, 0, 0, 0, 260}, 9)), 3, "LZW code not yet defined"},
      {"crunched, a run past the size", decodeArcCrunched8, join({12}, lsbCodes({65, 0x90, 9}, 9)),
       3, "run-length overflows the size"},
      {"crunched, short", decodeArcCrunched8, join({12}, lsbCodes({65, 66}, 9)), 3,
       "packed data ends early"},
      {"squashed, code past the next free", decodeArcSquashed, lsbCodes({65, 300}, 9), 3,
       "LZW code not yet defined"},
      // 65, then 257 (the code being defined: "AA") overruns a size of 2.
      {"squashed, a string past the size", decodeArcSquashed, lsbCodes({65, 257}, 9), 2,
       "decoded data run past the stated size"},
      {"squashed, 4 GB stated", decodeArcSquashed, lsbCodes({65, 257, 258, 259}, 9), huge,
       "packed data ends early"},
      {"distilled, an odd tree size", decodePakDistilled, lsbFields({{3, 16}, {9, 8}}), 1,
       "distilled tree size out of range"},
      {"distilled, values of no width", decodePakDistilled, lsbFields({{2, 16}, {0, 8}}), 1,
       "distilled tree value width out of range"},
      {"distilled, a pair past the tree", decodePakDistilled,
       lsbFields({{2, 16}, {9, 8}, {1, 9}, {2 + 65, 9}}), 1, "distilled tree value out of range"},
      {"distilled, a symbol past the last", decodePakDistilled,
       lsbFields({{2, 16}, {9, 8}, {2 + 315, 9}, {2 + 65, 9}}), 1,
       "distilled tree value out of range"},
      {"distilled, a tree that loops", decodePakDistilled,
       lsbFields({{2, 16}, {9, 8}, {0, 9}, {0, 9}, {0, 16}}), 1, "distilled tree loops"},
      // Bit 0 'A', bit 1 the end: the zero bits left give a few 'A's.
      {"distilled, ends before the size", decodePakDistilled,
       lsbFields({{2, 16}, {9, 8}, {2 + 65, 9}, {2 + 256, 9}, {0, 3}}), 100,
       "packed data ends early"},
      // 'A', then a match of 3 one back (prefix 000) past a size of 2.
      {"distilled, a match past the size", decodePakDistilled,
       lsbFields({{2, 16}, {9, 8}, {2 + 65, 9}, {2 + 257, 9}, {0, 1}, {1, 1}, {0, 3}}), 2,
       "decoded data run past the stated size"},
      {"zoo, first code a string", decodeZooLzw, lsbCodes({256, 300}, 9), 1,
       "LZW code not yet defined"},
      {"zoo, code past the next free", decodeZooLzw, lsbCodes({256, 65, 259}, 9), 3,
       "LZW code not yet defined"},
      {"zoo, end code before the size", decodeZooLzw, lsbCodes({256, 65, 66, 257}, 9), 3,
       "packed data ends early"},
      {"zoo, a string past the size", decodeZooLzw, lsbCodes({256, 65, 66, 258}, 9), 3,
       "decoded data run past the stated size"},
      {"zoo, 4 GB stated", decodeZooLzw, lsbCodes({256, 65, 258, 259}, 9), huge,
       "packed data ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SpanInput in(c.packed);
    // No limit is set, so the output cannot be what ends the decoding.
    VectorOutput out;
    const DecodeResult result = c.decode(in, out, c.size);
    EXPECT_EQ(result.end, DecodeResult::End::Damaged);
    EXPECT_EQ(result.fault, c.fault);
    // What was decoded before the fault stays in the output and is counted.
    EXPECT_EQ(result.produced, out.bytes().size());
  }
}

TEST(ArcDecoders, OldCrunchingStartsWithTheByteSlotsAlone) {
  // Of the 4096 first codes, the 256 slots that the bytes hash to decode to
  // one byte each, every byte once; any other is not yet defined. (Method
  // 7's run-length stage holds back a lone 0x90: its data end early.)
  for (const Decoder decode : {decodeArcCrunched5, decodeArcCrunched7}) {
    // The code found for each byte value, or -1 while there is none.
    std::vector<int> slotOf(256, -1);
    for (unsigned code = 0; code < 4096; ++code) {
      // One 12-bit code, most significant bits first: 0x123 becomes 0x12 0x30.
      const Bytes packed{static_cast<std::uint8_t>(code >> 4),
                         static_cast<std::uint8_t>(code << 4)};
      SpanInput in(packed);
      VectorOutput out;
      // A size of 1 lets a byte slot complete on its first code, so the four spare bits are never
      // needed.
      const DecodeResult result = decode(in, out, 1);
      int byte = -1;
      if (result.end == DecodeResult::End::Complete) {
        ASSERT_EQ(out.bytes().size(), 1U);
        byte = out.bytes()[0];
      } else if (decode == decodeArcCrunched7 && result.fault == "packed data ends early") {
        // A lone 0x90 waits for its count, so it shows up as missing data. A second such code
        // would fail the duplicate check below.
        byte = 0x90;
      } else {
        EXPECT_EQ(result.fault, "LZW code not yet defined") << code;
        continue;
      }
      EXPECT_EQ(slotOf[byte], -1) << "two slots for byte " << byte;
      slotOf[byte] = static_cast<int>(code);
    }
    // With no duplicates and no gaps, exactly 256 codes stand for the 256 bytes.
    EXPECT_EQ(std::count(slotOf.begin(), slotOf.end(), -1), 0);
  }
}

TEST(ArcDecoders, TheCodeBeingDefinedIsThePreviousStringAndItsFirstByte) {
  // 'A' 'B', then 258 ("AB", just defined), then 260 (being defined: "ABA").
  const Bytes zoo = lsbCodes({256, 'A', 'B', 258, 260, 257}, 9);
  SpanInput zooIn(zoo);
  VectorOutput zooOut;
  // The seven bytes are A, B, AB and ABA. Reading 258 defines 259 as "BA", so 260 is used one step
  // before the table can hold it.
  EXPECT_EQ(decodeZooLzw(zooIn, zooOut, 7).end, DecodeResult::End::Complete);
  EXPECT_EQ(std::string(zooOut.bytes().begin(), zooOut.bytes().end()), "ABABABA");
  // The same for ARC's squash, whose first free code is 257.
  const Bytes arc = lsbCodes({'A', 'B', 257, 259}, 9);
  SpanInput arcIn(arc);
  VectorOutput arcOut;
  // Here 257 is "AB" and 258 "BA", which makes 259 the code being defined. The stream has no end
  // code: the size ends it.
  EXPECT_EQ(decodeArcSquashed(arcIn, arcOut, 7).end, DecodeResult::End::Complete);
  EXPECT_EQ(std::string(arcOut.bytes().begin(), arcOut.bytes().end()), "ABABABA");
}

TEST(ArcDecoders, RunLengthKeepsALiteralFlagOutOfRuns) {
  // 90 00 is one 0x90; the run after it still repeats 'A'.
  const Bytes packed{'A', 0x90, 0x00, 0x90, 0x03, 'B', 0x90, 0x01};
  SpanInput in(packed);
  VectorOutput out;
  // 90 03 asks for three 'A's in all and so adds two. The closing 90 01 asks for the one 'B' that
  // is already out, so it adds nothing.
  EXPECT_EQ(decodeArcPacked(in, out, 5).end, DecodeResult::End::Complete);
  EXPECT_EQ(out.bytes(), (Bytes{'A', 0x90, 'A', 'A', 'B'}));
}

// A method without a decoder gives nullptr, which callers must test for before the call. A name
// can exist without a decoder, as for 10, and an unknown method has an empty name.
TEST(ArcDecoders, MethodsWithoutADecoderAreNamedButGiveNone) {
  EXPECT_EQ(arcDecoder(10), nullptr);
  EXPECT_EQ(arcMethodName(10), "crushed");
  EXPECT_EQ(arcDecoder(11), decodePakDistilled);
  EXPECT_EQ(arcDecoder(0), nullptr);
  EXPECT_EQ(arcDecoder(20), nullptr);
  EXPECT_EQ(arcMethodName(20), "");
  EXPECT_EQ(arcMethodName(9), "squashed");
  EXPECT_EQ(zooDecoder(2), decodeZooLzh);
  EXPECT_EQ(zooDecoder(3), nullptr);
  EXPECT_EQ(zooDecoder(1), decodeZooLzw);
}

}  // namespace
}  // namespace zorvek::inside
