#include <algorithm>
#include <array>
#include <vector>

#include "verify/embedded.h"
#include "verify/fields.h"
#include "verify/header_readers.h"

namespace zorvek::verify {

namespace {

// Offsets from the header's first byte: 60 EA, the basic header's size, then
// the basic header (its own first byte says how long its fixed part is; the
// name and the comment follow, each ending in 00), its CRC-32, and extended
// headers (size, bytes, CRC-32) to one of size 0.
constexpr std::size_t kBasicFrom = 4;
constexpr std::uint32_t kMinBasicSize = 32;
constexpr std::uint32_t kMaxBasicSize = 2600;
constexpr std::uint16_t kMarkerValue = 0xEA60;

constexpr Field kMarker{"marker", 0, 2, Check::Equals, kMarkerValue, 0, "missing"};
constexpr Field kBasicSize{"size", 2, 2, Check::Value};
constexpr Field kFixedSize{"fixed part size", 4, 1, Check::InRange, 30, 0xFF, "out of range"};
constexpr Field kMainType{"file type", 10, 1, Check::Equals, 2, 0, "not a main header"};
// Binary, text, directory, volume label, chapter label; 2 is the main header.
constexpr Field kLocalType{"file type", 10, 1, Check::OneOf, 0b111011, 0, "unknown"};
constexpr Field kCompressed{"compressed size", 16, 4, Check::Value};

constexpr std::array kMainHeader{kMarker, kBasicSize, kFixedSize, kMainType};
constexpr std::array kLocalHeader{kMarker, kBasicSize, kFixedSize, kLocalType, kCompressed};
static_assert(fieldsAreSound(kMainHeader) && fieldsAreSound(kLocalHeader));
static_assert(extentOf(kLocalHeader) <= kBasicFrom + kMinBasicSize &&
              extentOf(kMainHeader) <= kBasicFrom + kMinBasicSize);

// At most this many extended headers after one basic header.
constexpr int kMaxExtended = 16;

struct Header {
  bool endMarker = false;
  std::uint64_t dataFrom = 0;  // after the extended headers
  std::uint32_t compressed = 0;
};

// Reads and checks the header at `offset`; an Outcome when the walk ends
// here without a header (a contradiction or a stop). `subject` names the
// header in the detail: "main header", "member 2 header".
std::optional<Outcome> readHeader(Source& source, std::uint64_t offset,
                                  std::span<const Field> fields, const std::string& subject,
                                  std::vector<std::uint8_t>& buffer, Header& out) {
  std::array<std::uint8_t, kBasicFrom> start{};
  std::size_t got = 0;
  if (auto stop = source.read(offset, start, got)) return stop;
  if (got < start.size()) return contradicted(subject + " cut short");
  if (auto fault = firstFault(std::span(fields).first(1), start, subject); !fault.empty()) {
    return contradicted(fault);
  }
  const std::uint32_t basicSize = valueOf(kBasicSize, start);
  if (basicSize == 0) {
    out.endMarker = true;
    return std::nullopt;
  }
  // The fixed part alone is 30 bytes, and the name and comment end in 00.
  if (basicSize < kMinBasicSize || basicSize > kMaxBasicSize) {
    return contradicted(subject + " size out of range");
  }
  // The basic header, its CRC-32, and the size of the first extended header.
  buffer.assign(kBasicFrom + basicSize + 6, 0);
  std::copy(start.begin(), start.end(), buffer.begin());
  const auto rest = std::span(buffer).subspan(kBasicFrom);
  if (auto stop = source.read(offset + kBasicFrom, rest, got)) return stop;
  if (got < rest.size()) return contradicted(subject + " cut short");
  if (auto fault = firstFault(fields, buffer, subject); !fault.empty()) return contradicted(fault);
  out.compressed = valueOf(kCompressed, buffer);

  const auto basic = rest.first(basicSize);
  if (crc32(basic) != littleEndian(rest, basicSize, 4)) {
    return contradicted(subject + " CRC mismatch");
  }
  const std::size_t fixedSize = basic[0];
  if (fixedSize + 2 > basicSize) return contradicted(subject + " fixed part size out of range");
  const auto texts = basic.subspan(fixedSize);
  const auto nameEnd = std::find(texts.begin(), texts.end(), 0);
  if (nameEnd == texts.end()) return contradicted(subject + " name not terminated");
  if (std::find(nameEnd + 1, texts.end(), 0) == texts.end()) {
    return contradicted(subject + " comment not terminated");
  }

  std::uint64_t at = offset + kBasicFrom + basicSize + 4;
  std::uint32_t extended = littleEndian(rest, basicSize + 4, 2);
  for (int count = 0; extended != 0; ++count) {
    if (count == kMaxExtended) return contradicted(subject + " has too many extended headers");
    // The extended header, its CRC-32, and the next one's size.
    buffer.assign(extended + 6, 0);
    if (auto stop = source.read(at + 2, buffer, got)) return stop;
    if (got < buffer.size()) return contradicted(subject + " extended header cut short");
    if (crc32(std::span(buffer).first(extended)) != littleEndian(buffer, extended, 4)) {
      return contradicted(subject + " extended header CRC mismatch");
    }
    at += 2 + extended + 4;
    extended = littleEndian(buffer, extended + 4, 2);
  }
  out.dataFrom = at + 2;
  return std::nullopt;
}

Outcome walkFrom(Source& source, std::uint64_t offset) {
  std::vector<std::uint8_t> buffer;
  Header main;
  if (auto end = readHeader(source, offset, kMainHeader, "main header", buffer, main)) return *end;
  if (main.endMarker) return contradicted("main header empty");
  offset = main.dataFrom;
  while (true) {
    const std::string subject = "member " + std::to_string(source.members() + 1);
    Header local;
    if (auto end = readHeader(source, offset, kLocalHeader, subject + " header", buffer, local)) {
      return *end;
    }
    if (local.endMarker) {
      return structure(countOf(source.members(), "member") + ", header CRCs match");
    }
    if (auto stop = source.nextMember()) return *stop;
    const std::uint64_t next = local.dataFrom + local.compressed;
    if (next > source.size()) return contradicted(subject + " size past the end of the file");
    offset = next;
  }
}

}  // namespace

Outcome readArjHeaders(Source& source) { return walkFrom(source, 0); }

Outcome readArjSelfExtractorHeaders(Source& source) {
  // The stub searches its own file for 60 EA followed by a main header whose
  // CRC-32 matches; so does this, in pieces, over every byte of the file.
  std::vector<std::uint8_t> buffer;
  const auto found = searchEmbedded(
      source, {.lead = 0, .length = 2},
      [](std::span<const std::uint8_t> mark) { return mark[0] == 0x60 && mark[1] == 0xEA; },
      [&](std::uint64_t at) -> std::optional<Outcome> {
        Header main;
        const auto end = readHeader(source, at, kMainHeader, "main header", buffer, main);
        if (end && end->evidence == Evidence::Signature) return end;
        if (!end && !main.endMarker) return walkFrom(source, at);
        return std::nullopt;
      });
  return found ? *found : contradicted("no ARJ main header with a matching CRC in the executable");
}

}  // namespace zorvek::verify
