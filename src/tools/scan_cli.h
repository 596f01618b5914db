#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "records/writer.h"
#include "scan/scan_options.h"

namespace zorvek::scan {

/// Everything the command line of a scan says.
struct CommandLine {
  ScanOptions scan;
  /// -f/--format; unset: text on a terminal, jsonl otherwise.
  std::optional<OutputFormat> format;
  /// -o/--output FILE; empty: standard output.
  std::string output;
  /// --progress (true), --no-progress (false); unset: when standard error is a terminal.
  std::optional<bool> progress;
  /// --summary; without it, the summary appears when standard error is a terminal.
  bool summary = false;
  /// --report PAGE.html; empty: no page.
  std::string report;
  /// --resume FILE; empty: a fresh run.
  std::string resume;
  /// --only: the statuses whose records are written; empty: every record.
  std::vector<Status> only;
};

/// Parses the command line of a scan (argv[0] is the program). Returns
/// nothing when the scan is to run; otherwise the exit status, having
/// written what was asked to `out` (--help, --version: 0) or the usage
/// error to `err` (2).
[[nodiscard]] std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& line,
                                                  std::ostream& out, std::ostream& err);

}  // namespace zorvek::scan
