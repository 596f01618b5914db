// The parallel floor for zorvek-scan: walks each directory tree (one thread,
// no sorting, no status query: the listing's own d_type) while THREADS
// readers take the found files in turn, and for each opens it, reads up to
// 17,408 bytes and closes it. Nothing else: no record, no output but the
// count at the end. zorvek-scan over the same trees cannot be faster.
// With --own-table each reader first takes a table of descriptors of its
// own (unshare(CLONE_FILES)), so that the opens and closes of the readers
// do not queue for the one lock of a shared table: the lower floor.
//
//   parallel_floor [--own-table] THREADS DIR...

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kSample = 17408;
constexpr std::size_t kBatch = 256;

class Queue {
 public:
  void push(std::vector<std::string>& batch) {
    {
      std::lock_guard lock(mutex_);
      for (auto& path : batch) paths_.push_back(std::move(path));
    }
    batch.clear();
    ready_.notify_all();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  // False when every path was taken and the walk is over.
  bool take(std::string& path) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return next_ < paths_.size() || closed_; });
    if (next_ == paths_.size()) return false;
    path = std::move(paths_[next_++]);
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::string> paths_;
  std::size_t next_ = 0;
  bool closed_ = false;
};

void walk(const std::string& dir, std::vector<std::string>& batch, Queue& queue) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> subdirs;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
      continue;
    std::string path = dir + "/" + e->d_name;
    if (e->d_type == DT_DIR) {
      subdirs.push_back(std::move(path));
    } else if (e->d_type == DT_REG) {
      batch.push_back(std::move(path));
      if (batch.size() == kBatch) queue.push(batch);
    }
  }
  closedir(d);
  for (const std::string& sub : subdirs) walk(sub, batch, queue);
}

}  // namespace

int main(int argc, char** argv) {
  bool ownTable = argc > 1 && std::strcmp(argv[1], "--own-table") == 0;
  if (ownTable) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: parallel_floor [--own-table] THREADS DIR...\n");
    return 2;
  }
  const int threads = std::atoi(argv[1]);
  Queue queue;
  std::vector<std::size_t> counts(threads > 0 ? threads : 1);
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < counts.size(); ++t) {
    readers.emplace_back([&queue, &count = counts[t], ownTable] {
      if (ownTable && unshare(CLONE_FILES) != 0) std::perror("unshare");
      std::vector<char> buffer(kSample);
      std::string path;
      while (queue.take(path)) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (read(fd, buffer.data(), buffer.size()) >= 0) ++count;
        close(fd);
      }
    });
  }
  std::vector<std::string> batch;
  for (int i = 2; i < argc; ++i) walk(argv[i], batch, queue);
  queue.push(batch);
  queue.close();
  std::size_t total = 0;
  for (std::size_t t = 0; t < readers.size(); ++t) {
    readers[t].join();
    total += counts[t];
  }
  std::printf("%zu\n", total);
  return 0;
}
