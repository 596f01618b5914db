/*
 * Walks an archive's headers with libarchive and turns the result into an Outcome.
 * walkWithLibarchive enables one format, hands libarchive three callbacks that share a Feed, then
 * steps from header to header, skipping the data between. The Feed holds the position in the file
 * and the Outcome of a stopped read. A failure while opening, reading a header or skipping data is
 * checked against that Outcome first, so that a limit is not blamed on the archive. For a cabinet,
 * the size stated in its header is compared with the file before libarchive starts.
 */
#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <memory>
#include <vector>

#include "verify/walkers.h"

namespace zorvek::verify {

namespace {

constexpr std::size_t kBlock = 16384;

// libarchive's reads, seeks and skips over a Source, so that its reads are
// charged against the limits like every other walk's. A read that the
// limits stop keeps the Outcome and fails libarchive's call.
class Feed {
 public:
  explicit Feed(Source& source) : source_(source), block_(kBlock) {}

  // Delivers the next block of up to kBlock bytes. At the end of the file Source::read delivers
  // nothing without a stop, and the 0 returned here is libarchive's sign for end of file. The
  // buffer belongs to the Feed and is overwritten by the next call.
  static la_ssize_t read(archive* a, void* self, const void** buffer) {
    auto& feed = *static_cast<Feed*>(self);
    std::size_t got = 0;
    if (auto stop = feed.source_.read(feed.position_, feed.block_, got)) {
      // Kept before the error is set, because the error text is taken from stop_ once `stop` has
      // been moved from.
      feed.stop_ = std::move(stop);
      archive_set_error(a, -1,  // libarchive's "miscellaneous" error number
                        "%s", feed.stop_->detail.c_str());
      return ARCHIVE_FATAL;
    }
    feed.position_ += got;
    *buffer = feed.block_.data();
    return static_cast<la_ssize_t>(got);
  }

  // Moves on without reading, so the bytes passed over are not charged to the byte limit. The step
  // is cut at the end of the file: with 100 bytes and the position at 90, a request for 50 skips
  // 10. A negative request skips none.
  static la_int64_t skip(archive*, void* self, la_int64_t request) {
    auto& feed = *static_cast<Feed*>(self);
    const std::uint64_t left = feed.source_.size() - std::min(feed.position_, feed.source_.size());
    const auto skipped = static_cast<la_int64_t>(std::min<std::uint64_t>(
        left, static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0))));
    feed.position_ += static_cast<std::uint64_t>(skipped);
    return skipped;
  }

  // Returns the new position from the start of the file; SEEK_SET keeps base at 0. In a file of
  // 100 bytes, SEEK_END with offset -22 gives 78. A target past the end becomes the size, one
  // before the start fails.
  static la_int64_t seek(archive*, void* self, la_int64_t offset, int whence) {
    auto& feed = *static_cast<Feed*>(self);
    const auto size = static_cast<la_int64_t>(feed.source_.size());
    la_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<la_int64_t>(feed.position_);
    if (whence == SEEK_END) base = size;
    const la_int64_t target = base + offset;
    if (target < 0) return ARCHIVE_FATAL;
    feed.position_ = static_cast<std::uint64_t>(std::min(target, size));
    return static_cast<la_int64_t>(feed.position_);
  }

  // Empty after a failed libarchive call means that libarchive itself rejected the data.
  const std::optional<Outcome>& stop() const { return stop_; }

 private:
  Source& source_;
  std::vector<std::uint8_t> block_;
  std::uint64_t position_ = 0;
  std::optional<Outcome> stop_;
};

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Only the asked format is enabled, so libarchive cannot accept the file as some other kind of
// archive.
int enable(archive* a, LibarchiveFormat format) {
  switch (format) {
    case LibarchiveFormat::Zip:
      // The central directory and each local header; a self-extractor's
      // stub before them is passed over.
      return archive_read_support_format_zip_seekable(a);
    case LibarchiveFormat::Rar: {
      // libarchive has separate readers for the older RAR formats and for RAR 5; both are needed,
      // and the first failure is the one returned.
      const int old = archive_read_support_format_rar(a);
      return old != ARCHIVE_OK ? old : archive_read_support_format_rar5(a);
    }
    case LibarchiveFormat::Lha:
      return archive_read_support_format_lha(a);
    case LibarchiveFormat::Cab:
      return archive_read_support_format_cab(a);
  }
  return ARCHIVE_FATAL;
}

// archive_error_string may return null, which a std::string must not be built from.
std::string why(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unreadable";
}

}  // namespace

namespace {

// libarchive walks a cabinet's folders and files without reaching the end
// of the data; the header says how long the whole cabinet is.
std::optional<Outcome> checkCabinetSize(Source& source) {
  std::array<std::uint8_t, 12> header{};
  std::size_t got = 0;
  if (auto stop = source.read(0, header, got)) return stop;
  // The size is the four bytes from offset 8. A file with fewer than 12 bytes passes here and is
  // left to libarchive.
  if (got == header.size() && littleEndian(header, 8, 4) > source.size()) {
    return contradicted("cabinet size past the end of the file");
  }
  return std::nullopt;
}

}  // namespace

Outcome walkWithLibarchive(Source& source, LibarchiveFormat format) {
  if (format == LibarchiveFormat::Cab) {
    if (auto end = checkCabinetSize(source)) return *end;
  }
  std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
  if (!a) return unconfirmed("libarchive could not start");
  Feed feed(source);
  // A failure here says nothing about the file, so the answer is unconfirmed and not contradicted.
  if (enable(a.get(), format) != ARCHIVE_OK ||
      archive_read_set_read_callback(a.get(), &Feed::read) != ARCHIVE_OK ||
      archive_read_set_skip_callback(a.get(), &Feed::skip) != ARCHIVE_OK ||
      archive_read_set_seek_callback(a.get(), &Feed::seek) != ARCHIVE_OK ||
      archive_read_set_callback_data(a.get(), &feed) != ARCHIVE_OK) {
    return unconfirmed("libarchive could not start");
  }
  if (archive_read_open1(a.get()) != ARCHIVE_OK) {
    if (feed.stop()) return *feed.stop();
    return contradicted("not an archive of this format: " + why(a.get()));
  }
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (feed.stop()) return *feed.stop();
    // Built before nextMember() raises the count, so the same number names this member in the skip
    // error below.
    const std::string subject = "member " + std::to_string(source.members() + 1);
    // ARCHIVE_FAILED and ARCHIVE_FATAL lie below ARCHIVE_WARN; a header read with a mere warning
    // still counts as a member.
    if (status < ARCHIVE_WARN) return contradicted(subject + ": " + why(a.get()));
    if (auto stop = source.nextMember()) return *stop;
    if (archive_read_data_skip(a.get()) < ARCHIVE_WARN) {
      if (feed.stop()) return *feed.stop();
      return contradicted(subject + ": " + why(a.get()));
    }
  }
  return structure(countOf(source.members(), "member") + ", headers read to the end");
}

}  // namespace zorvek::verify
