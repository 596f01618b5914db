#pragma once

namespace zorvek::tools {

/// `zorvek-scan merge FILE... [-o OUT]` (argv[0] is "merge"): merges the
/// shard outputs FILE... to standard output or OUT. Returns the exit status:
/// 0 when merged, 2 for a usage error, an input that cannot be read or
/// merged, or output that cannot be written (OUT is then removed).
[[nodiscard]] int mergeCommand(int argc, char** argv);

}  // namespace zorvek::tools
