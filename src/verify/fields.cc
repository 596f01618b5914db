/*
 * Evaluates tables of Field rules against a header's raw bytes. For each field in table order,
 * firstFault asks fault for a reason, which comes from nameFault for names and from the number
 * valueOf extracts for the rest. An empty reason means the field holds; the first other one ends
 * the walk.
 */
#include "verify/fields.h"

#include "verify/source.h"

namespace zorvek::verify {

std::uint32_t valueOf(const Field& field, std::span<const std::uint8_t> header) {
  // The shift comes before the mask: byte 0x2E with shift 4 and mask 0x0F gives 2.
  return (littleEndian(header, field.offset, field.width) >> field.shift) & field.mask;
}

namespace {

// Empty when the name holds; else what is wrong with it.
std::string_view nameFault(std::span<const std::uint8_t> bytes) {
  if (bytes[0] == 0) return "empty";
  for (const std::uint8_t b : bytes) {
    if (b == 0) return {};
    if (b < 0x20 || b == 0x7F) return "holds a control character";
  }
  return "not terminated";
}

std::string_view fault(const Field& field, std::span<const std::uint8_t> header) {
  // Names go first because they may be wider than the 4 bytes a number can have.
  if (field.check == Check::Name) return nameFault(header.subspan(field.offset, field.width));
  const std::uint32_t value = valueOf(field, header);
  switch (field.check) {
    case Check::Equals:
      return value == field.low ? std::string_view{} : field.fault;
    case Check::InRange:
      return value >= field.low && value <= field.high ? std::string_view{} : field.fault;
    case Check::OneOf:
      // Testing value < 32 first keeps the shift defined; low 0xC007 accepts 0, 1, 2, 14 and 15.
      return value < 32 && ((field.low >> value) & 1) != 0 ? std::string_view{} : field.fault;
    case Check::Name:
    case Check::Value:
      break;
  }
  return {};
}

}  // namespace

std::string firstFault(std::span<const Field> fields, std::span<const std::uint8_t> header,
                       std::string_view subject) {
  for (const Field& field : fields) {
    const std::string_view why = fault(field, header);
    if (why.empty()) continue;
    std::string text(subject);
    text += ' ';
    text += field.name;
    text += ' ';
    text += why;
    return text;
  }
  return {};
}

}  // namespace zorvek::verify
