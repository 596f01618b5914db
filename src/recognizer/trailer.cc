#include "recognizer/trailer.h"

namespace zorvek {

Verdict recognizeTrailer(ExaminedFile&, const Sample&) { return Verdict::noMatch(); }

}  // namespace zorvek
