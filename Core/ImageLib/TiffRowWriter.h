#pragma once
// The row writer: a minimal uncompressed little-endian TIFF whose rows a
// caller's procedure writes into the stream one by one (the plug-in
// callback interface, the rasterising of elements into an image and the
// LRG reader produce their pixels so).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iw {

class MStream;

// The fields of the image description record the writer reads (byte
// offsets of the record): 0 version (2 and above carry 16.16 resolutions
// at 284 and 288), 4 width, 8 height, 12 and 16 integer resolutions, 20
// colour kind (0 grey black-is-zero, 1 grey white-is-zero, 2 palette, 3
// RGB, 4 CMYK), 22 bits per sample (1 or 8), 24 samples per pixel.
inline constexpr size_t kImageDescriptionBytes = 292;
struct TiffRowImage {
    uint32_t version = 2;
    uint32_t width = 0, height = 0;
    uint32_t resolutionX = 72, resolutionY = 72;
    uint16_t kind = 0;
    uint16_t bits = 8;
    uint16_t samples = 1;
    int32_t fixedResolutionX = 0, fixedResolutionY = 0;
};
// The record's bytes for a description (little-endian, other bytes 0).
std::vector<uint8_t> TiffRowImageRecord(const TiffRowImage& image);

// Writes row `row` of the image into the stream.
using TiffRowProc = void (*)(MStream* stream, uint32_t row, void* user);

// Writes the header, has proc write every row (from 0), then the directory
// and the header again with its offset. Palette images take red, green and
// blue tables of 256 bytes. rowOffsets (when given) receives each row's
// file offset. 0; -1 for an unsupported colour kind or depth; 0x5101 for a
// width or height of 0, or sizes that pass 32 bits; the code of an
// ExceptionRec thrown by the stream or the procedure.
int32_t TiffWriteFromRows(MStream* stream, const uint8_t* description, const uint8_t* red, const uint8_t* green,
                          const uint8_t* blue, TiffRowProc proc, void* user, std::vector<uint32_t>* rowOffsets);

}  // namespace iw
