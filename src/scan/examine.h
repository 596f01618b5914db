#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "records/record.h"
#include "scan/look_inside.h"
#include "scan/scan_options.h"
#include "scan/walk.h"

namespace zorvek::scan {

/// The system calls that examining a file makes. The real ones by default;
/// tests put in a double that fails chosen calls (CI runs as root, where
/// permissions cannot make an open fail).
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  /// open(2): a descriptor, or -1 with errno set.
  [[nodiscard]] virtual int open(const char* path, int flags) = 0;
  /// fstat(2): 0, or -1 with errno set.
  [[nodiscard]] virtual int fstat(int fd, struct stat& st) = 0;
  /// pread(2): the count read (0 at the end), or -1 with errno set.
  [[nodiscard]] virtual ssize_t pread(int fd, void* into, std::size_t count, off_t offset) = 0;
  /// close(2).
  virtual void close(int fd) = 0;
};

/// The system's own calls.
[[nodiscard]] FileCalls& systemFileCalls();

/// Examines the files the walk reached, one reader thread each: opens the
/// file (never following a final symbolic link unless told to, never
/// blocking on it, never becoming its controlling terminal), checks that it
/// is still a regular file, identifies it through the descriptor, and, as
/// the options ask, verifies the answer, digests the whole file and looks
/// inside it. Holds the thread's digest state and read buffer.
class Examiner {
 public:
  /// `cancel`, when set, ends a digest of a large file early (the record
  /// is then thrown away by the caller).
  explicit Examiner(const ScanOptions& options, FileCalls& calls = systemFileCalls(),
                    const std::atomic<bool>* cancel = nullptr);
  ~Examiner();
  Examiner(const Examiner&) = delete;
  Examiner& operator=(const Examiner&) = delete;

  /// Examines one walk item: its own record (or the walk's error record)
  /// into `record`; with --inside, the records of its members go to
  /// `members` as they are read, before `record` is final (a limit of the
  /// look sets its warning last). `followLink` opens through a final
  /// symbolic link even without -L: the walk yields a starting path that is
  /// a link as the link itself. The item's strings move into the record.
  void examine(WalkItem item, bool followLink, Record& record, MemberSink& members);
  /// As above, appending the file's own record and then its members'.
  void examine(WalkItem item, bool followLink, std::vector<Record>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zorvek::scan
