// The surface's matrices: the port's matrix places figures (less the origin
// offset), a smoothing caller's subpixel matrix replaces it, and the stroke
// matrix alone sizes line widths.
#include <gtest/gtest.h>

#include <vector>

#include "Core/Render/RasterScan.h"
#include "Core/Render/RasterSurface.h"

namespace iw {
namespace raster_surface_matrices_test {
namespace {

constexpr int kSize = 32;

struct Case {
    const char* name;
    bool smooth;
    bool portSpace;
    bool strokeMatrix;
    RasterPoint origin;
    int column;  // the first painted column on row 16
    int width;   // painted columns on row 16
};

TEST(RasterSurfaceMatricesTest, MatricesPlaceFiguresAndSizeStrokes) {
    // A vertical stroke at x = 8.25 px (input in 1/32 pixel), one pixel wide.
    const Case cases[] = {
        {"port, no smoothing", false, false, false, {0, 0}, 7, 1},
        {"port less the origin", false, false, false, {3, 0}, 4, 1},
        {"subpixel matrix, shifted 2 px", true, true, false, {0, 0}, 10, 1},
        {"subpixel matrix less 4 x origin", true, true, false, {1, 0}, 9, 1},
        {"stroke matrix widens only", false, false, true, {0, 0}, 6, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bits(kSize * kSize * 4);
        RasterTarget target;
        target.format = kRasterFormat32;
        target.bits = bits.data();
        target.width = kSize;
        target.height = kSize;
        target.rowBytes = kSize * 4;
        auto s = RasterSurface::Create(target, nullptr, &c.origin, c.smooth, false);
        ASSERT_TRUE(s);
        const double port[6] = {1 / 32.0, 0, 0, 1 / 32.0, 0, 0};
        const double subpixels[6] = {4 / 32.0, 0, 0, 4 / 32.0, 8, 0};
        const double wide[6] = {4 / 32.0, 0, 0, 4 / 32.0, 0, 0};
        s->SetMatrices(port, c.strokeMatrix ? wide : nullptr, c.portSpace ? subpixels : nullptr, ColorTransform{});
        s->Erase(RasterRgba(255, 255, 255));
        s->NextElement();
        s->SetLineCap(kRasterCapButt);
        // Without smoothing the point rounds to pixel 8 and the one-pixel
        // line is a hairline, drawn on the column left of a downward line.
        StrokeSpec stroke{RasterRgba(0, 0, 0), 32, 0};
        const int32_t x = 8 * 32 + 8;  // 8.25 px
        ASSERT_TRUE(s->BeginStroke(&stroke, RasterPoint{x, 2 * 32}));
        s->StrokeLineTo(RasterPoint{x, 30 * 32});
        s->EndStroke();
        ASSERT_EQ(s->Render(), 0);
        int first = -1, count = 0;
        for (int px = 0; px < kSize; ++px)
            if (bits[static_cast<size_t>(16 * kSize + px) * 4] < 128) {
                if (first < 0)
                    first = px;
                ++count;
            }
        EXPECT_EQ(first, c.column);
        EXPECT_EQ(count, c.width);
    }
}

}  // namespace
}  // namespace raster_surface_matrices_test
}  // namespace iw

namespace iw {
namespace raster_surface_matrices_test {
namespace {

TEST(RasterSurfaceMatricesTest, ResetDropsWhatWasDrawnAndKeepsTheTarget) {
    std::vector<uint8_t> bits(kSize * kSize * 4, 0x55);
    RasterTarget target;
    target.format = kRasterFormat32;
    target.bits = bits.data();
    target.width = kSize;
    target.height = kSize;
    target.rowBytes = kSize * 4;
    auto s = RasterSurface::Create(target, nullptr, nullptr, true, false);
    ASSERT_TRUE(s);
    s->NextElement();
    s->BeginClip();
    PaintSpec black{RasterRgba(0, 0, 0)};
    ASSERT_TRUE(s->BeginFill(&black, nullptr, RasterPoint{0, 0}, kRasterNonZero));
    s->FillLineTo(RasterPoint{20 * 32, 0});
    s->FillLineTo(RasterPoint{20 * 32, 20 * 32});
    s->FillLineTo(RasterPoint{0, 0});
    ASSERT_NE(s->NewBitmapSource(), nullptr);
    ASSERT_GT(s->PendingEdges(), 0);
    s->Reset();
    EXPECT_EQ(s->PendingEdges(), 0);
    EXPECT_EQ(s->PaintCount(), 0);
    EXPECT_EQ(s->Sequence(), 0);
    EXPECT_EQ(s->ClipMarker(), 0);
    // Nothing left to draw: the target keeps its pixels, and the surface
    // still draws what comes after.
    ASSERT_EQ(s->Render(), 0);
    EXPECT_EQ(bits, std::vector<uint8_t>(kSize * kSize * 4, 0x55));
    s->NextElement();
    ASSERT_TRUE(s->BeginFill(&black, nullptr, RasterPoint{0, 0}, kRasterNonZero));
    s->FillLineTo(RasterPoint{kSize * 32, 0});
    s->FillLineTo(RasterPoint{kSize * 32, kSize * 32});
    s->FillLineTo(RasterPoint{0, kSize * 32});
    s->FillLineTo(RasterPoint{0, 0});
    ASSERT_EQ(s->Render(), 0);
    EXPECT_EQ(bits[(16 * kSize + 16) * 4], 0);
}

}  // namespace
}  // namespace raster_surface_matrices_test
}  // namespace iw
