/*
 * Appending adds nothing to the string, and parsing refuses every line.
 */
#include "scan/record_json.h"

namespace zorvek::scan {

void appendJsonl(const Record&, std::string&) {}

bool parseJsonl(std::string_view, Record&, std::string& error) {
  error = "not yet";
  return false;
}

}  // namespace zorvek::scan
