// Offscreen canvases: bitmaps, mappings, the warp's resolution choice and
// pixels against a double-precision mapping of the corners.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "platform/gfx.h"
#include "tests/support/FixedLiterals.h"
#include "tests/support/PortTestUtil.h"

namespace iw::offscreen_test {

using testlit::F;

class OffscreenCanvasTest : public test::PortRuntimeTest {
protected:
    static OffscreenCanvas* Make(int w, int h, int16_t depth = 32) {
        return NewOffscreenCanvas(FixedPoint{0, 0}, FixedPoint{F(1), F(1)}, FixedRect{0, 0, F(w), F(h)}, depth);
    }
};

TEST_F(OffscreenCanvasTest, CreateForRectMakesAWhiteBitmapOrAMonochromeOne) {
    OPtr<OffscreenCanvas> colour(Make(30, 20));
    const plat::Bitmap& bits = colour->GetBitmap();
    ASSERT_FALSE(bits.empty());
    EXPECT_EQ(bits.width(), 30);
    EXPECT_EQ(bits.height(), 20);
    EXPECT_EQ(bits.bpp(), 32);
    EXPECT_EQ(bits.pixel(5, 5) & 0xFFFFFF, plat::rgb(255, 255, 255));
    EXPECT_TRUE(colour->GetDeviceFlags() & kCanvasTrueColor);
    OPtr<OffscreenCanvas> mono(Make(30, 20, 1));
    EXPECT_EQ(mono->GetBitmap().bpp(), 1);
    EXPECT_TRUE(mono->GetBitmap().isMonoDevice());
}

TEST_F(OffscreenCanvasTest, ABitmapThatCannotBeMadeRaises1100) {
    try {
        OPtr<OffscreenCanvas> huge(Make(40000, 10));
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -1100);
    }
    try {
        OPtr<OffscreenCanvas> none(NewOffscreenForSize(0, 10, true));
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -1100);
    }
}

TEST_F(OffscreenCanvasTest, CreateLikeCopiesTheMappingOfItsReference) {
    OPtr<OffscreenCanvas> reference(NewOffscreenCanvas(FixedPoint{F(100), F(-50)}, FixedPoint{F(2), F(2)},
                                                       FixedRect{0, 0, F(64.4), F(48)}, 32));
    OPtr<OffscreenCanvas> like(NewOffscreenLike(reference.get()));
    FixedPoint origin{}, scale{};
    FixedRect frame{}, visible{};
    like->GetMapping(&origin, &scale, &frame, &visible);
    EXPECT_EQ(origin.x, F(100));
    EXPECT_EQ(origin.y, F(-50));
    EXPECT_EQ(scale.x, F(2));
    EXPECT_EQ(like->GetBitmap().width(), 64);
    EXPECT_EQ(like->GetBitmap().height(), 48);
}

TEST_F(OffscreenCanvasTest, CanvasOnADeviceContextWrapsItsBitmap) {
    auto dc = plat::DC::memory(nullptr);
    dc->select(plat::Bitmap::create(17, 9, 32));
    OPtr<MCanvas> canvas(NewCanvasOnDC(dc.get()));
    EXPECT_EQ(canvas->GetClassId(), MCanvas::kClassId);
    FixedRect frame{};
    canvas->GetMapping(nullptr, nullptr, &frame, nullptr);
    EXPECT_EQ(frame.x1, F(17));
    EXPECT_EQ(frame.y1, F(9));
    EXPECT_EQ(canvas->GetHDC(), dc.get());
}

