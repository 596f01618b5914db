#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvek::scan {

/// The length of the valid UTF-8 sequence at the start of `text`, or 0 when
/// its first byte does not begin one (overlong forms, surrogates and code
/// points past U+10FFFF are not valid; an empty text has none).
[[nodiscard]] std::size_t utf8SequenceLength(std::string_view text);

/// Moves the valid UTF-8 sequence at the start of `text` (not empty) to
/// the end of `out`; a first byte that begins none is taken alone and
/// written as U+FFFD. False when it was.
bool takeUtf8Sequence(std::string_view& text, std::string& out);

/// True when the whole of `text` is valid UTF-8.
[[nodiscard]] bool isValidUtf8(std::string_view text);

}  // namespace zorvek::scan
