#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/look_inside.h"
#include "scan/walk.h"

namespace zorvek::scan {

/// Everything a scan is told, from the command line or from the Python module.
struct ScanOptions {
  /// The PATH arguments; unused with filesFrom.
  std::vector<std::string> paths;
  /// --files-from FILE ("-": standard input), --null.
  std::optional<std::string> filesFrom;
  bool nullSeparated = false;
  /// -j: readers; 0 means the number of online CPUs.
  unsigned jobs = 0;
  /// -L, --exclude, --one-file-system, --shard, and the resume position.
  WalkOptions walk;
  /// --hash: "sha256", "sha1", "md5", or empty.
  std::string hash;
  /// --inside and its limits.
  bool inside = false;
  InsideOptions insideOptions;
  /// --verify.
  bool verify = false;
  /// --second-opinion: libmagic's type of each recognized file and member.
  bool secondOpinion = false;
  /// Memory for member records that wait for their file's own record to
  /// leave; past it they wait in a temporary file.
  std::size_t heldBytes = std::size_t{16} << 20;
};

}  // namespace zorvek::scan
