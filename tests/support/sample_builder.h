#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "recognizer/pattern.h"

namespace zorvek::testing {

/// Builds file contents for rule tests: sampleOf(40).put(2, "-lh5-").
class SampleOf {
 public:
  explicit SampleOf(std::size_t size, char fill = '\0') : bytes_(size, fill) {}

  /// Writes text at an offset, growing the content when needed.
  SampleOf& put(std::size_t offset, std::string_view text) {
    if (bytes_.size() < offset + text.size()) bytes_.resize(offset + text.size(), '\0');
    bytes_.replace(offset, text.size(), text);
    return *this;
  }
  // A string literal is its bytes but the final 00, as for Pattern; without
  // this overload put(2, "-lh5-") would be ambiguous.
  template <std::size_t N>
  SampleOf& put(std::size_t offset, const char (&text)[N]) {
    return put(offset, std::string_view(text, N - 1));
  }
  SampleOf& put(std::size_t offset, const Pattern& p) {
    return put(offset, std::string_view(reinterpret_cast<const char*>(p.bytes.data()), p.size));
  }
  SampleOf& byte(std::size_t offset, unsigned char value) {
    return put(offset, std::string_view(reinterpret_cast<const char*>(&value), 1));
  }

  [[nodiscard]] const std::string& str() const { return bytes_; }
  operator std::string() const { return bytes_; }  // NOLINT: implicit by design

 private:
  std::string bytes_;
};

inline SampleOf sampleOf(std::size_t size, char fill = '\0') { return SampleOf(size, fill); }

}  // namespace zorvek::testing
