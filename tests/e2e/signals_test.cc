// Signals through the real binary: an ending signal at the pause prompt puts
// the terminal's settings back before the process dies by that signal, and a
// reader that goes away ends the run at its next write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "frontend/pager.h"
#include "support/pty.h"
#include "support/run_binary.h"

namespace zorvek::testing {
namespace {

// Reaps the process, killing it when it has not ended within a minute.
bool reap(pid_t pid, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == pid) return true;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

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
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
  }
  return "other";
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, SignalAtPrompt,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT), signalName);

// Ctrl-Z at the prompt gives the shell its terminal back as it was; after
// fg the prompt is drawn again and waits for its key as before, so Esc
// still stops the run.
TEST(StopAtPrompt, CtrlZRestoresTheTerminalAndContinuingDrawsThePromptAgain) {
  TempDir dir;
  for (const char* name : {"a", "b", "c"}) dir.write(name, "plain text\n");
  PtyProcess zorvek(
      {.parameters = {"*", "/p"}, .directory = dir.path(), .rows = 3, .jobControl = true});
  ASSERT_TRUE(zorvek.started());
  ASSERT_TRUE(zorvek.waitFor(kPausePrompt));
  ASSERT_TRUE(zorvek.waitForKeyWait());
  zorvek.send("\x1a");  // Ctrl-Z: SIGTSTP from the terminal
  ASSERT_TRUE(zorvek.waitForStop());
  termios stopped{};
  ASSERT_TRUE(zorvek.terminalSettings(stopped));
  EXPECT_TRUE(sameTerminalSettings(zorvek.initialSettings(), stopped));

  zorvek.signal(SIGCONT);  // fg
  ASSERT_TRUE(zorvek.waitFor(kPausePrompt)) << zorvek.output();
  ASSERT_TRUE(zorvek.waitForKeyWait());
  zorvek.send("\x1b");
  const ProcessEnd end = zorvek.waitForExit();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
  termios after{};
  ASSERT_TRUE(zorvek.terminalSettings(after));
  EXPECT_TRUE(sameTerminalSettings(zorvek.initialSettings(), after));
}

// The signal dispositions of one process, from /proc: the ignored and the
// caught, as bit masks (bit n-1 for signal n).
bool dispositions(pid_t pid, unsigned long long& ignored, unsigned long long& caught) {
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  const auto field = [&](const char* name, unsigned long long& mask) {
    const auto at = status.find(name);
    if (at == std::string::npos) return false;
    mask = std::stoull(status.substr(at + std::strlen(name)), nullptr, 16);
    return true;
  };
  return field("SigIgn:", ignored) && field("SigCgt:", caught);
}

constexpr unsigned long long bit(int signal) { return 1ull << (signal - 1); }

// trap "" INT HUP; exec zorvek '*' /P: the signals the parent ignored stay
// ignored at the prompt (Ctrl-C does nothing), the others are caught there.
TEST(IgnoredSignals, StayIgnoredAtThePrompt) {
  TempDir dir;
  for (const char* name : {"a", "b", "c"}) dir.write(name, "plain text\n");
  PtyProcess zorvek({.parameters = {"*", "/p"},
                     .directory = dir.path(),
                     .rows = 3,
                     .ignoredSignals = {SIGINT, SIGHUP}});
  ASSERT_TRUE(zorvek.started());
  ASSERT_TRUE(zorvek.waitFor(kPausePrompt));
  ASSERT_TRUE(zorvek.waitForKeyWait());
  zorvek.send("\x03");  // Ctrl-C
  zorvek.signal(SIGHUP);
  zorvek.send(" ");  // the run goes on to its next prompt
  ASSERT_TRUE(zorvek.waitFor(kPausePrompt)) << zorvek.output();
  ASSERT_TRUE(zorvek.waitForKeyWait());
  unsigned long long ignored = 0;
  unsigned long long caught = 0;
  ASSERT_TRUE(dispositions(zorvek.pid(), ignored, caught));
  EXPECT_EQ(ignored & (bit(SIGINT) | bit(SIGHUP)), bit(SIGINT) | bit(SIGHUP));
  EXPECT_EQ(caught & (bit(SIGINT) | bit(SIGHUP)), 0u);
  EXPECT_EQ(caught & (bit(SIGTERM) | bit(SIGQUIT) | bit(SIGTSTP)),
            bit(SIGTERM) | bit(SIGQUIT) | bit(SIGTSTP));
  zorvek.send("\x1b");
  const ProcessEnd end = zorvek.waitForExit();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
}

