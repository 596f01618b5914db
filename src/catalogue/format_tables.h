/*
 * Holds the compile-time source of the catalogue: two constant arrays in which a row's position
 * carries its number, since no row stores one. buildCatalogue walks both and turns each position
 * into a level, while the registry tables take their sizes from these arrays and are checked
 * against them row by row with static_assert. A row added here therefore needs its registry row at
 * the same index, or the build stops.
 */
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace zorvek {

/// One row of a format table: the short [call] name and the format's name,
/// from which the description is built.
struct CatalogueRow {
  // At most 5 characters, because the entry built from it keeps no more: a longer name would still
  // pass isCatalogued, which compares this full text, yet Catalogue::find would miss it. It must
  // also be unique across both tables, since lookups return the first match.
  std::string_view shortName;
  // Name and suffix share 22 characters, which leaves 14 for an archive's name and 11 for a
  // self-extractor's. "Power Pack III" with " archive" (14 + 8) and "PKZIP SFXjr" with "
  // executable" (11 + 11) fill the space exactly; a longer name would cut the end off the suffix.
  std::string_view name;
};

// The index of a row (from 1) is its default level, the number on the help
// screen and the order of every lookup: these rows are never reordered.
// (The rows keep their columns: no reflowing.)
// clang-format off
inline constexpr std::array<CatalogueRow, 65> kArchiveRows{{
    {"ARJ", "ARJ"},              //  1
    {"ZIP", "ZIP"},              //  2
    {"RAR", "RAR"},              //  3
    {"LHA", "LHA"},              //  4
    {"LHARC", "LHarc"},          //  5
    {"UC2", "UC II"},            //  6
    {"GZIP", "GNU ZIP"},         //  7
    {"ARC", "ARC"},              //  8
    {"HA", "HA"},                //  9
    {"HYP", "Hyper"},            // 10
    {"PAK", "PAK"},              // 11
    {"PKPAK", "PKPAK"},          // 12
    {"SQZ", "SQZ"},              // 13
    {"ZOO", "ZOO"},              // 14
    {"AIN", "AIN"},              // 15
    {"ARX", "ARX"},              // 16
    {"BSA", "BSA"},              // 17
    {"CHZ", "ChArc"},            // 18
    {"CDC", "Codec"},            // 19
    {"HAP", "HAP 3"},            // 20
    {"HPK", "HPack"},            // 21
    {"PAC", "CrossePAC"},        // 22
    {"JRC", "Jrchive"},          // 23
    {"LIM", "Limit"},            // 24
    {"MAR", "MAR"},              // 25
    {"PUT", "PUT & GET"},        // 26
    {"SAR", "SAR"},              // 27
    {"SQW", "SQWEZ"},            // 28
    {"PAQ", "Quantum"},          // 29
    {"YAC", "YAC"},              // 30
    {"X1", "X1"},                // 31
    {"AMG", "AMGC"},             // 32
    {"DWC", "DWC"},              // 33
    {"LRC", "Larc"},             // 34
    {"LHK", "LHark"},            // 35
    {"FOX", "FOXSQZ"},           // 36
    {"MD", "MDCD"},              // 37
    {"ARK", "Quark"},            // 38
    {"ACB", "ACB"},              // 39
    {"RKV", "RKive"},            // 40
    {"JAR", "Jar"},              // 41
    {"DPA", "DPA"},              // 42
    {"ESP", "ESP"},              // 43
    {"ARJZ", "ARJZ"},            // 44
    {"UFA", "UFA"},              // 45
    {"TSC", "TSComp"},           // 46
    {"LEO", "LEO"},              // 47
    {"ZAR", "ZAR"},              // 48
    {"SKY", "SKY"},              // 49
    {"SOF", "SOF"},              // 50
    {"ZPK", "ZPack Lite"},       // 51
    {"MP3", "Power Pack III"},   // 52
    {"ZET", "ZET"},              // 53
    {"ARQ", "ARQ"},              // 54
    {"ACE", "ACE"},              // 55
    {"XPA", "XPack"},            // 56
    {"BSARC", "BSArc"},          // 57
    {"ARH", "Squash"},           // 58
    {"CPZ", "CP Shrink"},        // 59
    {"AR7", "AR7"},              // 60
    {"NULIB", "NuLib"},          // 61
    {"CAB", "Cabinet"},          // 62
    {"X1TGZ", "X1 .tar.gz"},     // 63
    {"PSA", "PSA"},              // 64
    {"TGZ", "true .tar.gz"},     // 65
}};

// The level is 101 plus the zero-based index, so UC2-X at index 24 becomes 125. The order differs
// from the archive table's: ACE is 55 but ACE-X is 120, so neither level can be computed from the
// other.
inline constexpr std::array<CatalogueRow, 27> kSfxRows{{
    {"ARJ-X", "ARJ SFX"},        // 101
    {"ZIP-X", "ZIP SFX"},        // 102
    {"ZJR-X", "PKZIP SFXjr"},    // 103
    {"RAR-X", "RAR SFX"},        // 104
    {"LHA-X", "LHA SFX"},        // 105
    {"LHC-X", "LHarc SFX"},      // 106
    {"ARX-X", "ARX SFX"},        // 107
    {"BSA-X", "BSA SFX"},        // 108
    {"CHZ-X", "ChArc SFX"},      // 109
    {"SQW-X", "SQWEZ SFX"},      // 110
    {"SQZ-X", "SQZ SFX"},        // 111
    {"SQJ-X", "SQZ SFXjr"},      // 112
    {"PAK-X", "PAK SFX"},        // 113
    {"LRC-X", "Larc SFX"},       // 114
    {"LHK-X", "LHark SFX"},      // 115
    {"ARK-X", "Quark SFX"},      // 116
    {"ESP-X", "ESP SFX"},        // 117
    {"AIN-X", "AIN SFX"},        // 118
    {"LEO-X", "LEO SFX"},        // 119
    {"ACE-X", "ACE SFX"},        // 120
    {"ACJ-X", "ACE SFXjr"},      // 121
    {"PKP-X", "PKPAK SFX"},      // 122
    {"HYP-X", "Hyper SFX"},      // 123
    {"ARC-X", "ARC SFX"},        // 124
    {"UC2-X", "UC II SFX"},      // 125
    {"DWC-X", "DWC SFX"},        // 126
    {"SKY-X", "SKY SFX"},        // 127
}};
// clang-format on

/// True when some row of either table has exactly this shortName; lets the
/// decision lists check their names at compile time.
constexpr bool isCatalogued(std::string_view shortName) {
  const auto named = [&](const CatalogueRow& row) { return row.shortName == shortName; };
  // The comparison is exact, so "zip" gives false although "ZIP" is listed. The self-extractor
  // rows are searched only when no archive row matches.
  return std::any_of(kArchiveRows.begin(), kArchiveRows.end(), named) ||
         std::any_of(kSfxRows.begin(), kSfxRows.end(), named);
}

}  // namespace zorvek
