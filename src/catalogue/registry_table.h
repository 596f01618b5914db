#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "catalogue/format_tables.h"

namespace zorvek {

/// What the shared registries and the archivers themselves call a format:
/// the PRONOM identifier, the shared-mime-info type, and the usual
/// extensions of its files (lowercase, without the dot; '#' stands for one
/// digit, as in the numbered volumes `.a01`). An empty text is "no entry":
/// nothing is ever made up for a format a registry does not know.
struct RegistryRow {
  std::string_view shortName;
  std::string_view puid;
  std::string_view mime;
  std::array<std::string_view, 3> extensions;
  /// Where the row's names come from.
  std::string_view source;
};

// The sources a row names.
inline constexpr std::string_view kBoth = "PRONOM v118, shared-mime-info 2.2";
inline constexpr std::string_view kMime = "shared-mime-info 2.2";
inline constexpr std::string_view kPronom = "PRONOM v118";
inline constexpr std::string_view kOwn = "the archiver's own default extension";
inline constexpr std::string_view kNone = "no registry entry, no well-known extension";
inline constexpr std::string_view kSfxOwn =
    "shared-mime-info 2.2 (DOS executable); a self-extractor is an .exe or a .com";

inline constexpr std::string_view kDosExe = "application/x-ms-dos-executable";
inline constexpr std::string_view kTarGz = "application/x-compressed-tar";

// One row per catalogue row, in the same order (checked below). RAR's PUID
// is the version's: see kRarPuids. JAR (41) is the DOS archiver's format,
// not a Java archive; PAK (11), MAR (25) and AIN (15) share an extension
// with PRONOM entries of other formats, which do not apply.
inline constexpr std::array<RegistryRow, kArchiveRows.size()> kArchiveRegistry{{
    {"ARJ", "fmt/610", "application/x-arj", {"arj", "a##"}, kBoth},  // volumes as arj names them
    {"ZIP", "x-fmt/263", "application/zip", {"zip"}, kBoth},
    {"RAR", "", "application/vnd.rar", {"rar", "r##"}, kBoth},  // volumes .r00...
    {"LHA", "fmt/626", "application/x-lha", {"lzh", "lha"}, kBoth},
    {"LHARC", "fmt/626", "application/x-lha", {"lzh", "lha"}, kBoth},
    {"UC2", "", "", {"uc2"}, kOwn},
    {"GZIP", "x-fmt/266", "application/gzip", {"gz"}, kBoth},
    {"ARC", "", "application/x-arc", {"arc"}, kMime},
    {"HA", "", "", {"ha"}, kOwn},
    {"HYP", "", "", {"hyp"}, kOwn},
    {"PAK", "", "", {"pak"}, kOwn},
    {"PKPAK", "", "", {"arc"}, kOwn},  // PKPAK writes ARC's format under ARC's name
    {"SQZ", "", "", {"sqz"}, kOwn},
    {"ZOO", "x-fmt/269", "application/x-zoo", {"zoo"}, kBoth},
    {"AIN", "", "", {"ain"}, kOwn},
    {"ARX", "", "", {"arx"}, kOwn},
    {"BSA", "", "", {}, kNone},
    {"CHZ", "", "", {"chz"}, kOwn},
    {"CDC", "", "", {}, kNone},
    {"HAP", "", "", {"hap"}, kOwn},
    {"HPK", "", "", {"hpk"}, kOwn},
    {"PAC", "", "", {}, kNone},
    {"JRC", "", "", {}, kNone},
    {"LIM", "", "", {"lim"}, kOwn},
    {"MAR", "", "", {}, kNone},
    {"PUT", "", "", {}, kNone},
    {"SAR", "", "", {"sar"}, kOwn},
    {"SQW", "", "", {}, kNone},
    {"PAQ", "", "", {}, kNone},
    {"YAC", "", "", {"yc"}, kOwn},
    {"X1", "", "", {}, kNone},
    {"AMG", "", "", {}, kNone},
    {"DWC", "", "", {"dwc"}, kOwn},
    {"LRC", "", "", {"lzs"}, kOwn},
    {"LHK", "", "", {}, kNone},
    {"FOX", "", "", {}, kNone},
    {"MD", "", "", {"md"}, kOwn},
    {"ARK", "", "", {}, kNone},
    {"ACB", "", "", {"acb"}, kOwn},
    {"RKV", "", "", {}, kNone},
    {"JAR", "", "", {"j"}, kOwn},
    {"DPA", "", "", {}, kNone},
    {"ESP", "", "", {}, kNone},
    {"ARJZ", "", "", {}, kNone},
    {"UFA", "", "", {"ufa"}, kOwn},
    {"TSC", "", "", {}, kNone},
    {"LEO", "", "", {}, kNone},
    {"ZAR", "", "", {}, kNone},
    {"SKY", "", "", {}, kNone},
    {"SOF", "", "", {}, kNone},
    {"ZPK", "", "", {}, kNone},
    {"MP3", "", "", {}, kNone},
    {"ZET", "", "", {}, kNone},
    {"ARQ", "", "", {}, kNone},
    {"ACE", "", "application/x-ace", {"ace"}, kMime},
    {"XPA", "", "", {}, kNone},
    {"BSARC", "", "", {}, kNone},
    {"ARH", "", "", {}, kNone},
    {"CPZ", "", "", {}, kNone},
    {"AR7", "", "", {"ar7"}, kOwn},
    {"NULIB", "fmt/850", "", {"shk", "sdk", "bxy"}, kPronom},
    {"CAB", "x-fmt/414", "application/vnd.ms-cab-compressed", {"cab"}, kBoth},
    // PRONOM has no entry of its own for a gzip-compressed tar: gzip's.
    {"X1TGZ", "x-fmt/266", kTarGz, {"tgz", "tar.gz"}, kBoth},
    {"PSA", "", "", {}, kNone},
    {"TGZ", "x-fmt/266", kTarGz, {"tgz", "tar.gz"}, kBoth},
}};

inline constexpr std::array<RegistryRow, kSfxRows.size()> kSfxRegistry{{
    {"ARJ-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"ZIP-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"ZJR-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"RAR-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    // PRONOM's self-extracting LHA names the .sfx extension.
    {"LHA-X", "fmt/1558", kDosExe, {"sfx", "exe", "com"}, kBoth},
    {"LHC-X", "fmt/1558", kDosExe, {"sfx", "exe", "com"}, kBoth},
    {"ARX-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"BSA-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"CHZ-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"SQW-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"SQZ-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"SQJ-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"PAK-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"LRC-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"LHK-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"ARK-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"ESP-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"AIN-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"LEO-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"ACE-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"ACJ-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"PKP-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"HYP-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"ARC-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"UC2-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"DWC-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
    {"SKY-X", "", kDosExe, {"exe", "com"}, kSfxOwn},
}};

/// RAR's PUIDs, which PRONOM splits by version: RAR 5's marker, and for the
/// older marker the version needed to extract in the first file header.
struct RarPuid {
  unsigned version;  // 50 for RAR 5's marker, otherwise the header's UNP_VER
  std::string_view puid;
};
inline constexpr std::array<RarPuid, 3> kRarPuids{{
    {20, "x-fmt/264"},  // RAR Archive 2.0
    {29, "fmt/411"},    // RAR Archive 2.9
    {50, "fmt/613"},    // RAR Archive 5.0
}};

/// True when each registry row names the catalogue row at its index.
template <std::size_t N>
constexpr bool followsCatalogue(const std::array<RegistryRow, N>& registry,
                                const std::array<CatalogueRow, N>& catalogue) {
  for (std::size_t i = 0; i < N; ++i) {
    if (registry[i].shortName != catalogue[i].shortName || registry[i].source.empty()) {
      return false;
    }
    // A row without names says so, and a row with names names its source.
    const bool named = !registry[i].puid.empty() || !registry[i].mime.empty() ||
                       !registry[i].extensions[0].empty();
    if (named == (registry[i].source == kNone)) return false;
  }
  return true;
}
static_assert(followsCatalogue(kArchiveRegistry, kArchiveRows));
static_assert(followsCatalogue(kSfxRegistry, kSfxRows));

/// The registry row of the format whose default level is `level` (1-65,
/// 101-127); nullptr for any other level.
constexpr const RegistryRow* registryRow(unsigned level) {
  if (level >= 1 && level <= kArchiveRegistry.size()) return &kArchiveRegistry[level - 1];
  if (level >= 101 && level - 101 < kSfxRegistry.size()) return &kSfxRegistry[level - 101];
  return nullptr;
}

}  // namespace zorvek
