#pragma once

// The packed bytes of one member: a range of a container's file.

#include <algorithm>
#include <cstdint>

#include "inside/codec.h"
#include "zorvek/zorvek.h"

namespace zorvek::inside {

/// Reads [offset, offset + length) of `file`; ends early at the end of the
/// file or at a failed read.
class RangeInput final : public PackedInput {
 public:
  RangeInput(Reader& file, std::uint64_t offset, std::uint64_t length)
      : file_(file), at_(offset), left_(length) {}
  std::size_t read(std::span<std::uint8_t> into) override {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), left_));
    std::size_t got = 0;
    if (want == 0 || !file_.readAt(at_, into.first(want), got)) return 0;
    at_ += got;
    left_ -= got;
    if (got == 0) left_ = 0;
    return got;
  }

 private:
  Reader& file_;
  std::uint64_t at_;
  std::uint64_t left_;
};

}  // namespace zorvek::inside
