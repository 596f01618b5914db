#pragma once

namespace zorvek::tools {

/// `zorvek-scan report RECORDS.jsonl... -o PAGE.html`; argv[0] is "report".
/// Returns the exit status.
[[nodiscard]] int reportCommand(int argc, char** argv);

}  // namespace zorvek::tools
