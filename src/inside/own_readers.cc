#include "inside/own_readers.h"

#include <array>
#include <string_view>

#include "inside/arc_reader.h"
#include "inside/arj_reader.h"
#include "inside/ha_reader.h"
#include "inside/lha_reader.h"
#include "inside/zoo_reader.h"

namespace zorvek::inside {

namespace {

bool lhaNeeds(Reader& file) { return lhaNeedsOwnReader(file, false); }

// The recognizer's short name -> the reader that opens its containers, and
// for the LHA archives, which libarchive reads as well, the test of whether
// ours must (a member of a method libarchive does not decode). The LHA
// self-extractors are always ours: their archive is found by a header whose
// checksum matches, past any decoy in the stub.
struct OwnReader {
  std::string_view shortName;
  std::unique_ptr<ContainerReader> (*open)(Reader& file);
  bool (*needed)(Reader& file) = nullptr;
};
constexpr std::array<OwnReader, 18> kOwnReaders{{
    {"ARJ", openArj},
    {"LHA", openLha, lhaNeeds},
    {"LHARC", openLha, lhaNeeds},
    {"ARC", openArc},
    {"HA", openHa},
    {"PAK", openArc},
    {"PKPAK", openArc},
    {"ZOO", openZoo},
    {"LRC", openLha, lhaNeeds},
    {"LHK", openLha, lhaNeeds},
    {"ARJ-X", openArjSelfExtractor},
    {"LHA-X", openLhaSelfExtractor},
    {"LHC-X", openLhaSelfExtractor},
    {"PAK-X", openArcSelfExtractor},
    {"LRC-X", openLhaSelfExtractor},
    {"LHK-X", openLhaSelfExtractor},
    {"PKP-X", openArcSelfExtractor},
    {"ARC-X", openArcSelfExtractor},
}};

const OwnReader* find(const Format& format) {
  for (const OwnReader& row : kOwnReaders) {
    if (row.shortName == format.shortName) return &row;
  }
  return nullptr;
}

}  // namespace

bool hasOwnReader(const Format& format) { return find(format) != nullptr; }

std::unique_ptr<ContainerReader> openOwnReader(const Format& format, Reader& file) {
  const OwnReader* row = find(format);
  if (row == nullptr || (row->needed != nullptr && !row->needed(file))) return nullptr;
  return row->open(file);
}

}  // namespace zorvek::inside
