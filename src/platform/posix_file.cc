#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zorvek {

namespace {

int openWithoutAccessTime(int dirFd, const char* name, int flags) {
  const int fd = ::openat(dirFd, name, flags | O_NOATIME);
  // O_NOATIME is refused for files the user does not own.
  if (fd < 0 && errno == EPERM) return ::openat(dirFd, name, flags);
  return fd;
}

}  // namespace

bool PosixFile::openEntry(int dirFd, const char* name, bool seenAsLink) {
  // O_NONBLOCK and O_NOCTTY guard the instant between the check and the
  // open: a FIFO swapped in there does not block, and a terminal does not
  // become the controlling terminal of a run that has none.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  struct stat st {};
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISREG(st.st_mode)) {
    // The check's status is the file's: no second query after the open,
    // which would cost a fifth of the system calls of a file. A file swapped
    // in since the check is read as whatever it is; its reads tell.
    fd_ = openWithoutAccessTime(dirFd, name, kFlags | O_NOFOLLOW);
  } else if (seenAsLink && S_ISLNK(st.st_mode) && fstatat(dirFd, name, &st, 0) == 0 &&
             S_ISREG(st.st_mode)) {
    fd_ = openWithoutAccessTime(dirFd, name, kFlags);
    // A link can be turned to another target in a moment: what was opened
    // is asked again, and only a regular file is examined.
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
  } else {
    return false;
  }
  if (fd_ < 0) return false;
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

}  // namespace zorvek
