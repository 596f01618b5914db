#include "scan/look_inside.h"

#include <archive.h>
#include <archive_entry.h>
#include <fnmatch.h>
#include <locale.h>
#include <pthread.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/memory_reader.h"
#include "inside/archive_input.h"
#include "inside/container.h"
#include "inside/fat_image.h"
#include "inside/member_bytes.h"
#include "inside/member_name.h"
#include "inside/own_readers.h"
#include "io/words.h"
#include "records/registry.h"
#include "records/stream_digest.h"
#include "scan/second_opinion.h"
#include "verify/integrity_tally.h"
#include "verify/verify.h"

namespace zorvek::scan {

using namespace zorvek::inside;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kChunk = 64 * 1024;
// A header that libarchive asks to retry this often is taken as damage.
constexpr int kMaxRetries = 16;

void addWarning(Record& record, std::string_view text) {
  if (!record.warning.empty()) record.warning += "; ";
  record.warning += text;
}

using io::countOf;

std::string lastComponent(std::string_view name) {
  const auto slash = name.find_last_of('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

bool endsWithNoCase(std::string_view name, std::string_view suffix) {
  if (name.size() <= suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char s, char n) {
    return s == (n >= 'A' && n <= 'Z' ? static_cast<char>(n - 'A' + 'a') : n);
  });
}

// The name of a compressed stream's one member, from the stream's own file
// name, as the decompressors name their output: "x.txt.gz" gives "x.txt",
// "x.tgz" gives "x.tar"; a name without such an ending stays as it is.
std::string strippedName(std::string_view name, ArchiveFormat::Filter filter) {
  struct Ending {
    std::string_view suffix;
    std::string_view replacement;
  };
  static constexpr std::array<Ending, 4> kGzip{
      {{".tgz", ".tar"}, {".taz", ".tar"}, {".gz", ""}, {".z", ""}}};
  static constexpr std::array<Ending, 4> kBzip2{
      {{".tbz2", ".tar"}, {".tbz", ".tar"}, {".bz2", ""}, {".bz", ""}}};
  static constexpr std::array<Ending, 2> kXz{{{".txz", ".tar"}, {".xz", ""}}};
  std::span<const Ending> endings;
  switch (filter) {
    case ArchiveFormat::Filter::Gzip:
      endings = kGzip;
      break;
    case ArchiveFormat::Filter::Bzip2:
      endings = kBzip2;
      break;
    case ArchiveFormat::Filter::Xz:
      endings = kXz;
      break;
    case ArchiveFormat::Filter::None:
      break;
  }
  for (const Ending& ending : endings) {
    if (endsWithNoCase(name, ending.suffix)) {
      std::string stripped(name.substr(0, name.size() - ending.suffix.size()));
      stripped += ending.replacement;
      return stripped;
    }
  }
  return std::string(name);
}

// The name and time a gzip header stores (RFC 1952): FNAME after the
// optional FEXTRA field; MTIME 0 means none.
struct GzipHeader {
  std::optional<std::string> name;
  std::optional<std::int64_t> mtime;
};

GzipHeader parseGzipHeader(Bytes head) {
  GzipHeader header;
  constexpr std::size_t kFixed = 10;
  if (head.size() < kFixed || head[0] != 0x1F || head[1] != 0x8B) return header;
  const std::uint8_t flags = head[3];
  const std::uint32_t mtime =
      head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<std::uint32_t>(head[7]) << 24);
  if (mtime != 0) header.mtime = mtime;
  std::size_t at = kFixed;
  if ((flags & 0x04) != 0) {
    if (head.size() < at + 2) return header;
    at += 2 + (head[at] | (head[at + 1] << 8));
  }
  if ((flags & 0x08) != 0 && at < head.size()) {
    const auto rest = head.subspan(at);
    const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    if (end != rest.end() && end != rest.begin()) header.name = std::string(rest.begin(), end);
  }
  return header;
}

// The look recurses once for each level of containers in containers, and a
// level takes a few kilobytes of stack (libarchive's readers and our
// decoders most): the look goes no deeper where less than this is left.
constexpr std::size_t kStackReserve = std::size_t{512} << 10;

// The lowest address this thread's look may reach: its stack's lowest, and
// the reserve. Null when the stack cannot be told (then only --max-depth
// bounds the recursion).
const char* stackFloor() {
  static thread_local const char* floor = [] {
    const char* lowest = nullptr;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return lowest;
    void* address = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &address, &size) == 0 && size > kStackReserve) {
      lowest = static_cast<const char*>(address) + kStackReserve;
    }
    pthread_attr_destroy(&attributes);
    return lowest;
  }();
  return floor;
}

bool stackRunsOut() {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  const char* floor = stackFloor();
  return floor != nullptr && here < floor;
}

