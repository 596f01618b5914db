#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "inside/checksums.h"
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
  const inside::TarChecksum sum = inside::tarChecksum(block);
  if (sum.stored &&
      (*sum.stored == sum.unsignedSum || static_cast<std::int32_t>(*sum.stored) == sum.signedSum)) {
    return TarBlock::Header;
  }
  return TarBlock::NotTar;
}

std::string damage(const z_stream& stream) {
  const std::string_view why = stream.msg != nullptr ? stream.msg : "data error";
  return "gzip stream damaged: " + std::string(why);
}

// A trailer whose CRC-32 or size differs from the data decoded: the stream
// is whole, its data are not what was stored. "" for any other fault.
std::string checksumFault(const z_stream& stream) {
  const std::string_view why = stream.msg != nullptr ? stream.msg : "";
  if (why == "incorrect data check") return "CRC-32 does not match the data";
  if (why == "incorrect length check") return "size does not match the data";
  return {};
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

// One gzip file checked from start to end: each step returns the outcome
// that ends the check early, or nothing to go on.
class GzipCheck {
 public:
  // A thread's buffers: made on its first gzip, so that a thread that
  // verifies none does not carry them, and never zeroed.
  struct Buffers {
    std::array<std::uint8_t, kInPiece> in;
    std::array<std::uint8_t, kOutPiece> out;
  };

  GzipCheck(Source& source, bool holdsTar, z_stream& stream, std::string& dataFault,
            Buffers& buffers)
      : source_(source),
        stream_(stream),
        dataFault_(dataFault),
        in_(buffers.in),
        out_(buffers.out),
        holdsTar_(holdsTar),
        tarChecked_(!holdsTar) {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
  }

  Outcome run() {
    while (true) {
      if (stream_.avail_in == 0) {
        bool ended = false;
        if (auto stop = fill(ended)) return *stop;
        if (ended) break;
      }
      if (!inMember_) {
        bool skipped = false;
        if (auto stop = startMember(skipped)) return *stop;
        if (skipped) continue;
      }
      if (auto stop = inflatePiece()) return *stop;
      if (auto late = source_.checkDeadline()) return *late;
    }
    return verdict();
  }

 private:
  // The next piece of the file; `ended` at its end.
  std::optional<Outcome> fill(bool& ended) {
    // A small first piece: most of what is checked for a tar is told by it.
    const std::size_t piece = offset_ == 0 ? kFirstInPiece : in_.size();
    std::size_t got = 0;
    if (auto stop = source_.read(offset_, std::span(in_).first(piece), got)) return *stop;
    ended = got == 0;
    offset_ += got;
    stream_.next_in = in_.data();
    stream_.avail_in = static_cast<uInt>(got);
    return std::nullopt;
  }

  // After a member's trailer: another member, zeros that pad the stream to
  // a block (one `skipped`), or bytes that are no gzip at all.
  std::optional<Outcome> startMember(bool& skipped) {
    if (stream_.next_in[0] == 0x1F) {
      if (inflateReset(&stream_) != Z_OK) return unconfirmed("zlib could not start");
      inMember_ = true;
    } else if (stream_.next_in[0] == 0) {
      ++stream_.next_in;
      --stream_.avail_in;
      skipped = true;
    } else {
      return contradicted("bytes after the gzip stream are no gzip member");
    }
    return std::nullopt;
  }

  std::optional<Outcome> inflatePiece() {
    stream_.next_out = out_.data();
    // Until the tar header is checked, decode no more than it: a gzip that
    // holds no tar is told after its first 512 bytes.
    const std::size_t room = tarChecked_ ? out_.size() : kTarBlock - decoded_;
    stream_.avail_out = static_cast<uInt>(room);
    const int status = inflate(&stream_, Z_NO_FLUSH);
    const std::size_t produced = room - stream_.avail_out;
    if (auto stop = checkTar(produced)) return *stop;
    if (status == Z_STREAM_END) {
      ++members_;
      inMember_ = false;
    } else if (status == Z_DATA_ERROR) {
      // A checksum that differs damages the data, not the answer: the stream
      // is a gzip to its trailer (what follows that trailer is not read).
      if (const std::string fault = checksumFault(stream_); !fault.empty()) {
        dataFault_ = "gzip " + fault;
        ++members_;
        inMember_ = false;
        return verdict();
      }
      return contradicted(damage(stream_));
    } else if (status == Z_MEM_ERROR) {
      return unconfirmed("zlib ran out of memory");
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      return contradicted(damage(stream_));
    }
    const std::uint64_t maxDecoded = source_.limits().maxBytes;
    if (decoded_ > maxDecoded) {
      return unconfirmed("stopped at the byte limit (" + std::to_string(maxDecoded) +
                         " bytes decompressed)");
    }
    return std::nullopt;
  }

  // Counts the `produced` bytes and, once 512 have come, checks the tar
  // header they begin with.
  std::optional<Outcome> checkTar(std::size_t produced) {
    if (!tarChecked_ && decoded_ < kTarBlock) {
      const std::size_t take = std::min<std::size_t>(produced, kTarBlock - decoded_);
      std::memcpy(first_.data() + decoded_, out_.data(), take);
    }
    decoded_ += produced;
    if (!tarChecked_ && decoded_ >= kTarBlock) {
      const TarBlock block = classify(first_);
      if (block == TarBlock::NotTar) return contradicted("gzip stream holds no tar");
      emptyTar_ = block == TarBlock::Zeros;
      tarChecked_ = true;
    }
    return std::nullopt;
  }

  [[nodiscard]] Outcome verdict() const {
    if (inMember_) return contradicted("gzip stream cut short");
    if (!tarChecked_) return contradicted("gzip stream holds no tar");
    std::string detail = members_ == 1 ? "complete gzip stream"
                                       : "complete gzip stream of " + countOf(members_, "member");
    detail += dataFault_.empty() ? ", CRC-32 and size match" : ", " + checksumFault(stream_);
    if (holdsTar_) detail += emptyTar_ ? ", an empty tar" : ", tar header checksum matches";
    return structure(detail);
  }

  Source& source_;
  z_stream& stream_;
  std::string& dataFault_;
  // Each thread keeps its buffers: a scan verifies many small files, and
  // zeroing 80 KiB for each would cost more than decoding their heads.
  std::array<std::uint8_t, kInPiece>& in_;
  std::array<std::uint8_t, kOutPiece>& out_;
  std::array<std::uint8_t, kTarBlock> first_{};
  std::uint64_t decoded_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t members_ = 0;
  bool holdsTar_;
  bool tarChecked_;
  bool emptyTar_ = false;
  bool inMember_ = true;
};

}  // namespace

Outcome readGzip(Source& source, bool holdsTar, std::string* dataFault) {
  // One decoder per thread, reset for each file: its state and window are
  // allocated once, not for every small gzip of a scan.
  thread_local Inflater inflater;
  if (!inflater.ok() || inflateReset(&inflater.stream()) != Z_OK) {
    return unconfirmed("zlib could not start");
  }
  thread_local std::unique_ptr<GzipCheck::Buffers> buffers;
  if (!buffers) buffers = std::make_unique_for_overwrite<GzipCheck::Buffers>();
  std::string fault;
  Outcome outcome = GzipCheck(source, holdsTar, inflater.stream(), fault, *buffers).run();
  if (dataFault != nullptr) *dataFault = std::move(fault);
  return outcome;
}

}  // namespace zorvek::verify
