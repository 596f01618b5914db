#include <new>
#include <string_view>
#include <vector>

#include "frontend/run.h"
#include "platform/posix_platform.h"

// The one place where an exit code leaves the program.
int main(int argc, char** argv) {
  zorvek::PosixPlatform platform;
  std::vector<std::string_view> parameters;
  try {
    parameters.assign(argv + 1, argv + argc);
  } catch (const std::bad_alloc&) {
    return zorvek::endForLackOfMemory(platform);
  }
  return zorvek::runProgram(parameters, platform);
}
