#pragma once

#include <memory>

#include "inside/container.h"
#include "zorvek/zorvek.h"

namespace zorvek::inside {

/// ZOO: the archive header, then the chain of directory entries from its
/// first-entry offset to the entry whose next is 0; deleted entries are
/// skipped, each member's data checked against its CRC-16.
[[nodiscard]] std::unique_ptr<ContainerReader> openZoo(Reader& file);

}  // namespace zorvek::inside
