#pragma once

#include <string>
#include <string_view>

namespace zorvek {

/// True when `text` holds a "?" or a "*" anywhere.
[[nodiscard]] bool hasWildcards(std::string_view text);

/// The directory part of a path: everything up to and including the last "/".
/// Empty when the path has no "/".
[[nodiscard]] std::string_view directoryPart(std::string_view path);

/// The last component of a path: everything after the last "/".
[[nodiscard]] std::string_view namePart(std::string_view path);

/// Matches one file name against a pattern of "?" (one byte) and "*" (any run,
/// also empty); every other byte matches itself, case-sensitive. A name that
/// begins with "." matches only a pattern that begins with ".".
[[nodiscard]] bool matchesPattern(std::string_view name, std::string_view pattern);

/// Expands `path` to an absolute path, lexically: a relative path is put under
/// `currentDirectory`, "." is dropped, ".." removes the component before it and
/// never climbs above "/", repeated "/" are folded. Links are not resolved.
/// The result goes into `out`, whose storage is reused.
void expandPath(std::string_view currentDirectory, std::string_view path, std::string& out);

}  // namespace zorvek
