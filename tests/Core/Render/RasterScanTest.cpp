#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "Core/Render/RasterScan.h"
#include "Core/Render/RasterSurface.h"

namespace iw {
namespace rasterscan_test {
namespace {

struct Pt {
    double x, y;
};
using Poly = std::vector<Pt>;

RasterPoint In(Pt p) {
    return RasterPoint{static_cast<int32_t>(std::lround(p.x * 32)), static_cast<int32_t>(std::lround(p.y * 32))};
}

// A target and its pixels.
struct Canvas {
    RasterTarget target;
    std::vector<uint8_t> bits;
    RasterPalette palette;
    Canvas(int32_t w, int32_t h, int32_t format = kRasterFormat32Alpha) {
        static const int bitsPer[] = {1, 2, 4, 8, 16, 16, 24, 32, 32};
        target.format = format;
        target.width = w;
        target.height = h;
        target.rowBytes = ((w * bitsPer[format] + 31) / 32) * 4;
        bits.assign(static_cast<size_t>(target.rowBytes) * h, 0);
        target.bits = bits.data();
        target.palette = &palette;
    }
    WorkPixel At(int32_t x, int32_t y) const {
        WorkPixel p;
        RasterReadRow(target, y, x, x + 1, &p);
        return p;
    }
    std::unique_ptr<RasterSurface> Surface(bool smooth = true, uint32_t erase = 0xFFFFFFFFu) {
        int32_t error = 0;
        auto s = RasterSurface::Create(target, nullptr, nullptr, smooth, false, &error);
        EXPECT_EQ(error, 0);
        if (s)
            s->Erase(erase);
        return s;
    }
    // Sum of alpha over all pixels, in pixels.
    double CoveredArea() const {
        double sum = 0;
        for (int32_t y = 0; y < target.height; ++y)
            for (int32_t x = 0; x < target.width; ++x)
                sum += At(x, y).alpha / 255.0;
        return sum;
    }
};

PaintSpec Solid(uint32_t colour) {
    PaintSpec s;
    s.colour = colour;
    return s;
}

void Fill(RasterSurface& s, const std::vector<Poly>& polys, const PaintSpec& paint, int32_t kind = kRasterNonZero) {
    ASSERT_FALSE(polys.empty());
    if (!s.BeginFill(&paint, nullptr, In(polys[0][0]), kind))
        return;
    for (const Poly& p : polys) {
        s.MoveTo(In(p[0]));
        for (size_t i = 1; i < p.size(); ++i)
            s.FillLineTo(In(p[i]));
        s.FillLineTo(In(p[0]));
    }
}

Poly Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

constexpr uint32_t kRed = RasterRgba(255, 0, 0);
constexpr uint32_t kBlue = RasterRgba(0, 0, 255);

// --- Scan conversion

TEST(RasterScanTest, EdgesOutsideTheClipOrFlatAreNotRecorded) {
    Canvas c(20, 20);
    auto s = c.Surface();
    const PaintSpec red = Solid(kRed);
    Fill(*s, {Rect(2, -30, 8, -10)}, red);  // wholly above
    Fill(*s, {Rect(2, 30, 8, 40)}, red);    // wholly below
    EXPECT_EQ(s->PendingEdges(), 0);
    Fill(*s, {Rect(2, 2, 8, 8)}, red);
    EXPECT_EQ(s->PendingEdges(), 2);  // the two horizontal sides add none
    EXPECT_EQ(s->Render(), 0);
}

TEST(RasterScanTest, AnEdgeCoversItsRowsUpToButNotIncludingItsLastRow) {
    Canvas c(10, 10, kRasterFormat32);
    auto s = c.Surface(false, RasterRgba(255, 255, 255));
    Fill(*s, {Rect(1, 2, 5, 5)}, Solid(kRed));
    ASSERT_EQ(s->Render(), 0);
    for (int32_t y = 0; y < 10; ++y)
        EXPECT_EQ(c.At(3, y).red == 255 && c.At(3, y).green == 0, y >= 2 && y < 5) << y;
}

// Without smoothing a row's span runs from the left side's crossing at the
// row's centre to the right side's, each rounded to the nearest pixel and
// an exact half down (a pixel centre on a left side is inside, on a right
// side outside). Seeded quadrilaterals with slopes that put crossings on
// exact halves (dx = dy, dx = dy / 2, ...) and long, steep and shallow
// sides, checked against the crossings computed exactly from the corners.
TEST(RasterScanTest, EachRowSpansFromItsSidesExactCrossingsRounded) {
    constexpr int32_t kW = 400, kH = 300;
    std::mt19937 rng(143);
    const auto pick = [&rng](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % uint32_t(hi - lo + 1)); };
    // The first pixel right of a crossing: ceil(X - 1/2) for
    // X = x0 + dx (2 (y - y0) + 1) / (2 dy), in integers.
    const auto first = [](int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t y) {
        const int64_t den = 2 * (y1 - y0);
        const int64_t num = 2 * (x0 * den + (x1 - x0) * (2 * (y - y0) + 1)) - den;  // 2X - 1 over den
        const int64_t d = 2 * den;
        return num >= 0 ? (num + d - 1) / d : -((-num) / d);
    };
    int halves = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const int32_t top = pick(0, 40), bottom = pick(top + 20, kH - 1);
        const int32_t h = bottom - top;
        const int32_t xl0 = pick(0, 150);
        // Left sides of slope 1, 1/2 or 2 every third trial, else any.
        int32_t xl1 = trial % 3 == 0 ? xl0 + h * (trial % 2 ? 1 : -1) / (1 + trial % 4 / 2) : pick(0, 150);
        xl1 = std::clamp(xl1, 0, 150);
        const int32_t xr0 = pick(200, kW - 1), xr1 = trial % 5 == 0 ? xr0 - h / 2 : pick(200, kW - 1);
        Canvas c(kW, kH, kRasterFormat32);
        auto s = c.Surface(false, RasterRgba(255, 255, 255));
        Fill(*s, {Poly{{double(xl0), double(top)}, {double(xr0), double(top)}, {double(xr1), double(bottom)},
                       {double(xl1), double(bottom)}}},
             Solid(kRed));
        ASSERT_EQ(s->Render(), 0);
        for (int32_t y = top; y < bottom; ++y) {
            const int64_t from = std::max<int64_t>(0, first(xl0, top, xl1, bottom, y));
            const int64_t to = std::min<int64_t>(kW, first(xr0, top, xr1, bottom, y));
            halves += (2 * (int64_t{xl0} * 2 * h + int64_t{xl1 - xl0} * (2 * (y - top) + 1))) % (4 * h) == 2 * h;
            for (int32_t x = std::max<int32_t>(0, int32_t(from) - 2); x < std::min<int32_t>(kW, int32_t(to) + 2); ++x)
                ASSERT_EQ(c.At(x, y).green == 0, x >= from && x < to)
                    << "trial " << trial << " row " << y << " x " << x << " span " << from << ".." << to;
        }
    }
    EXPECT_GT(halves, 50) << "crossings on exact halves were tried";
}

TEST(RasterScanTest, LaterElementsOfOneColourLieOnTopAsPaintsOfTheirOwn) {
    Canvas c(20, 10);
    auto s = c.Surface();
    const PaintSpec half = Solid(RasterRgba(0, 0, 255, 128));
    // One element: two overlapping figures share a paint, the overlap
    // painted once.
    s->NextElement();
    Fill(*s, {Rect(0, 0, 6, 10)}, half);
    Fill(*s, {Rect(3, 0, 9, 10)}, half);
    EXPECT_EQ(s->PaintCount(), 1);
    // The next element: the same colour is a new paint over the first.
    s->NextElement();
    Fill(*s, {Rect(11, 0, 20, 10)}, half);
    Fill(*s, {Rect(14, 0, 17, 10)}, Solid(RasterRgba(0, 0, 255, 128)));
    EXPECT_EQ(s->PaintCount(), 2);
    s->NextElement();
    Fill(*s, {Rect(15, 0, 16, 10)}, half);
    EXPECT_EQ(s->PaintCount(), 3);
    ASSERT_EQ(s->Render(), 0);
    EXPECT_EQ(c.At(4, 5).alpha, c.At(1, 5).alpha);  // shared paint: no double cover
    EXPECT_GT(c.At(15, 5).alpha, c.At(12, 5).alpha);  // two elements: blended twice
}

TEST(RasterScanTest, AClipGroupShowsItsContentOnlyInsideAndEndsAtEndClip) {
    Canvas c(30, 10);
    auto s = c.Surface();
    s->NextElement();
    s->BeginClip();
    EXPECT_EQ(s->ClipMarker(), 2);
    const PaintSpec any = Solid(kRed);
    Fill(*s, {Rect(2, 0, 6, 10)}, any);
    Fill(*s, {Rect(10, 0, 14, 10)}, any);
    const int32_t paintsOfClip = s->PaintCount();
    s->EndClipPath();
    EXPECT_EQ(s->ClipMarker(), 1);
    EXPECT_EQ(paintsOfClip, 1);  // one clip paint for the level
    s->NextElement();
    Fill(*s, {Rect(0, 0, 30, 10)}, Solid(kBlue));
    s->EndClip();
    EXPECT_EQ(s->ClipMarker(), 3);
    s->ClearClipState();
    s->NextElement();
    Fill(*s, {Rect(20, 0, 25, 10)}, Solid(kBlue));
    ASSERT_EQ(s->Render(), 0);
    for (int32_t x = 0; x < 30; ++x) {
        const bool inside = (x >= 2 && x < 6) || (x >= 10 && x < 14) || (x >= 20 && x < 25);
        EXPECT_EQ(c.At(x, 5).alpha, inside ? 255 : 0) << x;
        if (inside) {
            EXPECT_EQ(c.At(x, 5).blue, 255) << x;
        }
    }
}

TEST(RasterScanTest, AClipWithoutFiguresHidesItsContent) {
    Canvas c(10, 10);
    auto s = c.Surface();
    s->BeginClip();
    s->EndClipPath();
    s->NextElement();
    Fill(*s, {Rect(0, 0, 10, 10)}, Solid(kBlue));
    s->EndClip();
    s->ClearClipState();
    ASSERT_EQ(s->Render(), 0);
    EXPECT_DOUBLE_EQ(c.CoveredArea(), 0.0);
}

TEST(RasterScanTest, PartialCoverageAveragesTheSubsamples) {
    struct Case {
        double left;
        int expectAlpha;
    };
    // A vertical edge at a quarter pixel: the pixel is 3/4 or 1/4 covered.
    for (const Case& k : {Case{1.25, 191}, Case{1.75, 63}}) {
        Canvas c(4, 2);
        auto s = c.Surface();
        Fill(*s, {Rect(k.left, 0, 4, 2)}, Solid(kRed));
        ASSERT_EQ(s->Render(), 0);
        EXPECT_NEAR(c.At(1, 0).alpha, k.expectAlpha, 1) << k.left;
        EXPECT_EQ(c.At(2, 0).alpha, 255);
        EXPECT_EQ(c.At(0, 0).alpha, 0);
    }
    // Two opaque colours on different subrows of one pixel average.
    Canvas c(2, 2);
    auto s = c.Surface();
    s->NextElement();
    Fill(*s, {Rect(0, 0, 2, 0.5)}, Solid(kRed));
    s->NextElement();
    Fill(*s, {Rect(0, 0.5, 2, 1)}, Solid(kBlue));
    ASSERT_EQ(s->Render(), 0);
    const WorkPixel p = c.At(0, 0);
    EXPECT_EQ(p.alpha, 255);
    EXPECT_NEAR(p.red, 127, 1);
    EXPECT_NEAR(p.blue, 127, 1);
}

TEST(RasterScanTest, EraseWithAllOnesLeavesTransparentWhite) {
    Canvas c(6, 6, kRasterFormat32);
    auto s = c.Surface(true, 0xFFFFFFFFu);
    Fill(*s, {Rect(1, 1, 3, 3)}, Solid(kRed));
    ASSERT_EQ(s->Render(), 0);
    const WorkPixel untouched = c.At(5, 5);
    EXPECT_EQ(untouched, (WorkPixel{255, 255, 255, 0}));
    EXPECT_EQ(c.At(2, 2), (WorkPixel{0, 0, 255, 255}));
    // Another colour is written opaque and kept as the background.
    Canvas d(4, 4, kRasterFormat32);
    auto t = d.Surface(true, RasterRgba(0, 255, 0));
    Fill(*t, {Rect(0, 0, 4, 4)}, Solid(RasterRgba(255, 0, 0, 128)));
    ASSERT_EQ(t->Render(), 0);
    EXPECT_EQ(d.At(1, 1).alpha, 255);
    EXPECT_NEAR(d.At(1, 1).red, 128, 2);
    EXPECT_NEAR(d.At(1, 1).green, 127, 2);
}

// --- Figures and strokes

double RowAlpha(const Canvas& c, int32_t y) {
    double sum = 0;
    for (int32_t x = 5; x < 15; ++x)
        sum += c.At(x, y).alpha;
    return sum / 10;
}

TEST(RasterScanTest, ThinAxisLinesSitOnThePixelGrid) {
    // A one-pixel line at y = 5.3 fills row 5 alone; a two-pixel line at
    // 5.3 moves to the boundary at 5 and fills rows 4 and 5.
    struct Case {
        int32_t widthPixels;
        std::vector<int32_t> full;
    };
    for (const Case& k : {Case{1, {5}}, Case{2, {4, 5}}, Case{3, {4, 5, 6}}}) {
        Canvas c(20, 12);
        auto s = c.Surface();
        StrokeSpec stroke{kRed, k.widthPixels * 32, 0};
        ASSERT_TRUE(s->BeginStroke(&stroke, In({2, 5.3})));
        s->StrokeLineTo(In({18, 5.3}));
        s->EndStroke();
        ASSERT_EQ(s->Render(), 0);
        for (int32_t y = 0; y < 12; ++y) {
            const bool full = std::find(k.full.begin(), k.full.end(), y) != k.full.end();
            EXPECT_EQ(RowAlpha(c, y), full ? 255.0 : 0.0) << "width " << k.widthPixels << " row " << y;
        }
    }
}

TEST(RasterScanTest, CurvesAreSplitAtTheirExtremumUnlessItIsWithinTwoSubpixels) {
    Canvas c(40, 40);
    auto s = c.Surface();
    const PaintSpec red = Solid(kRed);
    s->BeginFill(&red, nullptr, {}, kRasterNonZero);
    // Control point 2 subpixels above the start: pulled onto it, one edge.
    EXPECT_TRUE(s->AddCurve(RasterCurve{40, 40, 60, 38, 80, 100, false}));
    EXPECT_EQ(s->PendingEdges(), 1);
    // 3 subpixels above: split into two monotone halves.
    EXPECT_TRUE(s->AddCurve(RasterCurve{40, 40, 60, 37, 80, 41, false}));
    EXPECT_EQ(s->PendingEdges(), 3);
}

TEST(RasterScanTest, AFigureReachingFarOffKeepsItsWinding) {
    // Its left side lies 40000 pixels out, far past the edges' range.
    Canvas c(20, 10);
    auto s = c.Surface();
    Fill(*s, {Rect(-40000, 2, 10, 8)}, Solid(kRed));
    Fill(*s, {{{-50000, 0}, {15, 0}, {15, 1}}}, Solid(kBlue));
    ASSERT_EQ(s->Render(), 0);
    for (int32_t x = 0; x < 20; ++x)
        EXPECT_EQ(c.At(x, 5).alpha, x < 10 ? 255 : 0) << x;
}

TEST(RasterScanTest, AZeroLengthStrokeFollowsItsCap) {
    struct Case {
        int32_t cap;
        double area;
    };
    const double w = 6;  // pixels
    for (const Case& k : {Case{kRasterCapRound, std::numbers::pi * 9}, Case{kRasterCapButt, 0},
                          Case{kRasterCapSquare, w * w}}) {
        Canvas c(20, 20);
        auto s = c.Surface();
        s->SetLineCap(k.cap);
        StrokeSpec stroke{kRed, static_cast<int32_t>(w * 32), 0};
        s->BeginStroke(&stroke, In({10, 10}));
        s->StrokeLineTo(In({10, 10}));
        s->EndStroke();
        ASSERT_EQ(s->Render(), 0);
        EXPECT_NEAR(c.CoveredArea(), k.area, 0.04 * k.area + 0.01) << "cap " << k.cap;
    }
}

TEST(RasterScanTest, MiterJoinsDrawAsRoundJoins) {
    auto draw = [](int32_t join) {
        Canvas c(40, 40);
        auto s = c.Surface();
        s->SetLineJoin(join);
        StrokeSpec stroke{kRed, 8 * 32, 0};
        s->BeginStroke(&stroke, In({5, 30}));
        s->StrokeLineTo(In({20, 8}));
        s->StrokeLineTo(In({35, 30}));
        s->EndStroke();
        EXPECT_EQ(s->Render(), 0);
        return c.bits;
    };
    EXPECT_EQ(draw(0), draw(1));         // miter = round
    EXPECT_NE(draw(0), draw(kRasterJoinBevel));
}

// --- Paints

PaintSpec Gradient(uint8_t flags, std::vector<std::pair<uint8_t, uint32_t>> stops) {
    // Gradient space to input units: 32768 gradient units over 64 pixels
    // (2048 input units), centred at (32, 4) pixels.
    PaintSpec g;
    g.colour = stops.front().second;
    g.flags = flags;
    g.stopCount = static_cast<uint8_t>(stops.size());
    for (size_t i = 0; i < stops.size(); ++i) {
        g.stopPositions[i] = stops[i].first;
        g.stopColours[i] = stops[i].second;
    }
    const double m[6] = {2048.0 / 32768.0, 0, 0, 2048.0 / 32768.0, 32 * 32, 4 * 32};
    std::copy(m, m + 6, g.matrix);
    return g;
}

TEST(RasterScanTest, GradientRampsRunFromTheirFirstToTheirLastStop) {
    {
        // One stop: flat.
        Canvas c(80, 8);
        auto s = c.Surface();
        Fill(*s, {Rect(0, 0, 80, 8)}, Gradient(kPaintGradient, {{128, kRed}}));
        ASSERT_EQ(s->Render(), 0);
        for (int32_t x = 0; x < 80; x += 7)
            EXPECT_EQ(c.At(x, 4), (WorkPixel{0, 0, 255, 255})) << x;
    }
    {
        // Stops at 0 and 255: the ramp's end beyond the last stop is the
        // last stop's colour; its middle a mix.
        Canvas c(80, 8);
        auto s = c.Surface();
        Fill(*s, {Rect(0, 0, 80, 8)}, Gradient(kPaintGradient, {{0, kRed}, {255, kBlue}}));
        ASSERT_EQ(s->Render(), 0);
        // The ramp spans pixels 0 to 64; past it entry 256.
        EXPECT_EQ(c.At(70, 4), (WorkPixel{255, 0, 0, 255}));
        EXPECT_GE(c.At(0, 4).red, 250);
        EXPECT_NEAR(c.At(32, 4).red, 127, 3);
    }
    {
        // Radial: the centre takes entry 0, 32 pixels out (16384) entry 256.
        Canvas c(80, 8);
        auto s = c.Surface();
        Fill(*s, {Rect(0, 0, 80, 8)}, Gradient(kPaintRadial, {{0, kRed}, {255, kBlue}}));
        ASSERT_EQ(s->Render(), 0);
        EXPECT_GE(c.At(32, 4).red, 240);
        EXPECT_EQ(c.At(75, 4), (WorkPixel{255, 0, 0, 255}));
        EXPECT_EQ(c.At(66, 0), (WorkPixel{255, 0, 0, 255}));
        EXPECT_GT(c.At(16, 4).blue, 100);
    }
}

TEST(RasterScanTest, AnInvertPaintOfMidGreyMixesWithALighterGrey) {
    Canvas c(8, 8, kRasterFormat32);
    auto s = c.Surface(true, RasterRgba(0, 0, 0));
    PaintSpec grey = Solid(RasterRgba(128, 128, 128));
    grey.transferMode = 2;
    Fill(*s, {Rect(0, 0, 8, 8)}, grey);
    ASSERT_EQ(s->Render(), 0);
    int32_t low = 255, high = 0;
    for (int32_t x = 0; x < 4; ++x) {
        low = std::min<int32_t>(low, c.At(x, 0).red);
        high = std::max<int32_t>(high, c.At(x, 0).red);
    }
    EXPECT_EQ(low, 128);
    EXPECT_GE(high, 128 + 50);
}

// --- Formats and dithering

TEST(RasterScanTest, QuantisersSaturateAtTheirTopLevel) {
    // Ordered dither 15 at row 0, column 6 on red 255: index 15, not 0.
    Canvas c(8, 1, kRasterFormat8Bit);
    c.palette.count = 16;
    for (int i = 0; i < 16; ++i)
        c.palette.entries[i] = 0xFF000000u | static_cast<uint32_t>(i * 17) << 16;
    BuildRasterInverseTable(c.palette);
    std::vector<WorkPixel> row(8, WorkPixel{0, 0, 255, 255});
    RasterWriteRow(c.target, 0, 0, 8, row.data(), 1);
    EXPECT_EQ(c.bits[6], 15);
    // 5-6-5: green 250 plus half of dither 7 is 63 at most.
    Canvas d(4, 1, kRasterFormat565);
    std::vector<WorkPixel> green(4, WorkPixel{0, 250, 0, 255});
    RasterWriteRow(d.target, 0, 0, 4, green.data(), 1);
    EXPECT_EQ(((d.bits[0] | d.bits[1] << 8) >> 5) & 63, 63);
}

TEST(RasterScanTest, APackedSpanChangesExactlyItsBits) {
    Canvas c(40, 1, kRasterFormat1Bit);
    c.palette.count = 2;
    c.palette.entries[0] = 0xFF000000u;
    c.palette.entries[1] = 0xFFFFFFFFu;
    BuildRasterInverseTable(c.palette);
    std::fill(c.bits.begin(), c.bits.end(), 0xA5);
    const std::vector<uint8_t> before = c.bits;
    std::vector<WorkPixel> white(26, WorkPixel{255, 255, 255, 255});
    RasterWriteRow(c.target, 0, 3, 29, white.data(), 0);
    for (int32_t x = 0; x < 40; ++x) {
        const int bit = (c.bits[x >> 3] >> (7 - (x & 7))) & 1;
        const int old = (before[x >> 3] >> (7 - (x & 7))) & 1;
        EXPECT_EQ(bit, x >= 3 && x < 29 ? 1 : old) << x;
    }
}

// The span fillers of the direct formats write the bytes of the per-pixel
// writer: seeded rows of runs and single pixels, every direct format, with
// and without dither, at several rows and first-pixel offsets; and whole
// scenes rendered both ways.
TEST(RasterScanTest, SpanFillersWriteThePerPixelWritersBytes) {
    std::mt19937 rng(1123);
    std::uniform_int_distribution<int> byte(0, 255), runLength(1, 40);
    for (int32_t format : {kRasterFormat555, kRasterFormat565, kRasterFormat24, kRasterFormat32, kRasterFormat32Alpha})
        for (int32_t dither : {0, 1})
            for (int32_t firstPixel : {0, 3}) {
                SCOPED_TRACE(testing::Message() << "format " << format << " dither " << dither << " first " << firstPixel);
                std::vector<WorkPixel> in;
                while (in.size() < 300) {
                    const WorkPixel w{static_cast<uint16_t>(byte(rng)), static_cast<uint16_t>(byte(rng)),
                                      static_cast<uint16_t>(byte(rng)), static_cast<uint16_t>(byte(rng))};
                    in.insert(in.end(), static_cast<size_t>(runLength(rng)), w);
                }
                Canvas fast(320, 6, format), plain(320, 6, format);
                fast.target.firstPixel = plain.target.firstPixel = firstPixel;
                for (int32_t row = 0; row < 6; ++row) {
                    UseRasterSpanFillers(true);
                    RasterWriteRow(fast.target, row, 5, 305, in.data(), dither);
                    UseRasterSpanFillers(false);
                    RasterWriteRow(plain.target, row, 5, 305, in.data(), dither);
                }
                UseRasterSpanFillers(true);
                EXPECT_EQ(fast.bits, plain.bits);
            }
    for (int32_t format : {kRasterFormat565, kRasterFormat32}) {
        std::vector<uint8_t> results[2];
        for (int pass = 0; pass < 2; ++pass) {
            UseRasterSpanFillers(pass == 0);
            Canvas c(96, 64, format);
            auto s = c.Surface(true, RasterRgba(255, 255, 255));
            std::mt19937 scene(77);
            std::uniform_real_distribution<double> coord(-8, 104);
            for (int k = 0; k < 12; ++k) {
                s->NextElement();
                Fill(*s, {{{coord(scene), coord(scene)}, {coord(scene), coord(scene)}, {coord(scene), coord(scene)}}},
                     Solid(RasterRgba(static_cast<uint8_t>(scene()), static_cast<uint8_t>(scene()),
                                      static_cast<uint8_t>(scene()), k % 3 ? 255 : 128)));
            }
            ASSERT_EQ(s->Render(), 0);
            results[pass] = c.bits;
        }
        UseRasterSpanFillers(true);
        EXPECT_EQ(results[0], results[1]) << format;
    }
}

TEST(RasterScanTest, ErrorDiffusionOfExactPaletteColoursLeavesNoError) {
    Canvas c(16, 3, kRasterFormat8Bit);
    c.palette.count = 3;
    c.palette.entries[0] = 0xFF000000u;
    c.palette.entries[1] = 0xFF336699u;
    c.palette.entries[2] = 0xFFFFFFFFu;
    BuildRasterInverseTable(c.palette);
    std::vector<int32_t> errors(1 + 2 * (16 + 2) * 3, 0);
    errors[0] = INT32_MIN;
    std::vector<WorkPixel> row(16, WorkPixel{0x99, 0x66, 0x33, 255});
    for (int32_t y = 0; y < 3; ++y)
        RasterWriteRow(c.target, y, 0, 16, row.data(), 2, errors.data());
    for (uint8_t b : c.bits)
        EXPECT_EQ(b, 1);
}

// The same scene into every format reads back as the 32-bit rendering
// within the format's quantisation.
TEST(RasterScanTest, EveryFormatHoldsTheSceneWithinItsQuantisation) {
    auto scene = [](RasterSurface& s) {
        s.NextElement();
        Fill(s, {Rect(0, 0, 48, 32)}, Solid(RasterRgba(240, 240, 240)));
        s.NextElement();
        Fill(s, {{{4, 4}, {40, 8}, {20, 28}}}, Solid(RasterRgba(200, 30, 60)));
        s.NextElement();
        Fill(s, {Rect(10.3, 12.6, 44.2, 30.1)}, Solid(RasterRgba(20, 90, 220, 160)));
        s.NextElement();
        Fill(s, {Rect(2, 20, 46, 31)}, Gradient(kPaintGradient, {{0, RasterRgba(0, 0, 0)}, {255, RasterRgba(255, 255, 0)}}));
    };
    Canvas reference(48, 32, kRasterFormat32);
    {
        auto s = reference.Surface(true, RasterRgba(255, 255, 255));
        scene(*s);
        ASSERT_EQ(s->Render(), 0);
    }
    struct Case {
        int32_t format;
        double meanTolerance;  // mean absolute difference per channel
    };
    for (const Case& k : {Case{0, 128}, Case{1, 64}, Case{2, 48}, Case{3, 28}, Case{4, 8}, Case{5, 8}, Case{6, 0},
                          Case{7, 0}, Case{8, 0}}) {
        Canvas c(48, 32, k.format);
        // Palettes: grey levels for the small formats, a 6 x 6 x 6 cube.
        if (k.format <= 2) {
            const int n = 1 << (1 << k.format);
            c.palette.count = n;
            for (int i = 0; i < n; ++i) {
                const uint32_t v = static_cast<uint32_t>(i * 255 / (n - 1));
                c.palette.entries[i] = 0xFF000000u | v << 16 | v << 8 | v;
            }
        } else if (k.format == 3) {
            c.palette.count = 216;
            for (int i = 0; i < 216; ++i)
                c.palette.entries[i] = 0xFF000000u | static_cast<uint32_t>(i / 36 * 51) << 16 |
                                       static_cast<uint32_t>(i / 6 % 6 * 51) << 8 | static_cast<uint32_t>(i % 6 * 51);
        }
        BuildRasterInverseTable(c.palette);
        auto s = c.Surface(true, RasterRgba(255, 255, 255));
        ASSERT_TRUE(s);
        scene(*s);
        ASSERT_EQ(s->Render(), 0);
        double diff = 0;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 48; ++x) {
                const WorkPixel a = reference.At(x, y), b = c.At(x, y);
                diff += std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
            }
        diff /= 48.0 * 32 * 3;
        EXPECT_LE(diff, k.meanTolerance) << "format " << k.format;
    }
}