constexpr std::string_view kEncrypted = "encrypted: content not read";

// libarchive's words for a compression method it lists but does not decode
// ("Unsupported ZIP compression method (14: lzma)").
bool isUndecodedMethod(std::string_view error) {
  return error.find("nsupported") != std::string_view::npos &&
         error.find("method") != std::string_view::npos;
}

// A complete gzip stream (one member or more) that decompresses to no
// bytes at all.
bool isEmptyGzip(Bytes head) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  std::array<std::uint8_t, 64> out{};
  stream.next_in = const_cast<Bytef*>(head.data());
  stream.avail_in = static_cast<uInt>(head.size());
  int status = Z_OK;
  while (status == Z_OK && stream.total_out == 0) {
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END && stream.avail_in > 0 && stream.total_out == 0) {
      status = inflateReset(&stream);  // a further member
    }
  }
  const bool empty = status == Z_STREAM_END && stream.total_out == 0 && stream.avail_in == 0;
  inflateEnd(&stream);
  return empty;
}

// libarchive converts member names to the thread's character set, and a
// UTF-8 name that the C locale cannot hold comes back as none at all. Under
// a UTF-8 locale for this thread, names stored in UTF-8 (or UTF-16) arrive
// in UTF-8 and names in an unknown 8-bit set arrive as stored.
class Utf8Names {
 public:
  Utf8Names() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 != locale_t{}) previous_ = uselocale(utf8);
  }
  ~Utf8Names() {
    if (previous_ != locale_t{}) uselocale(previous_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t previous_{};
};

// Where a container's bytes are: the file on disk, or a member in memory.
struct ContainerBytes {
  Reader* reader = nullptr;
  Bytes memory;

  std::unique_ptr<ArchiveInput> open(ArchiveFormat format, std::string& error,
                                     InputGuard guard) const {
    if (reader != nullptr) return ArchiveInput::open(*reader, format, error, std::move(guard));
    return ArchiveInput::open(memory, format, error, std::move(guard));
  }

  // Our own reader for `format` over these bytes; `memory` holds the
  // reader of bytes in memory, which must live as long as it.
  std::unique_ptr<ContainerReader> openOwn(const Format& format,
                                           std::optional<MemoryReader>& memoryReader) const {
    if (reader != nullptr) return openOwnReader(format, *reader);
    memoryReader.emplace(memory);
    return openOwnReader(format, *memoryReader);
  }

  // A FAT disk image over these bytes, as openOwn; null when it is none.
  std::unique_ptr<ContainerReader> openFat(std::optional<MemoryReader>& memoryReader) const {
    std::string error;
    if (reader != nullptr) return openFatImage(*reader, error);
    memoryReader.emplace(memory);
    return openFatImage(*memoryReader, error);
  }

  // The first min(size, count) bytes.
  Bytes head(std::size_t count, std::vector<std::uint8_t>& buffer) const {
    if (reader == nullptr) return memory.first(std::min(count, memory.size()));
    buffer.assign(count, 0);
    std::size_t have = 0;
    while (have < count) {
      std::size_t delivered = 0;
      if (!reader->readAt(have, std::span(buffer).subspan(have), delivered) || delivered == 0) {
        break;
      }
      have += delivered;
    }
    buffer.resize(have);
    return buffer;
  }
};

// One look inside a file on disk and, recursively, its members.
class Look {
 public:
  Look(Record& top, const InsideOptions& options, MemberSink& sink)
      : top_(top), options_(options), sink_(sink), deadline_(Clock::now() + options.maxTime) {}

  // Reads the members of the container in `slot` (kTop: the file on disk,
  // otherwise an index in out_) when it is a container.
  void visit(std::size_t slot, const ContainerBytes& source);
  // Hands the records held so far to the sink.
  void flush();
  // Once every member is handed on: the file on disk's warning names the
  // members that could not be read, which leave its exit status as it is.
  void noteUnreadable();

  static constexpr std::size_t kTop = static_cast<std::size_t>(-1);

 private:
  Record& record(std::size_t slot) { return slot == kTop ? top_ : out_[slot]; }

  // The container that the bytes (its recognizer's answer, its first bytes)
  // call for; None when they are no container.
  [[nodiscard]] ArchiveFormat containerFormat(const Record& record, Bytes head) const;
  // True when one of our own readers opens the record's format.
  [[nodiscard]] static bool ownContainer(const Record& record) {
    return record.status == Status::Recognized && record.format != nullptr &&
           hasOwnReader(*record.format);
  }
  // True when a file the recognizer does not know may be a FAT disk image
  // (opening it decides).
  [[nodiscard]] static bool mayBeFat(const Record& record, Bytes head) {
    return record.status == Status::NotRecognized && mayBeFatImage(head);
  }
  [[nodiscard]] bool isContainer(const Record& record, Bytes head) const {
    return ownContainer(record) || containerFormat(record, head) || mayBeFat(record, head);
  }
  [[nodiscard]] bool mayOpen(unsigned depth) const { return depth < options_.maxDepth; }

  void readStream(std::size_t slot, const ContainerBytes& source, ArchiveFormat format);
  struct StreamStart;
  void startStream(const ContainerBytes& source, ArchiveFormat format, StreamStart& start);
  // A tar inside a compressed stream, read again from the start as the tar.
  void readTarStream(std::size_t slot, const ContainerBytes& source, ArchiveFormat::Filter filter);
  void readStreamMember(std::size_t slot, const ContainerBytes& source,
                        ArchiveFormat::Filter filter, StreamStart& start);
  // `delivered` counts the member bytes read from `input` (its guard's).
  // With `checksums`, libarchive compares each member's data with its
  // stored CRC (zip, LHA), and --verify gives the container its integrity.
  void readArchive(std::size_t slot, ArchiveInput& input, std::uint64_t& delivered,
                   bool checksums = false);
  // Reads the current entry's data into a new member record at `slot`,
  // after `prefix` (bytes already read of it). False when the archive is
  // past use (a fatal error or a limit).
  bool readMember(std::size_t slot, ArchiveInput& input, std::uint64_t& delivered, Bytes prefix);
  // Lists and reads the members of a container that one of our own readers
  // opens.
  void readOwn(std::size_t slot, ContainerReader& reader);
  // The outcome of a member that libarchive read, for the integrity.
  void tallyMember(verify::IntegrityTally& tally, const Record& member) const;

  class Intake;
  // Identifies the member at `slot` from what `intake` took of its bytes,
  // verifies it, and looks inside it.
  void finishMember(std::size_t slot, Intake& intake);
  // --verify: the container's integrity from its members' checks.
  void setIntegrity(std::size_t slot, const verify::IntegrityTally& tally) {
    if (!options_.verify) return;
    record(slot).integrity = tally.integrity();
    record(slot).integrityDetail = tally.detail();
  }

  std::size_t addMember(std::size_t containerSlot, std::string name);
  // True when --exclude passes the member `name` by.
  [[nodiscard]] bool excluded(std::string_view name) const;
  // False (and the look stopped) once the file has as many member records
  // as --max-records lets it have.
  bool roomForMember();
  InputGuard guard(const std::uint64_t& delivered);
  // The limit (time, bytes of the file on disk) that is reached, or "".
  [[nodiscard]] std::string limitReached() const;
  void endContainer(std::size_t slot, std::uint64_t members);

  std::string limitText(std::string_view what, std::uint64_t value) const {
    return std::string(what) + " (" + std::to_string(value) + ") reached";
  }

  Record& top_;
  const InsideOptions& options_;
  MemberSink& sink_;
  // The records of the member of the file on disk being read, and of its
  // own members: a container's warning may still change while its members
  // are read, and it leaves before them.
  std::vector<Record> out_;
  std::uint64_t records_ = 0;
  // Member records of status error handed on.
  std::uint64_t unreadable_ = 0;
  Clock::time_point deadline_;
  // Decompressed bytes read so far under the file on disk.
  std::uint64_t used_ = 0;
  // Set once a limit of the whole look is reached: every open container ends.
  std::string stop_;
  // The limit that cut the member read last, or "".
  std::string lastCut_;
};

// A member's bytes as they arrive, under the byte and time limits: the
// first bytes always, then as many as --max-member-bytes and
// --max-container-bytes leave. Decoders push into it; libarchive's data is
// pulled and pushed.
class Look::Intake final : public DecodedOutput {
 public:
  Intake(Look& look, std::size_t slot)
      : look_(look),
        bytes_(look.out_[slot].size),
        depth_(look.out_[slot].depth),
        digest_(look.options_.digest) {}

  // How many more bytes the limits let in (the first bytes always).
  [[nodiscard]] std::uint64_t allowed() const {
    const Look& l = look_;
    const std::uint64_t memberLeft =
        l.options_.maxMemberBytes - std::min(l.options_.maxMemberBytes, bytes_.seen());
    const std::uint64_t containerLeft =
        l.options_.maxContainerBytes - std::min(l.options_.maxContainerBytes, l.used_);
    // The first bytes are read whatever the byte limits, so that a member cut
    // short still gets the answer its first bytes give.
    const std::uint64_t headLeft =
        kMemberHeadBytes - std::min<std::uint64_t>(kMemberHeadBytes, bytes_.seen());
    return std::max(std::min(memberLeft, containerLeft), headLeft);
  }

  // Before a read: false (and the limit noted) once time or the bytes of
  // the file on disk have run out.
  bool mayGoOn() {
    if (!cut_.empty()) return false;
    if (std::string why = look_.limitReached(); !why.empty()) {
      cut_ = why;
      look_.stop_ = why;
      return false;
    }
    return true;
  }

  // Takes the next bytes; false when a limit cut the member here.
  bool write(Bytes chunk) override {
    if (!mayGoOn()) return false;
    const Look& l = look_;
    const std::uint64_t memberLeft =
        l.options_.maxMemberBytes - std::min(l.options_.maxMemberBytes, bytes_.seen());
    const std::uint64_t containerLeft =
        l.options_.maxContainerBytes - std::min(l.options_.maxContainerBytes, l.used_);
    const std::uint64_t room = allowed();
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), room));
    look_.used_ += taken;
    taken_ += taken;
    feed(chunk.first(taken));
    if (chunk.size() > room) {
      if (memberLeft <= containerLeft) {
        cut_ = l.limitText("member byte limit", l.options_.maxMemberBytes);
      } else {
        cut_ = l.limitText("container byte limit", l.options_.maxContainerBytes);
        look_.stop_ = cut_;
      }
      return false;
    }
    return true;
  }

  // A limit's message that ended the read early; set by the reader too.
  std::string& cut() { return cut_; }
  // The member's data ended before its stated size: what came is all there is.
  void endedEarly() { early_ = true; }
  [[nodiscard]] bool early() const { return early_; }
  MemberBytes& bytes() { return bytes_; }
  // Bytes taken by write().
  [[nodiscard]] std::uint64_t taken() const { return taken_; }
  // --hash: the digest of every byte taken; empty without the option.
  [[nodiscard]] std::string digest() { return digest_.finish(); }

 private:
  // Once the first bytes are in: keep the whole member only when it must be
  // opened itself, or verified.
  void decide() {
    decided_ = true;
    const Identification first = bytes_.identify();
    Record probe;
    probe.status = first.status == Identification::Status::Recognized ? Status::Recognized
                                                                      : Status::NotRecognized;
    probe.format = first.format;
    const bool container = look_.mayOpen(depth_) && look_.isContainer(probe, bytes_.kept());
    const bool verify = look_.options_.verify && probe.status == Status::Recognized;
    if (container || verify) bytes_.keepAll();
  }
  void feed(Bytes chunk) {
    digest_.update(chunk);
    if (!decided_ && bytes_.seen() + chunk.size() >= kMemberHeadBytes) {
      const auto first = static_cast<std::size_t>(kMemberHeadBytes - bytes_.seen());
      bytes_.append(chunk.first(first));
      decide();
      chunk = chunk.subspan(first);
    }
    bytes_.append(chunk);
  }

  Look& look_;
  MemberBytes bytes_;
  unsigned depth_;
  StreamDigest digest_;
  bool decided_ = false;
  bool early_ = false;
  std::string cut_;
  std::uint64_t taken_ = 0;
};

