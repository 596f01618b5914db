#include <array>

#include "verify/fields.h"
#include "verify/header_readers.h"

namespace zorvek::verify {

namespace {

// A member header of ARC, PAK and PKPAK. Method 1 (stored, the oldest kind)
// has no original size, so its header is four bytes shorter; method 0 is the
// end marker. Methods run to 0x27, the highest the archive signatures take.
constexpr Field kMarker{"header marker", 0, 1, Check::Equals, 0x1A, 0, "missing"};
constexpr Field kMethod{"method", 1, 1, Check::InRange, 0x01, 0x27, "unknown"};
constexpr Field kName{"name", 2, 13, Check::Name};
constexpr Field kSize{"size", 15, 4, Check::Value};
constexpr std::array kHeader{kMarker, kMethod, kName, kSize};
static_assert(fieldsAreSound(kHeader));

constexpr std::size_t kHeaderSize = 29;
constexpr std::size_t kOldHeaderSize = 25;
static_assert(extentOf(kHeader) <= kOldHeaderSize);

}  // namespace

Outcome readArcHeaders(Source& source) {
  std::uint64_t offset = 0;
  std::array<std::uint8_t, kHeaderSize> header{};
  while (true) {
    const std::uint64_t member = source.members() + 1;
    std::size_t got = 0;
    if (auto stop = source.read(offset, header, got)) return *stop;
    if (got == 0) {
      return contradicted("ends after " + countOf(source.members(), "member") +
                          " without the end marker");
    }
    const std::string subject = "member " + std::to_string(member);
    if (header[0] != kMarker.low) return contradicted(subject + " header marker missing");
    if (got >= 2 && header[1] == 0x00) {
      return structure(countOf(source.members(), "member") + ", header chain to the end marker");
    }
    if (auto stop = source.nextMember()) return *stop;
    const std::size_t length = header[1] == 0x01 ? kOldHeaderSize : kHeaderSize;
    if (got < length) return contradicted(subject + " header cut short");
    if (auto fault = firstFault(kHeader, header, subject); !fault.empty()) {
      return contradicted(fault);
    }
    const std::uint64_t next = offset + length + valueOf(kSize, header);
    if (next > source.size()) return contradicted(subject + " size past the end of the file");
    offset = next;
  }
}

}  // namespace zorvek::verify
