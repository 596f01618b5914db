#pragma once

#include <optional>

#include "verify/source.h"
#include "verify/verify.h"

// The structure readers of --verify, one per kind of archive. Each reads
// only through its Source, so the limits hold for all of them; each returns
// Structure, Contradicted, or Signature when it stopped before the end.
namespace zorvek::verify {

/// ZIP and ZIP-X: the end of central directory record (the last whole one,
/// its comment within the file), then each entry of the central directory
/// it counts, the directory ending where the end record begins, and a
/// local header where each entry points. Nothing when all hold (or ZIP64
/// keeps its figures elsewhere), Contradicted with the fault, or the
/// Outcome of a limit.
[[nodiscard]] std::optional<Outcome> checkZipDirectory(Source& source);

/// ARC, PAK and PKPAK: the chain of member headers 1A <method> <name> <size>
/// from offset 0 to the end marker 1A 00, each member inside the file.
[[nodiscard]] Outcome readArcHeaders(Source& source);

/// ARJ: the main header at offset 0 and each local header to the end
/// marker 60 EA 00 00: marker, header sizes, CRC-32, names, data inside the file.
[[nodiscard]] Outcome readArjHeaders(Source& source);
/// ARJ-X: the same walk from the first 60 EA in the executable that begins a
/// main header with a matching CRC-32, as the self-extractor finds its archive.
[[nodiscard]] Outcome readArjSelfExtractorHeaders(Source& source);

/// ZOO: the archive header (text, tag, first-entry offset and its check
/// value) and the directory chain of entries to the one whose next is 0.
[[nodiscard]] Outcome readZooHeaders(Source& source);

/// HA: the archive header "HA" and its member count, then each member's
/// version and method, names and size, to the end of the file.
[[nodiscard]] Outcome readHaHeaders(Source& source);

/// LHA headers of levels 0 to 3, whatever the method: the header checksum of
/// levels 0 and 1, the header CRC-16 of levels 2 and 3, each member inside
/// the file, to the end marker 00 or the end of the file.
[[nodiscard]] Outcome readLhaHeaders(Source& source);
/// LHA-X: the same walk from the first LHA header in the executable whose
/// checksum or CRC matches.
[[nodiscard]] Outcome readLhaSelfExtractorHeaders(Source& source);

/// GZIP: one or more complete gzip members, decoded with zlib within the
/// byte limit. With `holdsTar`, the decoded stream must begin with a tar
/// header whose checksum matches (TGZ, X1TGZ). A trailer whose CRC-32 or
/// size differs from the data ends the check there: the answer stands (its
/// detail says so), and `dataFault` is set to what differed.
[[nodiscard]] Outcome readGzip(Source& source, bool holdsTar, std::string* dataFault = nullptr);

/// Which libarchive reader to enable, and nothing else.
enum class LibarchiveFormat { Zip, Rar, Lha, Cab };

/// Walks the archive with libarchive (only `format` enabled): every header
/// with archive_read_next_header, the payload skipped where the format allows.
[[nodiscard]] Outcome readHeadersWithLibarchive(Source& source, LibarchiveFormat format);

}  // namespace zorvek::verify
