/*
 * Checks that a ZIP's central directory is whole and that its entries lead to local headers.
 * findEndRecord searches the file's tail for the end record; checkZipDirectory works back from it
 * to the directory's start and follows the entries up to the record again. Reads go through the
 * Source and count against its limits. Members are not counted here, so a later walk over the same
 * Source still numbers them from 1.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "verify/header_readers.h"

namespace zorvek::verify {

namespace {

constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::size_t kDirectoryEntry = 46;
constexpr std::size_t kZip64Locator = 20;

// Both signature bytes after "PK" come from the caller. A signature that would run past the end of
// `bytes` does not match.
bool signatureAt(std::span<const std::uint8_t> bytes, std::size_t at, std::uint8_t third,
                 std::uint8_t fourth) {
  return at + 4 <= bytes.size() && bytes[at] == 0x50 && bytes[at + 1] == 0x4B &&
         bytes[at + 2] == third && bytes[at + 3] == fourth;
}

// What the end record says, and where it lies in the file.
struct EndRecord {
  std::uint64_t at = 0;
  std::uint32_t entries = 0;
  std::uint64_t directorySize = 0;
  std::uint64_t directoryOffset = 0;
  bool zip64 = false;
  // The last part of an archive split over several files: its directory
  // points into the others.
  bool spanned = false;
};

// The last whole end record in the file's final 65,557 bytes whose comment
// ends within the file.
std::optional<Outcome> findEndRecord(Source& source, std::optional<EndRecord>& found) {
  const std::uint64_t size = source.size();
  const std::size_t tail =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecord + kLongestComment));
  std::vector<std::uint8_t> bytes(tail);
  std::size_t got = 0;
  if (auto stop = source.read(size - tail, bytes, got)) return stop;
  bytes.resize(got);
  // Runs backwards from the last place where 22 bytes still fit, so the fixed fields read below
  // lie within `bytes`. With fewer than 22 bytes the loop does not run and `found` stays empty.
  for (std::size_t at = bytes.size() >= kEndRecord ? bytes.size() - kEndRecord + 1 : 0; at-- > 0;) {
    if (!signatureAt(bytes, at, 0x05, 0x06)) continue;
    const std::uint32_t comment = littleEndian(bytes, at + 20, 2);
    if (at + kEndRecord + comment > bytes.size()) continue;
    EndRecord end;
    // From an index in the tail to an offset in the file: with a size of 100,000 the tail starts
    // at 34,443, so index 65,535 becomes 99,978.
    end.at = size - tail + at;
    end.entries = littleEndian(bytes, at + 10, 2);
    end.directorySize = littleEndian(bytes, at + 12, 4);
    end.directoryOffset = littleEndian(bytes, at + 16, 4);
    // Both disk numbers, this part's and that of the directory's start, are 0 in an archive held
    // in one file.
    end.spanned = littleEndian(bytes, at + 4, 2) != 0 || littleEndian(bytes, at + 6, 2) != 0;
    // A field filled with ones says that the true value is in the ZIP64 records. A ZIP64 locator
    // right before the end record counts too, even when no field is full.
    end.zip64 = end.entries == 0xFFFF || end.directorySize == 0xFFFFFFFF ||
                end.directoryOffset == 0xFFFFFFFF ||
                (at >= kZip64Locator && signatureAt(bytes, at - kZip64Locator, 0x06, 0x07));
    found = end;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Returns nullopt when no fault was found, a contradiction when the directory is broken, or the
// Source's own Outcome when a read was stopped.
std::optional<Outcome> checkZipDirectory(Source& source) {
  std::optional<EndRecord> end;
  if (auto stop = findEndRecord(source, end)) return stop;
  if (!end) return contradicted("end of central directory record missing or cut");
  // ZIP64 keeps the true figures in records of its own; libarchive reads them.
  if (end->zip64 || end->spanned) return std::nullopt;
  // Keeps the unsigned subtraction for `start` from wrapping.
  if (end->directorySize > end->at) {
    return contradicted("central directory larger than the bytes before its end record");
  }
  // A self-extractor's code (or other bytes) before the archive moves the
  // whole directory; where it ends is what counts.
  const std::uint64_t start = end->at - end->directorySize;
  if (start < end->directoryOffset) {
    return contradicted("central directory offset past where the directory lies");
  }
  // With the end record at 6,000, a directory of 500 bytes and a stated offset of 1,000, the
  // directory starts at 5,500 and the shift is 4,500. A local header stated at 0 is then looked
  // for at 4,500.
  const std::uint64_t shift = start - end->directoryOffset;
  std::uint64_t at = start;
  std::array<std::uint8_t, kDirectoryEntry> entry{};
  std::array<std::uint8_t, 4> local{};
  for (std::uint32_t i = 0; i < end->entries; ++i) {
    const std::string subject = "central directory entry " + std::to_string(i + 1);
    std::size_t got = 0;
    if (at + kDirectoryEntry > end->at) return contradicted(subject + " cut by the end record");
    if (auto stop = source.read(at, entry, got)) return stop;
    if (got < entry.size() || !signatureAt(entry, 0, 0x01, 0x02)) {
      return contradicted(subject + " missing");
    }
    // The name, extra field and comment follow the 46 fixed bytes: a name of 8 bytes and nothing
    // else moves on by 54.
    at += kDirectoryEntry + littleEndian(entry, 28, 2) + littleEndian(entry, 30, 2) +
          littleEndian(entry, 32, 2);
    if (at > end->at) return contradicted(subject + " runs into the end record");
    const std::uint64_t header = littleEndian(entry, 42, 4) + shift;
    // Local headers come before the directory, so the signature must end by its start.
    if (header + local.size() > start) return contradicted(subject + ": local header outside");
    if (auto stop = source.read(header, local, got)) return stop;
    if (got < local.size() || !signatureAt(local, 0, 0x03, 0x04)) {
      return contradicted(subject + ": no local header where it points");
    }
  }
  // Catches a stated size larger than the counted entries fill. With no entries, the size must be
  // 0.
  if (at != end->at) return contradicted("central directory holds more than its entries");
  return std::nullopt;
}

// Uses the default limits, without a deadline. Empty also comes back when the size cannot be had
// or a read is stopped, since neither shows a fault in the directory.
std::string zipDirectoryFault(Reader& reader) {
  const Limits limits;
  Source source(reader, limits);
  if (source.open()) return {};
  const std::optional<Outcome> fault = checkZipDirectory(source);
  return fault && fault->evidence == Evidence::Contradicted ? fault->detail : std::string();
}

}  // namespace zorvek::verify