// The factor the warp should choose, computed in double precision: the
// largest power of two between 1/32 and 4 keeping the transformed frame
// within 512 pixels and inside the 16.16 range, not growing beyond the
// first factor that reaches the source's size.
double ExpectedFactor(double w, double h, const double m[6], double* boxW, double* boxH) {
    const double s = std::max(w, h);
    double f = 1.0;
    bool down = false;
    for (;;) {
        const double cx[4] = {0, w, w, 0}, cy[4] = {0, 0, h, h};
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        bool overflow = false;
        for (int i = 0; i < 4; ++i) {
            const double px = f * cx[i], py = -f * cy[i];
            const double x = std::round(m[0] * px + m[2] * py + m[4]);
            const double y = std::round(m[1] * px + m[3] * py + m[5]);
            overflow |= std::fabs(x) >= 32768.0 || std::fabs(y) >= 32768.0;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        *boxW = x1 - x0;
        *boxH = y1 - y0;
        const double extent = std::max(*boxW, *boxH);
        if (extent > 512 || overflow) {
            down = true;
            if (f <= 1.0 / 32)
                return f;
            f /= 2;
        } else {
            if (extent >= s || down || f >= 4.0)
                return f;
            f *= 2;
        }
    }
}

struct WarpCase {
    int width, height;
    double m[6];  // a b c d tx ty
    double factor;  // the factor the Part's examples name; 0: only the double oracle
};

TEST_F(OffscreenCanvasTest, WarpChoosesItsResolutionLikeADoubleMapping) {
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const WarpCase cases[] = {
        {100, 100, {1, 0, 0, 1, 0, 0}, 1.0},             // stops where it reaches the source's size
        {2000, 2000, {1, 0, 0, 1, 0, 0}, 0.25},          // 500 pixels
        {40, 40, {30000, 0, 0, 30000, 0, 0}, 1.0 / 32},  // overflows at every factor
        {50, 30, {1, 0, 0, 1, 0, 0}, 1.0},
        {20, 10, {0.5, 0, 0, 0.5, 0, 0}, 2.0},
        {300, 200, {c30, s30, -s30, c30, 10, 5}, 0},
        {64, 32, {0, 1, -1, 0, 0, 0}, 1.0},
        {10, 10, {0.01, 0, 0, 0.01, 0, 0}, 4.0},
    };
    for (const WarpCase& c : cases) {
        OPtr<OffscreenCanvas> source(Make(c.width, c.height));
        FixedMatrix m;
        MtxSetFloatValues(m, c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]);
        MtxNormalize(m);
        double boxW = 0, boxH = 0;
        const double expected = ExpectedFactor(c.width, c.height, c.m, &boxW, &boxH);
        if (c.factor > 0) {
            EXPECT_DOUBLE_EQ(expected, c.factor) << c.width;
        }
        OPtr<OffscreenCanvas> result(source->Warp(m));
        EXPECT_DOUBLE_EQ(FixedToDouble(result->GetLastWarpFactor()), expected) << c.width << "x" << c.height;
        if (expected > 1.0 / 32) {
            EXPECT_NEAR(result->GetBitmap().width(), boxW + 1, 1.0) << c.width;
            EXPECT_NEAR(result->GetBitmap().height(), boxH + 1, 1.0) << c.width;
        }
    }
}

TEST_F(OffscreenCanvasTest, WarpedPixelsFollowTheCorners) {
    OPtr<OffscreenCanvas> source(Make(64, 32));
    source->GetHDC()->fillRect(plat::Rect{0, 0, 16, 16}, plat::Brush::solid(plat::rgb(255, 0, 0)));
    FixedMatrix quarter;
    MtxSetValues(quarter, 0, F(1), F(-1), 0, 0, 0);  // a quarter turn counter-clockwise
    OPtr<OffscreenCanvas> result(source->Warp(quarter));
    const plat::Bitmap& bits = result->GetBitmap();
    ASSERT_EQ(bits.width(), 33);
    ASSERT_EQ(bits.height(), 65);
    // Source (x, y) from the top-left goes to column y and, counted from the
    // result's bottom, row x: the red top-left block ends at the bottom-left.
    for (int y = 0; y < 32; y += 3)
        for (int x = 0; x < 64; x += 3) {
            const bool red = x < 16 && y < 16;
            const plat::Color pixel = bits.pixel(y, 64 - x) & 0xFFFFFF;
            EXPECT_EQ(pixel == plat::rgb(255, 0, 0), red) << x << "," << y;
        }
}

// A warp that enlarges and turns has no gaps: every row of the result
// crosses the warped square in one unbroken run, and the runs cover the
// square's area (four times the source's at twice the size).
TEST_F(OffscreenCanvasTest, AnEnlargedTurnedWarpHasNoGaps) {
    OPtr<OffscreenCanvas> source(Make(40, 40));
    source->GetHDC()->fillRect(plat::Rect{0, 0, 40, 40}, plat::Brush::solid(plat::rgb(255, 0, 0)));
    const double c = 2 * std::cos(M_PI / 6), s = 2 * std::sin(M_PI / 6);
    FixedMatrix m;
    MtxSetFloatValues(m, c, s, -s, c, 0, 0);
    MtxNormalize(m);
    OPtr<OffscreenCanvas> result(source->Warp(m));
    EXPECT_EQ(result->GetLastWarpFactor(), kFixedOne);
    const plat::Bitmap& bits = result->GetBitmap();
    int32_t area = 0;
    for (int32_t y = 0; y < bits.height(); ++y) {
        int32_t first = -1, last = -1, count = 0;
        for (int32_t x = 0; x < bits.width(); ++x)
            if ((bits.pixel(x, y) & 0xFFFFFF) == plat::rgb(255, 0, 0)) {
                first = first < 0 ? x : first;
                last = x;
                ++count;
            }
        if (count > 0) {
            EXPECT_EQ(count, last - first + 1) << "row " << y;
        }
        area += count;
    }
    EXPECT_NEAR(area, 4 * 40 * 40, 0.03 * 4 * 40 * 40);
}

}  // namespace iw::offscreen_test
