// The look inside (lookInside) over arbitrary file contents, through
// libarchive: the first byte picks the container format that the file is
// taken to be (0: the recognizer's own answer, so the sniffing of files it
// does not know is reached too) and whether members are verified; the rest
// is the file. Formats with readers of our own are left to readers_fuzzer.
//
// Beyond "no crash", every input must satisfy:
// - no more member records than --max-records allows;
// - each member is one level below its container, no deeper than
//   --max-depth, named "<container's path>#<member>", and comes after its
//   container (the file itself, or an earlier record);
// - an error record says what the error is.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "api/memory_reader.h"
#include "fuzz_check.h"
#include "inside/archive_input.h"
#include "inside/own_readers.h"
#include "records/record.h"
#include "scan/look_inside.h"
#include "zorvek/zorvek.h"

namespace {

using zorvek::fuzz::check;

using zorvek::scan::Record;
using zorvek::scan::Status;

// The formats that libarchive opens for the look inside.
const std::vector<const zorvek::Format*>& libarchiveFormats() {
  static const std::vector<const zorvek::Format*> formats = [] {
    std::vector<const zorvek::Format*> found;
    for (const zorvek::Format& format : zorvek::formats()) {
      if (zorvek::inside::formatFor(format) && !zorvek::inside::hasOwnReader(format)) {
        found.push_back(&format);
      }
    }
    return found;
  }();
  return formats;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t pick = data[0];
  const std::span<const std::uint8_t> file(data + 1, size - 1);

  Record top;
  top.path = "f";
  const std::vector<const zorvek::Format*>& formats = libarchiveFormats();
  const std::size_t choice = pick >> 1;
  if (choice == 0 || formats.empty()) {
    const zorvek::Identification found = zorvek::identify(file);
    top.status = found ? Status::Recognized : Status::NotRecognized;
    top.format = found.format;
  } else {
    top.status = Status::Recognized;
    top.format = formats[(choice - 1) % formats.size()];
  }

  zorvek::scan::InsideOptions options;
  options.maxDepth = 3;
  options.maxMembers = 64;
  options.maxRecords = 256;
  options.maxMemberBytes = std::uint64_t{1} << 20;
  options.maxContainerBytes = std::uint64_t{8} << 20;
  options.maxTime = std::chrono::milliseconds(2000);
  options.verify = (pick & 1) != 0;

  zorvek::MemoryReader reader(file);
  std::vector<Record> members;
  zorvek::scan::lookInside(top, reader, options, members);

  check(members.size() <= options.maxRecords, "more member records than --max-records",
        std::to_string(members.size()));
  std::map<std::string, unsigned> depthOf{{top.path, 0}};
  for (const Record& member : members) {
    const auto container = depthOf.find(member.container);
    check(container != depthOf.end(), "a member before its container",
          member.path + " in " + member.container);
    check(member.depth == container->second + 1 && member.depth <= options.maxDepth,
          "a member's depth", member.path + " at " + std::to_string(member.depth));
    check(member.path == member.container + "#" + member.member, "a member's path", member.path);
    check(member.status != Status::Error || !member.error.empty(), "an error without its text",
          member.path);
    depthOf.emplace(member.path, member.depth);
  }
  return 0;
}
