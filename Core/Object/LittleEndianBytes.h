#pragma once
// Little-endian numbers appended to, or set in, a byte buffer: the layout of
// the bitmap and metafile headers the program writes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iw {

inline void PutLE16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    PutLE16(out, v & 0xFFFF);
    PutLE16(out, v >> 16);
}

// Overwrites the four bytes at the offset, which the buffer must hold.
inline void SetLE32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace iw
