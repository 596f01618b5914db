#include "inside/arj_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "inside/chain_reader.h"
#include "inside/checksums.h"
#include "inside/decoders/lz_decoders.h"
#include "inside/dos_time.h"
#include "inside/little_endian.h"
#include "inside/member_check.h"
#include "inside/range_input.h"

namespace zorvek::inside {

namespace {

// Every header: 60 EA, the basic header's size B (0 ends the archive), the
// B bytes, their CRC-32, then extended headers (size, bytes, CRC-32) to one
// of size 0. Offsets below are from the basic header's first byte.
constexpr std::size_t kMaxBasic = 2600;
constexpr std::size_t kMinBasic = 30 + 2;  // the fixed part, and two empty texts
constexpr int kMaxExtended = 16;

constexpr std::size_t kFlags = 4;
constexpr std::size_t kMethod = 5;
constexpr std::size_t kFileType = 6;
constexpr std::size_t kHostOs = 3;
constexpr std::size_t kTime = 8;
constexpr std::size_t kPacked = 12;
constexpr std::size_t kOriginal = 16;
constexpr std::size_t kCrc = 20;
constexpr std::size_t kExtendedStart = 30;

constexpr std::uint8_t kGarbled = 0x01;
constexpr std::uint8_t kVolume = 0x04;
constexpr std::uint8_t kExtFile = 0x08;
constexpr std::uint8_t kMainType = 2;
constexpr std::uint8_t kUnixHost = 2;

// The methods, and the decoder of each that we have.
struct Method {
  std::uint8_t id;
  Decoder decoder;
  std::string_view name;
};
constexpr std::array<Method, 5> kMethods{{
    {0, copyStored, "stored"},
    {1, decodeArjLzh, "LZ77 + Huffman, most"},
    {2, decodeArjLzh, "LZ77 + Huffman"},
    {3, decodeArjLzh, "LZ77 + Huffman, fast"},
    {4, decodeArjFast, "fastest"},
}};

struct Header {
  bool end = false;
  std::vector<std::uint8_t> basic;
  std::uint64_t dataFrom = 0;
};

// Reads the header at `offset` into `out`; the fault when it is not sound.
std::string readHeader(Reader& file, std::uint64_t offset, Header& out) {
  std::array<std::uint8_t, 4> start{};
  if (!readExactly(file, offset, start)) return "cut short";
  if (start[0] != 0x60 || start[1] != 0xEA) return "marker missing";
  const std::size_t size = le(start, 2, 2);
  out.end = size == 0;
  if (out.end) return {};
  if (size < kMinBasic || size > kMaxBasic) return "size out of range";
  std::vector<std::uint8_t> bytes(size + 6);
  if (!readExactly(file, offset + 4, bytes)) return "cut short";
  if (crc32(0, std::span(bytes).first(size)) != le(bytes, size, 4)) return "CRC mismatch";
  const std::size_t fixed = bytes[0];
  if (fixed < 30 || fixed + 2 > size) return "fixed part size out of range";
  const auto texts = std::span(bytes).first(size).subspan(fixed);
  const auto nameEnd = std::find(texts.begin(), texts.end(), 0);
  if (nameEnd == texts.end() || std::find(nameEnd + 1, texts.end(), 0) == texts.end()) {
    return "name or comment not terminated";
  }
  std::uint64_t at = offset + 4 + size + 4;
  std::size_t extended = le(bytes, size + 4, 2);
  std::vector<std::uint8_t> ext;
  for (int count = 0; extended != 0; ++count) {
    if (count == kMaxExtended) return "has too many extended headers";
    ext.resize(extended + 6);
    if (!readExactly(file, at + 2, ext)) return "extended header cut short";
    if (crc32(0, std::span(ext).first(extended)) != le(ext, extended, 4)) {
      return "extended header CRC mismatch";
    }
    at += 2 + extended + 4;
    extended = le(ext, extended + 4, 2);
  }
  bytes.resize(size);
  out.basic = std::move(bytes);
  out.dataFrom = at + 2;
  return {};
}

// A plausible main header at `offset`: the search of a self-extractor.
bool isMainHeader(Reader& file, std::uint64_t offset) {
  Header header;
  return readHeader(file, offset, header).empty() && !header.end &&
         header.basic[kFileType] == kMainType;
}

class ArjReader final : public ChainReader {
 public:
  ArjReader(Reader& file, bool selfExtractor) : ChainReader(file) {
    if (!file_.size(size_)) {
      fault_ = "size of the file cannot be had";
      done_ = true;
      return;
    }
    std::uint64_t from = 0;
    if (selfExtractor && !findMainHeader(from)) return;
    Header main;
    if (std::string why = readHeader(file_, from, main); !why.empty()) {
      stop("main header " + why);
    } else if (main.end || main.basic[kFileType] != kMainType) {
      stop("main header missing");
    } else {
      offset_ = main.dataFrom;
    }
  }

