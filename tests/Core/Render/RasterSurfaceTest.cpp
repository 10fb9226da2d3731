#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Render/RasterSurface.h"
#include "platform/gfx.h"

namespace iw {
namespace rastersurface_test {
namespace {

constexpr uint32_t kRed = RasterColorWord(255, 0, 0);
constexpr uint32_t kBlue = RasterColorWord(0, 0, 255);
constexpr uint32_t kWhite = 0xFFFFFFFFu;

using Contour = RasterSurface::Contour;

void AddContour(RasterSurface& s, const Contour& c, bool closed = true) {
    s.MoveTo(c[0].x, c[0].y);
    for (size_t i = 1; i < c.size(); ++i)
        s.LineTo(c[i].x, c[i].y);
    if (closed)
        s.ClosePath();
    s.EndShape();
}

Contour Square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

void Solid(RasterSurface& s, uint32_t color) {
    s.paint = RasterPaintRecord{};
    s.paint.color = color;
    s.FeedPaint();
}

// Winding number by summing the turning angle: an oracle independent of
// the surface's crossing counts.
int AngleWinding(const std::vector<Contour>& contours, double px, double py) {
    double total = 0;
    for (const Contour& c : contours)
        for (size_t i = 0; i < c.size(); ++i) {
            const auto& a = c[i];
            const auto& b = c[(i + 1) % c.size()];
            const double a1 = std::atan2(a.y - py, a.x - px);
            const double a2 = std::atan2(b.y - py, b.x - px);
            double d = a2 - a1;
            while (d > M_PI)
                d -= 2 * M_PI;
            while (d < -M_PI)
                d += 2 * M_PI;
            total += d;
        }
    return static_cast<int>(std::lround(total / (2 * M_PI)));
}

class RasterSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(RasterSurfaceTest, ClosedShapesWaitForTheFlushAndOpenOnesPaintAtOnce) {
    RasterSurface s(nullptr, 40, 30);
    Solid(s, kRed);
    AddContour(s, Square(5, 5, 15, 15));
    EXPECT_EQ(s.PendingCount(), 1);
    EXPECT_EQ(s.PixelAt(10, 10), kWhite);
    // An open triangle painted at once by PaintPending; the square stays.
    Solid(s, kBlue);
    AddContour(s, {{20, 5}, {35, 5}, {35, 20}}, false);
    s.StrokePending();  // no stroke is pending: nothing happens
    EXPECT_EQ(s.PendingCount(), 2);
    s.PaintPending();
    EXPECT_EQ(s.PendingCount(), 0);
    EXPECT_EQ(s.PixelAt(33, 8), kBlue);
    EXPECT_EQ(s.PixelAt(10, 10), kRed);
    s.Flush();
    EXPECT_EQ(s.ShapesPainted(), 2);
    // Pixel centres decide: 5..14 are inside the square, 15 is not.
    EXPECT_EQ(s.PixelAt(5, 5), kRed);
    EXPECT_EQ(s.PixelAt(14, 14), kRed);
    EXPECT_EQ(s.PixelAt(15, 15), kWhite);
    EXPECT_EQ(s.PixelAt(4, 10), kWhite);
}

TEST_F(RasterSurfaceTest, OpacityBlendsOverWhatIsBeneath) {
    RasterSurface s(nullptr, 10, 10);
    Solid(s, RasterColorWord(0, 0, 0, 128));
    AddContour(s, Square(0, 0, 10, 10));
    s.Flush();
    const uint32_t p = s.PixelAt(5, 5);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((p >> shift) & 0xFF), 127, 1) << shift;
}

TEST_F(RasterSurfaceTest, RampsInterpolateBetweenStopsAndClampAtTheEnds) {
    const std::vector<RasterStop> stops{{RasterColorWord(0, 0, 0), 0},
                                        {RasterColorWord(200, 100, 0), 100},
                                        {RasterColorWord(200, 100, 255), 200}};
    const struct {
        double at;
        uint32_t want;
    } cases[] = {{-5, RasterColorWord(0, 0, 0)},      {0, RasterColorWord(0, 0, 0)},
                 {50, RasterColorWord(100, 50, 0)},   {100, RasterColorWord(200, 100, 0)},
                 {150, RasterColorWord(200, 100, 128)}, {200, RasterColorWord(200, 100, 255)},
                 {255, RasterColorWord(200, 100, 255)}};
    for (const auto& c : cases)
        EXPECT_EQ(RasterRampColor(stops, c.at), c.want) << c.at;
    EXPECT_EQ(RasterRampColor({}, 10), 0u);
}

TEST_F(RasterSurfaceTest, LinearAndRadialPaintsFollowTheirGeometry) {
    RasterSurface s(nullptr, 101, 101);
    s.paint = RasterPaintRecord{};
    s.paint.kind = kRasterPaintLinear;
    s.paint.stops = {{RasterColorWord(0, 0, 0), 0}, {RasterColorWord(255, 255, 255), 255}};
    s.paint.geometry = RasterGradientGeometry{0, 0, 100, 0, 0};
    s.FeedPaint();
    AddContour(s, Square(0, 0, 101, 50));
    s.paint.kind = kRasterPaintRadial;
    s.paint.stops = {{kRed, 0}, {kBlue, 255}};
    s.paint.geometry = RasterGradientGeometry{50.5, 75.5, 0, 0, 20};
    AddContour(s, Square(0, 50, 101, 101));
    s.Flush();
    for (int x : {0, 25, 50, 75, 99}) {
        const int want = static_cast<int>(std::lround((x + 0.5) / 100.0 * 255));
        EXPECT_NEAR(static_cast<int>(s.PixelAt(x, 10) & 0xFF), want, 2) << x;
    }
    EXPECT_EQ(s.PixelAt(50, 75), kRed);        // the centre: position 0
    EXPECT_EQ(s.PixelAt(50, 97), kBlue);       // past the radius: the last stop
    EXPECT_EQ(s.PixelAt(5, 60), kBlue);
    const uint32_t half = s.PixelAt(60, 75);   // half-way out: 10 of 20
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 128, 2);
}

TEST_F(RasterSurfaceTest, ClipLevelsNestAndOnlyTheirInsideShows) {
    RasterSurface s(nullptr, 60, 60);
    EXPECT_EQ(s.mode, kRasterModePlain);
    s.BeginClip();
    EXPECT_EQ(s.mode, kRasterModeCollecting);
    Solid(s, kRasterMaskColor);
    AddContour(s, Square(10, 10, 40, 40));
    s.FeedStroke();  // strokes do not widen a clip
    AddContour(s, Square(0, 0, 60, 60));
    s.EndClipPath();
    EXPECT_EQ(s.mode, kRasterModeClipped);
    EXPECT_EQ(s.PendingCount(), 0);
    s.BeginClip();
    Solid(s, kRasterMaskColor);
    AddContour(s, Square(20, 0, 60, 60));
    s.EndClipPath();
    Solid(s, kRed);
    AddContour(s, Square(0, 0, 60, 60));
    s.CloseClip();
    EXPECT_EQ(s.mode, kRasterModeClosing);
    s.ResetMode();
    EXPECT_EQ(s.mode, kRasterModeClipped);
    // Painted after the inner level closed: only the outer level clips.
    Solid(s, kBlue);
    AddContour(s, Square(0, 45, 60, 60));
    AddContour(s, Square(10, 10, 15, 15));
    s.CloseClip();
    s.ResetMode();
    EXPECT_EQ(s.mode, kRasterModePlain);
    s.Flush();
    EXPECT_EQ(s.ClipLevelsOpened(), 2);
    EXPECT_EQ(s.PixelAt(30, 30), kRed);    // inside both levels
    EXPECT_EQ(s.PixelAt(15, 30), kWhite);  // outside the inner one
    EXPECT_EQ(s.PixelAt(50, 30), kWhite);  // outside the outer one
    EXPECT_EQ(s.PixelAt(12, 12), kBlue);   // inside the outer level only
    EXPECT_EQ(s.PixelAt(30, 50), kWhite);  // the outer level clips the blue bar away
}

TEST_F(RasterSurfaceTest, EvenOddLeavesTheHoleOpen) {
    for (bool evenOdd : {false, true}) {
        RasterSurface s(nullptr, 40, 40);
        Solid(s, kRed);
        s.evenOdd = evenOdd;
        s.MoveTo(0, 0);
        for (const auto& p : Square(0, 0, 40, 40))
            s.LineTo(p.x, p.y);
        s.MoveTo(10, 10);
        for (const auto& p : Square(10, 10, 30, 30))
            s.LineTo(p.x, p.y);
        s.ClosePath();
        s.EndShape();
        s.Flush();
        EXPECT_EQ(s.PixelAt(20, 20), evenOdd ? kWhite : kRed) << evenOdd;
        EXPECT_EQ(s.PixelAt(5, 5), kRed) << evenOdd;
    }
}

// Seeded self-crossing polygons: every pixel centre is painted exactly
// when the angle-sum winding number there is not zero.
TEST_F(RasterSurfaceTest, SeededSelfCrossingPolygonsMatchTheWindingOracle) {
    std::mt19937 random(20261230);
    std::uniform_real_distribution<double> at(-10.0, 74.0);
    std::uniform_int_distribution<int> count(3, 12);
    for (int round = 0; round < 40; ++round) {
        RasterSurface s(nullptr, 64, 64);
        std::vector<Contour> contours(1 + round % 3);
        for (Contour& c : contours) {
            const int n = count(random);
            for (int i = 0; i < n; ++i)
                c.push_back({at(random), at(random)});
        }
        Solid(s, kRed);
        for (const Contour& c : contours) {
            s.MoveTo(c[0].x, c[0].y);
            for (size_t i = 1; i < c.size(); ++i)
                s.LineTo(c[i].x, c[i].y);
        }
        s.EndShape();
        s.Flush();
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool inside = AngleWinding(contours, x + 0.5, y + 0.5) != 0;
                wrong += inside != (s.PixelAt(x, y) == kRed);
            }
        EXPECT_EQ(wrong, 0) << "round " << round;
    }
}

