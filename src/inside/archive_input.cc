#include "inside/archive_input.h"

#include <archive.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "inside/checksums.h"

namespace zorvek::inside {

namespace {

using namespace std::string_view_literals;

// libarchive's own code for "an error of the archive, not of the system".
constexpr int kArchiveMisc = -1;

using R = ArchiveFormat::Reader;
using F = ArchiveFormat::Filter;

// The recognizer's short names whose archives libarchive reads, and with
// which of its readers.
struct NamedReader {
  std::string_view shortName;
  ArchiveFormat format;
};
constexpr std::array<NamedReader, 16> kNamedReaders{{
    {"ZIP", {R::Zip, F::None}},
    {"ZIP-X", {R::Zip, F::None}},
    {"RAR", {R::Rar, F::None}},
    {"RAR-X", {R::Rar, F::None}},
    {"LHA", {R::Lha, F::None}},
    {"LHARC", {R::Lha, F::None}},
    {"LHK", {R::Lha, F::None}},
    {"LRC", {R::Lha, F::None}},
    {"LHA-X", {R::Lha, F::None}},
    {"LHC-X", {R::Lha, F::None}},
    {"LHK-X", {R::Lha, F::None}},
    {"LRC-X", {R::Lha, F::None}},
    {"CAB", {R::Cab, F::None}},
    {"GZIP", {R::Raw, F::Gzip}},
    {"TGZ", {R::Raw, F::Gzip}},
    {"X1TGZ", {R::Raw, F::Gzip}},
}};

bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text) {
  if (bytes.size() < offset + text.size()) return false;
  return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// A tar header: the ustar magic, or (old v7 archives have none) a name and a
// checksum field that matches the header's bytes, counted with the field
// itself as spaces.
bool isTarHeader(std::span<const std::uint8_t> head) {
  constexpr std::size_t kBlock = 512;
  if (head.size() < kBlock) return false;
  if (startsWith(head, 257, "ustar"sv)) return true;
  if (head[0] == 0) return false;
  const TarChecksum sum = tarChecksum(head.first(kBlock));
  return sum.stored && *sum.stored == sum.unsignedSum;
}

bool isCpioHeader(std::span<const std::uint8_t> head) {
  if (startsWith(head, 0, "070707"sv) || startsWith(head, 0, "070701"sv) ||
      startsWith(head, 0, "070702"sv)) {
    return true;
  }
  // The binary header: magic 070707 octal in either byte order, then 16-bit
  // fields; two bytes are a weak sign, so the name must also end where its
  // length (at 20) says, in a NUL.
  constexpr std::size_t kBinaryHeader = 26;
  if (head.size() < kBinaryHeader) return false;
  const bool little = head[0] == 0xC7 && head[1] == 0x71;
  const bool big = head[0] == 0x71 && head[1] == 0xC7;
  if (!little && !big) return false;
  const std::size_t nameSize = little ? head[20] | (head[21] << 8) : (head[20] << 8) | head[21];
  return nameSize > 1 && head.size() >= kBinaryHeader + nameSize &&
         head[kBinaryHeader + nameSize - 1] == 0 &&
         std::find(head.begin() + kBinaryHeader, head.begin() + kBinaryHeader + nameSize - 1,
                   std::uint8_t{0}) == head.begin() + kBinaryHeader + nameSize - 1;
}

bool isIso9660(std::span<const std::uint8_t> head) {
  // The first volume descriptor, at sector 16: a type byte and "CD001".
  return startsWith(head, 32769, "CD001"sv);
}

bool isSevenZip(std::span<const std::uint8_t> head) {
  return startsWith(head, 0, "7z\xBC\xAF\x27\x1C"sv);
}

}  // namespace

ArchiveFormat formatFor(const Format& format) {
  for (const NamedReader& row : kNamedReaders) {
    if (row.shortName == format.shortName) return row.format;
  }
  return {};
}

ArchiveFormat::Reader sniffInner(std::span<const std::uint8_t> head) {
  if (isSevenZip(head)) return R::SevenZip;
  if (isCpioHeader(head)) return R::Cpio;
  if (isTarHeader(head)) return R::Tar;
  if (isIso9660(head)) return R::Iso9660;
  return R::None;
}

ArchiveFormat sniffFormat(std::span<const std::uint8_t> head) {
  if (startsWith(head, 0, "\x1F\x8B"sv)) return {R::Raw, F::Gzip};
  if (startsWith(head, 0, "BZh"sv) && head.size() >= 10 && head[3] >= '1' && head[3] <= '9' &&
      startsWith(head, 4, "\x31\x41\x59\x26\x53\x59"sv)) {
    return {R::Raw, F::Bzip2};
  }
  if (startsWith(head, 0,
                 "\xFD"
                 "7zXZ\x00"sv))
    return {R::Raw, F::Xz};
  return {sniffInner(head), F::None};
}

// What feeds libarchive: a Reader at random offsets, or memory. Reads
// are served in blocks, so the guard is asked often even for memory.
struct ArchiveInput::Feed {
  static constexpr std::size_t kBlock = 64 * 1024;

