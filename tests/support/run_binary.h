#pragma once

#include <sys/types.h>

#include <functional>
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

/// A zorvek process started by spawnZorvek: its id and the read end of the
/// pipe that is its standard output.
struct Spawned {
  pid_t pid = -1;
  int output = -1;
};

/// Starts the binary with standard output to a pipe (and standard error to
/// the same pipe when `errorsToo` is false, else to a pipe of its own, whose
/// read end goes into `errors`). `inChild` runs in the child before the
/// program starts (change directory, signal dispositions, descriptor flags);
/// when it returns false the child ends with 127.
Spawned spawnZorvek(const std::vector<std::string>& parameters,
                    const std::function<bool()>& inChild, int* errors = nullptr);

/// The same for any binary.
Spawned spawnBinary(std::string binary, const std::vector<std::string>& parameters,
                    const std::function<bool()>& inChild, int* errors = nullptr);

/// Reads a child's standard output and standard error (either may be -1)
/// to their ends, closing them, then waits for the child. `onOutput` sees
/// the output read so far after each piece of it (to send a signal, say).
BinaryRun collectRun(pid_t pid, int output, int errors,
                     const std::function<void(const std::string&)>& onOutput = {});

/// Reads a descriptor to its end and closes it.
std::string readToEnd(int fd);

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