// --- Failures are reported, not drawn as an incomplete picture

TEST(RasterScanTest, AnExhaustedPoolOrADeepClipFailsTheRender) {
    {
        SetRasterPoolLimitForTesting(3);
        Canvas c(10, 10);
        auto s = c.Surface();
        Fill(*s, {{{1, 1}, {9, 2}, {8, 9}, {2, 8}}}, Solid(kRed));
        EXPECT_EQ(s->Render(), kRasterRenderFailed);
        SetRasterPoolLimitForTesting(0);
    }
    for (int32_t depth : {92, 93, 200}) {
        Canvas c(10, 10);
        auto s = c.Surface();
        for (int32_t i = 0; i < depth; ++i) {
            s->NextElement();
            s->BeginClip();
            Fill(*s, {Rect(0, 0, 10, 10)}, Solid(kRed));
            s->EndClipPath();
        }
        s->NextElement();
        Fill(*s, {Rect(2, 2, 8, 8)}, Solid(kBlue));
        for (int32_t i = 0; i < depth; ++i) {
            s->EndClip();
            s->ClearClipState();
        }
        s->NextElement();
        Fill(*s, {Rect(0, 0, 1, 1)}, Solid(kBlue));
        const int32_t result = s->Render();
        EXPECT_EQ(result, depth <= 92 ? 0 : kRasterRenderFailed) << depth;
        if (result == 0) {
            EXPECT_EQ(c.At(5, 5).blue, 255);
        }
        EXPECT_EQ(c.At(0, 0).blue, 255) << depth;  // the clip stack unwound
    }
}

