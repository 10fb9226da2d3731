// The drawing fast paths (rectangles, rectangular clips, shape borders,
// single lines and outlines, span filling, unscaled and nearest blits) give
// the pixels and regions of the general paths: seeded generated scenes are
// drawn twice, with the fast paths on and off, and compared byte for byte.
#include "drawing_support.h"

#include "platform/gfx.h"
#include "platform/qt/raster.h"
#include "platform/qt/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace drawtest;

// Switches the fast paths for one scope.
class FastPaths {
 public:
  explicit FastPaths(bool on) : old_(plat::testing::useRasterFastPaths(on)) {}
  ~FastPaths() { plat::testing::useRasterFastPaths(old_); }
  FastPaths(const FastPaths&) = delete;
  FastPaths& operator=(const FastPaths&) = delete;

 private:
  bool old_;
};

// Coordinates mostly on a 64 x 48 bitmap, some far beyond it, some near
// the 32-bit limits.
int32_t coordinate(std::mt19937& random, int32_t size) {
  switch (random() % 16) {
    case 0: return int32_t(random() % 2000000) - 1000000;
    case 1: return random() % 2 ? INT32_MAX - int32_t(random() % 100) : INT32_MIN + int32_t(random() % 100);
    default: return int32_t(random() % uint32_t(size + 20)) - 10;
  }
}

plat::Rect randomRect(std::mt19937& random) {
  return {coordinate(random, 64), coordinate(random, 48), coordinate(random, 64), coordinate(random, 48)};
}

// Boxes of round shapes reach a few thousand pixels beyond the bitmap at
// most: a styled round outline orders all its pixels by angle, which on a
// box a million pixels wide is long work for either path.
plat::Rect roundBox(std::mt19937& random) {
  auto near = [&random](int32_t size) {
    return random() % 8 == 0 ? int32_t(random() % 6000) - 3000 : int32_t(random() % uint32_t(size + 20)) - 10;
  };
  return {near(64), near(48), near(64), near(48)};
}

plat::Region randomRegion(std::mt19937& random) {
  plat::Region r;
  int pieces = 1 + int(random() % 4);
  for (int i = 0; i < pieces; ++i) {
    plat::Rect box{int32_t(random() % 70) - 5, int32_t(random() % 54) - 5, int32_t(random() % 70) - 5,
                   int32_t(random() % 54) - 5};
    plat::Region piece;
    switch (random() % 3) {
      case 0: piece = plat::Region(box); break;
      case 1: piece = plat::Region::ellipse(box); break;
      default: {
        plat::Point pts[7];
        for (auto& p : pts) p = {int32_t(random() % 70) - 5, int32_t(random() % 54) - 5};
        piece = plat::Region::polygon(pts, 7, random() % 2 ? plat::WINDING : plat::ALTERNATE);
      }
    }
    r.combine(r, piece, int(plat::RGN_AND + random() % 4));
    if (r.empty()) r = piece;
  }
  return r;
}

plat::Pen randomPen(std::mt19937& random) {
  static const uint32_t styles[] = {plat::PS_SOLID, plat::PS_SOLID, plat::PS_NULL,      plat::PS_DASH,
                                    plat::PS_DOT,   plat::PS_INSIDEFRAME, plat::PS_DASHDOTDOT};
  uint32_t style = styles[random() % 7];
  int32_t width = random() % 3 == 0 ? int32_t(random() % 6) : 1;
  return {style, width, plat::Color(random() & 0xFFFFFF)};
}

plat::Brush randomBrush(std::mt19937& random) {
  static const uint8_t rows[8] = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x55};
  switch (random() % 5) {
    case 0: return plat::Brush::pattern8x8(rows);
    case 1: return plat::Brush::hatched(uint32_t(random() % 6), plat::Color(random() & 0xFFFFFF));
    case 2: return plat::Brush::null();
    default: return plat::Brush::solid(plat::Color(random() & 0xFFFFFF));
  }
}

