#include "tools/report_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "io/error_text.h"
#include "records/line_reader.h"
#include "records/output.h"
#include "records/record_json.h"
#include "report/report.h"
#include "scan/run_identity.h"
#include "tools/page_time.h"
#include "tools/replaced_file.h"

namespace zorvek::tools {

using namespace zorvek::report;

namespace {

// Exit statuses of `zorvek-scan report`.
constexpr int kDone = 0;
constexpr int kFailed = 1;  // a records file could not be read, or the page written
constexpr int kUsage = 2;

// One batch of lines of a records file, and the records parsed from them.
struct Batch {
  std::vector<std::pair<std::uint64_t, std::string>> lines;  // number, text
  std::vector<scan::Record> records;
  std::size_t parsed = 0;  // the lines parsed before a failure, or all
  std::string error;
};

void parseBatch(Batch& batch) {
  batch.records.resize(batch.lines.size());
  batch.error.clear();
  for (batch.parsed = 0; batch.parsed < batch.lines.size(); ++batch.parsed) {
    if (!scan::parseJsonl(batch.lines[batch.parsed].second, batch.records[batch.parsed],
                          batch.error)) {
      break;
    }
  }
}

// Feeds every line of one records file to the builder; false, with the
// message written, at the first line that is not a record. Parsing is most
// of the work: one round of batches is parsed on several threads while this
// thread reads the next lines and hands the records of the round before to
// the builder, in their order (members right after their file). Memory
// stays at two rounds of batches.
bool readRecords(const std::string& name, std::istream& in, ReportBuilder& builder,
                 std::vector<std::string>& runs) {
  constexpr std::size_t kBatchLines = 256;
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<Batch> parsing(workers);
  std::vector<Batch> parsed(workers);
  std::uint64_t number = 0;
  std::uint64_t tooLong = 0;  // the line that is too long, once met
  std::string line;
  bool more = true;
  const auto read = [&](std::vector<Batch>& round) {
    bool any = false;
    for (Batch& batch : round) {
      batch.lines.clear();
      while (more && batch.lines.size() < kBatchLines) {
        const scan::LineRead got = scan::readLine(in, line);
        more = got == scan::LineRead::Line || got == scan::LineRead::Torn;
        if (got == scan::LineRead::TooLong) {
          tooLong = number + 1;
          return false;
        }
        if (!more) break;
        ++number;
        // A run's identity (the first line of each output, anywhere in
        // outputs put one after the other) is shown on the page.
        if (scan::isIdentityLine(line)) {
          if (std::find(runs.begin(), runs.end(), line) == runs.end()) runs.push_back(line);
          continue;
        }
        if (!line.empty()) batch.lines.emplace_back(number, std::move(line));
      }
      batch.records.clear();
      batch.parsed = 0;
      any = any || !batch.lines.empty();
    }
    return any;
  };
  const auto add = [&](std::vector<Batch>& round) {
    for (Batch& batch : round) {
      for (std::size_t i = 0; i < batch.parsed; ++i) builder.add(batch.records[i]);
      if (batch.parsed < batch.lines.size()) {
        std::cerr << "zorvek-scan report: " << name << ':' << batch.lines[batch.parsed].first
                  << ": " << batch.error << '\n';
        return false;
      }
    }
    return true;
  };

  bool haveParsed = false;
  const auto longLine = [&] {
    std::cerr << "zorvek-scan report: " << name << ':' << tooLong
              << ": the line is too long to be a record\n";
    return false;
  };
  while (read(parsing)) {
    std::vector<std::thread> threads;
    for (Batch& batch : parsing) {
      if (!batch.lines.empty()) threads.emplace_back(parseBatch, std::ref(batch));
    }
    const bool added = !haveParsed || add(parsed);
    for (std::thread& thread : threads) thread.join();
    if (!added) return false;
    std::swap(parsing, parsed);
    haveParsed = true;
  }
  if (tooLong > 0) return (!haveParsed || add(parsed)) && longLine();
  if (haveParsed && !add(parsed)) return false;
  if (in.bad()) {
    std::cerr << "zorvek-scan report: " << name << ": read error\n";
    return false;
  }
  return true;
}

// Writes the page whole or not at all (see ReplacedFile).
bool writePage(const std::string& path, const std::string& page) {
  if (path == "-") {
    std::cout << page << std::flush;
    return static_cast<bool>(std::cout);
  }
  ReplacedFile file;
  std::string error;
  bool written = file.open(path, error);
  if (written) {
    scan::LineOutput output(file.fd(), {false, true});
    output.buffer() = page;
    written = output.finish();
    if (!written) error = path + ": " + io::errorText(output.error());
  }
  written = written && file.commit(error);
  if (!written) std::cerr << "zorvek-scan report: " << error << '\n';
  return written;
}

}  // namespace

int reportCommand(int argc, char** argv) {
  CLI::App app{
      "Builds the collection report, one self-contained HTML page, from saved records\n"
      "(JSON Lines of zorvek-scan; several files, such as the shards of one scan, make\n"
      "one page).",
      "zorvek-scan report"};
  std::vector<std::string> sources;
  std::string output;
  app.add_option("RECORDS", sources, "records files (JSON Lines); - for standard input")
      ->required();
  app.add_option("-o,--output", output, "the page to write (- for standard output)")
      ->required()
      ->type_name("PAGE.html");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? kDone : kUsage;
  }

  ReportBuilder builder;
  std::vector<std::string> runs;
  for (const std::string& source : sources) {
    if (source == "-") {
      if (!readRecords("(standard input)", std::cin, builder, runs)) return kFailed;
      continue;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
      std::cerr << "zorvek-scan report: " << source << ": " << io::errorText(errno) << '\n';
      return kFailed;
    }
    if (!readRecords(source, in, builder, runs)) return kFailed;
  }
  const std::string page = builder.render({pageTimeNow(), sources, runs});
  return writePage(output, page) ? kDone : kFailed;
}

}  // namespace zorvek::tools
