#include "Core/ImageLib/RowGeometry.h"

#include <algorithm>
#include <cmath>

namespace iw {
namespace {

void Outline(int32_t y0, uint32_t n, const int32_t* b, const int32_t* e, std::vector<AffinePoint>* corners,
             std::vector<uint16_t>* counts) {
    const size_t start = corners->size();
    corners->push_back({b[0], y0});
    corners->push_back({e[0], y0});
    // Down the right side.
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t y = y0 + static_cast<int32_t>(i) + 1;
        if (i + 1 < n && e[i + 1] == e[i])
            continue;
        corners->push_back({e[i], y});
        if (i + 1 < n)
            corners->push_back({e[i + 1], y});
    }
    corners->push_back({b[n - 1], y0 + static_cast<int32_t>(n)});
    // Up the left side; the first corner closes it.
    for (uint32_t i = n - 1; i > 0; --i) {
        if (b[i - 1] == b[i])
            continue;
        const int32_t y = y0 + static_cast<int32_t>(i);
        corners->push_back({b[i], y});
        corners->push_back({b[i - 1], y});
    }
    counts->push_back(static_cast<uint16_t>(std::min<size_t>(corners->size() - start, 65535)));
}

Fixed MapCoordinate(double value) {
    const double v = std::nearbyint(value);
    return static_cast<Fixed>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

void RunsToPolygon(int32_t firstRow, uint16_t rowCount, const int32_t* begins, const int32_t* ends,
                   std::vector<AffinePoint>* corners, std::vector<uint16_t>* counts) {
    uint32_t i = 0;
    while (i < rowCount) {
        if (ends[i] <= begins[i]) {
            ++i;
            continue;
        }
        uint32_t j = i + 1;
        while (j < rowCount && ends[j] > begins[j] && begins[j] < ends[j - 1] && ends[j] > begins[j - 1])
            ++j;
        Outline(firstRow + static_cast<int32_t>(i), j - i, begins + i, ends + i, corners, counts);
        i = j;
    }
}

void CropMapping(const AffineIntRect& crop, const FixedAffine& first, const FixedAffine& second,
                 AffineIntRect* out) {
    const int32_t xs[2] = {crop.left, crop.right};
    const int32_t ys[2] = {crop.top, crop.bottom};
    Fixed lo[2] = {INT32_MAX, INT32_MAX};
    Fixed hi[2] = {INT32_MIN, INT32_MIN};
    for (int32_t x : xs) {
        for (int32_t y : ys) {
            // Through the first matrix in 16.16, then the second.
            const Fixed u = MapCoordinate(x * double(first.a) + y * double(first.c) + first.tx);
            const Fixed v = MapCoordinate(x * double(first.b) + y * double(first.d) + first.ty);
            const Fixed p[2] = {
                MapCoordinate((double(u) * second.a + double(v) * second.c) / 65536.0 + second.tx),
                MapCoordinate((double(u) * second.b + double(v) * second.d) / 65536.0 + second.ty)};
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
    }
    auto down = [](Fixed f) { return static_cast<int32_t>(std::floor(f / 65536.0)); };
    auto up = [](Fixed f) { return static_cast<int32_t>(std::ceil(f / 65536.0)); };
    *out = {down(lo[0]), down(lo[1]), up(hi[0]), up(hi[1])};
}

}  // namespace iw
