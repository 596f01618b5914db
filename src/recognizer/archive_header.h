#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "recognizer/rule.h"
#include "recognizer/sample.h"

namespace zorvek {

/// The archive header list, for a file that does not begin with "MZ": the
/// shortName of the first step that holds on the first sample, or nothing.
[[nodiscard]] std::optional<std::string_view> recognizeArchiveHeader(const Sample& sample,
                                                                     const TextWindow& header);

/// The same, as the rule that decided (nullptr when none did).
[[nodiscard]] const Rule* archiveHeaderRule(const Sample& sample, const TextWindow& header);

/// The rows of the list, in the order they are tried.
[[nodiscard]] std::span<const Rule> archiveHeaderRules();

}  // namespace zorvek
