#include "platform/path.h"

namespace zorvek {

bool hasWildcards(std::string_view text) {
  return text.find_first_of("?*") != std::string_view::npos;
}

std::string_view directoryPart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

std::string_view namePart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

namespace {

// Iterative matcher with one backtrack point for the last "*": linear in
// practice and never recursive, so no pattern can exhaust the stack.
bool globMatch(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // "*" first: a "*" in the name must not be taken as matching it byte
    // for byte, which would give up the star's backtrack point.
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void appendComponent(std::string& out, std::string_view component) {
  if (component.empty() || component == ".") return;
  if (component == "..") {
    const auto slash = out.rfind('/');
    out.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
    return;
  }
  if (out.size() > 1) out += '/';
  out += component;
}

void appendComponents(std::string& out, std::string_view path) {
  while (!path.empty()) {
    const auto slash = path.find('/');
    appendComponent(out, path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

bool matchesPattern(std::string_view name, std::string_view pattern) {
  const bool hiddenName = !name.empty() && name.front() == '.';
  const bool hiddenPattern = !pattern.empty() && pattern.front() == '.';
  if (hiddenName && !hiddenPattern) return false;
  // The common "*" matches every name without walking it.
  if (pattern == "*") return true;
  return globMatch(name, pattern);
}

void expandPath(std::string_view currentDirectory, std::string_view path, std::string& out) {
  out.assign("/");
  if (path.empty() || path.front() != '/') appendComponents(out, currentDirectory);
  appendComponents(out, path);
}

}  // namespace zorvek
