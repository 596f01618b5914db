/*
 * Runs whole ARC archives through the reader and checks the names, times, data and messages that
 * come out. readAll opens the bytes with the given opener and returns the members along with the
 * fault of the archive as a whole, so damage to one member and damage to the listing can be told
 * apart. Fixture archives cover the real formats, and archives put together in memory cover
 * headers that no fixture has.
 */
#include "inside/arc_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "reader_support.h"

namespace zorvek::inside {
namespace {

using testing::Bytes;
using testing::fixtureBytes;
using testing::readAll;

constexpr std::int64_t kStamp = 1704164644;  // make.sh's 03:04:05, in DOS's two-second steps

TEST(ArcReader, ListsAndDecodesEveryMethodToTheBytesThatWentIn) {
  struct Case {
    const char* archive;
    std::vector<std::string> members;  // arc sorts them by name
    // Picks the opener that searches an executable for the archive instead of expecting it at the
    // first byte.
    bool selfExtractor = false;
  };
  const std::vector<Case> cases{
      {"arc-archives/methods.arc", {"NOISE.TXT", "RUNS.TXT", "SKEWED.TXT", "TEXT.TXT"}},
      {"arc-archives/squashed.arc", {"TEXT.TXT"}},
      {"arc-archives/stored.arc", {"TEXT.TXT"}},
      {"arc-archives/sfx.exe", {"NOISE.TXT", "RUNS.TXT", "SKEWED.TXT", "TEXT.TXT"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const auto all =
        readAll(fixtureBytes(c.archive), c.selfExtractor ? openArcSelfExtractor : openArc);
    EXPECT_EQ(all.fault, "");
    // Stops the test on a wrong count, since the loop below uses one index for both lists.
    ASSERT_EQ(all.members.size(), c.members.size());
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      const auto& m = all.members[i];
      SCOPED_TRACE(m.info.name);
      EXPECT_EQ(m.info.name, c.members[i]);
      EXPECT_EQ(m.info.mtime, kStamp);
      EXPECT_EQ(m.check.result, MemberCheck::Result::Matched) << m.check.detail;
      EXPECT_EQ(m.data, fixtureBytes("arc-archives/" + c.members[i]));
      EXPECT_EQ(m.info.size, m.data.size());
    }
  }
}

// A member header of `method` named `name` over `data`, as arc writes it.
Bytes header(std::uint8_t method, const std::string& name, const Bytes& data) {
  Bytes h{0x1A, method};
  // Thirteen zero bytes, so a name of up to 12 characters keeps its terminator; a longer one must
  // not be passed.
  Bytes field(13, 0);
  std::copy(name.begin(), name.end(), field.begin());
  h.insert(h.end(), field.begin(), field.end());
  const auto n = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  h.insert(h.end(), {0x22, 0x58, 0x82, 0x18, 0x00, 0x00});  // date, time, CRC-16
  // The same count again as the unpacked size, which is right for stored data only. The CRC-16
  // before it is just 0.
  for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  h.insert(h.end(), data.begin(), data.end());
  return h;
}

TEST(ArcReader, ListsWhatItCannotDecodeAndSkipsInfoRecords) {
  Bytes pak = header(20, "", Bytes(6, 0));  // ARC 6 / PAK archive information
  for (const Bytes& part : {header(10, "CRUSH.TXT", Bytes(4, 0x55)),
                            header(11, "DISTIL.TXT", Bytes(3, 0x66)), Bytes{0x1A, 0x00}}) {
    // The parts follow the information record without a gap, and the closing 1A 00 is the end
    // marker. The record itself must not be counted as a member.
    pak.insert(pak.end(), part.begin(), part.end());
  }
  const auto all = readAll(pak, openArc);
  EXPECT_EQ(all.fault, "");
  ASSERT_EQ(all.members.size(), 2u);
  EXPECT_EQ(all.members[0].info.name, "CRUSH.TXT");
  // A method without a decoder is told of on the member and leaves the archive's fault empty.
  EXPECT_EQ(all.members[0].info.unreadable, "method 10 (crushed) not decoded");
  EXPECT_EQ(all.members[1].info.name, "DISTIL.TXT");
  EXPECT_EQ(all.members[1].info.unreadable, "");  // distilled is decoded
}

TEST(ArcReader, DamageIsNamed) {
  const auto data = readAll(fixtureBytes("arc-archives/data-flipped.arc"), openArc);
  ASSERT_EQ(data.members.size(), 1u);
  EXPECT_EQ(data.members[0].check.result, MemberCheck::Result::Mismatch);
  EXPECT_EQ(data.members[0].check.detail, "CRC-16 0x4956, stored 0xC837");
  // The container is whole, so a wrong CRC stays with the member.
  EXPECT_EQ(data.fault, "");

  // Cut inside the member's data: it is listed, ends early, and the listing
  // says so.
  Bytes cut = fixtureBytes("arc-archives/stored.arc");
  // The last two bytes are the end marker, so ten bytes less takes eight from the data: 5892 - 8 =
  // 5884.
  cut.resize(cut.size() - 10);
  const auto shortened = readAll(cut, openArc);
  ASSERT_EQ(shortened.members.size(), 1u);
  EXPECT_EQ(shortened.members[0].info.name, "TEXT.TXT");
  EXPECT_EQ(shortened.members[0].check.result, MemberCheck::Result::Mismatch);
  EXPECT_EQ(shortened.members[0].check.detail, "packed data ends early after 5884 of 5892 bytes");
  EXPECT_EQ(shortened.fault, "archive ends inside member 1's data");

  struct Case {
    Bytes bytes;
    std::string fault;
  };
  Bytes unterminated = header(2, "A.TXT", Bytes(2, 0));
  // Offsets 2 to 14 are the whole name field, so no zero byte is left to end the name.
  std::fill(unterminated.begin() + 2, unterminated.begin() + 15, 'A');
  const std::vector<Case> cases{
      {fixtureBytes("arc-archives/header-flipped.arc"), "member 2 header marker missing"},
      {header(2, "A.TXT", {}), "end marker missing"},
      {unterminated, "member 1 header name not terminated"},
      {header(77, "A.TXT", {}), "member 1 header method unknown"},
      {Bytes(40, 0), "member 1 header marker missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_EQ(readAll(c.bytes, openArc).fault, c.fault);
  }
  // The same 40 zero bytes give another message here, because this opener searches for a header.
  EXPECT_EQ(readAll(Bytes(40, 0), openArcSelfExtractor).fault,
            "no ARC member header in the executable");
}

}  // namespace
}  // namespace zorvek::inside
