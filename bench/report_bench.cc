// The collection report over a generated scan of many records: writes the
// records as JSON Lines (as `zorvek-scan --hash sha256 --inside --verify`
// would), then builds the page from them the way `zorvek-scan report` does,
// in a child process whose peak memory the kernel reports.
//
//   zorvek_report_bench [RECORDS [DIRECTORY [--no-hash]]]
//
// RECORDS defaults to 1,000,000; the files go to DIRECTORY (default: the
// temporary directory) and are removed at the end. --no-hash leaves the
// digests out, as a scan without --hash does.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/record.h"
#include "records/record_json.h"
#include "report/report.h"
#include "tools/report_command.h"
#include "zorvek/zorvek.h"

namespace {

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string hexDigest(std::uint64_t content) {
  std::string hex;
  std::uint64_t state = content;
  char part[17];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(part, sizeof part, "%016llx", static_cast<unsigned long long>(splitmix(state)));
    hex += part;
  }
  return hex;
}

// A mirror of old archives: folders of 50 files, about 60% of them archives
// of a dozen formats, one in 20 of those a container with three members,
// one file in 200 unreadable, one answer in 10 checked and one in 100
// contradicted, and one file in 8 a copy of another.
std::uint64_t writeRecords(const std::string& path, std::uint64_t count, bool hashed) {
  static constexpr const char* kFormats[] = {"ZIP",  "ARJ", "LHA", "ARC", "ZOO",   "RAR",
                                             "GZIP", "HA",  "PAK", "SQZ", "ZIP-X", "LHA-X"};
  std::ofstream out(path, std::ios::binary);
  std::string line;
  std::uint64_t state = 42;
  std::uint64_t written = 0;
  for (std::uint64_t file = 0; written < count; ++file) {
    zorvek::scan::Record record;
    record.path = "mirror/pub/area" + std::to_string(file / 5000) + "/dir" +
                  std::to_string(file / 50) + "/FILE" + std::to_string(file) + ".DAT";
    record.size = 1000 + splitmix(state) % 2000000;
    record.mtime = 700000000 + static_cast<std::int64_t>(file);
    const std::uint64_t pick = splitmix(state) % 1000;
    if (pick < 5) {
      record.status = zorvek::scan::Status::Error;
      record.error = "read: Input/output error";
    } else if (pick < 600) {
      record.status = zorvek::scan::Status::Recognized;
      record.format = zorvek::findFormat(kFormats[pick % 12]);
      record.basis = "header: 50 4B 03 04 at offset 0";
      if (pick % 10 == 0) {
        record.evidence = pick % 100 == 0 ? zorvek::scan::Evidence::Contradicted
                                          : zorvek::scan::Evidence::Structure;
        record.evidenceDetail = pick % 100 == 0 ? "header CRC does not match" : "3 headers walked";
      }
    }
    if (hashed) {
      record.digestName = "sha256";
      record.digest = hexDigest(splitmix(state) % 8 == 0 ? file / 8 : file + count);
    }
    line.clear();
    zorvek::scan::appendJsonl(record, line);
    out << line;
    ++written;
    if (record.format != nullptr && pick % 20 == 1) {
      for (int i = 0; i < 3 && written < count; ++i) {
        zorvek::scan::Record member = record;
        member.member = "INNER" + std::to_string(i) + ".LZH";
        member.path = record.path + "#" + member.member;
        member.container = record.path;
        member.depth = 1;
        member.size = 5000;
        member.format = zorvek::findFormat("LHA");
        member.evidence = zorvek::scan::Evidence::None;
        if (hashed) member.digest = hexDigest(file * 4 + static_cast<std::uint64_t>(i) + 3 * count);
        line.clear();
        zorvek::scan::appendJsonl(member, line);
        out << line;
        ++written;
      }
    }
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::string directory =
      argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
  const bool hashed = argc <= 3 || std::string(argv[3]) != "--no-hash";
  const std::string records = directory + "/report_bench." + std::to_string(getpid()) + ".jsonl";
  const std::string page = directory + "/report_bench." + std::to_string(getpid()) + ".html";

  writeRecords(records, count, hashed);
  const auto recordsBytes = std::filesystem::file_size(records);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    std::vector<std::string> arguments{"report", records, "-o", page};
    std::vector<char*> childArgv;
    for (std::string& argument : arguments) childArgv.push_back(argument.data());
    childArgv.push_back(nullptr);
    _exit(zorvek::tools::reportCommand(static_cast<int>(arguments.size()), childArgv.data()));
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool built = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const auto pageBytes = built ? std::filesystem::file_size(page) : 0;

  std::printf("records:        %llu (%.1f MB of JSON Lines)\n",
              static_cast<unsigned long long>(count), static_cast<double>(recordsBytes) / 1e6);
  std::printf("build time:     %.2f s (read, parse, aggregate, render, write)\n", seconds);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("cpu time:       %.2f s (all threads)\n", cpu);
  std::printf("peak memory:    %.1f MB (resident, the whole report command)\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::printf("page size:      %.1f KB\n", static_cast<double>(pageBytes) / 1e3);
  std::filesystem::remove(records);
  std::filesystem::remove(page);
  return built ? 0 : 1;
}