TEST(RasterScanTest, ASmoothTargetPastTheCoordinateRangeIsRefused) {
    std::vector<uint8_t> bits(8);
    RasterTarget t;
    t.format = kRasterFormat32;
    t.bits = bits.data();
    t.rowBytes = 4 * 8001;
    t.width = 8001;
    t.height = 1;
    int32_t error = 0;
    EXPECT_EQ(RasterSurface::Create(t, nullptr, nullptr, true, false, &error), nullptr);
    EXPECT_EQ(error, kRasterRenderFailed);
    t.width = 8000;
    t.rowBytes = 4 * 8000;
    // A plain surface (one subpixel a pixel) is fine at that width.
    std::vector<uint8_t> big(static_cast<size_t>(4) * 8001);
    t.bits = big.data();
    t.width = 8001;
    t.rowBytes = 4 * 8001;
    EXPECT_NE(RasterSurface::Create(t, nullptr, nullptr, false, false, &error), nullptr);
    EXPECT_EQ(error, 0);
}

// Past the range a target is rendered in strips, each with its own edges:
// the pixels around each strip border agree with those of the same scene
// moved by whole pixels into a small target drawn at once (a whole-pixel
// move keeps the subpixel grid). An edge leaving a strip is cut at whole
// subpixels, which may move a subsample row of a pixel (1/4 of it) but no
// more. Wide, tall and bottom-up targets; 32-bit and 1-bit formats.
TEST(RasterScanTest, LargeTargetsRenderInStripsLikeOneSurface) {
    struct Case {
        const char* label;
        int32_t width, height, format;
        bool bottomUp;
    } cases[] = {
        {"wide", 8300, 24, kRasterFormat32Alpha, false},
        {"tall bottom-up", 24, 16100, kRasterFormat32Alpha, true},
        {"wide one-bit", 8300, 24, kRasterFormat1Bit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const bool wide = c.width > c.height;
        // Slanted bands across every border, with fractional edges.
        auto scene = [&](double shift) {
            std::vector<Poly> polys;
            const double length = (wide ? c.width : c.height) - shift;
            for (int k = 0; k < 3; ++k) {
                const double a = -shift + 5.25 + k * 0.3, b = length - 3.5;
                Poly p = {{a, 2.5 + k * 6}, {b, 4.75 + k * 6}, {b, 8.25 + k * 5}, {a, 6.5 + k * 5}};
                if (!wide)
                    for (Pt& q : p)
                        std::swap(q.x, q.y);
                polys.push_back(p);
            }
            return polys;
        };
        auto draw = [&](double shift) {
            return [&, shift](RasterSurface& s) {
                s.Erase(0xFFFFFFFFu);
                Fill(s, scene(shift), Solid(RasterRgba(0, 0, 0)), kRasterEvenOdd);
            };
        };
        Canvas big(c.width, c.height, c.format);
        big.target.bottomUp = c.bottomUp;
        big.palette.count = 2;
        big.palette.entries[0] = 0xFF000000u;
        big.palette.entries[1] = 0xFFFFFFFFu;
        BuildRasterInverseTable(big.palette);
        EXPECT_EQ(RasterStripCount(big.target, true), wide ? 2 : 3);
        ASSERT_EQ(RenderRasterStrips(big.target, true, false, draw(0)), 0);
        for (const int32_t border : {8000, 16000}) {
            if (border >= (wide ? c.width : c.height))
                continue;
            const int32_t from = border - 96;
            Canvas small(wide ? 192 : c.width, wide ? c.height : 192, c.format);
            small.palette = big.palette;
            auto s = small.Surface();
            draw(from)(*s);
            ASSERT_EQ(s->Render(), 0);
            int32_t differing = 0, shaded = 0, worst = 0, inked = 0;
            const int32_t across = wide ? c.height : c.width;
            for (int32_t i = 0; i < 192; ++i)
                for (int32_t j = 0; j < across; ++j) {
                    const WorkPixel want = wide ? small.At(i, j) : small.At(j, i);
                    const WorkPixel got = wide ? big.At(from + i, j) : big.At(j, from + i);
                    differing += !(want == got);
                    worst = std::max(worst, std::abs(int32_t{want.red} - int32_t{got.red}));
                    shaded += want.red > 0 && want.red < 255;
                    inked += got.red < 128;
                }
            EXPECT_GT(inked, 192 * 3) << border;  // the bands reach past the border
            if (c.format == kRasterFormat32Alpha) {
                EXPECT_LE(worst, 64) << border;
                EXPECT_GT(shaded, 100) << border;  // edges stay smoothed past the border
            } else {
                EXPECT_LE(differing, 192 * across / 50) << border;
            }
        }
    }
}

// A figure that reaches past the right end of the range from inside the
// target keeps its visible part: only what lies beside the clip becomes a
// vertical edge.
TEST(RasterScanTest, AFigureLeavingTheRangeInsideTheTargetKeepsItsVisiblePart) {
    auto triangle = [](double shift) { return std::vector<Poly>{{{7900 - shift, 1}, {8100 - shift, 21}, {7900 - shift, 21}}}; };
    Canvas edge(8000, 24);
    auto s = edge.Surface();
    Fill(*s, triangle(0), Solid(RasterRgba(0, 0, 0)));
    ASSERT_EQ(s->Render(), 0);
    Canvas moved(200, 24);
    auto m = moved.Surface();
    Fill(*m, triangle(7800), Solid(RasterRgba(0, 0, 0)));
    ASSERT_EQ(m->Render(), 0);
    int32_t worst = 0;
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 7800; x < 8000; ++x)
            worst = std::max(worst, std::abs(int32_t{edge.At(x, y).alpha} - int32_t{moved.At(x - 7800, y).alpha}));
    EXPECT_LE(worst, 64);
}

