// plat's primitives beside QPainter on a QImage without anti-aliasing, in
// one program on the same shapes: 10,000 rectangles, ellipses, lines,
// 8-point polygons (even-odd and winding) and polylines on a 1920 x 1080
// 32-bit image, solid and patterned brushes, rectangles under a
// rectangular clip, and the plain and 2x nearest stretch blits of a
// full-screen image. The QPainter rows are the baseline a user compares
// with; pixels differ (GDI's rules are not Qt's), the work does not.
#include "platform/gfx.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

// Allocations through operator new so far (allocation_count.cpp).
uint64_t benchAllocations();

namespace {

constexpr int kW = 1920, kH = 1080, kShapes = 10000;

struct Shape {
  plat::Rect box;
  plat::Point points[8];
  plat::Color color;
};

// The same seeded shapes for every row: boxes of 4..120 pixels anywhere on
// the image, 8-point polygons inside the box (self-crossing ones among them).
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = [] {
    std::vector<Shape> out(kShapes);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> x(0, kW - 1), y(0, kH - 1), size(4, 120), c(0, 0xFFFFFF);
    for (Shape& s : out) {
      int l = x(random), t = y(random), w = size(random), h = size(random);
      s.box = {l, t, l + w, t + h};
      std::uniform_int_distribution<int> px(l, l + w), py(t, t + h);
      for (plat::Point& p : s.points) p = {px(random), py(random)};
      s.color = plat::Color(c(random));
    }
    return out;
  }();
  return all;
}

enum Kind { kRect, kEllipse, kLine, kPolygonAlternate, kPolygonWinding, kPolyline, kRectPatterned, kRectClipped };

const uint8_t kPatternRows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

void BM_PlatPrimitives(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  plat::Bitmap bitmap = plat::Bitmap::create(kW, kH, 32);
  auto dc = plat::DC::onBitmap(bitmap);
  plat::Pen pen{plat::PS_SOLID, 1, plat::rgb(0, 0, 0)};
  dc->setPen(kind == kRect || kind == kRectPatterned || kind == kRectClipped ? plat::Pen{plat::PS_NULL, 1, 0} : pen);
  dc->setPolyFillMode(kind == kPolygonWinding ? plat::WINDING : plat::ALTERNATE);
  if (kind == kRectClipped) dc->intersectClipRect({100, 100, kW - 100, kH - 100});
  plat::Brush patterned = plat::Brush::pattern8x8(kPatternRows);
  const uint64_t allocationsBefore = benchAllocations();
  for (auto _ : state) {
    for (const Shape& s : shapes()) {
      if (kind == kRectPatterned) dc->setBrush(patterned);
      else dc->setBrush(plat::Brush::solid(s.color));
      switch (kind) {
        case kEllipse: dc->ellipse(s.box); break;
        case kLine:
          dc->setPen({plat::PS_SOLID, 1, s.color});
          dc->moveTo({s.box.left, s.box.top});
          dc->lineTo({s.box.right, s.box.bottom});
          break;
        case kPolygonAlternate:
        case kPolygonWinding: dc->polygon(s.points, 8); break;
        case kPolyline:
          dc->setPen({plat::PS_SOLID, 1, s.color});
          dc->polyline(s.points, 8);
          break;
        default: dc->rectangle(s.box); break;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kShapes);
  // Allocations a shape took while drawing (the first round's working
  // buffers included): 0 in the steady state.
  state.counters["allocs_per_shape"] =
      double(benchAllocations() - allocationsBefore) / double(state.iterations() * kShapes);
}

void ensureGui() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

QPoint q(plat::Point p) { return {p.x, p.y}; }
QColor qc(plat::Color c) { return QColor(plat::redOf(c), plat::greenOf(c), plat::blueOf(c)); }

void BM_QPainterPrimitives(benchmark::State& state) {
  ensureGui();
  const Kind kind = Kind(state.range(0));
  QImage image(kW, kH, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  bool outlined = !(kind == kRect || kind == kRectPatterned || kind == kRectClipped);
  if (kind == kRectClipped) painter.setClipRect(100, 100, kW - 200, kH - 200);
  QBrush patterned(Qt::Dense4Pattern);
  for (auto _ : state) {
    for (const Shape& s : shapes()) {
      QColor c = qc(s.color);
      QRect box(s.box.left, s.box.top, s.box.right - s.box.left, s.box.bottom - s.box.top);
      painter.setPen(outlined ? QPen(Qt::black, 0) : QPen(Qt::NoPen));
      if (kind == kRectPatterned) painter.setBrush(patterned);
      else painter.setBrush(c);
      QPoint poly[8];
      for (int i = 0; i < 8; ++i) poly[i] = q(s.points[i]);
      switch (kind) {
        case kEllipse: painter.drawEllipse(box); break;
        case kLine:
          painter.setPen(QPen(c, 0));
          painter.drawLine(box.topLeft(), box.bottomRight());
          break;
        case kPolygonAlternate: painter.drawPolygon(poly, 8, Qt::OddEvenFill); break;
        case kPolygonWinding: painter.drawPolygon(poly, 8, Qt::WindingFill); break;
        case kPolyline:
          painter.setPen(QPen(c, 0));
          painter.drawPolyline(poly, 8);
          break;
        default: painter.drawRect(box); break;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kShapes);
}

#define IW_PRIMITIVE_ARGS                                                                                      \
  ->ArgName("kind")->Arg(kRect)->Arg(kEllipse)->Arg(kLine)->Arg(kPolygonAlternate)->Arg(kPolygonWinding)   \
      ->Arg(kPolyline)->Arg(kRectPatterned)->Arg(kRectClipped)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_PlatPrimitives) IW_PRIMITIVE_ARGS;
BENCHMARK(BM_QPainterPrimitives) IW_PRIMITIVE_ARGS;

// A full-screen image copied (scale 1) or stretched 2x from its top-left
// quarter with nearest sampling.
plat::Bitmap noise(int w, int h) {
  plat::Bitmap b = plat::Bitmap::create(w, h, 32);
  std::mt19937 random(3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixelValue(x, y, random() & 0xFFFFFF);
  return b;
}

void BM_PlatBlit(benchmark::State& state) {
  const int scale = int(state.range(0));
  plat::Bitmap src = noise(kW / scale, kH / scale), dst = plat::Bitmap::create(kW, kH, 32);
  auto srcDc = plat::DC::onBitmap(src);
  auto dc = plat::DC::onBitmap(dst);
  dc->setStretchMode(plat::COLORONCOLOR);
  for (auto _ : state) {
    dc->stretchBlt({0, 0, kW, kH}, srcDc.get(), {0, 0, kW / scale, kH / scale}, plat::SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PlatBlit)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_QPainterBlit(benchmark::State& state) {
  ensureGui();
  const int scale = int(state.range(0));
  plat::Bitmap src = noise(kW / scale, kH / scale);
  QImage from(src.row(0), kW / scale, kH / scale, int(src.rowBytes()), QImage::Format_RGB32);
  QImage image(kW, kH, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  for (auto _ : state) {
    painter.drawImage(QRect(0, 0, kW, kH), from, QRect(0, 0, kW / scale, kH / scale));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_QPainterBlit)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
