#include "scan_binding.h"

#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "records/digest.h"
#include "records/record_json.h"
#include "scan/pipeline.h"
#include "scan/scan_options.h"
#include "scan/second_opinion.h"

namespace py = pybind11;

namespace zorvek::python {

namespace {

// Lines waiting for Python at most; the scan waits while this many are.
constexpr std::size_t kMaxPendingLines = 4096;
// How often a wait for lines looks for a signal (Ctrl-C) to Python.
constexpr std::chrono::milliseconds kSignalPoll{100};

// An int from low to high; TypeError for what is no int (bool neither),
// ValueError for one out of range, however large.
std::uint64_t countOption(const py::handle& value, const char* name, std::uint64_t low,
                          std::uint64_t high) {
  if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value)) {
    throw py::type_error(std::string("scan() option ") + name + " must be an int");
  }
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0 || number < 0 || static_cast<std::uint64_t>(number) < low ||
      static_cast<std::uint64_t>(number) > high) {
    throw py::value_error(std::string("scan() option ") + name + " must be from " +
                          std::to_string(low) + " to " + std::to_string(high));
  }
  return static_cast<std::uint64_t>(number);
}

// True or False (an int too, as Python's own flags take it); TypeError otherwise.
bool flagOption(const py::handle& value, const std::string& name) {
  if (!py::isinstance<py::bool_>(value) && !py::isinstance<py::int_>(value)) {
    throw py::type_error("scan() option " + name + " must be True or False");
  }
  return PyObject_IsTrue(value.ptr()) == 1;
}

// Bytes or str (paths come as bytes from os.fsencode); an embedded NUL would
// cut the name short, so it is refused as open() refuses it.
std::string nameOption(const py::handle& value, const std::string& name) {
  if (!py::isinstance<py::bytes>(value) && !py::isinstance<py::str>(value)) {
    throw py::type_error("scan() option " + name + " must be a str or bytes");
  }
  auto text = value.cast<std::string>();
  if (text.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return text;
}

// The options of zorvek.scan(), named and checked as the command's options.
scan::ScanOptions scanOptions(std::vector<std::string> paths, const py::dict& given) {
  scan::ScanOptions options;
  for (const std::string& path : paths) {
    if (path.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  }
  options.paths = std::move(paths);
  constexpr auto kMax64 = std::numeric_limits<std::uint64_t>::max();
  constexpr auto kMax32 = std::numeric_limits<std::uint32_t>::max();
  for (const auto& [key, value] : given) {
    const auto name = key.cast<std::string>();
    if (name == "jobs") {
      options.jobs = static_cast<unsigned>(countOption(value, "jobs", 0, 4096));
    } else if (name == "follow") {
      options.walk.follow = flagOption(value, name);
    } else if (name == "exclude") {
      if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value)) {
        throw py::type_error("scan() option exclude must be a list of globs");
      }
      for (const py::handle glob : value) options.walk.excludes.push_back(nameOption(glob, name));
    } else if (name == "one_file_system") {
      options.walk.oneFileSystem = flagOption(value, name);
    } else if (name == "files_from") {
      if (!value.is_none()) options.filesFrom = nameOption(value, name);
    } else if (name == "null") {
      options.nullSeparated = flagOption(value, name);
    } else if (name == "hash") {
      options.hash = value.is_none() ? std::string() : nameOption(value, name);
      if (!options.hash.empty() && !scan::digestNamed(options.hash)) {
        throw py::value_error("scan() option hash must be \"sha256\", \"sha1\" or \"md5\"");
      }
    } else if (name == "inside") {
      options.inside = flagOption(value, name);
    } else if (name == "verify") {
      options.verify = flagOption(value, name);
    } else if (name == "second_opinion") {
      options.secondOpinion = flagOption(value, name);
      if (options.secondOpinion && !scan::SecondOpinion::available()) {
        throw py::value_error(
            "scan() option second_opinion needs libmagic, which this build lacks");
      }
    } else if (name == "max_depth") {
      options.insideOptions.maxDepth =
          static_cast<unsigned>(countOption(value, "max_depth", 1, 1000));
    } else if (name == "max_members") {
      options.insideOptions.maxMembers = countOption(value, "max_members", 1, kMax64);
    } else if (name == "max_records") {
      options.insideOptions.maxRecords = countOption(value, "max_records", 1, kMax64);
    } else if (name == "max_member_bytes") {
      options.insideOptions.maxMemberBytes = countOption(value, "max_member_bytes", 0, kMax64);
    } else if (name == "max_container_bytes") {
      options.insideOptions.maxContainerBytes =
          countOption(value, "max_container_bytes", 0, kMax64);
    } else if (name == "max_seconds") {
      if (!py::isinstance<py::float_>(value) && !py::isinstance<py::int_>(value)) {
        throw py::type_error("scan() option max_seconds must be a number");
      }
      const auto seconds = value.cast<double>();
      if (!(seconds > 0) || seconds > 1e9) {
        throw py::value_error("scan() option max_seconds must be more than 0");
      }
      options.insideOptions.maxTime =
          std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000)));
    } else if (name == "shard") {
      if (value.is_none()) continue;
      // (I, N) with 0 <= I <= N; (0, N) is (N, N), as the command takes 0/N.
      if (!py::isinstance<py::tuple>(value) && !py::isinstance<py::list>(value)) {
        throw py::type_error("scan() option shard must be a pair (I, N)");
      }
      const auto pair = py::reinterpret_borrow<py::sequence>(value);
      if (pair.size() != 2) throw py::value_error("scan() option shard must be a pair (I, N)");
      const auto count = countOption(pair[1], "shard count", 1, kMax32);
      const auto index = countOption(pair[0], "shard index", 0, count);
      options.walk.shard = {static_cast<std::uint32_t>(index == 0 ? count : index),
                            static_cast<std::uint32_t>(count)};
    } else {
      throw py::type_error("scan() got an unexpected keyword argument '" + name + "'");
    }
  }
  options.insideOptions.verify = options.verify;
  if (options.paths.empty() == !options.filesFrom) {
    throw py::value_error("scan() takes paths or files_from, one of them");
  }
  if (options.nullSeparated && !options.filesFrom) {
    throw py::value_error("scan() option null needs files_from");
  }
  return options;
}

