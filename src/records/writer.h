#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/names.h"
#include "records/record.h"

namespace zorvek::scan {

/// The output formats of -f/--format.
enum class OutputFormat : std::uint8_t { Jsonl, Csv, Text, Droid };

/// The formats by the names -f/--format takes.
inline constexpr io::NameTable<OutputFormat, 4> kOutputFormatNames({"jsonl", "csv", "text",
                                                                    "droid"});

/// Turns records into whole lines of one output format. Writers append to a
/// buffer; writing it out is the output's job, so a record is always written
/// whole or not at all. write() may be called from several threads at once.
class RecordWriter {
 public:
  virtual ~RecordWriter() = default;
  /// Appends what comes before the first record (csv's header row).
  virtual void begin(std::string& out) { (void)out; }
  /// Appends one record, its line end included.
  virtual void write(const Record& record, std::string& out) const = 0;
  /// True for a writer whose rows depend on the ones before (DROID's
  /// numbered rows): write() must then be called for one record at a
  /// time, in walk order.
  [[nodiscard]] virtual bool ordered() const { return false; }
};

/// JSON Lines: one object a line, the fields of appendJsonl.
[[nodiscard]] std::unique_ptr<RecordWriter> makeJsonlWriter();

/// CSV after RFC 4180: a header row, then one row a record, lines ending in
/// CRLF; a field holding a comma, a quote or a line break is quoted, its
/// quotes doubled. The columns, always these and in this order:
///   path, path_base64, size, mtime, status, format, code, description,
///   kind, basis, puid, mime, extension_mismatch, error, warning,
///   container, member, member_base64, depth, evidence, evidence_detail,
///   structure_format, integrity, integrity_detail, magic_mime, magic,
///   [the digest, named after `digestName`, only with --hash], arg
/// A field that is null in JSON Lines is empty; texts are UTF-8 as there
/// (each invalid byte as U+FFFD, the raw bytes in path_base64 and
/// member_base64).
[[nodiscard]] std::unique_ptr<RecordWriter> makeCsvWriter(std::string_view digestName);

/// DROID's CSV export, column for column: ID, PARENT_ID, URI, FILE_PATH,
/// NAME, METHOD, STATUS, SIZE, TYPE, EXT, LAST_MODIFIED, EXTENSION_MISMATCH,
/// <ALGO>_HASH (MD5_HASH, empty, without --hash), FORMAT_COUNT, PUID,
/// MIME_TYPE, FORMAT_NAME, FORMAT_VERSION; every field quoted. A row for
/// each folder from the PATH argument (`roots`, by the record's arg) down,
/// before the files in it; a member's row is a child of its container's,
/// its URI the container's behind the container's scheme
/// (`zip:file:/m/a.zip!/b.txt`). Ordered.
[[nodiscard]] std::unique_ptr<RecordWriter> makeDroidWriter(std::string_view digestName,
                                                            std::vector<std::string> roots);

/// zorvek's own line, with the path as reached:
/// "mirror/a.arj - Recognized as ARJ archive (1).".
[[nodiscard]] std::unique_ptr<RecordWriter> makeTextWriter();

/// The writer of `format`; `roots` (the PATH arguments) for DROID's folders.
[[nodiscard]] std::unique_ptr<RecordWriter> makeWriter(OutputFormat format,
                                                       std::string_view digestName,
                                                       std::vector<std::string> roots = {});

}  // namespace zorvek::scan
