#include "io/error_text.h"

#include <cstring>

namespace zorvek::io {

namespace {

// strerror_r comes in two forms: the GNU one returns the text (in the
// buffer or not), the POSIX one fills the buffer and returns 0.
[[maybe_unused]] const char* textOf(const char* gnu, const char* /*buffer*/) { return gnu; }
[[maybe_unused]] const char* textOf(int posix, const char* buffer) {
  return posix == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string errorText(int error) {
  char buffer[256] = {};
  return textOf(strerror_r(error, buffer, sizeof buffer), buffer);
}

std::string errorText(const char* what, int error) {
  std::string text = what;
  text += ": ";
  text += errorText(error);
  return text;
}

}  // namespace zorvek::io
