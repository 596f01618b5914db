// End-to-end runs of the built zorvek-scan on real trees, its answers
// checked against the zorvek command on the same files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "records/encoding.h"
#include "support/run_binary.h"

namespace {

using zorvek::testing::BinaryRun;
using zorvek::testing::fixturePath;
using zorvek::testing::readFile;
using zorvek::testing::runZorvek;
using zorvek::testing::TempDir;

// A running zorvek-scan: its id, and the read ends of its standard output and error.
struct Child {
  // Stays -1 when the program could not be started.
  pid_t pid = -1;
  // Also -1 when the caller asked for a closed output; there is then nothing to read.
  int output = -1;
  int errors = -1;
};

// Starts zorvek-scan in `directory` with standard input from `input` (a
// file; /dev/null when empty). With `closedOutput` its standard output is
// a pipe whose read end is already closed.
Child spawnScan(const std::vector<std::string>& parameters, const std::string& directory,
                const std::string& input = "", bool closedOutput = false) {
  int errors = -1;
  // The lambda sets up the child before the program starts, so its changes of directory, input and
  // signals do not touch the test process.
  const zorvek::testing::Spawned child = zorvek::testing::spawnBinary(
      ZORVEK_SCAN_BINARY, parameters,
      [&] {
        const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        // dup2 returns the new descriptor, so 0 is its success value here. A FIFO as input makes
        // the open wait until the test opens the other end for writing.
        if (in < 0 || dup2(in, 0) != 0 || chdir(directory.c_str()) != 0) return false;
        // If the open itself returned 0, closing it would take away the standard input just set
        // up.
        if (in > 2) close(in);
        // An ignored signal stays ignored across exec. Resetting both makes the tests of SIGINT
        // and SIGPIPE independent of how the test runner was started.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        return true;
      },
      &errors);
  if (child.pid < 0) return {};
  int output = child.output;
  if (closedOutput) {
    // With no reader left, a write by the child raises SIGPIPE.
    close(output);
    output = -1;
  }
  return {child.pid, output, errors};
}

// Collects what the child writes until it ends; `onOutput` may act on the
// output read so far (send a signal).
BinaryRun finish(const Child& child, const std::function<void(const std::string&)>& onOutput = {}) {
  return zorvek::testing::collectRun(child.pid, child.output, child.errors, onOutput);
}

// Runs the scan to its end. It starts in `directory`, so tests can name relative paths such as
// tree, and the records carry the same relative paths.
BinaryRun runScan(const std::vector<std::string>& parameters, const std::string& directory,
                  const std::string& input = "") {
  return finish(spawnScan(parameters, directory, input));
}

// The lines of an output; of jsonl, the records only (the run's identity,
// its first line, has no status and is left out).
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Skips the identity only while no line has been kept. One that came later would stay in the
    // list and upset the counts that tests compare.
    if (lines.empty() && line.starts_with("{\"zorvek_scan\":")) continue;
    lines.push_back(line);
  }
  return lines;
}

// The raw path of a jsonl record.
std::string rawPath(const nlohmann::json& record) {
  // JSON text must be UTF-8, so a name with other bytes has a changed path field, and its true
  // bytes are in the base64 field.
  if (record.contains("path_base64")) {
    // Base64 that cannot be decoded gives an empty path, which matches no file of the collection.
    return zorvek::scan::decodeBase64(record["path_base64"].get<std::string>()).value_or("");
  }
  return record["path"];
}

// Every committed real archive and executable, and odd names, in `root`.
std::vector<std::string> makeCollection(const TempDir& dir) {
  // The names are relative to the temporary directory, in the form rawPath returns, so tests can
  // compare the two directly. They come in directory order, which is not sorted.
  std::vector<std::string> names;
  for (const char* folder : {"archives", "exe", "peer"}) {
    for (const auto& entry : std::filesystem::directory_iterator(fixturePath(folder))) {
      const std::string name =
          std::string("tree/") + folder + "/" + entry.path().filename().string();
      dir.write(name, readFile(entry.path()));
      names.push_back(name);
    }
  }
  const std::string zip = readFile(fixturePath("archives/zip-stored.zip"));
  // The name with the byte 0xff is split into two literals because a hex escape takes every hex
  // digit that follows, and the b of byte would be read as part of it.
  for (const std::string odd : {"with space.zip", "new\nline.zip", "tab\there.zip",
                                "bad\xff"
                                "byte.zip",
                                "hash#mark.zip", "-leading-dash.zip", "esc\x1b[31mape.zip",
                                "quote\"and\\back.zip", "comma,name.zip"}) {
    names.push_back("tree/odd/" + odd);
    dir.write(names.back(), zip);
  }
  // The smallest inputs: a file with no bytes and one with a single byte.
  for (const auto& [name, content] :
       std::vector<std::pair<std::string, std::string>>{{"empty", ""}, {"one", "x"}}) {
    names.push_back("tree/edge/" + name);
    dir.write(names.back(), content);
  }
  return names;
}

