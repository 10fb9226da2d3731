#include <gtest/gtest.h>

#include <vector>

#include "Core/Db/RasterStepTables.h"

namespace iw {
namespace {

// The increments add up to unit x floor((start + k |delta|) / span) after k
// steps, the exact Bresenham positions.
TEST(FillStepTable, IncrementsFollowTheExactPositions) {
    struct Case {
        const char* label;
        int16_t n, unit;
        int32_t delta, start, span;
    };
    const Case cases[] = {
        {"shrink 7 onto 3", 20, 1, 7, 0, 3, },
        {"grow 3 onto 7", 20, 3, 3, 2, 7},
        {"negative delta", 12, 2, -10, 1, 4},
        {"exact multiple", 6, 4, 12, 0, 4},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> out(c.n - 1);
        FillStepTable(c.n, c.unit, c.delta, c.start, c.span, out.data());
        const int64_t magnitude = std::abs(c.delta);
        const int64_t start = c.delta < 0 ? c.span - c.start : c.start;
        int64_t total = 0;
        for (int k = 1; k < c.n; ++k) {
            total += out[k - 1];
            const int64_t expected = c.unit * ((start + k * magnitude) / c.span - start / c.span);
            EXPECT_EQ(total, c.delta < 0 ? -expected : expected) << c.label << " step " << k;
        }
    }
}

TEST(FillStepTable, ZeroSpanAndSaturation) {
    std::vector<int16_t> out(3, 9);
    FillStepTable(4, 1, 5, 0, 0, out.data());
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 0}));
    FillStepTable(4, 1000, 100000, 0, 1, out.data());
    EXPECT_EQ(out[0], 32767);
}

TEST(FillStepTable2D, InterleavesBothAxes) {
    std::vector<int16_t> out(6);
    FillStepTable2D(4, 3, 5, 0, 2, 1, -4, 0, 4, 2, out.data());
    // x: base 2, gain 1: 3 x (2 << 1) or 3 x (3 << 1). y: base 1, no gain;
    // a negative delta starts the error at span - start, which reaches the
    // span at once: one larger step (2 << 2), then 1 << 2.
    EXPECT_EQ(out, (std::vector<int16_t>{12, -8, 18, -4, 12, -4}));
}

// Destination pixel i lies at source left + floor((i - destination left) x
// source span / destination span).
TEST(MapRowRange, AdvancesFollowTheSourcePositions) {
    struct Case {
        const char* label;
        PixelRange source, destination, window;
    };
    const Case cases[] = {
        {"enlarge", {0, 10}, {0, 25}, {0, 25}},
        {"reduce", {5, 105}, {0, 30}, {0, 30}},
        {"window inside", {0, 17}, {10, 50}, {20, 33}},
        {"equal", {3, 13}, {0, 10}, {0, 10}},
    };
    for (const Case& c : cases) {
        const int32_t span = c.destination.right - c.destination.left;
        const int32_t sourceSpan = c.source.right - c.source.left;
        std::vector<uint8_t> advances(c.window.right - c.window.left);
        int16_t start = 0, end = 0;
        MapRowRange(c.source, &start, &end, c.destination, c.window, span, advances.data());
        int32_t position = start;
        for (int32_t i = c.window.left; i < c.window.right; ++i) {
            position += advances[i - c.window.left];
            EXPECT_EQ(position, c.source.left + (i - c.destination.left) * sourceSpan / span) << c.label << " pixel " << i;
        }
        const int64_t after = int64_t{c.window.right - c.destination.left} * sourceSpan;
        EXPECT_EQ(end, c.source.left + after / span + (after % span ? 1 : 0)) << c.label;
    }
}

TEST(MapRowRange, ADifferentDivisorSkipsThenRestarts) {
    // Five pixels stepped over with divisor 40 reach position 1; the window
    // then walks with the destination span 20 and a cleared sum.
    std::vector<uint8_t> advances(5);
    int16_t start = 0, end = 0;
    MapRowRange({0, 10}, &start, &end, {0, 20}, {5, 10}, 40, advances.data());
    EXPECT_EQ(start, 1);
    EXPECT_EQ(advances, (std::vector<uint8_t>{0, 0, 1, 0, 1}));
    EXPECT_EQ(end, 4);
}

TEST(MapRowRange, ZeroDivisorsMapNothing) {
    uint8_t advances[4] = {7, 7, 7, 7};
    int16_t start = -1, end = -1;
    MapRowRange({3, 9}, &start, &end, {5, 5}, {0, 4}, 0, advances);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(advances[0], 7);
    // A divisor of 0 with a destination span counts as that span.
    MapRowRange({0, 4}, &start, &end, {0, 8}, {0, 4}, 0, advances);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(std::vector<uint8_t>(advances, advances + 4), (std::vector<uint8_t>{0, 0, 1, 0}));
    EXPECT_EQ(end, 2);
}

TEST(MapBitRow, BytesAndMasks) {
    // 16 source bits onto 8 pixels: every second bit.
    std::vector<uint8_t> advances(8), masks(8);
    int16_t start = 0, end = 0;
    MapBitRow({0, 16}, &start, &end, {0, 8}, {0, 8}, 8, advances.data(), masks.data());
    EXPECT_EQ(masks, (std::vector<uint8_t>{0x80, 0x20, 0x08, 0x02, 0x80, 0x20, 0x08, 0x02}));
    EXPECT_EQ(advances, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(end, 16);
}

}  // namespace
}  // namespace iw