/// One run of the scanner. runScan runs on a thread of its own and hands
/// each record's jsonl line to a bounded queue; Python takes the lines in
/// batches, waiting without the GIL, so files are read while Python works.
class ScanRun {
 public:
  ScanRun(std::vector<std::string> paths, const py::dict& options)
      : options_(scanOptions(std::move(paths), options)) {}

  ~ScanRun() {
    py::gil_scoped_release release;
    stopAndJoin();
  }

  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;

  /// The lines that have arrived (waiting for at least one); an empty list
  /// once the scan is done. Raises what the scan raised.
  py::list nextBatch() {
    if (!started_) start();
    std::vector<std::string> lines;
    bool done = false;
    while (true) {
      {
        py::gil_scoped_release release;
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kSignalPoll, [&] { return !pending_.empty() || done_; });
        lines.swap(pending_);
        done = done_;
      }
      changed_.notify_all();
      if (!lines.empty() || done) break;
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    if (lines.empty()) {
      {
        py::gil_scoped_release release;
        stopAndJoin();
      }
      if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
      if (!totals_.failure.empty()) {
        throw std::runtime_error(std::exchange(totals_.failure, std::string()));
      }
      if (totals_.argumentsFailed && !totals_.stopped) {
        const std::string what = totals_.argumentsError.empty()
                                     ? std::string("the list of paths could not be read")
                                     : totals_.argumentsError;
        totals_.argumentsFailed = false;  // raised once
        throw py::value_error("files_from: " + what);
      }
    }
    py::list batch;
    for (const std::string& line : lines) batch.append(py::bytes(line));
    return batch;
  }

  /// Stops the scan (after the record being handed over) and waits for it.
  void close() {
    py::gil_scoped_release release;
    stopAndJoin();
  }

 private:
  void start() {
    started_ = true;
    thread_ = std::thread([this] {
      try {
        totals_ = scan::runScan(
            options_, [this](const scan::Record& record) { return push(record); }, &stop_);
      } catch (...) {
        failure_ = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        done_ = true;
      }
      changed_.notify_all();
    });
  }

  bool push(const scan::Record& record) {
    std::string line;
    scan::appendJsonl(record, line);
    line.pop_back();  // the '\n'
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pending_.size() < kMaxPendingLines || stop_; });
    if (stop_) return false;
    const bool wasEmpty = pending_.empty();
    pending_.push_back(std::move(line));
    lock.unlock();
    if (wasEmpty) changed_.notify_all();
    return true;
  }

  void stopAndJoin() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  const scan::ScanOptions options_;
  bool started_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> pending_;  // guarded by mutex_
  bool done_ = false;                 // guarded by mutex_
  std::atomic<bool> stop_{false};
  // Written by the scan's thread before done_, read after it joined.
  scan::ScanTotals totals_;
  std::exception_ptr failure_;
};

}  // namespace

void bindScan(py::module_& module) {
  // scan()'s defaults, from the options' own: help(zorvek.scan) shows them.
  const scan::ScanOptions options;
  const scan::InsideOptions& inside = options.insideOptions;
  py::dict defaults;
  defaults["jobs"] = options.jobs;
  defaults["follow"] = options.walk.follow;
  defaults["one_file_system"] = options.walk.oneFileSystem;
  defaults["null"] = options.nullSeparated;
  defaults["inside"] = options.inside;
  defaults["max_depth"] = inside.maxDepth;
  defaults["max_members"] = inside.maxMembers;
  defaults["max_records"] = inside.maxRecords;
  defaults["max_member_bytes"] = inside.maxMemberBytes;
  defaults["max_container_bytes"] = inside.maxContainerBytes;
  defaults["max_seconds"] = static_cast<double>(inside.maxTime.count()) / 1000;
  defaults["verify"] = options.verify;
  defaults["second_opinion"] = options.secondOpinion;
  module.attr("_scan_defaults") = defaults;
  module.def(
      "walk_order_key", [](const std::string& path) { return py::bytes(scan::walkOrderKey(path)); },
      py::arg("path"),
      "A key of a record's raw path (bytes) whose order is the walk's: sorted by (arg, key), "
      "records are in the order zorvek-scan writes them.");

  py::class_<ScanRun>(module, "_Scan")
      .def(py::init<std::vector<std::string>, const py::dict&>(), py::arg("paths"),
           py::arg("options"))
      .def("next_batch", &ScanRun::nextBatch)
      .def("close", &ScanRun::close);
}

}  // namespace zorvek::python
