#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "scan/record.h"
#include "scan/scan_options.h"

namespace zorvek::scan {

/// What a scan did, for its summary and its exit status.
struct ScanTotals {
  std::uint64_t files = 0;    // records of files on disk
  std::uint64_t members = 0;  // records of members
  std::uint64_t errors = 0;   // records with status error
  std::uint64_t bytes = 0;    // sizes of files on disk
  bool argumentsFailed = false;  // --files-from could not be read to its end
  bool stopped = false;          // `stop` was set, or the sink asked to stop
};

/// Runs the scan: walk, read and identify (on options.jobs threads), look
/// inside, verify, order. Hands every record to `sink` on the calling
/// thread, in walk order (a container's members right after it), whatever
/// the number of threads. `sink` returns false to stop the scan; setting
/// `*stop` (from a signal handler, or another thread) stops it too, after
/// the record being handed over.
[[nodiscard]] ScanTotals runScan(const ScanOptions& options,
                                 const std::function<bool(const Record&)>& sink,
                                 const std::atomic<bool>* stop = nullptr);

}  // namespace zorvek::scan
