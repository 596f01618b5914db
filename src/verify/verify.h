#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "verify/evidence.h"
#include "zorvek/zorvek.h"

namespace zorvek::verify {

/// What a header walk may spend on one archive; no hostile file gets past these.
struct Limits {
  /// The most member headers walked.
  std::uint64_t maxMembers = 100000;
  /// The most bytes read or decompressed.
  std::uint64_t maxBytes = std::uint64_t{1} << 30;
  /// When to give up.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

/// The evidence for an answer and what was checked ("12 members, header
/// CRCs match") or what contradicted it ("member 1 name not terminated").
struct Outcome {
  Evidence evidence = Evidence::Signature;
  std::string detail;
  /// For a contradicted answer whose reader knows what the file is instead:
  /// that format's short name ("GZIP" for a gzip holding no tar); else empty.
  std::string_view structureFormat;
};

/// Checks the answer `format` against the structure of the file behind
/// `reader`: Structure when that format's reader walked the archive's own
/// headers to the end without a contradiction, Contradicted when it rejects
/// them, Signature when no reader for the format exists (or a limit stopped
/// the walk before the end: the detail says which).
[[nodiscard]] Outcome verifyFormat(const Format& format, Reader& reader, const Limits& limits);

/// What is wrong with the central directory of the ZIP behind `reader`
/// ("end of central directory record missing or cut"); empty when it is
/// whole. The look inside warns with it when it lists members from their
/// local headers alone.
[[nodiscard]] std::string zipDirectoryFault(Reader& reader);

}  // namespace zorvek::verify
