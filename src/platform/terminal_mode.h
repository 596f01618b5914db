#pragma once

#include <termios.h>

#include <string_view>

#include "platform/prompt_signals.h"

namespace zorvek {

/// The settings of the terminal on standard input during a key wait:
/// non-canonical input without echo, one byte at a time. The terminal's own
/// settings come back on leave(), and on every signal that interrupts the
/// wait (see PromptSignals).
class TerminalMode {
 public:
  TerminalMode() = default;
  ~TerminalMode() { leave(); }
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  /// Switches to the key wait's settings; `prompt` is what to draw again
  /// after the process was stopped and continued.
  void enter(std::string_view prompt);
  void leave();

 private:
  termios own_{};
  bool entered_ = false;
  PromptSignals signals_;
};

}  // namespace zorvek
