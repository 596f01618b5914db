/*
 * Builds the chart as one string: the SVG head with title and legend, then one group a bar, each
 * kRow below the last. A first pass over the bars finds the largest total, and that one scale
 * serves every row, so lengths compare across the chart. Positions are computed here and written
 * as plain integers.
 */
#include "report/chart.h"

#include <algorithm>

#include "report/html.h"

namespace zorvek::report {

namespace {

constexpr int kWidth = 460;
constexpr int kLabelWidth = 72;  // short names are at most six characters
constexpr int kBarSpace = 290;   // the longest bar; the rest holds its total
constexpr int kRow = 20;
constexpr int kBar = 14;
constexpr int kTop = 28;  // the title and the legend
constexpr std::string_view kDiskColour = "#2f5f8a";
constexpr std::string_view kMemberColour = "#9cc0e0";

void appendNumber(long long value, std::string& out) { out += std::to_string(value); }

// One part of a bar: nothing when it has no width.
void appendBar(long long x, long long y, long long width, std::string_view colour,
               std::string& out) {
  // A side with a count of zero leaves no empty rect behind.
  if (width <= 0) return;
  out += "<rect x=\"";
  appendNumber(x, out);
  out += "\" y=\"";
  appendNumber(y, out);
  out += "\" width=\"";
  appendNumber(width, out);
  out += "\" height=\"";
  appendNumber(kBar, out);
  out += "\" fill=\"";
  out += colour;
  out += "\"/>";
}

}  // namespace

std::string barChart(std::string_view title, const std::vector<Bar>& bars,
                     std::string (*format)(std::uint64_t), std::string_view unit) {
  // Starting at 1 keeps the division in `scaled` defined when there are no bars or all of them are
  // zero.
  std::uint64_t longest = 1;
  for (const Bar& bar : bars) longest = std::max(longest, bar.first + bar.second);
  // Three bars give 28 + 3 * 20 + 6 = 94, the last 6 being a margin below.
  const int height = kTop + static_cast<int>(bars.size()) * kRow + 6;

  std::string out;
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" role=\"img\" width=\"";
  appendNumber(kWidth, out);
  out += "\" height=\"";
  appendNumber(height, out);
  out += "\" viewBox=\"0 0 ";
  appendNumber(kWidth, out);
  out += ' ';
  appendNumber(height, out);
  out += "\" font-family=\"sans-serif\" font-size=\"12\"><title>";
  // The title goes in twice: as the SVG title element, which viewers use as tooltip or accessible
  // name, and as the text drawn.
  appendEscaped(title, out);
  out += "</title>\n<text x=\"0\" y=\"14\" font-weight=\"bold\">";
  appendEscaped(title, out);
  out += "</text>";
  // The legend: which shade is which side.
  out += "<rect x=\"250\" y=\"5\" width=\"10\" height=\"10\" fill=\"";
  out += kDiskColour;
  out +=
      "\"/><text x=\"264\" y=\"14\">on disk</text><rect x=\"330\" y=\"5\" width=\"10\" "
      "height=\"10\" fill=\"";
  out += kMemberColour;
  out += "\"/><text x=\"344\" y=\"14\">inside containers</text>\n";

  int y = kTop;
  for (const Bar& bar : bars) {
    // Dividing as doubles keeps the fraction that integer division would lose. With a longest
    // total of 1000, 250 gives 72.5, cut to 72, and 1 gives 0.29, raised to 1.
    const auto scaled = [&](std::uint64_t value) {
      // At least one pixel for anything that is there at all.
      const auto width = static_cast<long long>(static_cast<double>(value) /
                                                static_cast<double>(longest) * kBarSpace);
      return value == 0 ? 0LL : std::max(1LL, width);
    };
    const long long firstWidth = scaled(bar.first);
    const long long secondWidth = scaled(bar.second);
    out += "<g class=\"bar\"><title>";
    appendEscaped(bar.label, out);
    out += " (";
    appendEscaped(bar.tooltip, out);
    out += "): ";
    out += format(bar.first);
    if (!unit.empty()) out += ' ';
    appendEscaped(unit, out);
    out += " on disk, ";
    out += format(bar.second);
    out += " inside containers</title><text x=\"";
    // The text is anchored at its end, so labels of any length stop 6 units before the bar.
    appendNumber(kLabelWidth - 6, out);
    out += "\" y=\"";
    // SVG places text by its baseline; 11 down sets it inside the 14 high bar.
    appendNumber(y + 11, out);
    out += "\" text-anchor=\"end\">";
    appendEscaped(bar.label, out);
    out += "</text>";
    appendBar(kLabelWidth, y, firstWidth, kDiskColour, out);
    // Starts where the first part ends, or at the label edge when that part has no width.
    appendBar(kLabelWidth + firstWidth, y, secondWidth, kMemberColour, out);
    out += "<text x=\"";
    // The longest bar ends near 72 + 290 = 362, which leaves its total the space from about 366 to
    // 460.
    appendNumber(kLabelWidth + firstWidth + secondWidth + 4, out);
    out += "\" y=\"";
    appendNumber(y + 11, out);
    out += "\" class=\"total\">";
    out += format(bar.first + bar.second);
    out += "</text></g>\n";
    y += kRow;
  }
  out += "</svg>";
  return out;
}

}  // namespace zorvek::report
