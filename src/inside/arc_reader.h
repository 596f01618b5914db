#pragma once

#include <memory>

#include "inside/container.h"
#include "zorvek/zorvek.h"

namespace zorvek::inside {

/// ARC, PAK and PKPAK: the member headers 1A <method> from the start of the
/// file (up to three bytes may come before the first) to the end marker
/// 1A 00; each member's data checked against its CRC-16. The info records
/// of ARC 6 and PAK (methods 20 to 31) are no members.
[[nodiscard]] std::unique_ptr<ContainerReader> openArc(Reader& file);

/// ARC-X, PAK-X and PKP-X: the same chain, from the first 1A (within the
/// first MiB) in the
/// executable that begins a sound member header followed by another header
/// or the end marker.
[[nodiscard]] std::unique_ptr<ContainerReader> openArcSelfExtractor(Reader& file);

}  // namespace zorvek::inside
