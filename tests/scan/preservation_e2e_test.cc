// zorvek-scan in the words of the preservation tools: the registries' names
// for each answer, the records a status filter keeps, and files that
// independent extractors judge otherwise than a signature does.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

using zorvek::testing::BinaryRun;
using zorvek::testing::fixturePath;
using zorvek::testing::readFile;
using zorvek::testing::TempDir;

BinaryRun runScan(const std::vector<std::string>& parameters, const std::string& directory) {
  const zorvek::testing::Spawned child = zorvek::testing::spawnBinary(
      ZORVEK_SCAN_BINARY, parameters, [&] { return ::chdir(directory.c_str()) == 0; });
  return zorvek::testing::collectRun(child.pid, child.output, -1);
}

// The records of a jsonl output, its header line aside.
std::vector<nlohmann::json> recordsOf(const std::string& text) {
  std::vector<nlohmann::json> records;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    auto record = nlohmann::json::parse(line);
    if (!record.contains("zorvek_scan")) records.push_back(std::move(record));  // the run's header
  }
  return records;
}

// The records of one run, by path.
std::map<std::string, nlohmann::json> byPath(const std::string& text) {
  std::map<std::string, nlohmann::json> records;
  for (auto& record : recordsOf(text)) records[record["path"]] = record;
  return records;
}

nlohmann::json orNull(const char* text) { return text == nullptr ? nlohmann::json() : text; }

