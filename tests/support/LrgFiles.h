#pragma once
// LRG files written by the tests from the file layout (the format has no free
// corpus): the 512-byte header, run-length codes, and whole files with every
// level, their tiles stored raw, as runs or solid in turn.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iw::test {

// Stores a 32-bit little-endian value at a byte offset.
void Put32(std::vector<uint8_t>& bytes, size_t at, int32_t value);
// The 512-byte header.
std::vector<uint8_t> LrgHeaderBytes(int32_t width, int32_t height, int32_t mode, int32_t unit = 0,
                                    int32_t resolution = 72000, int32_t version = 100);
// Runs of up to 127 equal bytes as 0x80 | n, byte; other bytes as literals.
std::vector<uint8_t> LrgRunLength(const uint8_t* data, size_t size);

// A synthetic file with every level down to a side below 128 (at most 8),
// and the level images the writer put in it, pixel-interleaved.
struct LrgFile {
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> levels;
};
LrgFile MakeLrg(int32_t width, int32_t height, int32_t mode, uint32_t seed);

}  // namespace iw::test