// Holds three answers against each other for each file: the jsonl record, the scan's text line and
// what the zorvek command prints for that file alone.
TEST(ZorvekScanCommand, AnswersAreZorveksOwnForEveryFile) {
  TempDir dir;
  const auto names = makeCollection(dir);
  const BinaryRun jsonl = runScan({"-f", "jsonl", "tree"}, dir.path());
  const BinaryRun text = runScan({"-f", "text", "tree"}, dir.path());
  ASSERT_EQ(jsonl.exitCode, 0) << jsonl.errors;
  ASSERT_EQ(text.exitCode, 0) << text.errors;
  const auto records = linesOf(jsonl.output);
  // Together with the comparison of the sets at the end, equal counts mean that each file has
  // exactly one record.
  ASSERT_EQ(records.size(), names.size());

  std::set<std::string> seen;
  // The offset of the next unread answer in the text output. It moves on by the exact length
  // expected, so this also checks that text and jsonl list the files in one order with nothing
  // between them.
  std::size_t textAt = 0;
  for (const std::string& line : records) {
    const auto record = nlohmann::json::parse(line);
    const std::string path = rawPath(record);
    seen.insert(path);
    // zorvek prints the full path, then its answer; its exit code is the format's.
    const BinaryRun zorvek = runZorvek({dir.path() + "/" + path});
    const std::string full = dir.path() + "/" + path + " - ";
    ASSERT_EQ(zorvek.output.substr(0, full.size()), full);
    const std::string answer = zorvek.output.substr(full.size());
    // Text shows the control characters of a name escaped (the odd names
    // hold ESC, a tab and a line feed).
    std::string shown;
    for (const char c : path) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
      // The cast matters where char is signed: the byte 0xff would be negative, count as below
      // 0x20 and be escaped by mistake. A line feed becomes the four characters \x0a.
      shown += static_cast<unsigned char>(c) < 0x20 ? std::string(escape) : std::string(1, c);
    }
    // The 3 is the length of the separator between name and answer.
    EXPECT_EQ(text.output.substr(textAt, shown.size() + 3 + answer.size()), shown + " - " + answer);
    textAt += shown.size() + 3 + answer.size();
    if (record["status"] == "recognized") {
      // The command's exit status is the code of the format. A ZIP file gives 2, and its answer
      // ends in (2), so the record's code must be 2 as well.
      EXPECT_EQ(record["code"], zorvek.exitCode) << path;
      EXPECT_EQ("Recognized as " + record["description"].get<std::string>() + " (" +
                    std::to_string(zorvek.exitCode) + ").\n",
                answer);
      EXPECT_FALSE(record["basis"].get<std::string>().empty());
    } else {
      EXPECT_EQ(record["status"], "not_recognized") << path;
      EXPECT_EQ(answer, "Not recognized.\n") << path;
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "/" + path).c_str(), &st), 0);
    EXPECT_EQ(record["size"], st.st_size);
  }
  // The raw paths must come back byte for byte, the odd names included.
  EXPECT_EQ(seen, std::set<std::string>(names.begin(), names.end()));
}

TEST(ZorvekScanCommand, OddNamesAreEscapedInJsonAndKeptInBase64) {
  TempDir dir;
  makeCollection(dir);
  const BinaryRun run = runScan({"tree/odd"}, dir.path());  // not a terminal: jsonl
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  std::map<std::string, nlohmann::json> byPath;
  for (const std::string& line : linesOf(run.output)) {
    const auto record = nlohmann::json::parse(line);
    byPath[rawPath(record)] = record;
  }
  ASSERT_EQ(byPath.size(), 9U);  // no name split a record
  const auto& bad = byPath.at(
      "tree/odd/bad\xff"
      "byte.zip");
  // The three bytes are U+FFFD, the replacement character, in UTF-8; it stands where the byte 0xff
  // was.
  EXPECT_EQ(bad["path"],
            "tree/odd/bad\xEF\xBF\xBD"
            "byte.zip");
  for (const auto& [path, record] : byPath) {
    // A name that is valid UTF-8 is given as it is and needs no base64 field, even when it holds
    // control characters or quotes.
    if (path.find('\xff') == std::string::npos) {
      EXPECT_EQ(record["path"], path);
      EXPECT_FALSE(record.contains("path_base64")) << path;
    }
    EXPECT_EQ(record["format"], "ZIP") << path;
  }
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);  // escaped, not raw
}

