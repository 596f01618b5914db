#include "scan/resume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "io/error_text.h"
#include "io/files.h"
#include "records/record.h"
#include "records/record_json.h"
#include "scan/run_identity.h"

namespace zorvek::scan {
namespace {

constexpr std::size_t kBlockSize = 1 << 16;

// The lines of a file from its end backwards, reading it in blocks: memory
// holds a block and the longest line, never the whole file.
class BackwardLines {
 public:
  BackwardLines(int fd, std::uint64_t size) : fd_(fd), pos_(size), end_(size) {}

  /// Cuts off the bytes after the last '\n'; false when the file cannot be read.
  bool dropTornTail(std::string& error) {
    while (true) {
      const std::size_t newline = buffer_.rfind('\n');
      if (newline != std::string::npos) {
        end_ = pos_ + newline + 1;
        buffer_.resize(newline + 1);
        return true;
      }
      if (pos_ == 0) {
        end_ = 0;
        buffer_.clear();
        return true;
      }
      if (!readBefore(error)) return false;
    }
  }

  /// True while there are lines before the current position.
  [[nodiscard]] bool more() const { return end_ > 0; }

  /// The line before the current position (without its '\n') and the offset
  /// where it starts; the position moves to that offset.
  bool previous(std::string& line, std::uint64_t& start, std::string& error) {
    while (true) {
      // buffer_ holds [pos_, end_), whose last byte is the line's '\n'.
      const std::size_t newline =
          buffer_.size() < 2 ? std::string::npos : buffer_.rfind('\n', buffer_.size() - 2);
      if (newline != std::string::npos || pos_ == 0) {
        const std::size_t from = newline == std::string::npos ? 0 : newline + 1;
        line.assign(buffer_, from, buffer_.size() - 1 - from);
        start = pos_ + from;
        end_ = start;
        buffer_.resize(from);
        return true;
      }
      if (!readBefore(error)) return false;
    }
  }

 private:
  // Each read brings at least as much as the buffer holds, so a long line
  // is copied a few times in all, not once per block.
  bool readBefore(std::string& error) {
    const std::size_t want = std::max(kBlockSize, buffer_.size());
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(pos_, want));
    std::string block(count, '\0');
    const io::Transfer read = io::readAllAt(fd_, block.data(), count, pos_ - count);
    if (read.error != 0) {
      error = io::errorText(read.error);
      return false;
    }
    if (read.done < count) {
      error = "the file shrank while it was read";
      return false;
    }
    pos_ -= count;
    buffer_.insert(0, block);
    return true;
  }

  int fd_;
  std::uint64_t pos_;  // the file offset of buffer_'s first byte
  std::uint64_t end_;  // the offset after the last byte not yet handed out
  std::string buffer_;
};

// The first line of the file (without its '\n') and whether it was whole;
// at most kHeaderLimit bytes are read.
constexpr std::size_t kHeaderLimit = std::size_t{16} << 20;

bool firstLine(int fd, std::uint64_t size, std::string& line, bool& whole, std::string& error) {
  line.clear();
  whole = false;
  std::string block(kBlockSize, '\0');
  std::uint64_t at = 0;
  while (at < size && line.size() < kHeaderLimit) {
    const ssize_t got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? io::errorText(errno) : "the file shrank while it was read";
      return false;
    }
    const std::string_view part(block.data(), static_cast<std::size_t>(got));
    const std::size_t newline = part.find('\n');
    line.append(part.substr(0, newline));
    if (newline != std::string_view::npos) {
      whole = true;
      return true;
    }
    at += static_cast<std::uint64_t>(got);
  }
  return true;
}

// True for the first bytes of a run's identity cut short by the stop.
bool tornIdentity(std::string_view line) {
  constexpr std::string_view kStart = "{\"zorvek_scan\":";
  return line.starts_with(kStart) || kStart.starts_with(line);
}

bool plan(int fd, std::uint64_t size, ResumePlan& plan, std::string& error) {
  if (size == 0) return true;
  std::string header;
  bool whole = false;
  if (!firstLine(fd, size, header, whole, error)) return false;
  if (!whole) {
    // One line and no end: only the identity's first write, cut short, is ours to cut.
    if (header.size() < kHeaderLimit && tornIdentity(header)) return true;
    error = "its only line is not a run's identity";
    return false;
  }
  if (!isIdentityLine(header)) {
    error = "its first line is not a run's identity ({\"zorvek_scan\":...})";
    return false;
  }
  plan.identity = header;
  plan.keepBytes = header.size() + 1;
  plan.recordsFrom = plan.keepBytes;

  BackwardLines lines(fd, size);
  if (!lines.dropTornTail(error)) return false;
  bool last = true;
  bool members = false;
  std::string line;
  std::uint64_t start = 0;
  while (lines.more()) {
    if (!lines.previous(line, start, error)) return false;
    if (start == 0) break;  // the identity
    Record record;
    std::string why;
    if (!parseJsonl(line, record, why)) {
      // Only the last whole line may be the rest of a torn write.
      if (last) {
        last = false;
        continue;
      }
      error = "the line at byte " + std::to_string(start) + " is not a record: " + why;
      return false;
    }
    last = false;
    if (record.depth == 0) {
      // This file's members may have been cut off: it is examined again.
      plan.keepBytes = start;
      plan.startAt = WalkOptions::Position{record.arg, std::move(record.path)};
      return true;
    }
    members = true;
  }
  if (members) {
    error = "it starts with members of no file";
    return false;
  }
  return true;
}

}  // namespace

bool planResume(const std::string& file, ResumePlan& plan, std::string& error) {
  plan = ResumePlan{};
  const io::ReadOnlyFile opened(file);
  if (opened.error() == ENOENT) return true;
  bool planned = false;
  if (opened.error() != 0) {
    error = io::errorText(opened.error());
  } else if (!opened.regular()) {
    error = "not a regular file";
  } else {
    planned = zorvek::scan::plan(opened.fd(), opened.size(), plan, error);
  }
  if (!planned) {
    error = file + ": " + error;
    plan = ResumePlan{};
  }
  return planned;
}

bool readKeptRecords(const std::string& file, const ResumePlan& plan,
                     const std::function<void(const Record&)>& each, std::string& error) {
  if (plan.keepBytes <= plan.recordsFrom) return true;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = file + ": " + io::errorText(errno);
    return false;
  }
  std::string block(kBlockSize, '\0');
  std::string line;
  std::uint64_t at = plan.recordsFrom;
  bool read = true;
  while (read && at < plan.keepBytes) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), plan.keepBytes - at));
    const ssize_t got = ::pread(fd, block.data(), want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = file + ": " + (got < 0 ? io::errorText(errno) : "the file shrank while it was read");
      read = false;
      break;
    }
    at += static_cast<std::uint64_t>(got);
    std::string_view part(block.data(), static_cast<std::size_t>(got));
    for (std::size_t newline; (newline = part.find('\n')) != std::string_view::npos;) {
      line.append(part.substr(0, newline));
      part.remove_prefix(newline + 1);
      Record record;
      std::string why;
      if (!parseJsonl(line, record, why)) {
        error = file + ": a kept line is not a record: " + why;
        read = false;
        break;
      }
      each(record);
      line.clear();
    }
    line.append(part);
  }
  ::close(fd);
  return read;
}

}  // namespace zorvek::scan
