#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvek::verify {

/// What one field of a header must hold.
enum class Check : std::uint8_t {
  Equals,   // its little-endian value is `low`
  InRange,  // low <= value <= high
  OneOf,    // value < 32 and bit `value` of `low` is set
  Name,     // a non-empty, NUL-terminated name of printable bytes within the field
  Value,    // anything: the walk uses its value (a size, an offset)
};

/// One field of a header: where it lies, what it must hold, and what a
/// contradiction says about it ("method unknown").
struct Field {
  /// In the detail of a contradiction: "member 2 <name> <fault>".
  std::string_view name;
  /// From the header's first byte.
  std::uint16_t offset = 0;
  /// 1 to 4 bytes for numbers (little-endian); the field's length for names.
  std::uint16_t width = 1;
  Check check = Check::Value;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  /// What a failed Equals, InRange or OneOf says: "wrong", "unknown".
  std::string_view fault = "wrong";
  /// For a field in part of a byte: the value is (number >> shift) & mask.
  std::uint8_t shift = 0;
  std::uint32_t mask = 0xFFFFFFFF;
};

/// The value of a number field of `header` (which holds the whole field).
[[nodiscard]] std::uint32_t valueOf(const Field& field, std::span<const std::uint8_t> header);

/// Checks every field of `fields` in order on `header`, which holds at least
/// the bytes of every field. Empty when all hold; else "<subject> <name>
/// <fault>" for the first that fails ("member 1 name not terminated").
[[nodiscard]] std::string firstFault(std::span<const Field> fields,
                                     std::span<const std::uint8_t> header,
                                     std::string_view subject);

/// The number of header bytes that `fields` look at.
[[nodiscard]] constexpr std::size_t extentOf(std::span<const Field> fields) {
  std::size_t end = 0;
  for (const Field& f : fields) end = f.offset + f.width > end ? f.offset + f.width : end;
  return end;
}

/// True when every field of the table is well formed: numbers of 1 to 4
/// bytes, ranges that are not empty, names of at least 2 bytes.
[[nodiscard]] constexpr bool fieldsAreSound(std::span<const Field> fields) {
  for (const Field& f : fields) {
    if (f.name.empty()) return false;
    if (f.check == Check::Name) {
      if (f.width < 2) return false;
    } else if (f.width < 1 || f.width > 4) {
      return false;
    }
    if (f.check == Check::InRange && f.low > f.high) return false;
    if (f.check == Check::OneOf && f.low == 0) return false;
  }
  return true;
}

}  // namespace zorvek::verify
