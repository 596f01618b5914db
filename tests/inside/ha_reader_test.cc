/*
 * Runs byte images of HA archives through openHa and readAll and checks the member records, the
 * stated reason their data is not read, and the fault text for the archive as a whole. Damaged
 * images come from altering a good fixture or spelling out a few bytes.
 */
#include "inside/ha_reader.h"

#include <gtest/gtest.h>

#include "reader_support.h"

namespace zorvek::inside {
namespace {

using testing::Bytes;
using testing::fixtureBytes;
using testing::readAll;

TEST(HaReader, ListsMembersWithNameSizeAndTimeAndReadsNoData) {
  Bytes bytes = fixtureBytes("ha/two.ha");
  // A deleted member after the others: no record.
  const Bytes gone{0xFF, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'G', 0, 0, 'x'};
  // Only the entries grow; the count in the archive header stays as it was, and still no fault may
  // be reported.
  bytes.insert(bytes.end(), gone.begin(), gone.end());
  const auto all = readAll(bytes, openHa);
  EXPECT_EQ(all.fault, "");
  ASSERT_EQ(all.members.size(), 2u);  // the folder is no member
  EXPECT_EQ(all.members[0].info.name, "README.TXT");
  EXPECT_EQ(all.members[0].info.size, 480u);
  EXPECT_EQ(all.members[0].info.mtime, 1704164645);
  EXPECT_EQ(all.members[0].info.unreadable, "data not read: HA method 0 (CPY) is not decoded");
  EXPECT_EQ(all.members[1].info.name, "DOCS/SUB/PACKED.TXT");
  EXPECT_EQ(all.members[1].info.unreadable, "data not read: HA method 1 (ASC) is not decoded");
}

TEST(HaReader, DamageIsNamed) {
  const Bytes good = fixtureBytes("ha/two.ha");
  Bytes cut = good;
  // One byte less leaves the last header whole and only its data short.
  cut.resize(cut.size() - 1);
  Bytes fewer = good;  // the count says 4, three are there
  fewer[2] = 4;
  struct Case {
    Bytes bytes;
    std::string fault;
  };
  const std::vector<Case> cases{
      {cut, "archive ends inside member 3's data"},
      {fewer, "ends after member 3 of 4"},
      {Bytes{'H', 'X', 0, 0}, "archive header text missing"},
      {Bytes{'H', 'A', 1, 0, 0x20, 0}, "member 1 header cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_EQ(readAll(c.bytes, openHa).fault, c.fault);
  }
  // The member the file cuts short is listed all the same.
  const auto shortened = readAll(cut, openHa);
  // Fault texts number the folder too, so the entry called member 3 there is index 1 here.
  ASSERT_EQ(shortened.members.size(), 2u);
  EXPECT_EQ(shortened.members[1].info.name, "DOCS/SUB/PACKED.TXT");
}

}  // namespace
}  // namespace zorvek::inside
