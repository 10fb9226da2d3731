#pragma once
// The decoders of TIFF's compressed strips: LZW (compression 5, the codes of
// TIFF 6.0 with the early change of code width) and PackBits (compression
// 32773). Both work on bytes in memory and never write past the size they
// are given.

#include <cstddef>
#include <cstdint>

namespace iw {

// Status codes of corrupt compressed data.
inline constexpr uint16_t kLzwBadCode = 0x4031;      // a code beyond the table, or a full table
inline constexpr uint16_t kLzwNoClear = 0x4032;      // the data does not start with the Clear code
inline constexpr uint16_t kPackBitsBadControl = 0x5101;  // the control byte -128
inline constexpr uint16_t kPackBitsOverrun = 0x5114;     // a run passes the end of the row
inline constexpr uint16_t kPackBitsShortRow = 0x5125;    // the data ends before the row is full

// The string table of the LZW decoder: entry i is the string of code i.
struct LzwEntry {
    uint16_t prefix = 0xFFFF;  // the code of the string without its last byte; 0xFFFF for none
    uint16_t length = 0;
    uint8_t last = 0;
    uint8_t first = 0;
};
inline constexpr size_t kLzwTableEntries = 4096;

// Decodes the LZW codes of `in` into at most `n` bytes of `out`, with
// `table` (kLzwTableEntries entries) as the string table. Decoding stops
// without an error at the End of Information code, when the input runs out,
// or before the first string that would pass n bytes; *produced receives the
// bytes written. 0x4032 when the first code is not Clear; 0x4031 for a code
// beyond the next free one or a table grown past 4096 entries (the bytes
// written so far stay).
uint16_t LzwDecodeStrip(const uint8_t* in, size_t inSize, LzwEntry* table, uint8_t* out, size_t n, size_t* produced);

// Decodes exactly n bytes of PackBits data from `in` into `out`; *consumed
// receives the input bytes used. 0x5101 for the control byte -128, 0x5114
// for a run that would pass n bytes, 0x5125 when the input ends first.
uint16_t PackBitsDecodeRow(const uint8_t* in, size_t inSize, uint8_t* out, size_t n, size_t* consumed);

}  // namespace iw
