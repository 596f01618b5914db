#include "verify/integrity.h"

#include <array>

namespace zorvek::verify {

namespace {

constexpr std::array<std::string_view, 4> kNames{"", "intact", "damaged", "unchecked"};

}  // namespace

std::string_view integrityName(Integrity integrity) {
  return kNames[static_cast<std::size_t>(integrity)];
}

Integrity integrityNamed(std::string_view name) {
  for (std::size_t i = 1; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<Integrity>(i);
  }
  return Integrity::None;
}

}  // namespace zorvek::verify
