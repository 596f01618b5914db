/*
 * Renders whole pages from collections and checks the resulting text without a browser. Records go
 * into a Collection, renderPage turns that into one string, and the tests compare it with another
 * page or search it for fragments. They cover a page that does not depend on the order of its
 * input, names that stay text, a page that needs nothing from outside, and sections that appear
 * only when there is data for them.
 */
#include "report/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "records.h"

namespace zorvek::report {
namespace {

using testing::errorRecord;
using testing::fileRecord;
using testing::memberRecord;
using testing::withDigest;
using testing::withEvidence;

// The search resumes one byte after each match, so overlapping matches would count too.
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// A collection in walk order, as groups of a top-level file and its members:
// folders of several formats, containers, errors, evidence and duplicates,
// over two arguments.
std::vector<std::vector<scan::Record>> collectionGroups() {
  // The empty name yields a record without a format, so unrecognized files are part of the mix.
  static constexpr std::string_view kFormats[] = {"ZIP", "ARJ", "LHA", "ARC", "GZIP", "", "RAR"};
  std::vector<std::vector<scan::Record>> groups;
  // Both arguments number their contents alike: file 1 of folder 2 gets 1000 + 2 * 30 + 1 = 1061
  // under each. Duplicates therefore also reach across arguments.
  for (std::uint32_t arg = 0; arg < 2; ++arg) {
    for (int folder = 0; folder < 40; ++folder) {
      for (int file = 0; file < 30; ++file) {
        const std::string path = "arg" + std::to_string(arg) + "/d" + std::to_string(folder) +
                                 "/f" + std::to_string(file);
        // The thirty files of a folder pass through all seven entries. File 4, for example, gives
        // 12 % 7 = 5, the empty name.
        const int pick = (folder * 7 + file * 3) % 7;
        // Hits where folder and file add up to 0 or 37, which is 31 places for each argument. The
        // 62 errors are well above the list limit of 25 used below.
        if ((folder + file) % 37 == 0) {
          groups.push_back({errorRecord(path, "read: Input/output error", arg)});
          continue;
        }
        scan::Record record = fileRecord(path, kFormats[pick], 100 + file * folder, arg);
        // Evidence goes only to recognized files: files 0, 10 and 20 of a folder contradict, files
        // 5, 15 and 25 confirm the structure.
        if (record.format != nullptr && file % 5 == 0) {
          record = withEvidence(
              std::move(record),
              file % 10 == 0 ? scan::Evidence::Contradicted : scan::Evidence::Structure,
              "header checksum does not match");
        }
        // Every 4th content appears in more than one folder.
        record = withDigest(std::move(record),
                            std::to_string(file % 4 == 0 ? file : 1000 + folder * 30 + file));
        // The record is copied into its group only once evidence and digest are set, and it then
        // serves as the parent of the members. The container has to stay at the front, because the
        // shard test places a group by its first path.
        std::vector<scan::Record> group{record};
        if (record.format != nullptr && file % 6 == 0) {
          for (int member = 0; member < 3; ++member) {
            group.push_back(memberRecord(record, "m" + std::to_string(member),
                                         kFormats[(pick + member) % 7], 10));
          }
        }
        groups.push_back(std::move(group));
      }
    }
  }
  return groups;
}

// Date, source name and page limits are fixed here, so two pages can differ only through the
// collection. The low page limits make the page cut its folders and duplicate groups.
std::string pageOf(const std::vector<std::vector<scan::Record>>& groups,
                   const CollectionLimits& limits) {
  Collection collection(limits);
  for (const auto& group : groups) {
    for (const scan::Record& record : group) collection.add(record);
  }
  PageLimits pageLimits;
  pageLimits.folders = 10;
  pageLimits.duplicateGroups = 5;
  return renderPage(collection, {"2026-01-02 03:04 UTC", {"records.jsonl"}}, pageLimits);
}

TEST(ReportPage, ShardsInAnyOrderMakeThePageOfTheWholeRun) {
  // Only the limits on lists and on paths per digest are lowered. The caps on folders and digests
  // keep what arrives first, so lowering those could make the page depend on the order.
  CollectionLimits limits;
  limits.listEntries = 25;  // small enough that every list is cut
  limits.pathsPerDigest = 2;
  const auto whole = collectionGroups();
  const std::string expected = pageOf(whole, limits);
  // Without these three notes nothing would have been cut, and equal pages would say little about
  // which entries are kept.
  ASSERT_NE(expected.find("more errors"), std::string::npos);
  ASSERT_NE(expected.find("more contradicted answers"), std::string::npos);
  ASSERT_NE(expected.find("more groups of duplicates"), std::string::npos);

  // Two shards by a hash of the top-level path, as --shard places files.
  std::vector<std::vector<scan::Record>> first;
  std::vector<std::vector<scan::Record>> second;
  // The hash looks at the top-level path alone, so members stay with their container. Its values
  // depend on the standard library, hence the checks that neither shard came out empty.
  for (const auto& group : whole) {
    (std::hash<std::string>{}(group.front().path) % 2 == 0 ? first : second).push_back(group);
  }
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  auto firstThenSecond = first;
  firstThenSecond.insert(firstThenSecond.end(), second.begin(), second.end());
  auto secondThenFirst = second;
  secondThenFirst.insert(secondThenFirst.end(), first.begin(), first.end());
  // Compared as booleans: a difference would print two whole pages.
  EXPECT_TRUE(pageOf(firstThenSecond, limits) == expected);
  EXPECT_TRUE(pageOf(secondThenFirst, limits) == expected);
  // Goes further than the two shards by mixing all groups, yet each group still moves as a whole.
  auto shuffled = whole;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
  EXPECT_TRUE(pageOf(shuffled, limits) == expected);
}

TEST(ReportPage, NamesCannotAddMarkup) {
  // The first half tries to run a script; the quote and bracket after it would end an attribute
  // and its tag, so that the image could start.
  const std::string hostile = "<script>document.title='owned'</script>\"><img src=x onerror=1>";
  Collection collection;
  // Shares its digest with the second archive below, because a duplicates section needs two
  // records with the same content.
  const scan::Record zip = withDigest(fileRecord(hostile + "/a.zip", "ZIP", 10), "ab");
  collection.add(zip);
  collection.add(memberRecord(zip, hostile, "ARJ", 1));
  collection.add(withDigest(fileRecord(hostile + "/b.zip", "ZIP", 10), "ab"));
  collection.add(errorRecord(hostile, "open: " + hostile));
  collection.add(withEvidence(fileRecord(hostile, "HA", 3), scan::Evidence::Contradicted, hostile));
  const std::string page = renderPage(collection, {hostile, {hostile}});

  EXPECT_EQ(occurrences(page, "<script"), 1u);  // the page's own
  EXPECT_EQ(occurrences(page, "<img"), 0u);
  // Folder, member path, two duplicates, error path and reason, the
  // contradicted path and detail, the date and the source: each as text.
  EXPECT_GE(occurrences(page, "&lt;script&gt;document.title=&#39;owned&#39;&lt;/script&gt;"), 10u);
}

TEST(ReportPage, IsSelfContained) {
  Collection collection;
  collection.add(fileRecord("a.zip", "ZIP", 10));
  const std::string page = renderPage(collection, {"now", {"r.jsonl"}});
  // The policy forbids every load by default and admits a script only by its hash.
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                      "'none'; script-src 'sha256-"),
            std::string::npos);
  // The policy's own "script-src" does not trip the first pattern, since a space follows it and
  // not an equals sign.
  for (const char* outside : {"src=", "<link", "url(", "@import", "href=\"http", "//cdn"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  // The one address is the SVG namespace, which is never fetched.
  EXPECT_EQ(occurrences(page, "http:") + occurrences(page, "https:"),
            occurrences(page, "xmlns=\"http://www.w3.org/2000/svg\""));
}

TEST(ReportPage, ShowsTheSectionsTheRecordsHaveDataFor) {
  Collection plain;
  // These records carry neither evidence, integrity nor digests, so whatever depends on them has
  // to be absent from the page.
  plain.add(fileRecord("a.zip", "ZIP", 2048));
  plain.add(fileRecord("b.txt", "", 1));
  const std::string page = renderPage(plain, {"2026-01-02 03:04 UTC", {"one.jsonl", "two.jsonl"}});
  EXPECT_NE(page.find("<svg"), std::string::npos);
  EXPECT_NE(page.find("<td>ZIP</td><td>ZIP archive</td>"), std::string::npos);
  EXPECT_NE(page.find("None: every record could be read."), std::string::npos);
  EXPECT_NE(page.find("Made <time>2026-01-02 03:04 UTC</time> by zorvek-scan from "
                      "<code>one.jsonl</code>, <code>two.jsonl</code>."),
            std::string::npos);
  // No evidence and no digests: neither section, nor the evidence columns.
  EXPECT_EQ(page.find("id=\"contradicted\""), std::string::npos);
  EXPECT_EQ(page.find("id=\"duplicates\""), std::string::npos);
  EXPECT_EQ(page.find(">Structure<"), std::string::npos);
  EXPECT_EQ(page.find(">Intact<"), std::string::npos);

  CollectionLimits limits;
  // Room for one digest: "1" is remembered, "2" is new and comes too late, and the third file has
  // none. That gives the one record named in the last message.
  limits.digests = 1;
  Collection checked(limits);
  checked.add(
      withDigest(withEvidence(fileRecord("a.zip", "ZIP", 1), scan::Evidence::Signature), "1"));
  checked.add(withDigest(fileRecord("b.zip", "ZIP", 1), "2"));
  scan::Record intact = fileRecord("c.zip", "ZIP", 1);
  intact.integrity = scan::Integrity::Intact;
  checked.add(intact);
  const std::string full = renderPage(checked, {});
  // The column appears although the only evidence is a signature: one record with evidence of some
  // kind brings in the evidence columns.
  EXPECT_NE(full.find(">Structure<"), std::string::npos);
  EXPECT_NE(full.find(">Intact<"), std::string::npos);
  EXPECT_NE(full.find("<strong>1</strong> intact, <strong>0</strong> damaged"), std::string::npos);
  EXPECT_NE(full.find("None: no checked structure contradicted its signature."), std::string::npos);
  EXPECT_NE(full.find("Digests were remembered for the first 1 distinct contents that came: 1 "
                      "record with a later new digest were not compared"),
            std::string::npos);

  // A collection without records still renders, with a sentence in place of the missing data.
  const std::string empty = renderPage(Collection{}, {});
  EXPECT_NE(empty.find("No record was recognized."), std::string::npos);
}

}  // namespace
}  // namespace zorvek::report
