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

// DROID's export of a nested collection, read back by Python's csv module,
// row for row against the same run's jsonl records.
TEST(DroidExport, ReadsBackAsTheSameRunsRecordsWithFoldersAndChildren) {
  TempDir dir;
  dir.write("tree/sub/deep/nested.lzh", readFile(fixturePath("inside/lha-zip-last.lzh")));
  dir.write("tree/sub/names.zip", readFile(fixturePath("inside/names.zip")));
  dir.write("tree/odd \"name\"!,#.arj", readFile(fixturePath("archives/arj-m1.arj")));
  dir.write("tree/plain.txt", "plain\n");
  const BinaryRun droid =
      runScan({"-f", "droid", "--inside", "--hash", "sha1", "-o", "out.csv", "tree"}, dir.path());
  const BinaryRun jsonl = runScan({"--inside", "--hash", "sha1", "tree"}, dir.path());
  ASSERT_EQ(droid.exitCode, 0);
  const std::string script =
      dir.write("read.py",
                "import csv, json, sys\n"
                "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                "    rows = list(csv.reader(f, strict=True))\n"
                "print(json.dumps(rows))\n");
  const std::string command = "cd '" + dir.path() + "' && python3 read.py out.csv > rows.json";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto rows = nlohmann::json::parse(readFile(dir.path() + "/rows.json"));
  const std::vector<std::string> header{
      "ID",        "PARENT_ID",    "URI",  "FILE_PATH", "NAME",          "METHOD",
      "STATUS",    "SIZE",         "TYPE", "EXT",       "LAST_MODIFIED", "EXTENSION_MISMATCH",
      "SHA1_HASH", "FORMAT_COUNT", "PUID", "MIME_TYPE", "FORMAT_NAME",   "FORMAT_VERSION"};
  ASSERT_GE(rows.size(), 2U);
  EXPECT_EQ(rows[0], header);
  const std::string root = "file:" + dir.path() + "/";

  // The folders, each a child of the one above, the argument's first.
  std::map<std::string, nlohmann::json> byUri;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), header.size());
    EXPECT_EQ(rows[i][0], std::to_string(i));  // numbered as written
    byUri[rows[i][2]] = rows[i];
  }
  const std::vector<std::string> folders{"tree/", "tree/sub/", "tree/sub/deep/"};
  std::string parent;
  for (const std::string& folder : folders) {
    const nlohmann::json& row = byUri[root + folder];
    EXPECT_EQ(row[8], "Folder") << folder;
    EXPECT_EQ(row[1], parent) << folder;
    EXPECT_EQ(row[3], dir.path() + "/" + folder.substr(0, folder.size() - 1));
    parent = row[0];
  }

  // Every record, in the same order, under its container or its folder.
  std::vector<nlohmann::json> files;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i][8] != "Folder") files.push_back(rows[i]);
  }
  const auto records = recordsOf(jsonl.output);
  ASSERT_EQ(files.size(), records.size());
  std::map<std::string, nlohmann::json> rowOfPath;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const nlohmann::json& record = records[i];
    const nlohmann::json& row = files[i];
    const std::string path = record["path"];
    rowOfPath[path] = row;
    SCOPED_TRACE(path);
    const bool recognized = record["status"] == "recognized";
    EXPECT_EQ(row[5], recognized ? "Signature" : "");
    EXPECT_EQ(row[6], "Done");
    EXPECT_EQ(row[7], std::to_string(record["size"].get<std::uint64_t>()));
    EXPECT_EQ(row[8], recognized ? "Container" : "File");
    EXPECT_EQ(row[13], recognized ? "1" : "0");
    EXPECT_EQ(row[14], record["puid"].is_null() ? "" : record["puid"]);
    EXPECT_EQ(row[15], record["mime"].is_null() ? "" : record["mime"]);
    EXPECT_EQ(row[16], recognized ? record["description"] : "");
    EXPECT_EQ(row[11], record["extension_mismatch"] == true ? "true" : "false");
    if (record.contains("container")) {
      const nlohmann::json& container = rowOfPath[record["container"]];
      EXPECT_EQ(row[1], container[0]);  // a child of its container
      EXPECT_EQ(row[3], "");
      const std::string uri = row[2];
      EXPECT_NE(uri.find(":" + container[2].get<std::string>() + "!/"), std::string::npos) << uri;
    } else {
      EXPECT_EQ(row[12], record["sha1"]);
      EXPECT_EQ(row[3], dir.path() + "/" + path);
    }
  }
  const nlohmann::json& odd = rowOfPath["tree/odd \"name\"!,#.arj"];
  EXPECT_EQ(odd[2], root + "tree/odd%20%22name%22%21%2C%23.arj");
  EXPECT_EQ(odd[4], "odd \"name\"!,#.arj");
  EXPECT_EQ(rowOfPath["tree/sub/names.zip#caf\u00e9.txt"][2],
            "zip:" + root + "tree/sub/names.zip!/caf%C3%A9.txt");
}

