#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace zorvek::scan {

/// A temporary file that the readers share for records that wait their
/// turn: a region is appended at once and read back by another thread. It
/// is opened before the readers start, so that its descriptor is in the
/// table of every one of them, and it has no name.
class SpillFile {
 public:
  /// Opens one in $TMPDIR (or /tmp); usable() is false when none could be.
  SpillFile();
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  [[nodiscard]] bool usable() const { return fd_ >= 0; }
  /// Writes `bytes` to a region of their own; false when they could not be.
  [[nodiscard]] bool append(std::string_view bytes, std::uint64_t& offset);
  /// Reads a region back into `into`; false (with errno's text in `error`)
  /// when it cannot be.
  [[nodiscard]] bool read(std::uint64_t offset, std::size_t size, std::string& into,
                          std::string& error) const;
  /// Gives a region's space back to the file system.
  void release(std::uint64_t offset, std::size_t size) const;

 private:
  int fd_ = -1;
  std::atomic<std::uint64_t> end_{0};
};

/// A record as bytes of this process only (a format is its address in the
/// catalogue), exactly as it was: the form records take in a SpillFile.
void appendHeld(const Record& record, std::string& out);
/// Reads the next record that appendHeld wrote at `at` in `bytes`, and
/// moves `at` past it; false when the bytes end or do not hold one.
[[nodiscard]] bool takeHeld(std::string_view bytes, std::size_t& at, Record& record);

}  // namespace zorvek::scan
