#pragma once

#include "recognizer/examined_file.h"
#include "recognizer/sample.h"
#include "recognizer/verdict.h"

namespace zorvek {

/// Samples one open file and runs the stages: the self-extractor list for a
/// file that begins with "MZ"; otherwise the archive header list and, when
/// that finds nothing and more than 8 bytes were read, the trailer list.
/// Reads the file's first min(size, 17,408) bytes into the sample; a failed
/// size query or a short read is a ReadError. Does not close the file.
[[nodiscard]] Verdict examineFile(ExaminedFile& file, Sample& sample);

}  // namespace zorvek
