#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zorvek::testing {

/// Faults of one in-memory file. A count of 0 means "never".
struct FileFaults {
  bool failOpen = false;
  bool failSize = false;
  int failPosition = 0;                  // the n-th position call fails (1-based)
  int failRead = 0;                      // the n-th read call fails (1-based)
  std::size_t deliverAtMost = SIZE_MAX;  // every read delivers at most this
  bool failClose = false;
  std::uint64_t reportedSize = UINT64_MAX;  // a size other than the content's
};

/// A platform that serves files from memory, records every operation in one
/// ordered log, and fails operations on demand.
class FakePlatform final : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  /// Adds a regular file at an absolute path. Returns its faults to set.
  FileFaults& addFile(const std::string& path, std::string content);
  /// Adds a path that exists but is not a regular file (a directory, a FIFO).
  void addOther(const std::string& path);

  /// The current directory; empty: it cannot be named.
  std::string cwd = "/data";
  bool failAllocation = false;
  /// The search's directory fails after this many matching names (in byte
  /// order): only they are yielded, and searchFailed() answers true.
  std::size_t searchFailsAfter = SIZE_MAX;
  /// Output that cannot be delivered: it is still recorded in `output`.
  bool failOutput = false;
  /// Memory runs out (std::bad_alloc) in findFirst, or in the open of this path.
  bool outOfMemoryInSearch = false;
  std::string outOfMemoryInOpen;
  /// The patterns that findFirst was given.
  std::vector<std::string> searched;
  std::uint8_t rows = 0;
  bool terminals = false;
  /// One burst of key codes per prompt: readKey takes the first code of the
  /// front burst, keyWaiting tells whether that burst has more.
  std::deque<std::deque<int>> keyBursts;

  /// Every operation in order: "open <path>", "size", "position <n>",
  /// "read <asked>", "close", "out <text>", "flush", "key <code>", "alloc".
  std::vector<std::string> log;
  /// Everything written to standard output.
  std::string output;
  int allocations = 0;
  int opens = 0;
  int openFiles = 0;
  /// Read calls that began at or past the end of the file's content.
  int readsAtEnd = 0;

  [[nodiscard]] bool findFirst(std::string_view pattern, std::string& name) override;
  [[nodiscard]] bool findNext(std::string& name) override;
  [[nodiscard]] bool searchFailed() override { return searchFailed_; }
  [[nodiscard]] std::string_view currentDirectory() override { return cwd; }
  [[nodiscard]] ExaminedFile* open(const std::string& path) override;
  void write(std::string_view text) override;
  void writeLine(std::string_view text) override;
  void flush() override;
  [[nodiscard]] bool outputFailed() override { return failOutput; }
  [[nodiscard]] std::uint8_t screenRows() override { return rows; }
  [[nodiscard]] bool bothTerminals() override { return terminals; }
  [[nodiscard]] int readKey() override;
  [[nodiscard]] bool keyWaiting() override;
  [[nodiscard]] std::uint8_t* allocateSample(std::size_t bytes) override;

  /// The lines of the output (split at "\n").
  [[nodiscard]] std::vector<std::string> lines() const;
  /// The log entries that begin with `prefix`.
  [[nodiscard]] std::vector<std::string> logOf(std::string_view prefix) const;

 private:
  struct Entry {
    std::string content;
    FileFaults faults;
    bool regular = true;
  };
  class File;

  std::map<std::string, Entry> files_;
  std::vector<std::string> found_;
  std::size_t next_ = 0;
  bool searchFailed_ = false;
  std::vector<std::uint8_t> sample_;
  std::unique_ptr<File> file_;
};

}  // namespace zorvek::testing
