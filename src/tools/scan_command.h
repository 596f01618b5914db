#pragma once

#include <atomic>

#include "tools/scan_cli.h"

namespace zorvek::scan {

/// How a scan command ended; the program's exit status follows from it.
enum class CommandEnd : std::uint8_t {
  Examined,      // every file examined, recognized or not
  ErrorRecords,  // some records have status error
  Failed,        // the output, the report page or the list of paths failed (message written)
  Stopped,       // `stop` was set (by SIGINT or SIGTERM); the output ends on a whole record
  ReaderGone,    // the reader of standard output went away (EPIPE); nothing written about it
};

/// Runs the scan that `line` describes: opens the output (or resumes it),
/// writes the records in walk order, shows progress and the summary on
/// standard error, writes the report page. Stops after the record in hand
/// once `stop` is set. Messages go to standard error.
[[nodiscard]] CommandEnd runCommand(CommandLine line, const std::atomic<bool>& stop);

}  // namespace zorvek::scan
