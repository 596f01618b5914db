#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::report {

/// One bar: a format's files on disk (`first`, dark) and its members inside
/// containers (`second`, light), drawn end to end.
struct Bar {
  std::string label;    // the short name
  std::string tooltip;  // the description
  std::uint64_t first = 0;
  std::uint64_t second = 0;
};

/// A horizontal bar chart as inline SVG, one bar a row in the given order,
/// each with its total written by `format` after it; every text escaped.
/// `unit` names what is counted ("files", "bytes") in the tooltips.
[[nodiscard]] std::string barChart(std::string_view title, const std::vector<Bar>& bars,
                                   std::string (*format)(std::uint64_t), std::string_view unit);

}  // namespace zorvek::report
