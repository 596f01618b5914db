#include "frontend/help.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "frontend/pager.h"
#include "frontend/run.h"
#include "support/fake_platform.h"
#include "support/run_binary.h"

namespace zorvek {
namespace {

using testing::FakePlatform;

// The screen's lines after the empty first line and the banner's three.
constexpr std::size_t kBannerLines = 4;

std::uint8_t showHelpOn(FakePlatform& fake) { return runProgram({}, fake); }

std::string afterBanner(const std::string& output) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < kBannerLines; ++i) at = output.find('\n', at) + 1;
  return output.substr(at);
}

TEST(ShowHelp, ScreenAfterTheBannerIsTheGoldenText) {
  FakePlatform fake;
  EXPECT_EQ(showHelpOn(fake), 254);
  EXPECT_EQ(afterBanner(fake.output), testing::readFile(std::string(ZORVEK_SOURCE_DIR) +
                                                        "/tests/frontend/help_screen.golden"));
}

TEST(ShowHelp, BannerIsZorveksOwn) {
  FakePlatform fake;
  (void)showHelpOn(fake);
  const std::vector<std::string> lines = fake.lines();
  ASSERT_GE(lines.size(), kBannerLines);
  // The screen begins with an empty line: the first line begins with "\n".
  EXPECT_EQ(lines[0], "");
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex("zorvek [a-z ]+ {8}Version [0-9.]+ "
                                            "\\([0-9]{4}-[0-9]{2}-[0-9]{2}\\) {8}FREEWARE")))
      << lines[1];
  EXPECT_NE(lines[2].find("the zorvek authors"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("Latest version"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("repository"), std::string::npos) << lines[3];
  EXPECT_NE((lines[2] + lines[3]).find("'*.zip'"), std::string::npos);
}

TEST(ShowHelp, NoLineReachesEightyCharacters) {
  FakePlatform fake;
  (void)showHelpOn(fake);
  std::size_t longest = 0;
  for (const std::string& line : fake.lines()) {
    EXPECT_LT(line.size(), 80u) << line;
    longest = std::max(longest, line.size());
  }
  EXPECT_EQ(longest, 79u);
  const auto lines = fake.lines();
  const auto rule = [&](std::string_view title) {
    for (const auto& line : lines)
      if (line.starts_with(title)) return line.size();
    return std::size_t{0};
  };
  EXPECT_EQ(rule("--Archives-"), 79u);
  EXPECT_EQ(rule("--SFX Files-"), 79u);
  EXPECT_EQ(rule("--Error messages-"), 78u);
}

TEST(ShowHelp, NumbersComeFromThePositionNotTheLevel) {
  // The numbers come from the position in the list, so a catalogue whose
  // levels were changed still shows the defaults.
  Catalogue catalogue;
  buildCatalogue(catalogue);
  for (auto& entry : catalogue.archiveTable) entry.level = 255;
  FakePlatform fake;
  Pager pager(fake);
  EXPECT_EQ(showHelp(catalogue, pager, fake), ProgramEnd{254});
  EXPECT_NE(fake.output.find("    1 - [  ARJ] ARJ archive"), std::string::npos);
}

// The text written before each prompt, one entry per prompt.
std::vector<std::string> linesBeforePrompts(const std::string& output) {
  std::vector<std::string> before;
  for (std::size_t at = output.find(kPausePrompt); at != std::string::npos;
       at = output.find(kPausePrompt, at + 1)) {
    const std::size_t end = at - 1;  // the line end before the prompt
    const std::size_t start = output.rfind('\n', end - 1) + 1;
    before.push_back(output.substr(start, end - start));
  }
  return before;
}

std::string withoutPrompts(std::string output) {
  const std::string pause = std::string(kPausePrompt) + std::string(kPromptClear);
  for (std::size_t at; (at = output.find(pause)) != std::string::npos;)
    output.erase(at, pause.size());
  return output;
}

TEST(ShowHelp, PausesAfterTwentyThreeCountedLinesOnTwentyFiveRows) {
  FakePlatform plain;
  (void)showHelpOn(plain);

  FakePlatform fake;
  fake.rows = 24;
  fake.terminals = true;
  EXPECT_EQ(showHelpOn(fake), 254);
  // The first banner line counts once although it holds two line ends; 68
  // lines are counted in all, so there is no third prompt (a counted last
  // self-extractor line would make 69 and a prompt at the very end).
  EXPECT_EQ(linesBeforePrompts(fake.output),
            (std::vector<std::string>{
                "   13 - [  SQZ] SQZ archive                 14 - [  ZOO] ZOO archive",
                "   59 - [  CPZ] CP Shrink archive           60 - [  AR7] AR7 archive"}));
  EXPECT_EQ(withoutPrompts(fake.output), plain.output);
}

TEST(ShowHelp, LastSelfExtractorLineIsNotCounted) {
  FakePlatform fake;
  fake.rows = 65;  // a pause after the 64th counted line
  fake.terminals = true;
  EXPECT_EQ(showHelpOn(fake), 254);
  const auto before = linesBeforePrompts(fake.output);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_TRUE(before[0].starts_with("--Error messages")) << before[0];
}

TEST(ShowHelp, EscapeAtAPromptEndsWithZero) {
  FakePlatform fake;
  fake.rows = 24;
  fake.terminals = true;
  fake.keyBursts = {{'x'}, {27}};
  EXPECT_EQ(showHelpOn(fake), 0);
  EXPECT_EQ(linesBeforePrompts(fake.output).size(), 2u);
  // Nothing follows the cleared second prompt.
  EXPECT_TRUE(fake.output.ends_with(std::string("60 - [  AR7] AR7 archive\n") +
                                    std::string(kPausePrompt) + std::string(kPromptClear)));
}

TEST(RepeatChar, GivesCountCopies) {
  EXPECT_EQ(repeatChar(0, '-').view(), "");
  EXPECT_EQ(repeatChar(3, ' ').view(), "   ");
  EXPECT_EQ(repeatChar(81, '-').view(), std::string(81, '-'));
}

}  // namespace
}  // namespace zorvek
