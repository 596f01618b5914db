#include "frontend/shortname_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/pager.h"
#include "frontend/run.h"
#include "support/fake_platform.h"
#include "support/run_binary.h"
#include "support/sample_builder.h"

namespace zorvek {
namespace {

using testing::FakePlatform;
using testing::sampleOf;

TEST(UpperCaseText, OnlyAToZBecomeCapitals) {
  EXPECT_EQ(upperCaseText("zip").view(), "ZIP");
  EXPECT_EQ(upperCaseText("aRj-x").view(), "ARJ-X");
  EXPECT_EQ(upperCaseText("x1tgz").view(), "X1TGZ");
  // The neighbours of a and z, and letters of other code pages, stay.
  EXPECT_EQ(upperCaseText("`{@[\xE4\xFF").view(), "`{@[\xE4\xFF");
  EXPECT_EQ(upperCaseText("").view(), "");
}

// Every level of both tables, archives first.
std::vector<int> levels(const Catalogue& c) {
  std::vector<int> all;
  for (const auto& e : c.archiveTable) all.push_back(e.level);
  for (const auto& e : c.sfxTable) all.push_back(e.level);
  return all;
}

bool apply(Catalogue& catalogue, std::vector<std::string_view> parameters) {
  buildCatalogue(catalogue);
  return applyShortnameList(catalogue, parameters);
}

TEST(ApplyShortnameList, LaterDuplicateWinsAndNothingElseIsListed) {
  Catalogue c;
  ASSERT_TRUE(apply(c, {"f", "zip", "rar", "zip"}));
  std::vector<int> expected(92, 255);
  expected[1] = 3;                 // ZIP
  expected[2] = 2;                 // RAR
  EXPECT_EQ(levels(c), expected);  // no format has level 1
  // Descriptions and short names are not touched.
  EXPECT_EQ(c.archiveTable[1].description.view(), "ZIP archive");
  EXPECT_EQ(c.archiveTable[1].shortName.view(), "ZIP");
}

TEST(ApplyShortnameList, NamesAreWholeAndSelfExtractorsComeAfterArchives) {
  Catalogue c;
  ASSERT_TRUE(apply(c, {"f", "arjz", "arj-x"}));
  EXPECT_EQ(c.archiveTable[0].level, 255);  // ARJ is not ARJZ
  EXPECT_EQ(c.archiveTable[43].level, 1);   // ARJZ, index 44
  EXPECT_EQ(c.sfxTable[0].level, 2);        // ARJ-X
}

TEST(ApplyShortnameList, FirstUnknownNameFails) {
  for (std::string_view bad : {"zipx", "arjzz", "lharcx", "zi", "", "/p", "/P", "arj x", "arj-"}) {
    Catalogue c;
    EXPECT_FALSE(apply(c, {"f", "zip", bad})) << bad;
  }
}

// File contents that the archive header list recognizes.
const std::string kArj = sampleOf(40).put(0, "\x60\xEA").byte(5, 0x0B);
const std::string kArjz = sampleOf(40).put(0, "\x60\xEA").byte(5, 0x32);
const std::string kZip = sampleOf(40).put(0, "PK\x03\x04");
const std::string kRar = sampleOf(40).put(0, "Rar!\x1A\x07");
const std::string kZoo = sampleOf(60).put(0, "ZOO 2.10 Archive.\x1A").put(20, "\xDC\xA7\xC4\xFD");
const std::string kPlain = "plain text, nothing archived here\n";

const std::string kInvalid = "error: Invalid shortname (249)\n";

struct ListCase {
  const char* name;
  std::vector<std::string_view> parameters;
  std::uint8_t exitCode;
  std::string output;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

FakePlatform& withFiles(FakePlatform& fake) {
  fake.addFile("/data/test.arj", kArj);
  fake.addFile("/data/test.arjz", kArjz);
  fake.addFile("/data/test.zip", kZip);
  fake.addFile("/data/test.rar", kRar);
  fake.addFile("/data/test.zoo", kZoo);
  fake.addFile("/data/notes.txt", kPlain);
  return fake;
}

class ShortnameListRun : public ::testing::TestWithParam<ListCase> {};

TEST_P(ShortnameListRun, ExitCodeIsThePositionInTheList) {
  const ListCase& c = GetParam();
  FakePlatform fake;
  EXPECT_EQ(runProgram(c.parameters, withFiles(fake)), c.exitCode);
  EXPECT_EQ(fake.output, c.output);
  if (c.output == kInvalid) {
    // Before the buffer is allocated and before any file is looked at.
    EXPECT_EQ(fake.allocations, 0);
    EXPECT_EQ(fake.opens, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    RunProgram, ShortnameListRun,
    ::testing::Values(ListCase{"HelpExample",
                               {"test.arj", "zip", "rar", "lha", "arj"},
                               4,
                               "/data/test.arj - Recognized as ARJ archive (4).\n"},
                      // Still recognized and described, with the level of a format not listed.
                      ListCase{"HelpExampleOnZoo",
                               {"test.zoo", "zip", "rar", "lha", "arj"},
                               255,
                               "/data/test.zoo - Recognized as ZOO archive (255).\n"},
                      ListCase{"UnrecognizedFile",
                               {"notes.txt", "zip"},
                               255,
                               "/data/notes.txt - Not recognized.\n"},
                      ListCase{"DuplicateLaterWins",
                               {"test.zip", "zip", "rar", "zip"},
                               3,
                               "/data/test.zip - Recognized as ZIP archive (3).\n"},
                      ListCase{"NameBetweenDuplicates",
                               {"test.rar", "zip", "rar", "zip"},
                               2,
                               "/data/test.rar - Recognized as RAR archive (2).\n"},
                      ListCase{"MixedCase",
                               {"test.zip", "Rar", "zIP"},
                               2,
                               "/data/test.zip - Recognized as ZIP archive (2).\n"},
                      ListCase{"ArjzDoesNotNameArj",
                               {"test.arj", "arjz"},
                               255,
                               "/data/test.arj - Recognized as ARJ archive (255).\n"},
                      ListCase{"ArjzNamesArjz",
                               {"test.arjz", "arj", "ARJZ"},
                               2,
                               "/data/test.arjz - Recognized as ARJZ archive (2).\n"},
                      ListCase{"LongerThanAName", {"test.zip", "ZIPX"}, 249, kInvalid},
                      ListCase{"SixCharacters", {"test.zip", "LHARCX"}, 249, kInvalid},
                      // The levels set for zip have no effect: no file is examined.
                      ListCase{"ValidThenUnknown", {"test.zip", "zip", "xyz"}, 249, kInvalid},
                      ListCase{"UnknownThenValid", {"test.zip", "xyz", "zip"}, 249, kInvalid},
                      // The switch only counts as the second parameter; third, it is a name.
                      ListCase{"SwitchInThirdPlace", {"test.arj", "zip", "/p"}, 249, kInvalid},
                      ListCase{"SwitchPrefix", {"test.arj", "/pause"}, 249, kInvalid},
                      // wildcardMode is decided only after the list: 249, not 248.
                      ListCase{"UnknownWithWildcards", {"*.arj", "xyz"}, 249, kInvalid},
                      ListCase{"UnknownWithNoMatch", {"*.none", "xyz"}, 249, kInvalid}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunProgram, SwitchAsSecondParameterLeavesTheListUnapplied) {
  FakePlatform fake;
  withFiles(fake);
  fake.rows = 2;  // a pause after every counted line
  fake.terminals = true;
  // zip is ignored: ARJ keeps its default level 1, and pausing is on.
  const std::vector<std::string_view> parameters{"test.arj", "/p", "zip"};
  EXPECT_EQ(runProgram(parameters, fake), 1);
  EXPECT_EQ(fake.output, "/data/test.arj - Recognized as ARJ archive (1).\n" +
                             std::string(kPausePrompt) + std::string(kPromptClear));
}

// A list of `count` names, all zip but the last, which is `last`.
std::vector<std::string_view> longList(std::string_view file, std::size_t count,
                                       std::string_view last) {
  std::vector<std::string_view> parameters{file};
  for (std::size_t i = 1; i < count; ++i) parameters.push_back("zip");
  parameters.push_back(last);
  return parameters;
}

TEST(RunProgram, NameAtAPositionNoExitCodeCarriesIsInvalid) {
  FakePlatform last;
  EXPECT_EQ(runProgram(longList("test.arj", 254, "arj"), withFiles(last)), 254);
  EXPECT_EQ(last.output, "/data/test.arj - Recognized as ARJ archive (254).\n");

  // Position 255 would read as "not listed", and 256 would wrap to 0, an
  // exit code of success.
  for (std::size_t count : {255u, 256u, 300u}) {
    FakePlatform fake;
    EXPECT_EQ(runProgram(longList("test.arj", count, "arj"), withFiles(fake)), 249) << count;
    EXPECT_EQ(fake.output, kInvalid);
    EXPECT_EQ(fake.opens, 0);
  }
}

}  // namespace
}  // namespace zorvek
