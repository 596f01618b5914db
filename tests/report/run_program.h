#pragma once

#include <string>
#include <vector>

namespace zorvek::report::testing {

/// What a program run by runProgram did.
struct ProgramRun {
  /// The exit status; -1 when it was killed (by a signal, or at the deadline).
  int status = -1;
  std::string output;  // standard output; standard error goes to /dev/null
};

/// Runs `program` with `arguments` (argv[0] is the program), standard input
/// from /dev/null, for at most `seconds`; then it is killed.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      int seconds = 60);

}  // namespace zorvek::report::testing
