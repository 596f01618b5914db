#include "records/record.h"

#include <algorithm>

#include "io/names.h"

namespace zorvek::scan {

namespace {

constexpr io::NameTable<Status, 3> kStatusNames({"recognized", "not_recognized", "error"});

}  // namespace

std::string_view statusName(Status status) { return kStatusNames.name(status); }

std::optional<Status> statusNamed(std::string_view name) { return kStatusNames.named(name); }

std::string_view kindName(Format::Kind kind) {
  return kind == Format::Kind::SelfExtractor ? "self-extractor" : "archive";
}

std::string resultText(const Record& record) {
  switch (record.status) {
    case Status::Recognized:
      if (record.format != nullptr) {
        std::string line = "Recognized as ";
        line += record.format->description;
        line += " (";
        line += std::to_string(record.format->defaultLevel);
        line += ").";
        return line;
      }
      break;
    case Status::NotRecognized:
      return "Not recognized.";
    case Status::Error:
      break;
  }
  return record.missing ? "error: File not found (253)" : "error: File read error (252)";
}

std::string_view nameOf(const Record& record) {
  return record.depth > 0 ? std::string_view(record.member) : std::string_view(record.path);
}

bool walkOrderLess(std::string_view a, std::string_view b) {
  // Compare component by component: the walk sorts the names of one
  // directory, so "b" (and all below it) comes before "b-d" although '-'
  // sorts before '/' in the paths as wholes.
  while (true) {
    const std::size_t endA = std::min(a.find('/'), a.size());
    const std::size_t endB = std::min(b.find('/'), b.size());
    const std::string_view nameA = a.substr(0, endA);
    const std::string_view nameB = b.substr(0, endB);
    if (nameA != nameB) return nameA < nameB;
    // A path ends before the other one goes deeper: it comes first.
    if (endA == a.size() || endB == b.size()) return endA == a.size() && endB != b.size();
    a.remove_prefix(endA + 1);
    b.remove_prefix(endB + 1);
  }
}

bool walkOrderLess(const Record& a, const Record& b) {
  if (a.arg != b.arg) return a.arg < b.arg;
  return walkOrderLess(a.path, b.path);
}

}  // namespace zorvek::scan
