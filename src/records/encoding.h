#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::scan {

/// Appends the bytes in standard base64, with padding (no quotes).
void appendBase64(std::string_view bytes, std::string& out);
/// The bytes of a standard base64 text; nothing when it is not one.
[[nodiscard]] std::optional<std::string> decodeBase64(std::string_view text);

/// RFC 3339 in UTC, whole seconds ("2001-02-03T04:05:06Z"); nothing for a
/// time outside the years 0 to 9999.
[[nodiscard]] std::optional<std::string> rfc3339(std::int64_t seconds);
/// The seconds of a time written by rfc3339(); nothing for any other text.
[[nodiscard]] std::optional<std::int64_t> parseRfc3339(const std::string& text);

}  // namespace zorvek::scan
