#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek::io {

/// How a whole read or write went: the bytes moved, and the errno of the
/// call that failed (0: none did).
struct Transfer {
  std::size_t done = 0;
  int error = 0;
};

/// Reads `count` bytes at `offset` into `into` with `pread` (a callable of
/// pread's shape), again after a signal and after a short read; fewer come
/// only at the end of the file or when a call fails.
template <typename Pread>
Transfer readAllAt(Pread&& pread, int fd, void* into, std::size_t count, std::uint64_t offset) {
  Transfer transfer;
  auto* bytes = static_cast<char*>(into);
  while (transfer.done < count) {
    const ssize_t n = pread(fd, bytes + transfer.done, count - transfer.done,
                            static_cast<off_t>(offset + transfer.done));
    if (n < 0) {
      if (errno == EINTR) continue;
      transfer.error = errno;
      break;
    }
    if (n == 0) break;
    transfer.done += static_cast<std::size_t>(n);
  }
  return transfer;
}

/// readAllAt() through the system's pread.
inline Transfer readAllAt(int fd, void* into, std::size_t count, std::uint64_t offset) {
  return readAllAt(::pread, fd, into, count, offset);
}

/// Writes all of `text` to `fd`, again after a signal and after a short
/// write.
Transfer writeAll(int fd, std::string_view text);

/// Writes all of `text` to `fd` at `offset` with pwrite, again after a
/// signal and after a short write; fewer bytes only when a call fails or
/// writes nothing.
Transfer writeAllAt(int fd, std::string_view text, std::uint64_t offset);

/// A regular file opened to be read (close-on-exec), closed with the
/// object.
class ReadOnlyFile {
 public:
  /// Opens `path`; error() says why not (ENOENT: there is none), and
  /// regular() whether it is a regular file.
  explicit ReadOnlyFile(const std::string& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  /// The descriptor; -1 when open() or fstat() failed.
  [[nodiscard]] int fd() const { return fd_; }
  /// The errno of the open() or fstat() that failed; 0 when both did not.
  [[nodiscard]] int error() const { return error_; }
  [[nodiscard]] bool regular() const { return regular_; }
  /// The size fstat() gave.
  [[nodiscard]] std::uint64_t size() const { return size_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  bool regular_ = false;
  std::uint64_t size_ = 0;
};

}  // namespace zorvek::io
