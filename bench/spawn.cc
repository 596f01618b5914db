// Starts one process per line of a list, one after another, the way a batch
// script runs a tool once per file: PROGRAM [ARGS...] LINE. Exit codes are
// not looked at (zorvek's are results, not failures).
//
//   spawn LIST PROGRAM [ARGS...]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: spawn LIST PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  std::FILE* list = std::fopen(argv[1], "r");
  if (list == nullptr) return 2;
  std::vector<std::string> lines;
  char buf[8192];
  while (std::fgets(buf, sizeof buf, list) != nullptr) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
  }
  std::fclose(list);

  std::vector<char*> args(argv + 2, argv + argc);
  args.push_back(nullptr);  // the line goes here
  args.push_back(nullptr);
  for (std::string& line : lines) {
    args[args.size() - 2] = line.data();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[2], nullptr, nullptr, args.data(), environ) != 0) return 1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return 0;
}
