/*
 * Converts Evidence values to text and back through one table, whose entries stand in enumerator
 * order; unmatched text becomes None.
 */
#include "verify/evidence.h"

#include "io/names.h"

namespace zorvek::verify {

namespace {

constexpr io::NameTable<Evidence, 4> kNames({"", "structure", "contradicted", "signature"});

}  // namespace

std::string_view evidenceName(Evidence evidence) { return kNames.name(evidence); }

Evidence evidenceNamed(std::string_view name) {
  return kNames.named(name).value_or(Evidence::None);
}

}  // namespace zorvek::verify
