/*
 * Builds a self-contained HTML report from a collection's tallies and lists, with its style and
 * script inline. renderPage writes the head, then lets one helper per section append to the same
 * string in reading order; the format rows are worked out once and serve both the charts and the
 * format table. The cell helpers write attributes that the script reads back in the browser, so
 * markup and script have to change together. The content policy admits the inline style and script
 * by hash, which ties the head to the exact bytes written further down.
 */
#include "report/page.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "records/encoding.h"
#include "report/chart.h"
#include "report/html.h"

namespace zorvek::report {

namespace {

// Sorts a table by a click on (or Enter at) a column's heading: numbers by
// their data-v value, texts as people read them; a second click reverses.
// Without it the tables stay in the order the page was written in.
constexpr std::string_view kScript = R"js(
(function () {
  'use strict';
  document.documentElement.classList.add('js');
  function key(row, column, numeric) {
    var cell = row.cells[column];
    if (!cell) return numeric ? -Infinity : '';
    if (!numeric) return cell.textContent;
    var value = cell.getAttribute('data-v');
    return value === null ? -Infinity : Number(value);
  }
  function sortBy(table, column, header) {
    var numeric = header.getAttribute('data-type') === 'n';
    var now = header.getAttribute('aria-sort');
    var ascending = now ? now !== 'ascending' : !numeric;
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = key(a, column, numeric), y = key(b, column, numeric);
      var order = numeric ? (x < y ? -1 : x > y ? 1 : 0) : x.localeCompare(y);
      return ascending ? order : -order;
    });
    rows.forEach(function (row) { body.appendChild(row); });
    Array.prototype.forEach.call(header.parentNode.cells, function (cell) {
      cell.removeAttribute('aria-sort');
    });
    header.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
  }
  Array.prototype.forEach.call(document.querySelectorAll('table.sortable'), function (table) {
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (header, column) {
      header.tabIndex = 0;
      header.addEventListener('click', function () { sortBy(table, column, header); });
      header.addEventListener('keydown', function (event) {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          sortBy(table, column, header);
        }
      });
    });
  });
})();
)js";

