#pragma once

#include <memory>

#include "inside/container.h"
#include "zorvek/zorvek.h"

namespace zorvek::inside {

/// ARJ: the main header at offset 0, then each local header to the end
/// marker 60 EA 00 00; binary and text members listed (folders, labels and
/// comments are not), each member's data checked against its CRC-32.
[[nodiscard]] std::unique_ptr<ContainerReader> openArj(Reader& file);

/// ARJ-X: the same, from the first 60 EA in the executable (within its first
/// MiB, where the stubs end) that begins a
/// main header with a matching CRC-32.
[[nodiscard]] std::unique_ptr<ContainerReader> openArjSelfExtractor(Reader& file);

}  // namespace zorvek::inside