TEST(ZorvekScanCommand, CsvReadsBackThroughPythonsCsvModule) {
  TempDir dir;
  makeCollection(dir);
  const BinaryRun csv =
      runScan({"-f", "csv", "-o", "out.csv", "--hash", "sha1", "tree"}, dir.path());
  const BinaryRun jsonl = runScan({"--hash", "sha1", "tree"}, dir.path());
  ASSERT_EQ(csv.exitCode, 0) << csv.errors;
  // With -o the records go to the file, so standard output stays empty.
  EXPECT_EQ(csv.output, "");
  const std::string script =
      dir.write("read.py",
                "import csv, json, sys\n"
                "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                "    for row in csv.DictReader(f, strict=True):\n"
                "        print(json.dumps(row))\n");
  // Python reads the csv and prints each row as a JSON object, so the test needs no csv parser of
  // its own. A malformed file raises an exception in strict mode and makes the command fail.
  const std::string command = "cd '" + dir.path() + "' && python3 read.py out.csv > rows.jsonl";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto rows = linesOf(readFile(dir.path() + "/rows.jsonl"));
  const auto records = linesOf(jsonl.output);
  // The csv header became the keys of the rows, and linesOf dropped the jsonl identity, so both
  // lists hold records alone.
  ASSERT_EQ(rows.size(), records.size());
  // Pairs rows and records by position, which relies on two separate scans giving the same order.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto row = nlohmann::json::parse(rows[i]);
    const auto record = nlohmann::json::parse(records[i]);
    // These fields are strings in both formats and can be compared directly. Csv has no other
    // type, so below a number is turned into its digits and a null into an empty field.
    for (const char* field : {"path", "status", "sha1", "mtime"}) {
      EXPECT_EQ(row[field], record[field]) << field << " of " << records[i];
    }
    EXPECT_EQ(row["format"], record["format"].is_null() ? "" : record["format"]);
    EXPECT_EQ(row["code"],
              record["code"].is_null() ? "" : std::to_string(record["code"].get<int>()));
    EXPECT_EQ(row["size"], std::to_string(record["size"].get<std::uint64_t>()));
    EXPECT_EQ(row["path_base64"], record.value("path_base64", ""));
  }
}

TEST(ZorvekScanCommand, OutputIsTheSameBytesForOneAndSixteenJobs) {
  TempDir dir;
  makeCollection(dir);
  const std::string arj = readFile(fixturePath("archives/arj-m1.arj"));
  // Adds 30 times 70, that is 2100, small files beside the collection, spread over many
  // directories so that sixteen jobs have work to finish out of order.
  for (int d = 0; d < 30; ++d) {
    for (int f = 0; f < 70; ++f) {
      // Every third file is a real ARJ archive; the others hold as many x bytes as their number,
      // so neighbouring records differ in size.
      dir.write("tree/wide/d" + std::to_string(d) + "/f" + std::to_string(f),
                f % 3 == 0 ? arj : std::string(static_cast<std::size_t>(f), 'x'));
    }
  }
  for (const char* format : {"jsonl", "csv", "text"}) {
    const BinaryRun one = runScan({"-j", "1", "-f", format, "tree", "missing"}, dir.path());
    const BinaryRun sixteen = runScan({"-j16", "-f", format, "tree", "missing"}, dir.path());
    // The path that does not exist makes the status 1, and its error must also land in the same
    // place for any number of jobs.
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(sixteen.exitCode, 1);
    // The wide part alone has 2100 files, so more lines than that show that the collection was
    // scanned too.
    EXPECT_GT(linesOf(one.output).size(), 2100U);
    // A boolean check keeps a mismatch from printing both outputs in full.
    EXPECT_TRUE(one.output == sixteen.output) << format;
  }
}

TEST(ZorvekScanCommand, FilesFromListsPathsInTheirOrderByLineOrNul) {
  TempDir dir;
  makeCollection(dir);
  // The list mixes a file, a directory to be walked and an empty line, which must not count as a
  // path or an error.
  dir.write("list", "tree/odd/with space.zip\ntree/exe\n\ntree/archives/arj-m0.arj\n");
  // The length is given because the text holds NUL bytes. It counts 21 bytes of the first path, a
  // NUL and 24 bytes of the second, so the last path ends with the list and not with a NUL.
  dir.write("list0", std::string("tree/odd/new\nline.zip\0tree/archives/arj-m0.arj\0", 46));
  const BinaryRun lines = runScan({"-f", "text", "--files-from", "list"}, dir.path());
  ASSERT_EQ(lines.exitCode, 0) << lines.errors;
  const auto got = linesOf(lines.output);
  // Must hold before the first, second and last lines are looked at.
  ASSERT_GE(got.size(), 3U);
  EXPECT_EQ(got.front(), "tree/odd/with space.zip - Recognized as ZIP archive (2).");
  // The files of the listed directory come between the two listed files, in the place where the
  // list names it.
  EXPECT_EQ(got[1].substr(0, 9), "tree/exe/");
  EXPECT_EQ(got.back(), "tree/archives/arj-m0.arj - Recognized as ARJ archive (1).");

  const BinaryRun nul =
      runScan({"-f", "text", "--files-from", "-", "--null"}, dir.path(), dir.path() + "/list0");
  ASSERT_EQ(nul.exitCode, 0) << nul.errors;
  // With --null a line feed is part of the name, and the text output shows it escaped, so there is
  // still one line for each path.
  EXPECT_EQ(nul.output,
            "tree/odd/new\\x0aline.zip - Recognized as ZIP archive (2).\n"
            "tree/archives/arj-m0.arj - Recognized as ARJ archive (1).\n");
}