// --- Bitmap sources and image paints

// A packed DIB: the 40-byte header, the palette, the rows bottom-up.
std::vector<uint8_t> Dib(int32_t w, int32_t h, int bits, const std::vector<uint32_t>& palette,
                         const std::vector<std::vector<uint8_t>>& rowsTopDown) {
    std::vector<uint8_t> d(40, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(w));
    put32(8, static_cast<uint32_t>(h));
    d[12] = 1;
    d[14] = static_cast<uint8_t>(bits);
    put32(32, static_cast<uint32_t>(palette.size()));
    for (uint32_t e : palette)
        for (int i = 0; i < 4; ++i)
            d.push_back(static_cast<uint8_t>(e >> (8 * i)));
    const size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
    for (int32_t y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row = rowsTopDown[static_cast<size_t>(y)];
        row.resize(stride, 0);
        d.insert(d.end(), row.begin(), row.end());
    }
    return d;
}

TEST(RasterScanTest, BitmapSourcesLoadIntoPremultipliedPixels) {
    {
        // 24 bits become 32 with opaque alpha; rows come out top-down.
        BitmapSource s;
        ASSERT_TRUE(s.LoadDIB(Dib(2, 2, 24, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}).data(),
                              Dib(2, 2, 24, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}).size()));
        EXPECT_EQ(s.depth, 5);
        EXPECT_FALSE(s.hasAlpha);
        const auto p = s.PixelAt(1, 0);
        EXPECT_EQ(p.blue, 4);
        EXPECT_EQ(p.red, 6);
        EXPECT_EQ(p.alpha, 255);
        EXPECT_EQ(s.PixelAt(0, 1).blue, 7);
        // Outside: the nearest border pixel.
        EXPECT_EQ(s.PixelAt(-5, 9).blue, 7);
        EXPECT_EQ(s.PixelAt(9, -5).blue, 4);
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> pixels;  // two BGRA pixels
        bool hasAlpha;
        std::vector<uint8_t> expect;  // the second pixel after loading
    };
    const Case cases[] = {
        {"all opaque", {10, 20, 30, 255, 40, 50, 60, 255}, false, {40, 50, 60, 255}},
        {"straight alpha", {0, 0, 0, 0, 200, 100, 50, 128}, true, {100, 50, 25, 128}},
        {"white backed", {255, 255, 255, 0, 255, 191, 127, 128}, true, {128, 64, 0, 128}},
    };
    for (const Case& k : cases) {
        BitmapSource s;
        const auto dib = Dib(2, 1, 32, {}, {k.pixels});
        ASSERT_TRUE(s.LoadDIB(dib.data(), dib.size())) << k.what;
        EXPECT_EQ(s.hasAlpha, k.hasAlpha) << k.what;
        const auto p = s.PixelAt(1, 0);
        EXPECT_NEAR(p.blue, k.expect[0], 1) << k.what;
        EXPECT_NEAR(p.green, k.expect[1], 1) << k.what;
        EXPECT_NEAR(p.red, k.expect[2], 1) << k.what;
        EXPECT_EQ(p.alpha, k.expect[3]) << k.what;
    }
    // Bilinear half a pixel left of the image: column 0, not darkened.
    BitmapSource s;
    const auto dib = Dib(2, 1, 8, {0xFF808080u, 0xFFFFFFFFu}, {{0, 1}});
    ASSERT_TRUE(s.LoadDIB(dib.data(), dib.size()));
    EXPECT_EQ(s.Bilinear(-0x8000, 0).red, 0x80);
    EXPECT_EQ(s.Bilinear(-0x8000, 0).alpha, 255);
    // Truncated or malformed bitmaps are refused.
    for (size_t cut : {size_t{0}, size_t{39}, dib.size() - 1}) {
        BitmapSource t;
        EXPECT_FALSE(t.LoadDIB(dib.data(), cut)) << cut;
        EXPECT_FALSE(t.HasPixels());
    }
}

