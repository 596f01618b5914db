#include <string_view>
#include <vector>

#include "frontend/run.h"
#include "platform/posix_platform.h"

// The one place where an exit code leaves the program.
int main(int argc, char** argv) {
  std::vector<std::string_view> parameters(argv + 1, argv + argc);
  zorvek::PosixPlatform platform;
  return zorvek::runProgram(parameters, platform);
}
