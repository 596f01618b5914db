#pragma once

#include <string_view>

#include "platform/terminal_mode.h"

namespace zorvek {

/// Key codes from the terminal on standard input.
class Keys {
 public:
  /// Waits for one key code, without echo; `prompt` is the text on the
  /// terminal's last line, drawn again after a stop. A terminal that is gone
  /// gives Esc (27): there is nobody to wait for.
  [[nodiscard]] int readKey(std::string_view prompt);
  /// True when another key code is already waiting. When it answers false
  /// the terminal's own settings are back in place.
  [[nodiscard]] bool keyWaiting();
  /// Puts the terminal's own settings back.
  void leave() { terminal_.leave(); }

 private:
  TerminalMode terminal_;
  bool ended_ = false;
};

}  // namespace zorvek
