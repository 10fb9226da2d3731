// The anti-aliased renderer: a busy document at screen size into the
// 32-bit format, the same into an error-diffused 8-bit and a dithered
// 5-6-5 target, and many small glyph-like outlines.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "Core/Render/RasterScan.h"
#include "Core/Render/RasterSurface.h"

namespace iw {
namespace {

// Generates a scene of random outlines, feeds it to a raster surface and times the rendering for
// several pixel formats and figure sizes. The scene is plain data, made once before the timing
// loop, so each pass draws the same figures. Coordinates are held in 32nds of a pixel from the
// moment the scene is made. Each pass creates a surface over the same pixel buffer, erases it,
// replays the figures and then renders.
struct Scene {
    struct Figure {
        std::vector<RasterPoint> points;
        uint32_t colour;
        bool stroked;
    };
    std::vector<Figure> figures;
};

// Stars, polygons and strokes scattered over the view, seeded.
Scene MakeScene(int count, int width, int height, double size) {
    Scene s;
    std::mt19937 rng(20000);
    std::uniform_real_distribution<double> x(0, width), y(0, height), r(size * 0.3, size);
    std::uniform_int_distribution<int> sides(3, 9), colour(0, 0xFFFFFF);
    for (int i = 0; i < count; ++i) {
        Scene::Figure f;
        const double cx = x(rng), cy = y(rng), radius = r(rng);
        const int n = sides(rng);
        for (int k = 0; k < n; ++k) {
            const double a = 2 * std::numbers::pi * k / n;
            // Odd corners are pulled in to half the radius, which makes a star when the number of
            // corners is even and a lopsided outline when it is odd.
            const double rr = k % 2 ? radius * 0.5 : radius;
            // Scaling by 32 before the cast keeps the fraction: 10.5 pixels become 336.
            f.points.push_back(RasterPoint{static_cast<int32_t>((cx + rr * std::cos(a)) * 32),
                                           static_cast<int32_t>((cy + rr * std::sin(a)) * 32)});
        }
        f.colour = 0xFF000000u | static_cast<uint32_t>(colour(rng));
        // One figure in five is stroked, starting with the first.
        f.stroked = i % 5 == 0;
        s.figures.push_back(std::move(f));
    }
    return s;
}

void Draw(RasterSurface& surface, const Scene& scene) {
    for (const Scene::Figure& f : scene.figures) {
        surface.NextElement();
        if (f.stroked) {
            // The width is in the same units as the points, so 2 * 32 is two pixels.
            StrokeSpec stroke{f.colour, 2 * 32, 0};
            // When the surface turns a figure down, its remaining points are skipped and no end
            // call is made. Reading the first point needs no check, as every figure has at least
            // three.
            if (!surface.BeginStroke(&stroke, f.points[0]))
                continue;
            for (size_t i = 1; i < f.points.size(); ++i)
                surface.StrokeLineTo(f.points[i]);
            surface.EndStroke();
        } else {
            PaintSpec paint;
            paint.colour = f.colour;
            if (!surface.BeginFill(&paint, nullptr, f.points[0], kRasterNonZero))
                continue;
            for (size_t i = 1; i < f.points.size(); ++i)
                surface.FillLineTo(f.points[i]);
            // A fill is led back to its first point; a stroke above is left open.
            surface.FillLineTo(f.points[0]);
        }
    }
}

void RenderInto(benchmark::State& state, int32_t format, int count, double size, bool dither) {
    const int w = 1920, h = 1080;
    // The format value is the index, so it must lie between 0 and 8.
    static const int bitsPer[] = {1, 2, 4, 8, 16, 16, 24, 32, 32};
    RasterTarget target;
    target.format = format;
    target.width = w;
    target.height = h;
    // Rows are rounded up to whole 32-bit words: 1920 pixels of 8 bits take 1920 bytes, and 1921
    // would take 1924.
    target.rowBytes = ((w * bitsPer[format] + 31) / 32) * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(target.rowBytes) * h);
    target.bits = bits.data();
    RasterPalette palette;
    palette.count = 216;
    // The entries form a cube of six levels a channel, in steps of 51. Entry 100 has the levels 2,
    // 4 and 4, which gives 0xFF66CCCC.
    for (int i = 0; i < 216; ++i)
        palette.entries[i] = 0xFF000000u | static_cast<uint32_t>(i / 36 * 51) << 16 |
                             static_cast<uint32_t>(i / 6 % 6 * 51) << 8 | static_cast<uint32_t>(i % 6 * 51);
    // The inverse table is built from the entries, so they must all be filled in first.
    BuildRasterInverseTable(palette);
    target.palette = &palette;
    const Scene scene = MakeScene(count, w, h, size);
    for (auto _ : state) {
        // The surface is made within the timed loop, so its creation and the erase count towards
        // the result.
        auto surface = RasterSurface::Create(target, nullptr, nullptr, true, dither);
        surface->Erase(0xFFFFFFFFu);
        Draw(*surface, scene);
        benchmark::DoNotOptimize(surface->Render());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_Document32(benchmark::State& state) { RenderInto(state, kRasterFormat32, 20000, 40, false); }
void BM_Document8Diffused(benchmark::State& state) { RenderInto(state, kRasterFormat8Bit, 20000, 40, true); }
void BM_Document565Dithered(benchmark::State& state) { RenderInto(state, kRasterFormat565, 20000, 40, false); }
// Glyph-sized outlines, a few pixels each.
void BM_SmallOutlines(benchmark::State& state) { RenderInto(state, kRasterFormat32, 100000, 5, false); }

BENCHMARK(BM_Document32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Document8Diffused)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Document565Dithered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallOutlines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw
