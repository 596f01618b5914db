#include "platform/prompt_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zorvek {

namespace {

// SIGQUIT too: Ctrl-\ at the prompt must not leave the terminal without echo.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kAllSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr std::size_t kCount = sizeof kAllSignals / sizeof kAllSignals[0];

// What the handlers need, set before they are installed and read only by
// them (async-signal-safe calls only below).
struct termios ownSettings;
struct termios keyWaitSettings;
char promptText[256];
std::size_t promptLength = 0;
volatile sig_atomic_t waiting = 0;
struct sigaction inherited[kCount];
bool installed[kCount];

std::size_t indexOf(int signal) {
  return static_cast<std::size_t>(
      std::find(std::begin(kAllSignals), std::end(kAllSignals), signal) - std::begin(kAllSignals));
}

bool inForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void restoreAndDie(int signal) {
  if (waiting) tcsetattr(STDIN_FILENO, TCSANOW, &ownSettings);
  sigaction(signal, &inherited[indexOf(signal)], nullptr);
  // Blocked while this handler runs: it ends the process as it returns.
  raise(signal);
}

void installHandler(int signal, void (*handler)(int));

void restoreAndStop(int) {
  const int savedErrno = errno;
  if (waiting) tcsetattr(STDIN_FILENO, TCSANOW, &ownSettings);
  sigaction(SIGTSTP, &inherited[indexOf(SIGTSTP)], nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // NOLINTNEXTLINE(concurrency-mt-unsafe): zorvek has one thread.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here, until SIGCONT
  installHandler(SIGTSTP, restoreAndStop);
  // A process group without a parent shell is never stopped by SIGTSTP, and
  // then no SIGCONT comes: the wait's settings are put back here as well.
  if (waiting && inForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &keyWaitSettings);
  errno = savedErrno;
}

void resumeKeyWait(int) {
  const int savedErrno = errno;
  // In the background the terminal is not ours: the read that follows stops
  // the process (SIGTTIN) until it is brought to the foreground again.
  if (waiting && inForeground()) {
    tcsetattr(STDIN_FILENO, TCSANOW, &keyWaitSettings);
    // The shell wrote over the last line while the process was stopped.
    [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, "\r", 1);
    [[maybe_unused]] const ssize_t drawn = ::write(STDOUT_FILENO, promptText, promptLength);
  }
  errno = savedErrno;
}

void installHandler(int signal, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // Stops and continues must not break the key read, nor any other call.
  sa.sa_flags = (signal == SIGTSTP || signal == SIGCONT) ? SA_RESTART : 0;
  sigaction(signal, &sa, nullptr);
}

}  // namespace

void PromptSignals::arm(const termios& own, const termios& keyWait, std::string_view prompt) {
  if (armed_) return;
  ownSettings = own;
  keyWaitSettings = keyWait;
  promptLength = std::min(prompt.size(), sizeof promptText);
  std::memcpy(promptText, prompt.data(), promptLength);
  waiting = 1;
  for (std::size_t i = 0; i < kCount; ++i) {
    const int signal = kAllSignals[i];
    sigaction(signal, nullptr, &inherited[i]);
    // A signal that the parent chose to ignore (trap "" INT) stays ignored.
    installed[i] = inherited[i].sa_handler != SIG_IGN;
    if (!installed[i]) continue;
    const bool ends =
        std::find(std::begin(kEndSignals), std::end(kEndSignals), signal) != std::end(kEndSignals);
    installHandler(signal, ends                ? restoreAndDie
                           : signal == SIGTSTP ? restoreAndStop
                                               : resumeKeyWait);
  }
  armed_ = true;
}

void PromptSignals::disarm() {
  if (!armed_) return;
  for (std::size_t i = 0; i < kCount; ++i) {
    if (installed[i]) sigaction(kAllSignals[i], &inherited[i], nullptr);
  }
  waiting = 0;
  armed_ = false;
}

void endRunOnClosedPipe() { signal(SIGPIPE, SIG_DFL); }

}  // namespace zorvek
