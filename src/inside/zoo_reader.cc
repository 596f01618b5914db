/*
 * Walks the linked directory of a ZOO archive and hands out one undeleted member per call of
 * next(). The constructor checks the archive header and leaves the first entry's offset in next_;
 * next() reads the entry there, moves next_ to its successor and has describe() fill the
 * MemberInfo along with expected_, dataFrom_, packed_ and decoder_. Those four hold the latest
 * member only, so a further call of next() replaces them. Damage in the header or the chain is
 * reported through stop().
 */
#include "inside/zoo_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "inside/chain_reader.h"
#include "inside/decoders/arc_decoders.h"
#include "inside/dos_time.h"
#include "inside/little_endian.h"
#include "inside/member_check.h"
#include "inside/range_input.h"

namespace zorvek::inside {

namespace {

constexpr std::uint32_t kTag = 0xFDC4A7DC;
constexpr std::size_t kArchiveHeader = 34;
constexpr std::size_t kTagAt = 20;
constexpr std::size_t kStartAt = 24;
constexpr std::size_t kMinusAt = 28;

// A directory entry: 51 bytes of type 1, 56 and a variable part of type 2.
constexpr std::size_t kEntry = 56;
constexpr std::size_t kType = 4;
constexpr std::size_t kMethod = 5;
constexpr std::size_t kNext = 6;
constexpr std::size_t kData = 10;
constexpr std::size_t kDate = 14;
constexpr std::size_t kTime = 16;
constexpr std::size_t kCrc = 18;
constexpr std::size_t kOriginal = 20;
constexpr std::size_t kPacked = 24;
constexpr std::size_t kDeleted = 30;
constexpr std::size_t kName = 38;
// The field ends at 38 + 13 = 51, exactly where a type 2 entry keeps its variable length.
constexpr std::size_t kNameWidth = 13;
constexpr std::size_t kVariableLength = 51;
constexpr std::size_t kVariable = 56;
// The most entries walked: a chain that goes on longer loops in effect.
constexpr std::uint64_t kMaxEntries = 1U << 20;

std::string_view methodName(std::uint8_t method) {
  switch (method) {
    case 0:
      return "stored";
    case 1:
      return "LZW";
    case 2:
      return "LZH";
    default:
      return "unknown";
  }
}

class ZooReader final : public ChainReader {
 public:
  explicit ZooReader(Reader& file) : ChainReader(file) {
    std::array<std::uint8_t, kArchiveHeader> header{};
    if (!file_.size(size_)) {
      stop("size of the file cannot be had");
    } else if (!readExactly(file_, 0, header)) {
      stop("archive header cut short");
    } else if (le(header, kTagAt, 4) != kTag) {
      stop("archive header tag missing");
    } else {
      next_ = le(header, kStartAt, 4);
      // The two fields are negatives of each other modulo 2^32: 34 goes with 0xFFFFFFDE, and their
      // sum 0x100000000 is zero once masked. next_ is 64 bits wide, so without the mask the carry
      // would stay and a good header would be refused.
      if (((next_ + le(header, kMinusAt, 4)) & 0xFFFFFFFFU) != 0) {
        stop("archive header first-entry offset and its check disagree");
      }
    }
  }

  bool next(MemberInfo& member) override {
    while (!done_) {
      const std::string subject = "entry " + std::to_string(walked_ + 1) + " ";
      // An offset met before means a loop; the count bounds a chain that keeps finding new
      // offsets, and so the size of seen_. Deleted entries count too.
      if (!seen_.insert(next_).second || ++walked_ > kMaxEntries) {
        stop(subject + "leads back into the chain");
        return false;
      }
      std::array<std::uint8_t, kEntry> entry{};
      std::size_t got = 0;
      // A type 1 entry can end the file after 51 bytes, so a read of fewer than 56 is still
      // accepted.
      if (!file_.readAt(next_, entry, got) || got < kVariableLength) {
        stop(subject + "cut short");
        return false;
      }
      if (le(entry, 0, 4) != kTag) {
        stop(subject + "tag missing");
        return false;
      }
      const std::uint64_t following = le(entry, kNext, 4);
      if (following == 0) {  // the terminating entry
        done_ = true;
        return false;
      }
      const std::uint64_t at = next_;
      // Set before the deleted test, so that `continue` goes on to the successor and does not meet
      // the same offset again.
      next_ = following;
      if (entry[kDeleted] == 1) continue;
      if (!describe(entry, at, got, member)) return false;
      return true;
    }
    return false;
  }

