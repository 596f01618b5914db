#include "scan/pipeline.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "scan/arguments.h"
#include "scan/examine.h"
#include "scan/walk.h"

namespace zorvek::scan {

namespace {

// Files go from the walk to the readers in batches, so that a thread hands
// over work once per batch and not once per file.
constexpr std::size_t kBatchFiles = 32;
// How often the sink looks at `stop`, and at a walk that is slow to fill
// its batch, while it waits for the next batch.
constexpr auto kPoll = std::chrono::milliseconds(20);
// How long a stopped scan waits for its walk to end.
constexpr auto kWalkGrace = std::chrono::milliseconds(200);

// Remembers the last starting paths that the walk took from the list, so
// that an item can be told to be a starting path itself: that one is opened
// through a final symbolic link (as find -H does), every other one is not.
class StartingPaths final : public Arguments {
 public:
  explicit StartingPaths(Arguments& inner) : inner_(inner) {}

  bool next(std::string& path) override {
    if (!inner_.next(path)) return false;
    recent_[count_ % recent_.size()] = path;
    ++count_;
    return true;
  }
  bool failed() const override { return inner_.failed(); }
  std::string error() const override { return inner_.error(); }

  [[nodiscard]] bool isStart(const WalkItem& item) const {
    // The walk may take a few starting paths ahead of the items it yields.
    if (item.arg >= count_ || count_ - item.arg > recent_.size()) return false;
    return recent_[item.arg % recent_.size()] == item.path;
  }

