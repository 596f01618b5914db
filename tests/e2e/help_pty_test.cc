// The help screen through a real pseudo-terminal of 25 rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty.h"
#include "support/run_binary.h"

namespace zorvek::testing {
namespace {

constexpr std::string_view kPrompt = "Paused, Esc stops - any other key continues...";
constexpr std::string_view kClear = "\r                                              \r";

// The line ends before each prompt: the line written last before it.
std::vector<std::string> linesBeforePrompts(const std::string& output) {
  std::vector<std::string> before;
  for (std::size_t at = output.find(kPrompt); at != std::string::npos;
       at = output.find(kPrompt, at + 1)) {
    const std::size_t start = output.rfind('\n', at - 2) + 1;
    before.push_back(output.substr(start, at - 1 - start));
  }
  return before;
}

TEST(HelpScreenPty, PausesTwiceOnTwentyFiveRowsAndEndsWith254) {
  PtyProcess zorvek({.parameters = {}});
  ASSERT_TRUE(zorvek.started());
  for (int prompt = 0; prompt < 2; ++prompt) {
    ASSERT_TRUE(zorvek.waitFor(kPrompt)) << prompt;
    ASSERT_TRUE(zorvek.waitForKeyWait());
    zorvek.send(" ");
  }
  const ProcessEnd end = zorvek.waitForExit();
  EXPECT_EQ(end.exitCode, 254);

  const std::string shown = withPlainLineEnds(zorvek.output());
  // 68 lines are counted: the last self-extractor line is not, or a third
  // prompt would follow the error list.
  EXPECT_EQ(linesBeforePrompts(shown),
            (std::vector<std::string>{
                "   13 - [  SQZ] SQZ archive                 14 - [  ZOO] ZOO archive",
                "   59 - [  CPZ] CP Shrink archive           60 - [  AR7] AR7 archive"}));
  // Without its prompts the screen is the unpaused help text.
  std::string unpaused = shown;
  const std::string pause = std::string(kPrompt) + std::string(kClear);
  for (std::size_t at; (at = unpaused.find(pause)) != std::string::npos;)
    unpaused.erase(at, pause.size());
  const BinaryRun plain = runZorvek({});
  EXPECT_EQ(plain.exitCode, 254);
  EXPECT_EQ(unpaused, plain.output);

  termios after{};
  ASSERT_TRUE(zorvek.terminalSettings(after));
  EXPECT_TRUE(sameTerminalSettings(zorvek.initialSettings(), after));
}

TEST(HelpScreenPty, EscapeAtAPromptEndsWithZero) {
  PtyProcess zorvek({.parameters = {}});
  ASSERT_TRUE(zorvek.waitFor(kPrompt));
  ASSERT_TRUE(zorvek.waitForKeyWait());
  zorvek.send("\x1b");
  const ProcessEnd end = zorvek.waitForExit();
  EXPECT_EQ(end.exitCode, 0);
  const std::string shown = withPlainLineEnds(zorvek.output());
  EXPECT_TRUE(
      shown.ends_with("14 - [  ZOO] ZOO archive\n" + std::string(kPrompt) + std::string(kClear)));
  termios after{};
  ASSERT_TRUE(zorvek.terminalSettings(after));
  EXPECT_TRUE(sameTerminalSettings(zorvek.initialSettings(), after));
}

TEST(HelpScreenPty, TallTerminalPausesAfterTheErrorRuleLine) {
  // 66 rows: a pause after the 64th counted line, which is the error list's
  // rule line because the last self-extractor line is not counted.
  PtyProcess zorvek({.parameters = {}, .rows = 66});
  ASSERT_TRUE(zorvek.waitFor(kPrompt));
  ASSERT_TRUE(zorvek.waitForKeyWait());
  zorvek.send("x");
  EXPECT_EQ(zorvek.waitForExit().exitCode, 254);
  const auto before = linesBeforePrompts(withPlainLineEnds(zorvek.output()));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_TRUE(before[0].starts_with("--Error messages")) << before[0];
}

}  // namespace
}  // namespace zorvek::testing
