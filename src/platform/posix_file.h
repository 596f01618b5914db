#pragma once

#include <sys/types.h>

#include "platform/platform.h"

namespace zorvek {

/// An examined file on disk: a read-only descriptor, read with pread.
class PosixFile final : public ExaminedFile {
 public:
  /// Opens `name` relative to the directory `dirFd` (AT_FDCWD for the current
  /// one). The entry is checked again just before: a regular file is opened
  /// without following links, and a link is followed only when the search saw
  /// a link (`seenAsLink`) and it still leads to a regular file. So a name
  /// replaced since the search by a FIFO, a device or a directory is never
  /// opened. False when the entry is gone, changed or cannot be opened.
  [[nodiscard]] bool openEntry(int dirFd, const char* name, bool seenAsLink);
  [[nodiscard]] bool size(std::uint64_t& bytes) override;
  [[nodiscard]] bool position(std::uint64_t offset) override;
  [[nodiscard]] bool read(std::span<std::uint8_t> into, std::size_t& delivered) override;
  [[nodiscard]] bool close() override;

 private:
  int fd_ = -1;
  off_t size_ = -1;   // from the status taken at the open
  off_t offset_ = 0;  // where the next read starts
};

}  // namespace zorvek
