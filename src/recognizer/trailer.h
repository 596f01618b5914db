#pragma once

#include "recognizer/examined_file.h"
#include "recognizer/sample.h"
#include "recognizer/verdict.h"

namespace zorvek {

/// The trailer list: the file's last eight bytes, for a file of which more
/// than 8 bytes were read and that no header step recognized.
[[nodiscard]] Verdict recognizeTrailer(ExaminedFile& file, const Sample& sample);

}  // namespace zorvek