// A 4 x 1 image of distinct greys.
std::vector<uint8_t> Ramp4() {
    return Dib(4, 1, 8, {0xFF000000u, 0xFF555555u, 0xFFAAAAAAu, 0xFFFFFFFFu}, {{0, 1, 2, 3}});
}

TEST(RasterScanTest, ImagesAreSmoothedExceptAtOneToOneOrWhenForbidden) {
    const auto dib = Ramp4();
    auto greys = [&](double scale, uint8_t flags) {
        Canvas c(16, 2, kRasterFormat32);
        auto s = c.Surface(true, RasterRgba(0, 0, 255));
        BitmapSource* src = s->NewBitmapSource();
        EXPECT_TRUE(src->LoadDIB(dib.data(), dib.size()));
        s->SetSourceRect(In({0, 0}), In({4 * scale, 1 * scale}));
        s->AddImage(src, flags);
        EXPECT_EQ(s->Render(), 0);
        std::set<int> values;
        for (int32_t x = 0; x < 4 * scale; ++x)
            values.insert(c.At(x, 0).red);
        return values;
    };
    EXPECT_EQ(greys(1, 0), (std::set<int>{0, 0x55, 0xAA, 0xFF}));
    EXPECT_GT(greys(3, 0).size(), 4u);
    EXPECT_EQ(greys(3, kImageNoSmooth), (std::set<int>{0, 0x55, 0xAA, 0xFF}));
}

