// zorvek-scan: the one place where an exit status leaves the program.

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "tools/merge_command.h"
#include "tools/report_command.h"
#include "tools/scan_cli.h"
#include "tools/scan_command.h"

namespace {

constexpr int kExamined = 0;
constexpr int kErrorRecords = 1;
constexpr int kFailed = 2;

std::atomic<bool> stopAsked{false};
volatile sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signo) {
  if (stopSignal == 0) stopSignal = signo;
  stopAsked.store(true);
}

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // A second signal ends the program at once, as the default action does:
  // for a user who will not wait for the record in hand.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A reader that goes away is a write error (EPIPE) first, so that the
  // scan ends on a whole record and removes what it had begun (the page's
  // temporary file); then the program ends by SIGPIPE, as the coreutils do.
  signal(SIGPIPE, SIG_IGN);
}

// Descriptors 0 to 2 closed by the caller would be handed to the first
// files opened (standard error's messages into the -o file): /dev/null
// stands in for them.
void fillStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// Blocks of 256 KiB and more (a member's bytes, a decoder's window) are
// mapped and given back when freed. Left to itself, the C library raises
// that bound after each large block is freed and then keeps such blocks in
// every reader thread's heap: over /usr/share and /usr/lib with --inside,
// 140 MB at -j15 against 106 MB, in the same time. A bound the user set in
// MALLOC_MMAP_THRESHOLD_ stays.
void giveLargeBlocksBack() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): before any thread starts.
  if (std::getenv("MALLOC_MMAP_THRESHOLD_") == nullptr) mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

// A heap per reader, as the C library gives by default (up to eight for each
// processor), only pays while readers run at once: readers beyond the
// processors share the processors' heaps, so that what each heap keeps
// does not add up with -j (--inside over /usr/share and /usr/lib at -j256,
// 153 MB against 124 MB, in the same time). A limit in MALLOC_ARENA_MAX stays.
void shareHeapsBeyondTheProcessors(unsigned jobs) {
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (cpus <= 0 || jobs <= cpus) return;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): before any thread starts.
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) mallopt(M_ARENA_MAX, static_cast<int>(cpus));
}

}  // namespace

int main(int argc, char** argv) {
  fillStandardDescriptors();
  giveLargeBlocksBack();
  if (argc > 1 && std::strcmp(argv[1], "report") == 0) {
    return zorvek::tools::reportCommand(argc - 1, argv + 1);
  }
  if (argc > 1 && std::strcmp(argv[1], "merge") == 0) {
    return zorvek::tools::mergeCommand(argc - 1, argv + 1);
  }
  zorvek::scan::CommandLine line;
  if (const auto status = zorvek::scan::parseCommandLine(argc, argv, line, std::cout, std::cerr)) {
    return *status;
  }
  shareHeapsBeyondTheProcessors(line.scan.jobs);
  catchStopSignals();
  switch (zorvek::scan::runCommand(std::move(line), stopAsked)) {
    case zorvek::scan::CommandEnd::Examined:
      return kExamined;
    case zorvek::scan::CommandEnd::ErrorRecords:
      return kErrorRecords;
    case zorvek::scan::CommandEnd::Failed:
      return kFailed;
    case zorvek::scan::CommandEnd::ReaderGone:
      signal(SIGPIPE, SIG_DFL);
      raise(SIGPIPE);
      return 128 + SIGPIPE;
    case zorvek::scan::CommandEnd::Stopped:
      break;
  }
  // As shells report a death by the signal.
  return 128 + static_cast<int>(stopSignal);
}
