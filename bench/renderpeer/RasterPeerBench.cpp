// The anti-aliased renderer beside QPainter (anti-aliased) in one program:
// a busy document of 20,000 stars and strokes at 1920 x 1080 into the
// 32-bit format, and a 6000 x 4000 image turned by 30 degrees and smoothed
// into a 1920 x 1080 target. The QPainter rows are the peer a user
// compares with; the pixels differ in their edge rules, the work does not.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "Core/Render/RasterScan.h"
#include "Core/Render/RasterSurface.h"

namespace iw {
namespace {

// Runs two drawing jobs twice each, once through RasterSurface and once through QPainter, so that
// the rows can be read in pairs. MakeScene gives both document rows the same figures; ImagePixels
// and ImageMatrix give both image rows the same picture and placement. Inputs and target memory
// are made before the timed loop. Inside it each round makes a surface or painter, clears to
// white, draws and finishes, so set-up of the drawing object counts on both sides. A change to one
// row's drawing state needs the same change in its partner.
constexpr int kW = 1920, kH = 1080;

// Points are in pixels on a 1/32 grid. MakeScene gives each figure 3 to 9 of them, so points[0] is
// there for the drawing loops, which do not check.
struct Figure {
    std::vector<QPointF> points;
    uint32_t rgb;
    bool stroked;
};

// Stars and polygons scattered over the view, every fifth one stroked.
std::vector<Figure> MakeScene(int count, double size) {
    std::vector<Figure> scene;
    // The fixed seed makes each call return the same scene, which the pairing of rows rests on.
    // The order of the draws matters too: moving one changes the figures after it.
    std::mt19937 rng(20000);
    std::uniform_real_distribution<double> x(0, kW), y(0, kH), r(size * 0.3, size);
    std::uniform_int_distribution<int> sides(3, 9), colour(0, 0xFFFFFF);
    for (int i = 0; i < count; ++i) {
        Figure f;
        const double cx = x(rng), cy = y(rng), radius = r(rng);
        const int n = sides(rng);
        for (int k = 0; k < n; ++k) {
            const double a = 2 * std::numbers::pi * k / n;
            // Odd corners sit at half the radius. An even count such as 6 gives a regular
            // three-pointed star; an odd count such as 5 leaves corners 4 and 0, which are
            // neighbours, both at full radius.
            const double rr = k % 2 ? radius * 0.5 : radius;
            // At 1/32 pixel, as both sides see them.
            f.points.push_back(QPointF(std::lround((cx + rr * std::cos(a)) * 32) / 32.0,
                                       std::lround((cy + rr * std::sin(a)) * 32) / 32.0));
        }
        // At most 0xFFFFFF, so the top byte is zero and a shift by 16 leaves red alone without a
        // mask.
        f.rgb = static_cast<uint32_t>(colour(rng));
        f.stroked = i % 5 == 0;
        scene.push_back(std::move(f));
    }
    return scene;
}

// Pixels to the renderer's 1/32 units: 10.03125 becomes 321. Scene points already lie on that
// grid, so the rounding loses nothing.
RasterPoint In(QPointF p) { return RasterPoint{static_cast<int32_t>(std::lround(p.x() * 32)), static_cast<int32_t>(std::lround(p.y() * 32))}; }

// The target points into the caller's vector, which must outlive it and must not be resized while
// it is in use.
RasterTarget Target32(std::vector<uint8_t>& bits) {
    RasterTarget t;
    t.format = kRasterFormat32;
    t.width = kW;
    t.height = kH;
    t.rowBytes = kW * 4;
    // 7,680 bytes a row times 1,080 rows is 8,294,400 bytes. Sized before data() is taken, since
    // assign may move the storage.
    bits.assign(static_cast<size_t>(t.rowBytes) * kH, 0);
    t.bits = bits.data();
    return t;
}

void BM_RendererDocument(benchmark::State& state) {
    const std::vector<Figure> scene = MakeScene(20000, 40);
    std::vector<uint8_t> bits;
    const RasterTarget target = Target32(bits);
    for (auto _ : state) {
        auto surface = RasterSurface::Create(target, nullptr, nullptr, true, false);
        surface->Erase(RasterRgba(255, 255, 255));
        surface->SetLineCap(kRasterCapRound);
        surface->SetLineJoin(0);
        for (const Figure& f : scene) {
            surface->NextElement();
            const uint32_t colour = RasterRgba(f.rgb >> 16, (f.rgb >> 8) & 0xFF, f.rgb & 0xFF);
            if (f.stroked) {
                // 64 units of 1/32 pixel: the 2-pixel width of the QPainter pen.
                StrokeSpec stroke{colour, 2 * 32, 0};
                if (!surface->BeginStroke(&stroke, In(f.points[0])))
                    continue;
                // Starts at 1 because BeginStroke took point 0. No line leads back, so a stroked
                // figure stays open with one segment fewer than it has points.
                for (size_t i = 1; i < f.points.size(); ++i)
                    surface->StrokeLineTo(In(f.points[i]));
                surface->EndStroke();
            } else {
                PaintSpec paint;
                paint.colour = colour;
                if (!surface->BeginFill(&paint, nullptr, In(f.points[0]), kRasterNonZero))
                    continue;
                for (size_t i = 1; i < f.points.size(); ++i)
                    surface->FillLineTo(In(f.points[i]));
                // A fill, unlike a stroke, is led back to its first point, as closeSubpath does in
                // the QPainter row.
                surface->FillLineTo(In(f.points[0]));
            }
        }
        benchmark::DoNotOptimize(surface->Render());
    }
    // Items are figures, 20,000 a round, including any that a Begin call refused.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.size()));
}

void BM_QPainterDocument(benchmark::State& state) {
    const std::vector<Figure> scene = MakeScene(20000, 40);
    QImage image(kW, kH, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (const Figure& f : scene) {
            QPainterPath path;
            // A QPainterPath starts with the odd-even rule; winding matches kRasterNonZero in the
            // other row.
            path.setFillRule(Qt::WindingFill);
            path.moveTo(f.points[0]);
            for (size_t i = 1; i < f.points.size(); ++i)
                path.lineTo(f.points[i]);
            // QColor built from a QRgb ignores the alpha byte, so the zero top byte still gives an
            // opaque colour.
            const QColor colour(QRgb(f.rgb));
            if (f.stroked) {
                // Stroked before any closeSubpath, so the outline stays open here too.
                p.strokePath(path, QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            } else {
                path.closeSubpath();
                p.fillPath(path, colour);
            }
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.size()));
}

constexpr int kImageW = 6000, kImageH = 4000;
constexpr double kTurn = 30 * std::numbers::pi / 180, kScale = 0.3;

// A seeded pattern of coloured blocks and ramps, 32-bit top-down.
std::vector<uint32_t> ImagePixels() {
    std::vector<uint32_t> px(static_cast<size_t>(kImageW) * kImageH);
    std::mt19937 rng(6000);
    // Red rises with x and blue is the XOR of 37-pixel columns and 23-pixel rows. At x = 3000 red
    // is 127; at the last column it is 254. Alpha is 0xFF throughout, so the values read the same
    // as plain or premultiplied.
    for (int y = 0; y < kImageH; ++y)
        for (int x = 0; x < kImageW; ++x)
            px[static_cast<size_t>(y) * kImageW + x] = 0xFF000000u | static_cast<uint32_t>((x * 255 / kImageW) << 16) |
                                                       static_cast<uint32_t>((y * 255 / kImageH) << 8) |
                                                       static_cast<uint32_t>(((x / 37) ^ (y / 23)) & 0xFF);
    return px;
}

// Image pixels to target pixels: turned, scaled, its centre at the target's.
void ImageMatrix(double m[6]) {
    const double c = std::cos(kTurn) * kScale, s = std::sin(kTurn) * kScale;
    // A point maps to (m0 x + m2 y + m4, m1 x + m3 y + m5), the order QTransform takes its six
    // values in.
    m[0] = c, m[1] = s, m[2] = -s, m[3] = c;
    // The image centre (3000, 2000) turns and scales to about (479.4, 969.6); the offsets of about
    // 480.6 and -429.6 bring it to (960, 540).
    m[4] = kW / 2.0 - (c * kImageW / 2 - s * kImageH / 2);
    m[5] = kH / 2.0 - (s * kImageW / 2 + c * kImageH / 2);
}

void BM_RendererRotatedImage(benchmark::State& state) {
    const std::vector<uint32_t> px = ImagePixels();
    BitmapSource source;
    source.depth = 5;
    source.width = kImageW;
    source.height = kImageH;
    source.rowBytes = kImageW * 4;
    source.pixels.resize(px.size() * 4);
    std::memcpy(source.pixels.data(), px.data(), source.pixels.size());
    source.hasAlpha = false;
    double m[6];
    ImageMatrix(m);
    PaintSpec paint;
    paint.colour = RasterRgba(0, 0, 0);
    paint.flags = kPaintImage | kImageClamp;
    // Only the address is kept, so source has to live until the last Render.
    paint.image = &source;
    // Input units are 1/32 pixel.
    for (int i = 0; i < 6; ++i)
        paint.matrix[i] = m[i] * 32;
    // Puts an image corner through the same matrix as the paint, so outline and picture line up.
    // Corner (0, 0) lands at (15378, -13748), above the view, so negative coordinates are normal
    // here.
    auto corner = [&](double x, double y) {
        return RasterPoint{static_cast<int32_t>(std::lround((m[0] * x + m[2] * y + m[4]) * 32)),
                           static_cast<int32_t>(std::lround((m[1] * x + m[3] * y + m[5]) * 32))};
    };
    std::vector<uint8_t> bits;
    const RasterTarget target = Target32(bits);
    for (auto _ : state) {
        auto surface = RasterSurface::Create(target, nullptr, nullptr, true, false);
        surface->Erase(RasterRgba(255, 255, 255));
        surface->SetSmoothImages(true);
        surface->NextElement();
        if (surface->BeginFill(&paint, nullptr, corner(0, 0), kRasterEvenOdd)) {
            // The corners go round the edge in order; swapping two would make the outline cross
            // itself and, under the even-odd rule, change the area filled.
            surface->FillLineTo(corner(kImageW, 0));
            surface->FillLineTo(corner(kImageW, kImageH));
            surface->FillLineTo(corner(0, kImageH));
            surface->FillLineTo(corner(0, 0));
        }
        benchmark::DoNotOptimize(surface->Render());
    }
    // Items are target pixels, 2,073,600 a round, although the turned image leaves some corners of
    // the view white.
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_QPainterRotatedImage(benchmark::State& state) {
    std::vector<uint32_t> px = ImagePixels();
    // This QImage constructor does not copy: it reads px in place, so px is declared first and
    // outlives it.
    const QImage picture(reinterpret_cast<const uchar*>(px.data()), kImageW, kImageH, kImageW * 4,
                         QImage::Format_ARGB32_Premultiplied);
    double m[6];
    ImageMatrix(m);
    QImage image(kW, kH, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setTransform(QTransform(m[0], m[1], m[2], m[3], m[4], m[5]));
        p.drawImage(0, 0, picture);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

BENCHMARK(BM_RendererDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendererRotatedImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterRotatedImage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw
