#pragma once

#include <cstdint>
#include <string_view>

namespace zorvek::scan {

/// --shard I/N: shard `index` (1 to `count`) of `count`.
struct Shard {
  std::uint32_t index = 1;
  std::uint32_t count = 1;
};

/// The stable hash that places a path in its shard: 64-bit FNV-1a over the
/// path's bytes as reached from the argument. The same on every machine and
/// every run.
[[nodiscard]] std::uint64_t shardHash(std::string_view path);

/// True when `path` belongs to `shard`: shardHash(path) % count == index - 1.
[[nodiscard]] bool inShard(std::string_view path, const Shard& shard);

}  // namespace zorvek::scan
