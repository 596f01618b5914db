#include "inside/decoders/lz_decoders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "inside/checksums.h"
#include "inside/codec.h"
#include "lz_members.h"

namespace zorvek::inside {
namespace {

using lz_testing::arjMembers;
using lz_testing::BitWriter;
using lz_testing::fixtureBytes;
using lz_testing::lhaMembers;
using lz_testing::PackedMember;
using lz_testing::TrickleInput;
using End = DecodeResult::End;

std::vector<PackedMember> membersOf(const std::string& fixture) {
  const auto bytes = fixtureBytes(fixture);
  return fixture.ends_with(".arj") ? arjMembers(bytes) : lhaMembers(bytes);
}

MemberDecoder decoderOf(const PackedMember& m) {
  return m.method.size() == 1 ? arjDecoder(static_cast<unsigned>(std::stoi(m.method)))
                              : lhaDecoder(m.method);
}

// Every method that Debian's encoders write, each fixture holding a text,
// a run of one byte (whose tables are single values) and, but for -lzs- and
// -lz5-, 100 KB that cross the 64 KiB ring, checked by the stored CRC alone.
class RoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, DecodesEveryMemberToTheFileThatWentIn) {
  const std::string fixture = GetParam();
  const bool arj = fixture.ends_with(".arj");
  const auto members = membersOf(fixture);
  ASSERT_EQ(members.size(), fixture.starts_with("lz") ? 2U : 3U);
  for (const PackedMember& m : members) {
    SCOPED_TRACE(m.name + " " + m.method);
    const MemberDecoder decode = decoderOf(m);
    ASSERT_NE(decode, nullptr);
    VectorOutput whole;
    SpanInput input(m.packed);
    const DecodeResult r = decode(input, whole, m.size);
    EXPECT_EQ(r.end, End::Complete) << r.fault;
    EXPECT_EQ(r.produced, m.size);
    EXPECT_EQ(whole.bytes().size(), m.size);
    EXPECT_EQ(arj ? crc32(0, whole.bytes()) : crc16(0, whole.bytes()), m.crc);
    if (m.name != "wide.bin") {
      EXPECT_EQ(whole.bytes(), fixtureBytes(m.name));
    }
    // The same again with the packed bytes in awkward pieces.
    VectorOutput trickled;
    TrickleInput pieces(m.packed);
    EXPECT_EQ(decode(pieces, trickled, m.size).end, End::Complete);
    EXPECT_EQ(trickled.bytes(), whole.bytes());
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip,
                         ::testing::Values("arj-m1.arj", "arj-m2.arj", "arj-m3.arj", "arj-m4.arj",
                                           "lh1.lzh", "lh4.lzh", "lh5.lzh", "lh6.lzh", "lh7.lzh",
                                           "lzs.lzh", "lz5.lzh"));

TEST(LzDecoders, AreFoundByMethodAndNoneForTheMethodsLeftToTheReader) {
  EXPECT_EQ(arjDecoder(1), decodeArjLzh);
  EXPECT_EQ(arjDecoder(3), decodeArjLzh);
  EXPECT_EQ(arjDecoder(4), decodeArjFast);
  EXPECT_EQ(lhaDecoder("-lh4-"), decodeLh5);
  EXPECT_EQ(lhaDecoder("-lh6-"), decodeLh7);
  for (const unsigned method : {0U, 5U, 8U, 9U}) EXPECT_EQ(arjDecoder(method), nullptr);
  for (const char* id : {"-lh0-", "-lz4-", "-lhd-", "-lh2-", "-lh3-", "-pm1-", "-lh5"}) {
    EXPECT_EQ(lhaDecoder(id), nullptr) << id;
  }
}

// Each decoder, fed its member with a size larger than the data, stops at
// the data's end rather than making (or allocating for) 4 GB; and an
// output that refuses ends it Stopped at once.
TEST(LzDecoders, StateSizePastTheDataEndsDamagedAndARefusingOutputStops) {
  for (const char* fixture :
       {"arj-m1.arj", "arj-m4.arj", "lh1.lzh", "lh5.lzh", "lh7.lzh", "lzs.lzh", "lz5.lzh"}) {
    SCOPED_TRACE(fixture);
    const PackedMember m = membersOf(fixture).front();
    const MemberDecoder decode = decoderOf(m);
    VectorOutput all;
    SpanInput input(m.packed);
    const DecodeResult huge = decode(input, all, 0xFFFFFFFFULL);
    EXPECT_EQ(huge.end, End::Damaged);
    EXPECT_EQ(huge.fault, "packed data ends early");
    EXPECT_GE(huge.produced, m.size);
    EXPECT_LT(huge.produced, m.size + 70000);

    VectorOutput small(100);
    SpanInput again(m.packed);
    const DecodeResult stopped = decode(again, small, m.size);
    EXPECT_EQ(stopped.end, End::Stopped);
    EXPECT_TRUE(stopped.fault.empty());
    EXPECT_EQ(stopped.produced, small.bytes().size());
  }
}

TEST(LzDecoders, ZooStreamEndsAtItsEmptyBlock) {
  const PackedMember m = membersOf("lh5.lzh").front();
  // ZOO's encoder closes the -lh5- stream with a block count of 0.
  std::vector<std::uint8_t> zoo = m.packed;
  zoo.insert(zoo.end(), {0, 0, 0});
  VectorOutput exact;
  SpanInput input(zoo);
  EXPECT_EQ(decodeZooLzh(input, exact, m.size).end, End::Complete);
  EXPECT_EQ(exact.bytes(), fixtureBytes(m.name));
  VectorOutput longer;
  SpanInput again(zoo);
  const DecodeResult r = decodeZooLzh(again, longer, m.size + 1);
  EXPECT_EQ(r.end, End::Damaged);
  EXPECT_EQ(r.produced, m.size);
}

// A block whose codes are all single values: count, code-length code,
// literal/length code, position code (5-bit counts, as ARJ and -lh7-).
std::vector<std::uint8_t> singleValueBlock(std::uint32_t count, std::uint32_t literal,
                                           std::uint32_t position) {
  BitWriter w;
  w.put(count, 16).put(0, 5).put(0, 5).put(0, 9).put(literal, 9).put(0, 5).put(position, 5);
  return w.bytes();
}

TEST(LzDecoders, CopiesBeforeTheFirstByteReadSpacesInLhaAndAreFaultsInArj) {
  // One match of 3 bytes from 2 back, before anything was decoded.
  const auto packed = singleValueBlock(1, 256, 1);
  VectorOutput lha;
  SpanInput a(packed);
  EXPECT_EQ(decodeLh7(a, lha, 3).end, End::Complete);
  EXPECT_EQ(lha.bytes(), (std::vector<std::uint8_t>{' ', ' ', ' '}));
  VectorOutput arj;
  SpanInput b(packed);
  const DecodeResult r = decodeArjLzh(b, arj, 3);
  EXPECT_EQ(r.end, End::Damaged);
  EXPECT_EQ(r.fault, "code points before the window");
}

}  // namespace
}  // namespace zorvek::inside
