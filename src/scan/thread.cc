/*
 * Runs a std::function on a pthread with a stack size the caller picks; join, also called by the
 * destructor, waits only after a successful start.
 */
#include "scan/thread.h"

#include <utility>

namespace zorvek::scan {

namespace {

void* runBody(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return nullptr;
}

}  // namespace

Thread::~Thread() { join(); }

int Thread::start(std::function<void()> body, std::size_t stackBytes) {
  // Kept by the object because the new thread may use it after start returns.
  body_ = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) return error;
  int error = pthread_attr_setstacksize(&attributes, stackBytes);
  if (error == 0) error = pthread_create(&thread_, &attributes, runBody, body_.get());
  pthread_attr_destroy(&attributes);
  running_ = error == 0;
  return error;
}

void Thread::join() {
  if (!running_) return;
  pthread_join(thread_, nullptr);
  running_ = false;
}

}  // namespace zorvek::scan
