#pragma once

// The MBR partition table of a hard-disk image: the four primary entries
// and the chain of extended boot records behind an extended partition.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorvek/zorvek.h"

namespace zorvek::inside {

struct Partition {
  /// 1-4 for the primary entries, 5 on for the logical partitions in the
  /// order of their chain.
  unsigned number = 0;
  std::uint8_t type = 0;
  std::uint64_t offset = 0;  // bytes from the start of the disk
  std::uint64_t bytes = 0;   // as the table states it
};

/// Whether sector 0 (at least 512 bytes) has the shape of a partition
/// table: `55 AA` at 510, every status byte 0x00 or 0x80, and at least one
/// entry with a type, a start and a length.
[[nodiscard]] bool looksLikePartitionTable(std::span<const std::uint8_t> sector);

/// The partitions of the disk behind `disk` (of `size` bytes), primaries in
/// table order, then
/// the logical ones (at most 64, a chain that runs back on itself ends).
/// Extended partitions themselves and empty entries are not listed.
/// Nullopt when sector 0 is no partition table. When the chain of extended
/// boot records breaks off (a record past the end of the file, one without
/// its signature, one that links back to another), `chainFault` says where.
[[nodiscard]] std::optional<std::vector<Partition>> readPartitions(
    Reader& disk, std::uint64_t size, std::string* chainFault = nullptr);

}  // namespace zorvek::inside
