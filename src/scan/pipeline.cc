#include "scan/pipeline.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "io/error_text.h"
#include "scan/arguments.h"
#include "scan/examine.h"
#include "scan/held_records.h"
#include "scan/thread.h"
#include "scan/walk.h"

namespace zorvek::scan {

namespace {

// Files go from the walk to the readers in batches, so that a thread hands
// over work once per batch and not once per file.
constexpr std::size_t kBatchFiles = 32;
// Batches in flight at most: enough for readers far more than the CPUs
// (a slow disk), without a window that outgrows the memory of the rest.
constexpr std::size_t kMostBatches = 256;
// A reader wakes another to share its batch only when each of them then
// has at least this many files of it: a wake costs about as much as a file.
constexpr std::size_t kHelperFiles = 12;
// How often the sink looks at `stop`, and at a walk that is slow to fill
// its batch, while it waits for the next records.
constexpr auto kPoll = std::chrono::milliseconds(20);
// How long the sink waits for a file before it writes out what it has.
constexpr auto kGrace = std::chrono::milliseconds(2);
// Member records waiting for their file go to the temporary file in blocks
// of about this size.
constexpr std::size_t kSpillBlock = std::size_t{256} << 10;
// What a job may keep of its buffers for the next file.
constexpr std::size_t kKeptBytes = 256;
// Descriptors kept for everything but the readers: standard streams, the
// output, the walk's open directories, the temporary file.
constexpr rlim_t kOtherDescriptors = 64;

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
  void stop() override { inner_.stop(); }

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

// A region of the temporary file.
struct Region {
  std::uint64_t offset = 0;
  std::size_t size = 0;
};

// One file on disk on its way from the walk to the sink: its record, and
// with --inside its members' records in walk order (those that fit the
// memory allowed in memory, formatted; the rest in the temporary file, then
// any the temporary file could not take).
struct Job {
  WalkItem item;
  bool start = false;
  Record record;
  std::string recordLines;
  std::vector<Record> members;
  std::string memberLines;
  std::vector<std::size_t> memberEnds;
  std::vector<Region> spilled;
  std::string pending;
  std::int64_t heldBytes = 0;  // counted against ScanOptions::heldBytes
  // Set by the reader once all of the above is final.
  std::atomic<bool> done{false};

  void clear() {
    // A container's records do not stay with the slot after it: with 8,192
    // jobs in flight, even a little room kept by each for the members it
    // once held adds up to more than the records held at any one time.
    // Swapped with empty ones: assigning `{}` assigns an empty list, and an
    // empty string moved in is copied, both into the room already there.
    if (members.capacity() != 0 || memberLines.capacity() > kKeptBytes ||
        pending.capacity() > kKeptBytes) {
      std::vector<Record>().swap(members);
      std::string().swap(memberLines);
      std::vector<std::size_t>().swap(memberEnds);
      std::string().swap(pending);
    }
    members.clear();
    memberLines.clear();
    memberEnds.clear();
    spilled.clear();
    pending.clear();
    heldBytes = 0;
  }
};

// One batch in flight. The walk fills a free slot; readers claim its jobs
// one at a time (several readers share a batch when there is no other work,
// so a batch of a few large files keeps them all busy); the sink hands each
// job's records over as soon as it and the jobs before it are done, and
// frees the slot after the last.
struct Slot {
  enum class State : std::uint8_t { Free, Queued };
  State state = State::Free;
  std::uint64_t sequence = 0;
  std::array<Job, kBatchFiles> jobs;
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

// Each reader holds one file open at a time: the readers fit the limit on
// open descriptors (raised to its hard limit when they need it), or there
// are fewer of them, so that no file fails with "Too many open files".
unsigned fitDescriptors(unsigned readers) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return readers;
  const rlim_t wanted = rlim_t{readers} + kOtherDescriptors;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return readers;
  const rlim_t room = limit.rlim_cur > kOtherDescriptors ? limit.rlim_cur - kOtherDescriptors : 1;
  return static_cast<unsigned>(std::max<rlim_t>(1, room));
}

// Threads that list the directories ahead of the walk: the walk's own work
// is then mostly handing the names on.
constexpr unsigned kListers = 3;

WalkOptions listingAhead(WalkOptions options) {
  options.listAhead = kListers;
  return options;
}

// An estimate of the memory a held record takes, formatted.
std::int64_t footprint(const Record& record, std::size_t lines) {
  return static_cast<std::int64_t>(sizeof(Record) + record.path.size() + record.container.size() +
                                   record.member.size() + record.basis.size() +
                                   record.warning.size() + record.error.size() +
                                   record.evidenceDetail.size() + lines);
}

// The walk, the readers and the window between them.
class Pipeline {
 public:
  Pipeline(const ScanOptions& options, std::unique_ptr<Arguments> arguments, unsigned readers,
           const LineFormatter& format, ScanProgress* progress)
      : options_(options),
        format_(format),
        readers_(readers),
        arguments_(std::move(arguments)),
        starts_(*arguments_),
        walk_(starts_, listingAhead(options_.walk)),
        progress_(progress),
        slots_(std::clamp<std::size_t>(std::size_t{readers} * 4, 16, kMostBatches)) {
    // Before any reader starts: its descriptor is then in each one's table.
    if (options_.inside) spill_ = std::make_unique<SpillFile>();
  }

