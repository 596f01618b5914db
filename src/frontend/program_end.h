#pragma once

#include <cstdint>
#include <optional>

namespace zorvek {

/// The program ends with this exit code. Returned up to main, which alone
/// leaves the process, so output is always flushed and the terminal restored.
struct ProgramEnd {
  std::uint8_t exitCode = 0;
  friend constexpr bool operator==(const ProgramEnd&, const ProgramEnd&) = default;
};

/// Either nothing (go on) or the end of the program.
using MaybeEnd = std::optional<ProgramEnd>;

}  // namespace zorvek
