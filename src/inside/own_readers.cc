#include "inside/own_readers.h"

#include <array>
#include <string_view>

#include "inside/arc_reader.h"
#include "inside/arj_reader.h"
#include "inside/zoo_reader.h"

namespace zorvek::inside {

namespace {

// The recognizer's short name -> the reader that opens its containers.
struct OwnReader {
  std::string_view shortName;
  std::unique_ptr<ContainerReader> (*open)(Reader& file);
};
constexpr std::array<OwnReader, 9> kOwnReaders{{
    {"ARJ", openArj},
    {"ARC", openArc},
    {"PAK", openArc},
    {"PKPAK", openArc},
    {"ZOO", openZoo},
    {"ARJ-X", openArjSelfExtractor},
    {"PAK-X", openArcSelfExtractor},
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
  return row != nullptr ? row->open(file) : nullptr;
}

}  // namespace zorvek::inside
