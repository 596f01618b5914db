#include "scan/examine.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "io/error_text.h"
#include "io/files.h"
#include "records/digest.h"
#include "records/registry.h"
#include "records/stream_digest.h"
#include "scan/look_inside.h"
#include "scan/second_opinion.h"
#include "verify/verify.h"

namespace zorvek::scan {

namespace {

class SystemFileCalls final : public FileCalls {
 public:
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int fstat(int fd, struct stat& st) override { return ::fstat(fd, &st); }
  ssize_t pread(int fd, void* into, std::size_t count, off_t offset) override {
    return ::pread(fd, into, count, offset);
  }
  void close(int fd) override { ::close(fd); }
};

std::string reason(const char* call, int error) { return io::errorText(call, error); }

// The open file as identify() and the other stages read it: pread straight
// into the caller's buffer, the size from the one fstat already made.
class DescriptorReader final : public Reader {
 public:
  DescriptorReader(FileCalls& calls, int fd, std::uint64_t size)
      : calls_(calls), fd_(fd), size_(size) {}

  bool size(std::uint64_t& bytes) override {
    bytes = size_;
    return true;
  }

  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& delivered) override {
    delivered = 0;
    if (fromHead(offset, into)) {
      delivered = into.size();
      return true;
    }
    head_ = {};
    const io::Transfer read =
        io::readAllAt([this](int fd, void* to, std::size_t count,
                             off_t at) { return calls_.pread(fd, to, count, at); },
                      fd_, into.data(), into.size(), offset);
    delivered = read.done;
    if (read.error != 0) {
      failure_ = read.error;
      return false;
    }
    if (offset == 0 && keepHead_) head_ = into.first(delivered);
    return true;
  }

  /// While identify() runs, the file's first bytes stay where its first read
  /// put them (its sample), so the last eight bytes of a file no longer than
  /// that read come from there, not from a second read. After identify() the
  /// buffer is no longer ours to read: call this before any other stage.
  void forgetHead() {
    head_ = {};
    keepHead_ = false;
  }
  /// The errno of the first read that failed; 0 when none did.
  [[nodiscard]] int failure() const { return failure_; }

 private:
  // The bytes asked for lie wholly inside the remembered first read (and
  // apart from it in memory): copy them from there.
  bool fromHead(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (head_.empty() || offset > head_.size() || into.size() > head_.size() - offset) return false;
    const std::uint8_t* from = head_.data() + offset;
    if (into.data() < from + into.size() && from < into.data() + into.size()) return false;
    std::memcpy(into.data(), from, into.size());
    return true;
  }

  FileCalls& calls_;
  int fd_;
  std::uint64_t size_;
  int failure_ = 0;
  std::span<const std::uint8_t> head_;
  bool keepHead_ = true;
};

constexpr std::size_t kDigestChunk = std::size_t{256} << 10;

}  // namespace

FileCalls& systemFileCalls() {
  static SystemFileCalls calls;
  return calls;
}

struct Examiner::State {
  FileCalls& calls;
  const std::atomic<bool>* cancel;
  bool follow;
  bool verify;
  bool inside;
  InsideOptions insideOptions;
  const EVP_MD* digest;
  std::string_view digestName;
  EVP_MD_CTX* context = nullptr;
  std::vector<std::uint8_t> chunk;
  // --second-opinion: this thread's libmagic and the bytes shown to it.
  std::optional<SecondOpinion> secondOpinion;
  std::vector<std::uint8_t> sample;
  // O_NOATIME is refused for files the caller does not own; after the first
  // refusal it is not asked for again, which saves a failed open a file.
  bool noatime = true;

  State(const ScanOptions& options, FileCalls& c, const std::atomic<bool>* k)
      : calls(c),
        cancel(k),
        follow(options.walk.follow),
        verify(options.verify),
        inside(options.inside),
        insideOptions(options.insideOptions),
        digest(digestAlgorithm(digestNamed(options.hash).value_or(Digest::None))),
        // A view of the table's name: Record::digestName is a view.
        digestName(scan::digestName(digestNamed(options.hash).value_or(Digest::None))) {
    insideOptions.verify = insideOptions.verify || options.verify;
    insideOptions.digest = digestNamed(options.hash).value_or(Digest::None);
    if (options.secondOpinion && SecondOpinion::available()) {
      secondOpinion.emplace();
      insideOptions.secondOpinion = &*secondOpinion;
    }
    insideOptions.excludes = options.walk.excludes;
    insideOptions.cancel = k;
    if (digest != nullptr) {
      context = EVP_MD_CTX_new();
      chunk.resize(kDigestChunk);
    }
  }
  ~State() { EVP_MD_CTX_free(context); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  int openFile(const std::string& path, bool followLink) {
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!follow && !followLink) flags |= O_NOFOLLOW;
    if (noatime) {
      const int fd = calls.open(path.c_str(), flags | O_NOATIME);
      if (fd >= 0 || errno != EPERM) return fd;
      noatime = false;
    }
    return calls.open(path.c_str(), flags);
  }