// The scan's own files in the tree it walks are not examined; a FIFO named
// as a PATH gets an error record, as zorvek answers it.
TEST(ZorvekScanCommand, ItsOwnOutputIsNotScannedAndAFifoPathIsAnswered) {
  TempDir dir;
  dir.write("tree/a.zip", readFile(fixturePath("archives/zip-stored.zip")));
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  // The records and the page both go into the tree being walked, where they could turn up as files
  // of the scan. The FIFO has no writer, so an open that waits for one would hang the run.
  const BinaryRun run =
      runScan({"-o", "tree/out.jsonl", "--report", "tree/page.html", "tree", "fifo"}, dir.path());
  // The FIFO's error alone makes the status 1.
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  std::vector<std::string> paths;
  for (const std::string& line : linesOf(readFile(dir.path() + "/tree/out.jsonl"))) {
    const auto record = nlohmann::json::parse(line);
    paths.push_back(record["path"].get<std::string>() + " " + record["status"].get<std::string>());
  }
  // The exact list shows that neither output file has a record, and that the answers follow the
  // order of the PATHs.
  EXPECT_EQ(paths, (std::vector<std::string>{"tree/a.zip recognized", "fifo error"}));
  EXPECT_NE(readFile(dir.path() + "/tree/out.jsonl").find("not a regular file"), std::string::npos);
}

// jsonl begins with what the run is; csv keeps its one header row.
TEST(ZorvekScanCommand, JsonlBeginsWithTheRunsIdentity) {
  TempDir dir;
  dir.write("tree/a.zip", readFile(fixturePath("archives/zip-stored.zip")));
  const std::string list = dir.write("list", "tree/a.zip\n");
  // Runs a scan and returns the value under the one key of its first line. It uses the raw output,
  // since linesOf would drop that line.
  const auto identity = [&](const std::vector<std::string>& parameters) {
    const BinaryRun run = runScan(parameters, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const auto header = nlohmann::json::parse(run.output.substr(0, run.output.find('\n')));
    // One key and no more, so that the line cannot be taken for a record.
    EXPECT_EQ(header.size(), 1U);
    return header["zorvek_scan"];
  };
  const auto plain = identity({"-f", "jsonl", "tree", "tree/a.zip"});
  EXPECT_EQ(plain["paths"], (nlohmann::json{"tree", "tree/a.zip"}));
  EXPECT_EQ(plain["version"], ZORVEK_VERSION);
  EXPECT_FALSE(plain.contains("shard"));
  EXPECT_EQ(plain["options"]["inside"], false);
  // Sets several options away from their defaults at once; --verify is left out and must be
  // reported as false.
  const auto options = identity({"--inside", "--hash", "sha1", "--exclude", "*.txt", "--max-depth",
                                 "2", "--shard", "2/3", "-L", "tree"});
  EXPECT_EQ(options["shard"], "2/3");
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, nlohmann::json>>{{"inside", true},
                                                           {"hash", "sha1"},
                                                           {"exclude", nlohmann::json{"*.txt"}},
                                                           {"max_depth", 2},
                                                           {"follow", true},
                                                           {"verify", false}}) {
    EXPECT_EQ(options["options"][key], value) << key;
  }
  // The choice is given as error,recognized and listed the other way round, so the identity does
  // not depend on the order typed.
  EXPECT_EQ(identity({"--only", "error,recognized", "tree"})["options"]["only"],
            (nlohmann::json{"recognized", "error"}));
  // -j changes no record, so it is no part of the identity.
  EXPECT_EQ(identity({"-j", "1", "tree", "tree/a.zip"}), plain);
  const auto listed = identity({"--files-from", "list"});
  EXPECT_FALSE(listed.contains("paths"));
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && sha256sum list > sum").c_str()), 0);
  // A line of sha256sum begins with the 64 hex digits of the digest, followed by the name.
  EXPECT_EQ(listed["files_from"]["sha256"], readFile(dir.path() + "/sum").substr(0, 64));
  EXPECT_EQ(listed["files_from"]["name"], "list");
  EXPECT_EQ(runScan({"-f", "csv", "tree"}, dir.path()).output.rfind("path,", 0), 0U);
}

