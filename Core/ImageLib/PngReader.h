#pragma once
// PNG images through libpng. PngOpen fills a raster context from the PNG
// header (size, resolution, samples and bits, photometric interpretation,
// colour map); rows are then delivered forward only from a sliding band:
// 16-bit samples stripped to 8, palette indices unpacked to one byte,
// alpha composited onto the file's background colour or white, interlaced
// images decoded pass by pass into a band of bounded size.
//
// libpng's errors end the current call with the status 0xFFFF; nothing is
// thrown through libpng.
//
// Sizes come from the file's header, which costs a few bytes to forge: an
// image whose decoded rows would exceed kPngMaxDecodedBytes is refused with
// kPngTooLarge before anything is allocated, and no band ever exceeds
// kPngInterlacedBandBytes (interlaced) or kPngBandBytes rows (the others).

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
// Largest decoded image (row bytes after the reader's transformations x
// height) that is opened: 1 GiB.
inline constexpr uint64_t kPngMaxDecodedBytes = uint64_t{1} << 30;
// The refusal of a larger image: the raster reader's "unsupported value".
inline constexpr uint16_t kPngTooLarge = kRasterBadValue;
// Bytes of the band of rows kept for a non-interlaced image.
inline constexpr uint32_t kPngBandBytes = 65536;
// Largest band of an interlaced image. Every row of an interlaced image
// takes data from all seven passes, so a band is filled by decoding the
// file from its start; an image larger than the band is decoded once per
// band, which bounds the memory and lets its rows be read in any order.
inline constexpr uint32_t kPngInterlacedBandBytes = 16u << 20;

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
// rowBytes). 0, or 0xFFFF when the data is no readable PNG: for a header
// within the reader's limits the whole file is decoded once (through one
// row) up to its end chunk, so that a file cut short or with damaged image
// data is refused here instead of opening with rows of the fill pattern.
// On failure the header is left empty.
uint16_t PngReadHeader(const TiffIOContext& io, PngHeader* header);

// Fills an initialised context from the header. 0xFFFF when the data is no
// readable PNG (as PngReadHeader decides); 0x5101 for an image wider or taller than 65535 pixels or
// larger than kPngMaxDecodedBytes decoded (kPngTooLarge).
uint16_t PngOpen(const TiffIOContext& io, RasterFileContext* context);
// Starts the row reader; 0xFF94 when one is running already, kPngTooLarge
// for an image larger than kPngMaxDecodedBytes decoded.
uint16_t PngStartRows(RasterFileContext* context, const TiffIOContext& io);
// Copies byteCount bytes from firstByte of row. Rows of a non-interlaced
// image go forward only; an interlaced image's in any order. 0xFFFF for a
// row before the band, outside the image, bytes outside the row, or a
// decoding error.
uint16_t PngReadRowBytes(RasterFileContext* context, uint32_t row, uint32_t firstByte, uint32_t byteCount,
                         uint8_t* buffer);
// Ends the row reader and frees its band.
void PngEndRows(RasterFileContext* context);

}  // namespace iw
