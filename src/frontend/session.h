#pragma once

#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "frontend/errors.h"
#include "frontend/pager.h"
#include "frontend/program_end.h"
#include "platform/platform.h"
#include "recognizer/sample.h"

namespace zorvek {

/// The endings of one run: how a file's result, an error or "Not recognized."
/// is written, and whether it ends the program. Outside wildcardMode every
/// ending ends the program; in it, each returns and the run goes on.
class Session {
 public:
  Session(Platform& platform, Catalogue& catalogue, Pager& pager)
      : platform_(platform), catalogue_(catalogue), pager_(pager) {}

  bool wildcardMode = false;

  /// Writes the error line; ends the program with 247 + code unless
  /// wildcardMode is on.
  [[nodiscard]] MaybeEnd reportError(ErrorCode code);

  /// Writes the result line of the named format, then closes the file; a
  /// failed close writes error 4 under the line. Ends the program with the
  /// format's level unless wildcardMode is on.
  [[nodiscard]] MaybeEnd reportFormat(std::string_view shortName, ExaminedFile& file);

  /// Closes the file first (a failed close is error 4, written before the
  /// line), then writes "Not recognized."; ends the program with 255 unless
  /// wildcardMode is on.
  [[nodiscard]] MaybeEnd notRecognized(ExaminedFile& file);

  /// Opens, samples and recognizes one file, and performs its ending.
  [[nodiscard]] MaybeEnd identifyFile(const std::string& fullPath, Sample& sample);

 private:
  Platform& platform_;
  Catalogue& catalogue_;
  Pager& pager_;
};

}  // namespace zorvek
