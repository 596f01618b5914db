#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace zorvek::scan {

/// The longest line a reader of records takes: far above any record the
/// scan writes, far below what would exhaust memory before it is refused.
inline constexpr std::size_t kMaxRecordLine = std::size_t{16} << 20;

enum class LineRead : unsigned char {
  Line,     // a line ended by '\n'
  Torn,     // the last line, without its '\n'
  End,      // nothing more
  TooLong,  // longer than the limit: what was read of it is dropped
  Failed,   // the stream failed
};

/// Reads the next line of `in` into `line` (without '\n'), holding at most
/// `limit` bytes of it.
[[nodiscard]] LineRead readLine(std::istream& in, std::string& line,
                                std::size_t limit = kMaxRecordLine);

}  // namespace zorvek::scan
