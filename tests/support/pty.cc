/*
 * Runs the binary on a pseudo-terminal and lets a test talk to it through the master side. The
 * constructor forks, then holds the child on a pipe until the terminal has its size and its first
 * settings are saved. After that readSome collects the output for the wait methods, which call it
 * in a loop against a steady-clock deadline. waitForExit drains, then reaps, and reaped_ keeps
 * later signals away from a process id that may have been reused.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zorvek::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds left(Clock::time_point deadline) {
  const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return rest.count() > 0 ? rest : std::chrono::milliseconds{0};
}

}  // namespace

PtyProcess::PtyProcess(const PtyOptions& options) {
  // Everything the child needs is made before the fork.
  std::string binary = ZORVEK_BINARY;
  std::vector<std::string> copies = options.parameters;
  // argv points into binary and copies, so neither may change before execv.
  std::vector<char*> argv{binary.data()};
  for (auto& p : copies) argv.push_back(p.data());
  argv.push_back(nullptr);

  int go[2];
  int out[2] = {-1, -1};
  if (pipe(go) != 0) return;
  if (options.outputToPipe && pipe(out) != 0) return;

  int jobReport[2] = {-1, -1};
  if (options.jobControl && pipe(jobReport) != 0) return;

  pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ == 0) {
    // Waits until the parent has sized the terminal and read its settings.
    close(go[1]);
    char byte;
    // If the parent closes its end without writing, the read gives 0 and the child ends instead of
    // hanging.
    if (read(go[0], &byte, 1) != 1) _exit(127);
    close(go[0]);
    if (options.jobControl) {
      // This process plays the shell: the binary gets a process group of its
      // own and the terminal, and this one waits for it and ends as it did.
      int ready[2];
      if (pipe(ready) != 0) _exit(127);
      // The ready pipe holds the job back until its group owns the terminal; otherwise the binary
      // could start in the background.
      const pid_t job = fork();
      if (job < 0) _exit(127);
      if (job > 0) {
        // Both sides call setpgid, so the group exists whichever runs first; tcsetpgrp needs it.
        setpgid(job, job);
        ::signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, job);
        (void)!write(ready[1], "g", 1);
        (void)!write(jobReport[1], &job, sizeof job);
        int status = 0;
        // Without WUNTRACED a stopped job does not end this wait, so Ctrl-Z leaves this process
        // waiting.
        while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status)) {
          ::signal(WTERMSIG(status), SIG_DFL);
          // Dying of the same signal lets the outer waitpid report the job's own end.
          kill(getpid(), WTERMSIG(status));
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
      }
      setpgid(0, 0);
      if (read(ready[0], &byte, 1) != 1) _exit(127);
      close(ready[0]);
      close(ready[1]);
      close(jobReport[0]);
      close(jobReport[1]);
    }
    // The binary starts as from a shell: default signal handling, nothing
    // blocked, whatever the test runner had set.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Exec resets caught signals but keeps ignored ones, so those are reset by hand, before the
    // options' ignored signals are applied.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGCONT, SIGTTOU})
      ::signal(sig, SIG_DFL);
    for (int sig : options.ignoredSignals) ::signal(sig, SIG_IGN);
    if (chdir(options.directory.c_str()) != 0) _exit(127);
    if (options.outputToPipe) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
    }
    if (options.inputFromNull) {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      close(null);
    }
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(go[0]);
  if (options.outputToPipe) {
    // The pipe reads as ended only when every write end is closed, this copy included.
    close(out[1]);
    pipe_ = out[0];
  }
  if (pid_ < 0) {
    close(go[1]);
    return;
  }
  terminalOpen_ = true;
  struct winsize size {};
  size.ws_row = options.rows;
  size.ws_col = options.cols;
  // On the master side, these reach the terminal that the child holds.
  ioctl(master_, TIOCSWINSZ, &size);
  // Read before the go byte, so the binary cannot have changed anything yet.
  tcgetattr(master_, &initial_);
  (void)!write(go[1], "g", 1);
  close(go[1]);
  if (options.jobControl) {
    close(jobReport[1]);
    // Blocks until the job's id arrives. If the child ended first, the read falls short and
    // jobPid() falls back to pid_.
    if (read(jobReport[0], &jobPid_, sizeof jobPid_) != sizeof jobPid_) jobPid_ = -1;
    close(jobReport[0]);
  }
}

PtyProcess::~PtyProcess() {
  // SIGKILL to pid_ reaches that process alone, so the job is killed separately.
  if (jobPid_ > 0 && !reaped_) kill(jobPid_, SIGKILL);
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
  if (pipe_ >= 0) close(pipe_);
}

// True also covers a timeout or an interrupted poll, so callers check their own deadline; false
// means that both sources are closed or poll failed.
bool PtyProcess::readSome(std::chrono::milliseconds wait) {
  struct pollfd fds[2] = {{terminalOpen_ ? master_ : -1, POLLIN, 0}, {pipe_, POLLIN, 0}};
  if (fds[0].fd < 0 && fds[1].fd < 0) return false;
  const int ready = poll(fds, 2, static_cast<int>(wait.count()));
  if (ready < 0) return errno == EINTR;
  char buf[4096];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    const ssize_t n = read(fds[i].fd, buf, sizeof buf);
    if (n > 0) {
      (i == 0 ? output_ : pipeOutput_).append(buf, static_cast<std::size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      // EIO on the master: every holder of the terminal has closed it and
      // everything it wrote has been read. The master stays open, so the
      // terminal's settings can still be read.
      if (i == 0) {
        terminalOpen_ = false;
      } else {
        close(pipe_);
        pipe_ = -1;
      }
    }
  }
  return true;
}

bool PtyProcess::waitFor(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Searching again from matchEnd_ after each read finds text split over two reads. With "ab
    // ab", waiting twice for "ab" sets matchEnd_ to 2, then 5.
    const std::size_t at = output_.find(text, matchEnd_);
    if (at != std::string::npos) {
      matchEnd_ = at + text.size();
      return true;
    }
    if (!terminalOpen_ || left(deadline).count() == 0) return false;
    if (!readSome(left(deadline))) return false;
  }
}

bool PtyProcess::waitForKeyWait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    termios now{};
    if (!terminalSettings(now)) return false;
    if (!(now.c_lflag & ICANON)) return true;
    if (!terminalOpen_ || left(deadline).count() == 0) return false;
    // Keeps reading, so a process that writes much is never blocked.
    readSome(std::chrono::milliseconds{1});
  }
}

void PtyProcess::send(std::string_view keys) {
  if (terminalOpen_) (void)!write(master_, keys.data(), keys.size());
}

void PtyProcess::signal(int sig) {
  if (pid_ > 0 && !reaped_) kill(jobPid(), sig);
}

bool PtyProcess::waitForStop(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const std::string stat = "/proc/" + std::to_string(jobPid()) + "/stat";
  for (;;) {
    // The state is the field after the name in parentheses.
    const int fd = open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    char buf[512] = {};
    const ssize_t n = fd >= 0 ? read(fd, buf, sizeof buf - 1) : -1;
    if (fd >= 0) close(fd);
    // The name may itself hold parentheses, so the last one counts: "7 (a) b) T" gives T.
    const char* paren = n > 0 ? strrchr(buf, ')') : nullptr;
    if (paren != nullptr && paren[1] == ' ' && (paren[2] == 'T' || paren[2] == 't')) return true;
    if (left(deadline).count() == 0) return false;
    readSome(std::chrono::milliseconds{1});
  }
}

ProcessEnd PtyProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0 || reaped_) return end_;
  const auto deadline = Clock::now() + timeout;
  // Drains first, since a process with unread output may be unable to end. One waitpid follows
  // even when the time is up.
  while ((terminalOpen_ || pipe_ >= 0) && left(deadline).count() > 0) {
    if (!readSome(left(deadline))) break;
  }
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      end_.ended = true;
      if (WIFEXITED(status)) end_.exitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) end_.signal = WTERMSIG(status);
      return end_;
    }
    if (left(deadline).count() == 0) return ProcessEnd{};
    usleep(1000);
  }
}

bool PtyProcess::terminalSettings(termios& settings) const {
  // The master answers with the settings of the terminal side.
  return master_ >= 0 && tcgetattr(master_, &settings) == 0;
}

// Drops a "\r" only directly before "\n": "a\r\nb\rc" gives "a\nb\rc", and "\r\r\n" keeps its
// first "\r".
std::string withPlainLineEnds(std::string_view terminalOutput) {
  std::string plain;
  plain.reserve(terminalOutput.size());
  for (std::size_t i = 0; i < terminalOutput.size(); ++i) {
    if (terminalOutput[i] == '\r' && i + 1 < terminalOutput.size() && terminalOutput[i + 1] == '\n')
      continue;
    plain += terminalOutput[i];
  }
  return plain;
}

bool sameTerminalSettings(const termios& before, const termios& after) {
  return before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
         before.c_cflag == after.c_cflag && before.c_lflag == after.c_lflag &&
         before.c_cc[VMIN] == after.c_cc[VMIN] && before.c_cc[VTIME] == after.c_cc[VTIME];
}

}  // namespace zorvek::testing
