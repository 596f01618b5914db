/*
 * Checks the format catalogue from its built tables through to the text printed from them. Tests
 * that need real rows build their own catalogue, so they share no state and can run in any order.
 * The cutting of long text and the number formatting are tested directly with made-up values.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zorvek {
namespace {

Catalogue built() {
  Catalogue c;
  buildCatalogue(c);
  return c;
}

TEST(BuildCatalogue, GivesDefaultLevelsAndDescriptions) {
  const Catalogue c = built();
  EXPECT_EQ(c.archiveTable[0].level, 1);
  EXPECT_EQ(c.archiveTable[0].description, "ARJ archive");
  EXPECT_EQ(c.archiveTable[64].level, 65);
  EXPECT_EQ(c.archiveTable[64].description, "true .tar.gz archive");
  EXPECT_EQ(c.archiveTable[51].description, "Power Pack III archive");  // 22 characters, whole
  EXPECT_EQ(c.sfxTable[0].level, 101);
  EXPECT_EQ(c.sfxTable[2].description, "PKZIP SFXjr executable");
  EXPECT_EQ(c.sfxTable[26].level, 127);
  EXPECT_EQ(c.sfxTable[26].shortName, "SKY-X");
}

TEST(BuildCatalogue, ShortNamesAreDistinctAndWellFormed) {
  const Catalogue c = built();
  std::set<std::string> names;
  for (const auto& e : c.archiveTable) {
    names.emplace(e.shortName.view());
    EXPECT_FALSE(e.shortName.view().ends_with("-X")) << e.shortName.view();
    EXPECT_TRUE(e.description.view().ends_with(" archive"));
  }
  for (const auto& e : c.sfxTable) {
    names.emplace(e.shortName.view());
    EXPECT_TRUE(e.shortName.view().ends_with("-X")) << e.shortName.view();
    EXPECT_TRUE(e.description.view().ends_with(" executable"));
  }
  // The set drops duplicates, so 65 archive names plus 27 self-extractor names reach 92 only if no
  // name repeats within or across the tables.
  EXPECT_EQ(names.size(), 92u);
}

TEST(FillEntry, CutsAndTakesSuffixFromLevel) {
  FormatEntry e;
  // Level 99 takes " archive": 19 characters plus 8 make 27, so only " ar" of the suffix fits in
  // 22.
  fillEntry(e, 99, "ABCDEFG", "A name that is long");
  EXPECT_EQ(e.shortName, "ABCDE");
  EXPECT_EQ(e.description, "A name that is long ar");  // cut to 22
  // Level 100 is the first to take " executable". Refilling the same entry also shows that nothing
  // of the longer text remains.
  fillEntry(e, 100, "X", "Y");
  EXPECT_EQ(e.description, "Y executable");
}

TEST(LevelText, HasNoLeadingZerosOrBlanks) {
  // Zero must still yield one digit, while the zeros inside 10 and 103 must survive.
  EXPECT_EQ(levelText(0).view(), "0");
  EXPECT_EQ(levelText(7).view(), "7");
  EXPECT_EQ(levelText(10).view(), "10");
  EXPECT_EQ(levelText(103).view(), "103");
  EXPECT_EQ(levelText(255).view(), "255");
}

TEST(CatalogueFind, MatchesWholeCaseSensitiveNames) {
  Catalogue c = built();
  ASSERT_NE(c.find("ARJZ"), nullptr);
  EXPECT_EQ(c.find("ARJZ")->level, 44);
  // ARJ is also the start of ARJZ, so a prefix match could return level 44 here.
  EXPECT_EQ(c.find("ARJ")->level, 1);
  EXPECT_EQ(c.find("LHA-X")->level, 105);
  EXPECT_EQ(c.find("arj"), nullptr);
  EXPECT_EQ(c.find("AR"), nullptr);
  EXPECT_EQ(c.find(""), nullptr);
}

TEST(ResultLine, JoinsDescriptionAndLevel) {
  Catalogue c = built();
  EXPECT_EQ(resultLine(*c.find("ZIP")).view(), "Recognized as ZIP archive (2).");
  EXPECT_EQ(resultLine(*c.find("ZJR-X")).view(), "Recognized as PKZIP SFXjr executable (103).");
}

}  // namespace
}  // namespace zorvek
