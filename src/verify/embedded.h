#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "verify/source.h"
#include "verify/verify.h"

namespace zorvek::verify {

/// The bytes that tell where a self-extractor's archive may begin.
struct EmbeddedMark {
  /// Bytes of the header before the first byte tested (LHA's "-l??-" stands
  /// at offset 2 of its header).
  std::size_t lead = 0;
  /// The bytes tested, from the first to the last.
  std::size_t length = 1;
};

/// Searches the whole executable for the archive it carries, as its stub
/// does: at every offset whose `mark.length` bytes `isMark` takes, calls
/// `tryAt` with the offset of the header they lie in; the first outcome it
/// returns ends the search. The file is read in pieces of 16 KiB that
/// overlap by a mark, so a mark across two pieces is seen whole. Nothing
/// when no offset ended the search.
template <typename IsMark, typename TryAt>
[[nodiscard]] std::optional<Outcome> searchEmbedded(Source& source, EmbeddedMark mark,
                                                    IsMark&& isMark, TryAt&& tryAt) {
  constexpr std::size_t kPiece = 16384;
  const std::size_t overlap = mark.lead + mark.length - 1;
  std::vector<std::uint8_t> piece(kPiece + overlap);
  for (std::uint64_t from = 0; from + overlap < source.size(); from += kPiece) {
    std::size_t got = 0;
    if (auto stop = source.read(from, piece, got)) return stop;
    for (std::size_t i = mark.lead; i + mark.length - 1 < got; ++i) {
      if (!isMark(std::span<const std::uint8_t>(piece).subspan(i, mark.length))) continue;
      if (std::optional<Outcome> end = tryAt(from + i - mark.lead)) return end;
    }
  }
  return std::nullopt;
}

}  // namespace zorvek::verify
