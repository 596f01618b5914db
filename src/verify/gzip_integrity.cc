/*
 * Decodes a whole gzip stream through readGzip, without asking for a tar, and turns the evidence
 * it returns into an integrity with its detail.
 */
#include "verify/header_readers.h"
#include "verify/integrity_tally.h"

namespace zorvek::verify {

std::pair<Integrity, std::string> gzipIntegrity(Reader& reader, const Limits& limits) {
  Source source(reader, limits);
  if (auto failed = source.open()) return {Integrity::Unchecked, failed->detail};
  std::string dataFault;
  const Outcome outcome = readGzip(source, false, &dataFault);
  switch (outcome.evidence) {
    case Evidence::Structure:
      // A trailer that differs from its data still yields Structure, so dataFault must be tested
      // before the stream counts as intact.
      if (!dataFault.empty()) return {Integrity::Damaged, dataFault};
      return {Integrity::Intact, "gzip CRC-32 and size match"};
    case Evidence::Contradicted:
      return {Integrity::Damaged, outcome.detail};
    case Evidence::Signature:
    case Evidence::None:
      break;
  }
  return {Integrity::Unchecked, outcome.detail};
}

}  // namespace zorvek::verify
