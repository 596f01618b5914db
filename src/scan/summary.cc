/*
 * Tallies records as they arrive and turns the tallies into text on request. Each record passes
 * once through add, which raises the counters and keeps the text of the first errors; render only
 * reads them, so it can be called at any point. The enum values serve directly as array indices,
 * so they must stay below the array sizes in the header.
 */
#include "scan/summary.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "io/words.h"
#include "scan/progress.h"

namespace zorvek::scan {

namespace {

// A name shown on a terminal: a control character in it (an escape
// sequence, a line break) is shown as '?', so it cannot redraw the screen.
std::string shown(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable; without the unsigned
    // cast they could be negative and count as below 0x20.
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

}  // namespace

Summary::Summary() : byFormat_(formats().size(), 0) {}

void Summary::add(const Record& record) {
  if (record.depth == 0) {
    ++files_;
    // A file without a known size still counts as a file, adding 0 bytes.
    bytes_ += record.size.value_or(0);
  } else {
    ++members_;
  }
  ++byStatus_[static_cast<std::size_t>(record.status)];
  ++byEvidence_[static_cast<std::size_t>(record.evidence)];
  ++byIntegrity_[static_cast<std::size_t>(record.integrity)];
  if (record.status == Status::Recognized && record.format != nullptr) {
    // The format points into the catalogue, so its distance from the start is its index in
    // byFormat_.
    const auto index = static_cast<std::size_t>(record.format - formats().data());
    if (index < byFormat_.size()) ++byFormat_[index];
  }
  // Past the limit only byStatus_ grows, which keeps memory bounded however many errors come.
  if (record.status == Status::Error && errors_.size() < kErrorsListed) {
    errors_.push_back(shown(record.path) + ": " + shown(record.error));
  }
}

std::string Summary::render(double seconds) const {
  std::string out;
  const double rate = seconds > 0 ? static_cast<double>(files_) / seconds : 0;
  out += fmt::format("{} files ({}) in {:.1f} s, {:.0f} files/s", files_, humanBytes(bytes_),
                     seconds, rate);
  if (members_ > 0) {
    out += "; " + io::countOf(members_, "member") + " inside them";
  }
  out += '\n';
  out += fmt::format("  recognized {}, not recognized {}, errors {}\n",
                     byStatus_[static_cast<std::size_t>(Status::Recognized)],
                     byStatus_[static_cast<std::size_t>(Status::NotRecognized)],
                     byStatus_[static_cast<std::size_t>(Status::Error)]);

  // Formats by count, the most frequent first; equal counts in catalogue order.
  std::vector<std::size_t> order(byFormat_.size());
  // Sorts indices rather than counts, so each count keeps its catalogue entry: counts 2, 5, 2 give
  // the order 1, 0, 2.
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return byFormat_[a] > byFormat_[b]; });
  const auto all = formats();
  for (const std::size_t i : order) {
    // The order is descending, so the first zero means that only zeros follow.
    if (byFormat_[i] == 0) break;
    out += fmt::format("  {:<10} {:>9}  {}\n", all[i].shortName, byFormat_[i], all[i].description);
  }

  // Slot 0 stays out of the total: with 6, 1 and 3 in the others, judged is 10 and the 6 shows as
  // 60.0%. A total of 0 drops the line and avoids dividing by zero.
  const std::uint64_t judged = byEvidence_[1] + byEvidence_[2] + byEvidence_[3];
  if (judged > 0) {
    const auto share = [&](Evidence e) {
      return 100.0 * static_cast<double>(byEvidence_[static_cast<std::size_t>(e)]) /
             static_cast<double>(judged);
    };
    out += fmt::format(
        "  evidence for {} answers: structure {:.1f}%, contradicted {:.1f}%, signature {:.1f}%\n",
        judged, share(Evidence::Structure), share(Evidence::Contradicted),
        share(Evidence::Signature));
  }
  const std::uint64_t checked = byIntegrity_[1] + byIntegrity_[2] + byIntegrity_[3];
  if (checked > 0) {
    const auto share = [&](Integrity i) {
      return 100.0 * static_cast<double>(byIntegrity_[static_cast<std::size_t>(i)]) /
             static_cast<double>(checked);
    };
    out += fmt::format(
        "  integrity of {} containers: intact {:.1f}%, damaged {:.1f}%, unchecked {:.1f}%\n",
        checked, share(Integrity::Intact), share(Integrity::Damaged), share(Integrity::Unchecked));
  }

  const std::uint64_t errors = byStatus_[static_cast<std::size_t>(Status::Error)];
  for (const std::string& error : errors_) out += "  error: " + error + '\n';
  // With 13 errors and 10 listed, this reports 3 more.
  if (errors > errors_.size())
    out += fmt::format("  and {} errors more\n", errors - errors_.size());
  return out;
}

}  // namespace zorvek::scan
