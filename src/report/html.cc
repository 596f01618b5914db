/*
 * Turns text and numbers into pieces of an HTML page. Text runs through one loop that takes a
 * valid multi-byte UTF-8 sequence whole and anything else byte by byte, so markup characters,
 * controls and broken bytes each reach their own escape. The calls share no state; each works only
 * on its arguments.
 */
#include "report/html.h"

#include <array>
#include <cstdio>

#include "io/words.h"
#include "records/utf8.h"

namespace zorvek::report {

namespace {

// U+202A-U+202E and U+2066-U+2069 reorder the text around them: a name
// holding one could show "exe.txt" for "txt.exe".
bool isBidiControl(std::string_view sequence) {
  if (sequence.size() != 3 || static_cast<unsigned char>(sequence[0]) != 0xE2) return false;
  const auto second = static_cast<unsigned char>(sequence[1]);
  const auto third = static_cast<unsigned char>(sequence[2]);
  // Third bytes AA to AE after 80 are U+202A to U+202E, and A6 to A9 after 81 are U+2066 to
  // U+2069; the ellipsis E2 80 A6 matches neither.
  return (second == 0x80 && third >= 0xAA && third <= 0xAE) ||
         (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

void appendHexEscape(unsigned char byte, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace

void appendEscaped(std::string_view text, std::string& out) {
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    if (c >= 0x80) {
      const std::size_t length = scan::utf8SequenceLength(text);
      if (length == 0) {
        // Only the one bad byte is consumed, so the loop moves on and a valid sequence right
        // behind it is still read whole.
        appendHexEscape(c, out);
        text.remove_prefix(1);
        continue;
      }
      const std::string_view sequence = text.substr(0, length);
      if (isBidiControl(sequence)) {
        // For E2 80 AE the parts are 0x2000, 0 and 0x2E, giving 0x202E; its six characters and the
        // terminator fit in eight bytes.
        const unsigned codePoint = 0x2000u |
                                   ((static_cast<unsigned char>(sequence[1]) & 0x3Fu) << 6) |
                                   (static_cast<unsigned char>(sequence[2]) & 0x3Fu);
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", codePoint);
        out += escape;
      } else {
        out.append(sequence);
      }
      text.remove_prefix(length);
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          appendHexEscape(c, out);
        } else {
          out += static_cast<char>(c);
        }
    }
    text.remove_prefix(1);
  }
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(text, out);
  return out;
}

std::string groupedNumber(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // For 1234567 a comma goes in before index 1 (6 digits left) and index 4 (3 left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string byteSize(std::uint64_t bytes) {
  return io::byteSize(bytes, io::SizeFigures::AtMostThree);
}

}  // namespace zorvek::report
