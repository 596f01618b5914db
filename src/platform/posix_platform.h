#pragma once

#include <memory>
#include <string>

#include "platform/console_output.h"
#include "platform/directory_search.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/posix_file.h"

namespace zorvek {

/// The Linux services, each job in its own piece: the directory search and
/// the open of what it found, standard output, the key wait with its
/// terminal settings and signals.
class PosixPlatform final : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  [[nodiscard]] bool findFirst(std::string_view pattern, std::string& name) override;
  [[nodiscard]] bool findNext(std::string& name) override;
  [[nodiscard]] bool searchFailed() override;
  [[nodiscard]] std::string_view currentDirectory() override;
  [[nodiscard]] ExaminedFile* open(const std::string& path) override;
  void write(std::string_view text) override;
  void writeLine(std::string_view text) override;
  void flush() override;
  [[nodiscard]] bool outputFailed() override;
  [[nodiscard]] std::uint8_t screenRows() override;
  [[nodiscard]] bool bothTerminals() override;
  [[nodiscard]] int readKey() override;
  [[nodiscard]] bool keyWaiting() override;
  [[nodiscard]] std::uint8_t* allocateSample(std::size_t bytes) override;

 private:
  DirectorySearch search_;
  std::string currentDirectory_;
  bool haveCurrentDirectory_ = false;
  PosixFile file_;
  std::unique_ptr<std::uint8_t[]> sample_;
  ConsoleOutput console_;
  Keys keys_;
};

}  // namespace zorvek
