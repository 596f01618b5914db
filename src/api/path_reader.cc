#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "zorvek/zorvek.h"

namespace zorvek {

namespace {

// A read-only descriptor of one regular file, read with pread so that no
// position is shared with anyone.
class PathReader final : public Reader {
 public:
  explicit PathReader(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME | O_NONBLOCK);
    // O_NOATIME is refused for files the caller does not own.
    if (fd_ < 0 && errno == EPERM) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    // A FIFO or a device would block or never end: only regular files.
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~PathReader() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PathReader(const PathReader&) = delete;
  PathReader& operator=(const PathReader&) = delete;

  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

  bool size(std::uint64_t& bytes) override {
    struct stat st {};
    if (fstat(fd_, &st) != 0 || st.st_size < 0) return false;
    bytes = static_cast<std::uint64_t>(st.st_size);
    return true;
  }

  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into,
              std::size_t& delivered) override {
    delivered = 0;
    while (delivered < into.size()) {
      const auto at = static_cast<off_t>(offset + delivered);
      if (at < 0) return false;
      const ssize_t n = ::pread(fd_, into.data() + delivered, into.size() - delivered, at);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) break;  // end of file
      delivered += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
};

}  // namespace

Identification identifyPath(const std::string& path) {
  PathReader reader(path);
  if (!reader.isOpen()) return {Identification::Status::ReadError, nullptr, {}};
  return identify(reader);
}

}  // namespace zorvek
