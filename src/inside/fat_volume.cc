/*
 * Works out where the parts of a FAT volume lie, reads its allocation table and judges how much of
 * a cluster chain can be used. parseBootSector() yields the geometry that both FatTable and
 * planChain() rely on, so it must succeed first. planChain() asks FatTable::entry() for one link
 * at a time, and entry() fetches its bytes through byteAt(), which refills the cached block when
 * needed. FatTable keeps references to the file and the geometry, so both must outlive it.
 */
#include "inside/fat_volume.h"

#include <algorithm>
#include <bit>

#include "io/words.h"

namespace zorvek::inside {

namespace {

// Low byte first and without a bounds check: parseBootSector() makes sure of 512 bytes before it
// reads through these helpers.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) |
         (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}

// Cluster counts below these are FAT12 and FAT16; the count alone decides.
constexpr std::uint64_t kFat12Below = 4085;
constexpr std::uint64_t kFat16Below = 65525;

// The values a FAT entry of each width uses for a bad cluster and from
// which it means the end of a chain.
struct EntryValues {
  std::uint32_t bad;
  std::uint32_t endFrom;
};

EntryValues valuesFor(unsigned bits) {
  if (bits == 12) return {0xFF7, 0xFF8};
  if (bits == 16) return {0xFFF7, 0xFFF8};
  return {0x0FFFFFF7, 0x0FFFFFF8};
}

}  // namespace

std::optional<FatGeometry> parseBootSector(std::span<const std::uint8_t> sector,
                                           std::uint64_t available) {
  if (sector.size() < 512) return std::nullopt;
  const std::uint32_t bytesPerSector = u16(sector, 11);
  const std::uint32_t sectorsPerCluster = sector[13];
  const std::uint32_t reserved = u16(sector, 14);
  const std::uint32_t fats = sector[16];
  const std::uint32_t rootEntries = u16(sector, 17);
  const std::uint8_t media = sector[21];
  if (bytesPerSector < 512 || bytesPerSector > 4096 || !std::has_single_bit(bytesPerSector)) {
    return std::nullopt;
  }
  if (sectorsPerCluster == 0 || !std::has_single_bit(sectorsPerCluster)) return std::nullopt;
  if (reserved == 0 || fats < 1 || fats > 2) return std::nullopt;
  if (media != 0xF0 && media < 0xF8) return std::nullopt;

  // The 16-bit count wins when it is not zero; otherwise the 32-bit field is used. The FAT size
  // below follows the same rule.
  const std::uint64_t totalSectors = u16(sector, 19) != 0 ? u16(sector, 19) : u32(sector, 32);
  const std::uint64_t fatSectors = u16(sector, 22) != 0 ? u16(sector, 22) : u32(sector, 36);
  if (totalSectors == 0 || fatSectors == 0) return std::nullopt;
  // Rounded up to whole sectors: 224 entries of 32 bytes take 7168 bytes, which is 14 sectors of
  // 512.
  const std::uint64_t rootSectors = (rootEntries * 32 + bytesPerSector - 1) / bytesPerSector;
  const std::uint64_t metaSectors = reserved + fats * fatSectors + rootSectors;
  // Must come before the subtraction, which is unsigned and would wrap. With 2880 sectors, 1
  // reserved, two FATs of 9 and 14 root sectors, 33 are metadata and 2847 clusters of one sector
  // remain, so the volume is FAT12.
  if (totalSectors <= metaSectors) return std::nullopt;
  const std::uint64_t clusters = (totalSectors - metaSectors) / sectorsPerCluster;
  if (clusters == 0) return std::nullopt;
  const std::uint64_t volumeBytes = totalSectors * bytesPerSector;
  if (volumeBytes > available) return std::nullopt;

  FatGeometry g;
  // The width comes from the full cluster count, before the cap below, because that cap itself
  // depends on the width.
  g.bits = clusters < kFat12Below ? 12 : clusters < kFat16Below ? 16 : 32;
  g.bytesPerSector = bytesPerSector;
  g.clusterBytes = bytesPerSector * sectorsPerCluster;
  g.volumeBytes = volumeBytes;
  g.fatBytes = fatSectors * bytesPerSector;
  // Clusters the FAT has no entry for cannot be part of a chain.
  const std::uint64_t entries = g.fatBytes * 8 / g.bits;
  if (entries <= 2) return std::nullopt;
  // Entries 0 and 1 stand for no cluster. A FAT12 table of 4608 bytes has 3072 entries and so can
  // serve 3070 clusters; a larger count would be cut to that.
  g.clusterCount = static_cast<std::uint32_t>(std::min(clusters, entries - 2));
  std::uint64_t activeFat = 0;
  if (g.bits == 32) {
    if (rootEntries != 0 || u16(sector, 22) != 0) return std::nullopt;
    // Bit 7 of the extended flags: only the FAT numbered in bits 0-3 is kept.
    const std::uint16_t flags = u16(sector, 40);
    if ((flags & 0x80) != 0) activeFat = flags & 0x0F;
    if (activeFat >= fats) return std::nullopt;
    g.rootCluster = u32(sector, 44) & 0x0FFFFFFF;
    // lastCluster() is derived from clusterCount, so this check has to follow the cap above.
    if (g.rootCluster < 2 || g.rootCluster > g.lastCluster()) return std::nullopt;
  } else {
    if (rootEntries == 0) return std::nullopt;
    g.rootEntries = rootEntries;
  }
  g.fatOffset = (reserved + activeFat * fatSectors) * bytesPerSector;
  g.rootOffset = (reserved + fats * fatSectors) * bytesPerSector;
  g.dataOffset = metaSectors * bytesPerSector;
  return g;
}

bool FatTable::byteAt(std::uint64_t offset, std::uint8_t& value) {
  if (offset >= geometry_.fatBytes) return false;
  if (block_.empty() || offset < blockStart_ || offset - blockStart_ >= block_.size()) {
    // Blocks are aligned to multiples of kBlock from the start of the FAT, not of the file: offset
    // 10000 loads bytes 8192 to 16383, or fewer at the end of the FAT.
    blockStart_ = offset - offset % kBlock;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, geometry_.fatBytes - blockStart_));
    block_.resize(want);
    std::size_t have = 0;
    // A read may deliver less than asked, so it is repeated until the block is full or nothing
    // more comes. What did arrive stays cached, and only offsets beyond it fail.
    while (have < want) {
      std::size_t delivered = 0;
      const std::uint64_t at = base_ + geometry_.fatOffset + blockStart_ + have;
      if (!file_.readAt(at, std::span(block_).subspan(have), delivered) || delivered == 0) break;
      have += delivered;
    }
    block_.resize(have);
    if (offset - blockStart_ >= block_.size()) return false;
  }
  value = block_[static_cast<std::size_t>(offset - blockStart_)];
  return true;
}

