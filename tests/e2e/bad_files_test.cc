// Files nobody has checked, through the real binary: odd names, a huge
// directory, files that change under the run, paths past the system's limit,
// things that are not regular files, and /proc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/pager.h"
#include "frontend/run.h"
#include "support/fake_platform.h"
#include "support/pty.h"
#include "support/run_binary.h"

namespace zorvek::testing {
namespace {

const std::string kZip =
    std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + std::string(30, 'z');
const std::string kZipLine = "Recognized as ZIP archive (2).";
const std::string kPlain = "plain text, nothing archived here\n";
const std::string kReadError = "error: File read error (252)";

class BadFiles : public ::testing::Test {
 protected:
  BadFiles() : root(std::filesystem::canonical(dir.path()).string()) {}
  std::string line(const std::string& name, const std::string& result) const {
    return root + "/" + name + " - " + result + "\n";
  }
  TempDir dir;
  std::string root;
};

// Runs the binary with this parameter in `directory`, which is removed
// after the binary's start has made it the current directory.
BinaryRun runInRemovedDirectory(const std::string& parameter, const std::string& directory) {
  int errors = -1;
  const Spawned child = spawnZorvek(
      {parameter},
      [&] { return ::chdir(directory.c_str()) == 0 && ::rmdir(directory.c_str()) == 0; }, &errors);
  BinaryRun run;
  if (child.pid < 0) return run;
  run.output = readToEnd(child.output);
  run.errors = readToEnd(errors);
  int status = 0;
  if (::waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status))
    run.exitCode = WEXITSTATUS(status);
  return run;
}

// Names are bytes: each is printed and opened exactly as it is on disk, and a
// leading "-" is a file name like any other.
TEST_F(BadFiles, NamesArePrintedAndOpenedByteForByte) {
  const std::vector<std::string> names = {
      "-p",  // a leading "-": no options are parsed
      "--help",
      "with space.zip",
      " leading and trailing ",
      "new\nline.zip",  // its line is broken in two, but still one result
      "tab\there",
      "\xff\xfe\x80 not utf-8",  // bytes that are not UTF-8
      "\xc3\x28",                // a malformed two-byte sequence
      "back\\slash [brackets]",
      "*star",  // as a parameter these two are patterns
      "what?",  // that match only themselves here
  };
  std::string expected;
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  for (const auto& name : sorted) {
    dir.write(name, kZip);
    expected += line(name, kZipLine);
  }
  const BinaryRun all = runZorvek({"*"}, root);
  EXPECT_EQ(all.exitCode, 248);
  EXPECT_EQ(all.output, expected);
  for (const auto& name : names) {
    const BinaryRun one = runZorvek({name}, root);
    EXPECT_EQ(one.exitCode, name.find_first_of("*?") == std::string::npos ? 2 : 248) << name;
    EXPECT_EQ(one.output, line(name, kZipLine)) << name;
    EXPECT_EQ(one.errors, "");
  }
}

TEST_F(BadFiles, HundredThousandFilesGiveOneLineEach) {
  constexpr int kFiles = 100000;
  std::string expected;
  expected.reserve(kFiles * (root.size() + 30));
  char name[16];
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(name, sizeof name, "f%06d", i);
    const int fd = ::open((root + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::close(fd), 0);
    expected += line(name, "Not recognized.");
  }
  const BinaryRun run = runZorvek({"*"}, root);
  EXPECT_EQ(run.exitCode, 248);
  EXPECT_TRUE(run.output == expected)
      << "output of " << run.output.size() << " bytes, expected " << expected.size();
}

// Between the directory search and the examination: while the run waits at
// the prompt after its first file, the later files are deleted, truncated,
// or replaced by a FIFO or a directory. None of them hangs the run.
TEST_F(BadFiles, FilesThatChangeAfterTheSearch) {
  dir.write("a.zip", kZip);
  dir.write("b.zip", kZip);
  dir.write("c.zip", kZip);
  dir.write("d.zip", kZip);
  dir.write("e.zip", kZip);
  dir.write("f.zip", kZip);
  // Rows 3: the screen-rows byte is 2, so the run pauses after every line.
  PtyProcess zorvek({.parameters = {"*", "/p"}, .directory = root, .rows = 3});
  ASSERT_TRUE(zorvek.started());
  ASSERT_TRUE(zorvek.waitFor(kPausePrompt));
  ASSERT_TRUE(zorvek.waitForKeyWait());
  ASSERT_EQ(::unlink((root + "/b.zip").c_str()), 0);
  ASSERT_EQ(::truncate((root + "/c.zip").c_str(), 3), 0);
  ASSERT_EQ(::unlink((root + "/d.zip").c_str()), 0);
  ASSERT_EQ(::mkfifo((root + "/d.zip").c_str(), 0644), 0);
  ASSERT_EQ(::unlink((root + "/e.zip").c_str()), 0);
  ASSERT_EQ(::mkdir((root + "/e.zip").c_str(), 0755), 0);
  for (int pause = 0; pause < 5; ++pause) {
    zorvek.send(" ");
    ASSERT_TRUE(zorvek.waitFor(kPausePrompt)) << "pause " << pause << ":\n" << zorvek.output();
    ASSERT_TRUE(zorvek.waitForKeyWait());  // a key sent earlier could be echoed
  }
  zorvek.send(" ");
  const ProcessEnd end = zorvek.waitForExit();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 248);
  std::string text = withPlainLineEnds(zorvek.output());
  const std::string prompt = std::string(kPausePrompt) + std::string(kPromptClear);
  for (auto at = text.find(prompt); at != std::string::npos; at = text.find(prompt))
    text.erase(at, prompt.size());
  EXPECT_EQ(text, line("a.zip", kZipLine) + line("b.zip", kReadError) +
                      line("c.zip", "Not recognized.") + line("d.zip", kReadError) +
                      line("e.zip", kReadError) + line("f.zip", kZipLine));
}