// System fonts only: the page must look the same from a USB stick, offline.
constexpr std::string_view kStyle = R"css(
body { font: 14px/1.4 system-ui, -apple-system, "Segoe UI", sans-serif; color: #1d232a;
       margin: 1.5em auto; max-width: 74em; padding: 0 1em; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
dl.words { display: grid; grid-template-columns: max-content 1fr; gap: 0.1em 1em;
           margin: 0.3em 0 1em; font-size: 0.93em; }
dl.words dt { font-weight: 600; }
dl.words dd { margin: 0; }
summary { cursor: pointer; color: #2a5db0; margin: 0.4em 0; }
ul.groups { padding-left: 1.2em; }
h2 { font-size: 1.2em; margin-top: 1.8em; border-bottom: 1px solid #ccd3da; }
nav a { margin-right: 1em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { padding: 0.2em 0.6em; border-bottom: 1px solid #e3e7eb; text-align: left;
         vertical-align: top; }
th { background: #f0f3f6; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
td.p, code { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 0.92em;
             overflow-wrap: anywhere; }
tfoot td { color: #5b6670; font-style: italic; border: 0; }
.js table.sortable th { cursor: pointer; }
.js table.sortable th:hover { background: #dde4eb; }
th[aria-sort=ascending]::after { content: " \25B2"; }
th[aria-sort=descending]::after { content: " \25BC"; }
.charts { display: flex; flex-wrap: wrap; gap: 2em; }
.note { color: #5b6670; }
ul.paths { margin: 0; padding-left: 1.2em; }
footer { margin-top: 2.5em; color: #5b6670; border-top: 1px solid #ccd3da; }
@media print { nav { display: none; } }
)css";

// The CSP source for an inline element: 'sha256-<base64 of its digest>'.
std::string hashSource(std::string_view text) {
  // The array has room for the longest digest OpenSSL knows; length says how many bytes SHA-256
  // filled, and only those are encoded.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    // As the only source in its directive, 'none' blocks the element. A failed script hash costs
    // the sorting and a failed style hash the looks, but the report is still written.
    return "'none'";
  }
  std::string source = "'sha256-";
  scan::appendBase64(std::string_view(reinterpret_cast<const char*>(digest.data()), length),
                     source);
  return source + "'";
}

// The plain digits go into data-v for the script, because Number() cannot parse grouped text:
// 1234567 is shown as 1,234,567, which would turn into NaN.
std::string countCell(std::uint64_t value) {
  return "<td class=\"n\" data-v=\"" + std::to_string(value) + "\">" + groupedNumber(value) +
         "</td>";
}

// The visible size is shortened, so the exact count stays in the tooltip and in data-v: 1536 gets
// the title "1,536 bytes". Comparing data-v also keeps sizes in different units in their true
// order.
std::string bytesCell(std::uint64_t value) {
  return "<td class=\"n\" data-v=\"" + std::to_string(value) + "\" title=\"" +
         groupedNumber(value) + " bytes\">" + byteSize(value) + "</td>";
}

// The text is escaped here, so callers pass it raw; escaping it beforehand would show the
// character references themselves. cellClass is written as it stands and has to be a plain class
// name.
std::string textCell(std::string_view text, std::string_view cellClass = {}) {
  std::string out = "<td";
  if (!cellClass.empty()) {
    out += " class=\"";
    out += cellClass;
    out += '"';
  }
  out += '>';
  appendEscaped(text, out);
  out += "</td>";
  return out;
}

// A heading cell; `numeric` columns sort by number, `sorted` marks the
// column the page is written in the order of.
std::string headerCell(std::string_view name, bool numeric, std::string_view sorted = {}) {
  std::string out = "<th";
  // The script looks for data-type "n": with it the column is compared by data-v and the first
  // click puts the largest on top, without it cell texts are compared and the first click sorts
  // ascending.
  if (numeric) out += " class=\"n\" data-type=\"n\"";
  // The script takes this mark for the current state, so it has to match the real order of the
  // rows. On a column marked descending the first click turns to ascending.
  if (!sorted.empty()) {
    out += " aria-sort=\"";
    out += sorted;
    out += '"';
  }
  out += " scope=\"col\">";
  appendEscaped(name, out);
  out += "</th>";
  return out;
}

// "… and 12 more", as the table's foot, outside what a click sorts.
void appendRest(std::uint64_t rest, std::size_t columns, std::string_view what, std::string& out) {
  // A rest of zero leaves the table without a foot. The column count has to equal the number of
  // headings, or the note will not span the table's width, and the call belongs between the end of
  // the body and the end of the table.
  if (rest == 0) return;
  out += "<tfoot><tr><td colspan=\"" + std::to_string(columns) + "\">and " + groupedNumber(rest) +
         " more ";
  appendEscaped(what, out);
  out += " (not shown)</td></tr></tfoot>";
}

// Only a count of exactly 1 takes the singular, so zero reads "0 files". Both wordings go in
// unescaped, which suits the literals passed here.
std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return groupedNumber(count) + " " + std::string(count == 1 ? one : many);
}

void appendTotals(const Collection& collection, std::string& out) {
  const Side& disk = collection.disk();
  const Side& members = collection.members();
  // This table lacks the class "sortable", so the script leaves it alone even though its headings
  // carry data-type.
  out += "<section id=\"totals\"><h2>Totals</h2>\n<table class=\"totals\"><thead><tr><th></th>";
  out += headerCell("Files on disk", true);
  out += headerCell("Members inside containers", true);
  out += "</tr></thead><tbody>\n";
  // One flag picks the kind of cell for both columns, so a row never mixes counts and sizes. The
  // name is appended unescaped and has to be free of markup characters.
  const auto row = [&](std::string_view name, std::uint64_t a, std::uint64_t b, bool bytes) {
    out += "<tr><th scope=\"row\">";
    out += name;
    out += "</th>";
    out += bytes ? bytesCell(a) : countCell(a);
    out += bytes ? bytesCell(b) : countCell(b);
    out += "</tr>\n";
  };
  row("Records", disk.records, members.records, false);
  row("Bytes", disk.bytes, members.bytes, true);
  row("Recognized", disk.recognized, members.recognized, false);
  row("Not recognized", disk.notRecognized, members.notRecognized, false);
  row("Errors", disk.errors, members.errors, false);
  out += "</tbody></table>\n";

  const auto& evidence = collection.evidence();
  // The start value sets the type of the sum: a plain 0 would add the 64-bit counts up in an int.
  // If every count is zero, the paragraph and its list of words are left out.
  if (std::accumulate(evidence.begin(), evidence.end(), std::uint64_t{0}) > 0) {
    // Index 0 is confirmed, 1 contradicted and 2 signature alone. The per-format evidence columns
    // follow the same order, so a change here has to be made there too.
    out += "<p>Answers checked against the format's structure: <strong>" +
           groupedNumber(evidence[0]) + "</strong> confirmed, <strong>" +
           groupedNumber(evidence[1]) + "</strong> contradicted, <strong>" +
           groupedNumber(evidence[2]) + "</strong> resting on the signature alone.</p>\n";
    out +=
        "<dl class=\"words\"><dt>confirmed</dt><dd>a reader of that format walked the "
        "archive's own headers to their end and found nothing against the answer</dd>"
        "<dt>contradicted</dt><dd>that reader rejects the file: it is another format (the "
        "contradicted answers say which, where the structure shows it), damaged, or the "
        "signature matched by coincidence</dd><dt>signature alone</dt><dd>no reader "
        "exists for the format, or a limit stopped it: nothing confirms or denies the "
        "answer</dd></dl>\n";
  }
  const auto& integrity = collection.integrity();
  // Same rule as for the evidence, with the order intact, damaged, unchecked.
  if (std::accumulate(integrity.begin(), integrity.end(), std::uint64_t{0}) > 0) {
    out +=
        "<p>Containers whose members' data were checked against their stored checksums: "
        "<strong>" +
        groupedNumber(integrity[0]) + "</strong> intact, <strong>" + groupedNumber(integrity[1]) +
        "</strong> damaged, <strong>" + groupedNumber(integrity[2]) + "</strong> unchecked.</p>\n";
    out +=
        "<dl class=\"words\"><dt>intact</dt><dd>every member's data match the checksum "
        "stored for them</dd><dt>damaged</dt><dd>the data of at least one member differ "
        "from their checksum or end early</dd><dt>unchecked</dt><dd>the data could not be "
        "checked: no checksum stored, a member encrypted or in a method not decoded, or a "
        "limit reached</dd></dl>\n";
  }
  if (collection.warnings() > 0) {
    out += "<p class=\"note\">" + plural(collection.warnings(), "record carries", "records carry") +
           " a warning (a limit that stopped a look inside, a trailer that was not read).</p>\n";
  }
  out += "</section>\n";
}

// Borrows a catalogue entry and its tally without owning either, so both have to outlive the row.
struct FormatRow {
  const Format* format;
  const FormatTally* tally;
};

// The formats that occur, the most files on disk first, then the most
// members, then in catalogue order.
std::vector<FormatRow> formatRows(const Collection& collection) {
  std::vector<FormatRow> rows;
  const auto all = zorvek::formats();
  // One index serves the catalogue and the tallies, so the tallies have to stay in catalogue
  // order. A format with neither file nor member gets no row, which lets the sections take an
  // empty result to mean that nothing was recognized.
  for (std::size_t i = 0; i < all.size(); ++i) {
    const FormatTally& tally = collection.formats()[i];
    if (tally.files + tally.members > 0) rows.push_back({&all[i], &tally});
  }
  // Stability is what keeps full ties in catalogue order. Formats with files/members of 2/9, 5/0
  // and 2/30 come out as 5/0, 2/30, 2/9.
  std::stable_sort(rows.begin(), rows.end(), [](const FormatRow& a, const FormatRow& b) {
    if (a.tally->files != b.tally->files) return a.tally->files > b.tally->files;
    return a.tally->members > b.tally->members;
  });
  return rows;
}

void appendCharts(const std::vector<FormatRow>& rows, const PageLimits& limits, std::string& out) {
  out += "<section id=\"chart\"><h2>Files and bytes per format</h2>\n";
  if (rows.empty()) {
    out += "<p>No record was recognized.</p></section>\n";
    return;
  }
  const auto bars = [&](bool bytes) {
    // The longest bar first: files or bytes, on disk and inside together.
    std::vector<FormatRow> sorted = rows;
    const auto total = [bytes](const FormatRow& row) {
      return bytes ? row.tally->fileBytes + row.tally->memberBytes
                   : row.tally->files + row.tally->members;
    };
    // Sorts a copy, because the format table needs the rows in their own order. Files and bytes
    // are ranked separately, so a format with its own bar in one chart may be folded into "others"
    // in the other.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const FormatRow& a, const FormatRow& b) { return total(a) > total(b); });
    std::vector<Bar> result;
    Bar others;
    std::size_t otherFormats = 0;
    for (const FormatRow& row : sorted) {
      const std::uint64_t first = bytes ? row.tally->fileBytes : row.tally->files;
      const std::uint64_t second = bytes ? row.tally->memberBytes : row.tally->members;
      // If all formats fit they all get a bar; otherwise the last place is kept for "others". With
      // a limit of 10 and 12 formats, nine get their own bar and three are folded; with exactly 10
      // none is. Once the named bars are full the result stops growing, so the rest of the loop
      // only adds to "others".
      if (result.size() + 1 < limits.chartBars || sorted.size() <= limits.chartBars) {
        result.push_back({std::string(row.format->shortName), std::string(row.format->description),
                          first, second});
      } else {
        ++otherFormats;
        others.first += first;
        others.second += second;
      }
    }
    // With a limit of at least 1 this bar stands for two or more formats, since a single one left
    // over would have fitted. A limit of 0 folds everything into this one bar.
    if (otherFormats > 0) {
      others.label = "others";
      others.tooltip = std::to_string(otherFormats) + " more formats";
      result.push_back(std::move(others));
    }
    return result;
  };
  out += "<div class=\"charts\">";
  out += barChart("Files per format", bars(false), groupedNumber, "files");
  out += barChart("Bytes per format", bars(true), byteSize, "");
  out += "</div></section>\n";
}

void appendFormats(const Collection& collection, const std::vector<FormatRow>& rows,
                   std::string& out) {
  const auto& evidence = collection.evidence();
  // These two flags decide on the optional columns for the whole table. Headings and cells have to
  // test the same flag: the script finds a cell by its heading's index, so a mismatch would sort
  // by the wrong column.
  const bool withEvidence = std::accumulate(evidence.begin(), evidence.end(), std::uint64_t{0}) > 0;
  const auto& integrity = collection.integrity();
  const bool withIntegrity =
      std::accumulate(integrity.begin(), integrity.end(), std::uint64_t{0}) > 0;
  out += "<section id=\"formats\"><h2>Formats</h2>\n";
  if (rows.empty()) {
    out += "<p>No record was recognized.</p></section>\n";
    return;
  }
  out += "<table class=\"sortable\" id=\"format-table\"><thead><tr>";
  out += headerCell("Code", true);
  out += headerCell("Name", false);
  out += headerCell("Description", false);
  // Holds because formatRows puts the most files on disk first; if that order changes, the mark
  // has to move with it.
  out += headerCell("Files", true, "descending");
  out += headerCell("Bytes", true);
  out += headerCell("Members", true);
  out += headerCell("Member bytes", true);
  if (withEvidence) {
    out += headerCell("Structure", true);
    out += headerCell("Contradicted", true);
    out += headerCell("Signature", true);
  }
  if (withIntegrity) {
    out += headerCell("Intact", true);
    out += headerCell("Damaged", true);
    out += headerCell("Unchecked", true);
  }
  out += "</tr></thead><tbody>\n";
  for (const FormatRow& row : rows) {
    out += "<tr>";
    out += countCell(row.format->code);
    out += textCell(row.format->shortName);
    out += textCell(row.format->description);
    out += countCell(row.tally->files);
    out += bytesCell(row.tally->fileBytes);
    out += countCell(row.tally->members);
    out += bytesCell(row.tally->memberBytes);
    if (withEvidence) {
      // The counts carry no names here, so the array has to hold exactly as many as there are
      // evidence headings and in the same order.
      for (const std::uint64_t count : row.tally->evidence) out += countCell(count);
    }
    if (withIntegrity) {
      for (const std::uint64_t count : row.tally->integrity) out += countCell(count);
    }
    out += "</tr>\n";
  }
  out += "</tbody></table>\n";
  out += "<p class=\"note\">" + plural(rows.size(), "format occurs", "formats occur") + " of the " +
         std::to_string(zorvek::formats().size()) + " known.</p></section>\n";
}

void appendFolders(const Collection& collection, const PageLimits& limits, std::string& out) {
  out += "<section id=\"folders\"><h2>Folders holding the most archives</h2>\n";
  // The page's own limit on folders shown, not to be confused with collection.limits().folders,
  // which bounds how many distinct folders were counted at all.
  const std::vector<FolderRow> folders = collection.topFolders(limits.folders);
  if (folders.empty()) {
    out += "<p>No folder holds a recognized archive.</p></section>\n";
    return;
  }
  out +=
      "<p class=\"note\">Archives directly in each folder; a container holding members "
      "counts as the folder of its members.</p>\n";
  // Long lists fold away, so the page's figures come first.
  out += "<details><summary>" + plural(folders.size(), "folder", "folders") + "</summary>\n";
  out += "<table class=\"sortable\" id=\"folder-table\"><thead><tr>";
  out += headerCell("Folder", false);
  // The mark relies on topFolders returning the folders with the most archives first, as nothing
  // is sorted here.
  out += headerCell("Archives", true, "descending");
  out += headerCell("Bytes", true);
  out += headerCell("Formats", false);
  out += "</tr></thead><tbody>\n";
  const auto all = zorvek::formats();
  for (const FolderRow& folder : folders) {
    out += "<tr>";
    out += textCell(folder.folder, "p");
    out += countCell(folder.archives);
    out += bytesCell(folder.bytes);
    std::string formats;
    // Each pair holds a catalogue index and a count. The first four are spelled out as name and
    // count and the others only counted: seven formats give four names followed by ", 3 others".
    for (std::size_t i = 0; i < folder.formats.size() && i < 4; ++i) {
      if (i > 0) formats += ", ";
      formats += all[folder.formats[i].first].shortName;
      formats += ' ';
      formats += groupedNumber(folder.formats[i].second);
    }
    // The test also keeps the unsigned subtraction below from wrapping when there are fewer than
    // four.
    if (folder.formats.size() > 4) {
      formats += ", " + plural(folder.formats.size() - 4, "other", "others");
    }
    out += textCell(formats);
    out += "</tr>\n";
  }
  out += "</tbody>";
  // Counted folders that did not fit in the table. The subtraction is unsigned, so topFolders must
  // not return more rows than folderCount reports.
  appendRest(collection.folderCount() - folders.size(), 4, "folders holding archives", out);
  out += "</table></details>\n";
  // Archives in folders beyond the counting limit appear neither in the rows nor in the foot's
  // number, so they get a note of their own.
  if (collection.untrackedFolderArchives() > 0) {
    out += "<p class=\"note\">Only the first " + groupedNumber(collection.limits().folders) +
           " distinct folders were counted: " +
           plural(collection.untrackedFolderArchives(), "archive", "archives") +
           " in further folders are not in this table.</p>\n";
  }
  out += "</section>\n";
}

void appendErrors(const Collection& collection, std::string& out) {
  const auto& errors = collection.errors();
  out += "<section id=\"errors\"><h2>Errors</h2>\n";
  // Tests the number offered rather than the rows kept, so the good news is printed only if no
  // error came in at all.
  if (errors.offered() == 0) {
    out += "<p>None: every record could be read.</p></section>\n";
    return;
  }
  out += "<details><summary>" + plural(errors.offered(), "error", "errors") + "</summary>\n";
  out += "<table class=\"sortable\" id=\"error-table\"><thead><tr>";
  out += headerCell("Path", false);
  out += headerCell("Reason", false);
  out += "</tr></thead><tbody>\n";
  // The summary above gives the full number, while this loop writes just the entries that were
  // kept; the foot accounts for the rest.
  for (const ErrorEntry& error : errors.sorted()) {
    out += "<tr>" + textCell(error.place.path, "p") + textCell(error.reason) + "</tr>\n";
  }
  out += "</tbody>";
  appendRest(errors.rest(), 2, "errors", out);
  out += "</table></details></section>\n";
}

void appendContradicted(const Collection& collection, std::string& out) {
  const auto& contradicted = collection.contradicted();
  // Without any evidence the section is dropped altogether, since "None" would claim a check that
  // did not take place. renderPage uses the same condition for the navigation link, and the two
  // have to stay in step or the link leads nowhere.
  if (collection.evidence()[0] + collection.evidence()[1] + collection.evidence()[2] == 0) return;
  out += "<section id=\"contradicted\"><h2>Contradicted answers</h2>\n";
  if (contradicted.offered() == 0) {
    out += "<p>None: no checked structure contradicted its signature.</p></section>\n";
    return;
  }
  // What the structure shows, group by group: a gzip taken for a tar.gz is
  // a plain gzip, not a coincidence.
  out += "<ul class=\"groups\" id=\"contradicted-groups\">\n";
  for (const ContradictedGroup& group : collection.contradictedGroups()) {
    // The sentence is put together around the count. For three answers X shown to be Y it reads "3
    // X answers are plain Ys by their structure", for one "1 X answer is a plain Y by its
    // structure"; the plural s is joined straight to the description.
    out += "<li><strong>" + groupedNumber(group.count) + "</strong> ";
    appendEscaped(group.answer->description, out);
    out += group.count == 1 ? " answer " : " answers ";
    // A null shows means that the structure rejects the answer without pointing to another format,
    // so there is none to name.
    if (group.shows != nullptr) {
      out += group.count == 1 ? "is a plain " : "are plain ";
      appendEscaped(group.shows->description, out);
      out += group.count == 1 ? " by its structure" : "s by their structure";
    } else {
      out += "contradicted by a structure that says nothing else: coincidences or damage";
    }
    out += "</li>\n";
  }
  out += "</ul>\n<details><summary>The first contradicted answers</summary>\n";
  out += "<table class=\"sortable\" id=\"contradicted-table\"><thead><tr>";
  out += headerCell("Path", false);
  out += headerCell("Answer", false);
  out += headerCell("What contradicted it", false);
  out += "</tr></thead><tbody>\n";
  for (const ContradictedEntry& entry : contradicted.sorted()) {
    out += "<tr>" + textCell(entry.place.path, "p");
    // Written by hand because textCell has no tooltip. The full description goes into the
    // attribute and the short name into the cell, both through appendEscaped, which also covers
    // quotes.
    out += "<td title=\"";
    appendEscaped(entry.format->description, out);
    out += "\">";
    appendEscaped(entry.format->shortName, out);
    out += "</td>" + textCell(entry.detail) + "</tr>\n";
  }
  out += "</tbody>";
  appendRest(contradicted.rest(), 3, "contradicted answers", out);
  out += "</table></details></section>\n";
}

// Recognized answers whose second opinion names a type that is no archive.
void appendSecondOpinion(const Collection& collection, std::string& out) {
  if (collection.secondOpinions() == 0) return;
  out += "<section id=\"second-opinion\"><h2>Answers libmagic calls no archive</h2>\n";
  const auto groups = collection.secondOpinionGroups();
  // Opinions were given but none disagreed; the return above covers the different case where there
  // were no opinions at all.
  if (groups.empty()) {
    out +=
        "<p>None: for every recognized answer libmagic names an archive, an executable or "
        "nothing it knows.</p></section>\n";
    return;
  }
  out += "<table class=\"sortable\" id=\"second-opinion-table\"><thead><tr>";
  out += headerCell("Answers", true);
  out += headerCell("Answer", false);
  out += headerCell("libmagic's type", false);
  out += headerCell("First of them", false);
  out += "</tr></thead><tbody>\n";
  for (const SecondOpinionGroup& group : groups) {
    out += "<tr><td class=\"n\">" + groupedNumber(group.count) + "</td>";
    out += textCell(group.answer->description) + textCell(group.mime) +
           textCell(group.first.path, "p") + "</tr>\n";
  }
  out += "</tbody></table></section>\n";
}

void appendDuplicates(const Collection& collection, const PageLimits& limits, std::string& out) {
  // The argument only bounds the groups listed. The totals in the summary are used as figures for
  // all groups, and the foot reports the difference.
  const DuplicateSummary summary = collection.duplicates(limits.duplicateGroups);
  if (summary.digested == 0) return;
  out += "<section id=\"duplicates\"><h2>Duplicates</h2>\n";
  // Comes before the early return below, so that even "None" is read together with the warning
  // that some records were not compared.
  if (summary.untracked > 0) {
    out += "<p class=\"note\">Digests were remembered for the first " +
           groupedNumber(collection.limits().digests) +
           " distinct contents that came: " + plural(summary.untracked, "record", "records") +
           " with a later new digest were not compared, so some duplicates may be "
           "missing.</p>\n";
  }
  if (summary.groups == 0) {
    out += "<p>None: no two records hold the same content.</p></section>\n";
    return;
  }
  out += "<p>" + plural(summary.groups, "content is", "contents are") +
         " held more than once: " + plural(summary.extraCopies, "copy", "copies") +
         " beyond the first, taking " + byteSize(summary.extraBytes) + ".</p>\n";
  out += "<details><summary>The groups of copies</summary>\n";
  out += "<table class=\"sortable\" id=\"duplicate-table\"><thead><tr>";
  out += headerCell("Copies", true);
  out += headerCell("Size", true);
  out += headerCell("Digest", false);
  out += headerCell("Paths", false);
  out += "</tr></thead><tbody>\n";
  for (const DuplicateGroup& group : summary.shown) {
    out += "<tr>" + countCell(group.count) + bytesCell(group.size);
    out += "<td class=\"p\" title=\"" + group.digestName + " " + group.digest + "\">";
    // Sixteen characters keep the column narrow, and a shorter digest is taken whole, as substr
    // cuts at the end. The complete digest is in the tooltip.
    out += group.digest.substr(0, 16);
    // The escaped bytes are the ellipsis U+2026 in UTF-8 and depend on the charset declared in the
    // head.
    out += "\xE2\x80\xA6</td><td><ul class=\"paths\">";
    for (const Place& place : group.paths) {
      out += "<li class=\"p\">";
      appendEscaped(place.path, out);
      out += "</li>";
    }
    // A group may count more copies than it has paths: 10 copies with 3 paths end in "and 7 more".
    // The comparison also guards the unsigned subtraction.
    if (group.count > group.paths.size()) {
      out += "<li class=\"note\">and " + groupedNumber(group.count - group.paths.size()) +
             " more</li>";
    }
    out += "</ul></td></tr>\n";
  }
  out += "</tbody>";
  appendRest(summary.groups - summary.shown.size(), 4, "groups of duplicates", out);
  out += "</table></details></section>\n";
}

}  // namespace

// Hands out the same constants that renderPage hashes and embeds; the views point to static text
// and stay valid for the whole run.
std::string_view pageScript() { return kScript; }
std::string_view pageStyle() { return kStyle; }

// Returns the complete document as one string and writes no file itself. Texts from the collection
// and from info have to pass through the escaping helpers, whereas the literals, style and script
// go in as they are.
std::string renderPage(const Collection& collection, const PageInfo& info,
                       const PageLimits& limits) {
  // Worked out once, on the first call, as style and script are constants. With everything else
  // denied by default, the page cannot load outside resources, and inline event handlers or style
  // attributes would be refused too, so new behaviour belongs in kScript and new looks in kStyle.
  static const std::string kPolicy = "default-src 'none'; script-src " + hashSource(kScript) +
                                     "; style-src " + hashSource(kStyle) +
                                     "; base-uri 'none'; form-action 'none'";
  std::string out;
  // Just a starting size that saves early reallocations; a longer page grows past it.
  out.reserve(64 * 1024);
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  // A policy in a meta element does not cover what stands before it, so it has to precede the
  // style.
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + kPolicy + "\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<meta name=\"generator\" content=\"zorvek-scan report\">\n";
  out += "<title>Collection report</title>\n<style>";
  // Nothing may be added between the tags and the text, not even a newline: the hash covers the
  // element's exact content, and a single extra byte makes the browser ignore the style.
  out += kStyle;
  out += "</style></head>\n<body>\n<header><h1>Collection report</h1>\n<p>";
  const Side& disk = collection.disk();
  out += plural(disk.records, "file", "files") + " on disk (" + byteSize(disk.bytes) + "), " +
         plural(collection.members().records, "member", "members") + " inside containers.</p>\n";
  out +=
      "<nav><a href=\"#totals\">Totals</a><a href=\"#chart\">Chart</a>"
      "<a href=\"#formats\">Formats</a><a href=\"#folders\">Folders</a>"
      "<a href=\"#errors\">Errors</a>";
  const auto& evidence = collection.evidence();
  if (evidence[0] + evidence[1] + evidence[2] > 0) {
    out += "<a href=\"#contradicted\">Contradicted</a>";
  }
  // Follows appendDuplicates, which writes no section when no record has a digest.
  if (collection.digested() > 0) out += "<a href=\"#duplicates\">Duplicates</a>";
  out += "</nav></header>\n<main>\n";

  // Shared by the two sections below so that both cover the same formats; the rows point into the
  // collection, which outlives them here.
  const std::vector<FormatRow> rows = formatRows(collection);
  // The order of these calls is the order on the page, and the navigation links above follow it.
  // Each helper closes its own section, also when it returns early.
  appendTotals(collection, out);
  appendCharts(rows, limits, out);
  appendFormats(collection, rows, out);
  appendFolders(collection, limits, out);
  appendErrors(collection, out);
  appendContradicted(collection, out);
  appendSecondOpinion(collection, out);
  appendDuplicates(collection, limits, out);

  out += "</main>\n<footer><p>Made <time>";
  appendEscaped(info.made, out);
  out += "</time> by zorvek-scan from ";
  // Without named sources the sentence ends in "from records."; otherwise the names are joined by
  // commas and closed with a full stop.
  if (info.sources.empty()) {
    out += "records.";
  } else {
    for (std::size_t i = 0; i < info.sources.size(); ++i) {
      if (i > 0) out += ", ";
      out += "<code>";
      appendEscaped(info.sources[i], out);
      out += "</code>";
    }
    out += '.';
  }
  out += "</p>";
  // Each run gets its own paragraph, and an empty list adds nothing.
  for (const std::string& run : info.runs) {
    out += "<p>Run: <code>";
    appendEscaped(run, out);
    out += "</code></p>";
  }
  out += "</footer>\n<script>";
  // Placed after the tables because the script looks them up as soon as it is parsed; in the head
  // it would find none. Like the style it has to be embedded byte for byte to match its hash, and
  // it must not contain a closing script tag.
  out += kScript;
  out += "</script>\n</body></html>\n";
  return out;
}

}  // namespace zorvek::report
