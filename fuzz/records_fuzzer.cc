// The JSON record reader (parseJsonl) over arbitrary lines, as `zorvek-scan
// report`, merge and resume meet them in files of any origin.
//
// Beyond "no crash", every input must satisfy:
// - a line that is refused says why;
// - a record read back is written again as a line that reads back to the
//   same line: writing what was read is stable after one round.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "records/record.h"
#include "records/record_json.h"

namespace {

using zorvek::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  zorvek::scan::Record record;
  std::string error;
  if (!zorvek::scan::parseJsonl(line, record, error)) {
    check(!error.empty(), "a refused line without a reason");
    return 0;
  }
  std::string first;
  zorvek::scan::appendJsonl(record, first);
  check(!first.empty() && first.back() == '\n', "a written record is no line", first);
  first.pop_back();

  zorvek::scan::Record again;
  check(zorvek::scan::parseJsonl(first, again, error), "a written record does not read back",
        first + "\n" + error);
  std::string second;
  zorvek::scan::appendJsonl(again, second);
  second.pop_back();
  check(second == first, "a record read back is written differently", first + "\n" + second);
  return 0;
}
