#include "records/record.h"

#include <algorithm>

#include "catalogue/catalogue.h"
#include "io/names.h"

namespace zorvek::scan {

namespace {

constexpr io::NameTable<Status, 3> kStatusNames({"recognized", "not_recognized", "error"});
constexpr io::NameTable<Format::Kind, 2> kKindNames({"archive", "self-extractor"});

}  // namespace

std::string_view statusName(Status status) { return kStatusNames.name(status); }

std::optional<Status> statusNamed(std::string_view name) { return kStatusNames.named(name); }

std::string_view kindName(Format::Kind kind) { return kKindNames.name(kind); }

std::string resultText(Status status, const Format* format, bool missing) {
  if (status == Status::Recognized && format != nullptr) {
    return std::string(resultLine(format->description, format->code).view());
  }
  if (status == Status::NotRecognized) {
    return std::string(errorText(ErrorCode::NotRecognized)) + ".";
  }
  return std::string(
      errorLine(missing ? ErrorCode::FileNotFound : ErrorCode::FileReadError).view());
}

std::string resultText(const Record& record) {
  return resultText(record.status, record.format, record.missing);
}

std::string_view nameOf(const Record& record) {
  return record.depth > 0 ? std::string_view(record.member) : std::string_view(record.path);
}

bool walkOrderLess(std::string_view a, std::string_view b) {
  // The walk sorts the names of one directory, so "b" (and all below it)
  // comes before "b-d" although '-' sorts before '/' in the paths as wholes:
  // where the paths first differ, a path's end comes first, then a '/' (its
  // name ended), then the bytes in their order.
  const auto [atA, atB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  const auto rank = [](std::string_view path, std::string_view::const_iterator at) {
    if (at == path.end()) return -2;
    if (*at == '/') return -1;
    return static_cast<int>(static_cast<unsigned char>(*at));
  };
  return rank(a, atA) < rank(b, atB);
}

std::string walkOrderKey(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  for (const char c : path) {
    if (c == '/') {
      key += '\0';
    } else if (c == '\0' || c == '\1') {
      key += '\1';
      key += static_cast<char>(c + 1);
    } else {
      key += c;
    }
  }
  return key;
}

bool walkOrderLess(const Record& a, const Record& b) {
  if (a.arg != b.arg) return a.arg < b.arg;
  return walkOrderLess(a.path, b.path);
}

}  // namespace zorvek::scan
