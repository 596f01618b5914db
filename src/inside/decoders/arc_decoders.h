#pragma once

// The decoders of ARC's and PAK's methods and of ZOO's LZW method, for our
// own readers of those archives. Each takes one member's packed bytes and
// its stated (decoded) size and produces exactly that many bytes, or ends
// Damaged with a short fault ("packed data ends early", "LZW code not yet
// defined", "run-length overflows the size", "squeeze tree cycles", ...),
// or Stopped when the output refuses. Bytes past the stated size are never
// produced: a run or string that would cross it ends the member Damaged,
// packed bytes left after it are not read. Each keeps only fixed tables
// (260 KB at most), whatever the stated size. Checksums are the reader's job.

#include <cstdint>
#include <string_view>

#include "inside/codec.h"

namespace zorvek::inside {

/// The decoder of an ARC or PAK method (the header's "version" byte):
/// 1-2 stored, 3 packed, 4 squeezed, 5-7 the old crunching, 8 crunched,
/// 9 squashed, and PAK's 11 distilled. nullptr for every other method: PAK's
/// 10 (crushed; ARC 7's "trimmed" has the same number) is listed but not
/// decoded.
[[nodiscard]] Decoder arcDecoder(unsigned method) noexcept;

/// The name of an ARC or PAK data method, for "method 10 (crushed) not
/// decoded"; empty for numbers that name none.
[[nodiscard]] std::string_view arcMethodName(unsigned method) noexcept;

/// The decoder of a ZOO packing method: 0 stored, 1 LZW, 2 the -lh5- scheme
/// (decodeZooLzh). nullptr for every other method.
[[nodiscard]] Decoder zooDecoder(unsigned method) noexcept;

// The decoders themselves.
/// Stored: the packed bytes are the data.
DecodeResult decodeStored(PackedInput& in, DecodedOutput& out, std::uint64_t size);
/// ARC 3: the 0x90 run-length coding alone.
DecodeResult decodeArcPacked(PackedInput& in, DecodedOutput& out, std::uint64_t size);
/// ARC 4: a Huffman tree of up to 256 nodes, then run-length.
DecodeResult decodeArcSqueezed(PackedInput& in, DecodedOutput& out, std::uint64_t size);
/// ARC 5: 12-bit LZW over a hashed table, no run-length.
DecodeResult decodeArcCrunched5(PackedInput& in, DecodedOutput& out, std::uint64_t size);
/// ARC 6: as 5, then run-length.
DecodeResult decodeArcCrunched6(PackedInput& in, DecodedOutput& out, std::uint64_t size);
/// ARC 7: as 6 with the newer hash.
DecodeResult decodeArcCrunched7(PackedInput& in, DecodedOutput& out, std::uint64_t size);
/// ARC 8: LZW of 9 to 12 bits with CLEAR, then run-length.
DecodeResult decodeArcCrunched8(PackedInput& in, DecodedOutput& out, std::uint64_t size);
/// ARC 9: LZW of 9 to 13 bits with CLEAR, no run-length.
DecodeResult decodeArcSquashed(PackedInput& in, DecodedOutput& out, std::uint64_t size);
/// PAK 11: LZ77 over an 8 KB window, its symbols in a stored Huffman tree.
/// The window starts as spaces (one other extractor starts it as zeros; no
/// stream we could confirm reaches back before its first byte).
DecodeResult decodePakDistilled(PackedInput& in, DecodedOutput& out, std::uint64_t size);
/// ZOO 1: LZW of 9 to 13 bits in one continuous stream, with CLEAR and an
/// end code.
DecodeResult decodeZooLzw(PackedInput& in, DecodedOutput& out, std::uint64_t size);

}  // namespace zorvek::inside