// A stroke's outline covers every point within half the width of the line
// and nothing beyond the reach of the polygons round its joins (4 % more).
TEST_F(RasterSurfaceTest, StrokeOutlinesCoverTheBandAroundTheLine) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(5.0, 59.0);
    for (int round = 0; round < 20; ++round) {
        const Contour line{{at(random), at(random)}, {at(random), at(random)}, {at(random), at(random)}};
        const double width = 2 + round % 7;
        RasterSurface s(nullptr, 64, 64);
        s.stroke = RasterStrokeRecordWide{static_cast<int32_t>(width), kBlue};
        s.FeedStroke();
        AddContour(s, line, false);
        s.StrokePending();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                double d = std::numeric_limits<double>::max();
                for (size_t i = 0; i + 1 < line.size(); ++i) {
                    const auto& a = line[i];
                    const auto& b = line[i + 1];
                    const double dx = b.x - a.x, dy = b.y - a.y;
                    const double len = dx * dx + dy * dy;
                    const double t = len > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len, 0.0, 1.0) : 0;
                    d = std::min(d, std::hypot(px - (a.x + t * dx), py - (a.y + t * dy)));
                }
                const bool painted = s.PixelAt(x, y) == kBlue;
                if (d < width / 2 - 0.01) {
                    EXPECT_TRUE(painted) << round << " at " << x << "," << y;
                }
                if (d > width / 2 * 1.04 + 0.01) {
                    EXPECT_FALSE(painted) << round << " at " << x << "," << y;
                }
            }
    }
}

