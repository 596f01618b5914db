/*
 * Checks how a scan that was cut off is continued from its own jsonl output. From the end of that
 * file, planResume works out how many bytes to keep, the identity line they begin with, and the
 * file at which to start again. The last file with a whole record is always redone, because its
 * members may be incomplete. Each test writes a file in a chosen state of damage and compares the
 * plan, or expects a refusal.
 */
#include "scan/resume.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/record_json.h"
#include "support/run_binary.h"

namespace zorvek::scan {
namespace {

// With a depth, the path must hold a '#': the part after the last one is the member and the rest
// its container. "t/b.zip#X#Y" gives member "Y" in "t/b.zip#X".
std::string line(std::uint32_t arg, const std::string& path, unsigned depth = 0) {
  Record record;
  record.arg = arg;
  record.path = path;
  if (depth > 0) {
    record.depth = depth;
    record.member = path.substr(path.rfind('#') + 1);
    record.container = path.substr(0, path.rfind('#'));
  }
  std::string out;
  appendJsonl(record, out);
  return out;
}

// The first line of every jsonl output.
const std::string kIdentity = "{\"zorvek_scan\":{\"paths\":[\"t\"],\"version\":\"1.0\"}}\n";

TEST(PlanResume, KeepsWhatAnUninterruptedRunWouldHaveWritten) {
  const std::string& h = kIdentity;
  const std::uint64_t n = h.size();
  const std::string a = line(0, "t/a");
  const std::string zip = line(0, "t/b.zip");
  const std::string members = line(0, "t/b.zip#X", 1) + line(0, "t/b.zip#X#Y", 2);
  // A path that is not valid UTF-8, so the starting position has to carry the raw byte and not its
  // replacement.
  const std::string c = line(1, "u\xff");
  struct Case {
    const char* name;
    std::string content;
    std::uint64_t keepBytes;
    std::optional<WalkOptions::Position> startAt;
  };
  // Kept bytes end just before the record named by the starting position, so that record is
  // written again and not twice. With a, zip and a torn c, only a is kept and the run starts at
  // zip. One whole line of garbage at the very end is tolerated like a torn one, as the NUL case
  // shows.
  const std::vector<Case> cases{
      {"empty", "", 0, std::nullopt},
      {"only a torn identity", h.substr(0, 10), 0, std::nullopt},
      {"only the identity", h, n, std::nullopt},
      {"the identity and a torn line", h + a.substr(0, 10), n, std::nullopt},
      {"one record", h + a, n, WalkOptions::Position{0, "t/a"}},
      {"whole records", h + a + zip + c, n + a.size() + zip.size(),
       WalkOptions::Position{1, "u\xff"}},
      {"a torn last line", h + a + zip + c.substr(0, c.size() - 1), n + a.size(),
       WalkOptions::Position{0, "t/b.zip"}},
      {"a container whose members may be cut off", h + a + zip + members + c.substr(0, 5),
       n + a.size(), WalkOptions::Position{0, "t/b.zip"}},
      {"a last whole line that is not a record",
       h + a + c + std::string("\0\0{\"pa\n", 7) + c.substr(3, 10), n + a.size(),
       WalkOptions::Position{1, "u\xff"}},
      {"a torn line of NUL bytes", h + a + c + std::string(4096, '\0'), n + a.size(),
       WalkOptions::Position{1, "u\xff"}},
  };
  const testing::TempDir dir;
  for (const Case& test : cases) {
    const std::string file = dir.write("out.jsonl", test.content);
    ResumePlan plan;
    // A value no case expects, so a plan left untouched fails even where 0 is right.
    plan.keepBytes = 99;
    std::string error;
    ASSERT_TRUE(planResume(file, plan, error)) << test.name << ": " << error;
    EXPECT_EQ(plan.keepBytes, test.keepBytes) << test.name;
    // The identity comes without its newline, and is empty when even that first line was torn.
    EXPECT_EQ(plan.identity, test.keepBytes >= n ? h.substr(0, n - 1) : "") << test.name;
    ASSERT_EQ(plan.startAt.has_value(), test.startAt.has_value()) << test.name;
    if (plan.startAt) {
      EXPECT_EQ(plan.startAt->arg, test.startAt->arg) << test.name;
      EXPECT_EQ(plan.startAt->path, test.startAt->path) << test.name;
    }
  }
}

TEST(PlanResume, AFileThatDoesNotExistStartsFromTheBeginning) {
  const testing::TempDir dir;
  ResumePlan plan;
  std::string error;
  // A missing file is no error: there is simply nothing to keep.
  ASSERT_TRUE(planResume(dir.path() + "/none.jsonl", plan, error)) << error;
  EXPECT_EQ(plan.keepBytes, 0U);
  EXPECT_FALSE(plan.startAt);
}

TEST(PlanResume, LinesLongerThanWhatIsReadAtOnce) {
  // Paths of 70 KB and many members behind the last file: the lines are
  // found across the blocks read from the end.
  const std::string longName(70'000, 'n');
  std::string content = kIdentity + line(0, "a/" + longName) + line(0, "b/" + longName);
  // Taken before "c/" is added, since "c/" is the last file with a whole record and is to be
  // redone with its members.
  const std::uint64_t keep = content.size();
  content += line(0, "c/" + longName);
  for (int i = 0; i < 40; ++i) content += line(0, "c/" + longName + "#m" + std::to_string(i), 1);
  // The name alone has 70,000 bytes, so cutting the line there leaves it without its end and
  // newline. The search must pass this torn line and 40 member lines to reach their file.
  content += line(0, "d/" + longName).substr(0, 70'000);
  const testing::TempDir dir;
  ResumePlan plan;
  std::string error;
  ASSERT_TRUE(planResume(dir.write("out.jsonl", content), plan, error)) << error;
  EXPECT_EQ(plan.keepBytes, keep);
  ASSERT_TRUE(plan.startAt);
  EXPECT_EQ(plan.startAt->path, "c/" + longName);
}

// A 20 MB last line is found by reading backwards, each byte copied a few
// times, not once per block read before it.
TEST(PlanResume, ALongLastLineIsReadInBlocksWithoutRecopying) {
  const std::string longName(20 << 20, 'n');
  // The long line is whole, so it is itself the file to redo and its path must come back complete.
  const std::string content = kIdentity + line(0, "a") + line(0, "b/" + longName);
  const testing::TempDir dir;
  ResumePlan plan;
  std::string error;
  ASSERT_TRUE(planResume(dir.write("out.jsonl", content), plan, error)) << error;
  ASSERT_TRUE(plan.startAt);
  EXPECT_EQ(plan.startAt->path, "b/" + longName);
}

TEST(PlanResume, RefusesAFileThatIsNotOurOutput) {
  const std::string a = line(0, "t/a");
  const std::string& h = kIdentity;
  // In the first case the garbage at the end would be forgiven, but "name,format" lies further up
  // and is not. Members alone give no file to start from. "my notes" has no newline, like the torn
  // identity accepted above, but it is not the beginning of an identity line.
  const std::vector<std::pair<const char*, std::string>> cases{
      {"a line before the last that is not a record",
       h + a + "name,format\n" + line(0, "t/a#X", 1) + "x\n"},
      {"a csv file", "path,status\nt/a,recognized\nt/b,not_recognized\n"},
      {"members of no file", h + line(0, "t/b.zip#X", 1) + line(0, "t/b.zip#Y", 1)},
      // A file of one line, or of records alone, is no run's output to cut.
      {"notes", "my notes"},
      {"notes of one whole line", "my notes\n"},
      {"records without an identity", a + a},
      {"one record without an identity", a},
  };
  const testing::TempDir dir;
  for (const auto& [name, content] : cases) {
    ResumePlan plan;
    std::string error;
    EXPECT_FALSE(planResume(dir.write("out.jsonl", content), plan, error)) << name;
    // The message names the file, so a user can tell which output was refused.
    EXPECT_NE(error.find("out.jsonl: "), std::string::npos) << name << ": " << error;
  }
  ResumePlan plan;
  std::string error;
  EXPECT_FALSE(planResume(dir.path(), plan, error)) << "a directory";
}

}  // namespace
}  // namespace zorvek::scan
