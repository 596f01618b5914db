#pragma once

// zorvek as a library: tells which of 65 archive formats or 27 kinds of
// self-extracting executables a file is in, by the same fixed, ordered byte
// signatures as the zorvek command. Link with `zorvek::core`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

/// The version of this header: major, minor, patch. zorvek::version() gives
/// that of the library linked in.
#define ZORVEK_VERSION_MAJOR 1
#define ZORVEK_VERSION_MINOR 0
#define ZORVEK_VERSION_PATCH 0
/// The same as text: "1.0.0".
#define ZORVEK_VERSION_TEXT "1.0.0"

namespace zorvek {

// Every name below lives in a namespace of the library's ABI version: a
// program built against another ABI's header fails to link instead of
// calling functions whose types have changed.
inline namespace abi_v1 {

/// The version of the library linked in ("1.0.0"); ZORVEK_VERSION_TEXT is
/// that of the header a program was built with.
[[nodiscard]] std::string_view version() noexcept;

/// One known format, as the catalogue lists it.
struct Format {
  /// Archives are the first table, self-extracting executables the second.
  enum class Kind : std::uint8_t { Archive, SelfExtractor };

  /// The short [call] name: "ZIP", "LHARC", "ARJ-X" (self-extractors end in "-X").
  std::string_view shortName;
  /// What the command prints: "ZIP archive", "ARJ SFX executable".
  std::string_view description;
  union {
    /// The format's code: its number in the catalogue, and the command's
    /// exit code for it by default: 1-65 for archives, 101-127 for
    /// self-extractors (the `code` of zorvek-scan's records and of Python).
    std::uint8_t code;
    /// The former name of `code`, the same number.
    [[deprecated("defaultLevel is now code")]] std::uint8_t defaultLevel;
  };
  Kind kind;
};

/// Every known format: the 65 archives (levels 1 to 65), then the 27
/// self-extractors (levels 101 to 127), in catalogue order. The entries live
/// for the whole program.
[[nodiscard]] std::span<const Format> formats() noexcept;

/// The format whose short name is exactly `shortName` (case-sensitive:
/// "ZIP", not "zip"); nullptr when there is none.
[[nodiscard]] const Format* findFormat(std::string_view shortName) noexcept;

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

/// Which signature decided an answer, and where it stands in the file.
struct Basis {
  /// The decision list that decided: "header", "self-extractor" or "trailer".
  std::string_view list;
  /// The rule's id in its list ("2", "4a", "34"), as the signature tables
  /// number their steps.
  std::string_view rule;

  /// What one test of the rule found: the file's bytes that it looked at.
  struct Match {
    /// File offset of the first byte.
    std::uint64_t offset = 0;
    std::uint8_t length = 0;
    std::array<std::uint8_t, 25> bytes{};

    /// The bytes in use: the first `length`.
    [[nodiscard]] std::span<const std::uint8_t> found() const noexcept {
      return std::span<const std::uint8_t>(bytes).first(length <= bytes.size() ? length : 0);
    }
  };
  /// One match for each test of the rule, in the rule's order.
  std::array<Match, 6> matches{};
  std::size_t matchCount = 0;

  /// The matches in use: the first matchCount.
  [[nodiscard]] std::span<const Match> tests() const noexcept {
    return std::span<const Match>(matches).first(matchCount <= matches.size() ? matchCount : 0);
  }
};

/// The basis in words a person can check against the signature tables:
/// "header: 50 4B 03 04 at offset 0"; each test's bytes in hex and
/// its file offset, joined by ", ". Empty for an empty basis.
[[nodiscard]] std::string describe(const Basis& basis);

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
  /// Which signature decided; empty unless status is Recognized.
  Basis basis;

  /// True when a format was recognized.
  explicit operator bool() const noexcept { return status == Status::Recognized; }
};

/// Identifies the file behind `reader`. A reader that delivers fewer bytes
/// than its size promised is a ReadError. Thread-safe, and allocates nothing:
/// each thread has its own sample buffer.
[[nodiscard]] Identification identify(Reader& reader);

/// Identifies a whole file held in memory.
[[nodiscard]] Identification identify(std::span<const std::uint8_t> fileBytes) noexcept;

/// Opens `path` read-only and identifies it; a path that cannot be opened, or
/// that is not a regular file (after symbolic links), is a ReadError: a FIFO
/// or a device is never opened. The file is never written, and its access
/// time is left alone where allowed.
[[nodiscard]] Identification identifyPath(const std::string& path) noexcept;

}  // namespace abi_v1
}  // namespace zorvek