TEST_F(RasterSurfaceTest, ExtremeAndBrokenCoordinatesNeverCrash) {
    RasterSurface s(nullptr, 32, 32);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Solid(s, kRed);
    AddContour(s, {{nan, 0}, {inf, -inf}, {1e300, 5}, {-1e300, 30}});
    AddContour(s, {{3, 3}});  // a single point
    s.LineTo(5, 5);           // a line without a figure
    s.EndShape();
    s.EndShape();             // nothing to file
    s.stroke = RasterStrokeRecordWide{0, kBlue};
    s.FeedStroke();
    AddContour(s, {{1, 1}, {1, 1}}, false);
    s.Flush();
    s.EndClipPath();  // without a level
    s.CloseClip();
    s.ResetMode();
    EXPECT_EQ(s.mode, kRasterModePlain);
    EXPECT_EQ(s.PixelAt(-1, 0), 0u);
    EXPECT_EQ(s.PixelAt(32, 0), 0u);
    // Widths beyond int (a stroke record's 2^31 units at a large zoom) and
    // NaN still give outlines of at most the most sides a disc gets.
    for (const double width : {4.3e9, 1e300, inf, nan}) {
        const auto outline = RasterStrokeOutline({{1, 1}, {20, 20}}, false, width);
        ASSERT_FALSE(outline.empty()) << width;
        for (const Contour& c : outline)
            EXPECT_LE(c.size(), 64u) << width;
    }
    RasterSurface empty(nullptr, -5, 1 << 30);
    EXPECT_EQ(empty.Width(), 0);
    Solid(empty, kRed);
    AddContour(empty, Square(0, 0, 10, 10));
    empty.Flush();
}

