#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "report/report.h"
#include "scan/record_json.h"

namespace zorvek::report {

namespace {

// Exit statuses of `zorvek-scan report`.
constexpr int kDone = 0;
constexpr int kFailed = 1;  // a records file could not be read, or the page written
constexpr int kUsage = 2;

// "2026-12-22 19:59 UTC"; SOURCE_DATE_EPOCH, when set, stands for now, so
// the same records can make the same page byte for byte.
std::string madeNow() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(epoch, &end, 10);
    if (errno == 0 && *end == '\0') now = static_cast<std::time_t>(value);
  }
  std::tm tm{};
  if (gmtime_r(&now, &tm) == nullptr) return "";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
  return text;
}

// Feeds every line of one records file to the builder; false, with the
// message written, at the first failure.
bool readRecords(const std::string& name, std::istream& in, ReportBuilder& builder) {
  std::string line;
  std::string error;
  scan::Record record;
  std::uint64_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    if (!scan::parseJsonl(line, record, error)) {
      std::cerr << "zorvek-scan report: " << name << ':' << number << ": " << error << '\n';
      return false;
    }
    builder.add(record);
  }
  if (in.bad()) {
    std::cerr << "zorvek-scan report: " << name << ": read error\n";
    return false;
  }
  return true;
}

// Writes the page beside its final name and renames it, so a failure never
// leaves half a page under that name.
bool writePage(const std::string& path, const std::string& page) {
  if (path == "-") {
    std::cout << page << std::flush;
    return static_cast<bool>(std::cout);
  }
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) {
      std::cerr << "zorvek-scan report: " << partial << ": " << std::strerror(errno) << '\n';
      return false;
    }
    out << page;
    out.close();
    if (!out) {
      std::cerr << "zorvek-scan report: " << partial << ": write error\n";
      std::remove(partial.c_str());
      return false;
    }
  }
  std::error_code failure;
  std::filesystem::rename(partial, path, failure);
  if (failure) {
    std::cerr << "zorvek-scan report: " << path << ": " << failure.message() << '\n';
    std::remove(partial.c_str());
    return false;
  }
  return true;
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
  for (const std::string& source : sources) {
    if (source == "-") {
      if (!readRecords("(standard input)", std::cin, builder)) return kFailed;
      continue;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
      std::cerr << "zorvek-scan report: " << source << ": " << std::strerror(errno) << '\n';
      return kFailed;
    }
    if (!readRecords(source, in, builder)) return kFailed;
  }
  const std::string page = builder.render({madeNow(), sources});
  return writePage(output, page) ? kDone : kFailed;
}

}  // namespace zorvek::report
