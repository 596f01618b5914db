#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "io/names.h"

namespace zorvek::scan {

/// --hash: the digest of the whole file that a record carries.
enum class Digest : std::uint8_t { None, Sha256, Sha1, Md5 };

/// The digests by their names, which are --hash's words and the records'
/// field names.
inline constexpr io::NameTable<Digest, 4> kDigestNames({"", "sha256", "sha1", "md5"});

/// "", "sha256", "sha1", "md5": views of static text, which a record may keep.
[[nodiscard]] constexpr std::string_view digestName(Digest digest) {
  return kDigestNames.name(digest);
}

/// The digest named `name`; none for any other text (and for "").
[[nodiscard]] constexpr std::optional<Digest> digestNamed(std::string_view name) {
  return kDigestNames.named(name);
}

}  // namespace zorvek::scan
