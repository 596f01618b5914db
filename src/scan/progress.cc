/*
 * Draws a running scan's state as one terminal row, from a background thread that wakes every 250
 * ms, reads the shared atomic counters and rewrites the row in place. One mutex covers each redraw
 * and each write passed to around(), so their output can't interleave. Stopping joins the thread
 * first and erases the row after.
 */
#include "scan/progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <array>

#include "io/files.h"
#include "io/words.h"

namespace zorvek::scan {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

// A display that cannot be drawn is no reason to stop.
void writeAll(int fd, const std::string& text) { (void)io::writeAll(fd, text); }

}  // namespace

std::string humanBytes(std::uint64_t bytes) {
  return io::byteSize(bytes, io::SizeFigures::OneDecimal);
}

std::string ProgressDisplay::line(std::uint64_t done, std::uint64_t found, std::uint64_t bytes,
                                  double seconds) {
  const auto whole = static_cast<std::uint64_t>(seconds);
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  return fmt::format("{} of {} files, {:.0f} files/s, {}, {}:{:02}:{:02}", done, found, rate,
                     humanBytes(bytes), whole / 3600, whole / 60 % 60, whole % 60);
}

namespace {

// Drops the fraction: 3725.9 seconds give 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so
// 1:02:05.
std::string clock(double seconds) {
  const auto whole = static_cast<std::uint64_t>(seconds);
  return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
}

}  // namespace

std::string ProgressDisplay::line(std::uint64_t done, std::uint64_t found, std::uint64_t bytes,
                                  double seconds, ScanProgress::Count count, std::uint64_t total) {
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  switch (count) {
    case ScanProgress::Count::None:
      break;
    case ScanProgress::Count::Counting:
      return fmt::format("{} files, counting, {:.0f} files/s, {}, {}", done, rate,
                         humanBytes(bytes), clock(seconds));
    case ScanProgress::Count::Counted: {
      // Files can appear between the two walks, so done may pass total, and the unsigned
      // subtraction would then wrap. With total 5000, done 2000 and 1000 files/s, 3 seconds are
      // left.
      const std::uint64_t left = total > done ? total - done : 0;
      std::string text = fmt::format("{} of {} files, {:.0f} files/s, {}, {}", done, total, rate,
                                     humanBytes(bytes), clock(seconds));
      if (rate > 0) text += ", " + clock(static_cast<double>(left) / rate) + " left";
      return text;
    }
  }
  return line(done, found, bytes, seconds);
}

ProgressDisplay::ProgressDisplay(int fd, const ScanProgress& counters)
    : fd_(fd), counters_(counters), start_(std::chrono::steady_clock::now()) {
  // The wait returns false on a timeout, which draws with the lock held, and true once stopping_
  // is set, which ends the thread.
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kRedrawEvery, [this] { return stopping_; })) draw();
  });
}

ProgressDisplay::~ProgressDisplay() { stop(); }

// The lock is released before the join, because the thread must take it to see stopping_. A second
// call returns early, so the destructor can follow an explicit stop().
void ProgressDisplay::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  if (drawn_) writeAll(fd_, "\r\x1b[K");
}

// write runs with mutex_ held, so it must not call around() or stop() on this display.
void ProgressDisplay::around(const std::function<void()>& write) {
  std::lock_guard lock(mutex_);
  if (drawn_) writeAll(fd_, "\r\x1b[K");
  write();
  if (drawn_ && !stopping_) draw();
}

void ProgressDisplay::draw() {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  std::string text = "\r";
  text += line(counters_.done.load(std::memory_order_relaxed),
               counters_.found.load(std::memory_order_relaxed),
               counters_.bytes.load(std::memory_order_relaxed), elapsed.count(),
               counters_.count.load(), counters_.total.load(std::memory_order_relaxed));
  // Clears what a longer earlier line left to the right.
  text += "\x1b[K";
  writeAll(fd_, text);
  drawn_ = true;
}

}  // namespace zorvek::scan