// One scene of 40 random shapes under random state; the same seed draws
// the same scene.
void drawScene(plat::DC& dc, uint32_t seed) {
  std::mt19937 random(seed);
  static const int rops[] = {plat::R2_COPYPEN, plat::R2_COPYPEN, plat::R2_XORPEN, plat::R2_NOT,
                             plat::R2_MASKPEN, plat::R2_BLACK,   plat::R2_NOP,    plat::R2_MERGENOTPEN};
  for (int i = 0; i < 40; ++i) {
    dc.setRop2(rops[random() % 8]);
    dc.setPen(randomPen(random));
    dc.setBrush(randomBrush(random));
    dc.setBkMode(random() % 2 ? plat::OPAQUE : plat::TRANSPARENT);
    dc.setBkColor(plat::Color(random() & 0xFFFFFF));
    dc.setPolyFillMode(random() % 2 ? plat::WINDING : plat::ALTERNATE);
    dc.setBrushOrigin({int32_t(random() % 9), int32_t(random() % 9)});
    switch (random() % 6) {
      case 0: dc.selectClip(nullptr); break;
      case 1: dc.intersectClipRect({int32_t(random() % 40), int32_t(random() % 30), int32_t(random() % 64),
                                    int32_t(random() % 48)}); break;
      case 2: {
        plat::Region clip = randomRegion(random);
        dc.selectClip(&clip);
        break;
      }
      default: break;
    }
    if (random() % 8 == 0) dc.setViewportOrigin({int32_t(random() % 21) - 10, int32_t(random() % 21) - 10});
    switch (random() % 9) {
      case 0: dc.rectangle(randomRect(random)); break;
      case 1: dc.ellipse(roundBox(random)); break;
      case 2: dc.roundRect(roundBox(random), int32_t(random() % 30), int32_t(random() % 30)); break;
      case 3:
        dc.moveTo({coordinate(random, 64), coordinate(random, 48)});
        dc.lineTo({coordinate(random, 64), coordinate(random, 48)});
        break;
      case 4:
      case 5: {
        // Self-crossing polygons and polylines, a few with far points.
        std::vector<plat::Point> pts(3 + random() % 9);
        for (auto& p : pts)
          p = random() % 10 ? plat::Point{int32_t(random() % 80) - 8, int32_t(random() % 60) - 6}
                            : plat::Point{coordinate(random, 64), coordinate(random, 48)};
        if (random() % 2) dc.polygon(pts.data(), pts.size());
        else dc.polyline(pts.data(), pts.size());
        break;
      }
      case 6: {
        std::vector<plat::Point> pts(12);
        for (auto& p : pts) p = {int32_t(random() % 80) - 8, int32_t(random() % 60) - 6};
        const int32_t counts[] = {5, 3, 4};
        dc.polyPolygon(pts.data(), counts, 3);
        break;
      }
      case 7: dc.fillRect(randomRect(random), randomBrush(random)); break;
      default: dc.frameRect(randomRect(random), randomBrush(random)); break;
    }
  }
}

std::vector<uint8_t> sceneBytes(int bpp, uint32_t seed, bool fast) {
  FastPaths paths(fast);
  plat::Bitmap b = plat::Bitmap::create(64, 48, bpp);
  auto dc = plat::DC::onBitmap(b);
  drawScene(*dc, seed);
  return b.toPackedDib();
}

TEST(PlatFastPaths, GeneratedScenesDrawTheGeneralPathsPixels) {
  for (int bpp : {32, 24, 8, 1})
    for (uint32_t seed = 1; seed <= 40; ++seed)
      ASSERT_EQ(sceneBytes(bpp, seed, true), sceneBytes(bpp, seed, false)) << bpp << " bpp, seed " << seed;
}

