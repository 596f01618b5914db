#include <algorithm>
#include <array>

#include "verify/fields.h"
#include "verify/header_readers.h"

namespace zorvek::verify {

namespace {

constexpr Field kArchiveText{"archive header text", 0, 2, Check::Equals, 0x4148, 0, "missing"};
constexpr Field kCount{"member count", 2, 2, Check::Value};
constexpr std::array kArchiveHeader{kArchiveText, kCount};
static_assert(fieldsAreSound(kArchiveHeader));
constexpr std::size_t kArchiveHeaderSize = 4;

// A member header: version (high nibble) and method (low nibble) in one
// byte, the compressed and original sizes, CRC-32 and time, then the path
// and the name, each ending in 00, and machine-specific bytes after their
// length byte. Methods: 0 stored, 1 and 2 compressed, 14 a directory, 15
// special; versions up to 2 exist.
constexpr Field kVersion{"version", 0, 1, Check::InRange, 0, 2, "unknown", 4, 0x0F};
constexpr Field kMethod{"method", 0, 1, Check::OneOf, 0xC007, 0, "unknown", 0, 0x0F};
constexpr Field kCompressed{"compressed size", 1, 4, Check::Value};
constexpr std::array kMember{kVersion, kMethod, kCompressed};
static_assert(fieldsAreSound(kMember));
constexpr std::size_t kFixedSize = 17;
static_assert(extentOf(kMember) <= kFixedSize);

// Path and name together are read in one piece of this many bytes.
constexpr std::size_t kMaxHeader = 1024;

}  // namespace

Outcome readHaHeaders(Source& source) {
  std::array<std::uint8_t, kMaxHeader> bytes{};
  std::size_t got = 0;
  if (auto stop = source.read(0, std::span(bytes).first(kArchiveHeaderSize), got)) return *stop;
  if (got < kArchiveHeaderSize) return contradicted("archive header cut short");
  if (auto fault = firstFault(kArchiveHeader, bytes, ""); !fault.empty()) {
    return contradicted(fault.substr(1));
  }
  const std::uint32_t count = valueOf(kCount, bytes);
  std::uint64_t offset = kArchiveHeaderSize;
  for (std::uint32_t member = 1; member <= count; ++member) {
    const std::string subject = "member " + std::to_string(member);
    if (offset == source.size()) {
      return contradicted("ends after member " + std::to_string(member - 1) + " of " +
                          std::to_string(count));
    }
    if (auto stop = source.nextMember()) return *stop;
    if (auto stop = source.read(offset, bytes, got)) return *stop;
    if (got < kFixedSize) return contradicted(subject + " header cut short");
    if (auto fault = firstFault(kMember, bytes, subject); !fault.empty())
      return contradicted(fault);
    const auto names = std::span(bytes).first(got).subspan(kFixedSize);
    const auto pathEnd = std::find(names.begin(), names.end(), 0);
    if (pathEnd == names.end()) return contradicted(subject + " path not terminated");
    const auto nameEnd = std::find(pathEnd + 1, names.end(), 0);
    if (nameEnd == names.end()) return contradicted(subject + " name not terminated");
    if (nameEnd + 1 == names.end()) return contradicted(subject + " header cut short");
    const std::size_t length =
        kFixedSize + static_cast<std::size_t>(nameEnd - names.begin()) + 2 + *(nameEnd + 1);
    const std::uint64_t next = offset + length + valueOf(kCompressed, bytes);
    if (next > source.size()) return contradicted(subject + " size past the end of the file");
    offset = next;
  }
  if (offset != source.size()) {
    return contradicted(std::to_string(source.size() - offset) + " bytes after member " +
                        std::to_string(count));
  }
  return structure(countOf(count, "member") + ", methods and versions known");
}

}  // namespace zorvek::verify
