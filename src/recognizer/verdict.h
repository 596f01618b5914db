#pragma once

#include <string_view>

#include "zorvek/zorvek.h"

namespace zorvek {

/// What a stage, or the examination of a whole file, decided. Stages write
/// nothing: the frame performs the ending that a verdict names.
struct Verdict {
  enum class Kind {
    NoMatch,     // nothing held; the file passes on
    Recognized,  // `shortName` names a catalogue entry
    ReadError,   // opening, sizing, positioning or reading the file failed
  };
  Kind kind = Kind::NoMatch;
  std::string_view shortName;
  /// Which signature decided (Recognized only); not part of the verdict's
  /// equality, which is the answer alone.
  Basis basis;

  static constexpr Verdict noMatch() { return {}; }
  static constexpr Verdict recognized(std::string_view name, const Basis& basis = {}) {
    return {Kind::Recognized, name, basis};
  }
  static constexpr Verdict readError() { return {Kind::ReadError, {}, {}}; }

  friend constexpr bool operator==(const Verdict& a, const Verdict& b) {
    return a.kind == b.kind && a.shortName == b.shortName;
  }
};

}  // namespace zorvek
