#pragma once

#include "recognizer/examined_file.h"
#include "recognizer/sample.h"
#include "recognizer/verdict.h"

namespace zorvek {

/// The self-extractor list, for a file that begins with "MZ". May position
/// the file to 13,500 and read a second sample over the first (files of more
/// than 13,500 bytes whose first sample matched nothing).
[[nodiscard]] Verdict recognizeSelfExtractor(ExaminedFile& file, Sample& sample);

}  // namespace zorvek
