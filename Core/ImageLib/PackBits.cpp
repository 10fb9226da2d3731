/*
 * Encodes rows of bytes as PackBits packets. PackBitsRows checks the room for the whole row once,
 * then hands pieces of up to 127 bytes to PackBitsPiece. That measures the runs with CountByteRuns
 * and picks packets in a small state machine: runs of 3 or more go out as repeats, while shorter
 * ones wait to be joined into a literal or a series of pairs. The caller's two cursors carry the
 * position from one piece to the next.
 */
#include "Core/ImageLib/PackBits.h"

namespace iw {

namespace packbits_detail {

enum class Pending { kNone, kLiteral, kPairs };

// The header is the signed value 1 - length: a length of 2 gives -1 (0xFF), 127 gives -126.
void WriteRepeat(uint8_t*& out, uint8_t value, int32_t length) {
    *out++ = static_cast<uint8_t>(static_cast<int8_t>(1 - length));
    *out++ = value;
}

void WriteLiteral(uint8_t*& out, const uint8_t* from, int32_t length) {
    *out++ = static_cast<uint8_t>(length - 1);
    for (int32_t i = 0; i < length; ++i)
        *out++ = from[i];
}

// Pending pairs go out as repeat packets of 2.
void WritePairs(uint8_t*& out, const uint8_t* from, int32_t length) {
    for (int32_t i = 0; i < length; i += 2)
        WriteRepeat(out, from[i], 2);
}

}  // namespace packbits_detail

int32_t CountByteRuns(int32_t count, const uint8_t* input, uint8_t* runs) {
    int32_t n = 0;
    int32_t i = 0;
    while (i < count) {
        int32_t j = i + 1;
        // The cap keeps a length within its byte, so 300 equal bytes count as runs of 255 and 45.
        while (j < count && input[j] == input[i] && j - i < 255)
            ++j;
        runs[n++] = static_cast<uint8_t>(j - i);
        i = j;
    }
    return n;
}

bool PackBitsPiece(const uint8_t*& in, uint8_t*& out, size_t capacity, int32_t count) {
    using packbits_detail::Pending;
    if (count <= 0 || count > kPackBitsPieceMax)
        return true;
    // Only a literal at the end of the piece adds a byte. One of L bytes before a run of 3 takes L
    // + 1 + 2 bytes, just the L + 3 it encodes.
    if (capacity < static_cast<size_t>(count) + 1)
        return false;
    uint8_t runs[kPackBitsPieceMax];
    const int32_t runCount = CountByteRuns(count, in, runs);
    const uint8_t* src = in;
    uint8_t* dst = out;
    Pending state = Pending::kNone;
    const uint8_t* pendingStart = src;
    int32_t pending = 0;
    for (int32_t k = 0; k < runCount; ++k) {
        const int32_t r = runs[k];
        if (r == 0)
            return true;  // never produced for a non-empty piece
        switch (state) {
        case Pending::kNone:
            if (r >= 3) {
                packbits_detail::WriteRepeat(dst, *src, r);
            } else {
                pendingStart = src;
                pending = r;
                state = r == 1 ? Pending::kLiteral : Pending::kPairs;
            }
            break;
        case Pending::kLiteral:
            if (r <= 2) {
                pending += r;
            } else {
                packbits_detail::WriteLiteral(dst, pendingStart, pending);
                packbits_detail::WriteRepeat(dst, *src, r);
                state = Pending::kNone;
            }
            break;
        case Pending::kPairs:
            if (r == 1) {
                // pendingStart stays where it is, so the waiting pairs join the literal: a a b
                // goes out as header 2 and three bytes.
                pending += 1;
                state = Pending::kLiteral;
            } else if (r == 2) {
                pending += 2;
            } else {
                packbits_detail::WritePairs(dst, pendingStart, pending);
                packbits_detail::WriteRepeat(dst, *src, r);
                state = Pending::kNone;
            }
            break;
        }
        src += r;
    }
    if (state == Pending::kLiteral)
        packbits_detail::WriteLiteral(dst, pendingStart, pending);
    else if (state == Pending::kPairs)
        packbits_detail::WritePairs(dst, pendingStart, pending);
    in = src;
    out = dst;
    return true;
}

bool PackBitsRows(const uint8_t*& in, uint8_t*& out, size_t capacity, uint16_t count) {
    if (capacity < PackBitsBound(count))
        return false;
    const uint8_t* start = out;
    int32_t left = count;
    while (left > 0) {
        const int32_t piece = left < kPackBitsPieceMax ? left : kPackBitsPieceMax;
        const size_t room = capacity - static_cast<size_t>(out - start);
        // The result needs no test, since the bound leaves one spare byte for each piece: 300
        // bytes need 303 and are cut into 127, 127 and 46.
        PackBitsPiece(in, out, room, piece);
        left -= piece;
    }
    return true;
}

}  // namespace iw
