#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "verify/header_readers.h"

namespace zorvek::verify {

namespace {

constexpr std::size_t kFirstInPiece = 4096;
constexpr std::size_t kInPiece = 16384;
constexpr std::size_t kOutPiece = 65536;
constexpr std::size_t kTarBlock = 512;

// A tar header's checksum: the sum of its 512 bytes with the checksum field
// (8 bytes from 148) counted as blanks, written there in octal. Old tars
// summed signed bytes; either matches.
enum class TarBlock { Header, Zeros, NotTar };

TarBlock classify(std::span<const std::uint8_t> block) {
  if (std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; })) {
    return TarBlock::Zeros;
  }
  constexpr std::size_t kSumFrom = 148;
  constexpr std::size_t kSumWidth = 8;
  std::uint32_t stored = 0;
  std::size_t i = kSumFrom;
  const std::size_t end = kSumFrom + kSumWidth;
  while (i < end && block[i] == ' ') ++i;
  const std::size_t digitsFrom = i;
  while (i < end && block[i] >= '0' && block[i] <= '7') stored = stored * 8 + (block[i++] - '0');
  if (i == digitsFrom || (i < end && block[i] != ' ' && block[i] != 0)) return TarBlock::NotTar;

  std::uint32_t unsignedSum = 0;
  std::int32_t signedSum = 0;
  for (std::size_t k = 0; k < block.size(); ++k) {
    const std::uint8_t b = k >= kSumFrom && k < end ? ' ' : block[k];
    unsignedSum += b;
    signedSum += static_cast<std::int8_t>(b);
  }
  if (stored == unsignedSum || static_cast<std::int32_t>(stored) == signedSum) {
    return TarBlock::Header;
  }
  return TarBlock::NotTar;
}

std::string damage(const z_stream& stream) {
  const std::string_view why = stream.msg != nullptr ? stream.msg : "data error";
  if (why == "incorrect data check") return "gzip CRC-32 does not match the data";
  if (why == "incorrect length check") return "gzip size does not match the data";
  return "gzip stream damaged: " + std::string(why);
}

class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&stream_, 15 + 16) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

Outcome readGzip(Source& source, bool holdsTar) {
  // One decoder per thread, reset for each file: its state and window are
  // allocated once, not for every small gzip of a scan.
  thread_local Inflater inflater;
  if (!inflater.ok() || inflateReset(&inflater.stream()) != Z_OK) {
    return unconfirmed("zlib could not start");
  }
  z_stream& stream = inflater.stream();
  stream.next_in = nullptr;
  stream.avail_in = 0;
  // Each thread keeps its buffers: a scan verifies many small files, and
  // zeroing 80 KiB for each would cost more than decoding their heads.
  thread_local std::array<std::uint8_t, kInPiece> in;
  thread_local std::array<std::uint8_t, kOutPiece> out;
  std::array<std::uint8_t, kTarBlock> first{};
  std::uint64_t decoded = 0;
  std::uint64_t offset = 0;
  std::uint64_t members = 0;
  const std::uint64_t maxDecoded = source.limits().maxBytes;
  bool tarChecked = !holdsTar;
  bool emptyTar = false;
  bool inMember = true;

  while (true) {
    if (stream.avail_in == 0) {
      // A small first piece: most of what is checked for a tar is told by it.
      const std::size_t piece = offset == 0 ? kFirstInPiece : in.size();
      std::size_t got = 0;
      if (auto stop = source.read(offset, std::span(in).first(piece), got)) return *stop;
      if (got == 0) break;
      offset += got;
      stream.next_in = in.data();
      stream.avail_in = static_cast<uInt>(got);
    }
    if (!inMember) {
      // After a member's trailer: another member, zeros that pad the
      // stream to a block, or bytes that are no gzip at all.
      if (stream.next_in[0] == 0x1F) {
        if (inflateReset(&stream) != Z_OK) return unconfirmed("zlib could not start");
        inMember = true;
      } else if (stream.next_in[0] == 0) {
        ++stream.next_in;
        --stream.avail_in;
        continue;
      } else {
        return contradicted("bytes after the gzip stream are no gzip member");
      }
    }
    stream.next_out = out.data();
    // Until the tar header is checked, decode no more than it: a gzip that
    // holds no tar is told after its first 512 bytes.
    const std::size_t room = tarChecked ? out.size() : kTarBlock - decoded;
    stream.avail_out = static_cast<uInt>(room);
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = room - stream.avail_out;
    if (!tarChecked && decoded < kTarBlock) {
      const std::size_t take = std::min<std::size_t>(produced, kTarBlock - decoded);
      std::memcpy(first.data() + decoded, out.data(), take);
    }
    decoded += produced;
    if (!tarChecked && decoded >= kTarBlock) {
      const TarBlock block = classify(first);
      if (block == TarBlock::NotTar) return contradicted("gzip stream holds no tar");
      emptyTar = block == TarBlock::Zeros;
      tarChecked = true;
    }
    if (status == Z_STREAM_END) {
      ++members;
      inMember = false;
    } else if (status == Z_DATA_ERROR) {
      return contradicted(damage(stream));
    } else if (status == Z_MEM_ERROR) {
      return unconfirmed("zlib ran out of memory");
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      return contradicted(damage(stream));
    }
    if (decoded > maxDecoded) {
      return unconfirmed("stopped at the byte limit (" + std::to_string(maxDecoded) +
                         " bytes decompressed)");
    }
    if (auto late = source.checkDeadline()) return *late;
  }
  if (inMember) return contradicted("gzip stream cut short");
  if (!tarChecked) return contradicted("gzip stream holds no tar");
  std::string detail = members == 1 ? "complete gzip stream"
                                    : "complete gzip stream of " + countOf(members, "member");
  detail += ", CRC-32 and size match";
  if (holdsTar) detail += emptyTar ? ", an empty tar" : ", tar header checksum matches";
  return structure(detail);
}

}  // namespace zorvek::verify
