#include "platform/keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zorvek {

namespace {
constexpr int kEscape = 27;
}  // namespace

int Keys::readKey(std::string_view prompt) {
  ended_ = false;
  terminal_.enter(prompt);
  unsigned char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    // A terminal left non-blocking by an earlier program has no key yet:
    // wait for one rather than take it for a terminal that is gone.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p {
        STDIN_FILENO, POLLIN, 0
      };
      if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    ended_ = true;
    return kEscape;
  }
}

bool Keys::keyWaiting() {
  if (!ended_) {
    struct pollfd p {
      STDIN_FILENO, POLLIN, 0
    };
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) return true;
  }
  terminal_.leave();
  return false;
}

}  // namespace zorvek
