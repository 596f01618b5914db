#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek::report {

/// Appends `text` for HTML, safe both as element text and inside a quoted
/// attribute value: & < > " ' become character references. Bytes that are
/// not valid UTF-8, control characters and the bidirectional overrides
/// (which could make a name read backwards) become visible escapes such as
/// "\x0A" or "\u202E", so no name can add markup or hide what it is.
void appendEscaped(std::string_view text, std::string& out);

/// appendEscaped into a new string.
[[nodiscard]] std::string escaped(std::string_view text);

/// A count with thousands grouped: "1,234,567".
[[nodiscard]] std::string groupedNumber(std::uint64_t value);

/// A size for people in binary units: "512 B", "1.5 KiB", "23.4 GiB".
[[nodiscard]] std::string byteSize(std::uint64_t bytes);

}  // namespace zorvek::report
