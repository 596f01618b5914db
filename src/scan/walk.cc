#include "scan/walk.h"

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "io/error_text.h"
#include "records/record.h"

namespace zorvek::scan {
namespace {

using Type = NodeInfo::Type;

// The listing of one directory ahead of the walk, made by a lister.
struct Listing {
  enum class State : std::uint8_t { Queued, Running, Done, TakenBack };
  std::string path;
  State state = State::Queued;  // under Listers::mutex_
  int error = 0;
  NodeInfo info;
  DirectoryListing entries;  // sorted
};

// The names in listings done ahead and not yet taken, at most: past it the
// listers wait for the walk, which may itself wait for slow readers, so
// that wide directories ahead do not pile up (about 7 MB of names).
constexpr std::size_t kNamesAhead = std::size_t{1} << 18;
// How often a lister that waits for the walk looks again: a listing the
// walk passes over without taking it is let go without a word.
constexpr auto kAheadPoll = std::chrono::milliseconds(10);

// Threads that list directories by their paths, in the order asked. The
// walk still opens each directory itself, relative to its parent, and takes
// a listing only when it is of the directory it opened (device and inode):
// a directory moved or replaced since is listed again by the walk.
class Listers {
 public:
  // `inodesOn`: the devices whose listings keep their inode numbers.
  Listers(Directories& directories, unsigned threads, std::vector<std::uint64_t> inodesOn)
      : directories_(directories), inodesOn_(std::move(inodesOn)) {
    try {
      for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      // Fewer listers, or none: the walk lists what they do not.
    }
  }
  ~Listers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Listers(const Listers&) = delete;
  Listers& operator=(const Listers&) = delete;

  [[nodiscard]] bool working() const { return !threads_.empty(); }

  // Asks for the listings of `paths`, in their order, before any asked
  // earlier: the walk is depth first, so the directories of the deepest
  // level are the ones it enters next.
  void ask(std::vector<std::shared_ptr<Listing>>& listings) {
    if (listings.empty()) return;
    unsigned wake = 0;
    {
      std::lock_guard lock(mutex_);
      queue_.insert(queue_.begin(), listings.begin(), listings.end());
      wake = std::min<unsigned>(idle_, static_cast<unsigned>(listings.size()));
    }
    // A busy lister comes back to the queue by itself.
    for (unsigned i = 0; i < wake; ++i) wake_.notify_one();
  }

  // The sorted entries of `listing` when it is of the directory `info`
  // names; false when the walk is to list it itself (not done yet, failed,
  // or of another directory).
  bool take(Listing& listing, const NodeInfo& info, DirectoryListing& entries) {
    std::lock_guard lock(mutex_);
    // One not done yet is not waited for: listing it here costs less than
    // sleeping until a lister is done with it.
    if (listing.state != Listing::State::Done) {
      listing.state = Listing::State::TakenBack;
      return false;
    }
    if (listing.error != 0 || listing.info.device != info.device ||
        listing.info.inode != info.inode) {
      return false;
    }
    entries = std::move(listing.entries);
    listing.entries.clear();
    if (waitingForRoom_) wake_.notify_all();
    return true;
  }

 private:
  // The names held by listings done and not yet taken (forgetting those
  // taken or let go).
  std::size_t namesAhead() {
    std::size_t names = 0;
    std::erase_if(done_, [&](const std::weak_ptr<Listing>& held) {
      const std::shared_ptr<Listing> listing = held.lock();
      if (listing == nullptr || listing->entries.empty()) return true;
      names += listing->entries.size();
      return false;
    });
    return names;
  }

