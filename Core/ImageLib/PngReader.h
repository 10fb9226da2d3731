#pragma once
// PNG images through libpng. PngOpen fills a raster context from the PNG
// header (size, resolution, samples and bits, photometric interpretation,
// colour map); rows are then delivered forward only from a sliding band:
// 16-bit samples stripped to 8, palette indices unpacked to one byte,
// alpha composited onto the file's background colour or white, interlaced
// images read whole on the first request.
//
// libpng's errors end the current call with the status 0xFFFF; nothing is
// thrown through libpng.

#include <cstdint>
#include <cstring>

#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"

namespace iw {

// Format code of PNG (its first two bytes, 0x89 "P", as a little-endian word).
inline constexpr uint16_t kPngFormat = 0x5089;
inline constexpr uint16_t kPngFailed = 0xFFFF;
inline constexpr uint16_t kPngNoMemory = 0xFF94;  // -108
// Largest width and height of a PNG that can be opened.
inline constexpr uint32_t kPngMaxDimension = 65535;
// Bytes of the band of rows kept for a non-interlaced image.
inline constexpr uint32_t kPngBandBytes = 65536;

// libpng's signature test on the first bytes.
bool IsPngSignature(const uint8_t* bytes, size_t size);

// The header values a PNG reading starts from.
struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    uint32_t rowBytes = 0;        // after the transformations of the row reader
    uint32_t pixelsPerUnitX = 0;  // pHYs; 0 when absent
    uint32_t pixelsPerUnitY = 0;
    int unit = 0;                 // 1: metre
    int paletteSize = 0;
    uint8_t palette[256][3] = {};
};
// Reads the header (with the row reader's transformations applied to
// rowBytes). 0, or 0xFFFF when the data is no readable PNG.
uint16_t PngReadHeader(const TiffIOContext& io, PngHeader* header);

// Fills an initialised context from the header. 0xFFFF when the data is no
// readable PNG; 0x5101 for an image wider or taller than 65535 pixels.
uint16_t PngOpen(const TiffIOContext& io, RasterFileContext* context);
// Starts the row reader; 0xFF94 when one is running already.
uint16_t PngStartRows(RasterFileContext* context, const TiffIOContext& io);
// Copies byteCount bytes from firstByte of row. Rows go forward only (an
// interlaced image, once read, in any order). 0xFFFF for a row before the
// band, outside the image, bytes outside the row, or a decoding error.
uint16_t PngReadRowBytes(RasterFileContext* context, uint32_t row, uint32_t firstByte, uint32_t byteCount,
                         uint8_t* buffer);
// Ends the row reader and frees its band.
void PngEndRows(RasterFileContext* context);

}  // namespace iw
