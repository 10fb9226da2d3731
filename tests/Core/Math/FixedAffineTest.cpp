// The affine routines on 16.16 matrices and the row-gathering loops.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Core/Math/FixedAffine.h"

namespace iw {
namespace {

constexpr int32_t kOne = 65536;

TEST(FixedAffine, ConcatenationInversionAndRects) {
    std::mt19937 random(146);
    FixedAffine identity;
    FixedAffineIdentity(&identity);
    for (int i = 0; i < 50; ++i) {
        FixedAffine m{};
        // The remainder lies below 8.0 and 4.0 is taken off after the cast to signed, so entries
        // run from -4.0 to just under 4.0.
        for (int32_t* v : {&m.a, &m.b, &m.c, &m.d, &m.tx, &m.ty})
            *v = static_cast<int32_t>(random() % (8 * kOne)) - 4 * kOne;
        FixedAffine out;
        FixedAffineConcat(m, identity, &out);
        EXPECT_EQ(out, m);
        FixedAffineConcat(identity, m, &out);
        EXPECT_EQ(out, m);
        // In place on either operand.
        FixedAffine same = m;
        FixedAffineConcat(same, identity, &same);
        EXPECT_EQ(same, m);
    }
    // The determinant is 2 * 2 - 1 * 4 = 0, so no inverse exists and the matrix must come back
    // untouched, translation included.
    FixedAffine singular{2 * kOne, kOne, 4 * kOne, 2 * kOne, 5, 6};
    const FixedAffine kept = singular;
    FixedAffineInvert(&singular);
    EXPECT_EQ(singular, kept);
    // This maps x to 2x + 10, so its inverse is x / 2 - 5.
    FixedAffine scale{2 * kOne, 0, 0, 4 * kOne, 10 * kOne, 0};
    FixedAffineInvert(&scale);
    EXPECT_EQ(scale, (FixedAffine{kOne / 2, 0, 0, kOne / 4, -5 * kOne, 0}));

    FixedAffine fromRects;
    FixedAffineFromRects({0, 0, 10, 20}, {0, 0, 10, 20}, &fromRects);
    EXPECT_EQ(fromRects, identity);
    FixedAffineFromRects({5, 0, 5, 10}, {0, 0, 32, 10}, &fromRects);  // zero width: as 16
    // 32 / 16 gives the scale 2, and the left edge 5 must land on 0, hence tx = 0 - 5 * 2 = -10.
    EXPECT_EQ(fromRects.a, 2 * kOne);
    EXPECT_EQ(fromRects.tx, -10 * kOne);

    AffinePoint p{5, 0};
    FixedAffineTransformIntPoint(&p, {kOne / 2, 0, 0, kOne, 0, 0});  // 2.5
    // Halves go up, not away from zero: 2.5 gives 3 but -2.5 gives -2.
    EXPECT_EQ(p.x, 3);
    p = {-5, 0};
    FixedAffineTransformIntPoint(&p, {kOne / 2, 0, 0, kOne, 0, 0});  // -2.5
    EXPECT_EQ(p.x, -2);

    // A 90-degree rotation: (x, y) to (-y, x).
    const FixedAffine turn{0, kOne, -kOne, 0, 0, 0};
    AffineIntRect bounds;
    // The new x is -y, from -8 to -2, so the edges must be put back in ascending order.
    FixedAffineIntRectBounds(turn, {1, 2, 4, 8}, &bounds);
    EXPECT_EQ(bounds, (AffineIntRect{-8, 1, -2, 4}));
    AffineFixedRect fixedBounds;
    FixedAffineIntRectToFixedBounds(turn, {1, 2, 4, 8}, &fixedBounds);
    EXPECT_EQ(fixedBounds, (AffineFixedRect{-8 * kOne, kOne, -2 * kOne, 4 * kOne}));
    AffineFixedRect rect{0, 0, 10 * kOne, 10 * kOne};
    FixedAffineScaleRect(&rect, {3 * kOne, 4 * kOne, 0, 2 * kOne, 0, 0});
    // Each side grows by the length of its matrix row: 10 * sqrt(9 + 16) = 50 and 10 * 2 = 20.
    EXPECT_EQ(rect, (AffineFixedRect{0, 0, 50 * kOne, 20 * kOne}));
    EXPECT_EQ(FixedMulFloat(-3, kOne / 2), -1);  // truncated toward zero
}

TEST(FixedAffine, RowGathering) {
    const uint8_t row0[] = {10, 11, 12, 13, 14, 15, 16, 17};
    const uint8_t row1[] = {20, 21, 22, 23, 24, 25, 26, 27};
    const uint8_t* rows[] = {row0, row1};
    const int16_t steps[] = {2, 0, 1, 4, -3, 0};
    uint8_t out[3];
    // Steps come in pairs, column then row, and a row step of 4 moves down one row: row0[1],
    // row0[3], row1[4].
    GatherRowBytes(rows, 1, 0, steps, out, 3);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], 13);
    EXPECT_EQ(out[2], 24);
    uint32_t pixels[2];
    const int16_t longSteps[] = {0, 4, 0, 0};
    // Columns count 4-byte pixels here, so column 1 starts at byte 4, which the mask picks out on
    // a little-endian machine.
    GatherRowLongs(rows, 1, 0, longSteps, pixels, 2);
    EXPECT_EQ(pixels[0] & 0xFF, 14u);
    EXPECT_EQ(pixels[1] & 0xFF, 24u);
}

}  // namespace
}  // namespace iw