// The surface's colour transform reaches image paints too: every sample
// through the multipliers and add terms on its straight colour; one that
// lowers alpha lets the background show; two images of one source under
// different transforms stay two paints.
TEST(RasterScanTest, ColourTransformsApplyToImageSamples) {
    const auto dib = Dib(2, 1, 24, {}, {{200, 100, 50, 20, 40, 60}});  // blue, green, red per pixel
    struct Case {
        const char* label;
        ColorTransform transform;
        WorkPixel left, right;  // blue, green, red, alpha
    } cases[] = {
        {"none", {}, {200, 100, 50, 255}, {20, 40, 60, 255}},
        {"red halved, blue plus 40", {1, 256, 0, 128, 0, 256, 0, 256, 40}, {240, 100, 25, 255}, {60, 40, 30, 255}},
        {"half alpha over white", {1, 128, 0, 256, 0, 256, 0, 256, 0}, {227, 177, 152, 255}, {137, 147, 157, 255}},
    };
    for (const Case& c : cases) {
        Canvas canvas(4, 1, kRasterFormat32);
        auto s = canvas.Surface(true, RasterRgba(255, 255, 255));
        s->SetColorTransform(c.transform);
        BitmapSource* src = s->NewBitmapSource();
        ASSERT_TRUE(src->LoadDIB(dib.data(), dib.size()));
        s->SetSourceRect(In({0, 0}), In({2, 1}));
        s->AddImage(src, 0);
        ASSERT_EQ(s->Render(), 0);
        for (const auto& [x, want] : {std::pair{0, c.left}, std::pair{1, c.right}}) {
            const WorkPixel got = canvas.At(x, 0);
            EXPECT_NEAR(got.blue, want.blue, 2) << c.label << " x " << x;
            EXPECT_NEAR(got.green, want.green, 2) << c.label << " x " << x;
            EXPECT_NEAR(got.red, want.red, 2) << c.label << " x " << x;
        }
    }
    // A clear pixel stays clear under an add term on alpha.
    {
        const auto clear = Dib(2, 1, 32, {}, {{0, 0, 0, 0, 20, 40, 60, 255}});
        Canvas canvas(2, 1, kRasterFormat32);
        auto s = canvas.Surface(true, RasterRgba(255, 255, 255));
        s->SetColorTransform(ColorTransform{1, 256, 100, 256, 0, 256, 0, 256, 0});
        BitmapSource* src = s->NewBitmapSource();
        ASSERT_TRUE(src->LoadDIB(clear.data(), clear.size()));
        s->SetSourceRect(In({0, 0}), In({2, 1}));
        s->AddImage(src, 0);
        ASSERT_EQ(s->Render(), 0);
        EXPECT_EQ(canvas.At(0, 0), (WorkPixel{255, 255, 255, 0}));  // the erased transparent white
        EXPECT_EQ(canvas.At(1, 0), (WorkPixel{20, 40, 60, 255}));
    }
    // One source, one element, two transforms: two paints.
    Canvas canvas(4, 1, kRasterFormat32);
    auto s = canvas.Surface(true, RasterRgba(255, 255, 255));
    BitmapSource* src = s->NewBitmapSource();
    ASSERT_TRUE(src->LoadDIB(dib.data(), dib.size()));
    PaintSpec image;
    image.colour = RasterRgba(0, 0, 0);
    image.flags = kPaintImage | kImageClamp;
    image.image = src;
    const double m[6] = {32, 0, 0, 32, 0, 0};
    std::copy(m, m + 6, image.matrix);
    RasterPaint* first = s->FindPaint(image);
    s->SetColorTransform(ColorTransform{1, 256, 0, 0, 0, 256, 0, 256, 0});
    EXPECT_NE(s->FindPaint(image), first);
}

