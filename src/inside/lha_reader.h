#pragma once

#include <memory>

#include "inside/container.h"
#include "zorvek/zorvek.h"

namespace zorvek::inside {

/// The LHA family: headers of levels 0 to 3 from the start of the file to
/// the end byte 00 (or the end of the file); folders (-lhd-) are no
/// members; each member's data decoded by its method and checked against
/// its CRC-16.
[[nodiscard]] std::unique_ptr<ContainerReader> openLha(Reader& file);

/// The same from the first header in the executable (within its first MiB)
/// whose checksum (levels
/// 0 and 1) or CRC-16 (levels 2 and 3) matches: the self-extractors.
[[nodiscard]] std::unique_ptr<ContainerReader> openLhaSelfExtractor(Reader& file);

/// True when some member of the archive (a self-extractor's with
/// `selfExtractor`) uses a method that libarchive does not decode (-lh1-
/// to -lh4-, -lzs-, -lz5-, and the like), so that ours must read it.
[[nodiscard]] bool lhaNeedsOwnReader(Reader& file, bool selfExtractor);

}  // namespace zorvek::inside
