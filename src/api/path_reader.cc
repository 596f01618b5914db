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
    // Only a regular file is opened: a FIFO would block and a device or a
    // terminal is never ours to read. The name is checked before the open,
    // and the open descriptor again after it, so a name replaced in between
    // by anything else is not read either.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return;
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    fd_ = ::open(path.c_str(), kFlags | O_NOATIME);
    // O_NOATIME is refused for files the caller does not own.
    if (fd_ < 0 && errno == EPERM) fd_ = ::open(path.c_str(), kFlags);
    struct stat st {};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != before.st_dev ||
                     st.st_ino != before.st_ino)) {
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

  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& delivered) override {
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

inline namespace abi_v1 {

Identification identifyPath(const std::string& path) noexcept {
  PathReader reader(path);
  if (!reader.isOpen()) return {Identification::Status::ReadError, nullptr, {}};
  return identify(reader);
}

}  // namespace abi_v1

}  // namespace zorvek
