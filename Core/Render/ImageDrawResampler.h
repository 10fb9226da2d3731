#pragma once
// The resampler of the placed-image engine's tiles (`ImageResampler`): maps
// the device pixels of one tile back through the inverse of the
// image-to-device matrix onto the tile's source rows, and fetches each
// device row with the nearest source pixel or, smoothed, bilinear between
// the four around the point (inside the rows the tile holds). A device
// pixel belongs to the tile whose core holds the source pixel under its
// centre, so tiles that overlap by their margin never paint one twice.
//
// Colours come from the caller's procedure (the engine knows the colour
// maps, inks and layouts of its rows); device rows are 4 bytes a pixel:
// unused, red, green, blue.

#include <cstdint>

#include "Core/Render/ImageDraw.h"

namespace iw {

struct ImageResamplerTile {
    ImgDrawRect read;  // the source pixels the tile's rows hold
    ImgDrawRect core;  // the source pixels the tile draws
};

// The colour (0 to 255 a channel) of source pixel (x, y) counted from the
// tile's read rectangle.
using ImageResamplerColour = void (*)(const void* user, int32_t x, int32_t y, double rgb[3]);

class ImageResampler {
public:
    // inverse: device to source, (x, y) -> (i0 x + i2 y + i4, i1 x + i3 y +
    // i5). The mode is kept for the tile interface; smoothing selects the
    // bilinear fetch.
    ImageResampler(const double inverse[6], int16_t mode, bool smoothing);

    void SetTile(const ImageResamplerTile& tile, ImageResamplerColour colour, const void* user);
    // Device row y over columns [left, right): the pixels the tile draws go
    // to out (4 bytes a pixel, column left first); *first and *last (end)
    // receive their run relative to left. False when the tile draws none of
    // the row.
    bool FetchRow(int32_t y, int32_t left, int32_t right, uint8_t* out, int32_t* first, int32_t* last) const;

    bool Smoothing() const { return smoothing_; }
    int16_t Mode() const { return mode_; }

private:
    double inverse_[6];
    int16_t mode_ = 0;
    bool smoothing_ = false;
    ImageResamplerTile tile_{};
    ImageResamplerColour colour_ = nullptr;
    const void* user_ = nullptr;
};

}  // namespace iw
