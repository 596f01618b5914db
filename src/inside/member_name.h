#pragma once

#include <string>
#include <string_view>

namespace zorvek::inside {

/// What makes a member's stored name unsafe as a path below its container,
/// for the member's warning: "name is empty", "name is absolute", "name
/// holds a '..' part", "name holds an empty or '.' part", "name holds
/// control bytes"; empty for a sound name. The name itself is kept as
/// stored (the writers escape it).
[[nodiscard]] std::string nameFault(std::string_view name);

}  // namespace zorvek::inside
