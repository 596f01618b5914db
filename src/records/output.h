#pragma once

#include <chrono>
#include <string>

namespace zorvek::scan {

/// Where the records go: standard output, the -o file or the --resume file.
/// Records are appended to buffer() whole and written only at record
/// boundaries, so the output ends on a whole line whenever it stops; with
/// `sync` the data is also flushed to the disk every few seconds and at the end.
class LineOutput {
 public:
  struct Policy {
    /// Write after every record (a terminal shows each line at once).
    bool eachRecord = false;
    /// fsync every few seconds and at the end (-o, --resume).
    bool sync = false;
  };

  /// Writes to `fd`, which stays the caller's to close.
  LineOutput(int fd, Policy policy);

  /// The buffer that whole records are appended to.
  [[nodiscard]] std::string& buffer() { return buffer_; }
  /// Called after each record: writes the buffer when it is full, when a
  /// while has passed since the last write, or always with eachRecord.
  /// False once the output has failed.
  [[nodiscard]] bool recordDone();
  /// Writes what the buffer holds now. False when the output has failed.
  [[nodiscard]] bool flush();
  /// Writes the rest (and syncs it with `sync`). False when the output has failed.
  [[nodiscard]] bool finish();
  /// The errno of the failure; 0 while none.
  [[nodiscard]] int error() const { return error_; }

 private:
  int fd_;
  Policy policy_;
  std::string buffer_;
  int error_ = 0;
  std::chrono::steady_clock::time_point lastWrite_;
  std::chrono::steady_clock::time_point lastSync_;
};

}  // namespace zorvek::scan