FatEntry FatTable::entry(std::uint32_t cluster) {
  const unsigned bits = geometry_.bits;
  // Two FAT12 entries share three bytes. Cluster 4 starts at byte 6 and uses the low 12 bits of
  // the two bytes read; cluster 5 starts at byte 7 and uses the high 12.
  const std::uint64_t at =
      bits == 12 ? cluster + cluster / 2ULL : std::uint64_t{cluster} * (bits / 8);
  std::uint32_t value = 0;
  // Fetched byte by byte, since a FAT12 entry can straddle two cached blocks.
  for (unsigned i = 0; i < (bits == 12 ? 2U : bits / 8); ++i) {
    std::uint8_t byte = 0;
    if (!byteAt(at + i, byte)) return {};
    value |= static_cast<std::uint32_t>(byte) << (8 * i);
  }
  if (bits == 12) value = (cluster % 2 == 0) ? (value & 0xFFF) : (value >> 4);
  // The top four bits are not part of a FAT32 cluster number; left in, they would spoil the
  // comparisons below.
  if (bits == 32) value &= 0x0FFFFFFF;
  const EntryValues values = valuesFor(bits);
  if (value == 0) return {FatEntry::Kind::Free, 0};
  if (value == values.bad) return {FatEntry::Kind::Bad, 0};
  if (value >= values.endFrom) return {FatEntry::Kind::End, 0};
  return {FatEntry::Kind::Next, value};
}

namespace {

std::string clusterText(std::uint64_t n) { return io::countOf(n, "cluster"); }

// Why a chain stops after its cluster `at`, whose entry is `e`.
std::string breakText(const FatEntry& e, std::uint32_t at) {
  switch (e.kind) {
    case FatEntry::Kind::Free:
      return "cluster chain meets free cluster " + std::to_string(at);
    case FatEntry::Kind::Bad:
      return "cluster chain meets bad cluster " + std::to_string(at);
    case FatEntry::Kind::Unreadable:
      return "FAT entry of cluster " + std::to_string(at) + " cannot be read";
    case FatEntry::Kind::Next:
      return "cluster chain leaves the volume at cluster " + std::to_string(e.next);
    // planChain() leaves its loop on End before it asks for a text, so this only completes the
    // switch.
    case FatEntry::Kind::End:
      break;
  }
  return "cluster chain ends";
}

}  // namespace