TEST(ZorvekScanCommand, ExitStatusesAScriptCanRelyOn) {
  TempDir dir;
  dir.write("tree/a.zip", readFile(fixturePath("archives/zip-stored.zip")));
  struct Case {
    std::vector<std::string> parameters;
    int status;
    // Text that must occur somewhere in standard error; the rest of the message is left open.
    std::string errorsHold;
  };
  // Status 0 means that every path was answered and 1 that a path failed while the scan went on.
  // Status 2 means that the command line, the list or an output could not be used.
  const std::vector<Case> cases{
      {{"tree"}, 0, ""},
      {{"tree", "missing"}, 1, ""},
      // Its first bytes are read, but not the whole file the digest needs.
      {{"--hash", "sha256", "/proc/self/mem"}, 1, ""},
      {{}, 2, "no PATH given"},
      {{"--no-such-option", "tree"}, 2, "--no-such-option"},
      {{"-f", "xml", "tree"}, 2, "xml"},
      {{"-j", "0", "tree"}, 2, "jobs"},
      {{"--shard", "3/2", "tree"}, 2, "--shard"},
      {{"--hash", "crc", "tree"}, 2, "crc"},
      {{"--null", "tree"}, 2, "--files-from"},
      {{"--files-from", "list", "tree"}, 2, "exclude each other"},
      {{"--files-from", "no-such-list"}, 2, "no-such-list"},
      // An endless line is no path: refused, not held whole.
      {{"--files-from", "/dev/zero"}, 2, "longer than 16384 bytes"},
      {{"-o", "/dev/full", "tree"}, 2, "No space left on device"},
      {{"-o", "no-dir/out", "tree"}, 2, "no-dir/out"},
      {{"--report", "no-dir/page.html", "tree"}, 2, "no-dir/page.html"},
      {{"-o", "out", "--report", "out", "tree"}, 2, "also the records"},
  };
  for (const Case& c : cases) {
    const BinaryRun run = runScan(c.parameters, dir.path());
    // Joins the arguments for the failure message, since the cases have no names.
    std::string shown;
    for (const auto& p : c.parameters) shown += p + " ";
    EXPECT_EQ(run.exitCode, c.status) << shown << run.errors;
    EXPECT_NE(run.errors.find(c.errorsHold), std::string::npos) << shown << run.errors;
  }

  // A page that cannot be written stops the run before its walk.
  EXPECT_EQ(runScan({"--report", "no-dir/page.html", "tree"}, dir.path()).output, "");

  const BinaryRun help = runScan({"--help"}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"--jobs",
                             "--format",
                             "--output",
                             "--follow",
                             "--exclude",
                             "--one-file-system",
                             "--files-from",
                             "--null",
                             "--hash",
                             "--progress",
                             "--no-progress",
                             "--summary",
                             "--inside",
                             "--max-depth",
                             "--max-members",
                             "--max-records",
                             "--max-member-bytes",
                             "--max-container-bytes",
                             "--max-seconds",
                             "--verify",
                             "--report",
                             "--shard",
                             "--resume",
                             "--version"}) {
    // Looks for the name alone, so the wording and layout of the help may change freely.
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  const BinaryRun version = runScan({"--version"}, dir.path());
  EXPECT_EQ(version.exitCode, 0);
  // A search by rfind from position 0 can match only at the start, so this asks whether the output
  // begins with the program's name.
  EXPECT_EQ(version.output.rfind("zorvek-scan ", 0), 0U) << version.output;
}