// A gzip of plain text taken for a tar.gz by its signature is said to be a
// gzip; an answer whose structure says nothing else stays a coincidence.
TEST(StructureFormat, ContradictedAnswersSayWhatTheFileIsAndTheReportGroupsThem) {
  TempDir dir;
  dir.write("a.gz", readFile(fixturePath("archives/gzip-noname.gz")));
  dir.write("b.gz", readFile(fixturePath("preservation/empty.gz")));
  dir.write("ha.txt", "HA is how this text begins, by chance\n");
  dir.write("real.tgz", readFile(fixturePath("archives/tar-czf.tgz")));
  const BinaryRun run = runScan({"--verify", "--report", "page.html", "."}, dir.path());
  ASSERT_EQ(run.exitCode, 0);
  auto records = byPath(run.output);
  for (const char* name : {"./a.gz", "./b.gz"}) {
    EXPECT_EQ(records[name]["format"], "X1TGZ") << name;  // the answer stays
    EXPECT_EQ(records[name]["evidence"], "contradicted") << name;
    EXPECT_EQ(records[name]["structure_format"], "GZIP") << name;
  }
  EXPECT_EQ(records["./ha.txt"]["evidence"], "contradicted");
  EXPECT_TRUE(records["./ha.txt"]["structure_format"].is_null());
  EXPECT_EQ(records["./real.tgz"]["evidence"], "structure");
  EXPECT_TRUE(records["./real.tgz"]["structure_format"].is_null());
  const std::string page = readFile(dir.path() + "/page.html");
  EXPECT_NE(page.find("<strong>2</strong> X1 .tar.gz archive answers are plain GNU ZIP archives "
                      "by their structure"),
            std::string::npos);
  EXPECT_NE(page.find("<strong>1</strong> HA archive answer contradicted by a structure that "
                      "says nothing else"),
            std::string::npos);
}

// libmagic's word on the same bytes: an ELF object whose last bytes make
// an RKive archive is called an object, and the report groups it; a real
// LHA is an archive to both.
TEST(SecondOpinion, NamesTheElfObjectTakenForAnArchiveAndAgreesOnARealLha) {
  TempDir dir;
  dir.write("answer.o", readFile(fixturePath("preservation/answer.o")));
  dir.write("real.lzh", readFile(fixturePath("archives/lha-lh5.lzh")));
  const BinaryRun run = runScan({"--second-opinion", "--report", "page.html", "."}, dir.path());
  if (run.exitCode == 2) GTEST_SKIP() << "this build has no libmagic";
  ASSERT_EQ(run.exitCode, 0);
  auto records = byPath(run.output);
  const nlohmann::json& object = records["./answer.o"];
  EXPECT_EQ(object["format"], "RKV");
  EXPECT_EQ(object["magic_mime"], "application/x-object");
  EXPECT_EQ(object["magic"].get<std::string>().rfind("ELF 64-bit LSB relocatable", 0), 0U);
  const nlohmann::json& lha = records["./real.lzh"];
  EXPECT_EQ(lha["format"], "LHA");
  EXPECT_EQ(lha["magic_mime"], "application/x-lzh-compressed");
  EXPECT_NE(lha["magic"].get<std::string>().find("LHa"), std::string::npos);

  const std::string page = readFile(dir.path() + "/page.html");
  const auto section = page.find("<section id=\"second-opinion\">");
  ASSERT_NE(section, std::string::npos);
  const std::string group = page.substr(section, page.find("</section>", section) - section);
  EXPECT_NE(group.find("RKive archive"), std::string::npos);
  EXPECT_NE(group.find("application/x-object"), std::string::npos);
  EXPECT_EQ(group.find("LHA archive"), std::string::npos);

  // Without the option, no such field.
  const BinaryRun plain = runScan({"answer.o"}, dir.path());
  EXPECT_EQ(plain.output.find("magic"), std::string::npos);
}

