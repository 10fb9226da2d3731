#pragma once
// Windows and OS/2 bitmap files (BMP) opened into a raster context: the
// header gives the TIFF entries (size, resolution, photometric
// interpretation, bits and samples, colour map), and rows are read from the
// pixel data, bottom-up unless the height is negative.
//
// Supported: 1, 4, 8 and 24 bits per pixel, uncompressed, one plane, after
// a core header, a 40-byte information header, its 52- and 56-byte forms
// with colour masks, the 64-byte OS/2 header or the 108- and 124-byte
// versions 4 and 5 (whose embedded colour profile becomes the ICC profile);
// and 16 and 32 bits per pixel after a Windows header, plain (5-5-5 and
// 8-8-8) or with colour masks (compression 3, or 6 with an alpha mask after
// a 40-byte header): they come out as 8-bit red, green, blue and, with an
// alpha mask, a fourth sample of unassociated alpha.

#include <cstdint>

#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"

namespace iw {

// Format code of BMP ("BM").
inline constexpr uint16_t kBmpFormat = 0x4D42;
// Largest width and height of a BMP that can be opened.
inline constexpr int32_t kBmpMaxDimension = 65535;

// Opens the file into an initialised context. 0x510E when the file does not
// begin with "BM"; 0x512E with more than one plane; 0x5108 for run-length
// compression; 0x510C for a depth other than 1, 4, 8, 16, 24 or 32 (16 and
// 32 after a core header included); 0x5108 for any other compression
// (colour masks with another depth, embedded JPEG or PNG); 0x5101 for
// colour masks that are not contiguous, overlap, reach beyond the pixel or
// leave red, green or blue empty, for a
// size of 0 or above 65535 pixels, pixel data outside the file, a palette of
// more than 2^bits entries (the colours-used count of a Windows header, 0
// meaning 2^bits), one that runs into the pixel data, or an embedded colour
// profile outside the file; errors of the input-output procedure pass
// through (0xFFFF for a file cut inside a version 4 or 5 header). A palette
// shorter than 2^bits leaves the colours of the missing entries black.
uint16_t BmpOpen(const TiffIOContext& io, RasterFileContext* context);
// Copies byteCount bytes from firstByte of row (0 is the top row); 24-bit
// pixels come out as red, green, blue. 0x512D for a row outside the image,
// 0x5101 for bytes outside the row or a context BmpOpen did not open.
uint16_t BmpReadRow(const TiffIOContext& io, RasterFileContext* context, uint32_t row, uint32_t firstByte,
                    uint32_t byteCount, uint8_t* buffer);

}  // namespace iw
