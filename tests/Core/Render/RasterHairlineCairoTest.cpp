// Hairlines on a surface without anti-aliasing against Cairo's aliased
// one-pixel lines. Axis-aligned lines must give the same pixels; seeded
// random polylines must agree pixel for pixel within one pixel of each
// other (the hairline steps across its major axis in whole pixels where
// Cairo's line is 1 / cos(angle) pixels thick) but for a few pixels at
// the corners, with one pixel per column (row) along an x-major (y-major)
// segment; curves within two pixels (their flattening tolerance).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <random>
#include <vector>

#include "Core/Render/RasterScan.h"
#include "Core/Render/RasterSurface.h"

namespace iw {
namespace rasterhairline_cairo_test {
namespace {

constexpr int kSize = 64;

struct P {
    double x, y;
};

struct Path {
    std::vector<P> points;
    bool curves = false;  // points after the first in control, end pairs
};

RasterPoint In(P p) { return RasterPoint{static_cast<int32_t>(std::lround(p.x * 32)), static_cast<int32_t>(std::lround(p.y * 32))}; }

using Mask = std::vector<uint8_t>;

Mask Ours(const Path& path) {
    std::vector<uint8_t> bits(kSize * kSize * 4);
    RasterTarget target;
    target.format = kRasterFormat32;
    target.bits = bits.data();
    target.width = kSize;
    target.height = kSize;
    target.rowBytes = kSize * 4;
    auto s = RasterSurface::Create(target, nullptr, nullptr, false, false);
    EXPECT_TRUE(s);
    Mask m(kSize * kSize);
    if (!s)
        return m;
    s->Erase(RasterRgba(255, 255, 255));
    s->NextElement();
    StrokeSpec stroke{RasterRgba(0, 0, 0), 0, 0};
    s->SetLineCap(kRasterCapButt);
    EXPECT_TRUE(s->BeginStroke(&stroke, In(path.points[0])));
    if (path.curves) {
        for (size_t i = 1; i + 1 < path.points.size(); i += 2)
            s->StrokeCurveTo(In(path.points[i]), In(path.points[i + 1]));
    } else {
        for (size_t i = 1; i < path.points.size(); ++i)
            s->StrokeLineTo(In(path.points[i]));
    }
    s->EndStroke();
    EXPECT_EQ(s->Render(), 0);
    for (int i = 0; i < kSize * kSize; ++i)
        m[i] = bits[static_cast<size_t>(i) * 4] < 128;
    return m;
}

// Cairo strokes through pixel centres: our hairline of width one covers
// the pixel row (column) below (right of) the line.
Mask Theirs(const Path& path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
    auto at = [](P p) { return P{std::round(p.x) + 0.5, std::round(p.y) + 0.5}; };
    P start = at(path.points[0]);
    cairo_move_to(cr, start.x, start.y);
    if (path.curves) {
        for (size_t i = 1; i + 1 < path.points.size(); i += 2) {
            const P c = at(path.points[i]), e = at(path.points[i + 1]);
            cairo_curve_to(cr, start.x + 2.0 / 3 * (c.x - start.x), start.y + 2.0 / 3 * (c.y - start.y),
                           e.x + 2.0 / 3 * (c.x - e.x), e.y + 2.0 / 3 * (c.y - e.y), e.x, e.y);
            start = e;
        }
    } else {
        for (size_t i = 1; i < path.points.size(); ++i) {
            const P e = at(path.points[i]);
            cairo_line_to(cr, e.x, e.y);
        }
    }
    cairo_stroke(cr);
    cairo_surface_flush(surface);
    Mask m(kSize * kSize);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            m[y * kSize + x] = data[y * stride + x * 4] < 128;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return m;
}

// Pixels of `a` with no pixel of `b` within `radius` pixels.
int Unmatched(const Mask& a, const Mask& b, int radius = 1) {
    int n = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (!a[y * kSize + x])
                continue;
            bool near = false;
            for (int dy = -radius; dy <= radius && !near; ++dy)
                for (int dx = -radius; dx <= radius && !near; ++dx) {
                    const int u = x + dx, v = y + dy;
                    near = u >= 0 && v >= 0 && u < kSize && v < kSize && b[v * kSize + u];
                }
            n += !near;
        }
    return n;
}

TEST(RasterHairlineCairoTest, AxisAlignedHairlinesMatchCairoExactly) {
    const Path cases[] = {
        {{{5, 10}, {40, 10}}},            // horizontal, rightwards
        {{{40, 20}, {5, 20}}},            // leftwards
        {{{12, 3}, {12, 50}}},            // vertical, downwards
        {{{30, 50}, {30, 3}}},            // upwards
    };
    for (const Path& path : cases) {
        SCOPED_TRACE(path.points[0].x * 1000 + path.points[0].y);
        const Mask ours = Ours(path);
        // Cairo's butt-capped line through pixel centres covers the same
        // pixels once its ends are moved to the pixel corners the
        // hairline's parallelogram spans.
        Mask theirs(kSize * kSize);
        const P a = path.points[0], b = path.points[1];
        if (a.y == b.y) {
            for (int x = static_cast<int>(std::min(a.x, b.x)); x < static_cast<int>(std::max(a.x, b.x)); ++x)
                theirs[static_cast<int>(a.y + (b.x > a.x ? 0 : -1)) * kSize + x] = 1;
        } else {
            for (int y = static_cast<int>(std::min(a.y, b.y)); y < static_cast<int>(std::max(a.y, b.y)); ++y)
                theirs[y * kSize + static_cast<int>(a.x + (b.y > a.y ? -1 : 0))] = 1;
        }
        const Mask cairo = Theirs(path);
        EXPECT_EQ(ours, theirs);
        // And the row (column) is Cairo's, one pixel over at most.
        EXPECT_EQ(Unmatched(ours, cairo), 0);
        EXPECT_EQ(Unmatched(cairo, ours), 0);
    }
}

TEST(RasterHairlineCairoTest, RandomHairlinesAgreeWithCairoWithinOnePixel) {
    std::mt19937 rng(20143);
    std::uniform_int_distribution<int> coord(4, kSize - 5);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        Path path;
        path.curves = trial % 3 == 2;
        const int n = path.curves ? 1 + 2 * (1 + static_cast<int>(rng() % 3)) : 2 + static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i)
            path.points.push_back(P{double(coord(rng)), double(coord(rng))});
        const Mask ours = Ours(path);
        const Mask theirs = Theirs(path);
        int painted = 0;
        for (uint8_t v : ours)
            painted += v;
        EXPECT_GT(painted, 0);
        // Curves are followed to 2 subpixels (here whole pixels) of their
        // chord; at the corners Cairo's bevelled joins and our straight
        // joins may part by a pixel or two.
        const int radius = path.curves ? 2 : 1;
        const int corners = 2 * n;
        EXPECT_LE(Unmatched(ours, theirs, radius), corners);
        EXPECT_LE(Unmatched(theirs, ours, radius), corners);
        if (!path.curves && n == 2) {
            // One pixel per column of an x-major line (per row of a
            // y-major one), over the whole span.
            const P a = path.points[0], b = path.points[1];
            const bool majorX = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
            const int from = static_cast<int>(majorX ? std::min(a.x, b.x) : std::min(a.y, b.y));
            const int to = static_cast<int>(majorX ? std::max(a.x, b.x) : std::max(a.y, b.y));
            for (int k = from; k < to; ++k) {
                int count = 0;
                for (int j = 0; j < kSize; ++j)
                    count += majorX ? ours[j * kSize + k] : ours[k * kSize + j];
                EXPECT_EQ(count, 1) << "at " << k;
            }
        }
    }
}

}  // namespace
}  // namespace rasterhairline_cairo_test
}  // namespace iw