// Regions made by the fast combination, border split and rectangle scan
// hold the very rectangles of the general ones.
TEST(PlatFastPaths, GeneratedRegionsCombineAndSplitAsTheGeneralPaths) {
  std::mt19937 random(17);
  for (int i = 0; i < 400; ++i) {
    plat::Region a = randomRegion(random), b = random() % 2 ? randomRegion(random) : plat::Region(randomRect(random));
    for (int mode : {plat::RGN_AND, plat::RGN_OR, plat::RGN_XOR, plat::RGN_DIFF}) {
      plat::Region fast, general, swapped, swappedGeneral;
      {
        FastPaths on(true);
        fast.combine(a, b, mode);
        swapped.combine(b, a, mode);
      }
      {
        FastPaths off(false);
        general.combine(a, b, mode);
        swappedGeneral.combine(b, a, mode);
      }
      ASSERT_EQ(fast.rects(), general.rects()) << "case " << i << " mode " << mode;
      ASSERT_EQ(swapped.rects(), swappedGeneral.rects()) << "case " << i << " mode " << mode;
    }
    // The result written over an operand.
    plat::Rect cut = randomRect(random);
    plat::Region self = a, selfGeneral = a;
    {
      FastPaths on(true);
      self.combine(self, plat::Region(cut), plat::RGN_AND);
    }
    {
      FastPaths off(false);
      selfGeneral.combine(selfGeneral, plat::Region(cut), plat::RGN_AND);
    }
    ASSERT_EQ(self.rects(), selfGeneral.rects()) << "case " << i;
  }
}

TEST(PlatFastPaths, ShapeOutlinesMatchOnWideAndFarBoxes) {
  // Boxes from one pixel to larger than the bitmap, some reaching near the
  // 32-bit limits, with one-pixel and wider pens, ellipses and rounded
  // corners: the one-pixel border comes from the band split.
  std::mt19937 random(23);
  for (int i = 0; i < 300; ++i) {
    plat::Rect box = randomRect(random);
    if (i % 3 == 0) {
      // Boxes of up to 4 pixels a side, where border and inside meet.
      box.left = int32_t(random() % 60);
      box.top = int32_t(random() % 40);
      box.right = box.left + int32_t(random() % 5);
      box.bottom = box.top + int32_t(random() % 5);
    }
    plat::Pen pen{random() % 2 ? plat::PS_SOLID : plat::PS_INSIDEFRAME, int32_t(random() % 4), kBlack};
    int kind = int(random() % 3);
    auto draw = [&](bool fast) {
      FastPaths paths(fast);
      Canvas c(64, 48);
      c.dc->setPen(pen);
      c.dc->setBrush(plat::Brush::solid(kRed));
      c.dc->setRop2(i % 2 ? plat::R2_COPYPEN : plat::R2_XORPEN);
      if (kind == 0) c.dc->rectangle(box);
      else if (kind == 1) c.dc->ellipse(box);
      else c.dc->roundRect(box, 11, 7);
      return c.bytes();
    };
    ASSERT_EQ(draw(true), draw(false)) << "case " << i;
  }
}

// Lines whose ends lie far beyond the bitmap, past the 32-bit range once
// the viewport origin is added, step onto it at the pixels of the closed
// form, solid and dashed, under copy and exclusive or.
TEST(PlatFastPaths, FarLinesStepAsTheClosedForm) {
  std::mt19937 random(31);
  const plat::Point origins[] = {{0, 0}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 7}, {-3, INT32_MIN}};
  for (int i = 0; i < 400; ++i) {
    plat::Point origin = origins[i % 4];
    auto far = [&random](int32_t o) {
      int64_t v = random() % 4 == 0 ? int64_t(random() % 200) - 100 : int64_t(random()) - int64_t(1u << 31);
      return int32_t(std::clamp<int64_t>(v - o, INT32_MIN, INT32_MAX));
    };
    plat::Point a{far(origin.x), far(origin.y)}, b{far(origin.x), far(origin.y)};
    // One end on the bitmap, so that most lines cross it.
    if (i % 2) a = {int32_t(std::clamp<int64_t>(int64_t(random() % 64) - origin.x, INT32_MIN, INT32_MAX)),
                    int32_t(std::clamp<int64_t>(int64_t(random() % 48) - origin.y, INT32_MIN, INT32_MAX))};
    uint32_t style = i % 3 == 0 ? plat::PS_DASH : plat::PS_SOLID;
    int rop = i % 4 < 2 ? plat::R2_COPYPEN : plat::R2_XORPEN;
    auto draw = [&](bool fast) {
      FastPaths paths(fast);
      Canvas c(64, 48);
      c.dc->setViewportOrigin(origin);
      c.dc->setPen({style, 1, kRed});
      c.dc->setRop2(rop);
      c.dc->moveTo(a);
      c.dc->lineTo(b);
      plat::Point poly[] = {a, b, {a.x / 2 + b.x / 2, a.y}};
      c.dc->polyline(poly, 3);
      return c.bytes();
    };
    ASSERT_EQ(draw(true), draw(false)) << "case " << i;
  }
}

