// The FAT image reader (src/inside/fat_image) over arbitrary file contents:
// the whole input is the image.
//
// Beyond "no crash", every input must satisfy:
// - no read asks for a byte past the file's end;
// - the bytes read stay within a fixed multiple of the file's size, and the
//   members within one per 32-byte entry the file could hold;
// - a member's data never pass its size; data that end early are Damaged
//   with a reason, and a Mismatch always says what differed;
// - no member's name has an empty, "." or ".." part;
// - the same input gives the same listing twice.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "inside/fat_image.h"
#include "zorvek/zorvek.h"

namespace {

using zorvek::fuzz::check;

using namespace zorvek::inside;

// Counts the bytes, keeps none.
class CountingOutput final : public DecodedOutput {
 public:
  bool write(std::span<const std::uint8_t> bytes) override {
    count += bytes.size();
    return true;
  }
  std::uint64_t count = 0;
};

void checkName(std::string_view name) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash - start);
    check(!part.empty() && part != "." && part != "..", "a name that splits or climbs",
          std::string(name));
    if (slash == std::string_view::npos) return;
    start = slash + 1;
  }
}

// The listing as one string: names, sizes, checks and warnings.
std::string run(std::span<const std::uint8_t> file) {
  zorvek::fuzz::StrictReader reader(file, /*emptyReadAtEnd=*/true);
  std::string error;
  auto image = openFatImage(reader, error);
  if (!image) {
    check(!error.empty(), "refused without a reason");
    return error;
  }
  std::string listing;
  std::uint64_t members = 0;
  MemberInfo info;
  while (image->next(info)) {
    ++members;
    check(members <= file.size() / 32 + 1, "more members than entries");
    checkName(info.name);
    CountingOutput out;
    const MemberCheck c = image->read(out);
    const std::uint64_t size = info.size.value_or(0);
    check(out.count == c.decoded.produced, "produced is not what was written");
    check(out.count <= size, "data past the member's size", info.name);
    if (c.decoded.end == DecodeResult::End::Complete) {
      check(out.count == size, "complete but short", info.name);
    } else {
      check(!c.decoded.fault.empty(), "damaged without a reason", info.name);
    }
    if (c.result == MemberCheck::Result::Mismatch) {
      check(!c.detail.empty(), "a mismatch without a detail", info.name);
    }
    listing += info.name + '|' + std::to_string(size) + '|' + c.detail + '|' + info.note + '\n';
  }
  for (const std::string& w : image->warnings()) listing += w + '\n';
  listing += image->fault();
  check(reader.delivered() <= 256 * (file.size() + 4096), "reads past a multiple of the size",
        std::to_string(reader.delivered()));
  return listing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const std::string first = run(file);
  const std::string second = run(file);
  check(first == second, "the same input, another listing", first + "\n/\n" + second);
  return 0;
}
