#pragma once

// zorvek as a library: tells which of 65 archive formats or 27 kinds of
// self-extracting executables a file is in, by the same fixed, ordered byte
// signatures as the zorvek command. Link with `zorvek::core`.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvek {

/// One known format, as the catalogue lists it.
struct Format {
  /// The short [call] name: "ZIP", "LHARC", "ARJ-X" (self-extractors end in "-X").
  std::string_view shortName;
  /// What the command prints: "ZIP archive", "ARJ SFX executable".
  std::string_view description;
  /// The command's default exit code: 1-65 for archives, 101-127 for
  /// self-extractors; also the format's number in the catalogue.
  std::uint8_t defaultLevel;
};

/// Every known format: the 65 archives (levels 1 to 65), then the 27
/// self-extractors (levels 101 to 127), in catalogue order. The entries live
/// for the whole program.
[[nodiscard]] std::span<const Format> formats();

/// The format whose short name is exactly `shortName` (case-sensitive:
/// "ZIP", not "zip"); nullptr when there is none.
[[nodiscard]] const Format* findFormat(std::string_view shortName);

/// Random access to the bytes of one file. identify() reads at most the first
/// 17,408 bytes, for some executables the 17,408 bytes from offset 13,500,
/// and for some files the last eight bytes.
class Reader {
 public:
  virtual ~Reader() = default;

  /// The file's size in bytes; false when it cannot be had.
  [[nodiscard]] virtual bool size(std::uint64_t& bytes) = 0;
  /// Reads into.size() bytes from `offset` and sets `delivered` to the count
  /// that arrived (fewer only at the end of the file); false on failure.
  [[nodiscard]] virtual bool readAt(std::uint64_t offset, std::span<std::uint8_t> into,
                                    std::size_t& delivered) = 0;
};

/// What identify() found.
struct Identification {
  enum class Status {
    Recognized,     // `format` is set
    NotRecognized,  // no signature held
    ReadError,      // the file could not be opened, sized or read in full
  };
  Status status = Status::NotRecognized;
  /// The recognized format; nullptr unless status is Recognized.
  const Format* format = nullptr;

  /// True when a format was recognized.
  explicit operator bool() const { return status == Status::Recognized; }
};

/// Identifies the file behind `reader`. A reader that delivers fewer bytes
/// than its size promised is a ReadError. Thread-safe: each call uses its own
/// sample buffer.
[[nodiscard]] Identification identify(Reader& reader);

/// Identifies a whole file held in memory.
[[nodiscard]] Identification identify(std::span<const std::uint8_t> fileBytes);

/// Opens `path` read-only and identifies it; a path that cannot be opened, or
/// that is not a regular file (after symbolic links), is a ReadError. The
/// file is never written, and its access time is left alone where allowed.
[[nodiscard]] Identification identifyPath(const std::string& path);

}  // namespace zorvek
