// What the fuzz targets share: a property that fails ends the run the way
// libFuzzer reports a finding (a line on standard error, then abort), and a
// file held in memory that fails it on any read past its end.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "zorvek/zorvek.h"

namespace zorvek::fuzz {

/// Ends the run: "TARGET: what" and the detail, on standard error.
[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "%s: %s\n%s\n", program_invocation_short_name, what, detail.c_str());
  std::abort();
}

inline void check(bool holds, const char* what, const std::string& detail = {}) {
  if (!holds) fail(what, detail);
}

/// The fuzz input as a file. Every read must lie wholly inside it: one that
/// does not fails the run. Counts the bytes it delivered.
class StrictReader final : public Reader {
 public:
  /// `emptyReadAtEnd`: whether a read of no bytes at the file's end is
  /// allowed (otherwise a read must begin at a byte of the file).
  StrictReader(std::span<const std::uint8_t> bytes, bool emptyReadAtEnd)
      : bytes_(bytes), emptyReadAtEnd_(emptyReadAtEnd) {}

  bool size(std::uint64_t& bytes) override {
    bytes = bytes_.size();
    return true;
  }
  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& delivered) override {
    const bool begins = emptyReadAtEnd_ ? offset <= bytes_.size() : offset < bytes_.size();
    check(begins && into.size() <= bytes_.size() - offset, "a read past the end of the file",
          std::to_string(offset) + " + " + std::to_string(into.size()));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    delivered = into.size();
    delivered_ += into.size();
    return true;
  }
  [[nodiscard]] std::uint64_t delivered() const { return delivered_; }

 private:
  std::span<const std::uint8_t> bytes_;
  bool emptyReadAtEnd_;
  std::uint64_t delivered_ = 0;
};

}  // namespace zorvek::fuzz