TEST(RegistryFields, EachRowOfTheRegistryTableAndBothKindsOfJar) {
  struct Case {
    const char* fixture;
    const char* name;  // as copied into the tree
    const char* format;
    const char* puid;
    const char* mime;
    nlohmann::json mismatch;
  };
  const std::vector<Case> cases{
      {"archives/zip-deflated.zip", "a.zip", "ZIP", "x-fmt/263", "application/zip", false},
      {"archives/zip-deflated.zip", "SHOUT.ZIP", "ZIP", "x-fmt/263", "application/zip", false},
      {"archives/zip-deflated.zip", "renamed.dat", "ZIP", "x-fmt/263", "application/zip", true},
      // A Java archive is a ZIP by its bytes, under another extension.
      {"peer/zip_jar.jar", "java.jar", "ZIP", "x-fmt/263", "application/zip", true},
      // The DOS archiver's Jar is not a Java archive: no registry knows it.
      {"preservation/dos.j", "dos.j", "JAR", nullptr, nullptr, false},
      {"preservation/dos.j", "dos.jar", "JAR", nullptr, nullptr, true},
      // RAR's PUID follows the version in its own headers.
      {"peer/rar.rar", "v20.rar", "RAR", "x-fmt/264", "application/vnd.rar", false},
      {"peer/rar_compress_normal.rar", "v29.rar", "RAR", "fmt/411", "application/vnd.rar", false},
      {"peer/rar5_stored.rar", "v50.r00", "RAR", "fmt/613", "application/vnd.rar", false},
      {"archives/gzip-named.gz", "named.gz", "GZIP", "x-fmt/266", "application/gzip", false},
      {"archives/notes.tar.gz", "notes.tar.gz", "TGZ", "x-fmt/266", "application/x-compressed-tar",
       false},
      {"archives/tar-czf.tgz", "x1.tgz", "X1TGZ", "x-fmt/266", "application/x-compressed-tar",
       false},
      {"archives/cabinet.cab", "c.cab", "CAB", "x-fmt/414", "application/vnd.ms-cab-compressed",
       false},
      {"archives/arj-m1.arj", "volume.a01", "ARJ", "fmt/610", "application/x-arj", false},
      {"archives/lha-lh5.lzh", "l.lha", "LHA", "fmt/626", "application/x-lha", false},
      {"archives/lha-lh1.lzh", "old.lzh", "LHARC", "fmt/626", "application/x-lha", false},
      {"archives/nufx.shk", "nu.bxy", "NULIB", "fmt/850", nullptr, false},
      // PRONOM's "ARC" entries are other formats; only the MIME type applies.
      {"archives/arc-stored.arc", "a.arc", "ARC", nullptr, "application/x-arc", false},
      {"exe/zip-late.exe", "sfx.com", "ZIP-X", nullptr, "application/x-ms-dos-executable", false},
      // A format whose usual extension is not known makes no claim.
      {"archives/lha-lh7.lzh", "lh7.lzh", "LHK", nullptr, nullptr, nullptr},
  };
  TempDir dir;
  for (const Case& c : cases) dir.write(c.name, readFile(fixturePath(c.fixture)));
  dir.write("plain.txt", "not an archive\n");
  const BinaryRun run = runScan({"."}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  auto records = byPath(run.output);
  for (const Case& c : cases) {
    const nlohmann::json& record = records[std::string("./") + c.name];
    EXPECT_EQ(record["format"], c.format) << c.name;
    EXPECT_EQ(record["puid"], orNull(c.puid)) << c.name;
    EXPECT_EQ(record["mime"], orNull(c.mime)) << c.name;
    EXPECT_EQ(record["extension_mismatch"], c.mismatch) << c.name;
  }
  for (const char* field : {"puid", "mime", "extension_mismatch"}) {
    EXPECT_TRUE(records["./plain.txt"][field].is_null()) << field;
  }
}

TEST(OnlyStatuses, FilterEveryFormatAndMembersFollowTheirOwnStatus) {
  TempDir dir;
  dir.write("tree/a.zip", readFile(fixturePath("archives/zip-deflated.zip")));
  dir.write("tree/b.txt", "plain\n");
  const BinaryRun all = runScan({"--inside", "tree"}, dir.path());
  const BinaryRun members = runScan({"--inside", "--only", "not_recognized", "tree"}, dir.path());
  ASSERT_EQ(members.exitCode, 0);
  std::vector<nlohmann::json> expected;
  for (const auto& record : recordsOf(all.output)) {
    if (record["status"] == "not_recognized") expected.push_back(record);
  }
  EXPECT_GE(expected.size(), 2U);  // the text and the ZIP's members
  EXPECT_EQ(recordsOf(members.output), expected);

  const BinaryRun csv = runScan({"-f", "csv", "--only", "recognized,error", "tree"}, dir.path());
  EXPECT_EQ(csv.output.substr(0, 5), "path,");
  EXPECT_EQ(csv.output.find("b.txt"), std::string::npos);
  EXPECT_NE(csv.output.find("tree/a.zip,"), std::string::npos);
  const BinaryRun text = runScan({"-f", "text", "--only", "error", "tree"}, dir.path());
  EXPECT_EQ(text.output, "");
  EXPECT_EQ(runScan({"--only", "broken", "tree"}, dir.path()).exitCode, 2);
}

// Files that unzip, cabextract and gzip judge: a ZIP they refuse is never
// "structure"; what they read is not an error.
TEST(AgainstTheExtractors, CutZipsAreContradictedAndSoundOddFilesAreRead) {
  TempDir dir;
  for (const char* name : {"cut-end.zip", "cut-90.zip", "cut-50.zip", "zeroed-tail.zip",
                           "reserved.cab", "empty.gz", "encrypted.zip"}) {
    dir.write(name, readFile(fixturePath(std::string("preservation/") + name)));
  }
  const BinaryRun run = runScan({"--verify", "--inside", "."}, dir.path());
  auto records = byPath(run.output);
  for (const char* name : {"cut-end.zip", "cut-90.zip", "cut-50.zip", "zeroed-tail.zip"}) {
    const nlohmann::json& zip = records[std::string("./") + name];
    EXPECT_EQ(zip["evidence"], "contradicted") << name;
    EXPECT_EQ(zip["evidence_detail"], "end of central directory record missing or cut") << name;
    // What the local headers still give is listed, and said to be so.
    EXPECT_NE(zip["warning"].get<std::string>().find("members listed from their local headers"),
              std::string::npos)
        << name;
  }
  EXPECT_EQ(records["./cut-end.zip#notes.txt"]["status"], "not_recognized");

  // A reserved byte that cabextract does not read: both members are read.
  EXPECT_EQ(records["./reserved.cab"]["format"], "CAB");
  EXPECT_EQ(records["./reserved.cab"]["evidence"], "structure");
  EXPECT_EQ(records["./reserved.cab#notes.txt"]["size"], 2110);
  EXPECT_EQ(records["./reserved.cab#hello.txt"]["size"], 13);

  // An empty gzip's member is its decompressed stream of no bytes.
  const nlohmann::json& empty = records["./empty.gz#empty"];
  EXPECT_EQ(empty["status"], "not_recognized");
  EXPECT_EQ(empty["size"], 0);

  // An encrypted member has its record, with a warning; the run is sound.
  const nlohmann::json& secret = records["./encrypted.zip#notes.txt"];
  EXPECT_EQ(secret["status"], "not_recognized");
  EXPECT_EQ(secret["warning"], "encrypted: content not read");
  EXPECT_EQ(secret["size"], 2110);
  EXPECT_FALSE(secret.contains("error"));

  // Only the cut ZIP whose member's data are gone holds an error record.
  int errors = 0;
  for (const auto& [path, record] : records) errors += record["status"] == "error" ? 1 : 0;
  EXPECT_EQ(errors, 1) << run.output;
  EXPECT_EQ(records["./cut-50.zip#notes.txt"]["status"], "error");
  const BinaryRun sound =
      runScan({"--verify", "--inside", "reserved.cab", "empty.gz", "encrypted.zip"}, dir.path());
  EXPECT_EQ(sound.exitCode, 0) << sound.output;
}

}  // namespace
