#include "inside/lha_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "api/memory_reader.h"
#include "reader_support.h"

namespace zorvek::inside {
namespace {

using testing::Bytes;
using testing::fixtureBytes;
using testing::readAll;

TEST(LhaReader, DecodesTheMethodsLibarchiveDoesNotToTheBytesThatWentIn) {
  const Bytes text = fixtureBytes("lzh/text.txt");
  const Bytes run = fixtureBytes("lzh/run.txt");
  struct Case {
    const char* archive;
    std::size_t members;
    bool ours;  // libarchive leaves it to us
    bool selfExtractor = false;
  };
  const std::vector<Case> cases{
      {"lzh/lh1.lzh", 3, true},
      {"lzh/lh4.lzh", 3, true},
      {"lzh/lzs.lzh", 2, true},
      {"lzh/lz5.lzh", 2, true},
      {"lzh/lh5.lzh", 3, false},
      {"lzh/lh7.lzh", 3, false},
      {"lha-archives/larc-sfx.exe", 2, true, true},
      {"lha-archives/lhark-sfx.exe", 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const Bytes bytes = fixtureBytes(c.archive);
    MemoryReader file(bytes);
    if (!c.selfExtractor) {
      EXPECT_EQ(lhaNeedsOwnReader(file, false), c.ours);
    }
    const auto all = readAll(bytes, c.selfExtractor ? openLhaSelfExtractor : openLha);
    EXPECT_EQ(all.fault, "");
    ASSERT_EQ(all.members.size(), c.members);
    EXPECT_EQ(all.members[0].info.name, "text.txt");
    EXPECT_EQ(all.members[0].data, text);
    EXPECT_EQ(all.members[1].data, run);
    for (const auto& m : all.members) {
      EXPECT_EQ(m.check.result, MemberCheck::Result::Matched) << m.info.name << m.check.detail;
      EXPECT_EQ(m.info.size, m.data.size());
    }
  }
}

TEST(LhaReader, ReadsEveryHeaderLevel) {
  // Levels 0, 1 and 2 as jlha-utils writes them, and a level 3 header laid
  // out here: word size 4, 32-bit sizes, the name in an extended header.
  for (const char* file : {"two_level0.lzh", "two_level1.lzh", "two_level2.lzh"}) {
    SCOPED_TRACE(file);
    const std::string raw =
        zorvek::testing::readFile(zorvek::testing::fixturePath(std::string("verify/") + file));
    const auto all = readAll(Bytes(raw.begin(), raw.end()), openLha);
    ASSERT_EQ(all.members.size(), 2u);
    EXPECT_EQ(all.members[0].info.name, "HELLO.TXT");
    EXPECT_EQ(all.members[1].check.result, MemberCheck::Result::Matched);
  }
  const std::string data = "level three\n";
  Bytes level3{0x04, 0x00, '-', 'l', 'h', '0', '-'};
  auto put = [&](std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) level3.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::string name = "DIR3/L3.TXT";
  const std::uint32_t headerSize = 32 + 4 + 1 + static_cast<std::uint32_t>(name.size());
  put(data.size(), 4);          // packed
  put(data.size(), 4);          // original
  put(1704164645, 4);           // Unix time
  put(0x20, 1);                 // attribute
  put(3, 1);                    // level
  put(0xC9E6, 2);               // CRC-16 of the data
  put('U', 1);                  // OS
  put(headerSize, 4);           // header size
  put(4 + 1 + name.size(), 4);  // first extended header: the name
  put(0x01, 1);
  level3.insert(level3.end(), name.begin(), name.end());
  put(0, 4);  // no more
  level3.insert(level3.end(), data.begin(), data.end());
  level3.push_back(0);
  const auto all = readAll(level3, openLha);
  EXPECT_EQ(all.fault, "");
  ASSERT_EQ(all.members.size(), 1u);
  EXPECT_EQ(all.members[0].info.name, name);
  EXPECT_EQ(all.members[0].info.mtime, 1704164645);
  EXPECT_EQ(std::string(all.members[0].data.begin(), all.members[0].data.end()), data);
}

TEST(LhaReader, TakesTheUnixTimeWhereTheArchiverWroteOne) {
  // Level 0 with the Unix archivers' 'U' area, level 1 with extended header
  // 0x54: both stamp 1970-01-02 00:00:01, as libarchive and lhasa read them
  // (the DOS time beside it cannot say 1970).
  for (const char* file : {"../peer/lha_header0.lzh", "../peer/lha_header1.lzh"}) {
    SCOPED_TRACE(file);
    const auto all = readAll(fixtureBytes(file), openLha);
    ASSERT_EQ(all.members.size(), 2u);
    for (const auto& m : all.members) EXPECT_EQ(m.info.mtime, 86401) << m.info.name;
  }
}

TEST(LhaReader, DamageIsNamed) {
  const auto data = readAll(fixtureBytes("lha-archives/lh1-data-flipped.lzh"), openLha);
  ASSERT_EQ(data.members.size(), 3u);
  EXPECT_EQ(data.members[0].check.result, MemberCheck::Result::Mismatch);
  EXPECT_EQ(data.members[2].check.result, MemberCheck::Result::Matched);
  EXPECT_EQ(readAll(fixtureBytes("lha-archives/lh1-header-flipped.lzh"), openLha).fault,
            "member 1 header CRC mismatch");
  // Cut inside the third member's data: it is listed (as lhasa lists it),
  // ends early, and the listing says so.
  Bytes cut = fixtureBytes("lzh/lh1.lzh");
  cut.resize(cut.size() / 2);
  const auto shortened = readAll(cut, openLha);
  ASSERT_EQ(shortened.members.size(), 3u);
  EXPECT_EQ(shortened.members[2].info.name, "wide.bin");
  EXPECT_EQ(shortened.members[2].check.result, MemberCheck::Result::Mismatch);
  EXPECT_EQ(shortened.members[2].check.detail.rfind("packed data ends early", 0), 0U);
  EXPECT_EQ(shortened.fault, "archive ends inside member 3's data");
  Bytes odd = fixtureBytes("lzh/lh1.lzh");
  odd[20] = 7;
  EXPECT_EQ(readAll(odd, openLha).fault, "member 1 header level unknown");
  EXPECT_EQ(readAll(Bytes(100, 0x11), openLhaSelfExtractor).fault,
            "no LHA header with a matching checksum in the executable");
}

}  // namespace
}  // namespace zorvek::inside
