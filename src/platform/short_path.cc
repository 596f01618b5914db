/*
 * Walks an overlong path by descriptor, keeping just the latest directory open; a failed walk
 * leaves rest() empty, so the caller's openat fails with ENOENT.
 */
#include "platform/short_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <string_view>

namespace zorvek {

ShortPath::ShortPath(const std::string& path) {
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
    // The slash found is at index PATH_MAX - 1 at most, so the stretch keeps room for its final 0.
    const std::size_t cut = left.rfind('/', PATH_MAX - 1);
    if (cut == std::string_view::npos || cut == 0) return;  // one name too long
    const std::string stretch(left.substr(0, cut));
    const int next = ::openat(dirFd(), stretch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Closed only now, since the openat above started from it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = next;
    if (fd_ < 0) return;
    left.remove_prefix(cut + 1);
  }
  // A suffix of `path` shares its final 0, so no copy is needed.
  rest_ = path.c_str() + (path.size() - left.size());
}

ShortPath::~ShortPath() {
  if (fd_ >= 0) ::close(fd_);
}

int ShortPath::dirFd() const { return fd_ >= 0 ? fd_ : AT_FDCWD; }

int openShort(const std::string& path, int flags) {
  const ShortPath at(path);
  return ::openat(at.dirFd(), at.rest(), flags);
}

}  // namespace zorvek
