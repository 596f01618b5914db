#pragma once

#include <sys/types.h>
#include <termios.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zorvek {

/// An examined file on disk: a read-only descriptor.
class PosixFile final : public ExaminedFile {
 public:
  bool openPath(const std::string& path);
  [[nodiscard]] bool size(std::uint64_t& bytes) override;
  [[nodiscard]] bool position(std::uint64_t offset) override;
  [[nodiscard]] bool read(std::span<std::uint8_t> into, std::size_t& delivered) override;
  [[nodiscard]] bool close() override;

 private:
  int fd_ = -1;
  off_t size_ = -1;   // from the status taken at the open
  off_t offset_ = 0;  // where the next read starts
};

/// The Linux services: directory search over regular files in byte order,
/// read-only opens, buffered standard output, the terminal.
class PosixPlatform final : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  [[nodiscard]] bool findFirst(std::string_view pattern, std::string& name) override;
  [[nodiscard]] bool findNext(std::string& name) override;
  [[nodiscard]] std::string_view currentDirectory() override;
  [[nodiscard]] ExaminedFile* open(const std::string& path) override;
  void write(std::string_view text) override;
  void writeLine(std::string_view text) override;
  void flush() override;
  [[nodiscard]] std::uint8_t screenRows() override;
  [[nodiscard]] bool bothTerminals() override;
  [[nodiscard]] int readKey() override;
  [[nodiscard]] bool keyWaiting() override;
  [[nodiscard]] std::uint8_t* allocateSample(std::size_t bytes) override;

 private:
  void enterKeyMode();
  void leaveKeyMode();

  // The found names lie end to end in one buffer, so storing them costs a
  // few growing allocations, not one per name.
  struct FoundName {
    std::size_t start;
    std::size_t length;
  };
  void addFound(std::string_view name);
  [[nodiscard]] std::string_view foundName(const FoundName& at) const;

  std::string foundText_;
  std::vector<FoundName> found_;
  std::size_t next_ = 0;
  std::string currentDirectory_;
  bool haveCurrentDirectory_ = false;
  PosixFile file_;
  std::unique_ptr<std::uint8_t[]> sample_;
  // Left uninitialised on purpose: zeroing 64 KiB would touch sixteen pages
  // at every start, a tenth of a run over one file. Only bytes below
  // outUsed_ are ever read.
  std::array<char, 64 * 1024> out_;
  std::size_t outUsed_ = 0;
  bool keyMode_ = false;
  bool keysEnded_ = false;
};

}  // namespace zorvek
