/*
 * Wraps POSIX file calls so that failures come back as values: the write loops resume after
 * partial writes and report their progress in a Transfer, while ReadOnlyFile keeps the errno of a
 * failed opening.
 */
#include "io/files.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace zorvek::io {

Transfer writeAll(int fd, std::string_view text) {
  Transfer transfer;
  while (transfer.done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + transfer.done, text.size() - transfer.done);
    if (n < 0) {
      if (errno == EINTR) continue;
      transfer.error = errno;
      break;
    }
    transfer.done += static_cast<std::size_t>(n);
  }
  return transfer;
}

Transfer writeAllAt(int fd, std::string_view text, std::uint64_t offset) {
  Transfer transfer;
  while (transfer.done < text.size()) {
    const ssize_t n = ::pwrite(fd, text.data() + transfer.done, text.size() - transfer.done,
                               static_cast<off_t>(offset + transfer.done));
    if (n < 0) {
      if (errno == EINTR) continue;
      transfer.error = errno;
      break;
    }
    // Leaves error at 0, so a caller has to compare done with the text's size as well to notice
    // the shortfall.
    if (n == 0) break;
    transfer.done += static_cast<std::size_t>(n);
  }
  return transfer;
}

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    // Saved before close(), which may overwrite errno.
    error_ = errno;
    ::close(fd_);
    // Keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
    return;
  }
  regular_ = S_ISREG(status.st_mode);
  size_ = static_cast<std::uint64_t>(status.st_size);
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zorvek::io
