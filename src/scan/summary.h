#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/record.h"

namespace zorvek::scan {

/// The summary written at the end on standard error: counts per status and
/// per format, the first errors with their reasons, files per second, and
/// with --verify the share of answers confirmed, contradicted and resting on
/// the signature alone, and of containers intact, damaged and unchecked.
/// Counts as records stream in; holds no record.
class Summary {
 public:
  Summary();

  /// Counts one record.
  void add(const Record& record);
  /// The summary's lines, each ending in '\n'.
  [[nodiscard]] std::string render(double seconds) const;

  /// The most errors listed by path; the rest are only counted.
  static constexpr std::size_t kErrorsListed = 10;

 private:
  std::uint64_t files_ = 0;
  std::uint64_t members_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t byStatus_[3] = {};
  std::uint64_t byEvidence_[4] = {};
  std::uint64_t byIntegrity_[4] = {};
  /// Indexed as formats() lists them.
  std::vector<std::uint64_t> byFormat_;
  std::vector<std::string> errors_;
};

}  // namespace zorvek::scan
