#include "scan/arguments.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "io/error_text.h"

namespace zorvek::scan {
namespace {

// The longest entry of a list that is taken for a path: a few times PATH_MAX.
constexpr std::size_t kMaxListedPath = 4 * PATH_MAX;

class ListArguments final : public Arguments {
 public:
  explicit ListArguments(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  bool next(std::string& path) override {
    if (next_ == paths_.size()) return false;
    path = std::move(paths_[next_++]);
    return true;
  }

 private:
  std::vector<std::string> paths_;
  std::size_t next_ = 0;
};

// Reads the list a buffer at a time, so a list of millions of paths is never
// held whole.
class FileArguments final : public Arguments {
 public:
  FileArguments(int fd, bool owned, char separator)
      : fd_(fd), owned_(owned), separator_(separator) {
    struct stat st {};
    waits_ = ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode);
  }
  ~FileArguments() override {
    if (owned_) ::close(fd_);
  }
  FileArguments(const FileArguments&) = delete;
  FileArguments& operator=(const FileArguments&) = delete;

  bool next(std::string& path) override {
    path.clear();
    while (true) {
      if (start_ == end_) {
        if (done_) return !path.empty();  // a last entry without its separator
        if (!fill()) return false;
        continue;
      }
      const char* from = buffer_.data() + start_;
      const void* found = std::memchr(from, separator_, end_ - start_);
      const std::size_t length =
          found == nullptr ? end_ - start_ : static_cast<const char*>(found) - from;
      path.append(from, length);
      start_ += found == nullptr ? length : length + 1;
      if (path.size() > kMaxListedPath) {
        // No path is that long (a list of another kind, /dev/zero): the
        // list is refused rather than held whole.
        tooLong_ = true;
        done_ = true;
        start_ = end_;
        path.clear();
        return false;
      }
      if (found != nullptr && !path.empty()) return true;  // empty entries are skipped
    }
  }

  bool failed() const override { return error_ != 0 || tooLong_; }
  std::string error() const override {
    if (tooLong_) {
      return "an entry is longer than " + std::to_string(kMaxListedPath) +
             " bytes, which no path is";
    }
    return error_ == 0 ? std::string() : io::errorText("read", error_);
  }
  void stop() override { stopped_.store(true, std::memory_order_relaxed); }

 private:
  // False on a read error (then nothing more is delivered, not even a
  // partial entry: a torn path must not be walked).
  bool fill() {
    while (true) {
      if (waits_ && !ready()) {
        done_ = true;  // stopped
        return false;
      }
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error_ = errno;
        done_ = true;
        return false;
      }
      start_ = 0;
      end_ = static_cast<std::size_t>(got);
      if (got == 0) done_ = true;
      return true;
    }
  }

  // A list that may keep the reader waiting is read once poll() says it
  // has something, so that stop() is seen within a tenth of a second.
  bool ready() const {
    while (!stopped_.load(std::memory_order_relaxed)) {
      pollfd one{fd_, POLLIN, 0};
      const int n = ::poll(&one, 1, 100);
      if (n != 0 && !(n < 0 && errno == EINTR)) return true;  // readable, closed, or an error
    }
    return false;
  }

  std::atomic<bool> stopped_{false};
  bool waits_ = false;
  int fd_;
  bool owned_;
  char separator_;
  std::array<char, 65536> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool done_ = false;
  bool tooLong_ = false;
  int error_ = 0;
};

}  // namespace

std::unique_ptr<Arguments> argumentsFromList(std::vector<std::string> paths) {
  return std::make_unique<ListArguments>(std::move(paths));
}

std::unique_ptr<Arguments> argumentsFromFile(const std::string& file, bool nullSeparated,
                                             std::string& error) {
  const char separator = nullSeparated ? '\0' : '\n';
  if (file == "-") return std::make_unique<FileArguments>(STDIN_FILENO, false, separator);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = io::errorText("open", errno);
    return nullptr;
  }
  return std::make_unique<FileArguments>(fd, true, separator);
}

}  // namespace zorvek::scan