  // The whole file's digest in lowercase hex; empty when it could not be
  // read to its end (the failure goes into `warning`).
  std::string digestOf(int fd, std::string& warning) {
    static constexpr char kHex[] = "0123456789abcdef";
    if (EVP_DigestInit_ex(context, digest, nullptr) != 1) {
      warning = "digest: could not be started";
      return {};
    }
    off_t offset = 0;
    while (true) {
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return {};
      const ssize_t n = calls.pread(fd, chunk.data(), chunk.size(), offset);
      if (n < 0) {
        if (errno == EINTR) continue;
        warning = "digest: " + reason("read", errno);
        return {};
      }
      if (n == 0) break;
      if (EVP_DigestUpdate(context, chunk.data(), static_cast<std::size_t>(n)) != 1) {
        warning = "digest: could not be computed";
        return {};
      }
      offset += n;
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, value, &length) != 1) {
      warning = "digest: could not be computed";
      return {};
    }
    std::string hex(std::size_t{length} * 2, '0');
    for (unsigned int i = 0; i < length; ++i) {
      hex[2 * i] = kHex[value[i] >> 4];
      hex[2 * i + 1] = kHex[value[i] & 0xF];
    }
    return hex;
  }

  // Everything after a successful open and fstat of a regular file.
  void examineOpen(int fd, const struct stat& st, Record& record, MemberSink& members) {
    DescriptorReader reader(calls, fd, static_cast<std::uint64_t>(st.st_size));
    const Identification found = identify(reader);
    // The registry's identifier may depend on the first bytes (RAR's
    // version): read them again, before forgetHead, only then.
    std::array<std::uint8_t, 64> head{};
    std::size_t headBytes = 0;
    if (found.status == Identification::Status::Recognized && puidNeedsHead(*found.format) &&
        !reader.readAt(0, head, headBytes)) {
      headBytes = 0;
    }
    if (secondOpinion && found.status == Identification::Status::Recognized) {
      std::size_t got = 0;
      sample.resize(kSecondOpinionBytes);
      if (!reader.readAt(0, sample, got)) got = 0;
      secondOpinion->judge(std::span(sample).first(got), record);
    }
    reader.forgetHead();
    switch (found.status) {
      case Identification::Status::Recognized:
        record.status = Status::Recognized;
        record.format = found.format;
        record.basis = describe(found.basis);
        record.puid = registryPuid(*found.format, std::span(head).first(headBytes));
        break;
      case Identification::Status::NotRecognized:
        record.status = Status::NotRecognized;
        break;
      case Identification::Status::ReadError:
        record.status = Status::Error;
        record.error = reader.failure() != 0 ? reason("read", reader.failure())
                                             : "read: the file ended before its size";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + insideOptions.maxTime;
    if (verify && record.format != nullptr) {
      const verify::Limits limits{insideOptions.maxMembers, insideOptions.maxContainerBytes,
                                  deadline};
      verify::Outcome outcome = verify::verifyFormat(*record.format, reader, limits);
      record.evidence = outcome.evidence;
      record.evidenceDetail = std::move(outcome.detail);
      record.structureFormat = outcome.structureFormat;
    }
    if (digest != nullptr) record.digest = digestOf(fd, record.warning);
    if (inside) lookInside(record, reader, insideOptions, members);
  }
};

Examiner::Examiner(const ScanOptions& options, FileCalls& calls, const std::atomic<bool>* cancel)
    : state_(std::make_unique<State>(options, calls, cancel)) {}

Examiner::~Examiner() = default;

void Examiner::examine(WalkItem item, bool followLink, Record& record, MemberSink& members) {
  record = Record{};
  record.path = std::move(item.path);
  record.arg = item.arg;
  record.digestName = state_->digestName;
  if (item.kind == WalkItem::Kind::Error) {
    record.status = Status::Error;
    record.error = std::move(item.error);
    record.missing = item.missing;
    return;
  }
  FileCalls& calls = state_->calls;
  const int fd = state_->openFile(record.path, followLink);
  if (fd < 0) {
    record.status = Status::Error;
    // Gone since the walk reached it: zorvek's "File not found" too.
    record.missing = errno == ENOENT;
    record.error = reason("open", errno);
    return;
  }
  struct stat st {};
  if (calls.fstat(fd, st) != 0) {
    record.status = Status::Error;
    record.error = reason("fstat", errno);
    calls.close(fd);
    return;
  }
  record.size = static_cast<std::uint64_t>(st.st_size);
  record.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  if (!S_ISREG(st.st_mode)) {
    // Replaced since the walk reached it: never read a FIFO or a device.
    record.status = Status::Error;
    record.error = "open: not a regular file";
    record.size.reset();
    record.mtime.reset();
    calls.close(fd);
    return;
  }
  state_->examineOpen(fd, st, record, members);
  calls.close(fd);
}

void Examiner::examine(WalkItem item, bool followLink, std::vector<Record>& out) {
  struct Later final : MemberSink {
    void take(Record&& member) override { records.push_back(std::move(member)); }
    std::vector<Record> records;
  } members;
  Record record;
  examine(std::move(item), followLink, record, members);
  out.push_back(std::move(record));
  for (Record& member : members.records) out.push_back(std::move(member));
}

}  // namespace zorvek::scan
