#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "inside/container.h"
#include "verify/integrity.h"
#include "zorvek/zorvek.h"

namespace zorvek::verify {

/// A container's integrity from its members' checks, in the order they
/// come. Damage outranks what was left unchecked, which outranks intact;
/// the detail names the first member of the kind that decides.
class IntegrityTally {
 public:
  /// A member whose data were decoded and compared.
  void checked(std::string_view member, const inside::MemberCheck& check);
  /// A member whose data were not compared: not decoded, no checksum, or a
  /// read that a limit stopped ("method 1 not decoded").
  void unchecked(std::string_view member, std::string_view why);
  /// The container's own structure is not sound.
  void broken(std::string_view fault);
  /// The listing broke off: broken(), except before any member, where the
  /// file may be no such archive at all (a self-extractor's stub that leads
  /// nowhere, a signature matched by chance) and nothing was checked.
  void listingFailed(std::string_view fault);
  /// A limit stopped the look before the container's end.
  void stopped(std::string_view limit);

  [[nodiscard]] Integrity integrity() const;
  /// "3 members, every CRC-16 matches"; "TEXT.TXT: CRC-32 0x..., stored
  /// 0x..."; "M1.TXT: method 1 not decoded (and 2 more members unchecked)".
  [[nodiscard]] std::string detail() const;

 private:
  std::uint64_t matched_ = 0;
  std::uint64_t unchecked_ = 0;
  std::string damage_;
  std::string firstUnchecked_;
  std::string stop_;
  bool missing_ = false;
};

}  // namespace zorvek::verify

namespace zorvek::verify {

struct Limits;

/// A gzip stream's integrity: every member's CRC-32 and size against its
/// trailer, decoded with zlib within `limits` (libarchive's filter checks
/// neither). Unchecked when a limit stopped the decoding.
[[nodiscard]] std::pair<Integrity, std::string> gzipIntegrity(Reader& reader, const Limits& limits);

}  // namespace zorvek::verify
