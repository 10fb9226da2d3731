/*
 * Maps device pixel centres back into the source image and writes the colours found there as
 * 4-byte pixels. SetTile must run before FetchRow, which draws nothing without a colour procedure;
 * the matrix and smoothing stay fixed while tiles change. FetchRow keeps no state between calls,
 * so rows may be fetched in any order.
 */
#include "Core/Render/ImageDrawResampler.h"

#include <algorithm>
#include <cmath>

namespace iw {

ImageResampler::ImageResampler(const double inverse[6], int16_t mode, bool smoothing)
    : mode_(mode), smoothing_(smoothing) {
    std::copy(inverse, inverse + 6, inverse_);
}

void ImageResampler::SetTile(const ImageResamplerTile& tile, ImageResamplerColour colour, const void* user) {
    tile_ = tile;
    colour_ = colour;
    user_ = user;
}

bool ImageResampler::FetchRow(int32_t y, int32_t left, int32_t right, uint8_t* out, int32_t* first,
                              int32_t* last) const {
    *first = *last = -1;
    if (!colour_)
        return false;
    const int32_t w = tile_.read.right - tile_.read.left;
    const int32_t h = tile_.read.bottom - tile_.read.top;
    if (w <= 0 || h <= 0)
        return false;
    const double dy = y + 0.5;
    for (int32_t x = left; x < right; ++x) {
        const double dx = x + 0.5;
        const double u = inverse_[0] * dx + inverse_[2] * dy + inverse_[4];
        const double v = inverse_[1] * dx + inverse_[3] * dy + inverse_[5];
        const double fu = std::floor(u), fv = std::floor(v);
        // Half-open bounds give a point on a shared core edge to one tile: with cores 0..100 and
        // 100..200, u = 100.0 belongs to the second. Skipped pixels leave their bytes in out
        // untouched.
        if (fu < tile_.core.left || fu >= tile_.core.right || fv < tile_.core.top || fv >= tile_.core.bottom)
            continue;
        double rgb[3];
        if (smoothing_) {
            // Bilinear between the four pixels around the point, inside the rows held.
            const double gu = u - 0.5 - tile_.read.left, gv = v - 0.5 - tile_.read.top;
            // Pixel centres lie at .5, hence the half taken off above: u = 3.5 with read.left 0
            // gives gu = 3, x0 = 3 and ax = 0, the pixel unmixed. At the borders the clamps repeat
            // the edge pixel.
            const int32_t x0 = std::clamp(static_cast<int32_t>(std::floor(gu)), 0, w - 1);
            const int32_t y0 = std::clamp(static_cast<int32_t>(std::floor(gv)), 0, h - 1);
            const int32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            const double ax = std::clamp(gu - x0, 0.0, 1.0), ay = std::clamp(gv - y0, 0.0, 1.0);
            double c00[3], c10[3], c01[3], c11[3];
            colour_(user_, x0, y0, c00);
            colour_(user_, x1, y0, c10);
            colour_(user_, x0, y1, c01);
            colour_(user_, x1, y1, c11);
            for (int k = 0; k < 3; ++k)
                rgb[k] = (c00[k] * (1 - ax) + c10[k] * ax) * (1 - ay) + (c01[k] * (1 - ax) + c11[k] * ax) * ay;
        } else {
            colour_(user_, static_cast<int32_t>(fu) - tile_.read.left, static_cast<int32_t>(fv) - tile_.read.top,
                    rgb);
        }
        uint8_t* p = out + 4 * (x - left);
        p[0] = 0;
        for (int k = 0; k < 3; ++k)
            p[1 + k] = static_cast<uint8_t>(std::clamp(std::lround(rgb[k]), 0L, 255L));
        // The end is one past the final drawn pixel, so *last - *first is the run's length.
        if (*first < 0)
            *first = x - left;
        *last = x - left + 1;
    }
    return *first >= 0;
}

}  // namespace iw
