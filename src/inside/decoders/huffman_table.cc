/*
 * Turns code lengths into a two-level lookup table, rejecting over-subscribed lengths before the
 * table is touched. Codes go out in order of length, then symbol, and each fills every slot whose
 * index starts with it, so a decode needs at most two lookups.
 */
#include "inside/decoders/huffman_table.h"

#include <algorithm>

namespace zorvek::inside::detail {

TableBuild buildHuffman(std::span<const std::uint8_t> lengths, int rootBits,
                        std::span<HuffmanEntry> table) {
  // Lengths index this array directly, so the caller must keep each at 16 or below.
  std::array<std::uint32_t, kLongestCode + 1> count{};
  for (const std::uint8_t len : lengths) ++count[len];
  // Kraft sum in units of 2^-16: above 2^16 some codes would share a prefix.
  std::uint32_t space = 0;
  for (int len = 1; len <= kLongestCode; ++len) space += count[len] << (kLongestCode - len);
  if (space > (1U << kLongestCode)) return TableBuild::NotPrefix;

  std::array<std::uint32_t, kLongestCode + 2> next{};
  // Unused symbols must not shift the first code: lengths {1, 2, 2} give next[1] = 0 and next[2] =
  // 2, hence codes 0, 10, 11.
  count[0] = 0;
  std::uint32_t code = 0;
  for (int len = 1; len <= kLongestCode; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  const std::size_t rootSize = std::size_t{1} << rootBits;
  const std::size_t subSize = std::size_t{1} << (kLongestCode - rootBits);
  // Allows for the worst case, one second-level table per symbol.
  if (rootSize + lengths.size() * subSize > table.size()) return TableBuild::NotPrefix;
  std::fill(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(rootSize), HuffmanEntry{});
  std::size_t used = rootSize;
  for (std::size_t sym = 0; sym < lengths.size(); ++sym) {
    const int len = lengths[sym];
    if (len == 0) continue;
    const std::uint32_t c = next[len]++;
    const HuffmanEntry entry{static_cast<std::uint16_t>(sym), static_cast<std::uint8_t>(len),
                             kSymbol};
    if (len <= rootBits) {
      // With rootBits 9, code 101 fills slots 320 to 383.
      const std::size_t first = std::size_t{c} << (rootBits - len);
      std::fill_n(table.begin() + static_cast<std::ptrdiff_t>(first),
                  std::size_t{1} << (rootBits - len), entry);
      continue;
    }
    HuffmanEntry& root = table[c >> (len - rootBits)];
    // Later codes with the same prefix reuse the table linked here.
    if (root.kind != kLink) {
      root = HuffmanEntry{static_cast<std::uint16_t>(used), 0, kLink};
      std::fill_n(table.begin() + static_cast<std::ptrdiff_t>(used), subSize, HuffmanEntry{});
      used += subSize;
    }
    const std::uint32_t low = c & ((1U << (len - rootBits)) - 1);
    const std::size_t first = root.value + (std::size_t{low} << (kLongestCode - len));
    std::fill_n(table.begin() + static_cast<std::ptrdiff_t>(first),
                std::size_t{1} << (kLongestCode - len), entry);
  }
  return TableBuild::Built;
}

}  // namespace zorvek::inside::detail
