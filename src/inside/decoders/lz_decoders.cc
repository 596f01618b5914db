// Which decoder reads which method.

#include "inside/decoders/lz_decoders.h"

#include <array>
#include <string_view>
#include <utility>

namespace zorvek::inside {
namespace {

using namespace std::string_view_literals;

// -lh4- is read by the -lh5- decoder unchanged (its 4 KiB window is a part
// of the ring); -lh6- by the -lh7- one.
constexpr std::array<std::pair<std::string_view, MemberDecoder>, 7> kLhaDecoders{{
    {"-lh1-"sv, decodeLh1},
    {"-lh4-"sv, decodeLh5},
    {"-lh5-"sv, decodeLh5},
    {"-lh6-"sv, decodeLh7},
    {"-lh7-"sv, decodeLh7},
    {"-lzs-"sv, decodeLzs},
    {"-lz5-"sv, decodeLz5},
}};

}  // namespace

MemberDecoder arjDecoder(unsigned method) {
  if (method >= 1 && method <= 3) return decodeArjLzh;
  if (method == 4) return decodeArjFast;
  return nullptr;
}

MemberDecoder lhaDecoder(std::string_view methodId) {
  for (const auto& [id, decoder] : kLhaDecoders) {
    if (id == methodId) return decoder;
  }
  return nullptr;
}

}  // namespace zorvek::inside
