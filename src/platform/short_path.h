#pragma once

#include <string>

namespace zorvek {

/// A path of PATH_MAX bytes or more cannot be handed to the kernel whole: its
/// leading directories are opened in stretches shorter than PATH_MAX, each
/// relative to the one before, and the rest is named relative to the last.
/// A shorter path costs nothing: dirFd() is AT_FDCWD and rest() the path.
class ShortPath {
 public:
  /// rest() points into `path`, which must outlive this object: opening a
  /// file costs no copy of its name.
  explicit ShortPath(const std::string& path);
  ~ShortPath();
  ShortPath(const ShortPath&) = delete;
  ShortPath& operator=(const ShortPath&) = delete;

  /// The directory that rest() is relative to.
  [[nodiscard]] int dirFd() const;
  /// The rest of the path; empty when it cannot be reached.
  [[nodiscard]] const char* rest() const { return rest_; }

 private:
  int fd_ = -1;
  const char* rest_ = "";
};

/// openat() of a path of any length; -1 with errno on failure.
[[nodiscard]] int openShort(const std::string& path, int flags);

}  // namespace zorvek
