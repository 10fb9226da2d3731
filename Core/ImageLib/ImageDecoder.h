#pragma once
// The image decoder of the image row pipeline, and the row conversion that
// the placed-image drawing engine reads its tiles through.
//
// The decoder reads rows of an image opened through the raster library
// (RasterLibrary.h) in the file's own sample layout: samples of 1, 2, 4 or
// 8 bits, colour samples, then additional samples (the first of them an
// alpha sample when tag 338 says so), a colour table for palette images.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/ImageLib/TiffIO.h"
#include "Core/Object/Memory.h"

namespace iw {

struct ImageDecoder {
    Handle image = nullptr;
    TiffIOContext io;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;        // all samples of a pixel
    uint16_t colourSamples = 0;  // the samples before the additional ones
    uint16_t photometric = 0;
    bool alpha = false;          // the first additional sample is alpha (kinds 1 and 2)
    uint16_t gap = 0;            // the additional samples after it
    // Palette images: three planes of 2^bits 16-bit values.
    std::vector<uint16_t> colours;
    // Working rows: the file's bytes, and the samples one byte each.
    std::vector<uint8_t> packed;
    std::vector<uint8_t> unpacked;
    std::vector<uint8_t> prepared;
};

// Takes the layout of an open image. 0; 0x5101 for samples of other sizes
// than 1, 2, 4 and 8 bits, for no samples, or for a palette image without a
// readable colour map; a code of the library otherwise.
uint16_t ImageDecoderOpen(Handle image, const TiffIOContext& io, ImageDecoder* decoder);
// Pixels first to first + count - 1 of a row, as the file holds them, into
// the decoder's packed row.
uint16_t ImageDecoderReadRow(ImageDecoder* decoder, uint32_t row, uint32_t first, uint32_t count);

// Reads rowCount rows from firstRow, pixels first to first + count - 1 of
// each, and stores row i at rows[i]:
// - depth 8 (images of one colour sample): one byte a pixel, 255 for the
//   set pixels of a one-bit mask (photometric 4), else the sample's value
//   (samples below 8 bits keep their small values: the caller maps them);
// - depth 32: four bytes a pixel (unused, red, green, blue): palette
//   images through their colour table, grey ones spread to the three
//   channels, three- and four-sample images as they stand.
// An alpha sample is applied onto white first. Other depths, and a depth
// that the image's layout does not give, 0x5101. A count of 0 reads
// nothing.
uint16_t ConvertRows(ImageDecoder* decoder, uint32_t firstRow, uint32_t rowCount, uint32_t first, uint16_t count,
                     uint16_t depth, uint8_t* const* rows);

}  // namespace iw