TEST_F(RasterSurfaceTest, TheSurfaceMakesItsWalkerThroughTheInstalledMaker) {
    static int made = 0;
    struct Walker : RasterWalkerBase {};
    SetRasterWalkerMaker([](RasterSurface&) -> std::unique_ptr<RasterWalkerBase> {
        ++made;
        return std::make_unique<Walker>();
    });
    {
        RasterSurface s(nullptr, 4, 4);
        EXPECT_NE(s.Walker(), nullptr);
        SetCurrentRasterSurface(&s);
        EXPECT_EQ(CurrentRasterSurface(), &s);
    }
    EXPECT_EQ(CurrentRasterSurface(), nullptr);  // a destroyed surface is no longer current
    EXPECT_EQ(made, 1);
    SetRasterWalkerMaker(nullptr);
    RasterSurface bare(nullptr, 4, 4);
    EXPECT_EQ(bare.Walker(), nullptr);
}

// Switches the surfaces made while it lives to the general form (or back).
class SurfaceFastPaths {
public:
    explicit SurfaceFastPaths(bool on) : old_(UseRasterSurfaceFastPaths(on)) {}
    ~SurfaceFastPaths() { UseRasterSurfaceFastPaths(old_); }
    SurfaceFastPaths(const SurfaceFastPaths&) = delete;
    SurfaceFastPaths& operator=(const SurfaceFastPaths&) = delete;

private:
    bool old_;
};

// What a seeded scene left: the canvas's raw pixel values (all four bytes),
// the surface's own pixels and its counts.
struct SceneResult {
    std::vector<uint32_t> canvas;
    std::vector<uint32_t> surface;
    int32_t painted = 0;
    int32_t levels = 0;
    bool fast = false;
};

