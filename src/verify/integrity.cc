/*
 * Converts Integrity values to text and back through one table, whose entries stand in enumerator
 * order; unmatched text becomes None.
 */
#include "verify/integrity.h"

#include "io/names.h"

namespace zorvek::verify {

namespace {

constexpr io::NameTable<Integrity, 4> kNames({"", "intact", "damaged", "unchecked"});

}  // namespace

std::string_view integrityName(Integrity integrity) { return kNames.name(integrity); }

Integrity integrityNamed(std::string_view name) {
  return kNames.named(name).value_or(Integrity::None);
}

}  // namespace zorvek::verify
