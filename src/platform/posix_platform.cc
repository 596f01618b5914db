#include "platform/posix_platform.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "platform/prompt_signals.h"

namespace zorvek {

namespace {

// The one standard output of the process. Static storage, not the stack (a
// small stack limit must not crash the run) nor the heap (running out of
// memory must still be reported through it). Left uninitialised: only bytes
// below what was written are ever read, and untouched pages cost nothing.
char outputBlock[64 * 1024];

}  // namespace

PosixPlatform::PosixPlatform() : console_(STDOUT_FILENO, outputBlock) { endRunOnClosedPipe(); }

PosixPlatform::~PosixPlatform() {
  flush();
  keys_.leave();
}

bool PosixPlatform::findFirst(std::string_view pattern, std::string& name) {
  return search_.findFirst(pattern, name);
}

bool PosixPlatform::findNext(std::string& name) { return search_.findNext(name); }

bool PosixPlatform::searchFailed() { return search_.failed(); }

std::string_view PosixPlatform::currentDirectory() {
  if (!haveCurrentDirectory_) {
    currentDirectory_ = currentDirectoryPath();
    haveCurrentDirectory_ = true;
  }
  return currentDirectory_;
}

ExaminedFile* PosixPlatform::open(const std::string& path) {
  return search_.open(path, file_) ? &file_ : nullptr;
}

void PosixPlatform::write(std::string_view text) { console_.write(text); }

void PosixPlatform::writeLine(std::string_view text) { console_.writeLine(text); }

void PosixPlatform::flush() { console_.flush(); }

bool PosixPlatform::outputFailed() { return console_.failed(); }

std::uint8_t PosixPlatform::screenRows() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return 0;
  return static_cast<std::uint8_t>(std::min<unsigned>(ws.ws_row - 1u, 255u));
}

bool PosixPlatform::bothTerminals() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

int PosixPlatform::readKey() { return keys_.readKey(console_.openLine()); }

bool PosixPlatform::keyWaiting() { return keys_.keyWaiting(); }

std::uint8_t* PosixPlatform::allocateSample(std::size_t bytes) {
  sample_.reset(new (std::nothrow) std::uint8_t[bytes]);
  return sample_.get();
}

}  // namespace zorvek
