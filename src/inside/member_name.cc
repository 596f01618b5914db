/*
 * Judges a stored member name as a relative path: faults of the whole name come first, then the
 * parts between slashes are walked from left to right.
 */
#include "inside/member_name.h"

#include <algorithm>

namespace zorvek::inside {

std::string nameFault(std::string_view name) {
  if (name.empty()) return "name is empty";
  if (name.front() == '/') return "name is absolute";
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return "name holds control bytes";
  }
  // Only remembered until the walk ends, because a later '..' outranks it: "a//../b" is reported
  // for its '..' part.
  bool hollow = false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, slash - start);
    if (part == "..") return "name holds a '..' part";
    // A folder's own trailing '/' is no empty part.
    if ((part.empty() && slash != name.size()) || part == ".") hollow = true;
    start = slash + 1;
  }
  return hollow ? "name holds an empty or '.' part" : "";
}

}  // namespace zorvek::inside
