/*
 * Runs ARJ archives through the reader and checks the members, their notes and the messages for
 * damage. Whole archives, a self-extractor and the single volumes of a split archive go through
 * the same readAll call, with only the opener changing. Trouble in a member's data shows in that
 * member's check, while trouble in a header or a cut file shows in the fault of the listing.
 */
#include "inside/arj_reader.h"

#include <gtest/gtest.h>

#include "reader_support.h"

namespace zorvek::inside {
namespace {

using testing::Bytes;
using testing::fixtureBytes;
using testing::readAll;

constexpr std::int64_t kStamp = 1704164645;  // 2024-01-02 03:04:05 UTC, make.sh's time

TEST(ArjReader, ListsEveryMemberInOrderWithItsSizeAndTime) {
  const auto all = readAll(fixtureBytes("arj/methods.arj"), openArj);
  EXPECT_EQ(all.fault, "");
  std::vector<std::string> names;
  for (const auto& m : all.members) {
    names.push_back(m.info.name);
    EXPECT_EQ(m.info.size, 5892u);
    // The second is odd, so a time kept in two-second steps would fail here.
    EXPECT_EQ(m.info.mtime, kStamp);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"DOCS/STORED.TXT", "M1.TXT", "M2.TXT", "M3.TXT", "M4.TXT"}));
}

TEST(ArjReader, DecodesEveryMethodToTheBytesThatWentIn) {
  const Bytes text = fixtureBytes("arj/TEXT.TXT");
  for (const char* file : {"arj/methods.arj", "arj/stored.arj"}) {
    SCOPED_TRACE(file);
    const auto all = readAll(fixtureBytes(file), openArj);
    // An empty listing would let the loop below pass without checking anything.
    ASSERT_FALSE(all.members.empty());
    for (const auto& m : all.members) {
      SCOPED_TRACE(m.info.name);
      EXPECT_EQ(m.info.unreadable, "");
      EXPECT_EQ(m.check.result, MemberCheck::Result::Matched) << m.check.detail;
      EXPECT_EQ(m.data, text);
    }
  }
  // The self-extractor: the archive found past its stub and decoy header.
  const auto sfx = readAll(fixtureBytes("arj/sfx.exe"), openArjSelfExtractor);
  ASSERT_EQ(sfx.members.size(), 2u);
  EXPECT_EQ(sfx.members[1].info.name, "DOCS/STORED.TXT");
  EXPECT_EQ(sfx.members[1].data, text);
  EXPECT_EQ(sfx.fault, "");
}

TEST(ArjReader, EachVolumeIsReadOnItsOwnAndSaysSo) {
  struct Case {
    const char* file;
    const char* note;
  };
  for (const Case& c :
       {Case{"arj/vol.arj", "continues in the next volume: this part only"},
        Case{"arj/vol.a01",
             "continued from the previous volume at byte 11276: this part only; "
             "continues in the next volume: this part only"},
        Case{"arj/vol.a02", "continued from the previous volume at byte 22552: this part only"}}) {
    SCOPED_TRACE(c.file);
    const auto all = readAll(fixtureBytes(c.file), openArj);
    ASSERT_EQ(all.members.size(), 1u);
    // The volumes are not joined. The middle one is both continued and continuing, so its two
    // notes stand together with "; " between them, and its offset 11276 is half of the 22552 in
    // the last one.
    EXPECT_EQ(all.members[0].info.note, c.note);
    // Each part has its own CRC-32.
    EXPECT_EQ(all.members[0].check.result, MemberCheck::Result::Matched);
  }
}

TEST(ArjReader, DamageIsNamed) {
  // A flipped data byte: the member's CRC-32 differs, the next still reads.
  const auto data = readAll(fixtureBytes("arj/data-flipped.arj"), openArj);
  ASSERT_EQ(data.members.size(), 2u);
  EXPECT_EQ(data.members[0].check.result, MemberCheck::Result::Mismatch);
  // Compares only the start of the text, as rfind with position 0 can match nowhere else; the two
  // CRC values after it are left open.
  EXPECT_EQ(data.members[0].check.detail.rfind("CRC-32 0x", 0), 0u) << data.members[0].check.detail;
  EXPECT_EQ(data.members[1].check.result, MemberCheck::Result::Matched);
  // A flipped header byte: the listing stops there and says why.
  const auto header = readAll(fixtureBytes("arj/header-flipped.arj"), openArj);
  // A header with a wrong CRC is not trusted for a name or size, so the member is not listed.
  EXPECT_TRUE(header.members.empty());
  EXPECT_EQ(header.fault, "member 1 header CRC mismatch");

  // Cut inside the second member's data: it ends early, the listing says so.
  Bytes cut = fixtureBytes("arj/stored.arj");
  // Four bytes of the file follow the data, so 96 of the 100 come off the second member: 5892 - 96
  // = 5796.
  cut.resize(cut.size() - 100);
  const auto shortened = readAll(cut, openArj);
  ASSERT_EQ(shortened.members.size(), 2u);
  EXPECT_EQ(shortened.members[1].check.result, MemberCheck::Result::Mismatch);
  EXPECT_EQ(shortened.members[1].check.detail, "data ends early after 5796 of 5892 bytes");
  EXPECT_EQ(shortened.fault, "archive ends inside member 2's data");
  // Not an ARJ at all.
  EXPECT_EQ(readAll(Bytes(100, 0), openArj).fault, "main header marker missing");
  // Searching for a header and not finding one is worded differently from a missing marker at the
  // start.
  EXPECT_EQ(readAll(Bytes(100, 0), openArjSelfExtractor).fault,
            "no ARJ main header with a matching CRC in the executable");
}

}  // namespace
}  // namespace zorvek::inside