// A seeded scene of filled, self-crossing and axis-aligned shapes, solid,
// translucent and gradient paints, open and closed strokes, nested clip
// levels, and (with a canvas) plain drawing straight onto the canvas
// between the surface's flushes, so that the stacking order shows.
// Variant 0: no canvas; 1: a canvas of the surface's size whose pixels
// carry a top byte; 2: a larger canvas with a moved origin and a clip with
// a hole; 3: a canvas smaller than the surface.
SceneResult DrawScene(unsigned seed, int variant, bool fast) {
    SurfaceFastPaths paths(fast);
    constexpr int kW = 96, kH = 80;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(-12.0, 108.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> byte(0, 255);
    auto word = [&] {
        const auto opacity = static_cast<uint8_t>(unit(random) < 0.7 ? 255 : byte(random));
        return RasterColorWord(static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                               static_cast<uint8_t>(byte(random)), opacity);
    };
    plat::Bitmap canvas;
    std::unique_ptr<plat::DC> dc;
    if (variant > 0) {
        const int grow[] = {0, 0, 20, -16};
        canvas = plat::Bitmap::create(kW + grow[variant], kH + grow[variant] / 2, 32);
        for (int y = 0; y < canvas.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(canvas.row(y));
            for (int x = 0; x < canvas.width(); ++x)
                row[x] = (static_cast<uint32_t>(x * 7 + y) << 24) | (static_cast<uint32_t>(x * 3) << 16) |
                         (static_cast<uint32_t>(y * 3) << 8) | 0x40u;
        }
        dc = plat::DC::onBitmap(canvas);
        if (variant == 2) {
            dc->setViewportOrigin(plat::Point{7, 3});
            dc->intersectClipRect(plat::Rect{0, 0, kW, kH});
            dc->excludeClipRect(plat::Rect{30, 20, 50, 45});
        }
    }
    RasterSurface s(dc.get(), kW, kH);
    auto contour = [&](int n) {
        Contour c;
        for (int i = 0; i < n; ++i)
            c.push_back({at(random), at(random)});
        return c;
    };
    auto box = [&] {
        // Whole, half and quarter pixels: rectangles on and off the grid.
        const double step = unit(random) < 0.5 ? 1.0 : 0.25;
        auto snap = [&](double v) { return std::round(v / step) * step; };
        const double x0 = snap(at(random)), y0 = snap(at(random));
        return Square(x0, y0, x0 + snap(unit(random) * 40), y0 + snap(unit(random) * 40));
    };
    auto paint = [&] {
        const double pick = unit(random);
        s.paint = RasterPaintRecord{};
        if (pick < 0.6) {
            s.paint.color = word();
        } else {
            s.paint.kind = pick < 0.8 ? kRasterPaintLinear : kRasterPaintRadial;
            s.paint.stops = {RasterStop{word(), 0}, RasterStop{word(), static_cast<uint8_t>(byte(random))},
                             RasterStop{word(), 255}};
            if (unit(random) < 0.3)
                s.paint.stops.resize(1);
            s.paint.color = s.paint.stops.front().color;
            s.paint.geometry = RasterGradientGeometry{at(random), at(random), at(random), at(random), unit(random) * 60};
        }
        s.FeedPaint();
    };
    auto shape = [&] {
        const double pick = unit(random);
        s.evenOdd = unit(random) < 0.3;
        if (pick < 0.35) {
            paint();
            AddContour(s, box());
        } else if (pick < 0.65) {
            paint();
            const int contours = 1 + static_cast<int>(unit(random) * 3);
            for (int k = 0; k < contours; ++k) {
                const Contour c = contour(3 + static_cast<int>(unit(random) * 10));
                s.MoveTo(c[0].x, c[0].y);
                for (size_t i = 1; i < c.size(); ++i)
                    s.LineTo(c[i].x, c[i].y);
            }
            s.ClosePath();
            s.EndShape();
        } else {
            s.stroke = RasterStrokeRecordWide{1 + static_cast<int32_t>(unit(random) * 12), word()};
            s.FeedStroke();
            const bool closed = unit(random) < 0.5;
            AddContour(s, unit(random) < 0.5 ? box() : contour(1 + static_cast<int>(unit(random) * 6)), closed);
            if (!closed)
                s.StrokePending();
        }
    };
    const int steps = 60;
    for (int step = 0; step < steps; ++step) {
        const double pick = unit(random);
        if (pick < 0.55) {
            shape();
        } else if (pick < 0.65 && s.ClipDepth() < 3) {
            s.BeginClip();
            Solid(s, kRasterMaskColor);
            s.evenOdd = unit(random) < 0.3;
            AddContour(s, unit(random) < 0.5 ? box() : contour(3 + static_cast<int>(unit(random) * 8)));
            s.EndClipPath();
        } else if (pick < 0.72 && s.ClipDepth() > 0) {
            s.CloseClip();
            shape();  // the clip element's own stroke goes on top
            s.ResetMode();
        } else if (pick < 0.8) {
            s.Flush();
        } else if (pick < 0.85) {
            s.PaintPending();
        } else if (dc) {
            // Drawing through the canvas itself, after a flush or (the
            // pending shapes then go on top of it) without one.
            if (unit(random) < 0.7)
                s.Flush();
            const plat::Color c = plat::rgb(static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                                            static_cast<uint8_t>(byte(random)));
            const auto x = static_cast<int32_t>(at(random)), y = static_cast<int32_t>(at(random));
            dc->fillRect(plat::Rect{x, y, x + byte(random) / 6, y + byte(random) / 6}, plat::Brush::solid(c));
        }
    }
    while (s.ClipDepth() > 0)
        s.CloseClip();
    s.ResetMode();
    s.Flush();
    SceneResult out;
    out.fast = s.UsesFastPaths();
    out.painted = s.ShapesPainted();
    out.levels = s.ClipLevelsOpened();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            out.surface.push_back(s.PixelAt(x, y));
    if (dc)
        for (int y = 0; y < canvas.height(); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(canvas.row(y));
            out.canvas.insert(out.canvas.end(), row, row + canvas.width());
        }
    return out;
}

// The fast paths (solid spans, the reused canvas-sized store, edges walked
// per row) paint byte for byte what the general form paints, on the
// canvas and in the surface's own pixels.
TEST_F(RasterSurfaceTest, FastPathsPaintTheGeneralFormsPixelsOnSeededScenes) {
    for (int variant : {0, 1, 2, 3})
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(testing::Message() << "variant " << variant << " seed " << seed);
            const SceneResult general = DrawScene(seed, variant, false);
            const SceneResult fast = DrawScene(seed, variant, true);
            EXPECT_FALSE(general.fast);
            EXPECT_TRUE(fast.fast);
            EXPECT_GT(general.painted, 10);
            EXPECT_EQ(fast.painted, general.painted);
            EXPECT_EQ(fast.levels, general.levels);
            EXPECT_EQ(fast.surface, general.surface);
            ASSERT_EQ(fast.canvas.size(), general.canvas.size());
            int differing = 0;
            for (size_t i = 0; i < fast.canvas.size(); ++i)
                differing += fast.canvas[i] != general.canvas[i];
            EXPECT_EQ(differing, 0);
        }
}