  bool next(MemberInfo& member) override {
    while (!done_) {
      const std::string subject = "member " + std::to_string(listed_ + 1) + " header ";
      if (offset_ >= size_) {
        stop(offset_ == size_
                 ? "end marker missing"
                 : "archive ends inside member " + std::to_string(listed_) + "'s data");
        return false;
      }
      Header header;
      if (std::string why = readHeader(file_, offset_, header); !why.empty()) {
        stop(subject + why);
        return false;
      }
      if (header.end) {
        done_ = true;
        return false;
      }
      const auto& b = header.basic;
      packed_ = le(b, kPacked, 4);
      offset_ = header.dataFrom + packed_;
      dataFrom_ = header.dataFrom;
      // Binary and text files are members; folders, labels, comments are not.
      if (b[kFileType] > 1) continue;
      ++listed_;
      describe(b, member);
      return true;
    }
    return false;
  }

 private:
  bool findMainHeader(std::uint64_t& at) {
    // As the stub finds its archive: the first 60 EA that begins a main
    // header whose CRC-32 matches.
    constexpr std::size_t kPiece = 16384;
    std::vector<std::uint8_t> piece(kPiece + 1);
    for (std::uint64_t from = 0; from + 1 < std::min(size_, kMaxStub); from += kPiece) {
      std::size_t got = 0;
      if (!file_.readAt(from, piece, got)) break;
      for (std::size_t i = 0; i + 1 < got; ++i) {
        if (piece[i] == 0x60 && piece[i + 1] == 0xEA && isMainHeader(file_, from + i)) {
          at = from + i;
          return true;
        }
      }
    }
    stop("no ARJ main header with a matching CRC in the executable");
    return false;
  }

  void describe(const std::vector<std::uint8_t>& b, MemberInfo& member) {
    member = MemberInfo{};
    const std::size_t fixed = b[0];
    const auto nameEnd = std::find(b.begin() + static_cast<std::ptrdiff_t>(fixed), b.end(), 0);
    member.name.assign(b.begin() + static_cast<std::ptrdiff_t>(fixed), nameEnd);
    if (b[kHostOs] != kUnixHost) std::replace(member.name.begin(), member.name.end(), '\\', '/');
    // arj on a Unix host stores seconds since 1970; elsewhere a DOS stamp.
    const auto stamp = static_cast<std::uint32_t>(le(b, kTime, 4));
    member.mtime = b[kHostOs] == kUnixHost ? std::optional<std::int64_t>(stamp)
                                           : dosTime(static_cast<std::uint16_t>(stamp >> 16),
                                                     static_cast<std::uint16_t>(stamp & 0xFFFF));
    expected_ = {le(b, kOriginal, 4), Expected::Checksum::Crc32,
                 static_cast<std::uint32_t>(le(b, kCrc, 4))};
    member.size = expected_.size;

    const std::uint8_t flags = b[kFlags];
    const std::uint8_t method = b[kMethod];
    decoder_ = nullptr;
    const auto row = std::find_if(kMethods.begin(), kMethods.end(),
                                  [&](const Method& m) { return m.id == method; });
    if ((flags & kGarbled) != 0) {
      member.unreadable = "encrypted: data not read";
    } else if (method == 8 || method == 9) {
      member.unreadable = "method " + std::to_string(method) + ": no data stored";
    } else if (row == kMethods.end()) {
      member.unreadable = "method " + std::to_string(method) + " unknown: data not read";
    } else if (row->decoder == nullptr) {
      member.unreadable = notDecoded(method, row->name);
    } else {
      decoder_ = row->decoder;
    }
    if ((flags & kExtFile) != 0 && fixed >= kExtendedStart + 4) {
      member.note = "continued from the previous volume at byte " +
                    std::to_string(le(b, kExtendedStart, 4)) + ": this part only";
    }
    if ((flags & kVolume) != 0) {
      if (!member.note.empty()) member.note += "; ";
      member.note += "continues in the next volume: this part only";
    }
  }

  std::uint64_t offset_ = 0;
  std::uint64_t listed_ = 0;
};

}  // namespace

std::unique_ptr<ContainerReader> openArj(Reader& file) {
  return std::make_unique<ArjReader>(file, false);
}

std::unique_ptr<ContainerReader> openArjSelfExtractor(Reader& file) {
  return std::make_unique<ArjReader>(file, true);
}

}  // namespace zorvek::inside
