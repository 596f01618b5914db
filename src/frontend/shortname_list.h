#pragma once

#include <span>
#include <string_view>

#include "catalogue/bounded_text.h"
#include "catalogue/catalogue.h"

namespace zorvek {

/// A copy of the text with a to z (0x61..0x7A) made capitals; every other
/// byte unchanged.
[[nodiscard]] BoundedText<255> upperCaseText(std::string_view text);

/// Sets every level to 255, then gives the format named by parameter i
/// (2 onward, any case of a to z) the level i - 1; a later duplicate wins.
/// Returns false at the first parameter that names no format, and for a name
/// at a position that an exit code cannot carry (255 or later).
[[nodiscard]] bool applyShortnameList(Catalogue& catalogue,
                                      std::span<const std::string_view> parameters);

}  // namespace zorvek