ArchiveFormat Look::containerFormat(const Record& record, Bytes head) const {
  if (record.status == Status::Recognized && record.format != nullptr) {
    return formatFor(*record.format);
  }
  if (record.status == Status::NotRecognized) return sniffFormat(head);
  return {};
}

bool Look::excluded(std::string_view name) const {
  if (options_.excludes.empty()) return false;
  while (!name.empty()) {
    const std::size_t end = std::min(name.find('/'), name.find('\\'));
    const std::string part(name.substr(0, end));
    for (const std::string& glob : options_.excludes) {
      if (!part.empty() && ::fnmatch(glob.c_str(), part.c_str(), 0) == 0) return true;
    }
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
  return false;
}

std::string Look::limitReached() const {
  if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) {
    return "the scan stopped";
  }
  if (Clock::now() >= deadline_) {
    return "time limit (" + std::to_string(options_.maxTime.count()) + " ms) reached";
  }
  if (used_ > options_.maxContainerBytes) {
    return limitText("container byte limit", options_.maxContainerBytes);
  }
  return {};
}

InputGuard Look::guard(const std::uint64_t& delivered) {
  // libarchive skips an unread member of a compressed stream by
  // decompressing it; those bytes count too: what its filters produced
  // beyond what was delivered to us. Stored bytes passed over are read (or
  // sought past), not decompressed, and do not count.
  return [this, &delivered](archive* a) -> std::string {
    std::string why = limitReached();
    if (!why.empty()) return why;
    if (archive_filter_count(a) < 2 && archive_filter_code(a, 0) == ARCHIVE_FILTER_NONE) return {};
    const la_int64_t produced = archive_filter_bytes(a, 0);
    const std::uint64_t skipped = produced > 0 && static_cast<std::uint64_t>(produced) > delivered
                                      ? static_cast<std::uint64_t>(produced) - delivered
                                      : 0;
    if (used_ + skipped > options_.maxContainerBytes) {
      return limitText("container byte limit", options_.maxContainerBytes);
    }
    return {};
  };
}