// Between the search and the open each name is checked again, and only a
// regular file, or a link to one where the search saw a link, is opened: a
// FIFO or a link to one put in its place is never opened (inotify would see
// the open), and a link where the search saw a file is not followed.
TEST_F(BadFiles, NamesReplacedAfterTheSearchAreNeverOpened) {
  for (const char* name : {"a.zip", "b.zip", "c.zip", "d.zip", "f.zip", "target"})
    dir.write(name, kZip);
  ASSERT_EQ(::symlink("target", (root + "/e.zip").c_str()), 0);
  ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0644), 0);
  PtyProcess zorvek({.parameters = {"?.zip", "/p"}, .directory = root, .rows = 3});
  ASSERT_TRUE(zorvek.started());
  ASSERT_TRUE(zorvek.waitFor(kPausePrompt));
  ASSERT_TRUE(zorvek.waitForKeyWait());
  const auto replace = [&](const char* name, const char* linkTo) {
    const std::string path = root + "/" + name;
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(linkTo ? ::symlink(linkTo, path.c_str()) : ::mkfifo(path.c_str(), 0644), 0);
  };
  replace("b.zip", nullptr);   // a FIFO where the search saw a file
  replace("c.zip", "fifo");    // a link to a FIFO where it saw a file
  replace("d.zip", "target");  // a link to a file where it saw a file
  replace("e.zip", "fifo");    // a link that now leads to a FIFO
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, root.c_str(), IN_OPEN), 0);
  for (int pause = 0; pause < 5; ++pause) {
    zorvek.send(" ");
    ASSERT_TRUE(zorvek.waitFor(kPausePrompt)) << "pause " << pause << ":\n" << zorvek.output();
    ASSERT_TRUE(zorvek.waitForKeyWait());
  }
  zorvek.send(" ");
  const ProcessEnd end = zorvek.waitForExit();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 248);
  std::string text = withPlainLineEnds(zorvek.output());
  const std::string prompt = std::string(kPausePrompt) + std::string(kPromptClear);
  for (auto at = text.find(prompt); at != std::string::npos; at = text.find(prompt))
    text.erase(at, prompt.size());
  EXPECT_EQ(text, line("a.zip", kZipLine) + line("b.zip", kReadError) + line("c.zip", kReadError) +
                      line("d.zip", kReadError) + line("e.zip", kReadError) +
                      line("f.zip", kZipLine));
  std::vector<std::string> opened;
  alignas(inotify_event) char events[4096];
  ssize_t n = 0;
  while ((n = ::read(watch, events, sizeof events)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0) opened.emplace_back(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  EXPECT_EQ(opened, std::vector<std::string>{"f.zip"});
}

// here/link -> ../real/sub: "link/../*" names the files of here/, as the
// shell's `cd link/..` takes it, and those are the files searched and
// opened, not those of real/ where the kernel's walk through the link ends.
TEST_F(BadFiles, DotDotAfterALinkIsTakenLexically) {
  dir.write("here/only-here.zip", kZip);
  dir.write("real/sub/inside.zip", kZip);
  dir.write("real/only-real.zip", kZip);
  ASSERT_EQ(::symlink("../real/sub", (root + "/here/link").c_str()), 0);
  const std::string here = root + "/here";
  const BinaryRun wild = runZorvek({"link/../*"}, here);
  EXPECT_EQ(wild.exitCode, 248);
  EXPECT_EQ(wild.output, line("here/only-here.zip", kZipLine));
  const BinaryRun named = runZorvek({"link/../only-here.zip"}, here);
  EXPECT_EQ(named.exitCode, 2);
  EXPECT_EQ(named.output, line("here/only-here.zip", kZipLine));
  EXPECT_EQ(runZorvek({"link/../only-real.zip"}, here).exitCode, 253);
  // Through the link itself, its target's files under the link's name.
  const BinaryRun through = runZorvek({"link/*"}, here);
  EXPECT_EQ(through.output, line("here/link/inside.zip", kZipLine));
}

// The exact interleaving through the double: a file removed after the search
// (its open fails), and one that shrank after its size was taken.
TEST(RunProgram, FilesChangedBetweenSearchAndReadAreReadErrors) {
  FakePlatform fake;
  fake.addFile("/data/a.zip", kZip);
  fake.addFile("/data/b.zip", kZip).failOpen = true;
  fake.addFile("/data/c.zip", kZip).reportedSize = 20000;
  fake.addFile("/data/d.zip", kZip);
  const std::vector<std::string_view> parameters = {"*.zip"};
  EXPECT_EQ(runProgram(parameters, fake), 248);
  EXPECT_EQ(fake.output, "/data/a.zip - " + kZipLine + "\n/data/b.zip - " + kReadError +
                             "\n/data/c.zip - " + kReadError + "\n/data/d.zip - " + kZipLine +
                             "\n");
  EXPECT_EQ(fake.openFiles, 0);
}

// Permission failures cannot be made on real files as root: through the
// double, an unreadable directory yields nothing and an unreadable file fails
// to open.
TEST(RunProgram, UnreadableDirectoryAndFile) {
  FakePlatform fake;
  fake.addOther("/data/locked");  // a directory the search cannot list
  fake.addFile("/data/secret.zip", kZip).failOpen = true;
  const std::vector<std::string_view> inLocked = {"locked/*"};
  EXPECT_EQ(runProgram(inLocked, fake), 248);
  EXPECT_EQ(fake.output, "error: File not found (253)\n");

  FakePlatform single;
  single.addFile("/data/secret.zip", kZip).failOpen = true;
  const std::vector<std::string_view> secret = {"secret.zip"};
  EXPECT_EQ(runProgram(secret, single), 252);
  EXPECT_EQ(single.output, "/data/secret.zip - " + kReadError + "\n");
}

// Where the real disk allows it (not as root), the same through the binary.
TEST_F(BadFiles, UnreadableDirectoryAndFileOnDisk) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads everything; the double covers this";
  dir.write("locked/a.zip", kZip);
  dir.write("secret.zip", kZip);
  ASSERT_EQ(::chmod((root + "/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod((root + "/secret.zip").c_str(), 0), 0);
  const BinaryRun locked = runZorvek({"locked/*"}, root);
  EXPECT_EQ(locked.exitCode, 248);
  EXPECT_EQ(locked.output, "error: File not found (253)\n");
  const BinaryRun secret = runZorvek({"secret.zip"}, root);
  EXPECT_EQ(secret.exitCode, 252);
  EXPECT_EQ(secret.output, line("secret.zip", kReadError));
}

// A directory chain deeper than PATH_MAX, made one component at a time.
std::string makeDeepDirectory(const std::string& root, std::size_t atLeast) {
  const std::string component(200, 'd');
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  std::string path = root;
  while (fd >= 0 && path.size() < atLeast) {
    if (::mkdirat(fd, component.c_str(), 0755) != 0) return {};
    const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    path += "/" + component;
  }
  if (fd < 0) return {};
  const int file = ::openat(fd, "deep.zip", O_WRONLY | O_CREAT, 0644);
  const bool ok =
      file >= 0 && ::write(file, kZip.data(), kZip.size()) == static_cast<ssize_t>(kZip.size());
  if (file >= 0) ::close(file);
  ::close(fd);
  return ok ? path : std::string();
}

// Removes the chain that makeDeepDirectory made, bottom up through
// descriptors (no path of it can be named whole).
void removeDeepDirectory(const std::string& root) {
  const std::string component(200, 'd');
  std::vector<int> fds{::open(root.c_str(), O_RDONLY | O_DIRECTORY)};
  while (fds.back() >= 0)
    fds.push_back(::openat(fds.back(), component.c_str(), O_RDONLY | O_DIRECTORY));
  fds.pop_back();
  if (fds.empty()) return;
  ::unlinkat(fds.back(), "deep.zip", 0);
  while (fds.size() > 1) {
    ::close(fds.back());
    fds.pop_back();
    ::unlinkat(fds.back(), component.c_str(), AT_REMOVEDIR);
  }
  ::close(fds.back());
}

// A short name for a deep directory: symbolic links, each to a stretch of the
// chain of at most 2,000 bytes, each made through the links before it.
std::string shortNameOf(const std::string& root, const std::string& deep) {
  std::string relative = deep.substr(root.size() + 1);
  std::string shortName = root;
  for (int hop = 0; !relative.empty(); ++hop) {
    const std::size_t cut = relative.size() <= 2000 ? relative.size() : relative.rfind('/', 2000);
    const std::string link = shortName + "/hop" + std::to_string(hop);
    if (::symlink(relative.substr(0, cut).c_str(), link.c_str()) != 0) return {};
    relative = cut < relative.size() ? relative.substr(cut + 1) : std::string();
    shortName = link;
  }
  return shortName;
}

class DeepPaths : public BadFiles {
 protected:
  void SetUp() override {
    deep = makeDeepDirectory(root, PATH_MAX + 1000);
    ASSERT_FALSE(deep.empty());
    ASSERT_GT(deep.size(), static_cast<std::size_t>(PATH_MAX));
  }
  void TearDown() override { removeDeepDirectory(root); }
  std::string deep;
};

TEST_F(DeepPaths, NamedFromAShortDirectory) {
  const std::string relative = deep.substr(root.size() + 1);

  const std::string full = deep + "/deep.zip - " + kZipLine + "\n";
  const BinaryRun named = runZorvek({relative + "/deep.zip"}, root);
  EXPECT_EQ(named.exitCode, 2);
  EXPECT_EQ(named.output, full);
  const BinaryRun wild = runZorvek({relative + "/*.zip"}, root);
  EXPECT_EQ(wild.exitCode, 248);
  EXPECT_EQ(wild.output, full);
}

TEST_F(DeepPaths, CurrentDirectoryLongerThanPathMax) {
  const std::string shortName = shortNameOf(root, deep);
  ASSERT_FALSE(shortName.empty());
  const std::string full = deep + "/deep.zip - " + kZipLine + "\n";
  const BinaryRun named = runZorvek({"deep.zip"}, shortName);
  EXPECT_EQ(named.exitCode, 2);
  EXPECT_EQ(named.output, full);
  const BinaryRun wild = runZorvek({"*"}, shortName);
  EXPECT_EQ(wild.exitCode, 248);
  EXPECT_EQ(wild.output, full);
}

// Removed, and longer than the kernel will name (4 KiB): "../../etc/passwd"
// must not become the system's /etc/passwd.
TEST_F(DeepPaths, RemovedCurrentDirectoryLongerThanPathMax) {
  const std::string shortName = shortNameOf(root, deep);
  ASSERT_FALSE(shortName.empty());
  const std::string gone = shortName + "/gone";
  ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
  // Enough ".." for the kernel's walk to reach "/" too.
  std::string up;
  for (int i = 0; i < 64; ++i) up += "../";
  const BinaryRun run = runInRemovedDirectory(up + "etc/passwd", gone);
  EXPECT_EQ(run.exitCode, 253);
  EXPECT_EQ(run.output, "error: File not found (253)\n");
}

// A removed current directory has no name: a relative parameter is not
// resolved against "/" or a former name (either could hold another file of
// that name), so it is not found. An absolute one still is.
TEST_F(BadFiles, CurrentDirectoryRemovedLeavesRelativeNamesUnfound) {
  dir.write("x.zip", kZip);
  const std::string gone = root + "/gone";
  struct Case {
    std::string parameter;
    std::string output;
    int exitCode;
  };
  for (const Case& c : {Case{"../x.zip", "error: File not found (253)\n", 253},
                        Case{"../*.zip", "error: File not found (253)\n", 248},
                        Case{"*", "error: File not found (253)\n", 248},
                        Case{root + "/x.zip", line("x.zip", kZipLine), 2}}) {
    ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
    const BinaryRun run = runInRemovedDirectory(c.parameter, gone);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.parameter;
    EXPECT_EQ(run.output, c.output) << c.parameter;
    EXPECT_EQ(run.errors, "");
  }
}

// FIFOs, sockets, devices reached through links and dangling links are never
// yielded and never opened, so nothing can block.
TEST_F(BadFiles, SpecialFilesAreNeverOpened) {
  dir.write("regular.zip", kZip);
  ASSERT_EQ(::mkfifo((root + "/fifo.zip").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = root + "/socket.zip";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::symlink("/dev/zero", (root + "/zero.zip").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/tty", (root + "/tty.zip").c_str()), 0);
  ASSERT_EQ(::symlink("fifo.zip", (root + "/to-fifo.zip").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (root + "/dangling.zip").c_str()), 0);
  ASSERT_EQ(::symlink("loop.zip", (root + "/loop.zip").c_str()), 0);

  const BinaryRun all = runZorvek({"*.zip"}, root);
  EXPECT_EQ(all.exitCode, 248);
  EXPECT_EQ(all.output, line("regular.zip", kZipLine));
  for (const char* name : {"fifo.zip", "socket.zip", "zero.zip", "tty.zip", "to-fifo.zip",
                           "dangling.zip", "loop.zip", "/dev/null", "/dev/zero", "/dev/stdin"}) {
    const BinaryRun one = runZorvek({name}, root);
    EXPECT_EQ(one.exitCode, 253) << name;
    EXPECT_EQ(one.output, "error: File not found (253)\n") << name;
  }
  ::close(sock);
}

// Files of /proc say their size is 0 whatever they hold: they are sampled as
// empty files, and never read.
TEST(ProcFiles, SizeZeroMeansNotRecognized) {
  for (const char* path : {"/proc/version", "/proc/self/status", "/proc/self/cmdline"}) {
    const BinaryRun run = runZorvek({path});
    EXPECT_EQ(run.exitCode, 255) << path;
    EXPECT_EQ(run.output, std::string(path) + " - Not recognized.\n");
  }
}

TEST(ProcFiles, AWholeProcDirectoryEndsEveryFileAndNeverHangs) {
  const BinaryRun run = runZorvek({"/proc/self/*"});
  EXPECT_EQ(run.exitCode, 248);
  EXPECT_EQ(run.errors, "");
  std::size_t lines = 0;
  std::size_t start = 0;
  while (start < run.output.size()) {
    const auto nl = run.output.find('\n', start);
    ASSERT_NE(nl, std::string::npos);
    const std::string l = run.output.substr(start, nl - start);
    EXPECT_EQ(l.rfind("/proc/self/", 0), 0u) << l;
    const bool ends = l.ends_with(" - Not recognized.") || l.ends_with(" - " + kReadError) ||
                      l.find(" - Recognized as ") != std::string::npos;
    EXPECT_TRUE(ends) << l;
    ++lines;
    start = nl + 1;
  }
  EXPECT_GT(lines, 10u);
}

}  // namespace
}  // namespace zorvek::testing
