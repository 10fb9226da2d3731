// Drawing speed: polygon filling and the ternary blitter.
#include "platform/gfx.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A 4,000-point star-like polygon spanning a 2,000 x 2,000 image: radii
// alternate between near the rim and near the centre, so that every row
// crosses many edges.
std::vector<plat::Point> starPolygon(int points, int size) {
  std::vector<plat::Point> poly;
  // The fixed seed gives both fill modes the same polygon, so their times can be compared.
  std::mt19937 random(42);
  std::uniform_real_distribution<double> jitter(0.0, 0.1);
  for (int i = 0; i < points; ++i) {
    double a = 2 * M_PI * i / points;
    // For size 2000 the even points lie 864 to 960 from the centre and the odd ones 360 to 400.
    // Coordinates therefore stay between 40 and 1960, and no part of the shape needs clipping.
    double r = (i % 2 ? 0.2 : 0.48) * size * (1 - jitter(random));
    poly.push_back({int32_t(size / 2 + r * std::cos(a)), int32_t(size / 2 + r * std::sin(a))});
  }
  return poly;
}

void BM_FillPolygon4000Points(benchmark::State& state) {
  const int size = 2000;
  plat::Bitmap bitmap = plat::Bitmap::create(size, size, 32);
  auto dc = plat::DC::onBitmap(bitmap);
  // With a null pen no outline is drawn, so the time is that of the filling alone.
  dc->setPen({plat::PS_NULL, 1, 0});
  dc->setBrush(plat::Brush::solid(plat::rgb(10, 20, 30)));
  dc->setPolyFillMode(int(state.range(0)));
  auto poly = starPolygon(4000, size);
  for (auto _ : state) {
    dc->polygon(poly.data(), poly.size());
    benchmark::ClobberMemory();
  }
  // Counts all 4,000,000 pixels of the image per round, not just those inside the star, so the
  // rate is a yardstick between modes and not a true fill rate.
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_FillPolygon4000Points)->Arg(plat::ALTERNATE)->Arg(plat::WINDING)->Unit(benchmark::kMillisecond);

void BM_TernaryBlitFullScreen(benchmark::State& state) {
  const int w = 1920, h = 1080;
  plat::Bitmap src = plat::Bitmap::create(w, h, 32), dst = plat::Bitmap::create(w, h, 32);
  std::mt19937 random(1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) src.setPixelValue(x, y, random() & 0xFFFFFF);
  auto srcDc = plat::DC::onBitmap(src);
  auto dc = plat::DC::onBitmap(dst);
  const uint8_t rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  // The brush is set for each operation, including plain copying, so that the runs differ in
  // nothing but the raster operation.
  dc->setBrush(plat::Brush::pattern8x8(rows));
  uint32_t rop = uint32_t(state.range(0));
  for (auto _ : state) {
    // dst is not reset between rounds, so an operation that reads the destination works on the
    // result of the round before.
    dc->bitBlt({0, 0, w, h}, srcDc.get(), {0, 0}, rop);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_TernaryBlitFullScreen)
    ->Arg(plat::SRCCOPY)
    ->Arg(plat::ROP_PSDPXAX)
    ->Arg(plat::ROP_DSNXOR)
    ->Unit(benchmark::kMillisecond);

// Measures the conversion from one bit to 32 bits per pixel during a copy. The source is a
// one-pixel checkerboard: (0, 0) is 0, (1, 0) is 1 and (1, 1) is 0 again, so the value changes at
// each step along a row and long runs of one colour cannot shorten the work.
void BM_MonoToColourBlitFullScreen(benchmark::State& state) {
  const int w = 1920, h = 1080;
  plat::Bitmap mono = plat::Bitmap::createMono(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mono.setPixelValue(x, y, uint32_t((x ^ y) & 1));
  auto srcDc = plat::DC::memory();
  srcDc->select(mono);
  plat::Bitmap dst = plat::Bitmap::create(w, h, 32);
  auto dc = plat::DC::onBitmap(dst);
  for (auto _ : state) {
    dc->bitBlt({0, 0, w, h}, srcDc.get(), {0, 0}, plat::SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_MonoToColourBlitFullScreen)->Unit(benchmark::kMillisecond);

// Lines, a dashed pen and an outlined ellipse that reach far beyond a
// 200 x 150 bitmap: the time should stay flat as the shapes grow, since only
// what falls on the bitmap is enumerated.
void BM_ShapesFarBeyondTheBitmap(benchmark::State& state) {
  plat::Bitmap b = plat::Bitmap::create(200, 150, 32);
  auto dc = plat::DC::onBitmap(b);
  // Each shape still touches the bitmap at any reach: the sloping line passes through the origin,
  // the dashed one crosses the full height between x 50 and 60, and the ellipse has its top at
  // (100, 20). At the largest reach a squared coordinate is 10^14, far beyond 32 bits, so
  // intermediate results need wider arithmetic.
  int32_t reach = int32_t(state.range(0));
  plat::Pen solid{plat::PS_SOLID, 1, plat::rgb(0, 0, 0)}, dashed{plat::PS_DASH, 1, plat::rgb(0, 0, 0)};
  for (auto _ : state) {
    dc->setPen(solid);
    dc->moveTo({-reach, 100});
    dc->lineTo({reach, 100});
    dc->moveTo({-reach, -reach / 3});
    dc->lineTo({reach, reach / 3});
    dc->setPen(dashed);
    dc->moveTo({50, -reach});
    dc->lineTo({60, reach});
    dc->setPen(solid);
    dc->ellipse({100 - reach, 20, 100 + reach, 20 + 2 * reach});
    benchmark::ClobberMemory();
  }
}
// Compare the times of the three arguments with each other; no item rate is set, because the
// number of visible pixels is not counted.
BENCHMARK(BM_ShapesFarBeyondTheBitmap)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

}  // namespace
