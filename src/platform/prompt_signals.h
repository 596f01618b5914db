#pragma once

#include <termios.h>

#include <string_view>

namespace zorvek {

/// The signals of a key wait. While armed: SIGINT, SIGTERM, SIGHUP and
/// SIGQUIT put the terminal's own settings back and end the process by the
/// same signal; SIGTSTP (Ctrl-Z) puts them back and stops it; SIGCONT, in
/// the foreground, switches to the key wait's settings again and draws the
/// prompt again. A signal that the process inherited as ignored stays
/// ignored, and disarming gives every signal back its inherited disposition.
class PromptSignals {
 public:
  /// `own`: the terminal's settings to put back; `keyWait`: the settings of
  /// the wait; `prompt`: the text to draw again after a stop (at most 255
  /// bytes are kept).
  void arm(const termios& own, const termios& keyWait, std::string_view prompt);
  void disarm();
  [[nodiscard]] bool armed() const { return armed_; }

 private:
  bool armed_ = false;
};

/// A reader that goes away (zorvek '*' | head -n 1) ends the run at the next
/// write, also when the parent left SIGPIPE ignored: otherwise every write
/// would fail quietly and the run go on over all its files.
void endRunOnClosedPipe();

}  // namespace zorvek
