// The structure readers of our own (src/verify) over arbitrary file
// contents. The first byte picks the reader, the second the limits; the
// rest is the file.
//
// Beyond "no crash", every input must satisfy:
// - no read asks for a byte at or past the file's end, and none delivers
//   into more than the span it was given (AddressSanitizer watches the rest);
// - the bytes read never pass the byte limit, the member headers counted
//   never pass the member limit;
// - every outcome has a detail, and a limit that stopped a walk leaves the
//   signature as the evidence;
// - the same input gives the same outcome twice.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "verify/header_readers.h"
#include "verify/source.h"
#include "zorvek/zorvek.h"

namespace {

using zorvek::fuzz::check;

using zorvek::verify::Limits;
using zorvek::verify::Outcome;
using zorvek::verify::Source;

Outcome tgz(Source& s) { return zorvek::verify::readGzip(s, true); }
Outcome gz(Source& s) { return zorvek::verify::readGzip(s, false); }

// Every reader of our own; libarchive's are fuzzed by libarchive.
constexpr Outcome (*kWalkers[])(Source&) = {
    zorvek::verify::readArcHeaders,
    zorvek::verify::readArjHeaders,
    zorvek::verify::readArjSelfExtractorHeaders,
    zorvek::verify::readZooHeaders,
    zorvek::verify::readHaHeaders,
    zorvek::verify::readLhaHeaders,
    zorvek::verify::readLhaSelfExtractorHeaders,
    gz,
    tgz,
};
constexpr std::size_t kWalkerCount = sizeof(kWalkers) / sizeof(kWalkers[0]);

Outcome run(std::size_t walker, const Limits& limits, std::span<const std::uint8_t> file) {
  zorvek::fuzz::StrictReader reader(file, /*emptyReadAtEnd=*/false);
  Source source(reader, limits);
  check(!source.open(), "the size of a memory file");
  const Outcome out = kWalkers[walker](source);
  check(!out.detail.empty(), "an outcome without a detail");
  check(reader.delivered() <= limits.maxBytes, "past the byte limit",
        std::to_string(reader.delivered()) + " > " + std::to_string(limits.maxBytes));
  check(source.members() <= limits.maxMembers, "past the member limit");
  if (out.detail.find("limit") != std::string::npos && out.detail.starts_with("stopped")) {
    check(out.evidence == zorvek::verify::Evidence::Signature, "a limit gave evidence", out.detail);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t walker = data[0] % kWalkerCount;
  Limits limits;
  // Low nibble: 0 leaves the member limit as it is, else 1 to 15 members.
  if ((data[1] & 0x0F) != 0) limits.maxMembers = data[1] & 0x0F;
  // High nibble: 0 leaves the byte limit as it is, else 64 bytes times 2^(n-1).
  if ((data[1] >> 4) != 0) limits.maxBytes = std::uint64_t{64} << ((data[1] >> 4) - 1);
  const std::span<const std::uint8_t> file(data + 2, size - 2);

  const Outcome first = run(walker, limits, file);
  const Outcome second = run(walker, limits, file);
  check(first.evidence == second.evidence && first.detail == second.detail,
        "the same input, another outcome", first.detail + " / " + second.detail);
  return 0;
}