// Strokes of extreme widths along extreme and broken coordinates: the fast
// paths neither crash nor paint otherwise than the general form.
TEST_F(RasterSurfaceTest, ExtremeStrokesPaintTheSameInBothForms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int32_t width;
        Contour line;
        bool closed;
    } cases[] = {
        {0, {{3, 3}, {20, 9}}, false},
        {4096, {{3, 3}, {20, 9}, {9, 28}}, true},
        {std::numeric_limits<int32_t>::max(), {{10, 10}, {12, 11}}, false},
        {std::numeric_limits<int32_t>::max(), {{-1e300, 5}, {1e300, 7}, {16, 1e300}}, true},
        {7, {{nan, 4}, {30, nan}, {2e6, -2e6}, {5, 5}}, false},
        {3, {{16, 16}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<uint32_t> pixels[2];
        for (int fast = 0; fast < 2; ++fast) {
            SurfaceFastPaths paths(fast == 1);
            RasterSurface s(nullptr, 32, 32);
            s.stroke = RasterStrokeRecordWide{c.width, kBlue};
            s.FeedStroke();
            AddContour(s, c.line, c.closed);
            s.Flush();
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    pixels[fast].push_back(s.PixelAt(x, y));
        }
        EXPECT_EQ(pixels[1], pixels[0]);
    }
}

}  // namespace
}  // namespace rastersurface_test
}  // namespace iw

namespace iw {
namespace rastersurface_test {
namespace {

// The anti-aliased compose over a canvas: edges get partial shades, and
// when the renderer cannot record the figures (its pools run out) the area
// is composed the plain way instead of left incomplete.
TEST_F(RasterSurfaceTest, AntiAliasedComposeFallsBackToThePlainFormOnFailure) {
    auto run = [](int32_t poolLimit, int32_t* fallbacks) {
        plat::Bitmap canvas = plat::Bitmap::create(40, 40, 32);
        for (int y = 0; y < 40; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(canvas.row(y));
            std::fill(row, row + 40, 0x00FFFFFFu);
        }
        auto dc = plat::DC::onBitmap(canvas);
        {
            RasterSurface s(dc.get(), 40, 40);
            s.SetAntiAliased(true);
            SetRasterPoolLimitForTesting(poolLimit);
            Solid(s, kRed);
            AddContour(s, {{5.5, 5.5}, {34.25, 7}, {30, 33.5}, {6, 30}});
            s.Flush();
            SetRasterPoolLimitForTesting(0);
            *fallbacks = s.ScanFallbacks();
        }
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 40; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(canvas.row(y));
            pixels.insert(pixels.end(), row, row + 40);
        }
        return pixels;
    };
    auto shades = [](const std::vector<uint32_t>& px) {
        int n = 0;
        for (uint32_t v : px) {
            const uint32_t g = (v >> 8) & 0xFF;
            n += g > 10 && g < 245;
        }
        return n;
    };
    int32_t fallbacks = -1;
    const auto smooth = run(0, &fallbacks);
    EXPECT_EQ(fallbacks, 0);
    EXPECT_GT(shades(smooth), 40);
    const auto plain = run(2, &fallbacks);
    EXPECT_EQ(fallbacks, 1);
    EXPECT_EQ(shades(plain), 0);
    // The plain form still paints the shape's inside.
    EXPECT_EQ(plain[20 * 40 + 20] & 0xFFFFFFu, smooth[20 * 40 + 20] & 0xFFFFFFu);
    EXPECT_EQ((plain[20 * 40 + 20] >> 8) & 0xFF, 0u);
}

}  // namespace
}  // namespace rastersurface_test
}  // namespace iw