void Look::flush() {
  for (Record& member : out_) {
    if (member.status == Status::Error) ++unreadable_;
    sink_.take(std::move(member));
  }
  out_.clear();
}

void Look::noteUnreadable() {
  if (unreadable_ > 0) addWarning(top_, countOf(unreadable_, "member") + " could not be read");
}

bool Look::roomForMember() {
  if (records_ < options_.maxRecords) return true;
  if (stop_.empty()) stop_ = limitText("member record limit", options_.maxRecords);
  return false;
}

std::size_t Look::addMember(std::size_t containerSlot, std::string name) {
  // Nothing changes a member of the file on disk once the next one starts.
  if (containerSlot == kTop) flush();
  ++records_;
  const Record& container = record(containerSlot);
  if (name.starts_with("./")) name.erase(0, 2);
  Record member;
  member.path = container.path + '#' + name;
  member.arg = container.arg;
  member.depth = container.depth + 1;
  member.container = container.path;
  member.member = std::move(name);
  member.digestName = digestName(options_.digest);
  out_.push_back(std::move(member));
  return out_.size() - 1;
}

void Look::endContainer(std::size_t slot, std::uint64_t members) {
  if (stop_.empty()) return;
  addWarning(record(slot), stop_ + " after " + countOf(members, "member") + ": the rest not read");
}

