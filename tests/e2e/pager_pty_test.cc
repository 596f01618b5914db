// The pager through a real pseudo-terminal: the built binary runs over 30
// small files with "/p", in a terminal of 25 rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/pty.h"
#include "support/run_binary.h"

namespace zorvek::testing {
namespace {

constexpr std::string_view kPrompt = "Paused, Esc stops - any other key continues...";
constexpr std::string_view kClear = "\r                                              \r";
const std::string kPlain = "plain text, nothing archived here\n";
constexpr int kFiles = 30;

std::string fileName(int i) { return "f" + std::string(i < 10 ? "0" : "") + std::to_string(i); }

class PagerPty : public ::testing::Test {
 protected:
  PagerPty() {
    for (int i = 1; i <= kFiles; ++i) dir.write(fileName(i), kPlain);
    root = std::filesystem::canonical(dir.path()).string();
  }
  // The lines of files from..to, as the run prints them.
  std::string lines(int from, int to) const {
    std::string text;
    for (int i = from; i <= to; ++i) text += root + "/" + fileName(i) + " - Not recognized.\n";
    return text;
  }
  PtyOptions paused() const { return {.parameters = {"*", "/p"}, .directory = root}; }

  TempDir dir;
  std::string root;
};

void expectSettingsRestored(const PtyProcess& zorvek) {
  termios after{};
  ASSERT_TRUE(zorvek.terminalSettings(after));
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_TRUE(sameTerminalSettings(zorvek.initialSettings(), after));
}

TEST_F(PagerPty, PromptsAfterTwentyThreeCountedLines) {
  PtyProcess zorvek(paused());
  ASSERT_TRUE(zorvek.started());
  ASSERT_TRUE(zorvek.waitFor(kPrompt));
  ASSERT_TRUE(zorvek.waitForKeyWait());
  EXPECT_EQ(withPlainLineEnds(zorvek.output()), lines(1, 23) + std::string(kPrompt));
  // While it waits, the terminal reads keys one by one without echo.
  termios waiting{};
  ASSERT_TRUE(zorvek.terminalSettings(waiting));
  EXPECT_FALSE(waiting.c_lflag & ECHO);
  zorvek.send(" ");
  const ProcessEnd end = zorvek.waitForExit();
  EXPECT_EQ(end.exitCode, 248);
  // The prompt is blanked out and the next line begins where it stood.
  EXPECT_EQ(withPlainLineEnds(zorvek.output()),
            lines(1, 23) + std::string(kPrompt) + std::string(kClear) + lines(24, kFiles));
  expectSettingsRestored(zorvek);
}

struct KeysCase {
  const char* name;
  std::string_view keys;  // sent together, so all but the first are typed ahead
  bool stops;
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class PagerPtyKeys : public PagerPty, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(PagerPtyKeys, LastKeyDecides) {
  PtyProcess zorvek(paused());
  ASSERT_TRUE(zorvek.waitFor(kPrompt));
  ASSERT_TRUE(zorvek.waitForKeyWait());
  zorvek.send(GetParam().keys);
  const ProcessEnd end = zorvek.waitForExit();
  ASSERT_TRUE(end.ended);
  const std::string shown = lines(1, 23) + std::string(kPrompt) + std::string(kClear);
  if (GetParam().stops) {
    EXPECT_EQ(end.exitCode, 0);
    // The remaining matches are not examined.
    EXPECT_EQ(withPlainLineEnds(zorvek.output()), shown);
  } else {
    EXPECT_EQ(end.exitCode, 248);
    // Every key typed ahead was consumed: none is echoed or left over.
    EXPECT_EQ(withPlainLineEnds(zorvek.output()), shown + lines(24, kFiles));
  }
  expectSettingsRestored(zorvek);
}

INSTANTIATE_TEST_SUITE_P(PagerPty, PagerPtyKeys,
                         ::testing::Values(KeysCase{"Escape", "\x1b", true},
                                           KeysCase{"Letter", "x", false},
                                           KeysCase{"LetterThenEscape", "a\x1b", true},
                                           KeysCase{"EscapeThenLetter",
                                                    "\x1b"
                                                    "a",
                                                    false},
                                           KeysCase{"ArrowKey", "\x1b[A", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagerPty, NoPromptWhenOutputIsRedirected) {
  PtyOptions options = paused();
  options.outputToPipe = true;
  PtyProcess zorvek(options);
  const ProcessEnd end = zorvek.waitForExit();
  ASSERT_TRUE(end.ended);  // no key was waited for
  EXPECT_EQ(end.exitCode, 248);
  EXPECT_EQ(zorvek.pipeOutput(), lines(1, kFiles));
  EXPECT_EQ(zorvek.output(), "");
  expectSettingsRestored(zorvek);
}

TEST_F(PagerPty, NoPromptWhenInputIsRedirected) {
  PtyOptions options = paused();
  options.inputFromNull = true;
  PtyProcess zorvek(options);
  const ProcessEnd end = zorvek.waitForExit();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 248);
  EXPECT_EQ(withPlainLineEnds(zorvek.output()), lines(1, kFiles));
}

TEST_F(PagerPty, NoPromptWithoutTheSwitch) {
  PtyProcess zorvek({.parameters = {"*"}, .directory = root});
  const ProcessEnd end = zorvek.waitForExit();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 248);
  EXPECT_EQ(withPlainLineEnds(zorvek.output()), lines(1, kFiles));
}

}  // namespace
}  // namespace zorvek::testing
