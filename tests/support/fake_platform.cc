/*
 * Keeps a whole platform in memory for tests: files are strings in a map, and console output, key
 * presses and the sample buffer are plain members. A test adds files, sets faults through the
 * reference it gets back, runs the code, then looks at the counters, the output and the log. File,
 * output, flush, key and allocation calls share that log, so their relative order can be checked.
 * Opening binds a single reusable file object to an entry, so one file is open at a time.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/path.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
// Clang reports AddressSanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__. The
// nested #if is needed because a preprocessor without __has_feature cannot parse the call.
#define ZORVEK_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#endif
#elif defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZORVEK_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#endif
#ifndef ZORVEK_UNPOISON
#define ZORVEK_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace zorvek::testing {

class FakePlatform::File final : public ExaminedFile {
 public:
  explicit File(FakePlatform& owner) : owner_(owner) {}

  // Must run before any other method, as entry_ starts out null. Resetting the counters makes
  // failPosition and failRead count calls since this open.
  void attach(Entry& entry) {
    entry_ = &entry;
    offset_ = 0;
    positions_ = 0;
    reads_ = 0;
  }

  bool size(std::uint64_t& bytes) override {
    owner_.log.emplace_back("size");
    if (entry_->faults.failSize) return false;
    // UINT64_MAX means no override, so the real length is reported.
    bytes = entry_->faults.reportedSize != UINT64_MAX ? entry_->faults.reportedSize
                                                      : entry_->content.size();
    return true;
  }

  bool position(std::uint64_t offset) override {
    owner_.log.push_back("position " + std::to_string(offset));
    // Counting starts at 1: failPosition 2 fails the second call and leaves the offset alone, and
    // 0 fails none.
    if (++positions_ == entry_->faults.failPosition) return false;
    offset_ = offset;
    return true;
  }

  bool read(std::span<std::uint8_t> into, std::size_t& delivered) override {
    owner_.log.push_back("read " + std::to_string(into.size()));
    delivered = 0;
    if (++reads_ == entry_->faults.failRead) return false;
    const std::string& c = entry_->content;
    if (offset_ >= c.size() && !into.empty()) ++owner_.readsAtEnd;
    if (offset_ < c.size()) {
      // With 10 bytes of content, offset 8, room for 4 and a limit of 3, this delivers 2. A short
      // read still returns true, as does one at the end with 0 bytes.
      delivered =
          std::min<std::size_t>({into.size(), c.size() - offset_, entry_->faults.deliverAtMost});
      // A fuzzer poisons the sample buffer before each file: only the bytes a
      // read delivers become addressable, so a test that looks at any other
      // byte faults at once.
      ZORVEK_UNPOISON(into.data(), delivered);
      std::memcpy(into.data(), c.data() + offset_, delivered);
    }
    offset_ += delivered;
    return true;
  }

  bool close() override {
    owner_.log.emplace_back("close");
    // The count drops even when the close is made to fail.
    --owner_.openFiles;
    return !entry_->faults.failClose;
  }

 private:
  FakePlatform& owner_;
  Entry* entry_ = nullptr;
  std::uint64_t offset_ = 0;
  int positions_ = 0;
  int reads_ = 0;
};

FakePlatform::FakePlatform() : file_(std::make_unique<File>(*this)) {}
// Defined here because destroying file_ needs the complete File type.
FakePlatform::~FakePlatform() = default;

// Adding a path again replaces its content but keeps the faults already set.
FileFaults& FakePlatform::addFile(const std::string& path, std::string content) {
  Entry& e = files_[path];
  e.content = std::move(content);
  e.regular = true;
  return e.faults;
}

void FakePlatform::addOther(const std::string& path) { files_[path].regular = false; }

bool FakePlatform::findFirst(std::string_view pattern, std::string& name) {
  searched.emplace_back(pattern);
  if (outOfMemoryInSearch) throw std::bad_alloc();
  found_.clear();
  next_ = 0;
  searchFailed_ = false;
  std::string dir;
  expandPath(cwd, directoryPart(pattern), dir);
  const std::string_view namePattern = namePart(pattern);
  const bool wild = hasWildcards(pattern);
  for (const auto& [path, entry] : files_) {  // std::map: byte order
    if (!entry.regular) continue;
    // Only direct children match. The root already ends in a slash, so /d becomes /d/ while /
    // stays as it is.
    if (std::string(directoryPart(path)) != (dir == "/" ? dir : dir + "/")) continue;
    const std::string_view fileName = namePart(path);
    if (wild ? matchesPattern(fileName, namePattern) : fileName == namePattern) {
      if (found_.size() == searchFailsAfter) {
        searchFailed_ = true;
        break;
      }
      found_.emplace_back(fileName);
    }
  }
  // Covers the case where exactly that many names match and the loop never meets one more. The
  // names found before the failure are still handed out.
  if (found_.size() == searchFailsAfter && searchFailsAfter != SIZE_MAX) searchFailed_ = true;
  return findNext(name);
}

bool FakePlatform::findNext(std::string& name) {
  if (next_ >= found_.size()) return false;
  name = found_[next_++];
  return true;
}

ExaminedFile* FakePlatform::open(const std::string& path) {
  log.push_back("open " + path);
  ++opens;
  if (path == outOfMemoryInOpen) throw std::bad_alloc();
  const auto it = files_.find(path);
  // A failed attempt is already logged and counted in opens, but only a success raises openFiles.
  if (it == files_.end() || !it->second.regular || it->second.faults.failOpen) return nullptr;
  ++openFiles;
  file_->attach(it->second);
  return file_.get();
}

void FakePlatform::write(std::string_view text) {
  log.push_back("out " + std::string(text));
  output += text;
}

void FakePlatform::writeLine(std::string_view text) {
  log.push_back("out " + std::string(text) + "\n");
  output += text;
  output += '\n';
}

void FakePlatform::flush() { log.emplace_back("flush"); }

int FakePlatform::readKey() {
  int key = 'x';
  // Without a waiting key the answer is 'x', so a prompt cannot hang a test.
  if (!keyBursts.empty() && !keyBursts.front().empty()) {
    key = keyBursts.front().front();
    keyBursts.front().pop_front();
  }
  log.push_back("key " + std::to_string(key));
  return key;
}

bool FakePlatform::keyWaiting() {
  if (!keyBursts.empty() && !keyBursts.front().empty()) return true;
  // Reporting no key ends the burst. With bursts {a, b} and {c}, c is out of reach until this has
  // returned false after b.
  if (!keyBursts.empty()) keyBursts.pop_front();
  return false;
}

std::uint8_t* FakePlatform::allocateSample(std::size_t bytes) {
  log.emplace_back("alloc");
  ++allocations;
  if (failAllocation) return nullptr;
  // Filled with a guard pattern, so a test that wrongly read past the file's
  // bytes would see something other than zeros.
  sample_.assign(bytes, 0xA5);
  return sample_.data();
}

std::vector<std::string> FakePlatform::lines() const {
  std::vector<std::string> out;
  std::size_t start = 0;
  // A newline at the very end adds no empty line, but an empty line in the middle is kept.
  while (start < output.size()) {
    const auto nl = output.find('\n', start);
    if (nl == std::string::npos) {
      out.push_back(output.substr(start));
      break;
    }
    out.push_back(output.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

std::vector<std::string> FakePlatform::logOf(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const auto& e : log) {
    // With position 0, rfind can match only at the start of the entry.
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  }
  return out;
}

}  // namespace zorvek::testing