void Look::visit(std::size_t slot, const ContainerBytes& source) {
  // Only a file the recognizer does not know needs its first bytes again.
  std::vector<std::uint8_t> buffer;
  const Bytes head =
      record(slot).status == Status::NotRecognized ? source.head(kSniffBytes, buffer) : Bytes{};
  std::optional<MemoryReader> memory;
  // Our own reader, where one opens the format (for the LHA family, only
  // where libarchive would not decode every member).
  const auto ownReader =
      ownContainer(record(slot)) ? source.openOwn(*record(slot).format, memory) : nullptr;
  const bool own = ownReader != nullptr;
  const ArchiveFormat format = own ? ArchiveFormat{} : containerFormat(record(slot), head);
  // A FAT image is known only once its volumes are found.
  const auto fat =
      !own && !format && mayBeFat(record(slot), head) ? source.openFat(memory) : nullptr;
  if (!own && !format && !fat) return;
  if (!mayOpen(record(slot).depth)) {
    addWarning(record(slot), limitText("depth limit", options_.maxDepth) + ": members not read");
    return;
  }
  if (stackRunsOut()) {
    addWarning(record(slot), "stack limit reached: members not read");
    return;
  }
  if (fat) {
    readOwn(slot, *fat);
    return;
  }
  if (own) {
    readOwn(slot, *ownReader);
    return;
  }
  if (format.reader == ArchiveFormat::Reader::Raw) {
    readStream(slot, source, format);
    return;
  }
  if (format.reader == ArchiveFormat::Reader::Zip) {
    Reader* reader = source.reader != nullptr ? source.reader : &memory.emplace(source.memory);
    if (const std::string fault = verify::zipDirectoryFault(*reader); !fault.empty()) {
      addWarning(record(slot), fault + ": members listed from their local headers");
    }
  }
  std::uint64_t delivered = 0;
  std::string error;
  auto input = source.open(format, error, guard(delivered));
  if (!input) {
    addWarning(record(slot), "members not read: " + error);
    return;
  }
  readArchive(
      slot, *input, delivered,
      format.reader == ArchiveFormat::Reader::Zip || format.reader == ArchiveFormat::Reader::Lha);
}

// A compressed stream's first decompressed bytes, and how the reading went.
struct Look::StreamStart {
  std::unique_ptr<ArchiveInput> input;
  std::uint64_t delivered = 0;
  std::vector<std::uint8_t> prefix;
  bool failed = false;
  std::string error;
};

// Opens the stream and reads up to kSniffBytes of its decompressed bytes;
// they count against the container's limit.
void Look::startStream(const ContainerBytes& source, ArchiveFormat format, StreamStart& start) {
  start.input = source.open(format, start.error, guard(start.delivered));
  start.prefix.resize(kSniffBytes);
  std::size_t have = 0;
  start.failed = !start.input;
  if (start.input) {
    archive* a = start.input->get();
    archive_entry* entry = nullptr;
    start.failed = archive_read_next_header(a, &entry) != ARCHIVE_OK;
    while (!start.failed && have < start.prefix.size()) {
      const la_ssize_t got =
          archive_read_data(a, start.prefix.data() + have, start.prefix.size() - have);
      if (got == 0) break;
      if (got < 0) start.failed = true;
      if (got > 0) have += static_cast<std::size_t>(got);
    }
    if (start.failed) {
      start.error =
          start.input->stopped().empty() ? start.input->errorText() : start.input->stopped();
    }
  }
  start.prefix.resize(have);
  used_ += have;
  start.delivered += have;
}

