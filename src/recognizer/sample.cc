#include "recognizer/sample.h"

#include <algorithm>
#include <cstring>

namespace zorvek {

namespace {

constexpr std::size_t kNone = std::span<const std::uint8_t>::extent;

// First offset in `hay` where `needle` begins, or kNone. memchr finds each
// candidate first byte; the last byte is checked before the rest is compared,
// so most false candidates cost no call.
std::size_t firstOccurrence(std::span<const std::uint8_t> hay,
                            std::span<const std::uint8_t> needle) {
  const std::size_t m = needle.size();
  if (m == 0 || hay.size() < m) return kNone;
  const std::uint8_t first = needle.front();
  const std::uint8_t last = needle.back();
  const std::uint8_t* at = hay.data();
  const std::uint8_t* const end = hay.data() + (hay.size() - m) + 1;  // one past the last start
  while (at < end) {
    at = static_cast<const std::uint8_t*>(
        std::memchr(at, first, static_cast<std::size_t>(end - at)));
    if (at == nullptr) return kNone;
    if (at[m - 1] == last && std::memcmp(at + 1, needle.data() + 1, m - 1) == 0)
      return static_cast<std::size_t>(at - hay.data());
    ++at;
  }
  return kNone;
}

}  // namespace

std::optional<std::uint8_t> Sample::byteAt(std::size_t i) const {
  if (i >= static_cast<std::size_t>(bytesRead_)) return std::nullopt;
  return buffer_[i];
}

bool Sample::bytesAre(std::size_t offset, const Pattern& pattern) const {
  const auto p = pattern.view();
  if (p.empty() || offset + p.size() > static_cast<std::size_t>(bytesRead_)) return false;
  return std::equal(p.begin(), p.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::uint16_t Sample::windowSearch(std::uint16_t offset, std::uint16_t length,
                                   const Pattern& pattern) const {
  // The window is cut at the end of the file bytes: a match must lie wholly
  // inside both the window and the file.
  const std::size_t fileEnd = static_cast<std::size_t>(bytesRead_);
  if (offset >= fileEnd) return kNotFound;
  const std::size_t end = std::min<std::size_t>(std::size_t{offset} + length, fileEnd);
  const auto window = std::span<const std::uint8_t>(buffer_).subspan(offset, end - offset);
  const std::size_t at = firstOccurrence(window, pattern.view());
  return at == kNone ? kNotFound : static_cast<std::uint16_t>(at);
}

void TextWindow::fillFromSample(const Sample& sample, std::size_t from, std::size_t length) {
  length_ = std::min(length, kCapacity);
  // The file bytes end at bytesRead: the copy stops there, the rest is absent.
  const auto fileBytes = static_cast<std::size_t>(sample.bytesRead());
  present_ = from < fileBytes ? std::min(length_, fileBytes - from) : 0;
  if (present_ > 0) std::copy_n(sample.fileBytes().subspan(from).begin(), present_, bytes_.begin());
}

void TextWindow::fillFromBytes(std::span<const std::uint8_t> bytes) {
  length_ = std::min(bytes.size(), kCapacity);
  present_ = length_;
  std::copy_n(bytes.begin(), length_, bytes_.begin());
}

std::optional<std::uint8_t> TextWindow::headerByte(std::size_t i) const {
  if (i >= present_) return std::nullopt;
  return bytes_[i];
}

bool TextWindow::bytesAt(std::size_t offset, const Pattern& pattern) const {
  const auto p = pattern.view();
  if (p.empty() || offset + p.size() > present_) return false;
  // The first byte decides nearly every call; only a match is compared whole.
  if (bytes_[offset] != p.front()) return false;
  return std::equal(p.begin(), p.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::size_t TextWindow::headerPos(const Pattern& pattern) const {
  const std::size_t at =
      firstOccurrence(std::span<const std::uint8_t>(bytes_.data(), present_), pattern.view());
  return at == kNone ? 0 : at + 1;
}

}  // namespace zorvek
