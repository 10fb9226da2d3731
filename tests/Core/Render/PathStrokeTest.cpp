/*
 * Strokes lines, curves and framed shapes through the Port calls and checks which canvas pixels
 * are painted, covering pen width, joins, caps, dashes and patterns. A typical test sets the pen
 * in the current frame, builds a path, calls PortStroke and then reads the canvas, with Clear
 * between drawings so that earlier ink is not counted. Pen settings stay in the frame between
 * drawings, so the loops set them anew. Two tests go below the pixels, to the dash cutter and to
 * the flattening done for dashes. One compares the strokes with Ghostscript's and is skipped when
 * that gives no image.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "Core/Render/ClipDash.h"
#include "Core/Render/PathStroke.h"
#include "Core/Render/ScreenPath.h"
#include "tests/support/PortTestUtil.h"
#include "tests/support/Ghostscript.h"

namespace iw::test {
namespace {

class PathStrokeTest : public PortCanvasTest {
protected:
    // The base class sets up the canvas first; device space then makes path coordinates the same
    // numbers as the pixel positions passed to Painted.
    void SetUp() override {
        PortCanvasTest::SetUp();
        UseDeviceSpace();
    }
    // Only adds to the path: the caller still has to stroke it.
    void Line(double x0, double y0, double x1, double y1) {
        PortMoveTo(F(x0), F(y0));
        PortLineTo(F(x1), F(y1));
    }
};

TEST_F(PathStrokeTest, ZeroLengthThinLineDrawsOneDot) {
    // Start and end coincide, so the line has neither length nor direction, yet it must leave a
    // single pixel.
    Line(50, 60, 50, 60);
    PortStroke();
    EXPECT_EQ(PortLastError(), 0);
    EXPECT_EQ(CountPainted(), 1);
    EXPECT_TRUE(Painted(50, 60));
}

TEST_F(PathStrokeTest, WideAxisLinesAreExactlyThePenAcross) {
    PortCurrentFrame()->lineWidth = F(10);
    Line(20, 100, 120, 100);
    PortStroke();
    // The set is ordered, so its first element is the top row: a 10 pixel pen centred on y = 100
    // covers rows 95 to 104.
    const std::set<int> rows = PaintedRows();
    EXPECT_EQ(rows.size(), 10u);
    EXPECT_EQ(*rows.begin(), 95);
    EXPECT_EQ(CountPainted(), 100 * 10);
    Clear();
    Line(100, 20, 100, 120);
    PortStroke();
    const plat::Rect box = PaintedBox();
    EXPECT_EQ(box.right - box.left, 10);
    EXPECT_EQ(box.bottom - box.top, 100);
}

TEST_F(PathStrokeTest, MiterJoinsUpToTheLimitThenBevel) {
    struct {
        int16_t join;
        bool corner;
    } const cases[] = {{0, true}, {2, false}, {1, false}};
    // The corner is at (120, 150) and the pen reaches 10 pixels to each side, so a full mitre ends
    // at (130, 160). Pixel (128, 158) lies about 11.3 pixels from the corner, outside a round
    // join, and beyond the bevel's edge x + y = 280. Pixel (122, 152) has the sum 274 and is
    // inside all three joins.
    for (const auto& c : cases) {
        Clear();
        PortCurrentFrame()->lineWidth = F(20);
        PortSetLineJoin(c.join);
        PortMoveTo(F(40), F(150));
        PortLineTo(F(120), F(150));
        PortLineTo(F(120), F(40));
        PortStroke();
        EXPECT_EQ(Painted(128, 158), c.corner) << "join " << c.join;
        EXPECT_TRUE(Painted(122, 152)) << "join " << c.join;
    }
    // A very acute corner: mitred with limit 100, bevelled with limit 10.
    for (double limit : {10.0, 100.0}) {
        // The two lines meet at about 3.6 degrees, which gives a mitre ratio of about 32: over a
        // limit of 10 and under one of 100.
        Clear();
        PortCurrentFrame()->lineWidth = F(10);
        PortCurrentFrame()->miterLimit = F(limit);
        PortSetLineJoin(0);
        PortMoveTo(F(20), F(100));
        PortLineTo(F(180), F(100));
        PortLineTo(F(20), F(110));
        PortStroke();
        // A bevel reaches at most half the pen, 5 pixels, past the corner at x = 180, so ink from
        // x = 188 on can only come from the mitre's long tip.
        bool beyond = false;
        for (int y = 90; y < 120; ++y)
            for (int x = 188; x < kWidth; ++x)
                beyond = beyond || Painted(x, y);
        EXPECT_EQ(beyond, limit > 50) << limit;
    }
}

TEST_F(PathStrokeTest, ProjectingCapsAddHalfThePen) {
    struct {
        int16_t cap;
        int left, right;
    } const cases[] = {{0, 50, 150}, {2, 45, 155}, {1, 45, 155}};
    // Half of the 10 pixel pen is 5, so caps 1 and 2 move the ends from 50 and 150 to 45 and 155.
    // The round cap touches its extreme at a single point, hence its tolerance of one pixel.
    for (const auto& c : cases) {
        Clear();
        PortCurrentFrame()->lineWidth = F(10);
        PortSetLineCap(c.cap);
        Line(50, 100, 150, 100);
        PortStroke();
        const plat::Rect box = PaintedBox();
        EXPECT_NEAR(box.left, c.left, c.cap == 1 ? 1 : 0) << "cap " << c.cap;
        EXPECT_NEAR(box.right, c.right, c.cap == 1 ? 1 : 0) << "cap " << c.cap;
    }
}

TEST_F(PathStrokeTest, DashesUseElevenEntriesAndStartEverySubpath) {
    // The first eleven entries add up to 46 pixels. If the twelfth counted, its 30 pixel gap would
    // begin at x = 56, well within the 180 pixel line, and the drawings with 12 and 11 entries
    // would differ.
    const Fixed twelve[12] = {F(6), F(3), F(2), F(3), F(9), F(2), F(4), F(4), F(1), F(5), F(7), F(30)};
    for (double width : {1.0, 6.0}) {
        auto draw = [&](int16_t count, Fixed offset) {
            Clear();
            PortCurrentFrame()->lineWidth = F(width);
            PortSetDash(count, twelve, offset);
            Line(10, 50, 190, 50);
            PortMoveTo(F(10), F(120));
            PortLineTo(F(100), F(120));
            PortLineTo(F(100), F(190));
            PortStroke();
            // A copy is needed because the next draw clears and reuses the same bitmap.
            return bitmap.clone();
        };
        const plat::Bitmap all = draw(12, 0);
        const plat::Bitmap eleven = draw(11, 0);
        const plat::Bitmap offset = draw(12, F(4));
        int differ = 0, differOffset = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                differ += all.pixel(x, y) != eleven.pixel(x, y);
                // An offset of 4 must change nothing either: each subpath still starts at the
                // beginning of the first dash.
                differOffset += all.pixel(x, y) != offset.pixel(x, y);
            }
        EXPECT_EQ(differ, 0) << width;
        EXPECT_EQ(differOffset, 0) << width;
        // Each subpath begins with the first dash: 6 pixels on, then 3 off.
        EXPECT_TRUE(Painted(11, 50)) << width;
        // Painted reads the live canvas, which still holds the last drawing, the one with the
        // offset. The first dash runs from x = 10 to 16 and the gap from 16 to 19, so 15 is ink
        // and 17 is not.
        EXPECT_TRUE(Painted(15, 50)) << width;
        EXPECT_FALSE(Painted(17, 50)) << width;
        EXPECT_TRUE(Painted(11, 120)) << width;
        EXPECT_FALSE(Painted(17, 120)) << width;
        PortSetDash(0, nullptr, 0);
    }
}

TEST_F(PathStrokeTest, LongDashedLinesShowTheSameDashesInTheView) {
    const Fixed dash[3] = {F(3), F(2), F(1)};
    for (double width : {1.0, 5.0}) {
        auto draw = [&](double end) {
            Clear();
            PortCurrentFrame()->lineWidth = F(width);
            PortSetDash(3, dash, 0);
            // The lead-in from far outside the view is about 7,149 pixels long and is the same in
            // both drawings. They differ only in where the last line ends, so its hidden part must
            // not alter the visible dashes.
            PortMoveTo(F(-5000), F(-5000));
            PortLineTo(F(10), F(100));
            PortLineTo(F(end), F(100));
            PortStroke();
            return bitmap.clone();
        };
        const plat::Bitmap shortLine = draw(400);
        // Close to the largest coordinate that 16.16 fixed point can hold, just under 32768.
        const plat::Bitmap longLine = draw(30000);
        int differ = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                differ += shortLine.pixel(x, y) != longLine.pixel(x, y);
        EXPECT_EQ(differ, 0) << width;
        // Two blank drawings would also be equal, so some ink is required.
        EXPECT_GT(CountPainted(), 100) << width;
    }
}

// Long segments that run far outside the box and through it: the dashes
// that reach the box are those of cutting every dash, and the count built
// stays in proportion to the length inside the box, not the path's.
TEST(PathStrokeDashCut, DashesOutsideTheBoxAreSteppedOverBeforeAndAfterIt) {
    using pathstroke_detail::CutDashes;
    using pathstroke_detail::DashBox;
    using pathstroke_detail::Vec;
    const DashBox box{-4, -4, 68, 68};
    // Wide enough to hold every path below, so nothing is stepped over and the result can serve as
    // the reference.
    const DashBox everything{-1e9, -1e9, 1e9, 1e9};
    struct {
        const char* name;
        std::vector<Vec> points;
        std::vector<double> entries;
    } const cases[] = {
        {"through", {{-30000, 30}, {30000, 30}}, {0.5}},
        {"diagonal", {{-20000, -20000}, {20000, 20000}}, {0.5, 1.5}},
        {"bounds meet, line misses", {{-30000, 30100}, {30100, -30000}}, {0.5}},
        {"zigzag", {{-9000, 10}, {9000, 50}, {-9000, 20}, {9000, 60}}, {2, 3, 0.5}},
        {"ends inside", {{-30000, 1000}, {32, 32}}, {0.5, 0.5}},
    };
    // A dash counts when one of its points is in the box, edges included. Both results pass
    // through the same filter, so the extra dashes a cut keeps outside the box do not matter.
    auto meets = [&box](const std::vector<Vec>& d) {
        for (const Vec& v : d)
            if (v.x >= box.left && v.x <= box.right && v.y >= box.top && v.y <= box.bottom)
                return true;
        return false;
    };
    for (const auto& c : cases) {
        const pathstroke_detail::DashCut all = CutDashes(c.points, c.entries, everything);
        const pathstroke_detail::DashCut cut = CutDashes(c.points, c.entries, box);
        // These point into the dashes of the two cuts, which must stay alive and unchanged while
        // they are compared.
        std::vector<const std::vector<Vec>*> want, got;
        for (const auto& d : all.dashes)
            if (meets(d))
                want.push_back(&d);
        for (const auto& d : cut.dashes)
            if (meets(d))
                got.push_back(&d);
        // Fatal on a mismatch, since the loop below indexes both lists by the same k.
        ASSERT_EQ(got.size(), want.size()) << c.name;
        for (size_t k = 0; k < want.size(); ++k) {
            ASSERT_EQ(got[k]->size(), want[k]->size()) << c.name << " dash " << k;
            for (size_t i = 0; i < want[k]->size(); ++i) {
                // Allows for floating-point rounding, as the position after a skip need not be
                // computed by the same sums as in the full cut.
                EXPECT_NEAR((*got[k])[i].x, (*want[k])[i].x, 1e-6) << c.name << " dash " << k;
                EXPECT_NEAR((*got[k])[i].y, (*want[k])[i].y, 1e-6) << c.name << " dash " << k;
            }
        }
        // The on or off state at the path's end must be right even when the dashes leading up to
        // it were stepped over.
        EXPECT_EQ(cut.lastOn, all.lastOn) << c.name;
        EXPECT_GT(want.size(), 10u) << c.name;
        // The box's diagonal is about 102 pixels; each segment crosses it
        // once and keeps a dash at each end and at each step.
        EXPECT_LT(cut.dashes.size(), (c.points.size() - 1) * 250 + 4) << c.name;
        // For a single segment the cut may hold fewer than 1 x 250 + 4 = 254 dashes while the
        // reference must exceed 10,000, so both limits pass only if dashes really were skipped.
        EXPECT_GT(all.dashes.size(), 10000u) << c.name;
    }
}

TEST_F(PathStrokeTest, DashedLinesThroughTheViewShowTheSameDashes) {
    // Both lines start a whole number of periods (5 pixels) before the
    // view; the long one runs 30,000 pixels on either side of it.
    const Fixed dash[2] = {F(2), F(3)};
    for (double width : {1.0, 5.0}) {
        auto draw = [&](double start, double end) {
            Clear();
            PortCurrentFrame()->lineWidth = F(width);
            PortSetDash(2, dash, 0);
            PortMoveTo(F(start), F(100));
            PortLineTo(F(end), F(100));
            // A second subpath, running down the view, puts the other axis to the same test.
            PortMoveTo(F(150), F(start));
            PortLineTo(F(150), F(end));
            PortStroke();
            return bitmap.clone();
        };
        const plat::Bitmap shortLines = draw(-10, 400);
        // This start lies 29,980 pixels before the short one, which is 5,996 whole periods, so
        // both enter the view at the same phase. Any other distance that is not a multiple of 5
        // would shift the dashes.
        const plat::Bitmap longLines = draw(-29990, 30000);
        int differ = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                differ += shortLines.pixel(x, y) != longLines.pixel(x, y);
        EXPECT_EQ(differ, 0) << width;
        EXPECT_GT(CountPainted(), 100) << width;
        PortSetDash(0, nullptr, 0);
    }
}

TEST_F(PathStrokeTest, DashFlatteningStopsForCurvesAtTheOrigin) {
    PortMoveTo(0, 0);
    // All control points equal the current point, so the curve has no length at all.
    PortCurveTo(0, 0, 0, 0, 0, 0);
    const DashFlattenResult flat = FlattenPathForDash(nullptr);
    // Fatal because back() on an empty vector is undefined.
    ASSERT_FALSE(flat.points.empty());
    EXPECT_EQ(flat.points.back(), (FixedPoint{0, 0}));
    EXPECT_EQ(flat.totalLength, 0);
    // Now the same path is stroked with a dash set, which must finish without an error although
    // there is no length to lay dashes along.
    const Fixed dash[2] = {F(3), F(3)};
    PortSetDash(2, dash, 0);
    PortStroke();
    EXPECT_EQ(PortLastError(), 0);
}

TEST_F(PathStrokeTest, ThinCurvesAndClosedPaths) {
    PortMoveTo(F(20), F(20));
    PortCurveTo(F(180), F(20), F(180), F(180), F(20), F(180));
    PortClosePath();
    PortStroke();
    EXPECT_TRUE(Painted(20, 100));  // the closing line
    // Inside the closed outline, which a stroke leaves empty.
    EXPECT_FALSE(Painted(100, 100));
    const plat::Rect box = PaintedBox();
    // The box's right edge is one past the last painted column, so an extreme at x = 140 gives
    // 141.
    EXPECT_NEAR(box.right, 141, 2);  // the curve's extreme x: 20 + 0.75 * 160
}

// Ghostscript (sampling pixel centres) strokes the same polylines 2 pixels
// thinner and thicker (the pen and the corners are whole pixels here):
// the pixels of its thin stroke are ours and ours lie in its thick stroke,
// up to a pixel or two where the corners' rounding adds up.
TEST_F(PathStrokeTest, WideStrokesAgreeWithGhostscript) {
    // The fixed seed repeats the same polylines from run to run.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coord(30, 170);
    for (int round = 0; round < 6; ++round) {
        Clear();
        PortResetMatrix();
        // Widths go from 4 to 14, so the thin reference pen is never below 2. Over the six rounds,
        // each join meets one cap style, twice, at two different widths.
        const double width = 4 + round * 2;
        const int16_t join = static_cast<int16_t>(round % 3);
        const int16_t cap = static_cast<int16_t>((round + 1) % 3);
        PortCurrentFrame()->lineWidth = F(width);
        PortSetLineJoin(join);
        PortSetLineCap(cap);
        // The text keeps six significant digits, so Ghostscript's coordinates differ from ours by
        // far less than a pixel.
        std::ostringstream path;
        double x = coord(random), y = coord(random);
        PortMoveTo(F(x), F(y));
        path << x << " " << y << " moveto\n";
        for (int k = 0; k < 4; ++k) {
            x = coord(random), y = coord(random);
            PortLineTo(F(x), F(y));
            path << x << " " << y << " lineto\n";
        }
        PortStroke();
        auto render = [&](double w) {
            std::ostringstream ps;
            // Centre sampling, as the device context does.
            ps << "0 0 .setfilladjust2 1 setgray 0 0 200 200 rectfill 0 setgray " << w << " setlinewidth " << join << " setlinejoin "
               << cap << " setlinecap 10 setmiterlimit newpath\n"
               << path.str() << "stroke showpage\n";
            return RenderPostScript(ps.str(), kWidth, kHeight);
        };
        // Two pixels of width are one on each side of the line, so the two renderings bracket our
        // stroke from within and from without. An empty image from either one skips the test.
        const GreyImage thin = render(width - 2);
        const GreyImage thick = render(width + 2);
        if (thin.pixels.empty() || thick.pixels.empty())
            GTEST_SKIP() << "Ghostscript is not available";
        int missing = 0, extra = 0, painted = 0;
        for (int yy = 0; yy < kHeight; ++yy) {
            for (int xx = 0; xx < kWidth; ++xx) {
                // The two images count their rows from opposite ends.
                const bool ours = Painted(xx, kHeight - 1 - yy);
                painted += ours;
                // The reference draws black on white, so a grey value under 128 is ink.
                missing += thin.At(xx, yy) < 128 && !ours;
                extra += ours && thick.At(xx, yy) >= 128;
            }
        }
        EXPECT_GT(painted, 200);
        EXPECT_LE(missing, 2) << "round " << round << " join " << join << " cap " << cap;
        EXPECT_LE(extra, 2) << "round " << round << " join " << join << " cap " << cap;
    }
}

// A wide stroke in a pen pattern paints every side of a framed rectangle and
// of a rectangle path, each the pen's width across.
TEST_F(PathStrokeTest, PatternedWideStrokesPaintEverySide) {
    static const uint8_t kChecks[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    const char* const kinds[] = {"framed rectangle", "rectangle path", "path closed on its right side",
                                 "framed round rectangle"};
    for (int how = 0; how < 4; ++how) {
        SCOPED_TRACE(kinds[how]);
        Clear();
        // Push and pop keep the width and pattern set here from reaching the next shape.
        PortPush();
        PortCurrentFrame()->lineWidth = F(8);
        PortSetPenPattern(kChecks, 1);
        const FixedRect rect{F(40), F(40), F(160), F(140)};
        if (how == 0) {
            PortFrameRect(rect);
        } else if (how == 1) {
            PortRectPath(rect);
            PortStroke();
        } else if (how == 2) {
            // Starts at the top right and goes round by the left, so the right side comes only
            // from PortClosePath.
            PortMoveTo(F(160), F(40));
            PortLineTo(F(40), F(40));
            PortLineTo(F(40), F(140));
            PortLineTo(F(160), F(140));
            PortClosePath();
            PortStroke();
        } else {
            PortFrameRoundRect(rect, F(4));
        }
        PortPop();
        EXPECT_EQ(PortLastError(), 0);
        // Counts ink with the right and bottom limits excluded. A side sample is 8 x 60 = 480
        // pixels, about 240 of them ink, and a top or bottom sample is 8 x 80 = 640, about 320, so
        // the thresholds of 200 and 250 leave some slack but fail if a side is missing.
        auto inkIn = [&](int x0, int y0, int x1, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    n += Painted(x, y);
            return n;
        };
        // Half of each 8-pixel band is ink in a checked pattern.
        EXPECT_GE(inkIn(36, 60, 44, 120), 200) << "left";
        EXPECT_GE(inkIn(156, 60, 164, 120), 200) << "right";
        EXPECT_GE(inkIn(60, 36, 140, 44), 250) << "top";
        EXPECT_GE(inkIn(60, 136, 140, 144), 250) << "bottom";
        // The right side is centred on x = 160 and reaches 4 pixels further, to 164; the pattern
        // may leave the outermost column without ink, so 163 passes as well.
        const plat::Rect box = PaintedBox();
        EXPECT_LE(box.right, 164);
        EXPECT_GE(box.right, 163);
    }
}

}  // namespace
}  // namespace iw::test