// Wide pens along paths with repeated points, paths that end where they
// began and closed outlines: a repeated point adds no disc of its own.
TEST(PlatFastPaths, WidePensOverRepeatedPoints) {
  std::mt19937 random(37);
  for (int i = 0; i < 300; ++i) {
    std::vector<plat::Point> pts(2 + random() % 8);
    for (auto& p : pts) p = {int32_t(random() % 80) - 8, int32_t(random() % 60) - 6};
    for (size_t k = 1; k < pts.size(); ++k)
      if (random() % 3 == 0) pts[k] = pts[k - 1];
    if (random() % 2) pts.back() = pts.front();
    int32_t width = 2 + int32_t(random() % 7);
    int kind = int(random() % 3);
    auto draw = [&](bool fast) {
      FastPaths paths(fast);
      Canvas c(64, 48);
      c.dc->setPen({plat::PS_SOLID, width, kBlack});
      c.dc->setBrush(plat::Brush::solid(kRed));
      c.dc->setRop2(i % 2 ? plat::R2_COPYPEN : plat::R2_XORPEN);
      if (kind == 0) c.dc->polyline(pts.data(), pts.size());
      else if (kind == 1) c.dc->polygon(pts.data(), pts.size());
      else {
        c.dc->moveTo(pts.front());
        c.dc->lineTo(pts.back());
      }
      return c.bytes();
    };
    ASSERT_EQ(draw(true), draw(false)) << "case " << i;
  }
}

// Rectilinear outlines (every edge along an axis, crossing itself), whose
// rows between corners cross vertical edges only: filled under both rules
// as regions and with the brush, and stroked by wide pens.
TEST(PlatFastPaths, RectilinearShapesMatch) {
  std::mt19937 random(41);
  for (int i = 0; i < 300; ++i) {
    std::vector<plat::Point> pts;
    plat::Point at{int32_t(random() % 64), int32_t(random() % 48)};
    int turns = 2 + int(random() % 6);
    for (int k = 0; k < turns; ++k) {
      pts.push_back(at);
      at.x = int32_t(random() % 80) - 8;
      pts.push_back(at);
      at.y = int32_t(random() % 60) - 6;
    }
    pts.push_back({pts.front().x, at.y});
    int fill = random() % 2 ? plat::WINDING : plat::ALTERNATE;
    int32_t width = 1 + int32_t(random() % 6);
    auto draw = [&](bool fast, plat::Region& region) {
      FastPaths paths(fast);
      region = plat::Region::polygon(pts.data(), pts.size(), fill);
      Canvas c(64, 48);
      c.dc->setPolyFillMode(fill);
      c.dc->setPen({plat::PS_SOLID, width, kBlack});
      c.dc->setBrush(plat::Brush::solid(kRed));
      c.dc->polygon(pts.data(), pts.size());
      c.dc->setPen({plat::PS_SOLID, width + 1, kBlue});
      c.dc->polyline(pts.data(), pts.size());
      return c.bytes();
    };
    plat::Region fastRegion, generalRegion;
    std::vector<uint8_t> fastBytes = draw(true, fastRegion), generalBytes = draw(false, generalRegion);
    ASSERT_EQ(fastRegion.rects(), generalRegion.rects()) << "case " << i;
    ASSERT_EQ(fastBytes, generalBytes) << "case " << i;
  }
}