 private:
  bool describe(const std::array<std::uint8_t, kEntry>& entry, std::uint64_t at, std::size_t got,
                MemberInfo& member) {
    member = MemberInfo{};
    const auto shortName = std::span(entry).subspan(kName, kNameWidth);
    // A name that fills all 13 bytes has no NUL; the search then stops at the field's edge.
    member.name.assign(shortName.begin(), std::find(shortName.begin(), shortName.end(), 0));
    if (entry[kType] == 2 && got == kEntry) longName(entry, at, member.name);
    member.mtime = dosTime(static_cast<std::uint16_t>(le(entry, kDate, 2)),
                           static_cast<std::uint16_t>(le(entry, kTime, 2)));
    expected_ = {le(entry, kOriginal, 4), Expected::Checksum::Crc16,
                 static_cast<std::uint32_t>(le(entry, kCrc, 2))};
    member.size = expected_.size;
    dataFrom_ = le(entry, kData, 4);
    packed_ = le(entry, kPacked, 4);
    const std::uint8_t method = entry[kMethod];
    decoder_ = zooDecoder(method);
    // The member is still listed with its name, time and size; only its data is marked as
    // unreadable.
    if (decoder_ == nullptr) {
      member.unreadable = notDecoded(method, methodName(method));
    }
    return true;
  }

  // Type 2 entries may add a long name and a folder after the fixed part:
  // their lengths, then the long name, then the folder.
  void longName(const std::array<std::uint8_t, kEntry>& entry, std::uint64_t at,
                std::string& name) {
    const std::size_t length = le(entry, kVariableLength, 2);
    if (length < 2) return;
    // Two one-byte lengths can announce at most 255 bytes each, so 512 bytes are enough whatever
    // the 16-bit length claims.
    std::vector<std::uint8_t> variable(std::min<std::size_t>(length, 2 + 255 + 255));
    if (!readExactly(file_, at + kVariable, variable)) return;
    const std::size_t nameLength = variable[0];
    const std::size_t folderLength = variable[1];
    // Must precede the iterator arithmetic below: lengths 5 and 4 in a variable part of 10 bytes
    // need 11 and would run past its end. The short name then stays.
    if (2 + nameLength + folderLength > variable.size()) return;
    std::string longer(variable.begin() + 2,
                       variable.begin() + 2 + static_cast<std::ptrdiff_t>(nameLength));
    std::string folder(
        variable.begin() + 2 + static_cast<std::ptrdiff_t>(nameLength),
        variable.begin() + 2 + static_cast<std::ptrdiff_t>(nameLength + folderLength));
    // Lengths count a final NUL when there is one.
    for (std::string* text : {&longer, &folder}) {
      if (const auto nul = text->find('\0'); nul != std::string::npos) text->resize(nul);
    }
    if (!longer.empty()) name = longer;
    // The folder goes before whichever name was chosen, the short one included: "src" or "src/"
    // with "a.c" gives "src/a.c".
    if (!folder.empty()) name = folder + (folder.back() == '/' ? "" : "/") + name;
  }

  std::uint64_t next_ = 0;
  std::uint64_t walked_ = 0;
  std::unordered_set<std::uint64_t> seen_;
};

}  // namespace

std::unique_ptr<ContainerReader> openZoo(Reader& file) { return std::make_unique<ZooReader>(file); }

}  // namespace zorvek::inside