  void run() {
    while (true) {
      std::shared_ptr<Listing> listing;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        while (!stopping_) {
          if (queue_.empty()) {
            wake_.wait(lock);
          } else if (namesAhead() >= kNamesAhead) {
            waitingForRoom_ = true;
            wake_.wait_for(lock, kAheadPoll);
            waitingForRoom_ = false;
          } else {
            break;
          }
        }
        --idle_;
        if (stopping_) return;
        listing = std::move(queue_.front());
        queue_.pop_front();
        if (listing->state == Listing::State::TakenBack) continue;
        listing->state = Listing::State::Running;
      }
      int fd = -1;
      int error = directories_.open(listing->path, fd, listing->info);
      if (error == 0) {
        listing->entries.keepInodes(
            std::find(inodesOn_.begin(), inodesOn_.end(), listing->info.device) != inodesOn_.end());
        error = directories_.list(fd, listing->entries);
        directories_.close(fd);
        if (error == 0) listing->entries.sort();
      }
      std::lock_guard lock(mutex_);
      listing->error = error;
      if (listing->state == Listing::State::Running) listing->state = Listing::State::Done;
      if (listing->state == Listing::State::Done && !listing->entries.empty()) {
        done_.push_back(listing);
      }
    }
  }

  Directories& directories_;
  const std::vector<std::uint64_t> inodesOn_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Listing>> queue_;
  std::vector<std::weak_ptr<Listing>> done_;  // listings done, perhaps taken since
  bool waitingForRoom_ = false;
  bool stopping_ = false;
  unsigned idle_ = 0;
  std::vector<std::thread> threads_;
};

// How many directories of one level are listed ahead of the walk.
constexpr std::size_t kListedAhead = 32;

// One directory on the current path: its sorted names and how far the walk
// has gone through them.
struct Level {
  std::string path;
  std::string name;  // in its parent, to open it again from there
  DirectoryListing entries;
  std::size_t next = 0;
  int fd = -1;  // -1 while closed
  NodeInfo info;
  // Listings asked for its directories ahead of the walk, by entry index.
  std::deque<std::pair<std::size_t, std::shared_ptr<Listing>>> ahead;
  std::size_t askedUpTo = 0;  // entries before this one were looked at
  // Entries of the directories entered from this one so far, and how many.
  std::size_t childEntries = 0;
  std::size_t children = 0;
};

// How many names ahead of the one it takes the walk asks to be fetched.
constexpr std::size_t kPrefetched = 16;

// A listing made ahead pays only for directories of more names than this on
// average among those entered from the same directory: asking for it costs
// the walk about as much as listing a few names itself.
constexpr std::size_t kWorthListing = 64;

std::string join(const std::string& directory, std::string_view name) {
  // As find prints it: "m" and "m/" both give "m/pub", "m//" gives "m//pub".
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// True when `path` lies below the directory `directory`.
bool isBelow(std::string_view directory, std::string_view path) {
  if (path.size() <= directory.size() || !path.starts_with(directory)) return false;
  return directory.ends_with('/') || path[directory.size()] == '/';
}

std::string failure(const char* what, int error) { return io::errorText(what, error); }

struct Identity {
  std::uint64_t device;
  std::uint64_t inode;
  bool operator==(const Identity&) const = default;
};

struct IdentityHash {
  std::size_t operator()(const Identity& id) const {
    return std::hash<std::uint64_t>{}(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
  }
};

}  // namespace

struct Walk::State {
  Arguments& arguments;
  WalkOptions options;
  std::unique_ptr<Directories> owned;
  Directories& directories;

  std::vector<Level> stack;
  std::uint32_t nextArg = 0;
  std::uint32_t arg = 0;
  std::uint64_t startDevice = 0;
  // -L only: every directory walked from the current starting path.
  std::unordered_set<Identity, IdentityHash> visited;
  // True while the items of the current starting path may still lie before
  // the resume position.
  bool beforeStart = false;
  // countOnly: the files counted as their directories were listed.
  std::uint64_t aside = 0;

  std::unique_ptr<Listers> listers;

  State(Arguments& a, WalkOptions o, std::unique_ptr<Directories> own, Directories& d)
      : arguments(a), options(std::move(o)), owned(std::move(own)), directories(d) {
    if (options.listAhead > 0) {
      std::vector<std::uint64_t> devices;
      for (const WalkOptions::FileId& file : options.skipFiles) devices.push_back(file.device);
      listers = std::make_unique<Listers>(directories, options.listAhead, std::move(devices));
      if (!listers->working()) listers.reset();
    }
  }

  // Asks the listers for the directories among the next entries of `level`
  // (those the listing already names as directories, and not excluded).
  void askAhead(Level& level) const {
    const std::size_t until = std::min(level.entries.size(), level.next + kListedAhead);
    std::vector<std::shared_ptr<Listing>> asked;
    for (std::size_t i = std::max(level.askedUpTo, level.next); i < until; ++i) {
      const char* name = level.entries.name(i);
      if (level.entries.type(i) != Type::Directory || excluded(name)) continue;
      auto listing = std::make_shared<Listing>();
      listing->path = join(level.path, name);
      level.ahead.emplace_back(i, listing);
      asked.push_back(std::move(listing));
    }
    level.askedUpTo = std::max(level.askedUpTo, until);
    listers->ask(asked);
  }

  // The listing asked for the entry `index` of `level`, if any.
  static std::shared_ptr<Listing> listingOf(Level& level, std::size_t index) {
    while (!level.ahead.empty() && level.ahead.front().first < index) level.ahead.pop_front();
    if (level.ahead.empty() || level.ahead.front().first != index) return nullptr;
    std::shared_ptr<Listing> listing = std::move(level.ahead.front().second);
    level.ahead.pop_front();
    return listing;
  }

  ~State() {
    for (Level& level : stack) closeLevel(level);
  }

  void closeLevel(Level& level) {
    if (level.fd >= 0) directories.close(level.fd);
    level.fd = -1;
  }

  bool excluded(const char* name) const {
    return std::any_of(
        options.excludes.begin(), options.excludes.end(),
        [&](const std::string& glob) { return ::fnmatch(glob.c_str(), name, 0) == 0; });
  }

  // Whether an item is yielded: not before the resume position, in the shard.
  bool offer(const std::string& path) {
    if (beforeStart) {
      if (walkOrderLess(path, options.startAt->path)) return false;
      beforeStart = false;  // everything after this one lies after the position too
    }
    return inShard(path, options.shard);
  }

  // A directory all of whose content lies before the resume position need
  // not be entered. Not with -L: which directories count as reached twice
  // depends on what was walked before, so everything is walked as it was.
  bool skipWhole(const std::string& path) const {
    return beforeStart && !options.follow && walkOrderLess(path, options.startAt->path) &&
           !isBelow(path, options.startAt->path);
  }

  // The listing's inode numbers serve only to pass over the files to skip:
  // a directory elsewhere than all of them need not keep them.
  bool inodesWanted(std::uint64_t device) const {
    return std::any_of(options.skipFiles.begin(), options.skipFiles.end(),
                       [&](const WalkOptions::FileId& file) { return file.device == device; });
  }

  bool skipped(std::uint64_t device, std::uint64_t inode) const {
    for (const WalkOptions::FileId& file : options.skipFiles) {
      if (inode != 0 && file.device == device && file.inode == inode) return true;
    }
    return false;
  }

  bool errorItem(WalkItem& item, const std::string& path, std::string error, bool missing) {
    item = WalkItem{};
    item.kind = WalkItem::Kind::Error;
    item.path = path;
    item.arg = arg;
    item.missing = missing;
    item.error = std::move(error);
    return offer(item.path);
  }

  bool fileItem(WalkItem& item, std::string path) {
    item = WalkItem{};
    item.kind = WalkItem::Kind::File;
    item.path = std::move(path);
    item.arg = arg;
    return offer(item.path);
  }

  // countOnly: whether the entry `name` of the directory being listed is to
  // be held. What step() would yield without asking the system more (a
  // regular file) is counted into `counted` instead, what it would pass over
  // is dropped: only directories and names it must look at are held.
  bool holdToCount(const std::string& directory, std::uint64_t device, std::string_view name,
                   Type type, std::uint64_t inode, std::uint64_t& counted) const {
    if (type == Type::Directory || type == Type::Unknown || (type == Type::Link && options.follow))
      return true;
    if (type != Type::Regular || skipped(device, inode)) return false;
    if (!options.excludes.empty() && excluded(std::string(name).c_str())) return false;
    if (beforeStart || options.shard.count > 1) {
      const std::string path = join(directory, name);
      if (beforeStart && walkOrderLess(path, options.startAt->path)) return false;
      if (!inShard(path, options.shard)) return false;
    }
    ++counted;
    return false;
  }

  // Lists an opened directory and puts it on the path; false (the directory
  // closed, `error` set) when it cannot be listed.
  bool push(const std::string& path, const std::string& name, int fd, const NodeInfo& info,
            std::string& error, Listing* listed = nullptr) {
    Level level{path, name, {}, 0, fd, info, {}, 0};
    if (listed == nullptr || !listers->take(*listed, info, level.entries)) {
      std::uint64_t counted = 0;
      if (options.countOnly) {
        level.entries.filter([&](std::string_view entry, Type type, std::uint64_t inode) {
          return holdToCount(path, info.device, entry, type, inode, counted);
        });
      }
      level.entries.keepInodes(inodesWanted(info.device));
      const int e = directories.list(fd, level.entries);
      level.entries.filter(nullptr);
      if (e != 0) {
        directories.close(fd);
        error = failure("readdir", e);
        return false;
      }
      aside += counted;  // a listing that failed midway counts nothing, as it yields nothing
      level.entries.sort();
    }
    stack.push_back(std::move(level));
    closeOutsideWindow(stack.size() - 1);
    return true;
  }

  // Keeps only the deepest levels open (and the starting directory): the
  // level that a descent to `deepest` moves out of the window is closed.
  void closeOutsideWindow(std::size_t deepest) {
    if (deepest > kWalkOpenDirectories) closeLevel(stack[deepest - kWalkOpenDirectories]);
  }

  // Opens the deepest level again when the walk comes back to it after its
  // descriptor was given up: step by step from the nearest open level.
  int reopenTop() {
    const std::size_t top = stack.size() - 1;
    std::size_t open = top;
    while (stack[open].fd < 0) --open;  // the starting directory is never closed
    for (std::size_t k = open + 1; k <= top; ++k) {
      int fd = -1;
      NodeInfo info;
      if (const int e =
              directories.openAt(stack[k - 1].fd, stack[k].name, options.follow, fd, info);
          e != 0)
        return e;
      if (info.device != stack[k].info.device || info.inode != stack[k].info.inode) {
        directories.close(fd);
        return ENOENT;  // not the directory the walk was in: it was moved or replaced
      }
      stack[k].fd = fd;
      // Only the window of the deepest levels stays open.
      if (k - 1 >= 1 && k - 1 + kWalkOpenDirectories <= top) closeLevel(stack[k - 1]);
    }
    return 0;
  }

  // The starting path: a file, a directory to walk, or an error.
  bool start(const std::string& path, WalkItem& item) {
    arg = nextArg++;
    beforeStart = false;
    if (options.startAt) {
      if (arg < options.startAt->arg) return false;
      beforeStart = arg == options.startAt->arg;
    }
    NodeInfo info;
    if (const int e = directories.stat(path, info); e != 0)
      return errorItem(item, path, failure("stat", e), e == ENOENT || e == ENOTDIR);
    if (info.type == Type::Regular) {
      return !skipped(info.device, info.inode) && fileItem(item, path);
    }
    // A FIFO, socket or device named as a PATH is answered as zorvek answers it.
    if (info.type != Type::Directory) return errorItem(item, path, "not a regular file", true);
    int fd = -1;
    if (const int e = directories.open(path, fd, info); e != 0)
      return errorItem(item, path, failure("opendir", e), false);
    startDevice = info.device;
    visited.clear();
    if (options.follow) visited.insert({info.device, info.inode});
    std::string error;
    if (!push(path, {}, fd, info, error)) return errorItem(item, path, std::move(error), false);
    return false;
  }

  // Enters the directory `name` of the deepest level.
  bool enter(const std::string& path, const std::string& name, WalkItem& item) {
    std::shared_ptr<Listing> listed;
    if (listers) {
      Level& top = stack.back();
      if (top.children > 0 && top.childEntries / top.children >= kWorthListing) askAhead(top);
      listed = listingOf(top, top.next - 1);
    }
    int fd = -1;
    NodeInfo info;
    if (const int e = directories.openAt(stack.back().fd, name, options.follow, fd, info); e != 0)
      return errorItem(item, path, failure("opendir", e), false);
    if ((options.oneFileSystem && info.device != startDevice) ||
        (options.follow && !visited.insert({info.device, info.inode}).second)) {
      directories.close(fd);
      return false;
    }
    std::string error;
    if (!push(path, name, fd, info, error, listed.get())) {
      return errorItem(item, path, std::move(error), false);
    }
    Level& parent = stack[stack.size() - 2];
    parent.childEntries += stack.back().entries.size();
    ++parent.children;
    return false;
  }

  bool step(WalkItem& item) {
    Level& top = stack.back();
    if (top.next == top.entries.size()) {
      closeLevel(top);
      stack.pop_back();
      return false;
    }
    const std::size_t index = top.next++;
    top.entries.prefetch(index + kPrefetched);
    const char* name = top.entries.name(index);
    if (excluded(name)) return false;
    Type type = top.entries.type(index);
    const bool needsStat = type == Type::Unknown || (type == Type::Link && options.follow);
    if (type == Type::Directory || needsStat) {
      // The parent could not be opened again (it was removed or replaced):
      // this entry cannot be reached. The error item takes the entry's path,
      // so items still leave in walk order.
      if (top.fd < 0) {
        if (const int e = reopenTop(); e != 0)
          return errorItem(item, join(top.path, name), failure("opendir", e), false);
      }
    }
    std::uint64_t device = top.info.device;
    std::uint64_t inode = top.entries.inode(index);
    if (needsStat) {
      NodeInfo info;
      // Gone since the listing, or a dangling link (with -L): skipped.
      if (directories.statAt(top.fd, name, options.follow, info) != 0) return false;
      type = info.type;
      device = info.device;
      inode = info.inode;
    }
    if (type == Type::Regular) {
      return !skipped(device, inode) && fileItem(item, join(top.path, name));
    }
    if (type != Type::Directory) return false;  // links (without -L), FIFOs, sockets, devices
    std::string path = join(top.path, name);
    if (skipWhole(path)) return false;
    return enter(path, name, item);
  }
};

Walk::Walk(Arguments& arguments, WalkOptions options) {
  auto owned = posixDirectories();
  Directories& directories = *owned;
  state_ = std::make_unique<State>(arguments, std::move(options), std::move(owned), directories);
}

Walk::Walk(Arguments& arguments, WalkOptions options, Directories& directories)
    : state_(std::make_unique<State>(arguments, std::move(options), nullptr, directories)) {}

Walk::~Walk() = default;

bool Walk::next(WalkItem& item) {
  State& s = *state_;
  while (true) {
    if (s.stack.empty()) {
      std::string path;
      if (!s.arguments.next(path)) return false;
      if (s.start(path, item)) return true;
    } else if (s.step(item)) {
      return true;
    }
  }
}

bool Walk::argumentsFailed() const { return state_->arguments.failed(); }

std::uint64_t Walk::countedAside() const { return state_->aside; }

}  // namespace zorvek::scan
