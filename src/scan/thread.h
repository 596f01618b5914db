#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

// Clang's -Wthread-safety checks that each field marked ZORVEK_GUARDED_BY is
// touched only with its lock held; other compilers see nothing.
#if defined(__clang__)
#define ZORVEK_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZORVEK_THREAD_ANNOTATION(x)
#endif
#define ZORVEK_CAPABILITY(x) ZORVEK_THREAD_ANNOTATION(capability(x))
#define ZORVEK_SCOPED_CAPABILITY ZORVEK_THREAD_ANNOTATION(scoped_lockable)
#define ZORVEK_GUARDED_BY(x) ZORVEK_THREAD_ANNOTATION(guarded_by(x))
#define ZORVEK_REQUIRES(...) ZORVEK_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ZORVEK_EXCLUDES(...) ZORVEK_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ZORVEK_ACQUIRE(...) ZORVEK_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ZORVEK_RELEASE(...) ZORVEK_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace zorvek::scan {

/// A mutex that the analysis knows.
class ZORVEK_CAPABILITY("mutex") Mutex {
 public:
  void lock() ZORVEK_ACQUIRE() { mutex_.lock(); }
  void unlock() ZORVEK_RELEASE() { mutex_.unlock(); }
  std::mutex& native() { return mutex_; }

 private:
  std::mutex mutex_;
};

/// Holds a Mutex for its scope; may let go of it for a while (unlock, lock)
/// and wait on a condition variable with it.
class ZORVEK_SCOPED_CAPABILITY Lock {
 public:
  explicit Lock(Mutex& mutex) ZORVEK_ACQUIRE(mutex) : lock_(mutex.native()) {}
  ~Lock() ZORVEK_RELEASE() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void unlock() ZORVEK_RELEASE() { lock_.unlock(); }
  void lock() ZORVEK_ACQUIRE() { lock_.lock(); }
  /// Waits for a notification (or a spurious wake); held again on return.
  void wait(std::condition_variable& wake) { wake.wait(lock_); }
  template <typename Duration>
  void waitFor(std::condition_variable& wake, Duration duration) {
    wake.wait_for(lock_, duration);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

/// A joinable thread on a stack of the size asked for (the default would
/// be RLIMIT_STACK, which differs from one shell to the next).
class Thread {
 public:
  Thread() = default;
  /// Joins the thread if it runs.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  /// Starts `body`; 0, or the error number when no thread can be started
  /// (too little address space under ulimit -v, too many threads).
  [[nodiscard]] int start(std::function<void()> body, std::size_t stackBytes);
  void join();

 private:
  pthread_t thread_{};
  bool running_ = false;
  std::unique_ptr<std::function<void()>> body_;
};

/// The stacks of the scan's threads: a reader's holds the look inside's
/// recursion (which stops well before its end, see look_inside.cc).
inline constexpr std::size_t kReaderStack = std::size_t{4} << 20;
inline constexpr std::size_t kWalkStack = std::size_t{1} << 20;

}  // namespace zorvek::scan