// A compressed stream: a tar inside is read as the tar; anything else is
// one member, the decompressed stream, except that bzip2 and xz are
// containers only around an archive (a gzip always is one: its format says
// so). A stream damaged from its start is a gzip's one member, in error.
void Look::readStream(std::size_t slot, const ContainerBytes& source, ArchiveFormat format) {
  if (options_.verify && format.filter == ArchiveFormat::Filter::Gzip) {
    // libarchive's filter checks no trailer: zlib compares each one.
    std::optional<MemoryReader> memory;
    Reader* reader = source.reader;
    if (reader == nullptr) reader = &memory.emplace(source.memory);
    const verify::Limits limits{options_.maxMembers, options_.maxContainerBytes, deadline_};
    auto [integrity, detail] = verify::gzipIntegrity(*reader, limits);
    record(slot).integrity = integrity;
    record(slot).integrityDetail = std::move(detail);
  }
  StreamStart start;
  startStream(source, format, start);

  // What arrived decides, even from a stream that then fails.
  const ArchiveFormat::Reader inner = sniffInner(start.prefix);
  if (inner == ArchiveFormat::Reader::Tar) {
    start.input.reset();
    readTarStream(slot, source, format.filter);
    return;
  }
  if (format.filter != ArchiveFormat::Filter::Gzip && inner == ArchiveFormat::Reader::None) return;
  readStreamMember(slot, source, format.filter, start);
}

void Look::readTarStream(std::size_t slot, const ContainerBytes& source,
                         ArchiveFormat::Filter filter) {
  std::uint64_t delivered = 0;
  std::string error;
  auto input = source.open({ArchiveFormat::Reader::Tar, filter}, error, guard(delivered));
  if (!input) {
    addWarning(record(slot), "members not read: " + error);
    return;
  }
  readArchive(slot, *input, delivered);
}

// The stream's one member: named by the gzip header or by the stream's own
// name, then read on from the bytes that `start` holds.
void Look::readStreamMember(std::size_t slot, const ContainerBytes& source,
                            ArchiveFormat::Filter filter, StreamStart& start) {
  const Record& container = record(slot);
  std::vector<std::uint8_t> headBuffer;
  const GzipHeader gzip = filter == ArchiveFormat::Filter::Gzip
                              ? parseGzipHeader(source.head(4096, headBuffer))
                              : GzipHeader{};
  std::string name = gzip.name.value_or(strippedName(
      lastComponent(container.depth == 0 ? container.path : container.member), filter));
  if (!roomForMember()) {
    endContainer(slot, 0);
    return;
  }
  const std::size_t member = addMember(slot, std::move(name));
  out_[member].mtime = gzip.mtime;
  if (start.failed && start.input && !start.input->stopped().empty()) {
    stop_ = start.input->stopped();
    addWarning(out_[member], stop_ + ": trailer not read");
  } else if (start.failed && filter == ArchiveFormat::Filter::Gzip &&
             isEmptyGzip(source.head(4096, headBuffer))) {
    // libarchive finds nothing to read in a stream of no bytes: its member
    // is that empty stream.
    out_[member].status = Status::NotRecognized;
    out_[member].size = 0;
  } else if (start.failed) {
    out_[member].status = Status::Error;
    out_[member].error = start.error.empty() ? "stream cannot be read" : start.error;
  } else {
    readMember(member, *start.input, start.delivered, start.prefix);
  }
  endContainer(slot, 1);
}

