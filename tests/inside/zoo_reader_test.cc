/*
 * Runs the zoo reader over whole archives through readAll and compares names, decoded bytes, check
 * results and the fault left at the end, first for a sound archive and then for damaged ones.
 */
#include "inside/zoo_reader.h"

#include <gtest/gtest.h>

#include "reader_support.h"

namespace zorvek::inside {
namespace {

using testing::Bytes;
using testing::fixtureBytes;
using testing::readAll;

TEST(ZooReader, ListsTheChainWithoutDeletedEntriesAndDecodesEachMethod) {
  const Bytes text = fixtureBytes("zoo-archives/TEXT.TXT");
  const auto all = readAll(fixtureBytes("zoo-archives/methods.zoo"), openZoo);
  EXPECT_EQ(all.fault, "");
  std::vector<std::string> names;
  for (const auto& m : all.members) {
    names.push_back(m.info.name);
    EXPECT_EQ(m.check.result, MemberCheck::Result::Matched) << m.info.name << m.check.detail;
    EXPECT_EQ(m.data, text) << m.info.name;
    EXPECT_EQ(m.info.mtime, 1704164644);
  }
  // Stored, LZW, and -lh5- under its long name and folder; GONE.TXT is deleted.
  EXPECT_EQ(names, (std::vector<std::string>{"STORED.TXT", "LZW.TXT", "docs/sub/Long Name.text"}));
}

TEST(ZooReader, DamageIsNamed) {
  const auto data = readAll(fixtureBytes("zoo-archives/data-flipped.zoo"), openZoo);
  // The members are indexed below, so a shorter list has to stop the test here.
  ASSERT_EQ(data.members.size(), 3u);
  EXPECT_EQ(data.members[0].check.detail, "CRC-16 0x4956, stored 0xC837");
  EXPECT_EQ(data.members[1].check.result, MemberCheck::Result::Matched);

  const Bytes good = fixtureBytes("zoo-archives/methods.zoo");
  Bytes loop = good;  // the first entry's next points back at itself
  // The entry starts at offset 42 and its next offset is the four bytes from 6 on, lowest first:
  // 42, 0, 0, 0 is 42 again.
  loop[42 + 6] = 42;
  loop[42 + 7] = loop[42 + 8] = loop[42 + 9] = 0;
  Bytes check = good;
  check[28] ^= 0x01;
  Bytes past = good;  // the first entry's next beyond the file
  // Byte 9 is the highest of those four, so the offset becomes at least 0x7F000000.
  past[42 + 9] = 0x7F;
  struct Case {
    Bytes bytes;
    std::string fault;
  };
  const std::vector<Case> cases{
      {fixtureBytes("zoo-archives/header-flipped.zoo"), "entry 1 tag missing"},
      {loop, "entry 2 leads back into the chain"},
      {check, "archive header first-entry offset and its check disagree"},
      {past, "entry 2 cut short"},
      {Bytes(good.begin(), good.begin() + 20), "archive header cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_EQ(readAll(c.bytes, openZoo).fault, c.fault);
  }
}

}  // namespace
}  // namespace zorvek::inside
