#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace zorvek {

/// The whole program: builds the catalogue, reads the parameters, shows the
/// help screen or walks the files that match the first parameter, and
/// returns the exit code. Never ends the process itself.
[[nodiscard]] std::uint8_t runProgram(std::span<const std::string_view> parameters,
                                      Platform& platform);

}  // namespace zorvek
