#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "scan/pipeline.h"

namespace zorvek::scan {

/// The one-line progress display on standard error: files done, files found
/// so far, rate, bytes, elapsed time, redrawn a few times a second from a
/// thread of its own. It never goes to the records.
class ProgressDisplay {
 public:
  /// Starts drawing on `fd` from `counters`, which must outlive the display.
  ProgressDisplay(int fd, const ScanProgress& counters);
  /// Stops and erases the line.
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  /// Stops and erases the line (before the summary is written).
  void stop();

  /// Runs `write`, which writes records to the terminal the line is on,
  /// with the line erased first and drawn again after, so that the two
  /// never share a row.
  void around(const std::function<void()>& write);

  /// The line for these counts, without its "\r": "1204 of 5310 files,
  /// 830 files/s, 12.4 MiB, 0:01:07".
  [[nodiscard]] static std::string line(std::uint64_t done, std::uint64_t found,
                                        std::uint64_t bytes, double seconds);
  /// With a count ahead: "1204 files, counting, 830 files/s, 12.4 MiB,
  /// 0:01:07" while it runs; "1204 of 5310 files, 830 files/s, 12.4 MiB,
  /// 0:01:07, 0:00:05 left" once it is done.
  [[nodiscard]] static std::string line(std::uint64_t done, std::uint64_t found,
                                        std::uint64_t bytes, double seconds,
                                        ScanProgress::Count count, std::uint64_t total);

 private:
  void draw();

  int fd_;
  const ScanProgress& counters_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool drawn_ = false;
  std::thread thread_;
};

/// Human sizes as the display and the summary show them: "980 B", "12.4 MiB".
[[nodiscard]] std::string humanBytes(std::uint64_t bytes);

}  // namespace zorvek::scan
