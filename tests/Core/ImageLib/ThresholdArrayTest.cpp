// Halftone threshold arrays: the geometry of the known screens, the cache,
// the refused spot kind, and over a table of resolutions, frequencies and
// angles that every tile is a permutation of its ranks whose repeats (with
// the row shift) are unchanged by a step along either cell vector.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "Core/ImageLib/ThresholdArray.h"

namespace iw::threshold_array_test {
namespace {

TEST(ThresholdArray, TheKnownScreensHaveTheirGeometry) {
    ThresholdRequest r;
    r.resolution = 1200;
    r.frequency = 133;
    r.angle = 45;
    const ThresholdGeometry geo = ThresholdCellGeometry(r);
    EXPECT_NEAR(geo.cell, 9.02, 0.005);
    EXPECT_EQ(geo.a, 6);
    EXPECT_EQ(geo.b, 6);
    EXPECT_EQ(geo.g, 6);
    EXPECT_EQ(geo.p, 1);
    EXPECT_EQ(geo.q, 1);
    ThresholdCache cache;
    ASSERT_EQ(ComputeThresholdArray(r, &cache), 0);
    EXPECT_EQ(cache.width, 12);
    EXPECT_EQ(cache.height, 6);
    EXPECT_EQ(cache.levels, 73u);
    EXPECT_EQ(cache.tile.size(), size_t{6} * (12 + 16));

    r.resolution = 300;
    r.frequency = 150;
    EXPECT_NEAR(ThresholdCellGeometry(r).cell, 2.828427, 1e-6) << "a cell of 2 pixels is raised";
    r.frequency = 3;
    EXPECT_EQ(ThresholdCellGeometry(r).frequency, 53u) << "below 5 lines per inch: 53";
}

TEST(ThresholdArray, EqualRequestsTakeTheCachedTileAndBadSpotsAreRefused) {
    ThresholdRequest r{2400, 1, 30, 150};
    ThresholdCache cache;
    ASSERT_EQ(ComputeThresholdArray(r, &cache), 0);
    const std::vector<uint16_t> tile = cache.tile;
    ASSERT_EQ(ComputeThresholdArray(r, &cache), 0);
    EXPECT_EQ(cache.computations, 1u);
    EXPECT_EQ(cache.tile, tile);
    r.angle = 31;
    ASSERT_EQ(ComputeThresholdArray(r, &cache), 0);
    EXPECT_EQ(cache.computations, 2u);
    r.spotKind = 3;
    EXPECT_EQ(ComputeThresholdArray(r, &cache), kThresholdBadSpot);
    EXPECT_EQ(ComputeThresholdArray(r, nullptr), kThresholdNoCache);
}

// The tile repeated over the plane: row y + g is row y moved on by the
// shift. A step by a cell vector must land on the same rank.
TEST(ThresholdArray, EveryPixelHoldsTheRankOfItsLatticeClass) {
    const uint16_t resolutions[] = {0, 1, 72, 300, 600, 1200, 2400};
    const uint16_t frequencies[] = {0, 1, 5, 53, 85, 133, 150, 300, 1000, 65535};
    const int16_t angles[] = {-361, -360, -90, -45, -15, 0, 7, 15, 45, 75, 90, 180, 271, 361};
    for (int16_t spot : {1, 2}) {
        for (uint16_t res : resolutions) {
            for (uint16_t freq : frequencies) {
                for (int16_t angle : angles) {
                    const ThresholdRequest r{res, spot, angle, freq};
                    ThresholdCache cache;
                    ASSERT_EQ(ComputeThresholdArray(r, &cache), 0) << res << " " << freq << " " << angle;
                    const ThresholdGeometry geo = ThresholdCellGeometry(r);
                    const int64_t s = cache.width, g = cache.height, row = s + 16;
                    ASSERT_GT(s, 0);
                    ASSERT_EQ(cache.levels, static_cast<uint32_t>(s * g + 1));
                    ASSERT_EQ(static_cast<int64_t>(geo.a) * geo.a + static_cast<int64_t>(geo.b) * geo.b, s * g)
                        << "one tile holds one cell's pixels";
                    std::vector<uint16_t> seen;
                    for (int64_t y = 0; y < g; ++y)
                        for (int64_t x = 0; x < s; ++x)
                            seen.push_back(cache.tile[static_cast<size_t>(y * row + x)]);
                    std::sort(seen.begin(), seen.end());
                    std::vector<uint16_t> want(seen.size());
                    std::iota(want.begin(), want.end(), 0);
                    ASSERT_EQ(seen, want) << "ranks 0 .. S x g - 1, once each: " << res << " " << freq << " " << angle;
                    auto at = [&](int64_t x, int64_t y) {
                        const int64_t k = y >= 0 ? y / g : -((-y + g - 1) / g);
                        const int64_t ty = y - k * g;
                        int64_t tx = (x - k * cache.rowShift) % s;
                        if (tx < 0)
                            tx += s;
                        return cache.tile[static_cast<size_t>(ty * row + tx)];
                    };
                    for (int64_t y = 0; y < g; ++y)
                        for (int64_t x = s; x < row; ++x)
                            ASSERT_EQ(cache.tile[static_cast<size_t>(y * row + x)], at(x - s, y));
                    for (int64_t y = -g; y < 2 * g; y += std::max<int64_t>(1, g / 3))
                        for (int64_t x = 0; x < s; x += std::max<int64_t>(1, s / 7)) {
                            ASSERT_EQ(at(x, y), at(x + geo.a, y + geo.b)) << res << " " << freq << " " << angle;
                            ASSERT_EQ(at(x, y), at(x - geo.b, y + geo.a)) << res << " " << freq << " " << angle;
                        }
                }
            }
        }
    }
}

// The round dot grows from the cell's centre: the first ranks lie near it.
TEST(ThresholdArray, RoundDotsGrowFromTheCentre) {
    ThresholdRequest r{1200, 1, 0, 100};  // a 12-pixel axis cell
    ThresholdCache cache;
    ASSERT_EQ(ComputeThresholdArray(r, &cache), 0);
    ASSERT_EQ(cache.width, 12);
    ASSERT_EQ(cache.height, 12);
    const int64_t row = cache.width + 16;
    int64_t firstX = -1, firstY = -1, lastX = -1, lastY = -1;
    for (int64_t y = 0; y < 12; ++y)
        for (int64_t x = 0; x < 12; ++x) {
            if (cache.tile[static_cast<size_t>(y * row + x)] == 0)
                firstX = x, firstY = y;
            if (cache.tile[static_cast<size_t>(y * row + x)] == 143)
                lastX = x, lastY = y;
        }
    // The centre and the corner of the cell, in the lattice's own phase:
    // six pixels apart on each axis.
    EXPECT_EQ(std::abs(firstX - lastX) % 12, 6) << firstX << " " << lastX;
    EXPECT_EQ(std::abs(firstY - lastY) % 12, 6) << firstY << " " << lastY;
}

}  // namespace
}  // namespace iw::threshold_array_test