// Filled and stroked polygons, polylines and lines under every kind of pen
// (none, one pixel, wide) and brush, every binary raster operation and
// clips that leave nothing, one rectangle or a complex region: the rows the
// scan paints as it finds them, and the wide pens' pieces painted one by
// one, give the general paths' pixels and drawn bounds.
TEST(PlatFastPaths, PaintedScansMatchTheRegionsPaths) {
  struct Layout {
    int bpp;
    int cases;
  };
  static const Layout layouts[] = {{32, 500}, {24, 150}, {8, 100}, {1, 100}};
  for (const Layout& layout : layouts) {
    std::mt19937 random(uint32_t(53 + layout.bpp));
    for (int i = 0; i < layout.cases; ++i) {
      // Axis-aligned boxes (the document's rectangles), convex and
      // self-crossing polygons, a few reaching far beyond the bitmap.
      const int shape = int(random() % 4);
      std::vector<plat::Point> pts;
      if (shape == 0) {
        int32_t l = int32_t(random() % 80) - 8, t = int32_t(random() % 60) - 6;
        int32_t r = l + int32_t(random() % 40), b = t + int32_t(random() % 30);
        pts = {{l, t}, {r, t}, {r, b}, {l, b}};
        if (random() % 2) pts.push_back(pts.front());
      } else {
        pts.resize(3 + random() % 8);
        for (auto& p : pts)
          p = random() % 12 ? plat::Point{int32_t(random() % 80) - 8, int32_t(random() % 60) - 6}
                            : plat::Point{coordinate(random, 64), coordinate(random, 48)};
      }
      plat::Pen pen;
      switch (random() % 4) {
        case 0: pen = {plat::PS_NULL, 1, 0}; break;
        case 1: pen = {plat::PS_SOLID, 1, plat::Color(random() & 0xFFFFFF)}; break;
        default:
          pen = {random() % 4 ? plat::PS_SOLID : plat::PS_INSIDEFRAME, 2 + int32_t(random() % 12),
                 plat::Color(random() & 0xFFFFFF)};
      }
      plat::Brush brush = randomBrush(random);
      const int rop = 1 + int(random() % 16);
      const int fill = random() % 2 ? plat::WINDING : plat::ALTERNATE;
      const int clipKind = int(random() % 5);
      plat::Region complex = randomRegion(random);
      plat::Rect clipRect{int32_t(random() % 50) - 5, int32_t(random() % 40) - 5, int32_t(random() % 70),
                          int32_t(random() % 50)};
      plat::Point origin{int32_t(random() % 21) - 10, int32_t(random() % 21) - 10};
      const int call = int(random() % 4);
      struct Drawn {
        std::vector<uint8_t> bytes;
        plat::Rect bounds;
      };
      auto draw = [&](bool fast) {
        FastPaths paths(fast);
        Canvas c(64, 48, kWhite, layout.bpp);
        for (int32_t y = 0; y < 48; ++y)
          for (int32_t x = 0; x < 64; ++x) c.bitmap.setPixelValue(x, y, uint32_t(x * 5 + y * 11) & 0xFFFFFF);
        // What the canvas's own fill drew is not this drawing's.
        (void)plat::testing::takeDrawnBounds(*c.dc);
        c.dc->setPen(pen);
        c.dc->setBrush(brush);
        c.dc->setRop2(rop);
        c.dc->setPolyFillMode(fill);
        c.dc->setBkColor(kBlue);
        c.dc->setBkMode(i % 2 ? plat::OPAQUE : plat::TRANSPARENT);
        if (clipKind == 1) c.dc->intersectClipRect(clipRect);
        if (clipKind == 2) c.dc->selectClip(&complex);
        if (clipKind == 3) {
          plat::Region nothing;
          c.dc->selectClip(&nothing);
        }
        if (clipKind == 4) {
          // A complex clip of which one rectangle lies on the bitmap.
          plat::Region two(plat::Rect{4, 3, 40, 30});
          two.combine(two, plat::Region(plat::Rect{100, 100, 120, 130}), plat::RGN_OR);
          c.dc->selectClip(&two);
        }
        c.dc->setViewportOrigin(origin);
        if (call == 0) c.dc->polygon(pts.data(), pts.size());
        else if (call == 1) c.dc->polyline(pts.data(), pts.size());
        else if (call == 2) {
          c.dc->moveTo(pts.front());
          c.dc->lineTo(pts.back());
        } else {
          const int32_t counts[] = {int32_t(pts.size() / 2), int32_t(pts.size() - pts.size() / 2)};
          if (counts[0] >= 2) c.dc->polyPolygon(pts.data(), counts, 2);
          else c.dc->polygon(pts.data(), pts.size());
        }
        return Drawn{c.bytes(), plat::testing::takeDrawnBounds(*c.dc)};
      };
      const Drawn fast = draw(true), general = draw(false);
      ASSERT_EQ(fast.bytes, general.bytes) << layout.bpp << " bpp, case " << i;
      // A one-pixel line drawn straight under R2_NOP changes nothing and
      // counts nothing as drawn.
      if (rop != plat::R2_NOP) {
        ASSERT_EQ(fast.bounds, general.bounds) << layout.bpp << " bpp, case " << i << " call " << call;
      }
    }
  }
}

