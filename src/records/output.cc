#include "records/output.h"

#include <unistd.h>

#include <cerrno>

#include "io/files.h"

namespace zorvek::scan {

namespace {

constexpr std::size_t kWriteAt = std::size_t{64} << 10;
// A reader of the output waits at most this long for a slow scan's lines.
constexpr auto kWriteEvery = std::chrono::seconds(1);
constexpr auto kSyncEvery = std::chrono::seconds(5);

}  // namespace

LineOutput::LineOutput(int fd, Policy policy)
    : fd_(fd),
      policy_(policy),
      lastWrite_(std::chrono::steady_clock::now()),
      lastSync_(lastWrite_) {
  buffer_.reserve(kWriteAt + 4096);
}

bool LineOutput::recordDone() {
  if (error_ != 0) return false;
  if (policy_.eachRecord || buffer_.size() >= kWriteAt) return flush();
  if (buffer_.empty()) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastWrite_ >= kWriteEvery) return flush();
  return true;
}

bool LineOutput::finish() {
  if (!flush()) return false;
  // fsync is refused for pipes and character devices; nothing to keep there.
  if (policy_.sync && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    error_ = errno;
    return false;
  }
  return true;
}

bool LineOutput::flush() {
  if (error_ != 0) return false;
  if (buffer_.empty()) return true;
  // A signal stops the scan after this record, never inside its line.
  if (const io::Transfer written = io::writeAll(fd_, buffer_); written.error != 0) {
    error_ = written.error;
    return false;
  }
  buffer_.clear();
  const auto now = std::chrono::steady_clock::now();
  lastWrite_ = now;
  if (policy_.sync && now - lastSync_ >= kSyncEvery) {
    lastSync_ = now;
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
      error_ = errno;
      return false;
    }
  }
  return true;
}

}  // namespace zorvek::scan
