#pragma once

// The DOS date and time that the DOS archives and FAT directories store:
// local time of an unknown zone, taken here as UTC.

#include <cstdint>
#include <optional>

namespace zorvek::inside {

/// Seconds since 1970 of a DOS date (bits 15-9 year - 1980, 8-5 month, 4-0
/// day) and time (15-11 hour, 10-5 minute, 4-0 seconds / 2); none when the
/// fields are out of range (a zero date, month 13).
[[nodiscard]] std::optional<std::int64_t> dosTime(std::uint16_t date, std::uint16_t time);

}  // namespace zorvek::inside