// The rows of a scan, one entry a row: (y, x0, x1, x0, x1 ...).
class RowsOfScan final : public plat::raster::SpanSink {
 public:
  void rows(int32_t top, int32_t bottom, const int32_t* spans, size_t count) override {
    for (int32_t y = top; y < bottom; ++y) {
      std::vector<int32_t> row{y};
      row.insert(row.end(), spans, spans + count);
      all.push_back(std::move(row));
    }
  }
  std::vector<std::vector<int32_t>> all;
};

// The scan of a convex piece on its own gives the full scan's rows: regular
// polygons of 3 to 64 corners (a wide pen's discs), rotated rectangles (its
// quadrilaterals), thin slivers, pieces with repeated and collinear points,
// pieces far out and cut by the rows asked; a piece a row crosses at more
// than two edges (a star) is refused, and one with a non-finite point scans
// as the full scan does.
TEST(PlatFastPaths, ConvexPiecesScanAsTheFullScan) {
  using plat::raster::PointD;
  std::mt19937 random(59);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 3000; ++i) {
    const int kind = int(random() % 6);
    std::vector<PointD> piece;
    const double scale = random() % 10 == 0 ? 200000 : 60;
    const double cx = (unit(random) - 0.3) * scale, cy = (unit(random) - 0.3) * scale;
    // Centres on pixel centres as a pen's are, or anywhere.
    const double px = random() % 2 ? std::floor(cx) + 0.5 : cx, py = random() % 2 ? std::floor(cy) + 0.5 : cy;
    const double r = random() % 3 == 0 ? double(1 + random() % 16) / 2 : 0.2 + unit(random) * 30;
    switch (kind) {
      case 0:
      case 1: {
        const int n = 3 + int(random() % 62);
        const double turn = random() % 2 ? 0 : unit(random) * 6.3;
        for (int k = 0; k < n; ++k) {
          const double a = 2 * M_PI * k / n + turn;
          piece.push_back({px + r * std::cos(a), py + r * std::sin(a)});
        }
        break;
      }
      case 2: {
        // A segment's quadrilateral, axis-aligned or not.
        const double dx = random() % 2 ? 0 : (unit(random) - 0.5) * 80, dy = random() % 3 ? 0 : (unit(random) - 0.5) * 80;
        const double len = std::hypot(dx, dy);
        if (len == 0) continue;
        const double nx = -dy / len * r, ny = dx / len * r;
        piece = {{px + nx, py + ny}, {px + dx + nx, py + dy + ny}, {px + dx - nx, py + dy - ny}, {px - nx, py - ny}};
        break;
      }
      case 3: {
        // A sliver with repeated and collinear points.
        piece = {{px, py}, {px + r, py + 0.001}, {px + r, py + 0.001}, {px + 2 * r, py + 0.002}, {px + r, py + r}};
        break;
      }
      case 4: {
        // A star: rows through its points cross four edges or more.
        const int n = 5 + int(random() % 4);
        for (int k = 0; k < 2 * n; ++k) {
          const double a = M_PI * k / n + 0.1, rr = k % 2 ? r / 3 : r;
          piece.push_back({px + rr * std::cos(a), py + rr * std::sin(a)});
        }
        if (r < 4) continue;
        break;
      }
      default: {
        piece = {{px, py}, {px + r, py + r}, {px - r, py + 2 * r}};
        if (random() % 4 == 0) piece[1].x = random() % 2 ? NAN : HUGE_VAL;
      }
    }
    const int32_t yMin = random() % 4 ? -plat::raster::kRegionLimit : int32_t(py) - int32_t(random() % 8);
    const int32_t yMax = random() % 4 ? plat::raster::kRegionLimit : int32_t(py) + int32_t(random() % 8);
    RowsOfScan convex, full;
    const size_t count = piece.size();
    const bool taken = plat::raster::scanConvexSpans(piece.data(), count, yMin, yMax, convex);
    plat::raster::scanPolygonSpans(piece.data(), &count, 1, plat::WINDING, yMin, yMax, full);
    // Whatever it takes, it scans as the full scan; a star is refused when
    // all its rows are asked for (fewer rows may miss its points).
    if (taken) {
      ASSERT_EQ(convex.all, full.all) << "case " << i << " kind " << kind;
    }
    if (kind == 4 && yMin == -plat::raster::kRegionLimit && yMax == plat::raster::kRegionLimit) {
      EXPECT_FALSE(taken) << "case " << i;
    }
    if (kind < 4) {
      ASSERT_TRUE(taken) << "case " << i << " kind " << kind;
    }
  }
}

