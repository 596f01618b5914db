#include "inside/lha_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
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

// Every level: the method "-xxx-" at 2, the packed size at 7, the original
// size at 11, the time at 15 (DOS for levels 0 and 1, Unix for 2 and 3),
// the level at 20.
constexpr std::size_t kMethod = 2;
constexpr std::size_t kPacked = 7;
constexpr std::size_t kOriginal = 11;
constexpr std::size_t kTime = 15;
constexpr std::size_t kLevel = 20;
constexpr std::size_t kFirstRead = 32;
constexpr std::size_t kMaxHeader = 0xFFFF;
// Extended headers: the name, the folder (0xFF between its parts), the
// header's own CRC-16.
constexpr std::uint8_t kCommonExtension = 0x00;
constexpr std::uint8_t kNameExtension = 0x01;
constexpr std::uint8_t kFolderExtension = 0x02;
// The time in Unix seconds, which stands before the basic header's DOS time
// (a local time) wherever an archiver wrote it.
constexpr std::uint8_t kUnixTimeExtension = 0x54;
// Level 0 as the Unix archivers write it: after the CRC, 'U', a version
// byte, then the time in Unix seconds (mode, uid and gid follow).
constexpr std::uint8_t kUnixLevel0 = 'U';
constexpr int kMaxExtensions = 256;

// The methods libarchive decodes itself (or copies); any other keeps the
// archive for our reader.
constexpr std::array<std::string_view, 6> kLibarchiveMethods{"-lh0-", "-lh5-", "-lh6-",
                                                             "-lh7-", "-lz4-", "-lhd-"};

struct Header {
  bool end = false;
  std::string method;
  std::string name;
  std::string folder;
  std::uint64_t dataFrom = 0;
  std::uint64_t packed = 0;
  std::uint64_t original = 0;
  std::optional<std::int64_t> mtime;
  std::uint16_t crc = 0;
};