// Reads from `fd` until `text` arrived or `seconds` passed; what arrived.
std::string readUntil(int fd, const std::string& text, int seconds) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buf[4096];
  while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
    struct pollfd p = {fd, POLLIN, 0};
    // Waits at most 100 ms at a time, so that the deadline is checked again even when nothing
    // arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    // The writer has closed its end or the read failed; what came before is still returned.
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(ZorvekScanCommand, ASlowListGetsItsRecordsAtOnceAndStopsWhileItWaits) {
  TempDir dir;
  dir.write("tree/a.zip", readFile(fixturePath("archives/zip-stored.zip")));
  const std::string fifo = dir.path() + "/list";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO is the child's standard input, so the test decides when the list goes on and when it
  // ends.
  const Child child = spawnScan({"-f", "text", "--files-from", "-"}, dir.path(), fifo);
  // Opening a FIFO for writing waits for a reader, so this returns once the child has opened its
  // side.
  const int list = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(list, 0);
  const std::string path = "tree/a.zip\n";
  // One whole line is written and the descriptor stays open, so the child cannot take the end of
  // the list as its cue to answer.
  ASSERT_EQ(::write(list, path.data(), path.size()), static_cast<ssize_t>(path.size()));
  // The record comes while the list is still open, not at its end.
  EXPECT_EQ(readUntil(child.output, "\n", 5), "tree/a.zip - Recognized as ZIP archive (2).\n");

  // Interrupted while the walk waits for the next line of its list.
  const auto sent = std::chrono::steady_clock::now();
  // The list is still open and has no more lines, so the signal reaches a scan that is waiting for
  // input.
  kill(child.pid, SIGINT);
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs. The loop looks every 10 ms, for up
  // to five seconds.
  while (waitpid(child.pid, &status, WNOHANG) == 0 &&
         std::chrono::steady_clock::now() - sent < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool ended = WIFEXITED(status) || WIFSIGNALED(status);
  if (!ended) kill(child.pid, SIGKILL);
  ::close(list);
  const BinaryRun rest = finish(child);
  ASSERT_TRUE(ended) << "still waiting for its list";
  // An interrupted scan exits by itself with 130, which is 128 plus the signal's number, as shells
  // report it.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  // The one record was already read above, and the interruption must add nothing to it.
  EXPECT_EQ(rest.output, "");
}

// Runs zorvek-scan with a pseudo-terminal as its standard error, and as its
// standard output too unless `outputToPipe`; what the terminal showed, and
// the pipe's content.
std::pair<std::string, std::string> runOnTerminal(const std::vector<std::string>& parameters,
                                                  const std::string& directory, bool outputToPipe) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  int out[2];
  if (pipe(out) != 0) return {};
  std::string binary = ZORVEK_SCAN_BINARY;
  std::vector<std::string> copies = parameters;
  // The pointers lead into `binary` and `copies`, so neither may change between here and execv.
  std::vector<char*> argv{binary.data()};
  for (auto& p : copies) argv.push_back(p.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    dup2(null, 0);
    // The scan picks its default format by what its standard output is, so this line decides which
    // behaviour is tested.
    dup2(outputToPipe ? out[1] : slave, 1);
    dup2(slave, 2);
    if (chdir(directory.c_str()) != 0) _exit(127);
    // The child keeps only descriptors 0 to 2. A spare copy of the pipe's write end or of the
    // terminal would not be closed until the program ended.
    for (const int fd : {master, slave, out[0], out[1], null}) {
      if (fd > 2) close(fd);
    }
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // The parent must close its copy of the terminal, or the read loop below would not end when the
  // child does.
  close(slave);
  close(out[1]);
  std::string shown;
  char buf[4096];
  ssize_t n = 0;
  // The terminal ends (EIO) once the child and its descriptors are gone.
  while ((n = read(master, buf, sizeof buf)) > 0) shown.append(buf, static_cast<std::size_t>(n));
  close(master);
  // Read only after the terminal has ended, so what the child writes to the pipe has to fit in the
  // pipe's buffer. When the output went to the terminal, this is empty.
  const std::string piped = zorvek::testing::readToEnd(out[0]);
  waitpid(pid, nullptr, 0);
  return {shown, piped};
}

TEST(ZorvekScanCommand, ATerminalGetsTextAndASummaryByDefault) {
  TempDir dir;
  dir.write("tree/a.zip", readFile(fixturePath("archives/zip-stored.zip")));
  dir.write("tree/b.txt", "plain");
  const auto [shown, none] = runOnTerminal({"tree"}, dir.path(), false);
  // The terminal turns each line end into CR LF.
  EXPECT_NE(shown.find("tree/a.zip - Recognized as ZIP archive (2).\r\n"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("tree/b.txt - Not recognized.\r\n"), std::string::npos);
  // The speed figure stands for the summary, here and below.
  EXPECT_NE(shown.find("files/s"), std::string::npos) << "no summary";

  // The same scan with standard output on a pipe and standard error still on the terminal: the
  // records change to jsonl, and the summary stays on the terminal.
  const auto [errors, records] = runOnTerminal({"tree"}, dir.path(), true);
  EXPECT_EQ(records.substr(0, 2), "{\"") << "a pipe gets jsonl";
  // One record for each of the two files, after the identity line is dropped.
  EXPECT_EQ(linesOf(records).size(), 2U);
  EXPECT_NE(errors.find("files/s"), std::string::npos);
  EXPECT_EQ(errors.find("{\""), std::string::npos) << "no record on standard error";
}

TEST(ZorvekScanCommand, OptionsReachTheWalkAndTheLookInside) {
  TempDir dir;
  dir.write("tree/a.zip", readFile(fixturePath("archives/zip-stored.zip")));
  dir.write("tree/b.txt", "plain");
  dir.write("tree/sub/c.tar.gz", readFile(fixturePath("archives/notes.tar.gz")));
  // The target is relative to the link's own directory, so it means tree/sub.
  ASSERT_EQ(::symlink("sub", (dir.path() + "/tree/link").c_str()), 0);
  // Runs a scan that must succeed and returns the path of each record in output order, so the
  // checks below cover order as well as choice.
  const auto paths = [&](const std::vector<std::string>& parameters) {
    const BinaryRun run = runScan(parameters, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    std::vector<std::string> found;
    for (const auto& line : linesOf(run.output)) {
      found.push_back(nlohmann::json::parse(line)["path"]);
    }
    return found;
  };
  using Paths = std::vector<std::string>;
  // Without -L the link is not followed and has no record of its own.
  EXPECT_EQ(paths({"tree"}), (Paths{"tree/a.zip", "tree/b.txt", "tree/sub/c.tar.gz"}));
  // Each --exclude takes one glob; the PATH after it stays a PATH.
  EXPECT_EQ(paths({"--exclude", "*.txt", "--exclude", "sub", "tree"}), (Paths{"tree/a.zip"}));
  // A directory reached twice is walked once: first through the link.
  EXPECT_EQ(paths({"-L", "tree"}), (Paths{"tree/a.zip", "tree/b.txt", "tree/link/c.tar.gz"}));
  // The container comes first, then its members as container path, # and member name, in the order
  // expected here and not sorted by name.
  EXPECT_EQ(
      paths({"--inside", "tree/sub"}),
      (Paths{"tree/sub/c.tar.gz", "tree/sub/c.tar.gz#notes.txt", "tree/sub/c.tar.gz#hello.txt"}));
  // The limit counts members and not the container, so 1 leaves two records.
  EXPECT_EQ(paths({"--inside", "--max-members", "1", "tree/sub"}),
            (Paths{"tree/sub/c.tar.gz", "tree/sub/c.tar.gz#notes.txt"}));

  EXPECT_EQ(nlohmann::json::parse(
                linesOf(runScan({"--verify", "tree/a.zip"}, dir.path()).output).at(0))["evidence"],
            "structure");

  // A member past the byte limit (given with a suffix) is read only so far.
  dir.write("big/member.bin", std::string(200 * 1024, 'x'));
  ASSERT_EQ(
      std::system(("cd '" + dir.path() + "/big' && tar czf ../big.tar.gz member.bin").c_str()), 0);
  // The member is 204800 bytes, which is above 64K and below 1M, so only the first limit may leave
  // a warning.
  for (const auto& [limit, warned] :
       std::vector<std::pair<std::string, bool>>{{"64K", true}, {"1M", false}}) {
    const BinaryRun run =
        runScan({"--inside", "--max-member-bytes", limit, "big.tar.gz"}, dir.path());
    const auto records = linesOf(run.output);
    // A member that is cut short still has its record, next to the container's.
    ASSERT_EQ(records.size(), 2U) << run.errors;
    const auto member = nlohmann::json::parse(records[1]);
    EXPECT_EQ(member.contains("warning"), warned) << limit << ": " << records[1];
  }
}

// A tree big enough that a scan is still running when the test acts on it.
void makeBigTree(const TempDir& dir) {
  // Makes 100 directories of 400 files each, 40000 in all, every one the same small archive.
  const std::string zip = readFile(fixturePath("archives/zip-deflated.zip"));
  for (int d = 0; d < 100; ++d) {
    const std::string folder = dir.path() + "/big/d" + std::to_string(d);
    std::filesystem::create_directories(folder);
    for (int f = 0; f < 400; ++f) {
      const std::string path = folder + "/file" + std::to_string(f) + ".zip";
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // A failed ASSERT returns from this helper only; the test that called it goes on.
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, zip.data(), zip.size()), static_cast<ssize_t>(zip.size()));
      ::close(fd);
    }
  }
}

TEST(ZorvekScanCommand, AnInterruptedRunEndsOnAWholeRecord) {
  TempDir dir;
  makeBigTree(dir);
  for (const int signo : {SIGINT, SIGTERM}) {
    for (const char* format : {"jsonl", "csv"}) {
      // Digests read every byte, so the scan is still going when the signal comes.
      const Child child =
          spawnScan({"-j", "4", "-f", format, "--hash", "sha256", "big"}, dir.path());
      bool sent = false;
      // The callback sees the output so far and sends the signal once, after more than 1000 bytes,
      // so the scan is known to be writing records by then.
      const BinaryRun run = finish(child, [&](const std::string& output) {
        if (!sent && output.size() > 1000) {
          kill(child.pid, signo);
          sent = true;
        }
      });
      // If the output had ended before 1000 bytes, no signal went out and the checks below would
      // say nothing.
      ASSERT_TRUE(sent);
      // This is 130 for SIGINT and 143 for SIGTERM.
      EXPECT_EQ(run.exitCode, 128 + signo) << run.errors;
      ASSERT_FALSE(run.output.empty());
      EXPECT_EQ(run.output.back(), '\n');
      const auto lines = linesOf(run.output);
      // A complete csv run would have 40001 lines, the header and 40000 records.
      EXPECT_LT(lines.size(), 40001U);  // it did stop early
      if (std::string(format) == "jsonl") {
        // A record cut in the middle would not parse as JSON.
        for (const auto& line : lines) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
      } else {
        // Rows of csv end in CR LF, so a line feed alone would not prove a whole row.
        EXPECT_EQ(run.output.substr(run.output.size() - 2), "\r\n");
      }
    }
  }
}

// As `cat big | head -1` ends: by SIGPIPE, without a word, and with no
// temporary file of the page left behind.
TEST(ZorvekScanCommand, AReaderThatGoesAwayEndsTheScanQuietlyBySigpipe) {
  TempDir dir;
  makeBigTree(dir);
  const BinaryRun run =
      finish(spawnScan({"--report", "page.html", "big"}, dir.path(), "", /*closedOutput=*/true));
  // The signal itself must end the process, rather than an exit status that reports it.
  EXPECT_EQ(run.signal, SIGPIPE);
  EXPECT_EQ(run.errors, "");
  // The tree must be the one entry left: the run did not finish, so neither the page nor a
  // temporary file for it may remain.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "big");
  }
}