void Look::readArchive(std::size_t slot, ArchiveInput& input, std::uint64_t& delivered,
                       bool checksums) {
  archive* a = input.get();
  verify::IntegrityTally tally;
  std::uint64_t entries = 0;
  std::uint64_t members = 0;
  int retries = 0;
  while (stop_.empty()) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status == ARCHIVE_RETRY && ++retries <= kMaxRetries) continue;
    if (status == ARCHIVE_FATAL || status == ARCHIVE_RETRY) {
      if (!input.stopped().empty()) {
        stop_ = input.stopped();
      } else {
        addWarning(record(slot),
                   "stopped after " + countOf(members, "member") + ": " + input.errorText());
        tally.listingFailed(input.errorText());
      }
      break;
    }
    if (entries == options_.maxMembers) {
      addWarning(record(slot),
                 limitText("member limit", options_.maxMembers) + ": the rest not read");
      tally.stopped(limitText("member limit", options_.maxMembers));
      break;
    }
    ++entries;
    retries = 0;
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    // A hard link to an earlier member, which holds the data.
    if (archive_entry_hardlink(entry) != nullptr && archive_entry_size(entry) == 0) continue;

    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) name = archive_entry_pathname_utf8(entry);
    if (name != nullptr && excluded(name)) continue;
    if (!roomForMember()) break;
    const std::size_t member = addMember(slot, name != nullptr ? name : "");
    ++members;
    // As for our own readers: a name that would climb out of where it is
    // extracted, or that holds control bytes, is kept as stored and said.
    if (std::string fault = nameFault(out_[member].member); !fault.empty()) {
      addWarning(out_[member], fault);
    }
    if (archive_entry_size_is_set(entry) != 0) {
      out_[member].size = static_cast<std::uint64_t>(archive_entry_size(entry));
    }
    if (archive_entry_mtime_is_set(entry) != 0) out_[member].mtime = archive_entry_mtime(entry);
    if (archive_entry_is_data_encrypted(entry) != 0) {
      // Not a failure of the scan: the member is there, its bytes are not ours to read.
      addWarning(out_[member], kEncrypted);
      tally.unchecked(out_[member].member, kEncrypted);
      continue;
    }
    if (status == ARCHIVE_FAILED) {
      out_[member].status = Status::Error;
      out_[member].error = input.errorText();
      tally.unchecked(out_[member].member, out_[member].error);
      continue;
    }
    const bool more = readMember(member, input, delivered, {});
    tallyMember(tally, out_[member]);
    if (!more) {
      if (!input.stopped().empty() && stop_.empty()) stop_ = input.stopped();
      if (stop_.empty()) {
        addWarning(record(slot),
                   "stopped after " + countOf(members, "member") + ": " + input.errorText());
      }
      break;
    }
  }
  endContainer(slot, members);
  if (!stop_.empty()) tally.stopped(stop_);
  if (checksums) setIntegrity(slot, tally);
}

void Look::tallyMember(verify::IntegrityTally& tally, const Record& member) const {
  // libarchive reports a checksum that differs, or data that end early, as
  // an error of the member's read.
  if (member.status == Status::Error) {
    const std::string& why = member.error;
    const bool damage = why.find("CRC") != std::string::npos ||
                        why.find("decompression failed") != std::string::npos ||
                        why.find("Truncated") != std::string::npos ||
                        why.find("truncated") != std::string::npos ||
                        why.find("Premature") != std::string::npos;
    if (damage) {
      inside::MemberCheck check;
      check.result = inside::MemberCheck::Result::Mismatch;
      check.detail = why;
      tally.checked(member.member, check);
    } else {
      tally.unchecked(member.member, why);
    }
  } else if (!lastCut_.empty()) {
    tally.unchecked(member.member, lastCut_);
  } else {
    inside::MemberCheck check;
    check.result = inside::MemberCheck::Result::Matched;
    tally.checked(member.member, check);
  }
}

bool Look::readMember(std::size_t slot, ArchiveInput& input, std::uint64_t& delivered,
                      Bytes prefix) {
  lastCut_.clear();
  Intake intake(*this, slot);
  intake.write(prefix);
  std::vector<std::uint8_t> buffer(kChunk);
  bool fatal = false;
  while (intake.mayGoOn()) {
    const std::uint64_t allowed = intake.allowed();
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, allowed + 1));
    const la_ssize_t got = archive_read_data(input.get(), buffer.data(), want);
    if (got == 0) break;
    if (got < 0) {
      if (!input.stopped().empty()) {
        intake.cut() = input.stopped();
        stop_ = input.stopped();
      } else if (intake.taken() == 0 && isUndecodedMethod(input.errorText())) {
        // A method no reader decodes: the member is listed, its content unread.
        addWarning(out_[slot], input.errorText() + ": content not read");
        return got != ARCHIVE_FATAL;
      } else {
        out_[slot].status = Status::Error;
        out_[slot].error = input.errorText();
        if (out_[slot].error.empty()) out_[slot].error = "member cannot be read";
      }
      fatal = got == ARCHIVE_FATAL;
      break;
    }
    const std::uint64_t before = intake.taken();
    const bool more = intake.write(std::span(buffer.data(), static_cast<std::size_t>(got)));
    delivered += intake.taken() - before;
    if (!more) break;
  }
  if (out_[slot].status == Status::Error) return !fatal;
  finishMember(slot, intake);
  return !fatal && stop_.empty();
}

