// Sharded, merged and resumed runs of the built zorvek-scan over real trees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"

// POSIX has the program declare this itself. start() passes it on, so the scanned binary runs with
// the test's own environment.
extern char** environ;

namespace zorvek::scan {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

// Starts zorvek-scan with standard output to `output` (or /dev/null) and
// standard error to `errors`.
pid_t start(const std::vector<std::string>& parameters, const std::string& output,
            const std::string& errors) {
  // The strings must all be in place before argv takes pointers into them: a later push_back could
  // move them and leave argv dangling.
  std::vector<std::string> words{ZORVEK_SCAN_BINARY};
  words.insert(words.end(), parameters.begin(), parameters.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // The argument array has to end with a null pointer, which is how the new program finds its end.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is empty, so the child cannot wait on the terminal the tests run in.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn returns an error number and does not set errno; 0 means that pid holds the child.
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// The exit status, or 128 + the signal's number.
int wait(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // WEXITSTATUS has a meaning only for a normal end, so the signal is asked for first. A child
  // killed by SIGKILL (9) gives 137, which the resume test looks for.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// What one finished run left behind. The -1 lies outside the statuses 0 to 255 that a process can
// give.
struct ScanRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

// Runs the binary to its end and reads both streams back from files. Files rather than pipes mean
// that a large output cannot block the child while nobody reads. Each call overwrites the two dot
// files, and they stay in `dir`, where a test that counts its entries has to include them.
ScanRun run(const testing::TempDir& dir, const std::vector<std::string>& parameters) {
  const std::string output = dir.path() + "/.stdout";
  const std::string errors = dir.path() + "/.stderr";
  ScanRun result;
  result.exitCode = wait(start(parameters, output, errors));
  result.output = readFile(output);
  result.errors = readFile(errors);
  return result;
}

// A tree of real archives (the zips hold files, so --inside gives members),
// text files and names whose walk order is not the byte order of the paths:
// `count` copies of one directory of such files.
void makeTree(const std::string& root, int count) {
  const fs::path archives = testing::fixturePath("archives");
  for (int i = 0; i < count; ++i) {
    // Counting from 1000 keeps the numbers at four digits, so the byte order of the directories is
    // their numeric order.
    const fs::path dir = fs::path(root) / ("d" + std::to_string(1000 + i));
    // '-' (0x2D) and '.' (0x2E) sort before '/' (0x2F): as whole paths "b-d/t0.txt" comes before
    // "b/t0.txt", while a walk that sorts names enters "b" first. The last name is not valid
    // UTF-8.
    for (const char* sub : {"b", "b-d", "b.d", "x y", "#", "\xff"}) {
      fs::create_directories(dir / sub);
      for (int j = 0; j < 8; ++j) {
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before a scan starts.
        std::ofstream(dir / sub / ("t" + std::to_string(j) + ".txt"))
            << "text " << i << ' ' << j << '\n';
      }
    }
    // The archives go into "b" alone, beside its text files. copy_file throws if the name is
    // taken, which cannot happen in a directory made just now.
    for (const auto& entry : fs::directory_iterator(archives)) {
      if (entry.path().filename() != "make.sh") {
        fs::copy_file(entry.path(), dir / "b" / entry.path().filename());
      }
    }
  }
}

// The paths of the records of files on disk, in their order.
std::vector<std::string> filesOf(const std::string& jsonl) {
  std::vector<std::string> paths;
  std::istringstream lines(jsonl);
  std::string line;
  while (std::getline(lines, line)) {
    // parse throws on a line that is not whole JSON, so torn output fails the calling test instead
    // of being skipped.
    const auto record = nlohmann::json::parse(line);
    // Members of archives carry a depth and are left out, as are lines without a status. The error
    // record of a missing PATH has a status and no depth, so it counts as a file here.
    if (record.contains("status") && !record.contains("depth"))
      paths.push_back(record["path"].get<std::string>());
  }
  return paths;
}

// The unsharded run is the reference for all that follows: first for the shards taken together,
// then for their merge, byte for byte.
TEST(ShardedRun, ShardsCoverTheTreeOnceAndMergeToTheUnshardedBytes) {
  const testing::TempDir dir;
  makeTree(dir.path() + "/tree", 3);
  fs::create_directories(dir.path() + "/other");
  std::ofstream(dir.path() + "/other/z.txt") << "z\n";
  // Two trees and a PATH that does not exist, in this order.
  const std::vector<std::string> scan{"-f",
                                      "jsonl",
                                      "--inside",
                                      "-j",
                                      "4",
                                      dir.path() + "/tree",
                                      dir.path() + "/missing",
                                      dir.path() + "/other"};
  const ScanRun whole = run(dir, scan);
  ASSERT_EQ(whole.exitCode, 1) << whole.errors;  // the missing PATH is an error record
  const std::vector<std::string> files = filesOf(whole.output);
  // Three copies of six directories with eight text files are 144 files before any archive, so a
  // smaller number means that the tree or the scan is broken and the comparisons below would prove
  // little.
  ASSERT_GT(files.size(), 100U);
  ASSERT_NE(whole.output.find("\"depth\":1"), std::string::npos) << "no members";

  // A single shard is a case of its own: it must merge to the same bytes as a run without --shard.
  for (const int count : {1, 3, 7}) {
    std::vector<std::string> merge{"merge"};
    std::map<std::string, int> holders;
    for (int index = 1; index <= count; ++index) {
      std::vector<std::string> parameters = scan;
      parameters.insert(parameters.begin(),
                        {"--shard", std::to_string(index) + "/" + std::to_string(count)});
      const ScanRun shard = run(dir, parameters);
      // The status is 1 in a shard that holds an error record and 0 in one that holds none, so
      // both are accepted.
      EXPECT_LE(shard.exitCode, 1) << shard.errors;
      for (const std::string& path : filesOf(shard.output)) ++holders[path];
      // The names depend on the index alone, so each count overwrites the files of the one before.
      // After the loop shard1 to shard7 are the seven shards of the last count, which the merges
      // below rely on.
      const std::string name = dir.path() + "/shard" + std::to_string(index);
      std::ofstream(name, std::ios::binary) << shard.output;
      merge.push_back(name);
    }
    // The size is compared before the lookups below, because holders[path] adds an entry of 0 for
    // a path that no shard had. Equal sizes and one holder for each path together mean the same
    // set of files.
    EXPECT_EQ(holders.size(), files.size()) << count << " shards";
    for (const std::string& path : files) EXPECT_EQ(holders[path], 1) << path;

    const ScanRun merged = run(dir, merge);
    // Merging an error record is no error of the merge: the status is 0 although the whole run
    // ended with 1.
    EXPECT_EQ(merged.exitCode, 0) << merged.errors;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both outputs in full when they
    // differ.
    EXPECT_TRUE(merged.output == whole.output) << count << " shards merged differ";
  }

  // -o; a set that is not every shard of one run is refused, and leaves
  // the output as it was.
  const std::string out = dir.path() + "/merged";
  std::vector<std::string> all{"merge", "-o", out};
  for (int index = 1; index <= 7; ++index)
    all.push_back(dir.path() + "/shard" + std::to_string(index));
  const ScanRun toFile = run(dir, all);
  EXPECT_EQ(toFile.exitCode, 0) << toFile.errors;
  EXPECT_TRUE(readFile(out) == whole.output);
  const std::string before = readFile(out);
  const std::string one = dir.path() + "/shard1";
  const std::string two = dir.path() + "/shard2";
  std::vector<std::string> inside = scan;
  // The option has index 2 only while nothing stands before it, so it is erased before --shard
  // goes in front.
  inside.erase(inside.begin() + 2);  // --inside
  inside.insert(inside.begin(), {"--shard", "2/7"});
  // This is shard 2 of 7 as its number goes, but from a run without --inside, so the numbers alone
  // do not show that it cannot join shard1.
  std::ofstream(dir.path() + "/other2", std::ios::binary) << run(dir, inside).output;
  struct Refused {
    std::vector<std::string> inputs;
    std::string says;
  };
  // Each set breaks one rule: shards 3 to 7 absent, one shard given twice, and shards of runs with
  // different options.
  const std::vector<Refused> refused{
      {{one, two}, "shards 3,4,5,6,7 of 7 missing (--partial"},
      {{one, one}, "are both shard 1/7"},
      {{one, dir.path() + "/other2"}, "their options.inside differs"},
  };
  for (const Refused& test : refused) {
    std::vector<std::string> parameters{"merge", "-o", out};
    parameters.insert(parameters.end(), test.inputs.begin(), test.inputs.end());
    const ScanRun merged = run(dir, parameters);
    EXPECT_EQ(merged.exitCode, 2) << test.says;
    EXPECT_NE(merged.errors.find(test.says), std::string::npos) << merged.errors;
    EXPECT_TRUE(readFile(out) == before) << "a failed merge leaves the output as it was";
  }
  // With --partial the same two shards that were refused above are merged, and the output names
  // the ones it holds as "1,2/7".
  const ScanRun partial = run(dir, {"merge", "--partial", one, two});
  EXPECT_EQ(partial.exitCode, 0) << partial.errors;
  EXPECT_NE(partial.output.find("\"shard\":\"1,2/7\""), std::string::npos);
  // rfind with position 0 can match only at the start, so this asks whether the message begins
  // with the prefix.
  EXPECT_EQ(run(dir, {"merge", "--no-such"}).errors.rfind("zorvek-scan merge: ", 0), 0U);
  const std::string input = readFile(dir.path() + "/shard2");
  // The output is also an input here. The merge must refuse before it opens the output for
  // writing, since truncating it would destroy the shard.
  EXPECT_EQ(run(dir, {"merge", dir.path() + "/shard1", dir.path() + "/shard2", "-o",
                      dir.path() + "/shard2"})
                .exitCode,
            2);
  EXPECT_TRUE(readFile(dir.path() + "/shard2") == input) << "an input was emptied";
  EXPECT_EQ(run(dir, {"merge"}).exitCode, 2);
  EXPECT_EQ(run(dir, {"merge", dir.path() + "/none"}).exitCode, 2);
}

// A failed merge removes nothing but its own temporary file: a device or a
// link named by -o stays what it was, and a link's target is what is written.
TEST(ShardedRun, MergeOutputIsNeverUnlinkedOrReplaced) {
  const testing::TempDir dir;
  // A record with no line before it and no newline at its end, which the merge refuses with status
  // 2.
  const std::string torn = dir.write("torn.jsonl", R"({"path":"x","status":"error","arg":0})");
  fs::create_directories(dir.path() + "/empty");
  const std::string good = dir.write("good.jsonl", run(dir, {"empty"}).output);
  const std::string target = dir.write("target", "old");
  // The target is relative, so it is resolved from the link's own directory and reaches the file
  // written above.
  fs::create_symlink("target", dir.path() + "/link");
  EXPECT_EQ(run(dir, {"merge", torn, "-o", dir.path() + "/link"}).exitCode, 2);
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/link"));
  EXPECT_EQ(readFile(target), "old");
  // The same link with a good input: the new content must arrive in the target, and the link must
  // still be a link.
  EXPECT_EQ(run(dir, {"merge", good, "-o", dir.path() + "/link"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/link"));
  EXPECT_NE(readFile(target), "old");
  const std::string device = dir.path() + "/null";
  // Making a device node needs privileges. Where mknod fails, this part is passed over and the
  // count below expects one entry less.
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    EXPECT_EQ(run(dir, {"merge", torn, "-o", device}).exitCode, 2);
    EXPECT_TRUE(fs::is_character_file(device));
  }
  // Seven entries are expected: torn.jsonl, empty, good.jsonl, target, link and the two stream
  // files of run(). The device, where it could be made, is the eighth.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, fs::exists(device) ? 8U : 7U) << "a temporary file was left";
}

// Holds one tree and the bytes of its uninterrupted run. The tests give a damaged or partial copy
// of those bytes to --resume and compare the result with whole_.
class ResumedRun : public ::testing::Test {
 protected:
  // The tree of `copies` directories, and its uninterrupted run.
  void prepare(int copies) {
    makeTree(dir_.path() + "/tree", copies);
    // The reference run also uses --resume, on a file that does not exist yet, so it starts from
    // nothing with the same options as the runs compared with it.
    const ScanRun whole = run(dir_, scan(dir_.path() + "/whole"));
    // A member that libarchive cannot unpack is an error record: status 1.
    ASSERT_LE(whole.exitCode, 1) << whole.errors;
    whole_ = readFile(dir_.path() + "/whole");
    ASSERT_NE(whole_.find("\"depth\":1"), std::string::npos) << "no members";
  }

  // Tests reach into this list by position: index 1 is the file to resume and index 6 is --inside.
  // A change of order here must be carried over to them.
  std::vector<std::string> scan(const std::string& resume, const std::string& shard = "1/1") const {
    return {"--resume", resume,     "--shard", shard, "-f",
            "jsonl",    "--inside", "-j",      "4",   dir_.path() + "/tree"};
  }

  testing::TempDir dir_;
  std::string whole_;
};

TEST_F(ResumedRun, KilledAtRandomPointsAndResumedGivesTheUninterruptedBytes) {
  // Big enough that each kill lands while the run goes on.
  ASSERT_NO_FATAL_FAILURE(prepare(150));
  const std::string out = dir_.path() + "/out";
  // The seed differs from run to run, so a failure is traced by the sizes collected in `points`,
  // not by repeating the sequence.
  std::mt19937 random(std::random_device{}());
  // Three shares of at most 0.3 add up to no more than 0.9, so each target lies short of the full
  // size.
  std::uniform_real_distribution<double> share(0.05, 0.3);
  // Each run is killed when the file has grown by a random share of the
  // whole, then resumed from what it left; the last one runs to its end.
  double reached = 0;
  std::string points;  // the sizes at the kills, for the messages
  int killed = 0;
  for (int kill = 0; kill < 3; ++kill) {
    reached += share(random);
    const auto target = static_cast<off_t>(reached * static_cast<double>(whole_.size()));
    const pid_t pid = start(scan(out), "", dir_.path() + "/.stderr");
    ASSERT_GT(pid, 0);
    // Zeroed, so that a run that ends before its file exists is noted with size 0.
    struct stat status {};
    int exitCode = -1;
    while (true) {
      // The file may not exist yet, so a failing stat just means another round. The size can pass
      // the target between two looks, which does no harm: the cut need not be exact.
      if (::stat(out.c_str(), &status) == 0 && status.st_size >= target) {
        ::kill(pid, SIGKILL);
        exitCode = wait(pid);
        break;
      }
      // WNOHANG gives 0 while the child runs. Once it gives the pid the child is reaped and must
      // not be waited for again; exitCode stays -1, so the run does not count as killed.
      if (int s = 0; ::waitpid(pid, &s, WNOHANG) == pid) break;  // ended before it
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // A run may end by itself between the last look and the signal. Its own status comes back
    // then, and it is not counted.
    if (exitCode == 128 + SIGKILL) ++killed;
    points += " " + std::to_string(status.st_size);
  }
  EXPECT_GT(killed, 0) << "every run ended before its kill";
  SCOPED_TRACE("killed at" + points + " of " + std::to_string(whole_.size()) + " bytes");
  const ScanRun last = run(dir_, scan(out));
  EXPECT_LE(last.exitCode, 1) << last.errors;
  EXPECT_TRUE(readFile(out) == whole_) << "the resumed file differs from the uninterrupted run";
}

TEST_F(ResumedRun, CutsTornLinesAndContainersWhoseMembersWereCutOff) {
  // An ASSERT inside prepare() leaves prepare() alone, so the test has to check for it, or it
  // would go on with an empty whole_.
  ASSERT_NO_FATAL_FAILURE(prepare(4));
  const std::size_t member = whole_.find("\"depth\":1");
  ASSERT_NE(member, std::string::npos);
  // The inner rfind finds the newline that ends the line before the first member, the outer one
  // the newline before that line. One further is where the container's record starts.
  const std::size_t container = whole_.rfind('\n', whole_.rfind('\n', member) - 1) + 1;
  struct Case {
    const char* name;
    std::size_t keep;
  };
  // `keep` is the number of bytes left of the full output. In the third case each kept line is
  // whole, yet the container's members are missing, so resuming after the last whole line would
  // lose them.
  const std::vector<Case> cases{
      {"empty", 0},
      {"a torn first line", 20},
      {"a container and no members", whole_.find('\n', container) + 1},
      {"a container and a torn member", member},
      {"half the run, torn", whole_.size() / 2},
      {"the whole run", whole_.size()},
  };
  for (const Case& test : cases) {
    const std::string out = dir_.write("out", whole_.substr(0, test.keep));
    const ScanRun resumed = run(dir_, scan(out));
    EXPECT_LE(resumed.exitCode, 1) << test.name << ": " << resumed.errors;
    EXPECT_TRUE(readFile(out) == whole_) << test.name;
  }
}

TEST_F(ResumedRun, AShardGoesOnWithItsOwnFiles) {
  ASSERT_NO_FATAL_FAILURE(prepare(4));
  const std::string whole = dir_.path() + "/shard";
  ASSERT_LE(run(dir_, scan(whole, "2/3")).exitCode, 1);
  const std::string shard = readFile(whole);
  ASSERT_FALSE(shard.empty());
  // Half of the shard's bytes, wherever that falls in a line. The resumed run gets the same "2/3",
  // so it has to go on with that shard's files and no others.
  const std::string out = dir_.write("out", shard.substr(0, shard.size() / 2));
  EXPECT_LE(run(dir_, scan(out, "2/3")).exitCode, 1);
  EXPECT_TRUE(readFile(out) == shard);
}

// A file that is not this run's output is refused and left as it was; a
// resumed run counts the records it keeps in its summary, its page and its
// exit status, as the uninterrupted run does.
TEST_F(ResumedRun, RefusesOtherFilesAndEndsAsTheWholeRunWould) {
  ASSERT_NO_FATAL_FAILURE(prepare(2));
  std::vector<std::string> otherOptions = scan(dir_.path() + "/other");
  otherOptions.erase(otherOptions.begin() + 6);  // --inside
  std::vector<std::string> otherPaths = scan(dir_.path() + "/paths");
  // Naming the same tree twice changes the list of paths though not the set of files.
  otherPaths.push_back(dir_.path() + "/tree");
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> parameters;
    std::string says;
  } cases[] = {
      {"notes", "my notes", scan(dir_.path() + "/notes"), "its only line is not"},
      {"notes of a line", "my notes\n", scan(dir_.path() + "/notes2"), "first line is not"},
      {"other options", whole_, otherOptions, "its options.inside differs"},
      {"other paths", whole_, otherPaths, "its paths differs"},
  };
  for (const auto& test : cases) {
    // The file to resume is taken from the parameters, so the content is written to the very path
    // that the run is given.
    const std::string file = test.parameters[1];
    std::ofstream(file, std::ios::binary) << test.content;
    const ScanRun resumed = run(dir_, test.parameters);
    EXPECT_EQ(resumed.exitCode, 2) << test.name;
    EXPECT_NE(resumed.errors.find(test.says), std::string::npos) << test.name << resumed.errors;
    EXPECT_TRUE(readFile(file) == test.content) << test.name;
  }

  // An error record (a PATH that does not exist) among the kept records.
  const std::vector<std::string> paths{dir_.path() + "/missing", dir_.path() + "/tree"};
  // --report is last because each run appends the name of its own page right after it.
  std::vector<std::string> scanning{"-f", "jsonl", "--summary", "--report"};
  const auto withPaths = [&](std::vector<std::string> parameters) {
    parameters.insert(parameters.end(), paths.begin(), paths.end());
    return parameters;
  };
  const std::string out = dir_.path() + "/errors.jsonl";
  std::vector<std::string> whole = scanning;
  whole.insert(whole.end(), {dir_.path() + "/whole.html", "-o", out});
  const ScanRun first = run(dir_, withPaths(whole));
  ASSERT_EQ(first.exitCode, 1) << first.errors;
  const std::string records = readFile(out);
  // The cut is just past the newline of the first error record. The 40 bytes kept beyond it are
  // the start of another line, which the resumed run has to drop.
  const std::size_t cut = records.find('\n', records.find("\"status\":\"error\"")) + 1;
  std::ofstream(out, std::ios::binary) << records.substr(0, cut + 40);
  std::vector<std::string> again = scanning;
  again.insert(again.end(), {dir_.path() + "/resumed.html", "--resume", out});
  const ScanRun resumed = run(dir_, withPaths(again));
  EXPECT_EQ(resumed.exitCode, 1) << resumed.errors;
  EXPECT_TRUE(readFile(out) == records);
  // Takes the text from "recognized " to the end of its line. If the summary is missing, substr
  // throws and the test fails.
  const auto counts = [](const std::string& errors) {
    const std::size_t start = errors.find("recognized ");
    return errors.substr(start, errors.find('\n', start) - start);
  };
  EXPECT_EQ(counts(resumed.errors), counts(first.errors));
  // The pages are compared up to the footer, so what the footer says may differ between the runs.
  const auto body = [](const std::string& page) { return page.substr(0, page.find("<footer>")); };
  EXPECT_TRUE(body(readFile(dir_.path() + "/resumed.html")) ==
              body(readFile(dir_.path() + "/whole.html")));
}

}  // namespace
}  // namespace zorvek::scan
