/*
 * Checks how the pager counts written lines and when it stops for a key, using a fake platform
 * that logs each output, flush and key read. Most tests set the fake's rows and terminals before
 * the first line, drive the pager through writeLines, and then compare the prompt positions, the
 * log or linesOnPage. A returned end means that the user stopped the output; an empty one lets
 * writing go on.
 */
#include "frontend/pager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/fake_platform.h"

namespace zorvek {
namespace {

using testing::FakePlatform;

// Writes `count` lines and returns the 1-based numbers of the lines after
// which a prompt came, stopping at the first ProgramEnd.
struct Written {
  std::vector<int> promptsAfter;
  MaybeEnd end;
};

Written writeLines(FakePlatform& fake, Pager& pager, int count) {
  Written w;
  for (int i = 1; i <= count; ++i) {
    // A prompt shows up as growth of the key log during one call. A burst of several keys is still
    // one entry in promptsAfter, because only the change in size is tested.
    const auto keysBefore = fake.logOf("key").size();
    w.end = pager.pagedWriteLine("line " + std::to_string(i));
    if (fake.logOf("key").size() != keysBefore) w.promptsAfter.push_back(i);
    if (w.end) break;
  }
  return w;
}

TEST(PagedWriteLine, PausesAfterEveryTwentyThirdLineOnTwentyFiveRows) {
  FakePlatform fake;
  // The rows value is one less than the screen's row count, so 24 stands for 25 rows. The prompt
  // comes after 24 - 1 = 23 lines and the count starts again, giving 23, 46 and 69 within 70
  // lines.
  fake.rows = 24;
  fake.terminals = true;
  Pager pager(fake);
  const Written w = writeLines(fake, pager, 70);
  EXPECT_EQ(w.promptsAfter, (std::vector<int>{23, 46, 69}));
  EXPECT_FALSE(w.end);
  // The prompt, then a flush before the key is read, then its clearing.
  const auto prompt = std::find(fake.log.begin(), fake.log.end(),
                                "out " + std::string(kPausePrompt));
  ASSERT_NE(prompt, fake.log.end());
  EXPECT_EQ(*(prompt + 1), "flush");
  EXPECT_EQ((prompt + 2)->rfind("key ", 0), 0u);
  EXPECT_EQ(*(prompt + 3), "out " + std::string(kPromptClear));
  EXPECT_EQ(kPromptClear.size(), 48u);
  EXPECT_EQ(kPausePrompt.size(), 46u);
}

TEST(PagedWriteLine, NeverPausesWithRowsByteZero) {
  FakePlatform fake;
  fake.rows = 0;
  fake.terminals = true;
  Pager pager(fake);
  EXPECT_TRUE(writeLines(fake, pager, 600).promptsAfter.empty());
}

TEST(PagedWriteLine, CountWrapsAtEightBits) {
  FakePlatform fake;
  Pager pager(fake);
  for (int i = 0; i < 256; ++i) (void)pager.pagedWriteLine("x");
  EXPECT_EQ(pager.linesOnPage, 0);
}

TEST(PagedWriteLine, RedirectedOutputNeverPromptsAndKeepsCounting) {
  FakePlatform fake;
  fake.rows = 24;
  fake.terminals = false;
  Pager pager(fake);
  EXPECT_TRUE(writeLines(fake, pager, 100).promptsAfter.empty());
  // 100 is far past the limit of 23: without a prompt nothing starts a new page, so the count
  // simply grows.
  EXPECT_EQ(pager.linesOnPage, 100);
  EXPECT_TRUE(fake.logOf("key").empty());
}

TEST(PagedWriteLine, DoesNotCountWhilePausingIsOff) {
  FakePlatform fake;
  fake.rows = 24;
  fake.terminals = true;
  Pager pager(fake);
  pager.pauseEnabled = false;
  EXPECT_TRUE(writeLines(fake, pager, 100).promptsAfter.empty());
  EXPECT_EQ(pager.linesOnPage, 0);
}

struct KeyCase {
  const char* name;
  // Keys already waiting when the one prompt appears; the last of them decides, so an escape
  // sequence such as 27, '[', 'A' counts as 'A' and goes on.
  std::deque<int> burst;
  bool stops;
};

class PauseKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PauseKeys, LastKeyTypedAheadDecides) {
  FakePlatform fake;
  fake.rows = 24;
  fake.terminals = true;
  fake.keyBursts.push_back(GetParam().burst);
  Pager pager(fake);
  const Written w = writeLines(fake, pager, 30);
  if (GetParam().stops) {
    ASSERT_TRUE(w.end);
    EXPECT_EQ(w.end->exitCode, 0);
    EXPECT_EQ(fake.lines().size(), 24u);  // 23 lines, then the cleared prompt
  } else {
    EXPECT_FALSE(w.end);
    EXPECT_EQ(pager.linesOnPage, 7);
  }
  EXPECT_EQ(fake.logOf("key").size(), GetParam().burst.size());  // all consumed
}

INSTANTIATE_TEST_SUITE_P(
    PagedWriteLine, PauseKeys,
    ::testing::Values(KeyCase{"Escape", {27}, true}, KeyCase{"Letter", {'a'}, false},
                      KeyCase{"LetterThenEscape", {'a', 27}, true},
                      KeyCase{"EscapeThenLetter", {27, 'a'}, false},
                      KeyCase{"ArrowKeyEndsInA", {27, '[', 'A'}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvek
