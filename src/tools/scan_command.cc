#include "tools/scan_command.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "io/error_text.h"
#include "records/output.h"
#include "records/writer.h"
#include "report/report.h"
#include "scan/pipeline.h"
#include "scan/progress.h"
#include "scan/resume.h"
#include "scan/run_identity.h"
#include "scan/summary.h"
#include "tools/page_time.h"
#include "tools/replaced_file.h"

namespace zorvek::scan {

namespace {

using tools::ReplacedFile;

void message(const std::string& text) {
  const std::string line = "zorvek-scan: " + text + "\n";
  // Nothing is left to do when standard error cannot be written either.
  [[maybe_unused]] const ssize_t n = ::write(2, line.data(), line.size());
}

std::string because(int error) { return io::errorText(error); }

// The sha256 of the --files-from list when it is a regular file (read once
// more, before the walk); empty for standard input, a FIFO, or a list that
// cannot be read (the walk then says why).
std::string listDigest(const ScanOptions& options) {
  if (!options.filesFrom || *options.filesFrom == "-") return "";
  const int fd = ::open(options.filesFrom->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat status {};
  std::string digest;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    std::vector<char> block(1 << 16);
    while (ok) {
      const ssize_t got = ::read(fd, block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ok = got == 0;
        break;
      }
      ok = EVP_DigestUpdate(context, block.data(), static_cast<std::size_t>(got)) == 1;
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (ok && EVP_DigestFinal_ex(context, value, &length) == 1) {
      for (unsigned i = 0; i < length; ++i) digest += fmt::format("{:02x}", value[i]);
    }
    EVP_MD_CTX_free(context);
  }
  ::close(fd);
  return digest;
}

// The descriptor that records go to; -1 (message written) when it cannot be
// had. A resumed file must be the output of this very run.
int openOutput(CommandLine& line, const std::string& identity, ResumePlan& plan) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (!line.resume.empty()) {
    std::string error;
    if (!planResume(line.resume, plan, error)) {
      message("cannot resume " + line.resume + ": " + error);
      return -1;
    }
    if (!plan.identity.empty() && plan.identity != identity) {
      message("cannot resume " + line.resume + ": it is the output of another run (its " +
              identityDifference(plan.identity, identity) + " differs)");
      return -1;
    }
    const int fd = ::open(line.resume.c_str(), kFlags | O_APPEND, 0666);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(plan.keepBytes)) != 0) {
      message("cannot resume " + line.resume + ": " + because(errno));
      if (fd >= 0) ::close(fd);
      return -1;
    }
    line.scan.walk.startAt = plan.startAt;
    return fd;
  }
  if (!line.output.empty()) {
    const int fd = ::open(line.output.c_str(), kFlags | O_TRUNC, 0666);
    if (fd < 0) message("cannot write " + line.output + ": " + because(errno));
    return fd;
  }
  return 1;
}

bool writePage(ReplacedFile& file, const std::string& path, const std::string& page) {
  LineOutput output(file.fd(), {false, true});
  output.buffer() = page;
  std::string error;
  if (!output.finish()) {
    message("cannot write " + path + ": " + because(output.error()));
    return false;
  }
  if (!file.commit(error)) {
    message("cannot write " + error);
    return false;
  }
  return true;
}

bool onSameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

// True when the two names reach one file (or one name not yet made).
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  return a == b;
}

}  // namespace

