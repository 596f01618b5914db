#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scan/arguments.h"
#include "scan/shard.h"
#include "scan/walk_directories.h"

namespace zorvek::scan {

/// What the walk is told.
struct WalkOptions {
  /// -L: follow every symbolic link (a directory reached twice is walked
  /// once, a dangling link is skipped). Without it no link is followed,
  /// except a starting path that is itself a link.
  bool follow = false;
  /// --exclude: a file or directory whose name matches one of these shell
  /// globs is skipped (a directory is not entered); starting paths never are.
  std::vector<std::string> excludes;
  /// --one-file-system: do not enter directories of other mounted file systems.
  bool oneFileSystem = false;
  /// --shard: only the items of this shard (by inShard on their path).
  Shard shard;
  /// --resume: items before this one in walk order (by `arg`, then
  /// walkOrderLess on the path) are skipped; this one and later are yielded.
  struct Position {
    std::uint32_t arg = 0;
    std::string path;
  };
  std::optional<Position> startAt;
  /// Files never yielded, by device and inode: the scan's own output (-o,
  /// --resume) and the page's temporary file, which may lie in the tree.
  struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  std::vector<FileId> skipFiles;
  /// Threads that list and sort the directories the walk is about to enter
  /// while it yields the files before them; 0: the walk lists each itself.
  /// What is yielded, and in what order, is the same.
  unsigned listAhead = 0;
  /// Only the number of items is wanted (a count ahead of a scan): the
  /// regular files of a directory are counted as it is listed and never
  /// held, so that a flat directory of a million names costs the count
  /// nothing. next() then yields the rest (error items, and files the
  /// listing could not tell the type of), and countedAside() says how many
  /// files it counted instead.
  bool countOnly = false;
};

/// One thing the walk reached.
struct WalkItem {
  enum class Kind : std::uint8_t {
    File,   // a regular file (after links where they are followed): examine it
    Error,  // a starting path that does not exist, a directory that cannot be read
  };
  Kind kind = Kind::File;
  /// As reached from the starting path, the way find prints it.
  std::string path;
  /// The index of the starting path (0-based).
  std::uint32_t arg = 0;
  /// Kind Error: a starting path that does not exist.
  bool missing = false;
  /// Kind Error: what failed, "opendir: Permission denied", "stat: No such
  /// file or directory".
  std::string error;
};

/// How many directories of the current path the walk keeps open at most,
/// besides the starting directory: the deepest ones. A directory above them
/// is opened again, step by step from the nearest open one, when the walk
/// comes back to it; it must still be the same directory (device and inode).
inline constexpr std::size_t kWalkOpenDirectories = 16;

/// The depth-first walk: starting paths in their order; the entries of each
/// directory in byte order of their names. Only regular files are yielded;
/// FIFOs, sockets and devices are never opened. Memory is bounded by the
/// depth of the tree and the width of its directories, never its size: only
/// the sorted names of the directories on the current path are held (and,
/// with listAhead, listings ahead of the walk up to a fixed number of names
/// in all, and those being made). Paths
/// may be longer than PATH_MAX: directories are opened relative to their
/// parent's descriptor (though open() of such a yielded path then fails).
/// With `follow`, a directory reached a second time from the same starting
/// path (a loop, or another link to it) is not walked again.
class Walk {
 public:
  /// Walks the real file system.
  Walk(Arguments& arguments, WalkOptions options);
  /// Walks `directories`, which must outlive the walk.
  Walk(Arguments& arguments, WalkOptions options, Directories& directories);
  ~Walk();
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  /// The next item; false when the walk is done.
  [[nodiscard]] bool next(WalkItem& item);
  /// True when the list of starting paths could not be read to its end.
  [[nodiscard]] bool argumentsFailed() const;
  /// With WalkOptions::countOnly: the files counted so far and not yielded.
  [[nodiscard]] std::uint64_t countedAside() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zorvek::scan
