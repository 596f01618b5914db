/*
 * Joins an error's text and exit code into one line.
 */
#include "frontend/errors.h"

#include "catalogue/catalogue.h"

namespace zorvek {

// Holds no line end; the callers' line writers add it.
LineText errorLine(ErrorCode code) {
  LineText line("error: ");
  line.append(errorText(code));
  line.append(" (");
  line.append(levelText(exitCodeOf(code)).view());
  line.append(")");
  return line;
}

}  // namespace zorvek
