#include "recognizer/self_extractor.h"

namespace zorvek {

Verdict recognizeSelfExtractor(ExaminedFile&, Sample&) { return Verdict::noMatch(); }

}  // namespace zorvek