CommandEnd runCommand(CommandLine line, const std::atomic<bool>& stop) {
  const std::string& recordsFile = !line.resume.empty() ? line.resume : line.output;
  if (!line.report.empty() && !recordsFile.empty() && sameFile(line.report, recordsFile)) {
    message("--report " + line.report + " is also the records' file");
    return CommandEnd::Failed;
  }
  // A page that cannot be written is found before the walk, not after it.
  ReplacedFile pageFile;
  if (!line.report.empty()) {
    std::string error;
    if (!pageFile.open(line.report, error)) {
      message("cannot write " + error);
      return CommandEnd::Failed;
    }
  }
  const std::string identity =
      identityLine(line.scan, ZORVEK_VERSION, listDigest(line.scan), line.only);
  ResumePlan plan;
  const int fd = openOutput(line, identity, plan);
  if (fd < 0) return CommandEnd::Failed;
  // The records' file and the page's temporary file may lie in the tree:
  // the walk passes them by.
  for (const int own : {fd, line.report.empty() ? -1 : pageFile.fd()}) {
    struct stat status {};
    if (own >= 0 && own != 1 && ::fstat(own, &status) == 0 && S_ISREG(status.st_mode)) {
      line.scan.walk.skipFiles.push_back(
          {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)});
    }
  }
  const bool toTerminal = ::isatty(fd) == 1;
  const OutputFormat format =
      line.format.value_or(toTerminal ? OutputFormat::Text : OutputFormat::Jsonl);
  const std::unique_ptr<RecordWriter> writer = makeWriter(format, line.scan.hash, line.scan.paths);
  const bool file = !line.resume.empty() || !line.output.empty();
  LineOutput output(fd, {toTerminal, file});
  // jsonl begins with the run's identity (a resumed file has it already).
  if (format == OutputFormat::Jsonl && plan.identity.empty()) {
    output.buffer() += identity;
    output.buffer() += '\n';
  }
  writer->begin(output.buffer());

  const bool errorsToTerminal = ::isatty(2) == 1;
  ScanProgress counters;
  std::optional<ProgressDisplay> progress;
  if (line.progress.value_or(errorsToTerminal)) {
    counters.countAhead = true;
    progress.emplace(2, counters);
  }
  // Records on the terminal the progress line is drawn on.
  const bool sameTerminal = toTerminal && errorsToTerminal && onSameTerminal(fd, 2);
  Summary summary;
  const bool summaryWanted = line.summary || errorsToTerminal;
  std::unique_ptr<report::ReportBuilder> page;
  if (!line.report.empty()) page = std::make_unique<report::ReportBuilder>();

  // A resumed run ends as the whole run would: the kept records count too.
  std::uint64_t failedFiles = 0;
  const auto count = [&](const Record& record) {
    if (summaryWanted) summary.add(record);
    if (page) page->add(record);
    // A file whose digest (--hash) could not be had was not wholly examined.
    const bool undigested = !line.scan.hash.empty() && record.digest.empty();
    if (record.depth == 0 && (record.status == Status::Error || undigested)) ++failedFiles;
  };
  if (!line.resume.empty()) {
    std::string error;
    if (!readKeptRecords(line.resume, plan, count, error)) {
      message("cannot resume " + error);
      if (fd != 1) ::close(fd);
      return CommandEnd::Failed;
    }
  }

  const auto started = std::chrono::steady_clock::now();
  bool outputOk = true;
  ScanSink sink;
  const auto wanted = [&](const Record& record) {
    return line.only.empty() ||
           std::find(line.only.begin(), line.only.end(), record.status) != line.only.end();
  };
  // A writer whose rows depend on the ones before writes in walk order.
  if (!writer->ordered()) {
    sink.format = [&](const Record& record, std::string& out) {
      if (wanted(record)) writer->write(record, out);
    };
  }
  sink.take = [&](const Record& record, std::string_view lines) {
    output.buffer() += lines;
    if (writer->ordered() && wanted(record)) writer->write(record, output.buffer());
    count(record);
    if (progress && sameTerminal) {
      progress->around([&] { outputOk = output.recordDone(); });
    } else {
      outputOk = output.recordDone();
    }
    return outputOk;
  };
  // While the scan waits for files, what it has goes out: a reader of the
  // output never waits for records that are done.
  sink.waiting = [&] { return outputOk = output.flush(); };
  const ScanTotals totals = runScan(line.scan, sink, &stop, &counters);
  outputOk = outputOk && output.finish();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  if (progress) progress->stop();
  int failure = output.error();
  // A file system may report a failed write only when the file is closed.
  if (fd != 1 && ::close(fd) != 0 && outputOk) {
    outputOk = false;
    failure = errno;
  }

  // A reader that went away (`zorvek-scan ... | head`) needs no message.
  if (!outputOk && failure != EPIPE) {
    const std::string& name = !line.resume.empty() ? line.resume : line.output;
    message("cannot write " + (name.empty() ? std::string("standard output") : name) + ": " +
            because(failure));
  }
  if (!totals.failure.empty()) message(totals.failure);
  if (totals.argumentsFailed) {
    message("cannot read " + line.scan.filesFrom.value_or("the list of paths") + ": " +
            totals.argumentsError);
  }
  if (summaryWanted && outputOk) {
    const std::string text = summary.render(elapsed.count());
    [[maybe_unused]] const ssize_t n = ::write(2, text.data(), text.size());
  }
  bool pageOk = true;
  if (page && outputOk) {
    report::PageInfo info;
    info.made = tools::pageTimeNow();
    info.sources =
        line.scan.filesFrom ? std::vector<std::string>{*line.scan.filesFrom} : line.scan.paths;
    info.runs = {identity};
    pageOk = writePage(pageFile, line.report, page->render(info));
  }

  if (stop.load()) return CommandEnd::Stopped;
  if (!outputOk && failure == EPIPE) return CommandEnd::ReaderGone;
  if (!outputOk || !pageOk || totals.argumentsFailed || !totals.failure.empty()) {
    return CommandEnd::Failed;
  }
  // Exit 1 is for a file on disk that could not be examined; a member that
  // could not be read is told in its records, not in the status.
  return failedFiles > 0 ? CommandEnd::ErrorRecords : CommandEnd::Examined;
}

}  // namespace zorvek::scan