// With standard error closed, the progress line must not land in the -o file.
TEST(ZorvekScanCommand, ClosedStandardDescriptorsAreNotReused) {
  TempDir dir;
  dir.write("tree/a.zip", readFile(fixturePath("archives/zip-stored.zip")));
  // The shell closes descriptor 2 before the scan starts. A file opened next gets the lowest free
  // number, so the output file could become descriptor 2 and receive the progress and summary
  // lines.
  const std::string command = "cd '" + dir.path() +
                              "' && exec 2>&- && '" ZORVEK_SCAN_BINARY
                              "' --progress --summary -o out tree";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string out = readFile(dir.path() + "/out");
  for (const std::string& line : linesOf(out)) {
    // Each line left after the identity must begin as a JSON object; a progress or summary line
    // would not.
    EXPECT_EQ(line.rfind("{\"", 0), 0U) << line;
  }
}

TEST(ZorvekScanCommand, ProgressAndSummaryGoToStandardErrorOnly) {
  TempDir dir;
  makeCollection(dir);
  const BinaryRun plain = runScan({"tree", "missing"}, dir.path());
  const BinaryRun shown = runScan({"--progress", "--summary", "tree", "missing"}, dir.path());
  EXPECT_EQ(plain.errors, "");  // standard error is no terminal here
  // Asking for progress and a summary must not change a byte of the records.
  EXPECT_EQ(shown.output, plain.output);
  EXPECT_EQ(shown.exitCode, 1);
  EXPECT_NE(shown.errors.find("recognized"), std::string::npos) << shown.errors;
  EXPECT_NE(shown.errors.find("ZIP "), std::string::npos) << shown.errors;
  EXPECT_NE(shown.errors.find("error: missing: stat: No such file or directory"), std::string::npos)
      << shown.errors;
  EXPECT_NE(shown.errors.find("files/s"), std::string::npos);
  // The collection has a name that holds this very colour sequence, so finding it here would mean
  // that the name was printed unescaped.
  EXPECT_EQ(shown.errors.find('\x1b' + std::string("[31m")), std::string::npos)
      << "a name must not reach the terminal raw";

  // The later option wins over the earlier one.
  const BinaryRun quiet = runScan({"--progress", "--no-progress", "tree"}, dir.path());
  EXPECT_EQ(quiet.errors, "");
}

