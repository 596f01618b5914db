#pragma once

#include <cstdint>
#include <string_view>

namespace zorvek::verify {

/// Whether a container's members' data match their stored checksums
/// (--verify); None when it was not asked or the file is no container whose
/// data are read. A damaged archive is still the archive it is: integrity
/// never changes evidence.
enum class Integrity : std::uint8_t {
  None,
  /// Every member decoded and every checksum matched.
  Intact,
  /// Some checksum differs, some data end early, or the listing broke off.
  Damaged,
  /// Nothing to check, a member that could not be decoded, or a limit that
  /// stopped the look.
  Unchecked,
};

/// "", "intact", "damaged", "unchecked".
[[nodiscard]] std::string_view integrityName(Integrity integrity);

/// The integrity named by `name`; None for any other text.
[[nodiscard]] Integrity integrityNamed(std::string_view name);

}  // namespace zorvek::verify
