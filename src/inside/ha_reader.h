#pragma once

#include <memory>

#include "inside/container.h"
#include "zorvek/zorvek.h"

namespace zorvek::inside {

/// HA: the archive header "HA" and its member count, then each member
/// header to the end of the file. Members are listed with their name, size
/// and time; their data are not read (HA's arithmetic-coded methods are not
/// decoded), which each member's warning says. Folders, special files and
/// deleted members are no members.
[[nodiscard]] std::unique_ptr<ContainerReader> openHa(Reader& file);

}  // namespace zorvek::inside