TEST(ZorvekScanCommand, HashesAgreeWithSha256sum) {
  TempDir dir;
  makeCollection(dir);
  // Limited to the archives folder because the path is put between single quotes in a shell
  // command, which the stranger names are not meant for.
  const BinaryRun run = runScan({"--hash", "sha256", "tree/archives"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  for (const std::string& line : linesOf(run.output)) {
    const auto record = nlohmann::json::parse(line);
    const std::string path = record["path"];
    const std::string command = "cd '" + dir.path() + "' && sha256sum '" + path + "' > sum.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The first 64 characters of sha256sum's line are the digest, and the file's name follows.
    EXPECT_EQ(record["sha256"], readFile(dir.path() + "/sum.txt").substr(0, 64)) << path;
  }
}

}  // namespace

// A run under resource limits: `limit` set to `value` in the child.
BinaryRun runLimited(const std::vector<std::string>& parameters, const std::string& directory,
                     int limit, rlim_t value) {
  int errors = -1;
  const zorvek::testing::Spawned child = zorvek::testing::spawnBinary(
      ZORVEK_SCAN_BINARY, parameters,
      [&] {
        // Sets the soft and the hard limit alike. It runs in the child, so the test process keeps
        // its own limits.
        const rlimit one{value, value};
        return chdir(directory.c_str()) == 0 && setrlimit(limit, &one) == 0;
      },
      &errors);
  return zorvek::testing::collectRun(child.pid, child.output, errors);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__has_feature)
// AddressSanitizer reserves a huge range of addresses at the start, so a program built with it
// cannot run under a limit on address space. This branch is for compilers that have no
// __has_feature and do not define the sanitizer's macro.
#define ZORVEK_ADDRESS_LIMIT_WORKS 1
#elif defined(__has_feature)
#if !__has_feature(address_sanitizer)
// The check for the feature is nested because a compiler without __has_feature could not parse it
// in the outer condition.
#define ZORVEK_ADDRESS_LIMIT_WORKS 1
#endif
#endif

#ifdef ZORVEK_ADDRESS_LIMIT_WORKS
TEST(ZorvekScanCommand, AThreadThatCannotStartEndsTheRunWithAMessage) {
  TempDir dir;
  dir.write("d/a.txt", "hello");
  // Room for the program, not for 500 readers' stacks.
  const BinaryRun run = runLimited({"-j", "500", "d"}, dir.path(), RLIMIT_AS, rlim_t{400} << 20);
  // The limit is 400 MiB. Even stacks of 1 MiB each would need 500 MiB for 500 readers, so a
  // thread fails to start, and the run must end with a status and a message instead of a crash.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errors.find("zorvek-scan: cannot start a thread: "), std::string::npos)
      << run.errors;
}
#endif
