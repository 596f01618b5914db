#include "platform/terminal_mode.h"

#include <unistd.h>

namespace zorvek {

void TerminalMode::enter(std::string_view prompt) {
  if (entered_) return;
  if (tcgetattr(STDIN_FILENO, &own_) != 0) return;
  termios keyWait = own_;
  keyWait.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keyWait.c_cc[VMIN] = 1;
  keyWait.c_cc[VTIME] = 0;
  // Armed first: a signal that comes right after the switch finds the
  // settings to put back.
  signals_.arm(own_, keyWait, prompt);
  tcsetattr(STDIN_FILENO, TCSANOW, &keyWait);
  entered_ = true;
}

void TerminalMode::leave() {
  if (!entered_) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &own_);
  signals_.disarm();
  entered_ = false;
}

}  // namespace zorvek
