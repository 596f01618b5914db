#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scan/directory_listing.h"

namespace zorvek::scan {

/// The few directory services of the walk. Every call returns 0 or the
/// errno value of what failed. A directory handle stays valid until close().
class Directories {
 public:
  virtual ~Directories() = default;

  /// The status of a starting path, following links (as find -H does).
  [[nodiscard]] virtual int stat(const std::string& path, NodeInfo& info) = 0;
  /// The status of `name` in the directory `dir`; a link itself unless
  /// `follow`.
  [[nodiscard]] virtual int statAt(int dir, const std::string& name, bool follow,
                                   NodeInfo& info) = 0;
  /// Opens a starting directory by its path (links followed); `info` is the
  /// opened directory's own status.
  [[nodiscard]] virtual int open(const std::string& path, int& dir, NodeInfo& info) = 0;
  /// Opens the directory `name` of `parent`; fails on a link unless `follow`.
  /// Never blocks, and never opens anything but a directory.
  [[nodiscard]] virtual int openAt(int parent, const std::string& name, bool follow, int& dir,
                                   NodeInfo& info) = 0;
  /// Every name of an open directory except "." and "..", in the order the
  /// system gives them. A read that fails midway returns its error, never a
  /// short list that looks complete.
  [[nodiscard]] virtual int list(int dir, DirectoryListing& listing) = 0;
  virtual void close(int dir) = 0;
};

/// The real file system: openat(2) on directory descriptors, so paths deeper
/// than PATH_MAX work.
[[nodiscard]] std::unique_ptr<Directories> posixDirectories();

}  // namespace zorvek::scan
