#pragma once

// What our readers of archives that chain one header per member (ARC, ARJ,
// LHA, ZOO) share: where the current member's packed data stand in the
// file, how they decode and what they are checked against, and why the
// listing stopped.

#include <cstdint>
#include <string>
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

  // Ends the listing, saying why.
  void stop(std::string why) {
    fault_ = std::move(why);
    done_ = true;
  }

  Reader& file_;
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
