#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek::scan {

/// What walk order needs of one jsonl record: the argument it was reached
/// from, its path's raw bytes, and its depth (0 for a file on disk).
struct OrderKey {
  std::uint32_t arg = 0;
  std::string path;
  unsigned depth = 0;
};

/// Reads only the fields of `line` that order it (path or path_base64, arg,
/// depth), and checks that it is a record (a JSON object with a status).
/// False, with `error`, for a line that is not one. Much cheaper than
/// parseJsonl for a merge, which copies the lines as they are.
[[nodiscard]] bool parseOrderKey(std::string_view line, OrderKey& key, std::string& error);

}  // namespace zorvek::scan
