#include "platform/console_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zorvek {

ConsoleOutput::ConsoleOutput(int fd, std::span<char> buffer)
    // A terminal shows each line at once, so Ctrl-C in a long run loses no
    // finished line; anything else gets whole blocks, one system call each.
    : fd_(fd), buffer_(buffer), lineByLine_(isatty(fd) == 1) {}

void ConsoleOutput::write(std::string_view text) {
  while (!text.empty()) {
    if (used_ == buffer_.size()) flush();
    const std::size_t n = std::min(text.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

void ConsoleOutput::writeLine(std::string_view text) {
  write(text);
  write("\n");
  if (lineByLine_) flush();
}

void ConsoleOutput::flush() {
  std::size_t done = 0;
  while (done < used_ && !failed_) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Standard output may be non-blocking (a flag of a descriptor shared
      // with the parent): a full pipe waits for its reader, it does not lose
      // the lines.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        struct pollfd p {
          fd_, POLLOUT, 0
        };
        if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
      }
      // Nowhere to write: the run must not end as if its results had been
      // delivered, and trying again would only fail again.
      failed_ = true;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!failed_) noteOpenLine({buffer_.data(), used_});
  used_ = 0;
}

void ConsoleOutput::noteOpenLine(std::string_view delivered) {
  // Searched from the end: lines are short, so this looks at a few bytes.
  const std::size_t lineEnd = delivered.rfind('\n');
  if (lineEnd != std::string_view::npos) {
    openLineLength_ = 0;
    delivered.remove_prefix(lineEnd + 1);
  }
  const std::size_t n = std::min(delivered.size(), sizeof openLine_ - openLineLength_);
  std::memcpy(openLine_ + openLineLength_, delivered.data(), n);
  openLineLength_ += n;
}

}  // namespace zorvek
