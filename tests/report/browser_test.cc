// The page in a real browser: headless Chromium loads it from a file, runs
// its script, and hands back the DOM, which must show what the records say.

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "records.h"
#include "report/collection.h"
#include "report/page.h"
#include "run_program.h"
#include "support/run_binary.h"

namespace zorvek::report {
namespace {

using testing::errorRecord;
using testing::fileRecord;
using testing::memberRecord;
using zorvek::testing::TempDir;

constexpr const char* kChromium = "/usr/bin/chromium";

// Runs headless Chromium with a fresh profile and these arguments; its
// standard output, or nothing when it failed or took more than a minute.
std::string runChromium(const TempDir& dir, const std::vector<std::string>& extra) {
  std::vector<std::string> arguments{"--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + dir.path() + "/profile"};
  // Chromium's sandbox refuses to start as root; CI runs as root.
  if (geteuid() == 0) arguments.emplace_back("--no-sandbox");
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  const testing::ProgramRun run = testing::runProgram(kChromium, arguments);
  return run.status == 0 ? run.output : std::string();
}

// The DOM after the page's scripts ran.
std::string domOf(const TempDir& dir, const std::string& page, const std::string& name) {
  const std::string path = dir.write(name, page);
  return runChromium(dir, {"--dump-dom", "file://" + path});
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The body of the table with this id.
std::string tableBody(const std::string& dom, const std::string& id) {
  const std::size_t table = dom.find("id=\"" + id + "\"");
  if (table == std::string::npos) return {};
  const std::size_t start = dom.find("<tbody>", table);
  const std::size_t end = dom.find("</tbody>", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  return dom.substr(start, end - start);
}

// Short name -> files on disk, as the format table's rows in the DOM show it.
std::vector<std::pair<std::string, std::uint64_t>> formatRows(const std::string& dom) {
  static const std::regex kRow(
      "<tr><td class=\"n\" data-v=\"\\d+\">\\d+</td><td>([A-Z0-9-]+)</td><td>[^<]*</td>"
      "<td class=\"n\" data-v=\"(\\d+)\">");
  std::vector<std::pair<std::string, std::uint64_t>> rows;
  const std::string body = tableBody(dom, "format-table");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), kRow); it != std::sregex_iterator();
       ++it) {
    rows.emplace_back((*it)[1], std::stoull((*it)[2]));
  }
  return rows;
}

const std::string kHostile = "<script>document.title='owned'</script>";

Collection sampleCollection() {
  Collection collection;
  const scan::Record zip = fileRecord("pub/a.zip", "ZIP", 4000);
  collection.add(zip);
  collection.add(memberRecord(zip, "X.ARJ", "ARJ", 100));
  collection.add(memberRecord(zip, "Y.ARJ", "ARJ", 100));
  collection.add(fileRecord("pub/b.zip", "ZIP", 300));
  collection.add(fileRecord("pub/old/c.lzh", "LHA", 200));
  collection.add(fileRecord("pub/old/d.lzh", "LHA", 200));
  collection.add(fileRecord("pub/old/e.lzh", "LHA", 200));
  collection.add(fileRecord("pub/readme.txt", "", 10));
  collection.add(errorRecord("pub/" + kHostile, "open: Permission denied"));
  return collection;
}

class ReportInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kChromium, X_OK) != 0) GTEST_SKIP() << kChromium << " is not installed";
  }
  TempDir dir_;
};

TEST_F(ReportInBrowser, ShowsTheChartAndTheCountsOfTheRecords) {
  const std::string dom = domOf(
      dir_, renderPage(sampleCollection(), {"2026-01-02 03:04 UTC", {"r.jsonl"}}), "page.html");
  ASSERT_FALSE(dom.empty()) << "chromium gave no DOM";
  // The page's own script ran (its hash is in the policy), and no other did.
  EXPECT_NE(dom.find("<html lang=\"en\" class=\"js\">"), std::string::npos);
  EXPECT_NE(dom.find("<title>Collection report</title>"), std::string::npos);
  EXPECT_EQ(occurrences(dom, "<script"), 1u);
  EXPECT_NE(
      dom.find("<td class=\"p\">pub/&lt;script&gt;document.title='owned'&lt;/script&gt;</td>"),
      std::string::npos);

  // Two charts, one bar for each format, in the order of their counts.
  EXPECT_EQ(occurrences(dom, "<svg"), 2u);
  const std::string chart = dom.substr(dom.find("<svg"));
  for (const char* name : {">LHA</text>", ">ZIP</text>", ">ARJ</text>"}) {
    EXPECT_EQ(occurrences(chart, name), 2u) << name;
  }
  EXPECT_LT(chart.find(">LHA</text>"), chart.find(">ZIP</text>"));

  using Rows = std::vector<std::pair<std::string, std::uint64_t>>;
  EXPECT_EQ(formatRows(dom), (Rows{{"LHA", 3}, {"ZIP", 2}, {"ARJ", 0}}));
  EXPECT_NE(dom.find("<th scope=\"row\">Errors</th><td class=\"n\" data-v=\"1\">1</td>"),
            std::string::npos);
  EXPECT_NE(dom.find("<th scope=\"row\">Records</th><td class=\"n\" data-v=\"7\">7</td>"
                     "<td class=\"n\" data-v=\"2\">2</td>"),
            std::string::npos);
}

TEST_F(ReportInBrowser, AClickOnAHeadingSortsItsTable) {
  std::string page = renderPage(sampleCollection(), {"2026-01-02 03:04 UTC", {"r.jsonl"}});
  // A copy of the page that clicks as a reader would: its own script is
  // allowed by the page's policy only, so the copy goes without it.
  const std::size_t policy = page.find("<meta http-equiv=\"Content-Security-Policy\"");
  ASSERT_NE(policy, std::string::npos);
  page.erase(policy, page.find('>', policy) + 1 - policy);
  const std::string clicks =
      "<script>"
      "document.querySelector('#format-table th:nth-child(2)').click();"
      "document.querySelector('#folder-table th:nth-child(2)').click();"
      "</script>";
  page.insert(page.rfind("</body>"), clicks);
  const std::string dom = domOf(dir_, page, "clicked.html");
  ASSERT_FALSE(dom.empty()) << "chromium gave no DOM";

  using Rows = std::vector<std::pair<std::string, std::uint64_t>>;
  EXPECT_EQ(formatRows(dom), (Rows{{"ARJ", 0}, {"LHA", 3}, {"ZIP", 2}}));
  EXPECT_TRUE(std::regex_search(dom, std::regex("<th[^>]*aria-sort=\"ascending\"[^>]*>Name</th>")));
  EXPECT_FALSE(std::regex_search(dom, std::regex("<th[^>]*aria-sort=[^>]*>Files</th>")));
  // "Archives" was written descending; the click turns it to ascending.
  const std::string folders = tableBody(dom, "folder-table");
  const std::size_t pub = folders.find(">pub</td>");
  const std::size_t zip = folders.find(">pub/a.zip</td>");
  const std::size_t old = folders.find(">pub/old</td>");
  ASSERT_NE(old, std::string::npos);
  EXPECT_LT(zip, old);
  EXPECT_LT(pub, old);
}

}  // namespace
}  // namespace zorvek::report
