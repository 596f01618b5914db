#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "records/record.h"
#include "scan/scan_options.h"

namespace zorvek::scan {

/// What a scan did, for its summary and its exit status.
struct ScanTotals {
  std::uint64_t files = 0;       // records of files on disk
  std::uint64_t members = 0;     // records of members
  std::uint64_t errors = 0;      // records with status error
  std::uint64_t bytes = 0;       // sizes of files on disk
  bool argumentsFailed = false;  // --files-from could not be opened or read to its end
  std::string argumentsError;    // why, when argumentsFailed
  bool stopped = false;          // `stop` was set, or the sink asked to stop
  std::string failure;           // why the scan could not go on (a thread that cannot start)
};

/// Counts that a progress display reads, from any thread, while the scan runs.
struct ScanProgress {
  std::atomic<std::uint64_t> found{0};  // items the walk has reached
  std::atomic<std::uint64_t> done{0};   // records of files on disk handed to the sink
  std::atomic<std::uint64_t> bytes{0};  // their sizes
  /// Set before the scan: a second walk, that only lists, runs ahead of the
  /// readers and counts the items of the whole scan (PATH arguments, or a
  /// --files-from list that is a regular file, which can be read twice).
  bool countAhead = false;
  enum class Count : std::uint8_t { None, Counting, Counted };
  std::atomic<Count> count{Count::None};
  std::atomic<std::uint64_t> total{0};  // items counted so far; all of them once Counted
};

/// Runs the scan: walk, read and identify (on options.jobs threads), look
/// inside, verify, order. Hands every record to `sink` on the calling
/// thread, in walk order (a container's members right after it), whatever
/// the number of threads. `sink` returns false to stop the scan; setting
/// `*stop` (from a signal handler, or another thread) stops it too, after
/// the record being handed over. `progress`, when given, is kept up to date.
/// Memory stays bounded: a fixed window of batches of files is in flight
/// between the walk and the sink, never a list of the whole tree.
[[nodiscard]] ScanTotals runScan(const ScanOptions& options,
                                 const std::function<bool(const Record&)>& sink,
                                 const std::atomic<bool>* stop = nullptr,
                                 ScanProgress* progress = nullptr);

/// Puts one record into lines of the output (appends them to the string).
using LineFormatter = std::function<void(const Record&, std::string&)>;

/// Where the records of runScan below go.
struct ScanSink {
  /// On the reader thread that examined the record, so that formatting runs
  /// in parallel: puts it into lines. Optional.
  LineFormatter format;
  /// On the calling thread, in walk order: the record and its lines (empty
  /// without `format`). False stops the scan.
  std::function<bool(const Record&, std::string_view lines)> take;
  /// On the calling thread whenever it waits for the next records (the time
  /// to write out what was taken). Optional; false stops the scan.
  std::function<bool()> waiting;
};

/// As runScan above, with records formatted by the readers.
[[nodiscard]] ScanTotals runScan(const ScanOptions& options, const ScanSink& sink,
                                 const std::atomic<bool>* stop = nullptr,
                                 ScanProgress* progress = nullptr);

}  // namespace zorvek::scan
