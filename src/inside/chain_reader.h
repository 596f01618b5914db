#pragma once

// What our readers of archives that chain one header per member (ARC, ARJ,
// LHA, ZOO) share: where the current member's packed data stand in the
// file, how they decode and what they are checked against, and why the
// listing stopped.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "inside/container.h"
#include "inside/member_check.h"
#include "inside/range_input.h"
#include "zorvek/zorvek.h"

namespace zorvek::inside {

class ChainReader : public ContainerReader {
 public:
  MemberCheck read(DecodedOutput& out) override {
    RangeInput in(file_, dataFrom_, packed_);
    return decodeAndCheck(decoder_, in, out, expected_);
  }

  const std::string& fault() const override { return fault_; }

 protected:
  explicit ChainReader(Reader& file) : file_(file) {}

  // What a member in a method no decoder of ours reads says instead of data.
  static std::string notDecoded(unsigned method, std::string_view name) {
    return "method " + std::to_string(method) + " (" + std::string(name) + ") not decoded";
  }

  // Ends the listing, saying why.
  void stop(std::string why) {
    fault_ = std::move(why);
    done_ = true;
  }

  Reader& file_;
  // The file's size, once had.
  std::uint64_t size_ = 0;
  // The current member's packed data: where they begin and how long they are.
  std::uint64_t dataFrom_ = 0;
  std::uint64_t packed_ = 0;
  // What they decode to and how, for the member next() gave last.
  Expected expected_;
  Decoder decoder_ = nullptr;
  bool done_ = false;
  std::string fault_;
};

}  // namespace zorvek::inside
