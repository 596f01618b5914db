#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "platform/path.h"

namespace zorvek {

namespace {

// The terminal settings to put back when a signal arrives during a key wait.
struct termios savedTerminal;
volatile sig_atomic_t terminalSaved = 0;

void restoreAndDie(int signal) {
  if (terminalSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(signal, &dfl, nullptr);
  raise(signal);
}

// SIGQUIT too: Ctrl-\ at the prompt must not leave the terminal without echo.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool isRegularFile(int dirFd, const char* name) {
  struct stat st {};
  // Follows symbolic links: a link to a regular file counts, a dangling one
  // does not. Never opens anything, so a FIFO cannot block the search.
  return fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// A path of PATH_MAX bytes or more cannot be handed to the kernel whole: its
// leading directories are opened in stretches shorter than PATH_MAX, each
// relative to the one before, and the rest is named relative to the last.
class ShortPath {
 public:
  // rest() points into `path`, which must outlive this object: opening a
  // file costs no copy of its name.
  explicit ShortPath(const std::string& path) {
    std::string_view left = path;
    if (left.size() < PATH_MAX) {
      rest_ = path.c_str();
      return;
    }
    if (left.front() == '/') {
      fd_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      left.remove_prefix(1);
    }
    while (left.size() >= PATH_MAX) {
      const std::size_t cut = left.rfind('/', PATH_MAX - 1);
      if (cut == std::string_view::npos || cut == 0) return;  // one name too long
      const std::string stretch(left.substr(0, cut));
      const int next = ::openat(dirFd(), stretch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd_ >= 0) ::close(fd_);
      fd_ = next;
      if (fd_ < 0) return;
      left.remove_prefix(cut + 1);
    }
    rest_ = path.c_str() + (path.size() - left.size());
  }
  ~ShortPath() {
    if (fd_ >= 0) ::close(fd_);
  }
  ShortPath(const ShortPath&) = delete;
  ShortPath& operator=(const ShortPath&) = delete;

  /// The directory that rest() is relative to.
  [[nodiscard]] int dirFd() const { return fd_ >= 0 ? fd_ : AT_FDCWD; }
  /// The rest of the path; empty when it cannot be reached.
  [[nodiscard]] const char* rest() const { return rest_; }

 private:
  int fd_ = -1;
  const char* rest_ = "";
};

int openShort(const std::string& path, int flags) {
  const ShortPath at(path);
  return ::openat(at.dirFd(), at.rest(), flags);
}

}  // namespace

bool PosixFile::openPath(const std::string& path) {
  // O_NOCTTY: a name replaced by a terminal since the search must not become
  // the controlling terminal of a run that has none.
  fd_ = openShort(path, O_RDONLY | O_CLOEXEC | O_NOATIME | O_NONBLOCK | O_NOCTTY);
  // O_NOATIME is refused for files the user does not own.
  if (fd_ < 0 && errno == EPERM) fd_ = openShort(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) return false;
  struct stat st {};
  // The name may have been replaced since the search: only a regular file
  // is examined (a FIFO or device opened here would block or never end).
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // The same status answers the size query: one fstat per examined file.
  size_ = st.st_size;
  offset_ = 0;
  return true;
}

bool PosixFile::size(std::uint64_t& bytes) {
  if (fd_ < 0 || size_ < 0) return false;
  bytes = static_cast<std::uint64_t>(size_);
  return true;
}

bool PosixFile::position(std::uint64_t offset) {
  // Kept here and handed to the next read: a positioned read is one system
  // call where a seek and a read are two.
  if (fd_ < 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  offset_ = static_cast<off_t>(offset);
  return true;
}

bool PosixFile::read(std::span<std::uint8_t> into, std::size_t& delivered) {
  delivered = 0;
  while (delivered < into.size()) {
    const ssize_t n = ::pread(fd_, into.data() + delivered, into.size() - delivered, offset_);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;  // end of file
    delivered += static_cast<std::size_t>(n);
    offset_ += n;
    // A read that reaches the size taken at the open has met the end: asking
    // again would only be told so by one more system call.
    if (offset_ >= size_) break;
  }
  return true;
}

bool PosixFile::close() {
  const int fd = fd_;
  fd_ = -1;
  return fd >= 0 && ::close(fd) == 0;
}

PosixPlatform::PosixPlatform() {
  // A reader that goes away (zorvek '*' | head -n 1) ends the run at the next
  // write, also when the parent left SIGPIPE ignored: otherwise every write
  // would fail quietly and the run go on over all its files to exit code 248.
  signal(SIGPIPE, SIG_DFL);
}

PosixPlatform::~PosixPlatform() {
  flush();
  leaveKeyMode();
}

bool PosixPlatform::findFirst(std::string_view pattern, std::string& name) {
  foundText_.clear();
  found_.clear();
  next_ = 0;
  const std::string_view dirPart = directoryPart(pattern);
  const std::string_view namePattern = namePart(pattern);
  const std::string dir = dirPart.empty() ? std::string(".") : std::string(dirPart);

  if (!hasWildcards(pattern)) {
    // Without wildcards the parameter names one regular file, or nothing.
    const std::string whole(pattern);
    const ShortPath at(whole);
    if (!namePattern.empty() && isRegularFile(at.dirFd(), at.rest())) {
      addFound(namePattern);
    }
  } else {
    // The directory part is taken literally, wildcards and all.
    const int dirOpen = openShort(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = dirOpen >= 0 ? fdopendir(dirOpen) : nullptr;
    if (d == nullptr && dirOpen >= 0) ::close(dirOpen);
    if (d != nullptr) {
      const int dirFd = dirfd(d);
      while (const dirent* entry = readdir(d)) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        if (!matchesPattern(entryName, namePattern)) continue;
        // The entry's type spares the status query where it is known: a
        // regular file is taken as it is; only a link, or a file system that
        // does not tell, needs the query.
        if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
          continue;
        if (entry->d_type != DT_REG && !isRegularFile(dirFd, entry->d_name)) continue;
        addFound(entryName);
      }
      closedir(d);
    }
    // Byte order: reproducible runs.
    std::sort(found_.begin(), found_.end(), [this](const FoundName& a, const FoundName& b) {
      return foundName(a) < foundName(b);
    });
  }
  return findNext(name);
}

bool PosixPlatform::findNext(std::string& name) {
  if (next_ >= found_.size()) return false;
  name.assign(foundName(found_[next_++]));
  return true;
}

void PosixPlatform::addFound(std::string_view name) {
  found_.push_back({foundText_.size(), name.size()});
  foundText_.append(name);
}

std::string_view PosixPlatform::foundName(const FoundName& at) const {
  return std::string_view(foundText_).substr(at.start, at.length);
}

std::string_view PosixPlatform::currentDirectory() {
  if (!haveCurrentDirectory_) {
    haveCurrentDirectory_ = true;
    std::vector<char> buf(4096);
    const char* got = nullptr;
    while ((got = getcwd(buf.data(), buf.size())) == nullptr && errno == ERANGE)
      buf.resize(buf.size() * 2);
    if (got != nullptr && buf[0] == '/') {
      currentDirectory_ = buf.data();
    } else {
      // A current directory that has been removed has no path for getcwd,
      // but the kernel still names it, with " (deleted)" after the name.
      // Without it, "../x.zip" would be opened as "/x.zip": another file.
      ssize_t n = 0;
      while ((n = readlink("/proc/self/cwd", buf.data(), buf.size())) ==
             static_cast<ssize_t>(buf.size()))
        buf.resize(buf.size() * 2);
      std::string_view link(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
      constexpr std::string_view kDeleted = " (deleted)";
      if (link.ends_with(kDeleted)) link.remove_suffix(kDeleted.size());
      currentDirectory_ = link.starts_with('/') ? std::string(link) : std::string("/");
    }
  }
  return currentDirectory_;
}

ExaminedFile* PosixPlatform::open(const std::string& path) {
  return file_.openPath(path) ? &file_ : nullptr;
}

void PosixPlatform::write(std::string_view text) {
  while (!text.empty()) {
    if (outUsed_ == out_.size()) flush();
    const std::size_t n = std::min(text.size(), out_.size() - outUsed_);
    std::memcpy(out_.data() + outUsed_, text.data(), n);
    outUsed_ += n;
    text.remove_prefix(n);
  }
}

void PosixPlatform::writeLine(std::string_view text) {
  write(text);
  write("\n");
}

void PosixPlatform::flush() {
  std::size_t done = 0;
  while (done < outUsed_) {
    const ssize_t n = ::write(STDOUT_FILENO, out_.data() + done, outUsed_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Standard output may be non-blocking (a flag of a descriptor shared
      // with the parent): a full pipe waits for its reader, it does not lose
      // the lines.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        struct pollfd p {STDOUT_FILENO, POLLOUT, 0};
        if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
      }
      break;  // nowhere to write: drop the output rather than spin
    }
    done += static_cast<std::size_t>(n);
  }
  outUsed_ = 0;
}

std::uint8_t PosixPlatform::screenRows() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return 0;
  return static_cast<std::uint8_t>(std::min<unsigned>(ws.ws_row - 1u, 255u));
}

bool PosixPlatform::bothTerminals() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

void PosixPlatform::enterKeyMode() {
  if (keyMode_) return;
  keysEnded_ = false;
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  terminalSaved = 1;
  struct sigaction sa {};
  sa.sa_handler = restoreAndDie;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndSignals) sigaction(sig, &sa, nullptr);
  struct termios raw = savedTerminal;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  keyMode_ = true;
}

void PosixPlatform::leaveKeyMode() {
  if (!keyMode_) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  terminalSaved = 0;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig : kEndSignals) sigaction(sig, &dfl, nullptr);
  keyMode_ = false;
}

int PosixPlatform::readKey() {
  enterKeyMode();
  unsigned char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    // A terminal left non-blocking by an earlier program has no key yet:
    // wait for one rather than take it for a terminal that is gone.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p {STDIN_FILENO, POLLIN, 0};
      if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    // The terminal is gone: there is nobody to wait for; stop as at Esc.
    keysEnded_ = true;
    return 27;
  }
}

bool PosixPlatform::keyWaiting() {
  if (!keysEnded_) {
    struct pollfd p {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) return true;
  }
  leaveKeyMode();
  return false;
}

std::uint8_t* PosixPlatform::allocateSample(std::size_t bytes) {
  sample_.reset(new (std::nothrow) std::uint8_t[bytes]);
  return sample_.get();
}

}  // namespace zorvek
