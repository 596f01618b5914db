#include "records/line_reader.h"

#include <array>

namespace zorvek::scan {

LineRead readLine(std::istream& in, std::string& line, std::size_t limit) {
  line.clear();
  // Left unset: get() writes what it reads, and no more is read back.
  std::array<char, 1 << 14> chunk;
  bool any = false;
  while (true) {
    in.get(chunk.data(), static_cast<std::streamsize>(chunk.size()), '\n');
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return LineRead::Failed;
    if (got > 0) any = true;
    if (line.size() + got > limit) {
      line.clear();
      return LineRead::TooLong;
    }
    line.append(chunk.data(), got);
    if (in.eof()) return any ? LineRead::Torn : LineRead::End;
    // get() fails when it stops at once, on an empty line.
    if (in.fail()) in.clear();
    if (in.peek() == '\n') {
      in.ignore();
      return LineRead::Line;
    }
    if (in.eof()) return any ? LineRead::Torn : LineRead::End;
  }
}

}  // namespace zorvek::scan
