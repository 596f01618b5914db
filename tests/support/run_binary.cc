/*
 * Starts a binary with its output on pipes, gathers what it writes and how it ended, and provides
 * the files such runs need. runZorvek joins the two halves: spawnBinary forks and hands back the
 * read ends, and collectRun drains them, closes them and reaps the child. A caller that uses
 * spawnBinary directly takes over those descriptors and the process id.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zorvek::testing {

Spawned spawnZorvek(const std::vector<std::string>& parameters,
                    const std::function<bool()>& inChild, int* errors) {
  return spawnBinary(ZORVEK_BINARY, parameters, inChild, errors);
}

Spawned spawnBinary(std::string binary, const std::vector<std::string>& parameters,
                    const std::function<bool()>& inChild, int* errors) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (pipe(out) != 0 || (errors != nullptr && pipe(err) != 0)) return {};
  std::vector<std::string> copies = parameters;
  std::vector<char*> argv{binary.data()};
  for (auto& p : copies) argv.push_back(p.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(errors != nullptr ? err[1] : out[1], 2);
    // The duplicates on 1 and 2 must stay, and pipes that were not made are -1, so only numbers
    // above 2 are closed.
    for (int fd : {out[0], out[1], err[0], err[1]}) {
      if (fd > 2) close(fd);
    }
    if (!inChild()) _exit(127);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // While the parent holds a write end, its reads would never see the end of the output.
  close(out[1]);
  if (errors != nullptr) {
    close(err[1]);
    *errors = err[0];
  }
  return {pid, out[0]};
}

std::string readToEnd(int fd) {
  std::string text;
  char buf[65536];
  ssize_t n = 0;
  // An interrupted read is tried again; another error ends the loop just as the end of the data
  // does.
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

BinaryRun runZorvek(const std::vector<std::string>& parameters, const std::string& directory) {
  int errors = -1;
  const Spawned child = spawnZorvek(
      parameters,
      [&] {
        const int null = ::open("/dev/null", O_RDONLY);
        // A missing directory makes this false, so the run reports exit code 127.
        return chdir(directory.c_str()) == 0 && null >= 0 && dup2(null, 0) == 0;
      },
      &errors);
  if (child.pid < 0) return {};
  return collectRun(child.pid, child.output, errors);
}

BinaryRun collectRun(pid_t pid, int output, int errors,
                     const std::function<void(const std::string&)>& onOutput) {
  BinaryRun run;
  struct pollfd fds[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
  int open = (output >= 0 ? 1 : 0) + (errors >= 0 ? 1 : 0);
  char buf[65536];
  while (open > 0) {
    // Waiting on both pipes at once keeps the child from blocking on a full one while the other is
    // read. Closed entries are -1, which poll skips.
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come with data still in the pipe, so the end is taken from read returning 0,
      // not from the event.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? run.output : run.errors).append(buf, static_cast<std::size_t>(n));
        if (i == 0 && onOutput) onOutput(run.output);
      }
    }
  }
  int status = 0;
  // Reaped only after the pipes are drained, so a child with much output can finish writing.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "zorvek-test-XXXXXX").string();
  // mkdtemp replaces the X's inside templ itself. The path stays empty when it fails.
  path_ = mkdtemp(templ.data()) ? templ : std::string();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back permissions a test may have taken away, so everything goes.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Links are left out because permissions() follows them and would change targets outside the
    // directory. Access is given back before the iterator steps into the directory.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
  const std::string path = path_ + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string fixturePath(const std::string& relative) {
  return std::string(ZORVEK_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zorvek::testing
