#pragma once

// A libarchive reader over a zorvek::Reader or over bytes in memory, with
// exactly one format reader enabled: the one for the format the recognizer
// named, or the one that a file's own magic calls for. libarchive never
// guesses among its formats here, so an LHA archive that stores a zip as its
// last member is read as LHA.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "zorvek/zorvek.h"

struct archive;

namespace zorvek::inside {

/// Which libarchive format reader opens a container, and which
/// decompression filter comes before it.
struct ArchiveFormat {
  enum class Reader : std::uint8_t {
    None,  // not a container libarchive reads
    Zip,   // zip, seekable (central directory) and streamable (local headers)
    Rar,   // RAR 1.5-4 and RAR 5
    Lha,
    Cab,
    Tar,
    Cpio,
    Iso9660,
    SevenZip,
    Raw,  // the decompressed stream itself, as one member named "data"
  };
  enum class Filter : std::uint8_t { None, Gzip, Bzip2, Xz };

  Reader reader = Reader::None;
  Filter filter = Filter::None;

  /// True when there is a reader.
  explicit operator bool() const { return reader != Reader::None; }
  friend bool operator==(const ArchiveFormat&, const ArchiveFormat&) = default;
};

/// The reader for a format the recognizer names: ZIP and ZIP-X, RAR and
/// RAR-X, the LHA family (LHA, LHARC, LHK, LRC and their self-extractors),
/// CAB. The gzip formats (GZIP, TGZ, X1TGZ) are {Raw, Gzip}: whether a tar is
/// inside is only known after decompressing (see sniffFormat). Reader::None
/// for every other format.
[[nodiscard]] ArchiveFormat formatFor(const Format& format);

/// The bytes the magic checks of sniffFormat need: an ISO 9660 image names
/// itself at offset 32,769.
inline constexpr std::size_t kSniffBytes = 32774;

/// The reader that a file's own first bytes call for, for a file the
/// recognizer does not know: an ISO 9660 image ("CD001" in the volume
/// descriptor at 32,768), 7z, tar (ustar magic, or a v7 header with a
/// matching checksum), cpio (odc, newc, crc or binary), or a gzip, bzip2 or
/// xz stream ({Raw, filter}: what is inside is known only after
/// decompressing). `head` is the first min(size, kSniffBytes) bytes.
[[nodiscard]] ArchiveFormat sniffFormat(std::span<const std::uint8_t> head);

/// The reader for the decompressed first bytes of a stream: Tar for a tar,
/// Cpio, Iso9660 or SevenZip for those, None otherwise.
[[nodiscard]] ArchiveFormat::Reader sniffInner(std::span<const std::uint8_t> head);

/// Asked before each read of the underlying bytes, with the archive being
/// read: a non-empty answer fails the read with that message, which is how
/// a byte or time limit stops libarchive inside a long skip.
using InputGuard = std::function<std::string(::archive*)>;

/// An open libarchive reader and the source it reads. The source must
/// outlive it.
class ArchiveInput {
 public:
  /// Opens the bytes behind `reader` (random access: readers that seek, as
  /// zip's central directory, 7z and ISO 9660 do, can). Null, with `error`
  /// set to libarchive's reason, when the format reader rejects the start.
  [[nodiscard]] static std::unique_ptr<ArchiveInput> open(Reader& reader, ArchiveFormat format,
                                                          std::string& error,
                                                          InputGuard guard = {});
  /// Opens bytes held in memory; they must outlive the input.
  [[nodiscard]] static std::unique_ptr<ArchiveInput> open(std::span<const std::uint8_t> bytes,
                                                          ArchiveFormat format, std::string& error,
                                                          InputGuard guard = {});

  ~ArchiveInput();
  ArchiveInput(const ArchiveInput&) = delete;
  ArchiveInput& operator=(const ArchiveInput&) = delete;

  /// The libarchive handle, for archive_read_next_header and
  /// archive_read_data.
  [[nodiscard]] ::archive* get() const { return archive_; }
  /// The guard's message when the guard stopped a read; empty otherwise.
  [[nodiscard]] const std::string& stopped() const;
  /// The message of the last error, as libarchive tells it ("" for none).
  [[nodiscard]] std::string errorText() const;

  /// What feeds libarchive its bytes (defined with the callbacks that read it).
  struct Feed;

 private:
  explicit ArchiveInput(std::unique_ptr<Feed> source);
  [[nodiscard]] bool start(ArchiveFormat format, std::string& error);
  // Opens libarchive over the source; with `exactFilter` the format's filter is the only one.
  [[nodiscard]] bool openArchive(ArchiveFormat format, bool exactFilter, std::string& error);

  std::unique_ptr<Feed> source_;
  ::archive* archive_ = nullptr;
};

}  // namespace zorvek::inside