  ScanTotals run(const ScanSink& sink, const std::atomic<bool>* stop) {
    ScanTotals totals;
    std::vector<Thread> readers(readers_);
    Thread walker;
    Thread counter;
    if (std::unique_ptr<Arguments> list = listAgain(); list != nullptr) {
      // Without a count the scan goes on as well: the display then has no total.
      [[maybe_unused]] const int error = counter.start(
          [this, list = std::shared_ptr<Arguments>(std::move(list))] { countLoop(*list); },
          kWalkStack);
    }
    if (const int error = startThreads(readers, walker); error != 0) {
      totals.failure = io::errorText("cannot start a thread", error);
    } else {
      handOut(sink, stop, totals);
    }
    showFound();
    // A count ends before the scan it is ahead of; a stopped scan stops it.
    if (totals.stopped || !totals.failure.empty()) stopCount_.store(true);
    finish(readers, walker, totals);
    counter.join();
    return totals;
  }

  // The starting paths once more, for the count ahead; nullptr when no
  // count is asked for or the list cannot be read twice.
  std::unique_ptr<Arguments> listAgain() const {
    if (progress_ == nullptr || !progress_->countAhead) return nullptr;
    if (!options_.filesFrom) return argumentsFromList(options_.paths);
    struct stat st {};
    if (*options_.filesFrom == "-" || ::stat(options_.filesFrom->c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
      return nullptr;
    }
    std::string error;
    return argumentsFromFile(*options_.filesFrom, options_.nullSeparated, error);
  }

  // Lists what the scan will reach, without reading it, for the display.
  void countLoop(Arguments& list) {
    progress_->count.store(ScanProgress::Count::Counting);
    WalkOptions counting = options_.walk;
    counting.countOnly = true;
    Walk walk(list, std::move(counting));
    WalkItem item;
    std::uint64_t items = 0;
    while (!stopCount_.load(std::memory_order_relaxed) && walk.next(item)) {
      if (++items % 256 == 0) {
        progress_->total.store(items + walk.countedAside(), std::memory_order_relaxed);
      }
    }
    if (stopCount_.load()) return;
    progress_->total.store(items + walk.countedAside(), std::memory_order_relaxed);
    progress_->count.store(ScanProgress::Count::Counted);
  }

 private:
  // The readers, then the walk; 0, or the error number of the first thread
  // that could not start.
  int startThreads(std::vector<Thread>& readers, Thread& walker) {
    // The walk first: it lists the first directory while the readers are
    // being started (a tenth of a millisecond each).
    if (const int error = walker.start([this] { walkLoop(); }, kWalkStack); error != 0) {
      return error;
    }
    for (Thread& reader : readers) {
      if (const int error = reader.start([this] { readLoop(); }, kReaderStack); error != 0) {
        return error;
      }
    }
    return 0;
  }

  // Hands every record to the sink in walk order, until the walk's end, a
  // stop, or a failure.
  void handOut(const ScanSink& sink, const std::atomic<bool>* stop, ScanTotals& totals) {
    for (std::uint64_t next = 0; !totals.stopped && totals.failure.empty(); ++next) {
      Slot* slot = awaitBatch(next, sink, stop, totals);
      if (slot == nullptr) return;
      showFound();
      for (std::size_t i = 0; i < slot->count && !totals.stopped && totals.failure.empty(); ++i) {
        Job& job = slot->jobs[i];
        if (!awaitJob(job, sink, stop, totals)) break;
        handJob(job, sink, stop, totals);
      }
      {
        Lock lock(mutex_);
        slot->state = Slot::State::Free;
      }
      walkWake_.notify_one();
    }
  }

  // The batch numbered `next` once it is sealed; nullptr at the walk's end
  // (every batch handed over) or when the scan stops.
  Slot* awaitBatch(std::uint64_t next, const ScanSink& sink, const std::atomic<bool>* stop,
                   ScanTotals& totals) {
    Slot& slot = slots_[next % slots_.size()];
    Lock lock(mutex_);
    while (!(slot.state == Slot::State::Queued && slot.sequence == next)) {
      if (walkDone_ && next == batches_) return nullptr;
      if (stopAsked(stop)) {
        totals.stopped = true;
        return nullptr;
      }
      showFound();
      lock.unlock();
      sealIfIdle();
      const bool fine = !sink.waiting || sink.waiting();
      lock.lock();
      if (!fine) {
        totals.stopped = true;
        return nullptr;
      }
      if (slot.state == Slot::State::Queued && slot.sequence == next) break;
      nudgeReaders();
      lock.waitFor(sinkWake_, kPoll);
    }
    return &slot;
  }

  // False when the scan stops before `job` is done.
  bool awaitJob(Job& job, const ScanSink& sink, const std::atomic<bool>* stop, ScanTotals& totals) {
    // The readers wake the sink when a batch is done; only for a file that
    // takes longer than kGrace does the sink ask to be woken for that file
    // alone (a wake for every file would cost more than the file).
    if (job.done.load(std::memory_order_acquire)) return true;
    Lock lock(mutex_);
    nudgeReaders();
    if (!job.done.load()) lock.waitFor(sinkWake_, kGrace);
    if (!job.done.load()) awaited_.store(&job);
    while (!job.done.load()) {
      if (stopAsked(stop)) {
        totals.stopped = true;
        break;
      }
      showFound();
      lock.unlock();
      // What is taken goes out while the file is read.
      const bool fine = !sink.waiting || sink.waiting();
      lock.lock();
      if (!fine) {
        totals.stopped = true;
        break;
      }
      nudgeReaders();
      if (!job.done.load()) lock.waitFor(sinkWake_, kPoll);
    }
    awaited_.store(nullptr);
    return !totals.stopped && job.done.load(std::memory_order_acquire);
  }

  // Hands over the records of one done job: its own, then its members'.
  void handJob(Job& job, const ScanSink& sink, const std::atomic<bool>* stop, ScanTotals& totals) {
    const auto take = [&](const Record& record, std::string_view lines) {
      count(record, totals, progress_);
      if (!sink.take(record, lines) || stopAsked(stop)) totals.stopped = true;
      return !totals.stopped;
    };
    bool going = take(job.record, job.recordLines);
    for (std::size_t k = 0; going && k < job.members.size(); ++k) {
      const std::size_t from = k == 0 ? 0 : job.memberEnds[k - 1];
      going = take(job.members[k],
                   std::string_view(job.memberLines).substr(from, job.memberEnds[k] - from));
    }
    std::string bytes;
    std::string lines;
    Record member;
    for (const Region& region : job.spilled) {
      if (going) {
        std::string error;
        if (!spill_->read(region.offset, region.size, bytes, error)) {
          totals.failure = "cannot read back member records: " + error;
          going = false;
        }
        going = going && handHeld(bytes, member, lines, take, totals);
      }
      spill_->release(region.offset, region.size);
    }
    if (going) handHeld(job.pending, member, lines, take, totals);
    held_.fetch_sub(job.heldBytes, std::memory_order_relaxed);
    job.clear();
  }

  template <typename Take>
  bool handHeld(std::string_view bytes, Record& member, std::string& lines, const Take& take,
                ScanTotals& totals) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      if (!takeHeld(bytes, at, member)) {
        totals.failure = "cannot read back member records: damaged";
        return false;
      }
      lines.clear();
      if (format_) format_(member, lines);
      if (!take(member, lines)) return false;
    }
    return true;
  }