// Direct image copies write the pixels the general path (sampler, work
// pixels, row writer) writes: seeded opaque images of 8, 16 (5-5-5) and 32
// bits, unsmoothed, at 1:1, moved by fractions, enlarged, reduced, mirrored
// and tiled, under a partly covering figure, into every target that has a
// direct-copy row. 32-bit targets take an 8-bit source's palette colour with
// alpha 0, so there only blue, green and red are compared (and alpha 0 shows
// that the copy ran); 16-bit targets are compared undithered, as a copy
// takes the top bits.
TEST(RasterScanTest, DirectImageCopiesWriteTheGeneralPathsPixels) {
    std::mt19937 rng(143);
    std::uniform_int_distribution<int> byte(0, 255);
    constexpr int32_t kW = 13, kH = 9;
    std::vector<uint32_t> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(0xFF000000u | static_cast<uint32_t>(byte(rng)) << 16 | static_cast<uint32_t>(byte(rng)) << 8 |
                          static_cast<uint32_t>(byte(rng)));
    auto image = [&](int bits) {
        std::vector<std::vector<uint8_t>> rows(kH);
        for (auto& row : rows)
            for (int32_t x = 0; x < kW * bits / 8; ++x)
                row.push_back(static_cast<uint8_t>(bits == 16 && x % 2 ? byte(rng) & 0x7F : bits == 32 && x % 4 == 3 ? 255 : byte(rng)));
        return Dib(kW, kH, bits, bits == 8 ? palette : std::vector<uint32_t>{}, rows);
    };
    struct Placement {
        const char* label;
        double m[6];  // image pixels to target pixels
        uint8_t flags;
    } placements[] = {
        {"1:1", {1, 0, 0, 1, 3, 2}, kImageClamp},
        {"moved by fractions", {1, 0, 0, 1, 2.375, 1.625}, kImageClamp},
        {"enlarged", {2.3, 0, 0, 1.7, 1, 0.5}, kImageClamp},
        {"reduced", {0.6, 0, 0, 0.45, 0.25, 1}, kImageClamp},
        {"mirrored", {-1.5, 0, 0, 1.25, 30, 0}, kImageClamp},
        {"tiled", {1.25, 0, 0, 0.75, -4, -3}, 0},
    };
    struct Target {
        int32_t format;
        int32_t dither;
    } targets[] = {{kRasterFormat8Bit, 0}, {kRasterFormat8Bit, 1}, {kRasterFormat555, 0}, {kRasterFormat565, 0},
                   {kRasterFormat32, 1}};
    for (int bits : {8, 16, 32}) {
        const auto dib = image(bits);
        for (const Placement& place : placements)
            for (const Target& target : targets) {
                auto draw = [&](bool direct) {
                    const bool was = UseDirectImageCopies(direct);
                    auto canvas = std::make_unique<Canvas>(40, 24, target.format);
                    if (target.format == kRasterFormat8Bit) {
                        canvas->palette.count = 216;
                        for (int i = 0; i < 216; ++i)
                            canvas->palette.entries[i] = 0xFF000000u | static_cast<uint32_t>(i / 36 * 51) << 16 |
                                                         static_cast<uint32_t>(i / 6 % 6 * 51) << 8 |
                                                         static_cast<uint32_t>(i % 6 * 51);
                        BuildRasterInverseTable(canvas->palette);
                    }
                    auto s = canvas->Surface(true, RasterRgba(250, 250, 250));
                    s->SetDitherMode(target.dither);
                    BitmapSource* src = s->NewBitmapSource();
                    EXPECT_TRUE(src->LoadDIB(dib.data(), dib.size()));
                    PaintSpec paint;
                    paint.colour = RasterRgba(0, 0, 0);
                    paint.flags = static_cast<uint8_t>(kPaintImage | kImageNoSmooth | place.flags);
                    paint.image = src;
                    for (int i = 0; i < 6; ++i)
                        paint.matrix[i] = place.m[i] * 32;
                    s->NextElement();
                    Fill(*s, {{{1.5, 0.75}, {37.25, 2.5}, {35.5, 22.25}, {2.75, 20.5}}}, paint);
                    EXPECT_EQ(s->Render(), 0);
                    UseDirectImageCopies(was);
                    return canvas;
                };
                const auto direct = draw(true), general = draw(false);
                int differing = 0, clearAlpha = 0;
                for (int32_t y = 0; y < 24; ++y)
                    for (int32_t x = 0; x < 40; ++x) {
                        WorkPixel a = direct->At(x, y), b = general->At(x, y);
                        clearAlpha += a.alpha == 0;
                        if (target.format == kRasterFormat32)
                            a.alpha = b.alpha = 0;
                        differing += !(a == b);
                    }
                EXPECT_EQ(differing, 0) << bits << " bits, " << place.label << ", format " << target.format;
                if (bits == 8 && target.format == kRasterFormat32) {
                    EXPECT_GT(clearAlpha, 300) << place.label;
                }
            }
    }
}

// Transfer modes reach image and gradient paints too, sample by sample:
// lighten takes every channel half way to white, invert turns the pixels
// of its 4 x 4 pattern to the inverse colour and leaves the others; both
// are opaque over what lies under them.
TEST(RasterScanTest, TransferModesApplyToImageAndGradientSamples) {
    const auto dib = Dib(1, 1, 24, {}, {{40, 90, 200}});  // blue, green, red
    PaintSpec flat = Gradient(kPaintGradient, {{128, RasterRgba(200, 90, 40)}});
    const struct {
        const char* label;
        uint16_t mode;
        bool image;
    } cases[] = {{"lighten image", 1, true},  {"invert image", 2, true},  {"invert image, mode 3", 3, true},
                 {"lighten gradient", 1, false}, {"invert gradient", 3, false}};
    for (const auto& k : cases) {
        Canvas c(8, 4, kRasterFormat32);
        auto s = c.Surface(true, RasterRgba(0, 255, 0));
        PaintSpec paint = flat;
        if (k.image) {
            BitmapSource* src = s->NewBitmapSource();
            ASSERT_TRUE(src->LoadDIB(dib.data(), dib.size()));
            paint = PaintSpec{};
            paint.colour = RasterRgba(0, 0, 0);
            paint.flags = kPaintImage | kImageClamp;
            paint.image = src;
            const double m[6] = {8 * 32, 0, 0, 4 * 32, 0, 0};
            std::copy(m, m + 6, paint.matrix);
        }
        paint.transferMode = k.mode;
        Fill(*s, {Rect(0, 0, 8, 4)}, paint);
        ASSERT_EQ(s->Render(), 0);
        const uint16_t mask = k.mode == 2 ? 0x33CC : 0x39C6;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                WorkPixel want{40, 90, 200, 255};
                if (k.mode == 1)
                    want = WorkPixel{148, 173, 228, 255};
                else if ((mask >> (15 - (y * 4 + (x & 3)))) & 1)
                    want = WorkPixel{215, 165, 55, 255};
                EXPECT_EQ(c.At(x, y), want) << k.label << " at " << x << ", " << y;
            }
    }
}

