/*
 * Keeps the head and the last eight bytes of a streamed member and serves them as a Reader, so
 * that identify() can run without the whole member. append() feeds both stores, and readAt()
 * answers from them or notes the miss.
 */
#include "inside/member_bytes.h"

#include <algorithm>

namespace zorvek::inside {

void MemberBytes::append(std::span<const std::uint8_t> chunk) {
  if (chunk.empty()) return;
  if (keepAll_ || kept_.size() < kMemberHeadBytes) {
    const std::size_t room = keepAll_ ? chunk.size() : kMemberHeadBytes - kept_.size();
    const auto part = chunk.first(std::min(room, chunk.size()));
    kept_.insert(kept_.end(), part.begin(), part.end());
  }
  if (chunk.size() >= tail_.size()) {
    std::copy(chunk.end() - static_cast<std::ptrdiff_t>(tail_.size()), chunk.end(), tail_.begin());
  } else {
    // A short chunk pushes the oldest bytes out: after 3 new bytes, the former last 5 stand first
    // and the new ones fill the end.
    std::shift_left(tail_.begin(), tail_.end(), static_cast<std::ptrdiff_t>(chunk.size()));
    std::copy(chunk.begin(), chunk.end(), tail_.end() - static_cast<std::ptrdiff_t>(chunk.size()));
  }
  seen_ += chunk.size();
}

Identification MemberBytes::identify() {
  missed_ = false;
  Identification id = zorvek::identify(*this);
  // A read that failed only because the bytes were not kept is no real read error, so it gives the
  // default answer.
  if (id.status == Identification::Status::ReadError && missed_) return {};
  return id;
}

// With 100 bytes seen and 50 or nothing declared, an incomplete member reports 101.
bool MemberBytes::size(std::uint64_t& bytes) {
  // An incomplete member is longer than what arrived.
  bytes = complete_ ? seen_ : std::max(declared_.value_or(0), seen_ + 1);
  return true;
}

bool MemberBytes::readAt(std::uint64_t offset, std::span<std::uint8_t> into,
                         std::size_t& delivered) {
  delivered = 0;
  std::uint64_t size = 0;
  (void)this->size(size);
  if (offset >= size) return true;
  const std::uint64_t end = offset + std::min<std::uint64_t>(into.size(), size - offset);
  const std::uint64_t tailFrom = complete_ ? seen_ - std::min<std::uint64_t>(seen_, 8) : size;
  std::uint64_t at = offset;
  if (at < kept_.size()) {
    const auto bulk = static_cast<std::size_t>(std::min<std::uint64_t>(end, kept_.size()) - at);
    std::copy_n(kept_.begin() + static_cast<std::ptrdiff_t>(at), bulk, into.begin());
    delivered = bulk;
    at += bulk;
  }
  for (; at < end; ++at) {
    std::uint8_t byte = 0;
    if (at < kept_.size()) {
      byte = kept_[static_cast<std::size_t>(at)];
    } else if (at >= tailFrom && at < seen_) {
      // The tail is aligned to its end: with 50,000 bytes seen, offset 49,995 is tail_[3].
      byte = tail_[static_cast<std::size_t>(tail_.size() - (seen_ - at))];
    } else {
      missed_ = true;
      return false;
    }
    into[delivered++] = byte;
  }
  return true;
}

}  // namespace zorvek::inside