// zorvek '*' | head -n 1, over enough files to fill the output buffer many
// times: with SIGPIPE at its default, and left ignored by the parent (as
// some shells and runners do), the run must end by SIGPIPE, not run on to
// exit code 248 with nobody reading.
class ClosedPipe : public ::testing::TestWithParam<bool> {};

TEST_P(ClosedPipe, EndsTheRunBySigpipe) {
  TempDir dir;
  for (int i = 0; i < 20000; ++i) {
    const int fd =
        ::open((dir.path() + "/f" + std::to_string(100000 + i)).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  const bool ignored = GetParam();
  const Spawned child = spawnZorvek({"*"}, [&] {
    ::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
    const int null = ::open("/dev/null", O_RDONLY);
    return ::chdir(dir.path().c_str()) == 0 && null >= 0 && ::dup2(null, 0) == 0;
  });
  ASSERT_GE(child.pid, 0);
  const pid_t pid = child.pid;
  std::string first;
  char c = 0;
  while (::read(child.output, &c, 1) == 1 && c != '\n') first += c;
  ::close(child.output);  // head has its line and goes
  EXPECT_TRUE(first.ends_with("/f100000 - Not recognized.")) << first;

  int status = 0;
  ASSERT_TRUE(reap(pid, status)) << "still running long after its reader went";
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
  // The flag belongs to the pipe's open description, which the child's
  // standard output shares.
  const Spawned child = spawnZorvek(
      {"*"}, [&] { return ::fcntl(1, F_SETFL, O_NONBLOCK) == 0 && ::chdir(root.c_str()) == 0; });
  ASSERT_GE(child.pid, 0);
  const pid_t pid = child.pid;
  // Long enough for the run to fill the pipe and meet EAGAIN.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string output = readToEnd(child.output);
  int status = 0;
  ASSERT_TRUE(reap(pid, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 248);
  EXPECT_TRUE(output == expected) << output.size() << " bytes of " << expected.size();
}

// A terminal left non-blocking by an earlier program: the pause still waits
// for a key instead of taking the empty read for a vanished terminal (which
// would stop the run with exit code 0, as if Esc had been pressed).
TEST(NonBlockingTerminal, PauseWaitsForTheKey) {
  TempDir dir;
  for (const char* name : {"a", "b"}) dir.write(name, "plain text\n");
  // The terminal is made here rather than by PtyProcess, to set O_NONBLOCK on
  // the descriptor the binary gets.
  int master = -1;
  int slave = -1;
  struct winsize size {};
  size.ws_row = 3;  // the screen-rows byte is 2: a pause after the first line
  size.ws_col = 80;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  std::string binary = ZORVEK_BINARY;
  std::string pattern = "*";
  std::string pause = "/p";
  char* argv[] = {binary.data(), pattern.data(), pause.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
    ::close(master);
    ::close(slave);
    ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
    if (::chdir(dir.path().c_str()) != 0) _exit(127);
    ::execv(binary.c_str(), argv);
    _exit(127);
  }
  ::close(slave);
  std::string output;
  char buf[4096];
  // Reads until the prompt has appeared `count` times, for at most 10 s.
  const auto readUntilPrompts = [&](std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto prompts = [&] {
      std::size_t found = 0;
      for (auto at = output.find(kPausePrompt); at != std::string::npos;
           at = output.find(kPausePrompt, at + 1))
        ++found;
      return found;
    };
    while (prompts() < count && std::chrono::steady_clock::now() < until) {
      struct pollfd p {
        master, POLLIN, 0
      };
      if (::poll(&p, 1, 10) == 1) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) return false;
        output.append(buf, static_cast<std::size_t>(n));
      }
    }
    return prompts() >= count;
  };
  ASSERT_TRUE(readUntilPrompts(1)) << output;
  // Time for a wrong read to end the run, as it would at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ended without a key";
  ASSERT_EQ(::write(master, " ", 1), 1);
  ASSERT_TRUE(readUntilPrompts(2)) << output;  // the second file's line, and its pause
  ASSERT_EQ(::write(master, " ", 1), 1);
  ASSERT_TRUE(reap(pid, status)) << output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 248) << output;
  ::close(master);
}

}  // namespace
}  // namespace zorvek::testing
