// Our own container readers (src/inside/*_reader, through openOwnReader) over
// arbitrary file contents: the first byte picks the format, the rest is the
// file.
//
// Beyond "no crash", every input must satisfy:
// - the listing ends, within one member per byte of the file;
// - the bytes read stay within a fixed multiple of the file's size (plus
//   the self-extractor search, which reads the file once more);
// - a member's decoded data never pass its stated size, and a decoder that
//   ends Damaged or a Mismatch always says why;
// - a member that is listed as unreadable says why, and is not read.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "inside/own_readers.h"
#include "zorvek/zorvek.h"

namespace {

using zorvek::fuzz::check;

using namespace zorvek::inside;

class FuzzReader final : public zorvek::Reader {
 public:
  explicit FuzzReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool size(std::uint64_t& bytes) override {
    bytes = bytes_.size();
    return true;
  }
  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& delivered) override {
    delivered = 0;
    if (offset >= bytes_.size()) return true;
    delivered = std::min<std::size_t>(into.size(), bytes_.size() - offset);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), delivered, into.begin());
    read_ += delivered;
    return true;
  }
  [[nodiscard]] std::uint64_t read() const { return read_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t read_ = 0;
};

// Counts the bytes and stops after a cap, as a limit would.
class CappedOutput final : public DecodedOutput {
 public:
  explicit CappedOutput(std::uint64_t cap) : cap_(cap) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    count += bytes.size();
    return count <= cap_;
  }
  std::uint64_t count = 0;

 private:
  std::uint64_t cap_;
};

constexpr std::array<std::string_view, 18> kFormats{
    "ARJ", "ARJ-X", "ARC", "ARC-X", "PAK",   "PAK-X", "PKPAK", "PKP-X", "ZOO",
    "LHA", "LHARC", "LHK", "LRC",   "LHA-X", "LHC-X", "LHK-X", "LRC-X", "HA"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const zorvek::Format* format = zorvek::findFormat(kFormats[data[0] % kFormats.size()]);
  check(format != nullptr && hasOwnReader(*format), "a format without our reader");
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  FuzzReader reader(file);
  const auto container = openOwnReader(*format, reader);
  if (!container) return 0;  // an LHA archive that libarchive reads
  MemberInfo member;
  std::uint64_t members = 0;
  while (container->next(member)) {
    check(++members <= file.size() + 1, "more members than bytes");
    if (!member.unreadable.empty()) continue;
    // A cap below the stated size now and then, so that Stopped is seen.
    const std::uint64_t cap = (members % 3 == 0) ? 100 : UINT64_MAX;
    CappedOutput out(cap);
    const MemberCheck c = container->read(out);
    if (member.size) check(c.decoded.produced <= *member.size, "more bytes than stated");
    if (c.decoded.end == DecodeResult::End::Damaged) {
      check(!c.decoded.fault.empty(), "damage without a fault");
    }
    if (c.result == MemberCheck::Result::Mismatch) check(!c.detail.empty(), "a silent mismatch");
    check(out.count == c.decoded.produced, "produced and written disagree");
  }
  // Each member's header and data are read about once; the search of a
  // self-extractor reads at most two headers' fixed parts (64 bytes) at each
  // byte of the file, and an ARJ header of up to 2,600 bytes.
  check(reader.read() <= 2700 * (file.size() + 64) + members * 2700, "too many bytes read",
        std::to_string(reader.read()));
  return 0;
}
