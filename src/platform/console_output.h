#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zorvek {

/// Standard output, buffered in a block that its owner provides (so that no
/// large buffer lives on the stack and nothing is allocated to report a lack
/// of memory). To a terminal each line is delivered as it is written; to a
/// pipe or a file the block is written when full and at flush().
class ConsoleOutput {
 public:
  /// Output to the descriptor `fd`, buffered in `buffer`.
  ConsoleOutput(int fd, std::span<char> buffer);

  void write(std::string_view text);
  void writeLine(std::string_view text);
  /// Delivers everything buffered; a full pipe is waited for.
  void flush();
  /// True once output could not be delivered (a full disk, a device that
  /// refuses it). Output after that is dropped.
  [[nodiscard]] bool failed() const { return failed_; }
  /// The text delivered since the last line end (at most 255 bytes): what
  /// the terminal shows on its last line, e.g. a prompt to draw again.
  [[nodiscard]] std::string_view openLine() const { return {openLine_, openLineLength_}; }

 private:
  void noteOpenLine(std::string_view delivered);

  int fd_;
  std::span<char> buffer_;
  std::size_t used_ = 0;
  bool lineByLine_;
  bool failed_ = false;
  char openLine_[255];
  std::size_t openLineLength_ = 0;
};

}  // namespace zorvek
