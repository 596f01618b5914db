#pragma once

// FAT12, FAT16 and FAT32 disk images as containers: a bare volume (a floppy
// image, a "superfloppy"), or a hard disk whose MBR partition table lists
// FAT volumes. Members are the files of the folder tree, depth first in the
// folders' own order; on a partitioned disk each partition's files stand
// under "pN/", N its number in the table ("p1/DOS/COMMAND.COM").

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "inside/container.h"
#include "zorvek/zorvek.h"

namespace zorvek::inside {

/// Whether the first bytes of a file (the first 512 at least) may start a
/// FAT image: a sound BIOS parameter block whatever the file's size, or the
/// shape of a partition table. Cheap, for deciding whether a member's bytes
/// are worth keeping; openFatImage decides.
[[nodiscard]] bool mayBeFatImage(std::span<const std::uint8_t> head);

/// Opens the FAT image behind `file`, which must outlive the reader: null,
/// with `error` set, when sector 0 holds no sound BIOS parameter block and
/// no partition table that lists a FAT volume fitting the file.
[[nodiscard]] std::unique_ptr<ContainerReader> openFatImage(Reader& file, std::string& error);

}  // namespace zorvek::inside
