/*
 * Runs a member's decoder and judges what came out against the size and checksum the archive
 * states. decodeAndCheck puts a CheckingOutput between the decoder and the caller's output, so the
 * bytes are summed and counted as they pass and nothing has to be held for a second pass.
 * copyStored is the decoder for members stored without compression.
 */
#include "inside/member_check.h"

#include <array>
#include <cstdio>

#include "inside/checksums.h"

namespace zorvek::inside {

namespace {

// Passes decoded bytes on and keeps their CRC and count.
class CheckingOutput final : public DecodedOutput {
 public:
  CheckingOutput(DecodedOutput& out, Expected::Checksum checksum)
      : out_(out), checksum_(checksum) {}
  // The count and CRC are updated before the bytes go on, so they include a piece the output then
  // refuses.
  bool write(std::span<const std::uint8_t> bytes) override {
    if (checksum_ == Expected::Checksum::Crc16) crc16_ = crc16(crc16_, bytes);
    if (checksum_ == Expected::Checksum::Crc32) crc32_ = crc32(crc32_, bytes);
    count_ += bytes.size();
    return out_.write(bytes);
  }
  [[nodiscard]] std::uint32_t value() const {
    return checksum_ == Expected::Checksum::Crc16 ? crc16_ : crc32_;
  }
  [[nodiscard]] std::uint64_t count() const { return count_; }

 private:
  DecodedOutput& out_;
  Expected::Checksum checksum_;
  std::uint16_t crc16_ = 0;
  std::uint32_t crc32_ = 0;
  std::uint64_t count_ = 0;
};

// Pads with zeros to `digits`: 0x2B with 4 digits reads "0x002B".
std::string hex(std::uint32_t value, int digits) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "0x%0*X", digits, value);
  return text.data();
}

}  // namespace

DecodeResult copyStored(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  DecodeResult result;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  while (result.produced < size) {
    // Never asks for more than the member still lacks, so bytes after it in the input are not
    // taken: for a size of 70,000, the first request is for 65,536 and the next for at most 4,464.
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - result.produced));
    const std::size_t got = in.read(std::span(buffer).first(want));
    // No bytes before the stated size is reached means the packed data ran out.
    if (got == 0) {
      result.end = DecodeResult::End::Damaged;
      result.fault = "data ends early";
      return result;
    }
    result.produced += got;
    if (!out.write(std::span(buffer).first(got))) {
      result.end = DecodeResult::End::Stopped;
      return result;
    }
  }
  return result;
}

MemberCheck decodeAndCheck(Decoder decoder, PackedInput& in, DecodedOutput& out,
                           const Expected& expected) {
  CheckingOutput checking(out, expected.checksum);
  MemberCheck check;
  check.decoded = decoder(in, checking, expected.size);
  // The count of bytes that really passed through replaces the decoder's own figure.
  check.decoded.produced = checking.count();
  switch (check.decoded.end) {
    case DecodeResult::End::Stopped:
      // The output stopped the decoding, so the CRC covers only part of the member and says
      // nothing about it.
      check.result = MemberCheck::Result::NotChecked;
      return check;
    case DecodeResult::End::Damaged:
      check.result = MemberCheck::Result::Mismatch;
      check.detail = check.decoded.fault + " after " + std::to_string(checking.count()) + " of " +
                     std::to_string(expected.size) + " bytes";
      return check;
    case DecodeResult::End::Complete:
      break;
  }
  // Length is compared before the checksum, so a wrong length is reported as such, and it is
  // caught even for members that store no checksum.
  if (checking.count() != expected.size) {
    check.result = MemberCheck::Result::Mismatch;
    check.detail = std::to_string(checking.count()) + " bytes decoded, " +
                   std::to_string(expected.size) + " stated";
    return check;
  }
  switch (expected.checksum) {
    case Expected::Checksum::None:
      check.result = MemberCheck::Result::NotChecked;
      check.detail = "no checksum stored";
      return check;
    case Expected::Checksum::Crc16:
    case Expected::Checksum::Crc32: {
      const bool wide = expected.checksum == Expected::Checksum::Crc32;
      // A CRC-16 fills only the low half of the field, so the rest is masked off before comparing:
      // 0x12345678 is compared as 0x5678.
      const std::uint32_t stored = wide ? expected.value : (expected.value & 0xFFFFU);
      if (checking.value() == stored) {
        check.result = MemberCheck::Result::Matched;
        return check;
      }
      check.result = MemberCheck::Result::Mismatch;
      check.detail = std::string(wide ? "CRC-32 " : "CRC-16 ") +
                     hex(checking.value(), wide ? 8 : 4) + ", stored " + hex(stored, wide ? 8 : 4);
      return check;
    }
  }
  return check;
}

}  // namespace zorvek::inside
