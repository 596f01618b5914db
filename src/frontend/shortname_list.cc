#include "frontend/shortname_list.h"

namespace zorvek {

namespace {
constexpr std::uint8_t kUnlisted = 255;
}  // namespace

BoundedText<255> upperCaseText(std::string_view text) {
  BoundedText<255> upper;
  for (char c : text) upper.append(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
  return upper;
}

bool applyShortnameList(Catalogue& catalogue, std::span<const std::string_view> parameters) {
  for (auto& entry : catalogue.archiveTable) entry.level = kUnlisted;
  for (auto& entry : catalogue.sfxTable) entry.level = kUnlisted;
  for (std::size_t i = 2; i <= parameters.size(); ++i) {
    const std::size_t position = i - 1;
    // Position 255 would read as "not listed", and 256 would wrap to 0, a
    // success: such a name cannot be given an exit code of its own.
    if (position >= kUnlisted) return false;
    // A parameter longer than any short name can never match: compared whole.
    const std::string_view parameter = parameters[i - 1];
    if (parameter.size() > 5) return false;
    FormatEntry* entry = catalogue.find(upperCaseText(parameter).view());
    if (entry == nullptr) return false;
    entry->level = static_cast<std::uint8_t>(position);
  }
  return true;
}

}  // namespace zorvek