// Unscaled, stretched, shrunk and mirrored transfers between layouts, with
// and without the pattern operand, clipped by rectangles and by complex
// regions.
TEST(PlatFastPaths, GeneratedBlitsMatchTheGeneralTransfer) {
  std::mt19937 random(29);
  static const uint32_t rops[] = {plat::SRCCOPY, plat::SRCINVERT, plat::SRCAND, plat::ROP_PSDPXAX, plat::MERGECOPY,
                                  plat::NOTSRCCOPY};
  for (int i = 0; i < 400; ++i) {
    // Mostly 32-bit copies, the program's own case.
    int srcBpp = std::vector<int>{32, 32, 32, 24, 8, 4, 1}[random() % 7];
    int dstBpp = std::vector<int>{32, 32, 32, 24, 8, 1}[random() % 6];
    bool mono = srcBpp == 1 && random() % 2;
    int32_t sw = 5 + int32_t(random() % 40), sh = 5 + int32_t(random() % 30);
    plat::Bitmap src = mono ? plat::Bitmap::createMono(sw, sh) : plat::Bitmap::create(sw, sh, srcBpp);
    std::mt19937 fill{uint32_t(i)};
    for (int32_t y = 0; y < sh; ++y)
      for (int32_t x = 0; x < sw; ++x) src.setPixelValue(x, y, fill() & 0xFFFFFF);
    plat::Rect dst{int32_t(random() % 70) - 10, int32_t(random() % 50) - 10, 0, 0};
    dst.right = dst.left + int32_t(random() % 90) - 20;
    dst.bottom = dst.top + int32_t(random() % 70) - 15;
    plat::Rect from{int32_t(random() % 20) - 4, int32_t(random() % 20) - 4, 0, 0};
    from.right = from.left + int32_t(random() % 40) - 8;
    from.bottom = from.top + int32_t(random() % 30) - 6;
    uint32_t rop = random() % 2 ? plat::SRCCOPY : rops[random() % 6];
    int mode = random() % 2 ? plat::COLORONCOLOR : plat::BLACKONWHITE;
    int clipKind = int(random() % 3);
    plat::Region clip = randomRegion(random);
    auto draw = [&](bool fast) {
      FastPaths paths(fast);
      plat::Bitmap target = plat::Bitmap::create(64, 48, dstBpp);
      for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) target.setPixelValue(x, y, uint32_t(x * 7 + y * 13) & 0xFFFFFF);
      auto dc = plat::DC::onBitmap(target);
      auto srcDc = plat::DC::memory();
      srcDc->select(src);
      dc->setStretchMode(mode);
      dc->setTextColor(kRed);
      dc->setBkColor(kBlue);
      dc->setBrush(plat::Brush::hatched(plat::HS_DIAGCROSS, kBlack));
      if (clipKind == 1) dc->intersectClipRect({5, 3, 50, 40});
      if (clipKind == 2) dc->selectClip(&clip);
      dc->stretchBlt(dst, srcDc.get(), from, rop);
      return target.toPackedDib();
    };
    ASSERT_EQ(draw(true), draw(false)) << "case " << i << " " << srcBpp << " -> " << dstBpp << " rop " << rop;
  }
}

