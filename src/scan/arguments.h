#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zorvek::scan {

/// Where the walk's starting paths come from: the PATH arguments of the
/// command line, or the list of --files-from, read as the walk goes (never
/// held whole).
class Arguments {
 public:
  virtual ~Arguments() = default;
  /// The next path; false at the end of the list, or when it could not be
  /// read (then failed() is true and error() says why).
  [[nodiscard]] virtual bool next(std::string& path) = 0;
  [[nodiscard]] virtual bool failed() const { return false; }
  [[nodiscard]] virtual std::string error() const { return {}; }
  /// From another thread: a next() that waits for a list that does not come
  /// (a terminal, a pipe) ends soon, as at the end of the list.
  virtual void stop() {}
};

/// The PATH arguments of the command line.
[[nodiscard]] std::unique_ptr<Arguments> argumentsFromList(std::vector<std::string> paths);

/// --files-from FILE: one path a line (a final line without '\n' counts), or
/// NUL-separated with --null; empty entries are skipped. `file` "-" is
/// standard input. Returns nullptr, with `error` set, when FILE cannot be
/// opened.
[[nodiscard]] std::unique_ptr<Arguments> argumentsFromFile(const std::string& file,
                                                           bool nullSeparated, std::string& error);

}  // namespace zorvek::scan
