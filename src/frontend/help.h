#pragma once

#include <cstdint>
#include <string_view>

#include "catalogue/bounded_text.h"
#include "catalogue/catalogue.h"
#include "frontend/pager.h"
#include "frontend/program_end.h"
#include "platform/platform.h"

namespace zorvek {

/// `count` copies of `ch` (at most 81).
[[nodiscard]] BoundedText<81> repeatChar(std::uint8_t count, char ch);

/// Writes the usage text and the lists of archives, self-extractors and
/// errors with their default exit codes, page by page; ends with 254, or 0
/// when Esc is pressed at a pause.
[[nodiscard]] ProgramEnd showHelp(const Catalogue& catalogue, Pager& pager, Platform& platform);

}  // namespace zorvek