std::string pathOf(std::string text) {
  std::replace(text.begin(), text.end(), '\xFF', '/');
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Walks the extended headers in `bytes` from the size field at `at`, each
// [type, data, size of the next], sizes `width` bytes wide; takes the name,
// the folder and the header CRC. The fault, or "".
std::string readExtensions(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width,
                           Header& out) {
  std::size_t size = le(bytes, at, width);
  at += width;
  std::size_t crcAt = 0;
  for (int count = 0; size != 0; ++count) {
    if (count == kMaxExtensions) return "has too many extended headers";
    if (size < 1 + width || at + size > bytes.size()) return "extended header past the header";
    const auto data = std::span(bytes).subspan(at + 1, size - 1 - width);
    if (bytes[at] == kNameExtension) out.name.assign(data.begin(), data.end());
    if (bytes[at] == kFolderExtension) out.folder.assign(data.begin(), data.end());
    if (bytes[at] == kCommonExtension && data.size() >= 2) crcAt = at + 1;
    at += size;
    size = le(bytes, at - width, width);
  }
  if (crcAt != 0) {
    const auto stored = static_cast<std::uint16_t>(le(bytes, crcAt, 2));
    bytes[crcAt] = bytes[crcAt + 1] = 0;
    if (crc16(0, bytes) != stored) return "CRC mismatch";
  }
  return {};
}

constexpr std::string_view kPastTheEnd = "size past the end of the file";

// Reads the header at `offset`; the fault when it is not sound (kPastTheEnd,
// its fields read, for a sound header whose data the file cuts short).
std::string readHeader(Reader& file, std::uint64_t offset, std::uint64_t fileSize, Header& out) {
  std::vector<std::uint8_t> bytes(kFirstRead);
  std::size_t got = 0;
  if (!file.readAt(offset, bytes, got)) return "cannot be read";
  if (got == 0 || bytes[0] == 0) {
    out.end = true;
    return {};
  }
  if (got < 22) return "cut short";
  if (bytes[kMethod] != '-' || bytes[kMethod + 4] != '-') return "method not in dashes";
  const std::uint8_t level = bytes[kLevel];
  std::size_t length = 0;
  if (level <= 1) {
    length = std::size_t{bytes[0]} + 2;
  } else if (level == 2) {
    length = le(bytes, 0, 2);
  } else if (level == 3) {
    if (got < kFirstRead) return "cut short";
    if (le(bytes, 0, 2) != 4) return "word size not 4";
    length = le(bytes, 24, 4);
  } else {
    return "level unknown";
  }
  if (length < 24 || length > kMaxHeader) return "size out of range";
  // Checked before the read, so that a search over a hostile stub reads
  // each candidate's header only when it fits.
  if (offset + length > fileSize) return "cut short";
  bytes.resize(length);
  if (length > got && !readExactly(file, offset + got, std::span(bytes).subspan(got))) {
    return "cut short";
  }
  out.method.assign(bytes.begin() + kMethod, bytes.begin() + kMethod + 5);
  out.packed = le(bytes, kPacked, 4);
  out.original = le(bytes, kOriginal, 4);
  out.dataFrom = offset + length;
  const auto stamp = static_cast<std::uint32_t>(le(bytes, kTime, 4));
  if (level <= 1) {
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < length; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    if (sum != bytes[1]) return "checksum mismatch";
    const std::size_t nameLength = bytes[21];
    if (22 + nameLength + 2 > length) return "name past the header";
    out.name.assign(bytes.begin() + 22,
                    bytes.begin() + 22 + static_cast<std::ptrdiff_t>(nameLength));
    out.crc = static_cast<std::uint16_t>(le(bytes, 22 + nameLength, 2));
    out.mtime = dosTime(static_cast<std::uint16_t>(stamp >> 16),
                        static_cast<std::uint16_t>(stamp & 0xFFFF));
    if (const std::size_t unix = 22 + nameLength + 2;
        level == 0 && unix + 6 <= length && bytes[unix] == kUnixLevel0) {
      out.mtime = static_cast<std::uint32_t>(le(bytes, unix + 2, 4));
    }
    if (level == 1) {
      // Extended headers follow the basic one, counted in the packed size.
      std::uint64_t size = le(bytes, length - 2, 2);
      std::vector<std::uint8_t> extension;
      for (int count = 0; size != 0; ++count) {
        if (count == kMaxExtensions) return "has too many extended headers";
        if (size < 3 || size > out.packed) return "extended header past the member";
        extension.resize(size);
        if (!readExactly(file, out.dataFrom, extension)) return "extended header cut short";
        const auto data = std::span(extension).subspan(1, size - 3);
        if (extension[0] == kNameExtension) out.name.assign(data.begin(), data.end());
        if (extension[0] == kFolderExtension) out.folder.assign(data.begin(), data.end());
        if (extension[0] == kUnixTimeExtension && data.size() >= 4) {
          out.mtime = static_cast<std::uint32_t>(le(extension, 1, 4));
        }
        out.dataFrom += size;
        out.packed -= size;
        size = le(extension, size - 2, 2);
      }
    }
  } else {
    out.crc = static_cast<std::uint16_t>(le(bytes, 21, 2));
    out.mtime = stamp;
    if (std::string fault = readExtensions(bytes, level == 2 ? 24 : 28, level == 2 ? 2 : 4, out);
        !fault.empty()) {
      return fault;
    }
  }
  if (out.dataFrom + out.packed > fileSize) return std::string(kPastTheEnd);
  return {};
}

// The first header of a self-extractor: the first "-l??-" at offset 2 of a
// header whose checksum or CRC matches.
bool findFirstHeader(Reader& file, std::uint64_t size, std::uint64_t& at) {
  constexpr std::size_t kPiece = 16384;
  std::vector<std::uint8_t> piece(kPiece + 6);
  for (std::uint64_t from = 0; from + 7 < std::min(size, kMaxStub); from += kPiece) {
    std::size_t got = 0;
    if (!file.readAt(from, piece, got)) return false;
    for (std::size_t i = 2; i + 4 < got; ++i) {
      if (piece[i] != '-' || piece[i + 1] != 'l' || piece[i + 4] != '-') continue;
      Header header;
      if (readHeader(file, from + i - 2, size, header).empty() && !header.end) {
        at = from + i - 2;
        return true;
      }
    }
  }
  return false;
}

Decoder decoderFor(const std::string& method) {
  if (method == "-lh0-" || method == "-lz4-") return copyStored;
  return lhaDecoder(method);
}

class LhaReader final : public ChainReader {
 public:
  LhaReader(Reader& file, bool selfExtractor) : ChainReader(file) {
    if (!file_.size(size_)) {
      stop("size of the file cannot be had");
    } else if (selfExtractor && !findFirstHeader(file_, size_, offset_)) {
      stop("no LHA header with a matching checksum in the executable");
    }
  }

  bool next(MemberInfo& member) override {
    while (!done_) {
      if (offset_ > size_) {
        stop("archive ends inside member " + std::to_string(listed_) + "'s data");
        return false;
      }
      Header header;
      // A member the file cuts short is still listed, and read as far as
      // the file goes; the listing ends after it.
      if (std::string why = readHeader(file_, offset_, size_, header);
          !why.empty() && why != kPastTheEnd) {
        stop("member " + std::to_string(listed_ + 1) + " header " + why);
        return false;
      }
      if (header.end) {
        done_ = true;
        return false;
      }
      offset_ = header.dataFrom + header.packed;
      if (header.method == "-lhd-") continue;  // a folder
      ++listed_;
      dataFrom_ = header.dataFrom;
      packed_ = header.packed;
      member = MemberInfo{};
      member.name = pathOf(header.name);
      if (!header.folder.empty()) {
        std::string folder = pathOf(header.folder);
        if (folder.back() != '/') folder += '/';
        member.name = folder + member.name;
      }
      member.size = header.original;
      member.mtime = header.mtime;
      expected_ = {header.original, Expected::Checksum::Crc16, header.crc};
      decoder_ = decoderFor(header.method);
      if (decoder_ == nullptr) member.unreadable = "method " + header.method + " not decoded";
      return true;
    }
    return false;
  }

 private:
  std::uint64_t offset_ = 0;
  std::uint64_t listed_ = 0;
};

}  // namespace

std::unique_ptr<ContainerReader> openLha(Reader& file) {
  return std::make_unique<LhaReader>(file, false);
}

std::unique_ptr<ContainerReader> openLhaSelfExtractor(Reader& file) {
  return std::make_unique<LhaReader>(file, true);
}

bool lhaNeedsOwnReader(Reader& file, bool selfExtractor) {
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  if (!file.size(size) || (selfExtractor && !findFirstHeader(file, size, offset))) return false;
  // Only the headers are read; a walk that breaks off leaves the archive to
  // libarchive, which says why in its own words.
  for (std::uint64_t count = 0; count < (1U << 20); ++count) {
    Header header;
    if (const std::string why = readHeader(file, offset, size, header);
        (!why.empty() && why != kPastTheEnd) || header.end) {
      return false;
    }
    if (std::find(kLibarchiveMethods.begin(), kLibarchiveMethods.end(), header.method) ==
        kLibarchiveMethods.end()) {
      return true;
    }
    offset = header.dataFrom + header.packed;
  }
  return false;
}

}  // namespace zorvek::inside
