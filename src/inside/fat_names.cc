/*
 * Decodes the names held in 32-byte FAT folder entries and makes a name fit for a path. The caller
 * passes long-name entries to add() in folder order, then the short entry to take(), which returns
 * the joined name or nothing; shortName() reads the 8.3 name from that same short entry. The run
 * being collected lives in the LongName object between calls, and a misplaced piece or a take()
 * ends it. pathPart() stands apart and works on a finished string.
 */
#include "inside/fat_names.h"

#include <algorithm>

namespace zorvek::inside {

namespace {

constexpr std::uint8_t kLowerBase = 0x08;
constexpr std::uint8_t kLowerExtension = 0x10;

// Where the 13 UTF-16 units of a long-name piece lie in its entry.
constexpr std::array<std::size_t, 13> kUnitOffsets{1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

void appendTrimmed(std::string& to, FatEntryBytes entry, std::size_t from, std::size_t count,
                   bool lower) {
  std::size_t end = from + count;
  while (end > from && entry[end - 1] == ' ') --end;
  for (std::size_t i = from; i < end; ++i) {
    // The index counts from the start of the entry, so the 0x05 case is met only in the call for
    // the base name; the extension starts at 8.
    auto c = static_cast<char>(i == 0 && entry[0] == 0x05 ? 0xE5 : entry[i]);
    if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    to += c;
  }
}

void appendUtf8(std::string& to, std::uint32_t c) {
  if (c < 0x80) {
    to += static_cast<char>(c);
  } else if (c < 0x800) {
    to += static_cast<char>(0xC0 | (c >> 6));
    to += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    to += static_cast<char>(0xE0 | (c >> 12));
    to += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    to += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    to += static_cast<char>(0xF0 | (c >> 18));
    to += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    to += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    to += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isHigh(std::uint16_t u) { return u >= 0xD800 && u < 0xDC00; }
bool isLow(std::uint16_t u) { return u >= 0xDC00 && u < 0xE000; }

// The rotate-right-and-add sum of the 11 bytes of an 8.3 name.
std::uint8_t shortNameSum(FatEntryBytes entry) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 11; ++i) {
    // Bit 0 wraps round to bit 7 and the cast drops the carry: a sum of 0x81 turns into 0xC0
    // before the next byte is added.
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
  }
  return sum;
}

}  // namespace

std::string shortName(FatEntryBytes entry) {
  std::string name;
  appendTrimmed(name, entry, 0, 8, (entry[12] & kLowerBase) != 0);
  std::string extension;
  appendTrimmed(extension, entry, 8, 3, (entry[12] & kLowerExtension) != 0);
  if (!extension.empty()) name += '.' + extension;
  return name;
}

bool isDotEntry(FatEntryBytes entry) {
  static constexpr std::string_view kDot = ".          ";
  static constexpr std::string_view kDotDot = "..         ";
  const std::string_view name(reinterpret_cast<const char*>(entry.data()), 11);
  return name == kDot || name == kDotDot;
}

void LongName::add(FatEntryBytes entry) {
  const std::uint8_t ordinal = entry[0];
  const unsigned sequence = ordinal & 0x1F;
  // A piece with bit 0x40 starts a new run even while another is open. An ordinal of 0x43 means
  // three pieces: length_ becomes 39, this piece fills units 26 to 38, and ordinal 2 must follow.
  if ((ordinal & 0x40) != 0) {
    if (sequence == 0 || sequence > kMaxPieces || (ordinal & 0xA0) != 0) {
      drop();
      return;
    }
    length_ = sequence * kPerPiece;
    checksum_ = entry[13];
  } else if (expected_ == 0 || sequence != expected_ || (ordinal & 0xA0) != 0 ||
             entry[13] != checksum_) {
    drop();
    return;
  }
  const std::size_t at = (sequence - 1) * kPerPiece;
  for (std::size_t i = 0; i < kPerPiece; ++i) {
    units_[at + i] =
        static_cast<std::uint16_t>(entry[kUnitOffsets[i]] | (entry[kUnitOffsets[i] + 1] << 8));
  }
  // After piece 1 this is 0, so a further piece without bit 0x40 drops the finished run.
  expected_ = sequence - 1;
  whole_ = sequence == 1;
}

std::optional<std::string> LongName::take(FatEntryBytes entry) {
  const bool whole = whole_;
  drop();
  // drop() leaves the units, length_ and checksum_ alone, so they can still be read here.
  if (!whole || shortNameSum(entry) != checksum_) return std::nullopt;
  // A name that fills its pieces exactly has no 0x0000; the search then stops at length_.
  const auto end = std::find(units_.begin(), units_.begin() + static_cast<std::ptrdiff_t>(length_),
                             std::uint16_t{0});
  std::string name;
  for (auto it = units_.begin(); it != end; ++it) {
    const std::uint16_t u = *it;
    if (isHigh(u) && it + 1 != end && isLow(*(it + 1))) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      appendUtf8(name, 0x10000 + ((u - 0xD800U) << 10) + (*(it + 1) - 0xDC00U));
      ++it;
    } else {
      // A surrogate without its partner has no UTF-8 form, so U+FFFD takes its place.
      appendUtf8(name, isHigh(u) || isLow(u) ? 0xFFFD : u);
    }
  }
  if (name.empty()) return std::nullopt;
  return name;
}

std::string pathPart(std::string name, std::string& change) {
  change.clear();
  if (name.empty() || name == "." || name == "..") {
    change = "its name is \"" + name + "\": written as \"_" + name + "\"";
    return '_' + name;
  }
  if (name.find('/') != std::string::npos) {
    std::replace(name.begin(), name.end(), '/', '_');
    change = "its name holds '/': each written as '_'";
  }
  return name;
}

}  // namespace zorvek::inside
