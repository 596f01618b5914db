/*
 * Turns records into raw bytes and back, and parks such bytes in a temporary file that has no
 * name. The file keeps no index, so whoever appends a region must remember its offset and size to
 * read or release it later. The byte form has no tags or field names: writer and reader agree only
 * through the order of the fields, which must be the same in both. Some fields are stored as
 * addresses, so the bytes mean nothing to another process.
 */
#include "scan/held_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/error_text.h"
#include "io/files.h"

namespace zorvek::scan {

SpillFile::SpillFile() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing of ours sets the environment.
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  fd_ = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string name = std::string(dir) + "/zorvek-scan-held.XXXXXX";
  // mkostemp writes the chosen name over the X's in place, so the unlink below gets the real path.
  // The open descriptor keeps the file alive without its name.
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ >= 0) ::unlink(name.c_str());
}

SpillFile::~SpillFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SpillFile::append(std::string_view bytes, std::uint64_t& offset) {
  if (fd_ < 0) return false;
  // Moving the end forward atomically reserves the region before the write, so threads need no
  // lock: with the end at 100, appends of 30 and 50 bytes may get 100 and 130. A failed write
  // leaves its region reserved.
  offset = end_.fetch_add(bytes.size(), std::memory_order_relaxed);
  return io::writeAllAt(fd_, bytes, offset).done == bytes.size();
}

bool SpillFile::read(std::uint64_t offset, std::size_t size, std::string& into,
                     std::string& error) const {
  into.resize(size);
  const io::Transfer read = io::readAllAt(fd_, into.data(), size, offset);
  if (read.error != 0) {
    error = io::errorText("temporary file", read.error);
    return false;
  }
  // A short read without an errno is a failure too; `into` then still has the full size, with only
  // its first part read.
  if (read.done < size) {
    error = "temporary file: ended early";
    return false;
  }
  return true;
}

// The file keeps its length, so the offsets of other regions stay valid; a released region must
// not be read again.
void SpillFile::release(std::uint64_t offset, std::size_t size) const {
  // Best effort: a file system that cannot punch holes keeps the space
  // until the scan ends.
  [[maybe_unused]] const int ignored =
      ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                  static_cast<off_t>(size));
}

namespace {

// Copies the value's bytes as they lie in memory, so T must be trivially copyable.
template <typename T>
void put(const T& value, std::string& out) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putText(std::string_view text, std::string& out) {
  put(static_cast<std::uint64_t>(text.size()), out);
  out.append(text);
}

template <typename T>
bool get(std::string_view bytes, std::size_t& at, T& value) {
  // Subtracting cannot wrap as long as `at` starts within `bytes`, since it moves only past bytes
  // that were checked to be there.
  if (bytes.size() - at < sizeof value) return false;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  at += sizeof value;
  return true;
}

bool getText(std::string_view bytes, std::size_t& at, std::string& text) {
  std::uint64_t size = 0;
  if (!get(bytes, at, size) || bytes.size() - at < size) return false;
  text.assign(bytes.data() + at, static_cast<std::size_t>(size));
  at += static_cast<std::size_t>(size);
  return true;
}

// Stores the address and length, not the characters, so the text must outlive the stored bytes.
void putView(std::string_view view, std::string& out) {
  put(view.data(), out);
  put(view.size(), out);
}

bool getView(std::string_view bytes, std::size_t& at, std::string_view& view) {
  const char* data = nullptr;
  std::size_t size = 0;
  if (!get(bytes, at, data) || !get(bytes, at, size)) return false;
  view = std::string_view(data, size);
  return true;
}

template <typename T>
void putOptional(const std::optional<T>& value, std::string& out) {
  put(static_cast<std::uint8_t>(value.has_value()), out);
  // An empty optional still writes a default value, which keeps the width fixed: 1 + 8 bytes for a
  // 64-bit T.
  put(value.value_or(T{}), out);
}

template <typename T>
bool getOptional(std::string_view bytes, std::size_t& at, std::optional<T>& value) {
  std::uint8_t has = 0;
  T v{};
  if (!get(bytes, at, has) || !get(bytes, at, v)) return false;
  value = has != 0 ? std::optional<T>(v) : std::nullopt;
  return true;
}

}  // namespace

// Every field of a record is written below: a field added to Record must be
// added there too, and this size with it.
static_assert(sizeof(Record) == 488, "a field of Record is missing from appendHeld and takeHeld");

void appendHeld(const Record& r, std::string& out) {
  putText(r.path, out);
  put(r.arg, out);
  putOptional(r.size, out);
  putOptional(r.mtime, out);
  put(r.status, out);
  put(r.format, out);
  putText(r.basis, out);
  // Views are of the catalogue's and the writers' static texts.
  putView(r.puid, out);
  putText(r.error, out);
  put(r.missing, out);
  putText(r.warning, out);
  put(r.depth, out);
  putText(r.container, out);
  putText(r.member, out);
  put(r.evidence, out);
  putText(r.evidenceDetail, out);
  putView(r.structureFormat, out);
  putText(r.magicMime, out);
  putText(r.magic, out);
  put(r.integrity, out);
  putText(r.integrityDetail, out);
  putView(r.digestName, out);
  putText(r.digest, out);
}

// The && chain runs left to right and stops at the first field that does not fit, leaving `r`
// partly filled and `at` possibly moved.
bool takeHeld(std::string_view bytes, std::size_t& at, Record& r) {
  return getText(bytes, at, r.path) && get(bytes, at, r.arg) && getOptional(bytes, at, r.size) &&
         getOptional(bytes, at, r.mtime) && get(bytes, at, r.status) && get(bytes, at, r.format) &&
         getText(bytes, at, r.basis) && getView(bytes, at, r.puid) && getText(bytes, at, r.error) &&
         get(bytes, at, r.missing) && getText(bytes, at, r.warning) && get(bytes, at, r.depth) &&
         getText(bytes, at, r.container) && getText(bytes, at, r.member) &&
         get(bytes, at, r.evidence) && getText(bytes, at, r.evidenceDetail) &&
         getView(bytes, at, r.structureFormat) && getText(bytes, at, r.magicMime) &&
         getText(bytes, at, r.magic) && get(bytes, at, r.integrity) &&
         getText(bytes, at, r.integrityDetail) && getView(bytes, at, r.digestName) &&
         getText(bytes, at, r.digest);
}

}  // namespace zorvek::scan
