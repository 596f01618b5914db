/*
 * Reads the classic partition table from sector 0 of a disk image, then follows the linked
 * extended boot records for the logical partitions. readPartitions drives it: each sector goes
 * through readSector into one shared buffer, is tested for its signature, and is taken apart by
 * entryAt. Tables count in 512-byte sectors; results are in bytes. A broken chain still returns
 * the partitions found before the break.
 */
#include "inside/mbr.h"

#include <algorithm>
#include <array>
#include <string>

namespace zorvek::inside {

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::size_t kTable = 446;
constexpr unsigned kMaxLogical = 64;

// Only the top byte is widened before its shift: as a promoted int, a byte of 0x80 or more shifted
// by 24 would reach the sign bit.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

bool isExtended(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

struct Entry {
  std::uint8_t status;
  std::uint8_t type;
  std::uint32_t start;  // sectors
  std::uint32_t count;
};

Entry entryAt(std::span<const std::uint8_t> sector, unsigned i) {
  const std::size_t at = kTable + 16 * std::size_t{i};
  return {sector[at], sector[at + 4], u32(sector, at + 8), u32(sector, at + 12)};
}

bool readSector(Reader& disk, std::uint64_t size, std::uint64_t offset,
                std::array<std::uint8_t, kSector>& into) {
  // The first test must come first: with offset past size, the unsigned subtraction would wrap to
  // a huge number and pass.
  if (offset > size || size - offset < kSector) return false;
  std::size_t have = 0;
  while (have < into.size()) {
    std::size_t delivered = 0;
    if (!disk.readAt(offset + have, std::span(into).subspan(have), delivered) || delivered == 0) {
      return false;
    }
    have += delivered;
  }
  return true;
}

bool hasSignature(std::span<const std::uint8_t> sector) {
  return sector[510] == 0x55 && sector[511] == 0xAA;
}

}  // namespace

bool looksLikePartitionTable(std::span<const std::uint8_t> sector) {
  if (sector.size() < kSector || !hasSignature(sector)) return false;
  bool any = false;
  for (unsigned i = 0; i < 4; ++i) {
    const Entry e = entryAt(sector, i);
    // Other boot sectors also end in 55 AA, with code or text where the entries would be; the
    // status bytes tell most of them apart.
    if (e.status != 0x00 && e.status != 0x80) return false;
    if (e.type != 0 && e.start != 0 && e.count != 0) any = true;
  }
  return any;
}

std::optional<std::vector<Partition>> readPartitions(Reader& disk, std::uint64_t size,
                                                     std::string* chainFault) {
  std::array<std::uint8_t, kSector> sector{};
  if (!readSector(disk, size, 0, sector) || !looksLikePartitionTable(sector)) return std::nullopt;
  std::vector<Partition> partitions;
  std::optional<std::uint64_t> extended;  // start of the first extended partition, in sectors
  for (unsigned i = 0; i < 4; ++i) {
    const Entry e = entryAt(sector, i);
    if (e.type == 0 || e.start == 0 || e.count == 0) continue;
    if (isExtended(e.type)) {
      // Only the first extended entry starts a chain; a later one is skipped without a fault.
      if (!extended) extended = e.start;
      continue;
    }
    partitions.push_back({i + 1, e.type, e.start * kSector, std::uint64_t{e.count} * kSector});
  }
  if (!extended) return partitions;

  // Each extended boot record: its first entry is a logical partition
  // (relative to this record), its second the next record (relative to the
  // extended partition's start).
  std::uint64_t record = *extended;
  std::vector<std::uint64_t> seen;
  unsigned number = 5;
  std::string fault;
  // Captures by reference, so the text names the record being visited when the fault occurs.
  const auto where = [&] { return "extended boot record at sector " + std::to_string(record); };
  for (unsigned n = 0;; ++n) {
    if (n == kMaxLogical) {
      fault = "the chain of extended boot records goes on past " + std::to_string(kMaxLogical) +
              " records";
      break;
    }
    if (std::find(seen.begin(), seen.end(), record) != seen.end()) {
      fault = "the chain of extended boot records runs back to the " + where();
      break;
    }
    seen.push_back(record);
    if (!readSector(disk, size, record * kSector, sector)) {
      fault = "the " + where() + " lies past the end of the file";
      break;
    }
    if (!hasSignature(sector)) {
      fault = "the " + where() + " has no signature 55 AA";
      break;
    }
    const Entry logical = entryAt(sector, 0);
    if (logical.type != 0 && logical.start != 0 && logical.count != 0 &&
        !isExtended(logical.type)) {
      // With the record at sector 2048 and a start of 63, the partition begins at sector 2111,
      // byte 1,080,832. An empty record uses up no number, so numbers stay consecutive.
      partitions.push_back({number++, logical.type, (record + logical.start) * kSector,
                            std::uint64_t{logical.count} * kSector});
    }
    const Entry link = entryAt(sector, 1);
    // The normal end of the chain, which leaves no fault.
    if (!isExtended(link.type) || link.start == 0) break;
    // Added to the extended partition's start, not to this record: 2048 and a link of 4096 give
    // sector 6144.
    record = *extended + link.start;
  }
  if (chainFault != nullptr && !fault.empty()) {
    *chainFault = fault + ": the logical partitions from there on not read";
  }
  return partitions;
}

}  // namespace zorvek::inside