  Reader* reader = nullptr;
  std::span<const std::uint8_t> memory;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  std::vector<std::uint8_t> buffer;
  InputGuard guard;
  std::string stopped;
  /// A cabinet: libarchive refuses one whose first reserved field (bytes
  /// 4 to 7) is not zero, where cabextract reads it; it sees zeros there.
  bool zeroCabinetReserved = false;
};

namespace {

la_ssize_t readBlock(archive* a, void* data, const void** block) {
  auto& source = *static_cast<ArchiveInput::Feed*>(data);
  if (source.guard) {
    if (std::string why = source.guard(a); !why.empty()) {
      archive_set_error(a, kArchiveMisc, "%s", why.c_str());
      source.stopped = std::move(why);
      return ARCHIVE_FATAL;
    }
  }
  if (source.position >= source.size) return 0;
  const std::size_t want = static_cast<std::size_t>(
      std::min<std::uint64_t>(ArchiveInput::Feed::kBlock, source.size - source.position));
  constexpr std::uint64_t kReservedStart = 4;
  constexpr std::uint64_t kReservedEnd = 8;
  const bool reserved = source.zeroCabinetReserved && source.position < kReservedEnd;
  if (source.reader == nullptr && !reserved) {
    *block = source.memory.data() + source.position;
    source.position += want;
    return static_cast<la_ssize_t>(want);
  }
  if (source.reader == nullptr) {
    source.buffer.assign(
        source.memory.begin() + static_cast<std::ptrdiff_t>(source.position),
        source.memory.begin() + static_cast<std::ptrdiff_t>(source.position + want));
    for (std::uint64_t at = std::max(source.position, kReservedStart);
         at < std::min(source.position + want, kReservedEnd); ++at) {
      source.buffer[at - source.position] = 0;
    }
    *block = source.buffer.data();
    source.position += want;
    return static_cast<la_ssize_t>(want);
  }
  source.buffer.resize(ArchiveInput::Feed::kBlock);
  std::size_t delivered = 0;
  if (!source.reader->readAt(source.position, std::span(source.buffer.data(), want), delivered) ||
      delivered > want) {
    archive_set_error(a, kArchiveMisc, "read error at offset %llu",
                      static_cast<unsigned long long>(source.position));
    return ARCHIVE_FATAL;
  }
  if (reserved) {
    for (std::uint64_t at = std::max(source.position, kReservedStart);
         at < std::min(source.position + delivered, kReservedEnd); ++at) {
      source.buffer[at - source.position] = 0;
    }
  }
  *block = source.buffer.data();
  source.position += delivered;
  return static_cast<la_ssize_t>(delivered);
}

la_int64_t seekTo(archive*, void* data, la_int64_t offset, int whence) {
  auto& source = *static_cast<ArchiveInput::Feed*>(data);
  const auto size = static_cast<la_int64_t>(source.size);
  la_int64_t target = offset;
  if (whence == SEEK_CUR) target += static_cast<la_int64_t>(source.position);
  if (whence == SEEK_END) target += size;
  if (target < 0) return ARCHIVE_FATAL;
  source.position = static_cast<std::uint64_t>(std::min(target, size));
  return static_cast<la_int64_t>(source.position);
}

// libarchive fills the LHA reader's CRC-16 table on first use and marks it
// filled before it is: threads that meet their first LHA archives at once
// read a half-filled table and report CRC errors that are not there. One
// archive read to its end before any other fills it, once and for all.
// The archive: the file "x" (one byte) stored with -lh0- in a level 2 header.
void fillLhaTables() {
  static const bool filled = [] {
    static constexpr std::array<unsigned char, 37> kArchive{
        0x23, 0x00, 0x2d, 0x6c, 0x68, 0x30, 0x2d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x00, 0x00, 0xd3, 0xe3, 0x2a, 0x6b, 0x20, 0x02, 0x00, 0x22, 0x00, 0x05, 0x00,
        0x00, 0x80, 0x04, 0x04, 0x00, 0x01, 0x78, 0x00, 0x00, 0x78, 0x00};
    archive* a = archive_read_new();
    if (a == nullptr) return false;
    archive_read_support_format_lha(a);
    if (archive_read_open_memory(a, kArchive.data(), kArchive.size()) == ARCHIVE_OK) {
      archive_entry* entry = nullptr;
      while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        std::array<char, 16> data{};
        while (archive_read_data(a, data.data(), data.size()) > 0) {
        }
      }
    }
    archive_read_free(a);
    return true;
  }();
  (void)filled;
}

// With `exactly`, the one filter the format names is appended rather than
// offered for bidding, which stacks a second gzip filter on a gzip inside a
// gzip (the member would be the stream two layers down).
bool enable(archive* a, ArchiveFormat format, bool exactly) {
  int status = ARCHIVE_OK;
  switch (format.filter) {
    case F::None:
      break;
    case F::Gzip:
      status = exactly ? archive_read_append_filter(a, ARCHIVE_FILTER_GZIP)
                       : archive_read_support_filter_gzip(a);
      break;
    case F::Bzip2:
      status = exactly ? archive_read_append_filter(a, ARCHIVE_FILTER_BZIP2)
                       : archive_read_support_filter_bzip2(a);
      break;
    case F::Xz:
      status = exactly ? archive_read_append_filter(a, ARCHIVE_FILTER_XZ)
                       : archive_read_support_filter_xz(a);
      break;
  }
  // ARCHIVE_WARN: the filter works through an external program; still works.
  if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return false;
  switch (format.reader) {
    case R::None:
      return false;
    case R::Zip:
      status = archive_read_support_format_zip(a);
      break;
    case R::Rar:
      status = archive_read_support_format_rar(a);
      if (status == ARCHIVE_OK) status = archive_read_support_format_rar5(a);
      break;
    case R::Lha:
      fillLhaTables();
      status = archive_read_support_format_lha(a);
      break;
    case R::Cab:
      status = archive_read_support_format_cab(a);
      break;
    case R::Tar:
      status = archive_read_support_format_tar(a);
      break;
    case R::Cpio:
      status = archive_read_support_format_cpio(a);
      break;
    case R::Iso9660:
      status = archive_read_support_format_iso9660(a);
      break;
    case R::SevenZip:
      status = archive_read_support_format_7zip(a);
      break;
    case R::Raw:
      status = archive_read_support_format_raw(a);
      break;
  }
  return status == ARCHIVE_OK;
}

}  // namespace

