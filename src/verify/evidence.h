#pragma once

#include <cstdint>
#include <string_view>

namespace zorvek::verify {

/// How far an answer was confirmed (--verify); None when it was not asked.
enum class Evidence : std::uint8_t { None, Structure, Contradicted, Signature };

/// "", "structure", "contradicted", "signature".
[[nodiscard]] std::string_view evidenceName(Evidence evidence);

/// The evidence named by `name`; None for any other text.
[[nodiscard]] Evidence evidenceNamed(std::string_view name);

}  // namespace zorvek::verify