  // Stops the threads and joins them (the walk once its list lets go).
  void finish(std::vector<Thread>& readers, Thread& walker, ScanTotals& totals) {
    {
      Lock lock(mutex_);
      stopping_.store(true, std::memory_order_relaxed);
    }
    walkWake_.notify_all();
    readWake_.notify_all();
    for (Thread& reader : readers) reader.join();
    starts_.stop();
    walker.join();
    Lock lock(mutex_);
    totals.argumentsFailed = argumentsFailed_;
    if (argumentsFailed_) totals.argumentsError = argumentsError_;
  }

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
      Lock fill(fillMutex_);
      if (filling_ == nullptr) {
        fill.unlock();
        Slot* slot = freeSlot();
        if (slot == nullptr) break;  // stopping
        fill.lock();
        filling_ = slot;
      }
      Slot& slot = *filling_;
      Job& job = slot.jobs[slot.count++];
      job.item = std::move(item);
      job.start = start;
      job.done.store(false, std::memory_order_relaxed);
      if (slot.count == kBatchFiles) seal();
    }
    {
      Lock fill(fillMutex_);
      if (filling_ != nullptr) seal();
    }
    const bool failed = walk_.argumentsFailed();
    {
      Lock lock(mutex_);
      argumentsFailed_ = failed;
      if (failed) argumentsError_ = starts_.error();
      batches_ = sequence_;
      walkDone_ = true;
    }
    readWake_.notify_all();
    sinkWake_.notify_one();
  }

  // The slot for the next batch, once the sink has handed over what it held
  // and no reader is in it; nullptr when the scan stops.
  Slot* freeSlot() {
    Lock lock(mutex_);
    Slot& slot = slots_[sequence_ % slots_.size()];
    while (!(slot.state == Slot::State::Free && slot.users == 0) && !stopping()) {
      lock.wait(walkWake_);
    }
    if (stopping()) return nullptr;
    slot.sequence = sequence_++;
    slot.count = 0;
    slot.claimed.store(0, std::memory_order_relaxed);
    slot.finished.store(0, std::memory_order_relaxed);
    return &slot;
  }

  // Hands the batch being filled to the readers.
  // The walk wakes a reader only when the batches queued outnumber the
  // readers at work: one at work comes back to the queue by itself, and
  // waking another costs the walk, which is the one thread every file
  // waits for, more than listing a directory. The sink is not woken either:
  // it needs a batch only once a job of it is done, and the reader that
  // finishes one wakes it.
  void seal() ZORVEK_REQUIRES(fillMutex_) {
    bool wake = false;
    {
      Lock lock(mutex_);
      filling_->state = Slot::State::Queued;
      queue_.push_back(filling_);
      const unsigned idle = idle_.load(std::memory_order_relaxed);
      wake = idle > 0 && queue_.size() > readers_ - idle;
    }
    filling_ = nullptr;
    if (wake) readWake_.notify_one();
  }

  // Called by the sink before it waits: a batch that sits queued while
  // readers wait (the one at work is on a slow file) is given to one of them.
  void nudgeReaders() ZORVEK_REQUIRES(mutex_) {
    if (!queue_.empty() && idle_.load(std::memory_order_relaxed) > 0) readWake_.notify_one();
  }

  // When every reader waits and no batch is queued, the batch being filled
  // goes to them as it is: a walk that is slow to reach its next file (a
  // list read from a pipe, a slow file system) must not hold back the
  // records of the files it has reached. A fast walk fills its batches.
  void sealIfIdle() {
    if (idle_.load(std::memory_order_relaxed) != readers_) return;
    Lock fill(fillMutex_);
    if (filling_ == nullptr || filling_->count == 0) return;
    {
      Lock lock(mutex_);
      if (!queue_.empty()) return;
    }
    seal();
  }

  // The next batch with jobs to claim, or nullptr when there is none left.
  // One reader at a time is woken: a reader that finds more work than it
  // can take wakes the next (never the whole herd at once).
  Slot* takeBatch() {
    bool wakeNext = false;
    Slot* slot = nullptr;
    {
      Lock lock(mutex_);
      idle_.fetch_add(1, std::memory_order_relaxed);
      while (queue_.empty() && active_.empty() && !walkDone_ && !stopping()) lock.wait(readWake_);
      idle_.fetch_sub(1, std::memory_order_relaxed);
      if (stopping()) return nullptr;
      if (!queue_.empty()) {
        slot = queue_.front();
        queue_.pop_front();
        active_.push_back(slot);
      } else if (!active_.empty()) {
        slot = active_.front();
      } else {
        return nullptr;  // the walk is done and every batch taken
      }
      ++slot->users;
      const std::size_t left = slot->count - std::min(slot->count, slot->claimed.load());
      // Another reader is worth waking for a queued batch, or for a batch
      // with enough left that each of its readers has kHelperFiles.
      wakeNext = (!queue_.empty() || left >= kHelperFiles * slot->users) &&
                 idle_.load(std::memory_order_relaxed) > 0;
    }
    if (wakeNext) readWake_.notify_one();
    return slot;
  }

  void readLoop() {
    // A table of descriptors of its own: the opens and closes of the readers
    // then do not queue for one lock. Without it (refused), they share one.
    [[maybe_unused]] const int own = ::unshare(CLONE_FILES);
    Examiner examiner(options_, systemFileCalls(), &stopping_);
    while (Slot* slot = takeBatch()) work(*slot, examiner);
  }

  // Where a reader puts the member records of its job.
  class Members final : public MemberSink {
   public:
    Members(Pipeline& pipeline, Job& job) : pipeline_(pipeline), job_(job) {}

    void take(Record&& member) override {
      if (!spilling_) {
        std::string& lines = job_.memberLines;
        const std::size_t before = lines.size();
        if (pipeline_.format_) pipeline_.format_(member, lines);
        const std::int64_t bytes = footprint(member, lines.size() - before);
        const std::int64_t held =
            pipeline_.held_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        job_.heldBytes += bytes;
        job_.memberEnds.push_back(lines.size());
        job_.members.push_back(std::move(member));
        // Past the memory allowed, the rest of this file's members wait on
        // disk (a temporary file that cannot take them keeps them here).
        spilling_ = held > static_cast<std::int64_t>(pipeline_.options_.heldBytes) &&
                    pipeline_.spill_ != nullptr && pipeline_.spill_->usable();
        return;
      }
      appendHeld(member, job_.pending);
      if (job_.pending.size() >= kSpillBlock) writeOut();
    }

    void writeOut() {
      if (job_.pending.empty() || failed_) return;
      Region region;
      region.size = job_.pending.size();
      if (!pipeline_.spill_->append(job_.pending, region.offset)) {
        failed_ = true;
        return;
      }
      job_.spilled.push_back(region);
      job_.pending.clear();
    }

   private:
    Pipeline& pipeline_;
    Job& job_;
    bool spilling_ = false;
    bool failed_ = false;
  };

  // Examines the jobs of `slot` that no other reader has claimed.
  void work(Slot& slot, Examiner& examiner) {
    while (true) {
      const std::size_t i = slot.claimed.fetch_add(1, std::memory_order_relaxed);
      if (i >= slot.count) break;
      Job& job = slot.jobs[i];
      job.clear();
      job.recordLines.clear();
      if (!stopping()) {
        Members members(*this, job);
        examiner.examine(std::move(job.item), job.start, job.record, members);
        members.writeOut();
      } else {
        job.record = Record{};
      }
      if (format_) format_(job.record, job.recordLines);
      job.done.store(true);
      const bool batchDone = slot.finished.fetch_add(1) + 1 == slot.count;
      if (batchDone || awaited_.load() == &job) {
        { Lock lock(mutex_); }
        sinkWake_.notify_one();
      }
    }
    // Every job is claimed: nothing left here for a helper.
    bool last = false;
    {
      Lock lock(mutex_);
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
  ScanProgress* progress_;  // found, done and bytes: touched on the sink's thread only
  std::atomic<std::uint64_t> found_{0};
  std::unique_ptr<SpillFile> spill_;
  std::atomic<std::int64_t> held_{0};  // bytes of member records held in memory
  std::atomic<Job*> awaited_{nullptr};
  std::atomic<bool> stopCount_{false};  // the job the sink waits for

  Mutex mutex_;
  std::condition_variable walkWake_;  // a slot became free
  std::condition_variable readWake_;  // a batch was queued
  std::condition_variable sinkWake_;  // a batch was sealed, a job is done
  std::vector<Slot> slots_;
  std::deque<Slot*> queue_ ZORVEK_GUARDED_BY(mutex_);    // batches no reader has taken yet
  std::vector<Slot*> active_ ZORVEK_GUARDED_BY(mutex_);  // taken, with jobs not yet claimed
  std::atomic<unsigned> idle_{0};
  std::atomic<bool> stopping_{false};
  bool walkDone_ ZORVEK_GUARDED_BY(mutex_) = false;
  std::uint64_t batches_ ZORVEK_GUARDED_BY(mutex_) = 0;   // with walkDone_: how many were sealed
  std::uint64_t sequence_ ZORVEK_GUARDED_BY(mutex_) = 0;  // the next batch's number
  Mutex fillMutex_;                                       // the walk's batch being filled
  Slot* filling_ ZORVEK_GUARDED_BY(fillMutex_) = nullptr;
  bool argumentsFailed_ ZORVEK_GUARDED_BY(mutex_) = false;
  std::string argumentsError_ ZORVEK_GUARDED_BY(mutex_);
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
  Pipeline pipeline(options, std::move(arguments), fitDescriptors(readerCount(options.jobs)),
                    sink.format, progress);
  return pipeline.run(sink, stop);
}

ScanTotals runScan(const ScanOptions& options, const std::function<bool(const Record&)>& sink,
                   const std::atomic<bool>* stop, ScanProgress* progress) {
  ScanSink records;
  records.take = [&](const Record& record, std::string_view) { return sink(record); };
  return runScan(options, records, stop, progress);
}

}  // namespace zorvek::scan
