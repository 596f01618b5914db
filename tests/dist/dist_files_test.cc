// The man page, the bash completion and the README carry copies of the
// catalogue; these tests keep them equal to the tables.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "support/run_binary.h"

namespace zorvek {
namespace {

std::string sourceFile(const std::string& relative) {
  return testing::readFile(std::string(ZORVEK_SOURCE_DIR) + "/" + relative);
}

// The text between two marker lines, without the markers.
std::string between(const std::string& text, const std::string& begin, const std::string& end) {
  const auto from = text.find(begin);
  const auto to = text.find(end);
  if (from == std::string::npos || to == std::string::npos || to < from) return {};
  const auto start = text.find('\n', from) + 1;
  return text.substr(start, to - start);
}

std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '-') out += '\\';
    out += c;
  }
  return out;
}

// One tbl row per format: level, short name, description, tab-separated.
std::string expectedFormatRows() {
  Catalogue catalogue;
  buildCatalogue(catalogue);
  std::string rows;
  auto add = [&](const FormatEntry& entry) {
    rows += std::string(levelText(entry.level).view()) + "\t" + roff(entry.shortName.view()) +
            "\t" + std::string(entry.description.view()) + "\n";
  };
  for (const auto& entry : catalogue.archiveTable) add(entry);
  for (const auto& entry : catalogue.sfxTable) add(entry);
  return rows;
}

TEST(ManPage, FormatTableIsTheCatalogue) {
  const std::string page = sourceFile("man/zorvek.1");
  const std::string rows = between(page, ".\\\" formats begin", ".\\\" formats end");
  // On a mismatch the message holds the rows to paste between the markers.
  EXPECT_EQ(rows, expectedFormatRows());
}

TEST(ManPage, NamesTheVersionOfTheBuild) {
  const std::string page = sourceFile("man/zorvek.1");
  EXPECT_NE(page.find("\"zorvek " ZORVEK_VERSION "\""), std::string::npos);
}

TEST(BashCompletion, ShortNamesAreTheCatalogueInOrder) {
  const std::string script = sourceFile("completions/zorvek");
  const auto open = script.find("_zorvek_shortnames='");
  ASSERT_NE(open, std::string::npos);
  const auto first = open + std::string("_zorvek_shortnames='").size();
  const auto close = script.find('\'', first);
  std::istringstream words(script.substr(first, close - first));
  std::vector<std::string> listed;
  for (std::string word; words >> word;) listed.push_back(word);

  std::vector<std::string> catalogued;
  for (const auto& row : kArchiveRows) catalogued.emplace_back(row.shortName);
  for (const auto& row : kSfxRows) catalogued.emplace_back(row.shortName);
  EXPECT_EQ(listed, catalogued);
}

TEST(Readme, FormatTablesListEveryEntry) {
  const std::string readme = sourceFile("README.md");
  Catalogue catalogue;
  buildCatalogue(catalogue);
  auto check = [&](const FormatEntry& entry) {
    const std::string cell = "| " + std::string(levelText(entry.level).view()) + " | " +
                             std::string(entry.shortName.view()) + " | " +
                             std::string(entry.description.view()) + " |";
    EXPECT_NE(readme.find(cell), std::string::npos) << cell;
  };
  for (const auto& entry : catalogue.archiveTable) check(entry);
  for (const auto& entry : catalogue.sfxTable) check(entry);
}

// A new user runs the README's commands one after another in one clone:
// every command that configures a build directory must ask for the same
// generator as the others for that directory, or the second one fails
// ("Does not match the generator used previously").
TEST(Readme, CommandsOnOneBuildDirectoryAgreeOnTheGenerator) {
  const std::string readme = sourceFile("README.md");
  std::map<std::string, std::string> generators;
  std::istringstream lines(readme);
  std::string line;
  int configured = 0;
  while (std::getline(lines, line)) {
    for (auto at = line.find("cmake -S . -B "); at != std::string::npos;
         at = line.find("cmake -S . -B ", at + 1)) {
      const std::string command = line.substr(at, line.find("&&", at) - at);
      std::istringstream words(command.substr(14));
      std::string directory;
      words >> directory;
      const auto g = command.find(" -G ");
      const std::string generator = g == std::string::npos
                                        ? "(default)"
                                        : command.substr(g + 4, command.find(' ', g + 4) - g - 4);
      const auto [known, fresh] = generators.emplace(directory, generator);
      EXPECT_EQ(known->second, generator) << "README configures " << directory << " with "
                                          << generator << " and with " << known->second;
      ++configured;
    }
  }
  EXPECT_GE(configured, 2);
}

// The command that runs zorvek builds only zorvek.
TEST(Readme, QuickStartRunBuildsOnlyTheCommand) {
  const std::string readme = sourceFile("README.md");
  const auto run = readme.find("./build/src/zorvek 'examples/*'");
  ASSERT_NE(run, std::string::npos);
  const std::string line =
      readme.substr(readme.rfind('\n', run) + 1, run - readme.rfind('\n', run));
  EXPECT_NE(line.find("--target zorvek"), std::string::npos) << line;
  // ... and runs it from where the build puts it.
  EXPECT_TRUE(std::string_view(ZORVEK_BINARY).ends_with("/src/zorvek")) << ZORVEK_BINARY;
}

}  // namespace
}  // namespace zorvek
