#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/PortTestUtil.h"
#include "Core/Render/RasterPass.h"
#include "Core/Render/RasterSurface.h"

namespace iw {
namespace {

using test::F;

class RasterPassTest : public test::PortCanvasTest {
protected:
    void TearDown() override {
        if (ActiveRasterPass())
            EndRasterDraw(&target, FixedRect{});
        test::PortCanvasTest::TearDown();
    }
    RasterPassTarget target;
};

TEST_F(RasterPassTest, PointsOneSixtyFourthApartDifferByAtMostOneUnit) {
    BeginRasterDraw(&target);
    ASSERT_NE(ActiveRasterPass(), nullptr);
    RasterPoint start;
    RasterMapPoint(FixedPoint{F(3.3), F(7.9)}, &start, true);
    RasterPoint previous = start;
    for (int i = 1; i < 2000; ++i) {
        // 1/64 pixel is 1024 units of 16.16.
        const FixedPoint p{F(3.3) + 1024 * i, F(7.9) + 1024 * i};
        RasterPoint now;
        RasterMapPoint(p, &now, false);
        EXPECT_LE(std::abs(now.x - previous.x), 1) << i;
        EXPECT_LE(std::abs(now.y - previous.y), 1) << i;
        previous = now;
    }
    // The last point maps as it would from the figure's start in one step.
    RasterPoint direct;
    RasterMapPoint(FixedPoint{F(3.3) + 1024 * 1999, F(7.9) + 1024 * 1999}, &direct, false);
    EXPECT_EQ(direct.x, previous.x);
    EXPECT_EQ(direct.x - start.x, (1024 * 1999) / 2048 + ((1024 * 1999) % 2048 >= 1024 ? 1 : 0));
}

TEST_F(RasterPassTest, RectanglesFillOnTheAxesOnly) {
    UseDeviceSpace();
    BeginRasterDraw(&target);
    ASSERT_EQ(target.width, kWidth);
    PortSetColor(65535, 0, 0);
    RasterFillRect(FixedRect{F(10), F(20), F(30), F(40)});
    RasterPass* r = ActiveRasterPass();
    r->Render();
    EXPECT_EQ(r->PixelAt(15, 25), 0xFF0000FFu);
    EXPECT_EQ(r->PixelAt(9, 25), 0xFFFFFFFFu);
    EXPECT_EQ(r->PixelAt(30, 25), 0xFFFFFFFFu);
    int filled = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            filled += r->PixelAt(x, y) == 0xFF0000FFu;
    EXPECT_EQ(filled, 20 * 20);

    // Rotated by 45 degrees the rectangle draws nothing.
    EndRasterDraw(&target, FixedRect{});
    Clear();
    BeginRasterDraw(&target);
    PortRotate(F(45));
    RasterFillRect(FixedRect{F(10), F(20), F(30), F(40)});
    ActiveRasterPass()->Render();
    EXPECT_FALSE(ActiveRasterPass()->DrewSomething());
}

TEST_F(RasterPassTest, EndCopiesOnlyWhenSomethingWasDrawn) {
    UseDeviceSpace();
    dc->fillRect(plat::Rect{0, 0, kWidth, kHeight}, plat::Brush::solid(plat::rgb(10, 20, 30)));
    BeginRasterDraw(&target);
    EndRasterDraw(&target, FixedRect{0, 0, F(kWidth), F(kHeight)});
    EXPECT_EQ(ActiveRasterPass(), nullptr);
    EXPECT_EQ(Pixel(5, 5), plat::rgb(10, 20, 30));  // an empty pass copies nothing

    BeginRasterDraw(&target);
    PortSetColor(0, 65535, 0);
    RasterMoveTo(F(50), F(50));
    RasterLineTo(F(90), F(50));
    RasterCurveTo(F(100), F(60), F(100), F(80), F(90), F(90));
    RasterLineTo(F(50), F(90));
    RasterClosePath();
    PortNewPath();
    EndRasterDraw(&target, FixedRect{F(40), F(40), F(120), F(120)});
    EXPECT_EQ(Pixel(70, 70), plat::rgb(0, 255, 0));
    EXPECT_EQ(Pixel(95, 70), plat::rgb(0, 255, 0));  // inside the curve's bulge
    EXPECT_EQ(Pixel(45, 45), plat::rgb(255, 255, 255));  // copied area, rasterised white
    EXPECT_EQ(Pixel(5, 5), plat::rgb(10, 20, 30));    // outside the copied rectangle
}

// The pass draws anti-aliased: an edge half-way through a pixel gives it
// half the colour; a pass whose render fails copies nothing, so the canvas
// keeps what the port drew.
TEST_F(RasterPassTest, EdgesAreSmoothedAndFailedRendersKeepThePortsPixels) {
    UseDeviceSpace();
    BeginRasterDraw(&target);
    PortSetColor(0, 0, 0);
    RasterFillRect(FixedRect{F(10.5), F(10), F(30), F(30)});
    RasterPass* r = ActiveRasterPass();
    ASSERT_EQ(r->Render(), 0);
    const uint32_t edge = r->PixelAt(10, 20);
    EXPECT_NEAR(static_cast<int>(edge & 0xFF), 128, 2);
    EXPECT_EQ(r->PixelAt(11, 20), RasterRgba(0, 0, 0));
    EndRasterDraw(&target, FixedRect{});

    dc->fillRect(plat::Rect{0, 0, kWidth, kHeight}, plat::Brush::solid(plat::rgb(10, 20, 30)));
    SetRasterPoolLimitForTesting(1);
    BeginRasterDraw(&target);
    PortSetColor(0, 65535, 0);
    for (int i = 0; i < 8; ++i)
        RasterFillRect(FixedRect{F(10 + 10 * i), F(10), F(15 + 10 * i), F(30)});
    EXPECT_EQ(ActiveRasterPass()->Render(), kRasterRenderFailed);
    EndRasterDraw(&target, FixedRect{0, 0, F(kWidth), F(kHeight)});
    SetRasterPoolLimitForTesting(0);
    EXPECT_EQ(Pixel(12, 20), plat::rgb(10, 20, 30));
    EXPECT_EQ(Pixel(5, 5), plat::rgb(10, 20, 30));
}

// A pass whose pixel buffers cannot be made (its target's pixels, or the
// bitmap the end copies through) puts nothing of the rendered picture on
// the canvas: the canvas keeps what the port drew, and the next pass works.
TEST_F(RasterPassTest, BuffersThatCannotBeMadeLeaveThePortsPixels) {
    UseDeviceSpace();
    for (int32_t nth : {1, 2}) {
        dc->fillRect(plat::Rect{0, 0, kWidth, kHeight}, plat::Brush::solid(plat::rgb(10, 20, 30)));
        SetRasterPassBufferFailureForTesting(nth);
        BeginRasterDraw(&target);
        ASSERT_NE(ActiveRasterPass(), nullptr) << nth;
        PortSetColor(0, 65535, 0);
        RasterFillRect(FixedRect{F(10.5), F(10), F(60), F(30)});
        EndRasterDraw(&target, FixedRect{0, 0, F(kWidth), F(kHeight)});
        SetRasterPassBufferFailureForTesting(0);
        EXPECT_EQ(ActiveRasterPass(), nullptr) << nth;
        int changed = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                changed += Pixel(x, y) != plat::rgb(10, 20, 30);
        EXPECT_EQ(changed, 0) << nth;
    }
    BeginRasterDraw(&target);
    PortSetColor(0, 65535, 0);
    RasterFillRect(FixedRect{F(10), F(10), F(60), F(30)});
    EndRasterDraw(&target, FixedRect{0, 0, F(kWidth), F(kHeight)});
    EXPECT_EQ(Pixel(20, 20), plat::rgb(0, 255, 0));
}

TEST_F(RasterPassTest, LineToWithoutCurrentPointIsAnError) {
    BeginRasterDraw(&target);
    PortNewPath();
    PortLastError() = 0;
    RasterLineTo(F(5), F(5));
    EXPECT_EQ(PortLastError(), -1202);
    PortLastError() = 0;
    RasterCurveTo(F(5), F(5), F(6), F(6), F(7), F(7));
    EXPECT_EQ(PortLastError(), -1202);
    PortLastError() = 0;
}

// With the web mode's surface current the raster variants feed it, in
// drawing order over the canvas, and leave the pass's own target alone: the
// rectangles compose at once in the port's colour (anti-aliased), outlines
// take the walker's records, and the clip levels clip later figures until
// they are popped.
class RasterPassWebTest : public RasterPassTest {
protected:
    void SetUp() override {
        RasterPassTest::SetUp();
        UseDeviceSpace();
        surface = std::make_unique<RasterSurface>(dc.get(), kWidth, kHeight);
        surface->SetAntiAliased(true);
        SetCurrentRasterSurface(surface.get());
    }
    void TearDown() override {
        SetCurrentRasterSurface(nullptr);
        surface.reset();
        RasterPassTest::TearDown();
    }
    std::unique_ptr<RasterSurface> surface;
};

TEST_F(RasterPassWebTest, RectanglesComposeAtOnceInOrderAndKeepTheWalkersRecords) {
    BeginRasterDraw(&target);
    EXPECT_TRUE(RasterDrawing());
    surface->paint.color = RasterColorWord(1, 2, 3);
    surface->FeedStroke();
    PortSetColor(65535, 0, 0);
    RasterFillRect(FixedRect{F(10.5), F(10), F(40), F(40)});
    // On the canvas already, before the pass ends; the left edge half covered.
    EXPECT_EQ(Pixel(20, 20), plat::rgb(255, 0, 0));
    const plat::Color half = Pixel(10, 20);
    EXPECT_NEAR(static_cast<int>((half >> 8) & 0xFF), 128, 3);  // green of red over white
    PortSetColor(0, 0, 65535);
    RasterFillRect(FixedRect{F(30), F(30), F(60), F(60)});
    EXPECT_EQ(Pixel(35, 35), plat::rgb(0, 0, 255));  // the later one on top
    PortSetColor(0, 0, 0);
    PortSetLineWidth(F(2));
    RasterFrameRect(FixedRect{F(100), F(100), F(150), F(150)});
    EXPECT_EQ(Pixel(100, 125), plat::rgb(0, 0, 0));
    EXPECT_EQ(Pixel(125, 125), plat::rgb(255, 255, 255));  // framed, not filled
    EXPECT_EQ(surface->paint.color, RasterColorWord(1, 2, 3));
    EXPECT_TRUE(surface->FeedsStroke());
    EXPECT_FALSE(ActiveRasterPass()->DrewSomething());
    EndRasterDraw(&target, FixedRect{0, 0, F(kWidth), F(kHeight)});
    EXPECT_EQ(Pixel(20, 20), plat::rgb(255, 0, 0));  // the pass's white target was not copied over
}

TEST_F(RasterPassWebTest, OutlinesTakeTheSurfacesPaintAndClipLevelsNest) {
    surface->paint.color = RasterColorWord(0, 128, 0);
    surface->FeedPaint();
    PortNewPath();
    RasterMoveTo(F(10), F(10));
    RasterLineTo(F(50), F(10));
    RasterCurveTo(F(60), F(20), F(60), F(40), F(50), F(50));
    RasterLineTo(F(10), F(50));
    RasterClosePath();
    // The port path is built as well.
    EXPECT_FALSE(PortCurrentFrame()->flags & kPortNoCurrentPoint);
    PortNewPath();
    surface->EndShape();
    surface->Flush();
    EXPECT_EQ(Pixel(30, 30), plat::rgb(0, 128, 0));
    EXPECT_EQ(Pixel(55, 30), plat::rgb(0, 128, 0));  // inside the curve's bulge

    // A page clip: only the part inside shows, until it is popped.
    RasterPushClip();
    RasterFillRect(FixedRect{F(100), F(100), F(150), F(150)});
    RasterEndClip();
    EXPECT_EQ(surface->ClipDepth(), 1);
    EXPECT_EQ(Pixel(120, 120), plat::rgb(255, 255, 255));  // the clip figure paints nothing
    PortSetColor(65535, 0, 0);
    RasterFillRect(FixedRect{F(80), F(80), F(180), F(180)});
    EXPECT_EQ(Pixel(120, 120), plat::rgb(255, 0, 0));
    EXPECT_EQ(Pixel(90, 90), plat::rgb(255, 255, 255));
    EXPECT_EQ(Pixel(170, 170), plat::rgb(255, 255, 255));
    RasterPopClip();
    RasterResetMode();
    EXPECT_EQ(surface->ClipDepth(), 0);
    EXPECT_EQ(surface->mode, kRasterModePlain);
    RasterFillRect(FixedRect{F(80), F(80), F(90), F(90)});
    EXPECT_EQ(Pixel(85, 85), plat::rgb(255, 0, 0));
}

}  // namespace
}  // namespace iw
