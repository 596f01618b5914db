#include "tools/scan_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>

#include "records/output.h"
#include "records/writer.h"
#include "report/report.h"
#include "scan/pipeline.h"
#include "scan/progress.h"
#include "scan/resume.h"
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

std::string because(int error) { return std::generic_category().message(error); }

// The descriptor that records go to; -1 (message written) when it cannot be had.
int openOutput(CommandLine& line) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (!line.resume.empty()) {
    ResumePlan plan;
    std::string error;
    if (!planResume(line.resume, plan, error)) {
      message("cannot resume " + line.resume + ": " + error);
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
  const int fd = openOutput(line);
  if (fd < 0) return CommandEnd::Failed;
  const bool toTerminal = ::isatty(fd) == 1;
  const OutputFormat format =
      line.format.value_or(toTerminal ? OutputFormat::Text : OutputFormat::Jsonl);
  const std::unique_ptr<RecordWriter> writer = makeWriter(format, line.scan.hash);
  const bool file = !line.resume.empty() || !line.output.empty();
  LineOutput output(fd, {toTerminal, file});
  writer->begin(output.buffer());

  const bool errorsToTerminal = ::isatty(2) == 1;
  ScanProgress counters;
  std::optional<ProgressDisplay> progress;
  if (line.progress.value_or(errorsToTerminal)) progress.emplace(2, counters);
  Summary summary;
  const bool summaryWanted = line.summary || errorsToTerminal;
  std::unique_ptr<report::ReportBuilder> page;
  if (!line.report.empty()) page = std::make_unique<report::ReportBuilder>();

  const auto started = std::chrono::steady_clock::now();
  bool outputOk = true;
  ScanSink sink;
  sink.format = [&](const Record& record, std::string& out) { writer->write(record, out); };
  sink.take = [&](const Record& record, std::string_view lines) {
    output.buffer() += lines;
    if (summaryWanted) summary.add(record);
    if (page) page->add(record);
    outputOk = output.recordDone();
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
    pageOk = writePage(pageFile, line.report, page->render(info));
  }

  if (stop.load()) return CommandEnd::Stopped;
  if (!outputOk && failure == EPIPE) return CommandEnd::ReaderGone;
  if (!outputOk || !pageOk || totals.argumentsFailed) return CommandEnd::Failed;
  return totals.errors > 0 ? CommandEnd::ErrorRecords : CommandEnd::Examined;
}

}  // namespace zorvek::scan
