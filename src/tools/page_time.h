#pragma once

#include <ctime>
#include <string>

namespace zorvek::tools {

/// "2026-12-22 19:59 UTC": when a report page was made, for its footer.
/// `sourceDateEpoch` (SOURCE_DATE_EPOCH's value, or null), when it is a
/// whole number of seconds, stands for `now`, so that the same records make
/// the same page byte for byte. "" for a time that has no calendar date.
[[nodiscard]] std::string pageTime(std::time_t now, const char* sourceDateEpoch);

/// pageTime() for this moment and this process's SOURCE_DATE_EPOCH.
[[nodiscard]] std::string pageTimeNow();

}  // namespace zorvek::tools
