/*
 * Feeds word lists to parseCommandLine and checks both of its results: the CommandLine it fills
 * and the optional status it returns. An empty status means parsing succeeded and the fields are
 * ready to use; 0 or 2 means the program ends there. The tests go through parsed(), which builds
 * argv and hands back the status and, when asked, the error text. Each parse gets a fresh
 * CommandLine, so no field carries over from an earlier one.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/scan_cli.h"

namespace zorvek::scan {
namespace {

// Parses `words` after the program's name; the status when parsing ends the program.
std::optional<int> parsed(std::vector<std::string> words, CommandLine& line,
                          std::string* errors = nullptr) {
  words.insert(words.begin(), "zorvek-scan");
  // argv points straight into the strings, so the program's name must go in first: an insert after
  // this could move the strings and leave the pointers dangling.
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  std::ostringstream out;
  std::ostringstream err;
  const auto end = parseCommandLine(static_cast<int>(argv.size()), argv.data(), line, out, err);
  if (errors != nullptr) *errors = err.str();
  return end;
}

TEST(ParseCommandLine, DefaultsLeaveTheChoicesToTheTerminalAndTheLimitsToTheirOwners) {
  CommandLine line;
  ASSERT_EQ(parsed({"mirror"}, line), std::nullopt);
  EXPECT_EQ(line.scan.paths, std::vector<std::string>{"mirror"});
  // Format and progress are optionals, so no choice at all can be told from an explicit one such
  // as --no-progress.
  EXPECT_FALSE(line.format.has_value());
  EXPECT_FALSE(line.progress.has_value());
  EXPECT_EQ(line.scan.jobs, 0U);  // the number of online CPUs
  // Compared with a default-built InsideOptions, not with numbers, so a changed limit needs no
  // edit here, but a different default set by the parser fails.
  const InsideOptions defaults;
  EXPECT_EQ(line.scan.insideOptions.maxDepth, defaults.maxDepth);
  EXPECT_EQ(line.scan.insideOptions.maxMembers, defaults.maxMembers);
  EXPECT_EQ(line.scan.insideOptions.maxMemberBytes, defaults.maxMemberBytes);
  EXPECT_EQ(line.scan.insideOptions.maxContainerBytes, defaults.maxContainerBytes);
  EXPECT_EQ(line.scan.insideOptions.maxTime, defaults.maxTime);
  EXPECT_EQ(line.scan.walk.shard.count, 1U);
}

TEST(ParseCommandLine, EveryOptionReachesItsField) {
  CommandLine line;
  // Mixes the accepted forms: a value as the next word, a value after the equals sign in
  // --exclude=tmp, and -- as the end of options, which makes -b a path.
  ASSERT_EQ(parsed({"-j",
                    "3",
                    "-f",
                    "csv",
                    "-o",
                    "out.csv",
                    "-L",
                    "--exclude",
                    "*.bak",
                    "--exclude=tmp",
                    "--one-file-system",
                    "--hash",
                    "md5",
                    "--no-progress",
                    "--summary",
                    "--inside",
                    "--max-depth",
                    "2",
                    "--max-members",
                    "9",
                    "--max-member-bytes",
                    "2M",
                    "--max-container-bytes",
                    "3G",
                    "--max-seconds",
                    "0.25",
                    "--verify",
                    "--report",
                    "page.html",
                    "--shard",
                    "2/5",
                    "a",
                    "--",
                    "-b"},
                   line),
            std::nullopt);
  EXPECT_EQ(line.scan.jobs, 3U);
  EXPECT_EQ(line.format, OutputFormat::Csv);
  EXPECT_EQ(line.output, "out.csv");
  EXPECT_TRUE(line.scan.walk.follow);
  EXPECT_EQ(line.scan.walk.excludes, (std::vector<std::string>{"*.bak", "tmp"}));
  EXPECT_TRUE(line.scan.walk.oneFileSystem);
  EXPECT_EQ(line.scan.hash, "md5");
  EXPECT_EQ(line.progress, false);
  EXPECT_TRUE(line.summary);
  EXPECT_TRUE(line.scan.inside);
  EXPECT_EQ(line.scan.insideOptions.maxDepth, 2U);
  EXPECT_EQ(line.scan.insideOptions.maxMembers, 9U);
  // M and G are powers of two: 2M is 2,097,152 bytes and 3G is 3,221,225,472. The 64-bit type is
  // needed because 3 << 30 does not fit a 32-bit int.
  EXPECT_EQ(line.scan.insideOptions.maxMemberBytes, std::uint64_t{2} << 20);
  EXPECT_EQ(line.scan.insideOptions.maxContainerBytes, std::uint64_t{3} << 30);
  EXPECT_EQ(line.scan.insideOptions.maxTime, std::chrono::milliseconds(250));
  EXPECT_TRUE(line.scan.verify);
  EXPECT_TRUE(line.scan.insideOptions.verify);
  EXPECT_EQ(line.report, "page.html");
  EXPECT_EQ(line.scan.walk.shard.index, 2U);
  EXPECT_EQ(line.scan.walk.shard.count, 5U);
  // Numbered from 0, the shards are the same: 0/N is N/N.
  CommandLine zero;
  ASSERT_EQ(parsed({"--shard", "0/5", "a"}, zero), std::nullopt);
  EXPECT_EQ(zero.scan.walk.shard.index, 5U);
  EXPECT_EQ(zero.scan.walk.shard.count, 5U);
  EXPECT_EQ(line.scan.paths, (std::vector<std::string>{"a", "-b"}));

  CommandLine list;
  ASSERT_EQ(
      parsed({"--files-from", "-", "--null", "--resume", "records.jsonl", "--progress"}, list),
      std::nullopt);
  EXPECT_EQ(list.scan.filesFrom, "-");
  EXPECT_TRUE(list.scan.nullSeparated);
  EXPECT_EQ(list.resume, "records.jsonl");
  EXPECT_EQ(list.progress, true);
}

TEST(ParseCommandLine, UsageErrorsEndWithStatusTwoAndSayWhy) {
  // Each case pairs the words with a piece the message must hold. The shards fail for an index
  // above the count, a count of zero, a missing count and trailing text; --resume fails beside -o
  // and beside csv; the two limits fail at zero.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--shard", "4/3", "a"}, "--shard"},
      {{"--shard", "1/0", "a"}, "--shard"},
      {{"--shard", "2", "a"}, "--shard"},
      {{"--shard", "2/3x", "a"}, "--shard"},
      {{"--resume", "r", "-o", "o", "a"}, "--resume"},
      {{"--resume", "r", "-f", "csv", "a"}, "jsonl"},
      {{"--max-seconds", "0", "a"}, "--max-seconds"},
      {{"--max-depth", "0", "a"}, "--max-depth"},
  };
  for (const auto& [words, says] : cases) {
    CommandLine line;
    std::string errors;
    EXPECT_EQ(parsed(words, line, &errors), 2) << words.front();
    EXPECT_NE(errors.find(says), std::string::npos) << words.front() << ": " << errors;
  }
  CommandLine line;
  EXPECT_EQ(parsed({"--version"}, line), 0);
}

}  // namespace
}  // namespace zorvek::scan
