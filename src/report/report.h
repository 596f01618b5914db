#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/record.h"

namespace zorvek::report {

/// What the page says of its own making.
struct PageInfo {
  /// When the page was made, as it is shown: "2026-12-22 19:59 UTC".
  std::string made;
  /// The record files it was made from, or the PATH arguments of the scan.
  std::vector<std::string> sources;
  /// The identities of the runs behind the records (the first line of each
  /// jsonl output, {"zorvek_scan":...}), each once, in the order met.
  std::vector<std::string> runs{};
};

/// Builds the collection report from records as they stream in: aggregates
/// only, long lists capped (their first entries in walk order, with a count
/// of the rest), so memory stays small whatever the number of records and
/// the page does not depend on the order in which records arrived.
class ReportBuilder {
 public:
  ReportBuilder();
  ~ReportBuilder();
  ReportBuilder(const ReportBuilder&) = delete;
  ReportBuilder& operator=(const ReportBuilder&) = delete;

  /// Takes one record. Members must come after their container, as the scan
  /// writes them.
  void add(const scan::Record& record);
  /// The whole page: one self-contained HTML document.
  [[nodiscard]] std::string render(const PageInfo& info) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zorvek::report
