#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "catalogue/bounded_text.h"
#include "catalogue/error_codes.h"

namespace zorvek {

/// "error: <text> (<exit code>)", with no final period.
[[nodiscard]] LineText errorLine(ErrorCode code);

}  // namespace zorvek
