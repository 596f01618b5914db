#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zorvek/zorvek.h"

namespace zorvek::scan {

/// The PRONOM identifier of a file in `format` whose first bytes are
/// `head`; empty when PRONOM has no entry for it. RAR's depends on the
/// version its own headers give, and is empty when they do not tell.
[[nodiscard]] std::string_view registryPuid(const Format& format,
                                            std::span<const std::uint8_t> head);

/// True when registryPuid looks at the first bytes for `format`.
[[nodiscard]] bool puidNeedsHead(const Format& format);

/// The shared-mime-info type of `format`; empty when there is none.
[[nodiscard]] std::string_view registryMime(const Format& format);

/// The interned PUID equal to `text` (as read back from a record); empty
/// when no row of the registry table names it.
[[nodiscard]] std::string_view knownPuid(std::string_view text);

/// Whether the extension of `name` (its last component) is not one of the
/// format's usual extensions: true when it is not, false when it is, and
/// nothing when the format's extensions are not known.
[[nodiscard]] std::optional<bool> extensionMismatch(const Format& format, std::string_view name);

}  // namespace zorvek::scan
