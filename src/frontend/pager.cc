#include "frontend/pager.h"

namespace zorvek {

MaybeEnd Pager::pagedWriteLine(std::string_view text) {
  platform_.writeLine(text);
  if (!pauseEnabled) return std::nullopt;
  ++linesOnPage;
  // Compared without wrapping: with a rows byte of 0 the pause never comes.
  const unsigned next = unsigned{linesOnPage} + 1;
  if (next != platform_.screenRows()) return std::nullopt;
  if (!platform_.bothTerminals()) return std::nullopt;  // the count is not reset

  platform_.write(kPausePrompt);
  platform_.flush();
  // Keys typed ahead are consumed; the last one decides.
  int key = platform_.readKey();
  while (platform_.keyWaiting()) key = platform_.readKey();
  platform_.write(kPromptClear);
  if (key == kEscape) return ProgramEnd{0};
  linesOnPage = 0;
  return std::nullopt;
}

}  // namespace zorvek