TEST(RasterScanTest, ATiledImageWithANegativeStepWrapsAtTheLeftBorder) {
    const auto dib = Ramp4();
    Canvas c(12, 1, kRasterFormat32);
    auto s = c.Surface(true, RasterRgba(0, 0, 255));
    BitmapSource* src = s->NewBitmapSource();
    ASSERT_TRUE(src->LoadDIB(dib.data(), dib.size()));
    // Mirrored: target x maps to image column 5 - x, tiled.
    PaintSpec tiled;
    tiled.colour = RasterRgba(0, 0, 0);
    tiled.flags = kPaintImage | kImageNoSmooth;
    tiled.image = src;
    const double m[6] = {-32, 0, 0, 32, 6 * 32, 0};
    std::copy(m, m + 6, tiled.matrix);
    Fill(*s, {Rect(0, 0, 12, 1)}, tiled);
    ASSERT_EQ(s->Render(), 0);
    const int grey[4] = {0, 0x55, 0xAA, 0xFF};
    for (int32_t x = 0; x < 12; ++x) {
        const int column = (((5 - x) % 4) + 4) % 4;
        EXPECT_EQ(c.At(x, 0).red, grey[column]) << x;
    }
}

TEST(RasterScanTest, ARotatedImageStaysInsideItsClip) {
    // A 30 degree device matrix, an image under a clip half its size:
    // nothing of it shows outside the clip.
    std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(8, 1));
    const auto dib = Dib(8, 8, 8, {0xFF000000u, 0xFFFF0000u}, rows);
    Canvas c(64, 64);
    auto s = c.Surface();
    const double a = std::numbers::pi / 6, k = 4.0 / 32;
    const double m[6] = {k * std::cos(a), k * std::sin(a), -k * std::sin(a), k * std::cos(a), 32 * 4, 8 * 4};
    s->SetDeviceMatrix(m);
    s->BeginClip();
    Fill(*s, {Rect(0, 0, 20, 40)}, Solid(kRed));
    s->EndClipPath();
    BitmapSource* src = s->NewBitmapSource();
    ASSERT_TRUE(src->LoadDIB(dib.data(), dib.size()));
    s->SetSourceRect(In({0, 0}), In({40, 40}));
    s->AddImage(src, 0);
    s->EndClip();
    s->ClearClipState();
    ASSERT_EQ(s->Render(), 0);
    // The clip's and the image's areas in target pixels (the matrix keeps
    // areas): 20 x 40 inside, 0 elsewhere.
    EXPECT_NEAR(c.CoveredArea(), 800, 800 * 0.02);
    EXPECT_EQ(c.At(40, 50).blue, 255);  // inside both (image blue)
}

// --- Covered areas against GEOS

struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
    GEOSGeometry* Polygon(const Poly& p) const {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(p.size() + 1), 2);
        for (size_t i = 0; i <= p.size(); ++i) {
            const Pt& q = p[i % p.size()];
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), std::lround(q.x * 32) / 32.0,
                                 std::lround(q.y * 32) / 32.0);
        }
        GEOSGeometry* ring = GEOSGeom_createLinearRing_r(h, seq);
        return GEOSGeom_createPolygon_r(h, ring, nullptr, 0);
    }
    double Area(const GEOSGeometry* g) const {
        double a = 0;
        GEOSArea_r(h, g, &a);
        return a;
    }
    double Length(const GEOSGeometry* g) const {
        double a = 0;
        GEOSLength_r(h, g, &a);
        return a;
    }
};

// A star-shaped polygon around (cx, cy): simple whatever its radii.
Poly Star(std::mt19937& rng, double cx, double cy, double rmax) {
    std::uniform_int_distribution<int> count(3, 14);
    std::uniform_real_distribution<double> radius(rmax * 0.2, rmax);
    const int n = count(rng);
    Poly p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double r = radius(rng);
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

TEST(RasterScanTest, CoveredAreasAgreeWithGeos) {
    Geos geos;
    std::mt19937 rng(1143);
    std::uniform_real_distribution<double> centre(12, 52);
    for (int trial = 0; trial < 40; ++trial) {
        const Poly a = Star(rng, centre(rng), centre(rng), 20);
        const Poly b = Star(rng, centre(rng), centre(rng), 20);
        const bool evenOdd = trial % 2 == 1;
        Canvas c(64, 64);
        auto s = c.Surface();
        Fill(*s, {a, b}, Solid(kRed), evenOdd ? kRasterEvenOdd : kRasterNonZero);
        ASSERT_EQ(s->Render(), 0);
        GEOSGeometry* ga = geos.Polygon(a);
        GEOSGeometry* gb = geos.Polygon(b);
        // Stars around their centres are simple, each a winding of one the
        // same way: the union under non-zero, the symmetric difference
        // under even-odd.
        GEOSGeometry* clipBox = geos.Polygon(Rect(0, 0, 64, 64));
        GEOSGeometry* merged = evenOdd ? GEOSSymDifference_r(geos.h, ga, gb) : GEOSUnion_r(geos.h, ga, gb);
        GEOSGeometry* seen = GEOSIntersection_r(geos.h, merged, clipBox);
        const double expected = geos.Area(seen);
        const double outline = geos.Length(ga) + geos.Length(gb);
        EXPECT_NEAR(c.CoveredArea(), expected, outline / 16 + 1.0) << "trial " << trial;
        for (GEOSGeometry* g : {ga, gb, clipBox, merged, seen})
            GEOSGeom_destroy_r(geos.h, g);
    }
}

TEST(RasterScanTest, StrokeAreasAgreeWithGeosBuffers) {
    Geos geos;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(10, 54);
    std::uniform_int_distribution<int> width(2, 8);
    for (int trial = 0; trial < 20; ++trial) {
        Poly line;
        for (int i = 0; i < 4; ++i)
            line.push_back({coord(rng), coord(rng)});
        const int w = width(rng);
        Canvas c(64, 64);
        auto s = c.Surface();
        s->SetLineCap(kRasterCapRound);
        StrokeSpec stroke{kRed, w * 32, 0};
        ASSERT_TRUE(s->BeginStroke(&stroke, In(line[0])));
        for (size_t i = 1; i < line.size(); ++i)
            s->StrokeLineTo(In(line[i]));
        s->EndStroke();
        ASSERT_EQ(s->Render(), 0);
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(geos.h, static_cast<unsigned>(line.size()), 2);
        for (size_t i = 0; i < line.size(); ++i)
            GEOSCoordSeq_setXY_r(geos.h, seq, static_cast<unsigned>(i), std::lround(line[i].x * 32) / 32.0,
                                 std::lround(line[i].y * 32) / 32.0);
        GEOSGeometry* path = GEOSGeom_createLineString_r(geos.h, seq);
        GEOSGeometry* band = GEOSBuffer_r(geos.h, path, w / 2.0, 16);
        GEOSGeometry* clipBox = geos.Polygon(Rect(0, 0, 64, 64));
        GEOSGeometry* seen = GEOSIntersection_r(geos.h, band, clipBox);
        const double expected = geos.Area(seen);
        EXPECT_NEAR(c.CoveredArea(), expected, geos.Length(band) / 16 + 1.0) << "trial " << trial;
        for (GEOSGeometry* g : {path, band, clipBox, seen})
            GEOSGeom_destroy_r(geos.h, g);
    }
}

}  // namespace
}  // namespace rasterscan_test
}  // namespace iw