 private:
  Arguments& inner_;
  std::array<std::string, 8> recent_;
  std::uint32_t count_ = 0;
};

struct Job {
  WalkItem item;
  bool start = false;
  std::vector<Record> records;
  // With a formatter: the records' lines, and where each record's end.
  std::string lines;
  std::vector<std::size_t> ends;
};

// One batch in flight. The walk fills a free slot; readers claim its jobs
// one at a time (several readers share a batch when there is no other work,
// so a batch of a few large files keeps them all busy); the sink hands the
// records over in sequence and frees the slot.
struct Slot {
  enum class State : std::uint8_t { Free, Queued, Done };
  State state = State::Free;
  std::uint64_t sequence = 0;
  std::vector<Job> jobs;
  std::size_t count = 0;
  std::atomic<std::size_t> claimed{0};
  std::atomic<std::size_t> finished{0};
  // Readers working on the slot; it is not filled again before they leave,
  // so a late claim can never take a job of the next batch.
  unsigned users = 0;
};

void count(const Record& record, ScanTotals& totals, ScanProgress* progress) {
  if (record.depth == 0) {
    ++totals.files;
    const std::uint64_t size = record.size.value_or(0);
    totals.bytes += size;
    if (progress != nullptr) {
      progress->done.fetch_add(1, std::memory_order_relaxed);
      progress->bytes.fetch_add(size, std::memory_order_relaxed);
    }
  } else {
    ++totals.members;
  }
  if (record.status == Status::Error) ++totals.errors;
}

bool stopAsked(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

unsigned readerCount(unsigned jobs) {
  if (jobs > 0) return jobs;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

// The walk, the readers and the window between them. Shared with the walk
// thread: a walk blocked in reading a list of paths from a terminal or a
// pipe cannot be woken, so a stopped scan leaves that thread behind (it ends
// at its next item) instead of waiting for it.
class Pipeline : public std::enable_shared_from_this<Pipeline> {
 public:
  Pipeline(const ScanOptions& options, std::unique_ptr<Arguments> arguments, unsigned readers,
           const LineFormatter& format, ScanProgress* progress)
      : options_(options),
        format_(format),
        readers_(readers),
        arguments_(std::move(arguments)),
        starts_(*arguments_),
        walk_(starts_, options_.walk),
        progress_(progress),
        slots_(std::max<std::size_t>(16, std::size_t{readers} * 4)) {}

  ScanTotals run(const ScanSink& sink, const std::atomic<bool>* stop) {
    ScanTotals totals;
    std::thread walker([self = shared_from_this()] { self->walkLoop(); });
    std::vector<std::thread> threads;
    threads.reserve(readers_);
    for (unsigned i = 0; i < readers_; ++i) threads.emplace_back([this] { readLoop(); });

    std::uint64_t next = 0;
    while (!totals.stopped) {
      Slot& slot = slots_[next % slots_.size()];
      {
        std::unique_lock lock(mutex_);
        const auto ready = [&] {
          return (slot.state == Slot::State::Done && slot.sequence == next) ||
                 (walkDone_ && next == batches_);
        };
        while (!ready() && !stopAsked(stop)) {
          showFound();
          lock.unlock();
          sealIfIdle();
          lock.lock();
          if (ready()) break;
          if (sink.waiting) {
            lock.unlock();
            const bool fine = sink.waiting();
            lock.lock();
            if (!fine) {
              totals.stopped = true;
              break;
            }
            if (ready()) break;
          }
          sinkWake_.wait_for(lock, kPoll);
        }
        if (totals.stopped) break;
        if (stopAsked(stop)) {
          totals.stopped = true;
          break;
        }
        if (slot.state != Slot::State::Done || slot.sequence != next) break;  // all handed over
      }
      showFound();
      for (std::size_t i = 0; i < slot.count && !totals.stopped; ++i) {
        const Job& job = slot.jobs[i];
        for (std::size_t k = 0; k < job.records.size(); ++k) {
          const Record& record = job.records[k];
          count(record, totals, progress_);
          std::string_view lines;
          if (format_) {
            const std::size_t from = k == 0 ? 0 : job.ends[k - 1];
            lines = std::string_view(job.lines).substr(from, job.ends[k] - from);
          }
          if (!sink.take(record, lines) || stopAsked(stop)) {
            totals.stopped = true;
            break;
          }
        }
      }
      {
        std::lock_guard lock(mutex_);
        slot.state = Slot::State::Free;
        ++next;
      }
      walkWake_.notify_one();
    }

    showFound();
    {
      std::lock_guard lock(mutex_);
      stopping_.store(true, std::memory_order_relaxed);
    }
    walkWake_.notify_all();
    readWake_.notify_all();
    for (std::thread& thread : threads) thread.join();
    bool walked = false;
    {
      std::unique_lock lock(mutex_);
      walked = walkEnded_.wait_for(lock, kWalkGrace, [&] { return walkDone_; });
      totals.argumentsFailed = argumentsFailed_;
      if (argumentsFailed_) totals.argumentsError = argumentsError_;
    }
    if (walked) {
      walker.join();
    } else {
      walker.detach();
    }
    return totals;
  }

 private:
  void showFound() {
    if (progress_ != nullptr) {
      progress_->found.store(found_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
  }

  void walkLoop() {
    WalkItem item;
    while (!stopping() && walk_.next(item)) {
      found_.fetch_add(1, std::memory_order_relaxed);
      const bool start = starts_.isStart(item);
      std::unique_lock fill(fillMutex_);
      if (filling_ == nullptr) {
        fill.unlock();
        Slot* slot = freeSlot();
        if (slot == nullptr) break;  // stopping
        fill.lock();
        filling_ = slot;
      }
      Slot& slot = *filling_;
      if (slot.jobs.size() == slot.count) slot.jobs.emplace_back();
      Job& job = slot.jobs[slot.count++];
      job.item = std::move(item);
      job.start = start;
      if (slot.count == kBatchFiles) seal();
    }
    {
      std::lock_guard fill(fillMutex_);
      if (filling_ != nullptr) seal();
    }
    const bool failed = walk_.argumentsFailed();
    {
      std::lock_guard lock(mutex_);
      argumentsFailed_ = failed;
      if (failed) argumentsError_ = starts_.error();
      batches_ = sequence_;
      walkDone_ = true;
    }
    readWake_.notify_all();
    sinkWake_.notify_one();
    walkEnded_.notify_all();
  }

  // The slot for the next batch, once the sink has handed over what it held
  // and no reader is in it; nullptr when the scan stops.
  Slot* freeSlot() {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[sequence_ % slots_.size()];
    walkWake_.wait(
        lock, [&] { return (slot.state == Slot::State::Free && slot.users == 0) || stopping(); });
    if (stopping()) return nullptr;
    slot.sequence = sequence_++;
    slot.count = 0;
    slot.claimed.store(0, std::memory_order_relaxed);
    slot.finished.store(0, std::memory_order_relaxed);
    return &slot;
  }

  // Hands the batch being filled to the readers. Called with fillMutex_ held.
  void seal() {
    {
      std::lock_guard lock(mutex_);
      filling_->state = Slot::State::Queued;
      queue_.push_back(filling_);
    }
    filling_ = nullptr;
    readWake_.notify_one();
  }

  // When every reader waits and no batch is queued, the batch being filled
  // goes to them as it is: a walk that is slow to reach its next file (a
  // list read from a pipe, a slow file system) must not hold back the
  // records of the files it has reached. A fast walk fills its batches.
  void sealIfIdle() {
    if (idle_.load(std::memory_order_relaxed) != readers_) return;
    std::lock_guard fill(fillMutex_);
    if (filling_ == nullptr || filling_->count == 0) return;
    {
      std::lock_guard lock(mutex_);
      if (!queue_.empty()) return;
    }
    seal();
  }

  void readLoop() {
    Examiner examiner(options_, systemFileCalls(), &stopping_);
    while (true) {
      Slot* slot = nullptr;
      bool wakeHelpers = false;
      {
        std::unique_lock lock(mutex_);
        idle_.fetch_add(1, std::memory_order_relaxed);
        readWake_.wait(
            lock, [&] { return !queue_.empty() || !active_.empty() || walkDone_ || stopping(); });
        idle_.fetch_sub(1, std::memory_order_relaxed);
        if (stopping()) return;
        if (!queue_.empty()) {
          slot = queue_.front();
          queue_.pop_front();
          active_.push_back(slot);
          ++slot->users;
          // Readers with nothing else to do help with this batch.
          wakeHelpers = queue_.empty() && idle_.load(std::memory_order_relaxed) > 0;
        } else if (!active_.empty()) {
          slot = active_.front();
          ++slot->users;
        } else {
          return;  // the walk is done and every batch taken
        }
      }
      if (wakeHelpers) readWake_.notify_all();
      work(*slot, examiner);
    }
  }

  // Examines the jobs of `slot` that no other reader has claimed.
  void work(Slot& slot, Examiner& examiner) {
    while (true) {
      const std::size_t i = slot.claimed.fetch_add(1, std::memory_order_relaxed);
      if (i >= slot.count) break;
      Job& job = slot.jobs[i];
      job.records.clear();
      if (!stopping()) examiner.examine(std::move(job.item), job.start, job.records);
      if (format_) {
        job.lines.clear();
        job.ends.clear();
        for (const Record& record : job.records) {
          format_(record, job.lines);
          job.ends.push_back(job.lines.size());
        }
      }
      if (slot.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == slot.count) {
        {
          std::lock_guard lock(mutex_);
          slot.state = Slot::State::Done;
        }
        sinkWake_.notify_one();
      }
    }
    // Every job is claimed: nothing left here for a helper.
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      const auto it = std::find(active_.begin(), active_.end(), &slot);
      if (it != active_.end()) active_.erase(it);
      last = --slot.users == 0;
    }
    if (last) walkWake_.notify_one();
  }

  [[nodiscard]] bool stopping() const { return stopping_.load(std::memory_order_relaxed); }

  const ScanOptions options_;
  const LineFormatter format_;
  const unsigned readers_;
  std::unique_ptr<Arguments> arguments_;
  StartingPaths starts_;
  Walk walk_;
  ScanProgress* progress_;  // touched on the sink's thread only
  std::atomic<std::uint64_t> found_{0};

  std::mutex mutex_;
  std::condition_variable walkWake_;  // a slot became free
  std::condition_variable readWake_;  // a batch was queued
  std::condition_variable sinkWake_;  // a batch is done
  std::condition_variable walkEnded_;
  std::vector<Slot> slots_;
  std::deque<Slot*> queue_;    // batches no reader has taken yet
  std::vector<Slot*> active_;  // taken batches with jobs not yet claimed
  std::atomic<unsigned> idle_{0};
  std::atomic<bool> stopping_{false};
  bool walkDone_ = false;
  std::uint64_t batches_ = 0;   // with walkDone_: how many were sealed
  std::uint64_t sequence_ = 0;  // the next batch's number (under mutex_)
  std::mutex fillMutex_;        // the walk's batch being filled
  Slot* filling_ = nullptr;
  bool argumentsFailed_ = false;
  std::string argumentsError_;
};

}  // namespace

ScanTotals runScan(const ScanOptions& options, const ScanSink& sink, const std::atomic<bool>* stop,
                   ScanProgress* progress) {
  std::unique_ptr<Arguments> arguments;
  if (options.filesFrom) {
    std::string error;
    arguments = argumentsFromFile(*options.filesFrom, options.nullSeparated, error);
    if (arguments == nullptr) {
      ScanTotals totals;
      totals.argumentsFailed = true;
      totals.argumentsError = error;
      return totals;
    }
  } else {
    arguments = argumentsFromList(options.paths);
  }
  const auto pipeline = std::make_shared<Pipeline>(
      options, std::move(arguments), readerCount(options.jobs), sink.format, progress);
  return pipeline->run(sink, stop);
}

ScanTotals runScan(const ScanOptions& options, const std::function<bool(const Record&)>& sink,
                   const std::atomic<bool>* stop, ScanProgress* progress) {
  ScanSink records;
  records.take = [&](const Record& record, std::string_view) { return sink(record); };
  return runScan(options, records, stop, progress);
}

}  // namespace zorvek::scan
