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

// --- LZW encoding (compression 5): the strings in a tree of nodes with
// ordered siblings, codes packed with TIFF's early change of width, a Clear
// code after code 4093.
inline constexpr uint16_t kLzwLimit = 0x4030;  // output above 65535 bytes, a search beyond 1000 steps, a width above 12

struct LzwNode {
    uint16_t firstChild = 0;
    uint16_t smaller = 0;
    uint16_t larger = 0;
    uint8_t character = 0;
};

struct LzwEncoder {
    LzwNode* tree = nullptr;       // 4096 nodes
    uint16_t* codes = nullptr;     // the code buffer
    size_t codeCapacity = 0;       // codes it holds
    uint8_t* output = nullptr;     // the output block
    size_t outputCapacity = 0;
};

// The output size for n input bytes in the worst case (one code a byte,
// table cycles of 254 9-bit, 512 10-bit, 1024 11-bit and 2048 12-bit codes
// and a Clear each, plus 19 bits), or 0x4030 above 65535 in *status.
uint32_t LzwWorstCaseSize(uint32_t n, uint16_t* status);
// 0x4030 when the code buffer (twice the worst case) would reach 65535
// bytes; 0x4001 when memory cannot be had.
uint16_t LzwEncoderCreate(uint32_t stripSize, LzwEncoder* encoder);
// Encodes count bytes into the encoder's output block; *length receives
// the bytes written. 0x4030 for the encoder's limits.
uint16_t LzwEncodeStrip(LzwEncoder* encoder, const uint8_t* bytes, uint32_t count, uint32_t* length);
void LzwEncoderFree(LzwEncoder* encoder);

// The decoder in its record form: the string table and a code buffer for
// an expected decoded size n.
struct LzwDecoder {
    LzwEntry* table = nullptr;
    size_t expected = 0;
};
uint16_t LzwDecoderCreate(size_t n, LzwDecoder* decoder);
void LzwDecoderFree(LzwDecoder* decoder);

// --- One-dimensional fax coding (compression 2, modified Huffman, rows
// byte-aligned).
inline constexpr uint16_t kCcittBadCode = 0x5116;   // a code of neither table
inline constexpr uint16_t kCcittLongRuns = 0x5117;  // runs longer than the row
inline constexpr size_t kCcittCodes = 104;          // runs 0 to 63, make-ups 64 to 2560

// The two colours' lookup tables: the entry of each 13-bit window is the
// index of the code it starts with (255 for none) and its length.
struct CcittTables {
    uint8_t index[2][8192];
    uint8_t length[2][kCcittCodes];
};
// Builds the tables from the code values and lengths of both colours
// (white first). False for a length of 0 or above 13.
bool CcittBuildTables(const uint8_t* whiteCodes, const uint8_t* whiteLengths, const uint8_t* blackCodes,
                      const uint8_t* blackLengths, CcittTables* tables);
// The most bytes one coded row of width pixels may take.
inline uint32_t CcittRowBound(uint32_t width) { return ((9 * width + 1) / 2 + 7) / 8 + 16; }
// Decodes one row of width pixels; black runs become 1 bits in out (which
// the caller has cleared; null decodes without writing). *consumed: the
// bytes up to the boundary after the row's last code. 0x5116 for a code of
// neither table or input that ends inside the row; 0x5117 for runs past the
// width.
uint16_t CcittDecodeRow(const CcittTables& tables, const uint8_t* in, size_t inSize, uint32_t width, uint8_t* out,
                        size_t* consumed);

// --- ThunderScan 4-bit rows (compression 32809): code bytes until width
// values, packed two to a byte (the first in the high nibble). A run that
// would pass the row's end ends the row. 0x5101 when the input ends first.
uint16_t ThunderScanDecodeRow(const uint8_t* in, size_t inSize, uint32_t width, uint8_t* out, size_t* consumed);

}  // namespace iw
