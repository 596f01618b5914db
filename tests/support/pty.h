#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::testing {

/// How to start the built zorvek binary in a pseudo-terminal.
struct PtyOptions {
  std::vector<std::string> parameters;
  std::string directory = ".";  // the binary's current directory
  unsigned short rows = 25;     // the terminal's size, set before the binary starts
  unsigned short cols = 80;
  /// Standard output goes to a pipe (read back by pipeOutput()); standard
  /// input stays the terminal.
  bool outputToPipe = false;
  /// Standard input comes from /dev/null; standard output stays the terminal.
  bool inputFromNull = false;
  /// Signals that the binary inherits as ignored (as after trap "" INT).
  std::vector<int> ignoredSignals{};
  /// As from a shell with job control: the binary runs in a process group of
  /// its own, the terminal's foreground group, under a parent that waits for
  /// it; so Ctrl-Z stops it (a group without such a parent is never stopped
  /// by SIGTSTP). signal() and jobPid() then reach the binary itself.
  bool jobControl = false;
};

/// How a process ended: its exit code, or the signal that killed it.
struct ProcessEnd {
  bool ended = false;  // false: still running when the wait timed out
  int exitCode = -1;   // -1 when killed by a signal
  int signal = 0;      // 0 unless killed by a signal
};

inline constexpr std::chrono::milliseconds kPtyTimeout{10000};

/// The zorvek binary running with a pseudo-terminal as its controlling
/// terminal, standard input, output and error (unless redirected by the
/// options). The terminal's settings are the kernel's defaults (canonical
/// input, echo on); the process starts with default signal handling and no
/// signal blocked. A process still running when the object goes is killed.
///
///   PtyProcess zorvek({.parameters = {"*", "/p"}, .directory = dir.path()});
///   ASSERT_TRUE(zorvek.waitFor("Paused, Esc stops"));
///   zorvek.send("\x1b");
///   EXPECT_EQ(zorvek.waitForExit().exitCode, 0);
class PtyProcess {
 public:
  explicit PtyProcess(const PtyOptions& options);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  /// False when the terminal or the process could not be made.
  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  /// The binary's process: pid(), or under jobControl the child of pid().
  [[nodiscard]] pid_t jobPid() const { return jobPid_ > 0 ? jobPid_ : pid_; }
  /// Waits until the binary's process is stopped (by SIGTSTP or SIGSTOP).
  [[nodiscard]] bool waitForStop(std::chrono::milliseconds timeout = kPtyTimeout);

  /// Reads output until `text` appears after the end of the previous match
  /// (so repeated calls find successive occurrences). True when it appeared
  /// within the timeout; false on timeout or when the terminal closed first.
  [[nodiscard]] bool waitFor(std::string_view text,
                             std::chrono::milliseconds timeout = kPtyTimeout);

  /// Waits until the terminal is in non-canonical input, as zorvek sets it
  /// while it waits for a key at a pause. Keys sent after this are read by
  /// that wait, never echoed; keys sent before it may be echoed.
  [[nodiscard]] bool waitForKeyWait(std::chrono::milliseconds timeout = kPtyTimeout);

  /// Types these bytes on the terminal, all in one write (so they arrive as
  /// keys typed ahead of each other).
  void send(std::string_view keys);

  /// Sends a signal to the process.
  void signal(int sig);

  /// Reads the rest of the output until the terminal (and the pipe) close,
  /// then reaps the process. ended is false when it did not end in time.
  [[nodiscard]] ProcessEnd waitForExit(std::chrono::milliseconds timeout = kPtyTimeout);

  /// Everything read from the terminal so far, as the terminal sent it (its
  /// output processing turns each "\n" into "\r\n").
  [[nodiscard]] const std::string& output() const { return output_; }
  /// Everything read from the pipe of outputToPipe.
  [[nodiscard]] const std::string& pipeOutput() const { return pipeOutput_; }

  /// The terminal's settings right now (also after the process ended).
  [[nodiscard]] bool terminalSettings(termios& settings) const;
  /// The terminal's settings before the binary started.
  [[nodiscard]] const termios& initialSettings() const { return initial_; }

 private:
  // Reads what arrives within `wait`; false when nothing is left to read.
  bool readSome(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  pid_t jobPid_ = -1;
  int master_ = -1;
  bool terminalOpen_ = false;  // false once the process side has closed it
  int pipe_ = -1;
  bool reaped_ = false;
  ProcessEnd end_;
  termios initial_{};
  std::string output_;
  std::string pipeOutput_;
  std::size_t matchEnd_ = 0;
};

/// Terminal output with each "\r\n" turned back into "\n".
[[nodiscard]] std::string withPlainLineEnds(std::string_view terminalOutput);

/// True when the settings that the key wait changes (ICANON, ECHO, VMIN,
/// VTIME) and every flag word are as in `before`.
[[nodiscard]] bool sameTerminalSettings(const termios& before, const termios& after);

}  // namespace zorvek::testing
