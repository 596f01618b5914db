#pragma once

#include <string>

namespace zorvek::tools {

/// An output file that is written whole or not at all, and never at the cost
/// of what its name stands for. A regular file (or a name that does not exist
/// yet) is written through a temporary file that mkstemp makes in the same
/// directory and renamed over the name by commit(); a symbolic link is
/// followed and its target written so; anything else (a device, a FIFO) is
/// written in place and never removed or replaced. Only the temporary file
/// is ever unlinked, when commit() was not reached.
class ReplacedFile {
 public:
  ReplacedFile() = default;
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;
  ~ReplacedFile();

  /// Opens the way to `path`; false, with `error` ("NAME: why"), when it
  /// cannot be had (a directory, a missing directory, no permission).
  [[nodiscard]] bool open(const std::string& path, std::string& error);
  /// The descriptor to write to, the caller's to write but not to close.
  [[nodiscard]] int fd() const { return fd_; }
  /// Closes the file and puts it under its name; false, with `error`, when
  /// the last writes or the rename fail (the temporary file is then removed).
  [[nodiscard]] bool commit(std::string& error);

 private:
  void discard();

  int fd_ = -1;
  std::string target_;     // the name written, links followed
  std::string temporary_;  // empty when written in place
};

}  // namespace zorvek::tools
