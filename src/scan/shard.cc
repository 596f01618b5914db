/*
 * Places a path by its hash alone, so separate runs agree on its shard without exchanging
 * anything.
 */
#include "scan/shard.h"

namespace zorvek::scan {

std::uint64_t shardHash(std::string_view path) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a 64 offset basis
  for (const char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;  // FNV-1a 64 prime
  }
  return hash;
}

bool inShard(std::string_view path, const Shard& shard) {
  // A count of 0 ends here too, before the modulo.
  if (shard.count <= 1) return true;
  return shardHash(path) % shard.count == shard.index - 1;
}

}  // namespace zorvek::scan
