#include "frontend/help.h"

namespace zorvek {

BoundedText<81> repeatChar(std::uint8_t count, char ch) {
  BoundedText<81> text;
  for (std::uint8_t i = 0; i < count; ++i) text.append(ch);
  return text;
}

ProgramEnd showHelp(const Catalogue&, Pager&, Platform&) { return ProgramEnd{254}; }

}  // namespace zorvek