void Look::readOwn(std::size_t slot, ContainerReader& reader) {
  std::uint64_t members = 0;
  MemberInfo info;
  verify::IntegrityTally tally;
  while (stop_.empty()) {
    if (std::string why = limitReached(); !why.empty()) {
      stop_ = why;
      break;
    }
    if (!reader.next(info)) {
      if (!reader.fault().empty()) {
        addWarning(record(slot), members == 0 ? "members not read: " + reader.fault()
                                              : "stopped after " + countOf(members, "member") +
                                                    ": " + reader.fault());
        tally.listingFailed(reader.fault());
      }
      break;
    }
    if (members == options_.maxMembers) {
      addWarning(record(slot),
                 limitText("member limit", options_.maxMembers) + ": the rest not read");
      tally.stopped(limitText("member limit", options_.maxMembers));
      break;
    }
    if (excluded(info.name)) continue;
    if (!roomForMember()) break;
    ++members;
    const std::size_t member = addMember(slot, std::move(info.name));
    out_[member].size = info.size;
    out_[member].mtime = info.mtime;
    if (!info.note.empty()) addWarning(out_[member], info.note);
    if (std::string fault = nameFault(out_[member].member); !fault.empty()) {
      addWarning(out_[member], fault);
    }
    if (!info.unreadable.empty()) {
      addWarning(out_[member], info.unreadable);
      tally.unchecked(out_[member].member, info.unreadable);
      continue;
    }
    Intake intake(*this, member);
    const MemberCheck check = reader.read(intake);
    if (!intake.cut().empty()) {
      tally.unchecked(out_[member].member, intake.cut());
    } else {
      tally.checked(out_[member].member, check);
    }
    if (check.result == MemberCheck::Result::Mismatch) {
      addWarning(out_[member], "data damaged: " + check.detail);
    }
    // Data that end early or do not decode are read as far as they are
    // sound; their answer is that of the bytes that came.
    if (check.decoded.end == DecodeResult::End::Damaged ||
        (info.size && check.decoded.produced != *info.size)) {
      intake.endedEarly();
    }
    finishMember(member, intake);
  }
  for (const std::string& warning : reader.warnings()) addWarning(record(slot), warning);
  if (const std::string damage = reader.damage(); !damage.empty()) tally.broken(damage);
  endContainer(slot, members);
  if (!stop_.empty()) tally.stopped(stop_);
  setIntegrity(slot, tally);
}

void Look::finishMember(std::size_t slot, Intake& intake) {
  MemberBytes& bytes = intake.bytes();
  const std::string& cut = intake.cut();
  const unsigned depth = out_[slot].depth;
  Record& member = out_[slot];
  const bool whole = cut.empty() && !intake.early();
  lastCut_ = cut;
  if (whole) {
    bytes.complete();
    if (!member.size) member.size = bytes.seen();
  } else if (cut.empty()) {
    // Data that ended before their stated size end where they ended: the
    // answer is the one those bytes give as a file, not "unknown" for want
    // of the bytes that never came.
    bytes.complete();
  }
  const Identification id = bytes.identify();
  member.status =
      id.status == Identification::Status::Recognized ? Status::Recognized : Status::NotRecognized;
  member.format = id.format;
  member.basis = describe(id.basis);
  if (member.format != nullptr) member.puid = registryPuid(*member.format, bytes.kept());
  // Only a member read to its end has a digest of its content.
  std::string digest = intake.digest();
  if (whole) member.digest = std::move(digest);
  if (options_.secondOpinion != nullptr && member.format != nullptr) {
    options_.secondOpinion->judge(
        bytes.kept().first(std::min<std::size_t>(bytes.kept().size(), kSecondOpinionBytes)),
        member);
  }
  if (!cut.empty()) addWarning(member, cut + ": trailer not read");

  if (options_.verify && member.status == Status::Recognized) {
    if (whole && bytes.whole()) {
      verify::Limits limits;
      limits.maxBytes = options_.maxMemberBytes;
      limits.deadline = deadline_;
      MemoryReader whole(bytes.kept());
      const verify::Outcome outcome = verify::verifyFormat(*member.format, whole, limits);
      member.evidence = outcome.evidence;
      member.evidenceDetail = outcome.detail;
      member.structureFormat = outcome.structureFormat;
    } else {
      member.evidence = Evidence::Signature;
      member.evidenceDetail = "not verified: " + (cut.empty() ? "data damaged" : cut);
    }
  }

  if (whole && bytes.whole()) {
    visit(slot, ContainerBytes{nullptr, bytes.kept()});
  } else if (!whole && mayOpen(depth) && isContainer(member, bytes.kept())) {
    addWarning(out_[slot], "members not read");
  }
}

}  // namespace

void lookInside(Record& container, Reader& reader, const InsideOptions& options, MemberSink& sink) {
  const Utf8Names names;
  Look look(container, options, sink);
  look.visit(Look::kTop, ContainerBytes{&reader, {}});
  look.flush();
  look.noteUnreadable();
}

void lookInside(Record& container, Reader& reader, const InsideOptions& options,
                std::vector<Record>& out) {
  struct Append final : MemberSink {
    explicit Append(std::vector<Record>& into) : out(into) {}
    void take(Record&& member) override { out.push_back(std::move(member)); }
    std::vector<Record>& out;
  } append(out);
  lookInside(container, reader, options, append);
}

}  // namespace zorvek::scan
