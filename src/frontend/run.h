#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace zorvek {

/// The whole program: builds the catalogue, reads the parameters, shows the
/// help screen or walks the files that match the first parameter, and
/// returns the exit code. Never ends the process itself. A lack of memory
/// anywhere ends the run as the memory test does (250); output that could
/// not be delivered ends it with 252.
[[nodiscard]] std::uint8_t runProgram(std::span<const std::string_view> parameters,
                                      Platform& platform);

/// Ends a run that ran out of memory, wherever that happened: writes
/// "error: Insufficient memory (250)" as a line, delivers the output and
/// returns 250 (252 when the output could not be delivered).
[[nodiscard]] std::uint8_t endForLackOfMemory(Platform& platform);

}  // namespace zorvek