// --hash digests members as they stream: a copy inside a ZIP of a file on
// disk is a duplicate, and empty files are not.
TEST(MemberDigests, FindACopyInsideAZipAndLeaveEmptyFilesAlone) {
  TempDir dir;
  dir.write("tree/a.zip", readFile(fixturePath("archives/zip-stored.zip")));
  dir.write("tree/hello.txt", "hello, world\n");
  dir.write("tree/empty-1", "");
  dir.write("tree/empty-2", "");
  const BinaryRun run =
      runScan({"--inside", "--hash", "sha256", "--report", "page.html", "tree"}, dir.path());
  ASSERT_EQ(run.exitCode, 0);
  auto records = byPath(run.output);
  // sha256 of "hello, world\n", as sha256sum gives it.
  const std::string hello = "853ff93762a06ddbf722c4ebe9ddd66d8f63ddaea97f521c3ecc20da7c976020";
  EXPECT_EQ(records["tree/hello.txt"]["sha256"], hello);
  EXPECT_EQ(records["tree/a.zip#hello.txt"]["sha256"], hello);
  EXPECT_TRUE(records["tree/a.zip#notes.txt"]["sha256"].is_string());
  const std::string page = readFile(dir.path() + "/page.html");
  const auto section = page.find("<section id=\"duplicates\">");
  ASSERT_NE(section, std::string::npos);
  const std::string duplicates = page.substr(section, page.find("</section>", section) - section);
  EXPECT_NE(duplicates.find("1 content is held more than once"), std::string::npos) << duplicates;
  EXPECT_NE(duplicates.find("tree/a.zip#hello.txt"), std::string::npos);
  EXPECT_NE(duplicates.find("tree/hello.txt"), std::string::npos);
  EXPECT_EQ(duplicates.find("empty-1"), std::string::npos);
}

// Files that unzip, cabextract and gzip judge: a ZIP they refuse is never
// "structure"; what they read is not an error.
TEST(AgainstTheExtractors, CutZipsAreContradictedAndSoundOddFilesAreRead) {
  TempDir dir;
  for (const char* name : {"cut-end.zip", "cut-90.zip", "cut-50.zip", "zeroed-tail.zip",
                           "reserved.cab", "empty.gz", "encrypted.zip", "deflate64.zip"}) {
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
  // So has a member in a method that libarchive does not decode.
  const nlohmann::json& unread = records["./deflate64.zip#notes.txt"];
  EXPECT_EQ(unread["status"], "not_recognized");
  EXPECT_EQ(unread["warning"],
            "Unsupported ZIP compression method (9: deflation-64-bit): content not read");

  // Only the cut ZIP whose member's data are gone holds an error record.
  int errors = 0;
  for (const auto& [path, record] : records) errors += record["status"] == "error" ? 1 : 0;
  EXPECT_EQ(errors, 1) << run.output;
  EXPECT_EQ(records["./cut-50.zip#notes.txt"]["status"], "error");
  const BinaryRun sound = runScan(
      {"--verify", "--inside", "reserved.cab", "empty.gz", "encrypted.zip", "deflate64.zip"},
      dir.path());
  EXPECT_EQ(sound.exitCode, 0) << sound.output;
}

}  // namespace
