#pragma once

#include <string>
#include <vector>

namespace zorvek::testing {

/// The result of one run of the built zorvek binary.
struct BinaryRun {
  std::string output;  // standard output
  std::string errors;  // standard error (always empty for zorvek)
  int exitCode = -1;   // -1 when killed by a signal
  int signal = 0;
};

/// Runs the zorvek binary with these parameters in `directory`, standard input
/// from /dev/null, and collects its output.
BinaryRun runZorvek(const std::vector<std::string>& parameters, const std::string& directory = ".");

/// A fresh temporary directory, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  /// Writes a file below the directory; returns its path.
  std::string write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

/// The path of a committed fixture below tests/fixtures.
std::string fixturePath(const std::string& relative);
/// A file's whole content.
std::string readFile(const std::string& path);

}  // namespace zorvek::testing
