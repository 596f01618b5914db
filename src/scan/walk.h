#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scan/arguments.h"
#include "scan/shard.h"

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

/// The depth-first walk: starting paths in their order; the entries of each
/// directory in byte order of their names. Only regular files are yielded;
/// FIFOs, sockets and devices are never opened. Memory is bounded by the
/// depth of the tree and the width of its directories, never its size.
class Walk {
 public:
  Walk(Arguments& arguments, WalkOptions options);
  ~Walk();
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  /// The next item; false when the walk is done.
  [[nodiscard]] bool next(WalkItem& item);
  /// True when the list of starting paths could not be read to its end.
  [[nodiscard]] bool argumentsFailed() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zorvek::scan
