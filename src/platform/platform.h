#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "recognizer/examined_file.h"

namespace zorvek {

/// The services of the process: directory search, opening, console, terminal,
/// memory. At most one examined file is open at a time.
class Platform {
 public:
  virtual ~Platform() = default;

  /// Starts the directory search for `pattern`, an absolute normalised path
  /// (wildcards only in its last component). Yields regular files only, in
  /// byte order. Returns false when nothing matches; otherwise `name` is the
  /// first found name (no directory).
  [[nodiscard]] virtual bool findFirst(std::string_view pattern, std::string& name) = 0;
  /// The next found name; false when the search is exhausted.
  [[nodiscard]] virtual bool findNext(std::string& name) = 0;
  /// True when the last search stopped because its directory could not be
  /// read to its end (the names found before are still yielded).
  [[nodiscard]] virtual bool searchFailed() = 0;
  /// The current directory, absolute; used to expand relative paths. Empty
  /// when it cannot be named (removed, or unreachable by any path).
  [[nodiscard]] virtual std::string_view currentDirectory() = 0;

  /// Opens a file read-only: the pattern's directory followed by the name
  /// found last. The entry is checked again just before, so a name replaced
  /// since the search by anything but a regular file is not opened. Returns
  /// nullptr on failure. The returned object is owned by the platform and
  /// stays valid until it is closed.
  [[nodiscard]] virtual ExaminedFile* open(const std::string& path) = 0;

  /// Console output, buffered; flush() delivers it.
  virtual void write(std::string_view text) = 0;
  virtual void writeLine(std::string_view text) = 0;
  virtual void flush() = 0;
  /// True once output could not be delivered: the run's results are lost.
  [[nodiscard]] virtual bool outputFailed() = 0;

  /// The screen-rows byte: the terminal's rows less one, 0..255; 0 when unknown.
  [[nodiscard]] virtual std::uint8_t screenRows() = 0;
  /// True when standard input and standard output are both terminals.
  [[nodiscard]] virtual bool bothTerminals() = 0;
  /// Waits for one key code, without echo.
  [[nodiscard]] virtual int readKey() = 0;
  /// True when another key code is already waiting. When it answers false
  /// the terminal's own settings are back in place.
  [[nodiscard]] virtual bool keyWaiting() = 0;

  /// Allocates the one sample buffer of the run (kSampleSize bytes); nullptr
  /// when memory is short. The platform owns and releases it.
  [[nodiscard]] virtual std::uint8_t* allocateSample(std::size_t bytes) = 0;
};

}  // namespace zorvek
