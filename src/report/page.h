#pragma once

#include <string>
#include <string_view>

#include "report/collection.h"
#include "report/report.h"

namespace zorvek::report {

/// How many rows the page shows of its longer tables and its chart.
struct PageLimits {
  std::size_t chartBars = 24;
  std::size_t folders = 50;
  std::size_t duplicateGroups = 200;
};

/// The whole page for a collection: one self-contained HTML document whose
/// Content-Security-Policy allows no network at all and only its own inline
/// script and style (by their hashes).
[[nodiscard]] std::string renderPage(const Collection& collection, const PageInfo& info,
                                     const PageLimits& limits = {});

/// The page's inline script (sorting tables by a click) and style.
[[nodiscard]] std::string_view pageScript();
[[nodiscard]] std::string_view pageStyle();

}  // namespace zorvek::report
