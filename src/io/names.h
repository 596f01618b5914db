#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zorvek::io {

/// The names of an enumeration's values, in the order of the values (0, 1,
/// 2...): one table gives both the name of a value and the value of a name.
template <typename Enum, std::size_t N>
class NameTable {
 public:
  constexpr explicit NameTable(std::array<std::string_view, N> names) : names_(names) {}

  [[nodiscard]] constexpr std::string_view name(Enum value) const {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names_[index] : std::string_view{};
  }
  /// The value named `name`; none for another text, or for "" (the name of
  /// a value that is written as no name at all).
  [[nodiscard]] constexpr std::optional<Enum> named(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
      if (names_[i] == name) return static_cast<Enum>(i);
    }
    return std::nullopt;
  }
  [[nodiscard]] constexpr const std::array<std::string_view, N>& names() const { return names_; }

 private:
  std::array<std::string_view, N> names_;
};

}  // namespace zorvek::io
