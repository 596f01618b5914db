#pragma once

#include <string>

namespace zorvek::io {

/// The system's text for an errno value ("No such file or directory"), as
/// strerror gives it, but safe on any thread.
[[nodiscard]] std::string errorText(int error);

/// "what: " and the text of `error` ("open: Permission denied").
[[nodiscard]] std::string errorText(const char* what, int error);

}  // namespace zorvek::io
