#pragma once

// The short faults a decoder ends Damaged with, one wording for all.

namespace zorvek::inside::detail {

inline constexpr const char* kEndsEarly = "packed data ends early";
inline constexpr const char* kBeforeWindow = "code points before the window";
inline constexpr const char* kNotPrefix = "Huffman table is not a prefix code";
inline constexpr const char* kNotInTable = "code is not in its Huffman table";
inline constexpr const char* kTooManyLengths = "Huffman table has more code lengths than symbols";
inline constexpr const char* kLengthTooLong = "Huffman code length above 16 bits";
inline constexpr const char* kSymbolOutOfRange = "Huffman table names a symbol it does not have";

}  // namespace zorvek::inside::detail
