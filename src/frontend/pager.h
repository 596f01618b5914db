#pragma once

#include <cstdint>
#include <string_view>

#include "frontend/program_end.h"
#include "platform/platform.h"

namespace zorvek {

/// The prompt written at a full screen (46 characters).
inline constexpr std::string_view kPausePrompt = "Paused, Esc stops - any other key continues...";
/// Blanks out the prompt and leaves the cursor at the start of its line.
inline constexpr std::string_view kPromptClear =
    "\r                                              \r";
inline constexpr int kEscape = 27;

/// Console output by lines, with page pausing.
class Pager {
 public:
  explicit Pager(Platform& platform) : platform_(platform) {}

  /// Writes the text and a line end; while pausing is on, counts the line and
  /// stops at a full screen until a key is pressed. Esc ends the program
  /// with exit code 0.
  [[nodiscard]] MaybeEnd pagedWriteLine(std::string_view text);

  bool pauseEnabled = true;
  std::uint8_t linesOnPage = 0;  // wraps: 255 + 1 is 0

 private:
  Platform& platform_;
};

}  // namespace zorvek
