/*
 * Lists the members of an HA archive from their headers, without decoding any data. The
 * constructor checks the archive header and sets the first offset; next() then goes from header to
 * header, adding each packed size to reach the following one. Errors pass through stop(), which
 * records the fault and ends the walk, so fault() has its final value once next() has returned
 * false.
 */
#include "inside/ha_reader.h"

#include <algorithm>
#include <array>
#include <string>

#include "inside/little_endian.h"

namespace zorvek::inside {

namespace {

constexpr std::size_t kArchiveHeader = 4;
// A member header: version and method in one byte, the packed and original
// sizes, the CRC-32, the Unix time, then the path (0xFF between folders)
// and the name, each ending in 00, and a machine-specific block after its
// length byte.
constexpr std::size_t kFixed = 17;
constexpr std::size_t kMaxHeader = 1024;
constexpr std::uint8_t kDeleted = 0xFF;
constexpr std::uint8_t kFolder = 14;
constexpr std::uint8_t kSpecial = 15;

std::string_view methodName(unsigned method) {
  switch (method) {
    case 0:
      return "CPY";
    case 1:
      return "ASC";
    case 2:
      return "HSC";
    default:
      return "unknown";
  }
}

class HaReader final : public ContainerReader {
 public:
  explicit HaReader(Reader& file) : file_(file) {
    std::array<std::uint8_t, kArchiveHeader> header{};
    if (!file_.size(size_)) {
      stop("size of the file cannot be had");
    } else if (!readExactly(file_, 0, header)) {
      stop("archive header cut short");
    } else if (header[0] != 'H' || header[1] != 'A') {
      stop("archive header text missing");
    } else {
      count_ = le(header, 2, 2);
      offset_ = kArchiveHeader;
    }
  }

  bool next(MemberInfo& member) override {
    while (!done_) {
      if (offset_ == size_) {
        done_ = true;
        // Skipped entries count as walked too. Only a shortfall is a fault: an archive with more
        // members than its header states is listed in full.
        if (walked_ < count_) {
          fault_ = "ends after member " + std::to_string(walked_) + " of " + std::to_string(count_);
        }
        return false;
      }
      const std::string subject = "member " + std::to_string(walked_ + 1) + " header ";
      ++walked_;
      std::array<std::uint8_t, kMaxHeader> bytes{};
      std::size_t got = 0;
      // Near the end of the file fewer than kMaxHeader bytes arrive, which is normal; only the
      // fixed part is required at this point.
      if (!file_.readAt(offset_, bytes, got) || got < kFixed) {
        stop(subject + "cut short");
        return false;
      }
      const auto names = std::span(bytes).first(got).subspan(kFixed);
      const auto pathEnd = std::find(names.begin(), names.end(), 0);
      const auto nameEnd =
          pathEnd == names.end() ? names.end() : std::find(pathEnd + 1, names.end(), 0);
      // The byte after the name's 00 must be present as well, because it is read below as the
      // length of the machine-specific block.
      if (nameEnd == names.end() || nameEnd + 1 == names.end()) {
        stop(subject + "name not terminated");
        return false;
      }
      // The 2 covers the name's 00 and the length byte. Path "A", name "B" and an empty block give
      // 17 + 3 + 2 + 0 = 22.
      const std::size_t length =
          kFixed + static_cast<std::size_t>(nameEnd - names.begin()) + 2 + *(nameEnd + 1);
      const std::uint64_t packed = le(bytes, 1, 4);
      const std::uint64_t at = offset_;
      // Moved on before any skip, so that `continue` and the next call both start at the following
      // header.
      offset_ = at + length + packed;
      if (at + length > size_) {
        stop(subject + "cut short");
        return false;
      }
      // A member the file cuts short is still listed; the listing ends
      // after it.
      const std::string cut = "archive ends inside member " + std::to_string(walked_) + "'s data";
      // stop() does not leave the function: this member is still filled in and returned, and the
      // following call returns false. If the member is one to skip, the loop ends at once.
      if (offset_ > size_) stop(cut);
      const std::uint8_t kind = bytes[0];
      const unsigned method = kind & 0x0F;
      // A deleted member is known by the whole byte, the other two kinds by its low four bits.
      if (kind == kDeleted || method == kFolder || method == kSpecial) continue;
      member = MemberInfo{};
      std::string path(names.begin(), pathEnd);
      std::replace(path.begin(), path.end(), '\xFF', '/');
      if (!path.empty() && path.back() != '/') path += '/';
      member.name = path + std::string(pathEnd + 1, nameEnd);
      member.size = le(bytes, 5, 4);
      member.mtime = static_cast<std::int64_t>(le(bytes, 13, 4));
      member.unreadable = "data not read: HA method " + std::to_string(method) + " (" +
                          std::string(methodName(method)) + ") is not decoded";
      return true;
    }
    return false;
  }

  // Writes nothing to the output; next() has already put the reason in each member's `unreadable`.
  MemberCheck read(DecodedOutput&) override { return {}; }

  const std::string& fault() const override { return fault_; }

 private:
  void stop(std::string why) {
    fault_ = std::move(why);
    done_ = true;
  }

  // Held by reference, so the file must outlive the reader.
  Reader& file_;
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t walked_ = 0;
  bool done_ = false;
  std::string fault_;
};

}  // namespace

std::unique_ptr<ContainerReader> openHa(Reader& file) { return std::make_unique<HaReader>(file); }

}  // namespace zorvek::inside
