// The built zorvek-scan --inside on the DOS archives that our own readers
// open, made by Debian's archivers (tests/fixtures/inside-dos/*/make.sh).

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

using Json = nlohmann::json;

// The records of one run over the fixture folder `folder`, by path below it.
std::map<std::string, Json> scanFolder(const std::string& folder,
                                       std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"-j", "1", "-f", "jsonl", "--inside"};
  args.insert(args.end(), extra.begin(), extra.end());
  // The options go ahead of the path. Scanning "." from inside the folder gives paths that begin
  // with "./", the two characters the loop below cuts off.
  args.push_back(".");
  int errors = -1;
  const std::string directory = zorvek::testing::fixturePath("inside-dos/" + folder);
  const auto child = zorvek::testing::spawnBinary(
      ZORVEK_SCAN_BINARY, args, [&] { return chdir(directory.c_str()) == 0; }, &errors);
  const auto run = zorvek::testing::collectRun(child.pid, child.output, errors);
  // 1: a member that libarchive cannot read is an error record.
  EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.errors;
  // Keyed by path, so a test can ask for one member without knowing where it stands in the output.
  // The order of the lines is lost here, and a second record of the same path would replace the
  // first.
  std::map<std::string, Json> records;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) {
    // Json::parse throws on a line that is not JSON, so stray output fails the test instead of
    // being passed over.
    Json record = Json::parse(line);
    if (!record.contains("status")) continue;  // the run's identity
    // "./stored.arj#TEXT.TXT" is filed under "stored.arj#TEXT.TXT". The record itself is kept
    // whole: its path and container still begin with "./".
    records[record["path"].get<std::string>().substr(2)] = record;
  }
  return records;
}

// An absent field reads as "", since a const Json must not be indexed by a key it lacks. A null
// record, which the map's operator[] makes for an unknown path, gives "" too, so a check against
// "" proves something only where the record is known to exist.
std::string text(const Json& record, const char* field) {
  return record.contains(field) ? record[field].get<std::string>() : "";
}

TEST(InsideDos, ArjMembersAreListedAndReadInTheirOrder) {
  auto records = scanFolder("arj");
  const std::vector<std::string> expected{"stored.arj#TEXT.TXT", "stored.arj#DOCS/STORED.TXT"};
  for (const std::string& path : expected) {
    // Asked before the first operator[], which would itself insert a null record for a missing
    // path.
    ASSERT_TRUE(records.count(path)) << path;
    EXPECT_EQ(records[path]["size"], 5892);
    EXPECT_EQ(records[path]["mtime"], "2024-01-02T03:04:05Z");
    EXPECT_EQ(records[path]["depth"], 1);
    EXPECT_EQ(text(records[path], "warning"), "");
  }
  // The container keeps its "./", as scanFolder shortens the map's key and not the fields.
  EXPECT_EQ(text(records["sfx.exe#DOCS/STORED.TXT"], "container"), "./sfx.exe");
  // A broken header leaves no member to carry the fault, so the archive's own record has the
  // warning. Broken data, below, are warned of on the member they belong to.
  EXPECT_EQ(text(records["header-flipped.arj"], "warning"),
            "members not read: member 1 header CRC mismatch");
  // rfind(prefix, 0) returns 0 exactly when the text begins with the prefix. The checksums that
  // follow it are left open.
  EXPECT_EQ(text(records["data-flipped.arj#TEXT.TXT"], "warning").rfind("data damaged: CRC-32", 0),
            0u);
  EXPECT_EQ(text(records["vol.arj#NOISE.BIN"], "warning"),
            "continues in the next volume: this part only");
}

TEST(InsideDos, AZipDecodedByOurReadersHoldsWhatWentIn) {
  // The zip's own CRC-32 checks, a level down, the bytes that our ARJ and
  // ARC readers decoded of it.
  auto records = scanFolder("nested", {"--verify"});
  for (const std::string container : {"nest.arj", "nest.arc"}) {
    SCOPED_TRACE(container);
    const Json& zip = records[container + "#INNER.ZIP"];
    EXPECT_EQ(text(zip, "format"), "ZIP");
    EXPECT_EQ(text(zip, "integrity"), "intact");
    EXPECT_EQ(text(records[container], "integrity"), "intact");
    ASSERT_TRUE(records.count(container + "#INNER.ZIP#INNER.TXT"));
    // The zip is at depth 1 in its archive, so the text inside it is at depth 2.
    EXPECT_EQ(records[container + "#INNER.ZIP#INNER.TXT"]["depth"], 2);
  }
}

