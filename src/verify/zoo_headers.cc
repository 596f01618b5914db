#include <array>

#include "verify/fields.h"
#include "verify/header_readers.h"

namespace zorvek::verify {

namespace {

constexpr std::uint32_t kTag = 0xFDC4A7DC;  // DC A7 C4 FD

// The archive header: "ZOO x.xx Archive." padded to 20 bytes, the tag, the
// offset of the first directory entry and its negation (a check value),
// and the version that made it.
constexpr Field kText{"archive header text", 0, 4, Check::Equals, 0x204F4F5A, 0, "missing"};
constexpr Field kArchiveTag{"archive header tag", 20, 4, Check::Equals, kTag, 0, "wrong"};
constexpr Field kStart{"first-entry offset", 24, 4, Check::Value};
constexpr Field kMinus{"first-entry check value", 28, 4, Check::Value};
constexpr std::array kArchiveHeader{kText, kArchiveTag, kStart, kMinus};
static_assert(fieldsAreSound(kArchiveHeader));
constexpr std::size_t kArchiveHeaderSize = 34;
static_assert(extentOf(kArchiveHeader) <= kArchiveHeaderSize);

// A directory entry. The chain ends at an entry whose `next` is 0, which
// holds nothing else; every other entry is a member.
constexpr Field kTagField{"tag", 0, 4, Check::Equals, kTag, 0, "wrong"};
constexpr Field kType{"type", 4, 1, Check::InRange, 1, 2, "unknown"};
constexpr Field kMethod{"method", 5, 1, Check::InRange, 0, 2, "unknown"};
constexpr Field kNext{"next", 6, 4, Check::Value};
constexpr Field kData{"data offset", 10, 4, Check::Value};
constexpr Field kSize{"size", 24, 4, Check::Value};
constexpr Field kName{"name", 38, 13, Check::Name};
constexpr std::array kEntry{kTagField, kType, kMethod, kNext, kData, kSize, kName};
static_assert(fieldsAreSound(kEntry));
constexpr std::size_t kEntrySize = 51;
static_assert(extentOf(kEntry) == kEntrySize);

}  // namespace

Outcome readZooHeaders(Source& source) {
  std::array<std::uint8_t, kEntrySize> bytes{};
  std::size_t got = 0;
  if (auto stop = source.read(0, std::span(bytes).first(kArchiveHeaderSize), got)) return *stop;
  if (got < kArchiveHeaderSize) return contradicted("archive header cut short");
  const auto header = std::span(bytes).first(kArchiveHeaderSize);
  if (auto fault = firstFault(kArchiveHeader, header, ""); !fault.empty()) {
    return contradicted(fault.substr(1));
  }
  std::uint64_t offset = valueOf(kStart, header);
  if (static_cast<std::uint32_t>(offset + valueOf(kMinus, header)) != 0) {
    return contradicted("first-entry offset does not match its check value");
  }
  if (offset < kArchiveHeaderSize || offset >= source.size()) {
    return contradicted("first-entry offset outside the file");
  }

  while (true) {
    const std::string subject = "entry " + std::to_string(source.members() + 1);
    if (auto stop = source.read(offset, bytes, got)) return *stop;
    // The entry that ends the chain is written whole, like the others.
    if (got < kEntrySize) return contradicted(subject + " cut short");
    if (auto fault = firstFault(std::span(kEntry).first(1), bytes, subject); !fault.empty()) {
      return contradicted(fault);
    }
    const std::uint64_t next = valueOf(kNext, bytes);
    if (next == 0) {
      return structure(countOf(source.members(), "entry", "entries") +
                       ", directory chain to its end");
    }
    if (auto stop = source.nextMember()) return *stop;
    if (auto fault = firstFault(kEntry, bytes, subject); !fault.empty()) return contradicted(fault);
    if (std::uint64_t{valueOf(kData, bytes)} + valueOf(kSize, bytes) > source.size()) {
      return contradicted(subject + " data past the end of the file");
    }
    // Entries follow one another forward; a chain that turns back would loop.
    if (next <= offset) return contradicted(subject + " next entry not after it");
    if (next >= source.size())
      return contradicted(subject + " next entry past the end of the file");
    offset = next;
  }
}

}  // namespace zorvek::verify
