// The binary under limits of the process and faults of the system: too
// little memory, a small stack, output that cannot be written, a directory
// that fails while it is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace zorvek::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs the binary in `directory` with `prepare` applied in the child first
// (a limit, a descriptor); standard input from /dev/null.
BinaryRun runWith(const std::vector<std::string>& parameters, const std::string& directory,
                  const std::function<bool()>& prepare) {
  int errors = -1;
  const Spawned child = spawnZorvek(
      parameters,
      [&] {
        const int null = ::open("/dev/null", O_RDONLY);
        return ::chdir(directory.c_str()) == 0 && null >= 0 && ::dup2(null, 0) == 0 && prepare();
      },
      &errors);
  BinaryRun run;
  if (child.pid < 0) return run;
  run.output = readToEnd(child.output);
  run.errors = readToEnd(errors);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

std::function<bool()> limit(int resource, rlim_t bytes) {
  return [=] {
    const struct rlimit l { bytes, bytes };
    return ::setrlimit(resource, &l) == 0;
  };
}

void makeEmptyFiles(const std::string& dir, int count) {
  char name[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "/f%06d", i);
    const int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
}

// Under a limit of address space that lets the binary start but not hold
// the names of 50,000 files: the 250 line and nothing else, never an abort
// with a message on standard error.
TEST(MemoryLimit, NamesThatDoNotFitEndWith250) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than any limit";
  TempDir dir;
  const std::string root = std::filesystem::canonical(dir.path()).string();
  makeEmptyFiles(root, 50000);
  // The smallest limit under which the binary runs over one file; the
  // static build needs about 1,250 KiB.
  rlim_t smallest = 0;
  for (rlim_t kib = 768; kib <= 16384 && smallest == 0; kib += 64) {
    const BinaryRun one = runWith({"f000000"}, root, limit(RLIMIT_AS, kib * 1024));
    if (one.exitCode == 255) smallest = kib;
  }
  ASSERT_NE(smallest, 0u) << "the binary never started";
  RecordProperty("smallest_limit_kib", std::to_string(smallest));
  for (rlim_t kib : {smallest, smallest + 128}) {
    const BinaryRun all = runWith({"*"}, root, limit(RLIMIT_AS, kib * 1024));
    EXPECT_EQ(all.exitCode, 250) << kib << " KiB";
    EXPECT_EQ(all.output, "error: Insufficient memory (250)\n") << kib << " KiB";
    EXPECT_EQ(all.errors, "") << kib << " KiB";
  }
}

// Nothing large lives on the stack: every way of running works with 64 KiB.
TEST(StackLimit, SixtyFourKiBAreEnough) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' own frames need more";
  const std::string examples = std::string(ZORVEK_SOURCE_DIR) + "/examples";
  struct Case {
    std::vector<std::string> parameters;
    int exitCode;
  };
  for (const Case& c : {Case{{"hello.zip"}, 2}, Case{{"*"}, 248},
                        Case{{"hello.arj", "zip", "arj"}, 2}, Case{{}, 254}}) {
    const BinaryRun run = runWith(c.parameters, examples, limit(RLIMIT_STACK, 64 * 1024));
    EXPECT_EQ(run.signal, 0) << (c.parameters.empty() ? "help" : c.parameters[0]);
    EXPECT_EQ(run.exitCode, c.exitCode) << (c.parameters.empty() ? "help" : c.parameters[0]);
  }
}

// zorvek x.zip >/dev/full: the results never arrived, so the run ends with
// 252, whatever it found, and says nothing on standard error.
TEST(UndeliveredOutput, FullDeviceEndsWith252) {
  const std::string examples = std::string(ZORVEK_SOURCE_DIR) + "/examples";
  const auto toFull = [] {
    const int full = ::open("/dev/full", O_WRONLY);
    return full >= 0 && ::dup2(full, 1) == 1;
  };
  for (const std::vector<std::string>& parameters :
       std::vector<std::vector<std::string>>{{"hello.zip"}, {"make.sh"}, {"absent"}, {"*"}, {}}) {
    const BinaryRun run = runWith(parameters, examples, toFull);
    const std::string name = parameters.empty() ? "help" : parameters[0];
    EXPECT_EQ(run.exitCode, 252) << name;
    EXPECT_EQ(run.errors, "") << name;
  }
}

// An I/O error on the third read of the directory (injected by strace): the
// lines of the names read before it, then the read error, and 252, where a
// run that saw every file ends with 248.
TEST(BrokenDirectory, ReadErrorPartWayEndsWith252AfterTheLinesFound) {
  const std::string strace = "/usr/bin/strace";
  if (::access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "needs strace";
  TempDir dir;
  const std::string root = std::filesystem::canonical(dir.path()).string();
  makeEmptyFiles(root, 5000);
  std::vector<std::string> words = {strace,
                                    "-f",
                                    "-qq",
                                    "-o",
                                    "/dev/null",
                                    "-e",
                                    "trace=getdents64",
                                    "-e",
                                    "inject=getdents64:error=EIO:when=3",
                                    ZORVEK_BINARY,
                                    "*"};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int out[2];
  int err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    if (::chdir(root.c_str()) != 0) _exit(127);
    // The leak check of a sanitizer build cannot run under a tracer.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ::execv(strace.c_str(), argv.data());
    _exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  const std::string output = readToEnd(out[0]);
  const std::string errors = readToEnd(err[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 1 && output.empty()) GTEST_SKIP() << "strace cannot trace here";
  EXPECT_EQ(WEXITSTATUS(status), 252);
  EXPECT_EQ(errors, "");
  constexpr std::string_view kEnd = "error: File read error (252)\n";
  ASSERT_TRUE(output.ends_with(kEnd))
      << output.substr(output.size() - std::min<std::size_t>(200, output.size()));
  std::size_t lines = 0;
  for (std::size_t at = 0; at < output.size() - kEnd.size(); at = output.find('\n', at) + 1) {
    const std::string line = output.substr(at, output.find('\n', at) - at);
    EXPECT_TRUE(line.starts_with(root + "/f") && line.ends_with(" - Not recognized.")) << line;
    ++lines;
  }
  EXPECT_GT(lines, 0u);
  EXPECT_LT(lines, 5000u);
}

}  // namespace
}  // namespace zorvek::testing
