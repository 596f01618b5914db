#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_file.h"

namespace zorvek {

/// The directory search over regular files, in byte order, and the open of
/// what it found: each found name is opened relative to the searched
/// directory's descriptor, so the directory searched is the one opened and
/// the kernel does not walk the whole path again for every file.
class DirectorySearch {
 public:
  DirectorySearch() = default;
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  /// Starts the search for `pattern`, an absolute normalised path with
  /// wildcards only in its last component. False when nothing matches;
  /// otherwise `name` is the first found name.
  [[nodiscard]] bool findFirst(std::string_view pattern, std::string& name);
  /// The next found name; false when the search is exhausted.
  [[nodiscard]] bool findNext(std::string& name);
  /// True when the last search stopped because its directory could not be
  /// read to its end: the names found before the failure are still yielded.
  [[nodiscard]] bool failed() const { return failed_; }
  /// Opens `path` into `file`. The name found last, given as the pattern's
  /// directory followed by the name, is opened relative to the searched
  /// directory as the search saw it; any other path by itself.
  [[nodiscard]] bool open(const std::string& path, PosixFile& file) const;

 private:
  // The found names lie end to end in one buffer, each followed by a 0 byte
  // so that it can be handed to the kernel in place: storing them costs a
  // few growing allocations, not one per name.
  struct FoundName {
    std::size_t start;
    std::uint32_t length;
    bool link;  // a symbolic link to a regular file; else a regular file
  };
  void addFound(std::string_view name, bool link);
  [[nodiscard]] std::string_view foundName(const FoundName& at) const;
  void searchDirectory(std::string_view namePattern);
  void closeDirectory();

  DIR* directory_ = nullptr;   // the searched directory, open until the next search
  std::string directoryPart_;  // the pattern's directory part, with its final "/"
  std::string foundText_;
  std::vector<FoundName> found_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

/// The current directory, absolute; empty when it cannot be named (removed,
/// or no longer reachable by any path).
[[nodiscard]] std::string currentDirectoryPath();

}  // namespace zorvek
