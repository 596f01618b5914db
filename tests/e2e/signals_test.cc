// Signals through the real binary: an ending signal at the pause prompt puts
// the terminal's settings back before the process dies by that signal, and a
// reader that goes away ends the run at its next write.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "frontend/pager.h"
#include "support/pty.h"
#include "support/run_binary.h"

namespace zorvek::testing {
namespace {

class SignalAtPrompt : public ::testing::TestWithParam<int> {};

TEST_P(SignalAtPrompt, RestoresTheTerminalAndDiesByTheSignal) {
  TempDir dir;
  for (const char* name : {"a", "b", "c"}) dir.write(name, "plain text\n");
  // Rows 3: the screen-rows byte is 2, so the run pauses after its first line.
  PtyProcess zorvek({.parameters = {"*", "/p"}, .directory = dir.path(), .rows = 3});
  ASSERT_TRUE(zorvek.started());
  ASSERT_TRUE(zorvek.waitFor(kPausePrompt));
  ASSERT_TRUE(zorvek.waitForKeyWait());
  termios waiting{};
  ASSERT_TRUE(zorvek.terminalSettings(waiting));
  ASSERT_FALSE(sameTerminalSettings(zorvek.initialSettings(), waiting));

  zorvek.signal(GetParam());
  const ProcessEnd end = zorvek.waitForExit();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, GetParam());
  EXPECT_EQ(end.exitCode, -1);
  termios after{};
  ASSERT_TRUE(zorvek.terminalSettings(after));
  EXPECT_TRUE(sameTerminalSettings(zorvek.initialSettings(), after));
}

std::string signalName(const ::testing::TestParamInfo<int>& info) {
  switch (info.param) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "other";
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, SignalAtPrompt, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         signalName);

// zorvek '*' | head -n 1, over enough files to fill the output buffer many
// times: with SIGPIPE at its default, and left ignored by the parent (as
// some shells and runners do), the run must end by SIGPIPE, not run on to
// exit code 248 with nobody reading.
class ClosedPipe : public ::testing::TestWithParam<bool> {};

TEST_P(ClosedPipe, EndsTheRunBySigpipe) {
  TempDir dir;
  for (int i = 0; i < 20000; ++i) {
    const int fd = ::open((dir.path() + "/f" + std::to_string(100000 + i)).c_str(),
                          O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  std::string binary = ZORVEK_BINARY;
  std::string pattern = "*";
  char* argv[] = {binary.data(), pattern.data(), nullptr};
  const bool ignored = GetParam();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
    if (::chdir(dir.path().c_str()) != 0) _exit(127);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(binary.c_str(), argv);
    _exit(127);
  }
  ::close(out[1]);
  std::string first;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') first += c;
  ::close(out[0]);  // head has its line and goes
  EXPECT_TRUE(first.ends_with("/f100000 - Not recognized.")) << first;

  int status = 0;
  pid_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "still running long after its reader went";
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

INSTANTIATE_TEST_SUITE_P(Sigpipe, ClosedPipe, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ignored" : "Default"; });

// A non-blocking standard output (the flag belongs to a descriptor the
// parent shares) whose reader is slow: the pipe fills, and no line is lost.
TEST(NonBlockingOutput, WaitsForASlowReader) {
  TempDir dir;
  const std::string root = std::filesystem::canonical(dir.path()).string();
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "f" + std::to_string(100000 + i);
    dir.write(name, "");
    expected += root + "/" + name + " - Not recognized.\n";
  }
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
  std::string binary = ZORVEK_BINARY;
  std::string pattern = "*";
  char* argv[] = {binary.data(), pattern.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(root.c_str()) != 0) _exit(127);
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(binary.c_str(), argv);
    _exit(127);
  }
  ::close(out[1]);
  // Long enough for the run to fill the pipe and meet EAGAIN.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string output;
  char buf[65536];
  ssize_t n = 0;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 248);
  EXPECT_TRUE(output == expected) << output.size() << " bytes of " << expected.size();
}

}  // namespace
}  // namespace zorvek::testing