TEST(InsideDos, VerifyGivesEachContainerTheIntegrityOfItsMembersData) {
  struct Case {
    std::string folder, path, integrity, detail;  // detail: its beginning
  };
  // The verdict turns on how far the reader came. The ARC with a bad second header is "damaged",
  // as one member was listed before it. The ARJ and ZOO files whose first header is bad list no
  // member and stay "unchecked". Where several things could be said, the detail names the member
  // first and then its fault.
  const std::vector<Case> cases{
      {"arj", "stored.arj", "intact", "2 members, every checksum matches"},
      {"arj", "sfx.exe", "intact", "2 members, every checksum matches"},
      {"arj", "vol.a01", "intact", "1 member, every checksum matches"},
      {"arj", "data-flipped.arj", "damaged", "TEXT.TXT: CRC-32 0x"},
      // Damage before the first member: nothing known was damaged, nothing checked.
      {"arj", "header-flipped.arj", "unchecked",
       "no member could be listed: member 1 header CRC mismatch"},
      {"arc-archives", "methods.arc", "intact", "4 members, every checksum matches"},
      {"arc-archives", "squashed.arc", "intact", "1 member, every checksum matches"},
      {"arc-archives", "sfx.exe", "intact", "4 members, every checksum matches"},
      {"arc-archives", "data-flipped.arc", "damaged", "TEXT.TXT: CRC-16 0x4956, stored 0xC837"},
      {"arc-archives", "header-flipped.arc", "damaged", "member 2 header marker missing"},
      {"pak", "distilled.pak", "intact", "1 member, every checksum matches"},
      {"zoo-archives", "methods.zoo", "intact", "3 members, every checksum matches"},
      {"zoo-archives", "data-flipped.zoo", "damaged", "STORED.TXT: CRC-16 0x4956, stored 0xC837"},
      {"zoo-archives", "header-flipped.zoo", "unchecked",
       "no member could be listed: entry 1 tag missing"},
      {"lha-archives", "larc-sfx.exe", "intact", "2 members, every checksum matches"},
      {"lha-archives", "lhark-sfx.exe", "intact", "3 members, every checksum matches"},
      {"lha-archives", "lh1-data-flipped.lzh", "damaged", "text.txt: CRC-16 0x"},
      {"lzh", "lzs.lzh", "intact", "2 members, every checksum matches"},
      {"lzh", "lh1.lzh", "intact", "3 members, every checksum matches"},
      {"ha", "two.ha", "unchecked", "README.TXT: data not read: HA method 0 (CPY) is not decoded"},
      {"checked", "rows.zip", "intact", "1 member, every checksum matches"},
      {"checked", "rows.lzh", "intact", "1 member, every checksum matches"},
      {"checked", "rows.txt.gz", "intact", "gzip CRC-32 and size match"},
      {"checked", "flipped-rows.zip", "damaged", "ROWS.TXT: ZIP bad CRC"},
      {"checked", "flipped-rows.lzh", "damaged", "ROWS.TXT: LHa data CRC error"},
      {"checked", "flipped-rows.txt.gz", "damaged", "gzip CRC-32 does not match the data"},
  };
  // One run with --verify serves all the cases of a folder. The binary is started when a folder
  // first comes up, and later cases read the kept records.
  std::map<std::string, std::map<std::string, Json>> runs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + "/" + c.path);
    if (!runs.count(c.folder)) runs[c.folder] = scanFolder(c.folder, {"--verify"});
    // A path without a record gives a null Json here. Its integrity reads as "", which matches no
    // case of the table, so a missing container fails the next check.
    Json& record = runs[c.folder][c.path];
    EXPECT_EQ(text(record, "integrity"), c.integrity);
    EXPECT_EQ(text(record, "integrity_detail").rfind(c.detail, 0), 0u)
        << text(record, "integrity_detail");
    // Damaged data leave the answer as it is (the headers still agree).
    if (c.path.find("header-flipped") == std::string::npos) {
      EXPECT_NE(text(record, "evidence"), "contradicted");
    }
  }
  // A limit that stops the look leaves the rest unchecked, and says which.
  auto limited = scanFolder("arj", {"--verify", "--max-members", "1"});
  // With one member allowed, the member that was read does not make the archive "intact": that
  // word needs the whole archive to have been looked at.
  EXPECT_EQ(text(limited["methods.arj"], "integrity"), "unchecked");
  EXPECT_EQ(text(limited["methods.arj"], "integrity_detail"),
            "member limit (1) reached after 1 member");
  // Members carry no integrity of their own; without --verify, nothing does.
  EXPECT_EQ(text(runs["arj"]["stored.arj#TEXT.TXT"], "integrity"), "");
  // A run of its own, as those kept in `runs` were all made with --verify.
  EXPECT_EQ(text(scanFolder("arj")["stored.arj"], "integrity"), "");
}

}  // namespace
