#pragma once

#include <string_view>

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

  static constexpr Verdict noMatch() { return {}; }
  static constexpr Verdict recognized(std::string_view name) { return {Kind::Recognized, name}; }
  static constexpr Verdict readError() { return {Kind::ReadError, {}}; }

  friend constexpr bool operator==(const Verdict&, const Verdict&) = default;
};

}  // namespace zorvek
