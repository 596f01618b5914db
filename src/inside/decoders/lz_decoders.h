#pragma once

// The LZ77 decoders of the DOS archives (ARJ, the LHA family, ZOO). Each
// takes a member's packed bytes and its stated original size and produces
// exactly that many bytes, or ends Damaged with a short fault, or Stopped
// when the output refuses. None allocates more than its window (64 KiB) and
// tables, whatever the size says; none reads past what the input gives.
// Checksums are the reader's job.

#include <cstdint>
#include <string_view>

#include "inside/codec.h"

namespace zorvek::inside {

/// One member's decoder: packed bytes in, `size` decoded bytes out.
using MemberDecoder = DecodeResult (*)(PackedInput& packed, DecodedOutput& out, std::uint64_t size);

/// The decoder of ARJ method 1, 2 or 3 (one scheme) or 4; nullptr for every
/// other method (0 is stored: the reader copies it; 8 and 9 carry no data).
[[nodiscard]] MemberDecoder arjDecoder(unsigned method);

/// The decoder of an LHA-family method id as it stands in the header
/// ("-lh5-"): -lh1-, -lh4- .. -lh7-, -lzs-, -lz5-. nullptr for the stored
/// ones (-lh0-, -lz4-: the reader copies them), directories (-lhd-) and
/// every method not decoded here (-lh2-, -lh3-, -pm1- and the like).
[[nodiscard]] MemberDecoder lhaDecoder(std::string_view methodId);

/// ZOO method 2 (ZOO 0 is stored, 1 is LZW): the -lh5- scheme, whose
/// stream ends with an empty block.
[[nodiscard]] DecodeResult decodeZooLzh(PackedInput& packed, DecodedOutput& out,
                                        std::uint64_t size);

// The decoders themselves, for readers that know their method already.

/// ARJ methods 1-3: LZ77 + static Huffman blocks, positions up to 64 KiB.
[[nodiscard]] DecodeResult decodeArjLzh(PackedInput& packed, DecodedOutput& out,
                                        std::uint64_t size);
/// ARJ method 4: LZ77 with unary-prefixed lengths and positions.
[[nodiscard]] DecodeResult decodeArjFast(PackedInput& packed, DecodedOutput& out,
                                         std::uint64_t size);
/// -lh4- and -lh5- (4-bit position-table count), -lh6- and -lh7- (5-bit).
[[nodiscard]] DecodeResult decodeLh5(PackedInput& packed, DecodedOutput& out, std::uint64_t size);
[[nodiscard]] DecodeResult decodeLh7(PackedInput& packed, DecodedOutput& out, std::uint64_t size);
/// -lh1-: LZSS with an adaptive Huffman code, 4 KiB window.
[[nodiscard]] DecodeResult decodeLh1(PackedInput& packed, DecodedOutput& out, std::uint64_t size);
/// -lzs-: bit-oriented LZSS, 2 KiB ring.
[[nodiscard]] DecodeResult decodeLzs(PackedInput& packed, DecodedOutput& out, std::uint64_t size);
/// -lz5-: byte-oriented LZSS, 4 KiB ring.
[[nodiscard]] DecodeResult decodeLz5(PackedInput& packed, DecodedOutput& out, std::uint64_t size);

}  // namespace zorvek::inside
