#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan_options.h"

namespace zorvek::scan {

/// A run's identity, the first line of its jsonl output, so that merge and
/// --resume can tell the records of one run from those of another:
///   {"zorvek_scan":{"options":{...},"paths":[...],"shard":"I/N","version":V}}
/// `paths` holds the PATH arguments (a name that is not valid UTF-8 as
/// {"base64":...}); with --files-from, `files_from` takes its place:
/// {"name":..., "null":bool, "sha256":hex}, the digest only when the list is a
/// regular file. `options` holds every option that changes records, by the
/// command's names. `shard` is there only for a shard of two or more. Keys
/// in byte order, no spaces: the same run always writes the same bytes.
/// An option that changes records belongs in identityLine().
/// `only`: the statuses of --only (empty: every record).
[[nodiscard]] std::string identityLine(const ScanOptions& options, std::string_view version,
                                       std::string_view listDigest,
                                       const std::vector<Status>& only = {});

/// True when `line` is such a header (and not a record).
[[nodiscard]] bool isIdentityLine(std::string_view line);

/// A header taken apart: the header of the unsharded run, and the shard.
struct ParsedIdentity {
  std::string unsharded;
  Shard shard;
};

/// Parses a header line; false, with `error`, when it is not one.
[[nodiscard]] bool parseIdentityLine(std::string_view line, ParsedIdentity& identity,
                                     std::string& error);

/// The first part in which two headers differ ("version", "paths",
/// "options.inside"); empty when they are the same.
[[nodiscard]] std::string identityDifference(std::string_view a, std::string_view b);

/// The header of shards `shards` ("1,3/4") of a run, for a merge of some of them.
[[nodiscard]] std::string partialIdentity(std::string_view unsharded, std::string_view shards);

}  // namespace zorvek::scan
