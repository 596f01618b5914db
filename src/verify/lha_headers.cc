#include <array>
#include <vector>

#include "verify/embedded.h"
#include "verify/fields.h"
#include "verify/header_readers.h"

namespace zorvek::verify {

namespace {

// What every level's header holds at the same place: the method "-xxx-"
// (only its dashes are checked: the walk holds whatever the method), the
// compressed size, and the header level.
constexpr Field kDash1{"method", 2, 1, Check::Equals, '-', 0, "not in dashes"};
constexpr Field kDash2{"method", 6, 1, Check::Equals, '-', 0, "not in dashes"};
constexpr Field kCompressed{"compressed size", 7, 4, Check::Value};
constexpr Field kLevel{"header level", 20, 1, Check::InRange, 0, 3, "unknown"};
constexpr std::array kCommon{kDash1, kDash2, kCompressed, kLevel};

// Levels 0 and 1: the header's size after its first two bytes, its
// checksum (the sum of those bytes), the name's length.
constexpr Field kShortSize{"header size", 0, 1, Check::InRange, 20, 0xFF, "out of range"};
constexpr Field kChecksum{"header checksum", 1, 1, Check::Value};
constexpr Field kNameLength{"name length", 21, 1, Check::Value};
constexpr std::array kLevel01{kShortSize, kChecksum, kNameLength};

// Level 2: the whole header's size, then extended headers from byte 24 on,
// each [type, data, size of the next] with 16-bit sizes. Level 3: the same
// with 32-bit sizes, the header's size at byte 24.
constexpr Field kLevel2Size{"header size", 0, 2, Check::InRange, 26, 0xFFFF, "out of range"};
constexpr Field kWordSize{"word size", 0, 2, Check::Equals, 4, 0, "not 4"};
constexpr Field kLevel3Size{"header size", 24, 4, Check::InRange, 32, 0xFFFF, "out of range"};
constexpr std::array kLevel2{kLevel2Size};
constexpr std::array kLevel3{kWordSize, kLevel3Size};

static_assert(fieldsAreSound(kCommon) && fieldsAreSound(kLevel01) && fieldsAreSound(kLevel2) &&
              fieldsAreSound(kLevel3));

// Enough for the fields of every level; the rest of a header is read after.
constexpr std::size_t kFirstRead = 32;
static_assert(extentOf(kCommon) <= kFirstRead && extentOf(kLevel3) <= kFirstRead);

// The extended header that holds the header's CRC-16.
constexpr std::uint8_t kCommonExtension = 0x00;

struct Header {
  bool endMarker = false;
  std::uint64_t next = 0;  // the next header's offset
};

// Walks the extended headers of a level 2 or 3 header held whole in
// `bytes`, from the size field at `at`; checks the header CRC-16 when one
// of them holds it. Empty, or the contradiction.
std::string checkExtensions(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width,
                            const std::string& subject) {
  std::size_t size = littleEndian(bytes, at, width);
  at += width;
  std::size_t crcAt = 0;
  while (size != 0) {
    if (size < 1 + width || at + size > bytes.size()) {
      return subject + " extended header past the header";
    }
    if (bytes[at] == kCommonExtension && size >= 3 + width) crcAt = at + 1;
    at += size;
    size = littleEndian(bytes, at - width, width);
  }
  if (crcAt == 0) return {};
  const std::uint16_t stored = static_cast<std::uint16_t>(littleEndian(bytes, crcAt, 2));
  bytes[crcAt] = bytes[crcAt + 1] = 0;
  if (crc16(bytes) != stored) return subject + " header CRC mismatch";
  return {};
}

// Reads and checks the header at `offset`; an Outcome when the walk ends
// here without a header (a contradiction or a stop).
std::optional<Outcome> readHeader(Source& source, std::uint64_t offset, const std::string& subject,
                                  std::vector<std::uint8_t>& bytes, Header& out) {
  bytes.assign(kFirstRead, 0);
  std::size_t got = 0;
  if (auto stop = source.read(offset, bytes, got)) return stop;
  if (got == 0 || bytes[0] == 0) {
    out.endMarker = true;
    return std::nullopt;
  }
  if (got < 22) return contradicted(subject + " header cut short");
  if (auto fault = firstFault(kCommon, bytes, subject); !fault.empty()) return contradicted(fault);
  const std::uint32_t level = valueOf(kLevel, bytes);

  std::size_t length = 0;
  std::span<const Field> sizeFields = kLevel01;
  if (level <= 1) {
    length = valueOf(kShortSize, bytes) + 2;
  } else if (level == 2) {
    sizeFields = kLevel2;
    length = valueOf(kLevel2Size, bytes);
  } else {
    if (got < kFirstRead) return contradicted(subject + " header cut short");
    sizeFields = kLevel3;
    length = valueOf(kLevel3Size, bytes);
  }
  if (auto fault = firstFault(sizeFields, bytes, subject); !fault.empty()) {
    return contradicted(fault);
  }
  if (length > got) {
    const std::size_t had = got;
    bytes.resize(length);
    if (auto stop = source.read(offset + had, std::span(bytes).subspan(had), got)) return stop;
    if (got < length - had) return contradicted(subject + " header cut short");
  }
  bytes.resize(length);

  std::uint64_t dataLength = valueOf(kCompressed, bytes);
  if (level <= 1) {
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < length; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    if (sum != valueOf(kChecksum, bytes))
      return contradicted(subject + " header checksum mismatch");
    if (22 + valueOf(kNameLength, bytes) > length) {
      return contradicted(subject + " name past the header");
    }
  } else {
    const std::size_t width = level == 2 ? 2 : 4;
    const std::size_t firstSize = level == 2 ? 24 : 28;
    if (auto fault = checkExtensions(bytes, firstSize, width, subject); !fault.empty()) {
      return contradicted(fault);
    }
  }
  if (level == 1) {
    // Level 1 keeps its extended headers after the basic header, counted in
    // the compressed size: follow them through their 16-bit sizes.
    std::uint64_t at = offset + length;
    std::uint64_t size = littleEndian(bytes, length - 2, 2);
    std::array<std::uint8_t, 2> next{};
    while (size != 0) {
      if (size < 3 || at + size > offset + length + dataLength) {
        return contradicted(subject + " extended header past the member");
      }
      if (auto stop = source.read(at + size - 2, next, got)) return stop;
      if (got < next.size()) return contradicted(subject + " extended header cut short");
      at += size;
      size = littleEndian(next, 0, 2);
    }
  }
  out.next = offset + length + dataLength;
  if (out.next > source.size()) return contradicted(subject + " size past the end of the file");
  return std::nullopt;
}

Outcome walkFrom(Source& source, std::uint64_t offset) {
  std::vector<std::uint8_t> bytes;
  while (true) {
    const std::string subject = "member " + std::to_string(source.members() + 1);
    Header header;
    if (auto end = readHeader(source, offset, subject, bytes, header)) return *end;
    if (header.endMarker) {
      if (source.members() == 0) return contradicted("no member header");
      return structure(countOf(source.members(), "member") + ", header checksums match");
    }
    if (auto stop = source.nextMember()) return *stop;
    offset = header.next;
  }
}

}  // namespace

Outcome readLhaHeaders(Source& source) { return walkFrom(source, 0); }

Outcome readLhaSelfExtractorHeaders(Source& source) {
  // The archive follows the stub: its first header is the first "-l??-" at
  // offset 2 of a header whose checksum or CRC matches.
  std::vector<std::uint8_t> bytes;
  const auto found = searchEmbedded(
      source, {.lead = 2, .length = 5},
      [](std::span<const std::uint8_t> mark) {
        return mark[0] == '-' && mark[1] == 'l' && mark[4] == '-';
      },
      [&](std::uint64_t at) -> std::optional<Outcome> {
        Header header;
        const auto end = readHeader(source, at, "member 1", bytes, header);
        if (end && end->evidence == Evidence::Signature) return end;
        if (!end && !header.endMarker) return walkFrom(source, at);
        return std::nullopt;
      });
  return found ? *found : contradicted("no LHA header with a matching checksum in the executable");
}

}  // namespace zorvek::verify
