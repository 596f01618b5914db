#include "inside/arc_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "inside/chain_reader.h"
#include "inside/decoders/arc_decoders.h"
#include "inside/dos_time.h"
#include "inside/little_endian.h"
#include "inside/member_check.h"
#include "inside/range_input.h"

namespace zorvek::inside {

namespace {

// A member header: 1A, the method (0 ends the archive), a 13-byte name
// ending in 00, the packed size, DOS date and time, the CRC-16 of the data,
// and (not for method 1, whose data are stored) the original size.
constexpr std::size_t kHeader = 29;
constexpr std::size_t kOldHeader = 25;
constexpr std::size_t kName = 2;
constexpr std::size_t kNameWidth = 13;
constexpr std::size_t kPacked = 15;
constexpr std::size_t kDate = 19;
constexpr std::size_t kTime = 21;
constexpr std::size_t kCrc = 23;
constexpr std::size_t kOriginal = 25;
constexpr std::uint8_t kMarker = 0x1A;
// How far before the first header other bytes may stand (a .COM's jump).
constexpr std::uint64_t kMaxLead = 3;

// The data methods; arcDecoder() gives the decoder of each that we have.
struct Method {
  std::uint8_t id;
  std::string_view name;
};
constexpr std::array<Method, 11> kMethods{{
    {1, "stored, old header"},
    {2, "stored"},
    {3, "packed"},
    {4, "squeezed"},
    {5, "crunched, old"},
    {6, "crunched, old, packed"},
    {7, "crunched, fast hash"},
    {8, "crunched"},
    {9, "squashed"},
    {10, "crushed"},
    {11, "distilled"},
}};

// ARC 6 and PAK records that are no members: archive, file and OS
// information, a subfolder's start and end.
bool isInfoRecord(std::uint8_t method) { return method >= 20 && method <= 31; }

const Method* findMethod(std::uint8_t id) {
  const auto row =
      std::find_if(kMethods.begin(), kMethods.end(), [&](const Method& m) { return m.id == id; });
  return row == kMethods.end() ? nullptr : &*row;
}

struct Header {
  std::array<std::uint8_t, kHeader> bytes{};
  bool end = false;
  std::size_t length = kHeader;
  std::uint64_t packed = 0;
};

constexpr std::string_view kPastTheEnd = "size past the end of the file";

// Reads the header at `offset`; the fault when it is none (kPastTheEnd for a
// sound header whose data the file cuts short).
std::string readHeader(Reader& file, std::uint64_t offset, std::uint64_t fileSize, Header& out) {
  std::size_t got = 0;
  if (!file.readAt(offset, out.bytes, got)) return "cannot be read";
  if (got < 2) return "cut short";
  if (out.bytes[0] != kMarker) return "marker missing";
  const std::uint8_t method = out.bytes[1];
  out.end = method == 0;
  if (out.end) return {};
  if (findMethod(method) == nullptr && !isInfoRecord(method)) return "method unknown";
  out.length = method == 1 ? kOldHeader : kHeader;
  if (got < out.length) return "cut short";
  const auto name = std::span(out.bytes).subspan(kName, kNameWidth);
  const auto nul = std::find(name.begin(), name.end(), 0);
  if (nul == name.end()) return "name not terminated";
  if (!isInfoRecord(method) && nul == name.begin()) return "name empty";
  out.packed = le(out.bytes, kPacked, 4);
  if (offset + out.length + out.packed > fileSize) return std::string(kPastTheEnd);
  return {};
}

class ArcReader final : public ChainReader {
 public:
  ArcReader(Reader& file, bool selfExtractor) : ChainReader(file) {
    if (!file_.size(size_)) {
      stop("size of the file cannot be had");
      return;
    }
    if (selfExtractor) {
      findChain();
    } else {
      // The first header within the first few bytes.
      std::array<std::uint8_t, kMaxLead + 1> lead{};
      std::size_t got = 0;
      if (!file_.readAt(0, lead, got)) got = 0;
      const auto at =
          std::find(lead.begin(), lead.begin() + static_cast<std::ptrdiff_t>(got), kMarker);
      offset_ = static_cast<std::uint64_t>(at - lead.begin());
    }
  }

  bool next(MemberInfo& member) override {
    while (!done_) {
      if (offset_ >= size_) {
        stop(offset_ == size_
                 ? "end marker missing"
                 : "archive ends inside member " + std::to_string(listed_) + "'s data");
        return false;
      }
      Header header;
      // A member the file cuts short is still listed, and read as far as
      // the file goes; the listing ends after it.
      if (std::string why = readHeader(file_, offset_, size_, header);
          !why.empty() && (why != kPastTheEnd || isInfoRecord(header.bytes[1]))) {
        stop("member " + std::to_string(listed_ + 1) + " header " + why);
        return false;
      }
      if (header.end) {
        done_ = true;
        return false;
      }
      dataFrom_ = offset_ + header.length;
      packed_ = header.packed;
      offset_ = dataFrom_ + packed_;
      const std::uint8_t method = header.bytes[1];
      if (isInfoRecord(method)) continue;
      ++listed_;
      describe(header, member);
      return true;
    }
    return false;
  }

 private:
  // A self-extractor's archive: the first 1A that begins a sound header
  // whose next header (or end marker) is sound too.
  void findChain() {
    constexpr std::size_t kPiece = 16384;
    std::vector<std::uint8_t> piece(kPiece);
    for (std::uint64_t from = 0; from < std::min(size_, kMaxStub); from += kPiece) {
      std::size_t got = 0;
      if (!file_.readAt(from, piece, got) || got == 0) break;
      for (std::size_t i = 0; i < got; ++i) {
        if (piece[i] != kMarker) continue;
        Header first;
        Header second;
        const std::uint64_t at = from + i;
        if (!readHeader(file_, at, size_, first).empty() || first.end ||
            isInfoRecord(first.bytes[1])) {
          continue;
        }
        if (readHeader(file_, at + first.length + first.packed, size_, second).empty()) {
          offset_ = at;
          return;
        }
      }
    }
    stop("no ARC member header in the executable");
  }

  void describe(const Header& header, MemberInfo& member) {
    const auto& b = header.bytes;
    member = MemberInfo{};
    const auto name = std::span(b).subspan(kName, kNameWidth);
    member.name.assign(name.begin(), std::find(name.begin(), name.end(), 0));
    member.mtime = dosTime(static_cast<std::uint16_t>(le(b, kDate, 2)),
                           static_cast<std::uint16_t>(le(b, kTime, 2)));
    const std::uint8_t method = b[1];
    expected_ = {method == 1 ? header.packed : le(b, kOriginal, 4), Expected::Checksum::Crc16,
                 static_cast<std::uint32_t>(le(b, kCrc, 2))};
    member.size = expected_.size;
    const Method* row = findMethod(method);
    decoder_ = arcDecoder(method);
    if (decoder_ == nullptr) {
      member.unreadable = notDecoded(method, row->name);
    }
  }

  std::uint64_t offset_ = 0;
  std::uint64_t listed_ = 0;
};

}  // namespace

std::unique_ptr<ContainerReader> openArc(Reader& file) {
  return std::make_unique<ArcReader>(file, false);
}

std::unique_ptr<ContainerReader> openArcSelfExtractor(Reader& file) {
  return std::make_unique<ArcReader>(file, true);
}

}  // namespace zorvek::inside
