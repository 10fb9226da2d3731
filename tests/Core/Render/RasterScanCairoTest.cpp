// The anti-aliased renderer against Cairo: seeded random scenes of filled
// polygons and quadratic curves (even-odd and non-zero), round-capped
// strokes and clips, painted in solid colours and in linear and radial
// gradients over opaque white, compared colour channel by channel. Cairo
// computes exact coverage where the renderer takes sixteen samples a pixel,
// and its gradients are continuous where the renderer reads a 257-entry
// ramp.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <random>
#include <vector>

#include "Core/Render/RasterScan.h"
#include "Core/Render/RasterSurface.h"

namespace iw {
namespace rasterscan_cairo_test {
namespace {

// Each trial builds one random Figure and Paint and draws them twice: CairoPath and CairoPaint
// hand them to Cairo, Feed and OurPaint to a RasterSurface. Coordinates stay in target pixels
// until Snap or In rounds them to the same 1/32 pixel grid. One generator supplies figure, paint
// and clip in that order, so an added or moved draw changes the scenes that follow. The test then
// compares the two pixel buffers by mean difference and by a count of strongly differing pixels.
constexpr int kSize = 96;

struct P {
    double x, y;
};

// A kCurves figure holds its start point, then pairs of control point and end point, so its point
// count is odd. The width is in pixels and matters only to strokes.
struct Figure {
    enum Kind { kPolygon, kCurves, kStroke } kind = kPolygon;
    std::vector<P> points;
    bool evenOdd = false;
    double width = 1;
};

struct Paint {
    int kind = 0;  // 0 solid, 1 linear, 2 radial
    uint8_t rgb[4][3] = {};
    uint8_t positions[4] = {};
    int stops = 1;
    P from{}, to{};  // linear: the ramp's ends; radial: centre and a point on the circle
};

// Both sides see the points at 1/32 pixel.
double Snap(double v) { return std::lround(v * 32) / 32.0; }
// Rounds as Snap does but keeps the integer: 1.5 pixels becomes 48 here and stays 1.5 there.
RasterPoint In(P p) { return RasterPoint{static_cast<int32_t>(std::lround(p.x * 32)), static_cast<int32_t>(std::lround(p.y * 32))}; }

// Replaces the context's current path and fill rule, so a clip path and a figure can follow each
// other on one context. The figure needs at least one point.
void CairoPath(cairo_t* cr, const Figure& f) {
    cairo_new_path(cr);
    cairo_set_fill_rule(cr, f.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    P last{Snap(f.points[0].x), Snap(f.points[0].y)};
    cairo_move_to(cr, last.x, last.y);
    if (f.kind == Figure::kCurves) {
        for (size_t i = 1; i + 1 < f.points.size(); i += 2) {
            const P q{Snap(f.points[i].x), Snap(f.points[i].y)};
            const P e{Snap(f.points[i + 1].x), Snap(f.points[i + 1].y)};
            // The quadratic as the cubic that traces it.
            cairo_curve_to(cr, last.x + 2.0 / 3 * (q.x - last.x), last.y + 2.0 / 3 * (q.y - last.y),
                           e.x + 2.0 / 3 * (q.x - e.x), e.y + 2.0 / 3 * (q.y - e.y), e.x, e.y);
            last = e;
        }
    } else {
        for (size_t i = 1; i < f.points.size(); ++i)
            cairo_line_to(cr, Snap(f.points[i].x), Snap(f.points[i].y));
    }
    // A stroke stays open so that its two ends get caps; closing it would add a side and a join.
    if (f.kind != Figure::kStroke)
        cairo_close_path(cr);
}

// The caller owns the returned pattern and must destroy it.
cairo_pattern_t* CairoPaint(const Paint& p) {
    cairo_pattern_t* pattern = nullptr;
    if (p.kind == 0)
        return cairo_pattern_create_rgb(p.rgb[0][0] / 255.0, p.rgb[0][1] / 255.0, p.rgb[0][2] / 255.0);
    if (p.kind == 1)
        pattern = cairo_pattern_create_linear(p.from.x, p.from.y, p.to.x, p.to.y);
    else
        pattern = cairo_pattern_create_radial(p.from.x, p.from.y, 0, p.from.x, p.from.y,
                                              std::hypot(p.to.x - p.from.x, p.to.y - p.from.y));
    // Ramp entry i of 0..256 lies at i / 256 of the way.
    for (int i = 0; i < p.stops; ++i)
        cairo_pattern_add_color_stop_rgb(pattern, p.positions[i] / 256.0, p.rgb[i][0] / 255.0, p.rgb[i][1] / 255.0,
                                         p.rgb[i][2] / 255.0);
    // Beyond the ramp's ends the end colours continue, which matters where a figure reaches past
    // `from` or `to`.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    return pattern;
}

PaintSpec OurPaint(const Paint& p) {
    PaintSpec s;
    s.colour = RasterRgba(p.rgb[0][0], p.rgb[0][1], p.rgb[0][2]);
    if (p.kind == 0)
        return s;
    s.flags = p.kind == 1 ? kPaintGradient : kPaintRadial;
    s.stopCount = static_cast<uint8_t>(p.stops);
    for (int i = 0; i < p.stops; ++i) {
        s.stopPositions[i] = p.positions[i];
        s.stopColours[i] = RasterRgba(p.rgb[i][0], p.rgb[i][1], p.rgb[i][2]);
    }
    // Gradient space to input units: a linear ramp's -16384..16384 along
    // from -> to, a radial one's 0..16384 from the centre out to `to`.
    const double dx = (p.to.x - p.from.x) * 32, dy = (p.to.y - p.from.y) * 32;
    if (p.kind == 1) {
        const double k = 1.0 / 32768;
        // From (10, 20) to (42, 20), dx is 1024, so the scale is 1/32 and the x offset 52 * 16 =
        // 832. Gradient x -16384 then lands on 832 - 512 = 320, which is pixel 10, and 16384 on
        // 1344, pixel 42. The second column is the first turned by a right angle.
        const double m[6] = {dx * k, dy * k, -dy * k, dx * k, (p.from.x + p.to.x) * 16, (p.from.y + p.to.y) * 16};
        std::copy(m, m + 6, s.matrix);
    } else {
        // For a circle of 32 pixels the distance is 1024 input units and the scale 1/16, so 16384
        // lands on the circle.
        const double r = std::hypot(dx, dy) / 16384;
        const double m[6] = {r, 0, 0, r, p.from.x * 32, p.from.y * 32};
        std::copy(m, m + 6, s.matrix);
    }
    return s;
}

// Issues the same outline as CairoPath through the surface's stroke or fill calls. It serves clip
// figures too, when called between BeginClip and EndClipPath.
void Feed(RasterSurface& s, const Figure& f, const PaintSpec& paint) {
    if (f.kind == Figure::kStroke) {
        StrokeSpec stroke{paint.colour, static_cast<int32_t>(std::lround(f.width * 32)), 0};
        // Cap and join must match the round ones the test sets on the Cairo context.
        s.SetLineCap(kRasterCapRound);
        s.SetLineJoin(0);
        s.BeginStroke(&stroke, In(f.points[0]));
        for (size_t i = 1; i < f.points.size(); ++i)
            s.StrokeLineTo(In(f.points[i]));
        s.EndStroke();
        return;
    }
    if (!s.BeginFill(&paint, nullptr, In(f.points[0]), f.evenOdd ? kRasterEvenOdd : kRasterNonZero))
        return;
    if (f.kind == Figure::kCurves) {
        for (size_t i = 1; i + 1 < f.points.size(); i += 2)
            s.FillCurveTo(In(f.points[i]), In(f.points[i + 1]));
    } else {
        for (size_t i = 1; i < f.points.size(); ++i)
            s.FillLineTo(In(f.points[i]));
    }
    // The closing side is fed explicitly, as the counterpart of cairo_close_path; for curves it is
    // a straight line back to the start.
    s.FillLineTo(In(f.points[0]));
}

Figure RandomFigure(std::mt19937& rng) {
    // Points may lie up to 12 pixels outside the target, so figures also cross its borders.
    std::uniform_real_distribution<double> coord(-12, kSize + 12);
    std::uniform_int_distribution<int> kind(0, 2), count(3, 9);
    Figure f;
    f.kind = static_cast<Figure::Kind>(kind(rng));
    f.evenOdd = rng() % 2;
    // Curves get 7 to 19 points: a start and 3 to 9 pairs.
    const int n = f.kind == Figure::kCurves ? 2 * count(rng) + 1 : count(rng);
    for (int i = 0; i < n; ++i)
        f.points.push_back(P{coord(rng), coord(rng)});
    f.width = 1 + rng() % 9;
    return f;
}

Paint RandomPaint(std::mt19937& rng, bool stroked) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<double> coord(0, kSize);
    Paint p;
    // Strokes take solid colours.
    p.kind = stroked ? 0 : static_cast<int>(rng() % 3);
    // Two to four stops for a gradient, which fits the four-entry arrays in Paint.
    p.stops = p.kind == 0 ? 1 : 2 + static_cast<int>(rng() % 3);
    int position = 0;
    for (int i = 0; i < p.stops; ++i) {
        for (int c = 0; c < 3; ++c)
            p.rgb[i][c] = static_cast<uint8_t>(byte(rng));
        // Positions never decrease: the first is 0 to 63, later ones 20 to 105 further on, capped
        // at 255. The largest draws give 63, 168, 255, 255, so stops can coincide at the top.
        position = i == 0 ? byte(rng) / 4 : std::min(255, position + 20 + byte(rng) / 3);
        p.positions[i] = static_cast<uint8_t>(position);
    }
    p.from = P{coord(rng), coord(rng)};
    // Redraws until the ends are 24 pixels apart, which rules out a zero-length ramp and keeps the
    // change to about 11 of its 256 steps a pixel.
    do
        p.to = P{coord(rng), coord(rng)};
    while (std::hypot(p.to.x - p.from.x, p.to.y - p.from.y) < 24);
    return p;
}

TEST(RasterScanCairoTest, RandomScenesAgreeWithCairoWithinTheCoverageTolerance) {
    // The seed fixes the generator's output, but the standard leaves the distributions' algorithms
    // open, so another standard library may produce other scenes.
    std::mt19937 rng(20143);
    int gradientsPainted = 0;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const Figure f = RandomFigure(rng);
        const Paint paint = RandomPaint(rng, f.kind == Figure::kStroke);
        const bool clipped = trial % 3 == 0;
        Figure clip;
        if (clipped) {
            std::uniform_real_distribution<double> c(16, 80);
            for (int i = 0; i < 5; ++i)
                clip.points.push_back(P{c(rng), c(rng)});
            clip.evenOdd = rng() % 2;
        }

        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        if (clipped) {
            // CairoPath must come before cairo_clip, which reads the fill rule along with the path
            // and then clears the path.
            CairoPath(cr, clip);
            cairo_clip(cr);
        }
        CairoPath(cr, f);
        cairo_pattern_t* pattern = CairoPaint(paint);
        cairo_set_source(cr, pattern);
        if (f.kind == Figure::kStroke) {
            cairo_set_line_width(cr, f.width);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
        // The context holds its own reference to the source, so this gives up just the one from
        // CairoPaint.
        cairo_pattern_destroy(pattern);
        // Pending drawing must be finished before the pixels are read directly.
        cairo_surface_flush(surface);

        std::vector<uint8_t> bits(kSize * kSize * 4);
        RasterTarget target;
        target.format = kRasterFormat32;
        target.bits = bits.data();
        target.width = kSize;
        target.height = kSize;
        target.rowBytes = kSize * 4;
        auto s = RasterSurface::Create(target, nullptr, nullptr, true, false);
        ASSERT_TRUE(s);
        s->Erase(RasterRgba(255, 255, 255));
        if (clipped) {
            s->BeginClip();
            // The clip figure gives shape only; its black does not appear in the picture.
            Feed(*s, clip, PaintSpec{RasterRgba(0, 0, 0)});
            s->EndClipPath();
        }
        s->NextElement();
        Feed(*s, f, OurPaint(paint));
        // The clip is closed after its content has been fed and before Render.
        if (clipped) {
            s->EndClip();
            s->ClearClipState();
        }
        ASSERT_EQ(s->Render(), 0);

        const unsigned char* theirs = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        int64_t sum = 0;
        int far = 0, painted = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Both hold blue, green, red in the first three bytes.
                const unsigned char* t = theirs + y * stride + x * 4;
                const uint8_t* o = bits.data() + static_cast<size_t>(y * kSize + x) * 4;
                int worst = 0;
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(int{t[c]} - int{o[c]});
                    sum += d;
                    worst = std::max(worst, d);
                }
                // Black on white, one of sixteen samples is worth about 16 levels, so a difference
                // above 96 means more than about six samples' worth.
                far += worst > 96;
                painted += t[0] != 255 || t[1] != 255 || t[2] != 255;
            }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        // Counts gradient trials in which Cairo changed more than 200 pixels, so nearly empty
        // scenes don't count.
        gradientsPainted += paint.kind != 0 && painted > 200;
        const double mean = double(sum) / (kSize * kSize * 3);
        EXPECT_LT(mean, 2.0) << "kind " << f.kind << " paint " << paint.kind;
        // Allows one strongly differing pixel per hundred painted, plus three: 2350 painted pixels
        // allow 26, and an empty scene 3.
        EXPECT_LE(far, painted / 100 + 3) << "kind " << f.kind << " paint " << paint.kind;
    }
    // Keeps the test from passing when hardly any gradient was visibly drawn.
    EXPECT_GE(gradientsPainted, 10);
}

}  // namespace
}  // namespace rasterscan_cairo_test
}  // namespace iw
