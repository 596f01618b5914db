/*
 * Turns a short read into a failure by comparing delivered with requested bytes.
 */
#include "recognizer/examined_file.h"

namespace zorvek {

bool readExact(ExaminedFile& file, std::span<std::uint8_t> into) {
  std::size_t delivered = 0;
  if (!file.read(into, delivered)) return false;
  return delivered == into.size();
}

}  // namespace zorvek