// Boxes alone, painted row by row where the visible area is one rectangle:
// rectangles, ellipses and rounded rectangles of every pen kind (null, one
// pixel, wide, inside the frame, styled), brushes and raster operations,
// under no clip, rectangular clips, empty and irregular clips, partly or
// far outside the bitmap. The pixels and the area marked as painted are the
// region drawing's.
TEST(PlatFastPaths, GeneratedBoxesPaintAndMarkTheRegionDrawingsPixels) {
  static const int rops[] = {plat::R2_COPYPEN, plat::R2_COPYPEN, plat::R2_XORPEN, plat::R2_NOT, plat::R2_NOP,
                             plat::R2_MASKPEN};
  for (int bpp : {32, 8})
    for (uint32_t seed = 1; seed <= 100; ++seed) {
      auto draw = [&](bool fast, plat::Rect& touched) {
        FastPaths paths(fast);
        std::mt19937 random(seed);
        plat::Bitmap b = plat::Bitmap::create(64, 48, bpp);
        auto dc = plat::DC::onBitmap(b);
        for (int i = 0; i < 12; ++i) {
          dc->setRop2(rops[random() % 6]);
          dc->setPen(randomPen(random));
          dc->setBrush(randomBrush(random));
          dc->setBkMode(random() % 2 ? plat::OPAQUE : plat::TRANSPARENT);
          switch (random() % 5) {
            case 0: dc->selectClip(nullptr); break;
            case 1: {
              plat::Region clip(plat::Rect{int32_t(random() % 40) - 4, int32_t(random() % 30) - 4,
                                           int32_t(random() % 70), int32_t(random() % 54)});
              dc->selectClip(&clip);
              break;
            }
            case 2: {
              plat::Region clip = randomRegion(random);
              dc->selectClip(&clip);
              break;
            }
            default: break;
          }
          // Round shapes stay within a few thousand pixels: a styled round
          // outline orders all its pixels by angle.
          switch (random() % 3) {
            case 0: dc->rectangle(random() % 3 == 0 ? randomRect(random) : roundBox(random)); break;
            case 1: dc->ellipse(roundBox(random)); break;
            default: dc->roundRect(roundBox(random), int32_t(random() % 40), int32_t(random() % 40)); break;
          }
        }
        touched = plat::testing::takeDrawnBounds(*dc);
        return b.toPackedDib();
      };
      plat::Rect fastTouched, generalTouched;
      const std::vector<uint8_t> fast = draw(true, fastTouched), general = draw(false, generalTouched);
      ASSERT_EQ(fast, general) << bpp << " bpp, seed " << seed;
      ASSERT_EQ(fastTouched, generalTouched) << bpp << " bpp, seed " << seed;
    }
}

// One-pixel lines and polylines with both ends on the bitmap, stored by
// address: each line's pixels and drawn bounds are the general walk's, in
// all eight directions, flat, steep, diagonal and one pixel long.
TEST(PlatFastPaths, LinesInsideTheBitmapStoreAndMarkAsTheGeneralWalk) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    auto draw = [seed](bool fast, std::vector<plat::Rect>& bounds) {
      FastPaths paths(fast);
      std::mt19937 random(seed);
      plat::Bitmap b = plat::Bitmap::create(64, 48, 32);
      auto dc = plat::DC::onBitmap(b);
      dc->setPen({plat::PS_SOLID, 1, plat::Color(random() & 0xFFFFFF)});
      for (int i = 0; i < 30; ++i) {
        plat::Point a{int32_t(random() % 64), int32_t(random() % 48)};
        plat::Point e = random() % 6 == 0 ? plat::Point{a.x + int32_t(random() % 3) - 1, a.y + int32_t(random() % 3) - 1}
                                          : plat::Point{int32_t(random() % 64), int32_t(random() % 48)};
        if (random() % 3 == 0) {
          const plat::Point pts[3] = {a, e, {int32_t(random() % 64), int32_t(random() % 48)}};
          dc->polyline(pts, 3);
        } else {
          dc->moveTo(a);
          dc->lineTo(e);
        }
        bounds.push_back(plat::testing::takeDrawnBounds(*dc));
      }
      return b.toPackedDib();
    };
    std::vector<plat::Rect> fastBounds, generalBounds;
    const std::vector<uint8_t> fast = draw(true, fastBounds), general = draw(false, generalBounds);
    ASSERT_EQ(fast, general) << "seed " << seed;
    ASSERT_EQ(fastBounds, generalBounds) << "seed " << seed;
  }
}

}  // namespace