ArchiveInput::ArchiveInput(std::unique_ptr<Feed> source) : source_(std::move(source)) {}

ArchiveInput::~ArchiveInput() {
  if (archive_ != nullptr) archive_read_free(archive_);
}

const std::string& ArchiveInput::stopped() const { return source_->stopped; }

std::string ArchiveInput::errorText() const {
  const char* text = archive_ != nullptr ? archive_error_string(archive_) : nullptr;
  std::string error = text != nullptr ? text : "";
  // Some of libarchive's messages end in a line break; a record's error does not.
  while (!error.empty() && (error.back() == '\n' || error.back() == '\r' || error.back() == ' ')) {
    error.pop_back();
  }
  return error;
}

bool ArchiveInput::start(ArchiveFormat format, std::string& error) {
  if (!openArchive(format, false, error)) return false;
  // libarchive stacked a filter on the stream's output (a gzip inside a
  // gzip): opened again with exactly the one filter. Not so at first, as a
  // stream cut short is read further when its filter was bid for.
  if (format.filter != F::None && archive_filter_count(archive_) > 2) {
    archive_read_free(archive_);
    archive_ = nullptr;
    source_->position = 0;
    return openArchive(format, true, error);
  }
  return true;
}

bool ArchiveInput::openArchive(ArchiveFormat format, bool exactFilter, std::string& error) {
  archive_ = archive_read_new();
  if (archive_ == nullptr) {
    error = "out of memory";
    return false;
  }
  if (!enable(archive_, format, exactFilter)) {
    error = errorText().empty() ? "reader not available" : errorText();
    return false;
  }
  source_->zeroCabinetReserved = format.reader == R::Cab;
  archive_read_set_read_callback(archive_, readBlock);
  archive_read_set_seek_callback(archive_, seekTo);
  archive_read_set_callback_data(archive_, source_.get());
  if (archive_read_open1(archive_) != ARCHIVE_OK) {
    error = source_->stopped.empty() ? errorText() : source_->stopped;
    if (error.empty()) error = "cannot be opened";
    return false;
  }
  return true;
}

std::unique_ptr<ArchiveInput> ArchiveInput::open(Reader& reader, ArchiveFormat format,
                                                 std::string& error, InputGuard guard) {
  auto source = std::make_unique<Feed>();
  source->reader = &reader;
  source->guard = std::move(guard);
  if (!reader.size(source->size)) {
    error = "size cannot be had";
    return nullptr;
  }
  std::unique_ptr<ArchiveInput> input(new ArchiveInput(std::move(source)));
  if (!input->start(format, error)) return nullptr;
  return input;
}

std::unique_ptr<ArchiveInput> ArchiveInput::open(std::span<const std::uint8_t> bytes,
                                                 ArchiveFormat format, std::string& error,
                                                 InputGuard guard) {
  auto source = std::make_unique<Feed>();
  source->memory = bytes;
  source->size = bytes.size();
  source->guard = std::move(guard);
  std::unique_ptr<ArchiveInput> input(new ArchiveInput(std::move(source)));
  if (!input->start(format, error)) return nullptr;
  return input;
}

}  // namespace zorvek::inside
