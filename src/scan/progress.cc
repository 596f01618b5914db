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

ProgressDisplay::ProgressDisplay(int fd, const ScanProgress& counters)
    : fd_(fd), counters_(counters), start_(std::chrono::steady_clock::now()) {
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kRedrawEvery, [this] { return stopping_; })) draw();
  });
}

ProgressDisplay::~ProgressDisplay() { stop(); }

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

void ProgressDisplay::draw() {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  std::string text = "\r";
  text += line(counters_.done.load(std::memory_order_relaxed),
               counters_.found.load(std::memory_order_relaxed),
               counters_.bytes.load(std::memory_order_relaxed), elapsed.count());
  text += "\x1b[K";
  writeAll(fd_, text);
  drawn_ = true;
}

}  // namespace zorvek::scan
