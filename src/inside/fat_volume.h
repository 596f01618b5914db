#pragma once

// One FAT12, FAT16 or FAT32 volume inside a file: its BIOS parameter block,
// its file allocation table read entry by entry through a small cache, and
// its cluster chains walked in bounded memory.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorvek/zorvek.h"

namespace zorvek::inside {

/// Where a volume's parts lie, from its boot sector. Offsets are bytes from
/// the start of the volume.
struct FatGeometry {
  unsigned bits = 0;  // 12, 16 or 32: from the count of clusters alone
  std::uint32_t bytesPerSector = 0;
  std::uint32_t clusterBytes = 0;
  std::uint32_t clusterCount = 0;  // data clusters, numbered 2..clusterCount+1
  std::uint64_t fatOffset = 0;     // the FAT that is read (the active one on FAT32)
  std::uint64_t fatBytes = 0;
  std::uint64_t rootOffset = 0;  // FAT12/16: the fixed root folder
  std::uint32_t rootEntries = 0;
  std::uint32_t rootCluster = 0;  // FAT32: the root folder's first cluster
  std::uint64_t dataOffset = 0;   // cluster 2
  std::uint64_t volumeBytes = 0;  // total sectors times bytes per sector

  [[nodiscard]] std::uint32_t lastCluster() const { return clusterCount + 1; }
  [[nodiscard]] std::uint64_t clusterOffset(std::uint32_t cluster) const {
    return dataOffset + std::uint64_t{cluster - 2} * clusterBytes;
  }
};

/// The geometry a boot sector describes when its BIOS parameter block is
/// sound: bytes per sector 512, 1024, 2048 or 4096, sectors per cluster a
/// power of two, at least one reserved sector, one or two FATs, a media byte
/// of 0xF0 or 0xF8-0xFF, a FAT and at least one data cluster, and a total
/// size within `available` bytes. `sector` holds at least the first 512
/// bytes of the volume.
[[nodiscard]] std::optional<FatGeometry> parseBootSector(std::span<const std::uint8_t> sector,
                                                         std::uint64_t available);

/// A FAT entry's meaning.
struct FatEntry {
  enum class Kind : std::uint8_t { Next, End, Free, Bad, Unreadable };
  Kind kind = Kind::Unreadable;
  std::uint32_t next = 0;  // for Next: the following cluster (maybe out of range)
};

/// Reads a volume's FAT through a cache of one block.
class FatTable {
 public:
  /// `base`: where the volume starts in `file`.
  FatTable(Reader& file, std::uint64_t base, const FatGeometry& geometry)
      : file_(file), base_(base), geometry_(geometry) {}

  [[nodiscard]] FatEntry entry(std::uint32_t cluster);

 private:
  // The byte at `offset` in the FAT; false when it cannot be read.
  [[nodiscard]] bool byteAt(std::uint64_t offset, std::uint8_t& value);

  static constexpr std::size_t kBlock = 8192;
  Reader& file_;
  std::uint64_t base_;
  const FatGeometry& geometry_;
  std::vector<std::uint8_t> block_;
  std::uint64_t blockStart_ = 0;
};

/// How much of a chain is sound for data of `needed` clusters.
struct ChainPlan {
  /// Clusters that may be read, from the first, all distinct and inside
  /// the volume.
  std::uint64_t clusters = 0;
  /// What is wrong with the chain: "cluster chain loops back to cluster 7
  /// after 12 clusters"; empty when it is sound and exactly `needed` long.
  std::string fault;
  /// FAT entries looked at to decide.
  std::uint64_t steps = 0;
  /// The walk gave up at `maxSteps`.
  bool exhausted = false;
};

/// Walks the chain from `first` in constant memory: stops at its end, at a
/// cluster outside the volume, at a free or bad cluster, or where it runs
/// into itself (found by Brent's cycle search, which costs at most a few
/// times the chain's length in FAT lookups). `needed` of 0 plans nothing.
/// More than `maxSteps` lookups give up: nothing may be read.
[[nodiscard]] ChainPlan planChain(FatTable& fat, const FatGeometry& geometry, std::uint32_t first,
                                  std::uint64_t needed, std::uint64_t maxSteps);

}  // namespace zorvek::inside