ChainPlan planChain(FatTable& fat, const FatGeometry& geometry, std::uint32_t first,
                    std::uint64_t needed, std::uint64_t maxSteps) {
  ChainPlan plan;
  if (needed == 0) {
    if (first != 0) plan.fault = "size 0 but a cluster chain from cluster " + std::to_string(first);
    return plan;
  }
  const std::uint32_t last = geometry.lastCluster();
  if (first < 2 || first > last) {
    plan.fault = first == 0 ? "no cluster holds the data"
                            : "first cluster " + std::to_string(first) + " is outside the volume";
    return plan;
  }
  // A chain that repeats a cluster within its first `needed` clusters is
  // found by Brent's search within three times that many steps.
  const std::uint64_t bound = 3 * std::min<std::uint64_t>(needed, geometry.clusterCount) + 4;
  auto step = [&](std::uint32_t at) {
    ++plan.steps;
    return fat.entry(at);
  };

  std::uint32_t at = first;
  std::uint64_t length = 1;  // clusters walked, `at` the last of them
  std::uint32_t tortoise = first;
  std::uint64_t power = 1;
  std::uint64_t lambda = 0;
  std::uint64_t loop = 0;  // the loop's length once found
  std::string broke;
  bool ended = false;
  // The bound spares walking a very long chain when the size needs little: with 5 clusters needed
  // it is 19, and the walk stops once length is 20.
  while (length <= bound) {
    if (plan.steps >= maxSteps) {
      plan.fault = "work limit of the image reached";
      // plan.clusters is still 0 here, so giving up leaves nothing to read.
      plan.exhausted = true;
      return plan;
    }
    const FatEntry e = step(at);
    if (e.kind == FatEntry::Kind::End) {
      ended = true;
      break;
    }
    if (e.kind != FatEntry::Kind::Next || e.next < 2 || e.next > last) {
      // The cluster whose entry breaks the chain is already counted in length, so it remains among
      // those that may be read.
      broke = breakText(e, at);
      break;
    }
    at = e.next;
    ++length;
    ++lambda;
    // The tortoise waits while `at` moves on, and jumps to it after 1, 2, 4 and so on steps. In
    // the chain 2, 3, 4, 5, back to 3, it comes to rest on 5, which is met again three steps
    // later: loop is 3.
    if (at == tortoise) {
      loop = lambda;
      break;
    }
    if (lambda == power) {
      tortoise = at;
      power *= 2;
      lambda = 0;
    }
  }

  const std::string sizeText = " (the size needs " + clusterText(needed) + ")";
  if (loop != 0) {
    // The first repeated cluster: walk two cursors `loop` apart.
    std::uint32_t slow = first;
    std::uint32_t fast = first;
    // The first walk found a valid next cluster in every entry on this path, so the kind is not
    // checked again. In that example `fast` starts at 5 and `slow` at 2; one step brings both to
    // 3, so lead is 1 and there are 4 distinct clusters.
    for (std::uint64_t i = 0; i < loop; ++i) fast = step(fast).next;
    std::uint64_t lead = 0;
    while (slow != fast) {
      slow = step(slow).next;
      fast = step(fast).next;
      ++lead;
    }
    const std::uint64_t distinct = lead + loop;
    plan.clusters = std::min(distinct, needed);
    plan.fault = distinct < needed ? "cluster chain loops back to cluster " + std::to_string(slow) +
                                         " after " + clusterText(distinct) + sizeText
                                   : "cluster chain goes on past the size, and loops";
    return plan;
  }
  if (ended || !broke.empty()) {
    // A chain of 5 clusters for a size that needs 3 yields 3 readable clusters and a fault; one of
    // exactly 3 yields no fault, even if its last entry is broken.
    plan.clusters = std::min(length, needed);
    if (length < needed) {
      plan.fault = ended ? "cluster chain ends after " + clusterText(length) + sizeText
                         : broke + " after " + clusterText(length) + sizeText;
    } else if (length > needed) {
      plan.fault = "cluster chain goes on past the size: " + clusterText(length) + sizeText;
    }
    return plan;
  }
  // Walked past the bound with no end in sight: longer than the size.
  plan.clusters = std::min(length, needed);
  plan.fault = "cluster chain goes on past the size" + sizeText;
  return plan;
}

}  // namespace zorvek::inside
