// The anti-aliased renderer against QPainter with anti-aliasing: seeded
// random scenes of filled polygons (even-odd and non-zero), quadratic
// curves, round-capped strokes and clips, drawn in one opaque colour, so
// that each pixel's alpha is its coverage in both.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <random>
#include <vector>

#include "Core/Render/RasterScan.h"
#include "Core/Render/RasterSurface.h"

namespace iw {
namespace {

// Side of the square scene in pixels. The Qt image and the raster target must share it, as they
// are compared pixel by pixel.
constexpr int kSize = 96;

// One shape, drawn by PathOf for Qt and by Feed for the renderer. For kCurves, points holds the
// start and then pairs of control and end point, so the count must be odd. evenOdd matters to
// fills only, width (in pixels) to strokes only.
struct Figure {
    enum Kind { kPolygon, kCurves, kStroke } kind;
    std::vector<QPointF> points;
    bool evenOdd = false;
    double width = 1;
};

// Converts pixels to the renderer's units of 1/32 pixel, rounding to the nearest: 10.5 becomes
// 336.
RasterPoint In(QPointF p) {
    return RasterPoint{static_cast<int32_t>(std::lround(p.x() * 32)), static_cast<int32_t>(std::lround(p.y() * 32))};
}
// Both sides see the points at 1/32 pixel.
QPointF Snapped(QPointF p) { return QPointF(std::lround(p.x() * 32) / 32.0, std::lround(p.y() * 32) / 32.0); }

// Needs at least one point. Fills are closed, as Feed does with its last line; strokes stay open
// so that both ends get caps.
QPainterPath PathOf(const Figure& f) {
    QPainterPath path;
    path.setFillRule(f.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    path.moveTo(Snapped(f.points[0]));
    if (f.kind == Figure::kCurves) {
        // Each step uses two points: 7 points make three curves.
        for (size_t i = 1; i + 1 < f.points.size(); i += 2)
            path.quadTo(Snapped(f.points[i]), Snapped(f.points[i + 1]));
    } else {
        for (size_t i = 1; i < f.points.size(); ++i)
            path.lineTo(Snapped(f.points[i]));
    }
    if (f.kind != Figure::kStroke)
        path.closeSubpath();
    return path;
}

// Must describe the same outline as PathOf, or the comparison would measure the difference between
// the figures. It serves both the drawn figure and the clip.
void Feed(RasterSurface& s, const Figure& f) {
    const PaintSpec black{RasterRgba(0, 0, 0)};
    if (f.kind == Figure::kStroke) {
        // The width uses the same units as the points: 3 pixels become 96.
        StrokeSpec stroke{RasterRgba(0, 0, 0), static_cast<int32_t>(std::lround(f.width * 32)), 0};
        s.SetLineCap(kRasterCapRound);
        s.SetLineJoin(0);
        s.BeginStroke(&stroke, In(f.points[0]));
        for (size_t i = 1; i < f.points.size(); ++i)
            s.StrokeLineTo(In(f.points[i]));
        s.EndStroke();
        return;
    }
    // When no fill is begun, no points may follow.
    if (!s.BeginFill(&black, nullptr, In(f.points[0]), f.evenOdd ? kRasterEvenOdd : kRasterNonZero))
        return;
    if (f.kind == Figure::kCurves) {
        size_t i = 1;
        for (; i + 1 < f.points.size(); i += 2)
            s.FillCurveTo(In(f.points[i]), In(f.points[i + 1]));
        // Returns to the start explicitly, matching closeSubpath on the Qt side.
        s.FillLineTo(In(f.points[0]));
    } else {
        for (size_t i = 1; i < f.points.size(); ++i)
            s.FillLineTo(In(f.points[i]));
        s.FillLineTo(In(f.points[0]));
    }
}

Figure RandomFigure(std::mt19937& rng) {
    // Reaches 10 pixels beyond the image on every side, so figures also cross its edges.
    std::uniform_real_distribution<double> coord(-10, kSize + 10);
    std::uniform_int_distribution<int> kind(0, 2), count(3, 9);
    Figure f;
    f.kind = static_cast<Figure::Kind>(kind(rng));
    f.evenOdd = rng() % 2;
    // Curves get 7 to 19 points, an odd count by construction; other kinds get 3 to 9.
    const int n = f.kind == Figure::kCurves ? 2 * count(rng) + 1 : count(rng);
    for (int i = 0; i < n; ++i)
        f.points.push_back(QPointF(coord(rng), coord(rng)));
    f.width = 1 + rng() % 8;
    return f;
}

TEST(RasterScanOracleTest, RandomScenesAgreeWithQPainterWithinTheCoverageTolerance) {
    // The fixed seed makes a failing trial repeatable. The scenes share one generator, so an added
    // or removed draw changes all that follow.
    std::mt19937 rng(143);
    for (int trial = 0; trial < 30; ++trial) {
        const Figure f = RandomFigure(rng);
        // Ten of the thirty trials use a clip: 0, 3, 6 and so on up to 27.
        const bool clipped = trial % 3 == 0;
        Figure clip;
        if (clipped) {
            clip.kind = Figure::kPolygon;
            std::uniform_real_distribution<double> c(20, 76);
            for (int i = 0; i < 5; ++i)
                clip.points.push_back(QPointF(c(rng), c(rng)));
        }

        QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished with the image before
            // pixels are read.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            if (clipped)
                p.setClipPath(PathOf(clip));
            if (f.kind == Figure::kStroke) {
                QPen pen(Qt::black, f.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                p.strokePath(PathOf(f), pen);
            } else {
                p.fillPath(PathOf(f), Qt::black);
            }
        }

        // The target only points at this buffer. It is declared before the surface and so outlives
        // it.
        std::vector<uint8_t> bits(kSize * kSize * 4);
        RasterTarget target;
        target.format = kRasterFormat32Alpha;
        target.bits = bits.data();
        target.width = kSize;
        target.height = kSize;
        target.rowBytes = kSize * 4;
        auto s = RasterSurface::Create(target, nullptr, nullptr, true, false);
        ASSERT_TRUE(s);
        s->Erase(0xFFFFFFFFu);
        if (clipped) {
            // The calls between BeginClip and EndClipPath feed the clip's outline. The figure
            // follows, and EndClip closes the clipped part before Render.
            s->BeginClip();
            Feed(*s, clip);
            s->EndClipPath();
        }
        s->NextElement();
        Feed(*s, f);
        if (clipped) {
            s->EndClip();
            s->ClearClipState();
        }
        ASSERT_EQ(s->Render(), 0);

        int64_t sum = 0;
        int far = 0, edge = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const int theirs = qAlpha(image.pixel(x, y));
                // Alpha is the fourth byte of a pixel: x = 2, y = 1 reads byte (96 + 2) * 4 + 3 =
                // 395.
                const int ours = bits[static_cast<size_t>(y * kSize + x) * 4 + 3];
                const int d = std::abs(theirs - ours);
                sum += d;
                far += d > 96;
                // Counts pixels that Qt covers partly. The limit on far differences grows with
                // them: 300 such pixels allow 300 / 50 + 3 = 9, and none still allow 3.
                edge += theirs > 0 && theirs < 255;
            }
        // Averaged over all 9216 pixels, so this catches a broad shift, while far catches a few
        // large errors.
        const double mean = double(sum) / (kSize * kSize);
        EXPECT_LT(mean, 2.0) << "trial " << trial;
        // Sixteen samples a pixel against exact areas: a handful of edge
        // pixels (thin slivers, the grid-snapped thin lines) may differ by
        // more than three eighths.
        EXPECT_LE(far, edge / 50 + 3) << "trial " << trial << " kind " << f.kind;
    }
}

}  // namespace
}  // namespace iw
