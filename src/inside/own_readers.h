#pragma once

// Which formats our own container readers open, and opening one.

#include <memory>

#include "inside/container.h"
#include "zorvek/zorvek.h"

namespace zorvek::inside {

/// True when one of our own readers may open `format`'s containers (the
/// LHA family's only when libarchive cannot decode them: see openOwnReader).
[[nodiscard]] bool hasOwnReader(const Format& format);

/// Our reader for `format` over `file` (which must outlive it); null when
/// the format has none, or for an LHA-family archive whose every method
/// libarchive decodes (libarchive reads those).
[[nodiscard]] std::unique_ptr<ContainerReader> openOwnReader(const Format& format, Reader& file);

}  // namespace zorvek::inside
