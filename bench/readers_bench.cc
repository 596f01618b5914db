// Our own readers of the DOS archives against an extractor of the same
// format, on the same archive, one thread each: decodes every member of
// ARCHIVE with our reader for FORMAT (from memory, the file read once
// before), then runs COMMAND (its output to /dev/null), each RUNS times,
// and prints the best time of each per byte of decoded output.
//
//   zorvek_readers_bench FORMAT ARCHIVE RUNS COMMAND [ARG...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/memory_reader.h"
#include "inside/arc_reader.h"
#include "inside/arj_reader.h"
#include "inside/lha_reader.h"
#include "inside/own_readers.h"
#include "inside/zoo_reader.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class CountingOutput final : public zorvek::inside::DecodedOutput {
 public:
  bool write(std::span<const std::uint8_t> bytes) override {
    count += bytes.size();
    return true;
  }
  std::uint64_t count = 0;
};

// Every member decoded; the decoded bytes and whether every check matched.
std::uint64_t decodeAll(const zorvek::Format& format, const std::vector<std::uint8_t>& file,
                        bool& allMatched) {
  zorvek::MemoryReader reader(file);
  // The LHA family is read by ours here even where libarchive would be.
  auto container = format.shortName.starts_with("LH") || format.shortName.starts_with("LR")
                       ? zorvek::inside::openLha(reader)
                       : zorvek::inside::openOwnReader(format, reader);
  CountingOutput out;
  zorvek::inside::MemberInfo member;
  allMatched = true;
  while (container->next(member)) {
    if (!member.unreadable.empty()) {
      allMatched = false;
      continue;
    }
    allMatched &= container->read(out).result == zorvek::inside::MemberCheck::Result::Matched;
  }
  return out.count;
}

double runCommand(char** argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s FORMAT ARCHIVE RUNS COMMAND [ARG...]\n", argv[0]);
    return 2;
  }
  const zorvek::Format* format = zorvek::findFormat(argv[1]);
  if (format == nullptr) return 2;
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  const int runs = std::max(1, std::atoi(argv[3]));

  double ours = 1e9;
  double theirs = 1e9;
  std::uint64_t bytes = 0;
  bool matched = false;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    bytes = decodeAll(*format, file, matched);
    ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
    theirs = std::min(theirs, runCommand(argv + 4));
  }
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("%-6s %10llu bytes  ours %8.1f ms %7.1f MB/s  %-10s %8.1f ms %7.1f MB/s  %s\n",
              argv[1], static_cast<unsigned long long>(bytes), ours * 1e3, mb / ours, argv[4],
              theirs * 1e3, mb / theirs, matched ? "every CRC matches" : "NOT ALL CHECKED");
  return matched ? 0 : 1;
}
