#include "verify/verify.h"

#include <array>

#include "catalogue/format_tables.h"
#include "verify/header_readers.h"
#include "verify/readers.h"

namespace zorvek::verify {

namespace {

Outcome zip(Source& s) {
  if (auto fault = checkZipDirectory(s)) return *fault;
  return readHeadersWithLibarchive(s, LibarchiveFormat::Zip);
}
Outcome rar(Source& s) { return readHeadersWithLibarchive(s, LibarchiveFormat::Rar); }
Outcome cab(Source& s) { return readHeadersWithLibarchive(s, LibarchiveFormat::Cab); }
Outcome gzip(Source& s) { return readGzip(s, false); }
// A gzip that holds no tar is said to be what it is when the whole of it is
// a sound gzip stream.
Outcome tarGzip(Source& s) {
  Outcome outcome = readGzip(s, true);
  if (outcome.evidence != Evidence::Contradicted || outcome.detail != "gzip stream holds no tar") {
    return outcome;
  }
  s.restart();
  const Outcome plain = readGzip(s, false);
  if (plain.evidence == Evidence::Structure) {
    outcome.detail += ": " + plain.detail;
    outcome.structureFormat = "GZIP";
  }
  return outcome;
}

// libarchive reads the LHA headers whose methods it knows; where it gives up,
// the own walker checks the headers whatever their method, and decides.
Outcome lhaThen(Source& s, Outcome (*walk)(Source&)) {
  Outcome library = readHeadersWithLibarchive(s, LibarchiveFormat::Lha);
  if (library.evidence != Evidence::Contradicted) return library;
  s.restart();
  Outcome own = walk(s);
  if (own.evidence == Evidence::Structure) own.detail += "; libarchive: " + library.detail;
  return own;
}
Outcome lha(Source& s) { return lhaThen(s, readLhaHeaders); }
Outcome lhaSelfExtractor(Source& s) { return lhaThen(s, readLhaSelfExtractorHeaders); }

// Format short name -> the reader that checks its structure. Formats not
// listed have none: their answers rest on the signature.
constexpr std::array<ReaderRow, 20> kReaders{{
    {"ARJ", "ARJ header walk", readArjHeaders},
    {"ZIP", "libarchive zip", zip},
    {"RAR", "libarchive rar and rar5", rar},
    {"LHA", "libarchive lha, then LHA header walk", lha},
    {"LHARC", "libarchive lha, then LHA header walk", lha},
    {"GZIP", "zlib: the whole gzip stream", gzip},
    {"ARC", "ARC header chain", readArcHeaders},
    {"HA", "HA header walk", readHaHeaders},
    {"PAK", "ARC header chain", readArcHeaders},
    {"PKPAK", "ARC header chain", readArcHeaders},
    {"ZOO", "ZOO directory chain", readZooHeaders},
    {"LRC", "libarchive lha, then LHA header walk", lha},
    {"LHK", "libarchive lha, then LHA header walk", lha},
    {"CAB", "libarchive cab", cab},
    {"X1TGZ", "zlib: the whole gzip stream, holding a tar", tarGzip},
    {"TGZ", "zlib: the whole gzip stream, holding a tar", tarGzip},
    {"ARJ-X", "ARJ header walk from the main header in the stub", readArjSelfExtractorHeaders},
    {"ZIP-X", "libarchive zip", zip},
    {"RAR-X", "libarchive rar and rar5", rar},
    {"LHA-X", "libarchive lha, then LHA header walk from the stub", lhaSelfExtractor},
}};

constexpr bool everyFormatIsCatalogued() {
  for (const ReaderRow& row : kReaders) {
    if (!isCatalogued(row.format) || row.read == nullptr) return false;
  }
  return true;
}
static_assert(everyFormatIsCatalogued());

}  // namespace

std::span<const ReaderRow> readerTable() { return kReaders; }

const ReaderRow* findReader(std::string_view shortName) {
  for (const ReaderRow& row : kReaders) {
    if (row.format == shortName) return &row;
  }
  return nullptr;
}

Outcome verifyFormat(const Format& format, Reader& reader, const Limits& limits) {
  const ReaderRow* row = findReader(format.shortName);
  if (row == nullptr) {
    return unconfirmed("no structure reader for " + std::string(format.shortName));
  }
  Source source(reader, limits);
  if (auto failed = source.open()) return *failed;
  return row->read(source);
}

}  // namespace zorvek::verify
