#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "verify/evidence.h"
#include "verify/integrity.h"
#include "zorvek/zorvek.h"

namespace zorvek::scan {

/// How the examination of one file or member ended.
enum class Status : std::uint8_t { Recognized, NotRecognized, Error };

using verify::Evidence;
using verify::Integrity;

/// One record of zorvek-scan: a file on disk, a member inside a container, a
/// directory that could not be read, or a PATH that does not exist. Every
/// writer (jsonl, csv, text, the report) takes this one type. Texts hold raw
/// bytes as they were found; the writers escape them.
struct Record {
  /// As reached from the argument (`mirror/pub/x.arj`); a member's path is
  /// its container's path, '#', and the member's name (`a.zip#DIR/B.ARJ`).
  std::string path;
  /// The index (0-based) of the PATH argument, or of the listed path of
  /// --files-from, that this record was reached from. Merging shards orders
  /// on it first.
  std::uint32_t arg = 0;
  std::optional<std::uint64_t> size;
  /// Seconds since 1970-01-01T00:00:00Z.
  std::optional<std::int64_t> mtime;
  Status status = Status::NotRecognized;
  /// The recognized format; nullptr unless status is Recognized.
  const Format* format = nullptr;
  /// describe(Identification::basis): which signature decided, and where.
  std::string basis;
  /// The format's PRONOM identifier, as the file's bytes determine it
  /// (registryPuid); empty where PRONOM has none. Its MIME type and the
  /// extension check follow from the format and the name (registry.h).
  std::string_view puid;
  /// What failed, for status Error: "open: Permission denied".
  std::string error;
  /// True for a PATH (or listed path) that does not exist: zorvek's
  /// "File not found (253)" instead of "File read error (252)".
  bool missing = false;
  /// A limit that stopped a look inside, a trailer that was not read.
  std::string warning;

  /// 0 for a file on disk, 1 for a member of one, 2 for a member of that...
  unsigned depth = 0;
  /// The container's own path (members only).
  std::string container;
  /// The member's name as stored, a leading "./" dropped (members only).
  std::string member;

  /// --verify: the evidence and what was checked or what contradicted it.
  Evidence evidence = Evidence::None;
  std::string evidenceDetail;
  /// What the structure shows the file to be when it contradicts the answer
  /// (a catalogue short name, "GZIP"); empty when the reader cannot tell.
  std::string_view structureFormat;
  /// --second-opinion: libmagic's MIME type and description of the same
  /// bytes (recognized files and members only).
  std::string magicMime;
  std::string magic;
  /// --verify, on a container whose members' data are read: whether they
  /// match their stored checksums, and the first member that decides.
  Integrity integrity = Integrity::None;
  std::string integrityDetail;

  /// --hash: the algorithm ("sha256", "sha1", "md5"; empty when not asked)
  /// and the digest in lowercase hex (empty when the file could not be read).
  std::string_view digestName;
  std::string digest;
};

/// "recognized", "not_recognized", "error".
[[nodiscard]] std::string_view statusName(Status status);
/// The status named `name`; none for any other text.
[[nodiscard]] std::optional<Status> statusNamed(std::string_view name);
using verify::evidenceName;
using verify::integrityName;
/// "archive" or "self-extractor".
[[nodiscard]] std::string_view kindName(Format::Kind kind);

/// zorvek's result line for the record, after the path:
/// "Recognized as ZIP archive (2).", "Not recognized.",
/// "error: File read error (252)", "error: File not found (253)".
[[nodiscard]] std::string resultText(const Record& record);
/// The same line for an answer: `format` when recognized, `missing` for an
/// error of a path that names no regular file.
[[nodiscard]] std::string resultText(Status status, const Format* format, bool missing);

/// The name whose extension is checked: a member's own name, otherwise the path.
[[nodiscard]] std::string_view nameOf(const Record& record);

/// Walk order of two paths reached from the same argument: component by
/// component, each compared as bytes, which is the order in which a
/// depth-first walk with sorted entries reaches them ("a/b/c" before
/// "a/b-d", though '-' sorts before '/').
[[nodiscard]] bool walkOrderLess(std::string_view a, std::string_view b);

/// A key of `path` whose byte order is walkOrderLess's order: each separator
/// becomes the byte 00, which sorts before every byte of a name, and the
/// names' own bytes 00 and 01 become 01 01 and 01 02. For sorting outside
/// C++ (the Python module's records).
[[nodiscard]] std::string walkOrderKey(std::string_view path);

/// Walk order of two records of files on disk (depth 0): by `arg`, then by
/// walkOrderLess on `path`.
[[nodiscard]] bool walkOrderLess(const Record& a, const Record& b);

}  // namespace zorvek::scan
