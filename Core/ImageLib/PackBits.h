#pragma once
// PackBits run-length encoding of byte rows (TIFF compression 32773, also
// the Photoshop image rows). A packet is a signed header byte h: 0..126 is
// followed by h + 1 literal bytes, -126..-1 by one byte repeated 1 - h
// times. Rows are cut into pieces of at most 127 bytes, each encoded on its
// own, so a row never takes more than count + ceil(count / 127) bytes.

#include <cstddef>
#include <cstdint>

namespace iw {

inline constexpr int32_t kPackBitsPieceMax = 127;

// The room a row of count bytes needs in the worst case.
constexpr size_t PackBitsBound(size_t count) { return count + (count + kPackBitsPieceMax - 1) / kPackBitsPieceMax; }

// Encodes count bytes from in into out, which holds capacity bytes, and
// advances both cursors. False, with nothing written and the cursors
// unchanged, when capacity is below PackBitsBound(count).
bool PackBitsRows(const uint8_t*& in, uint8_t*& out, size_t capacity, uint16_t count);

// One piece of 1 to 127 bytes (another count does nothing and answers
// true). False, with nothing written, when capacity is below count + 1.
bool PackBitsPiece(const uint8_t*& in, uint8_t*& out, size_t capacity, int32_t count);

// The lengths of the maximal runs of equal bytes among the first count bytes
// of input, in order, into runs (room for count entries); the number of runs.
int32_t CountByteRuns(int32_t count, const uint8_t* input, uint8_t* runs);

}  // namespace iw
