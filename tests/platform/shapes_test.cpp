// Pixel rules of lines and shapes: excluded far edges, the omitted last pixel
// of a line, fill rules, and XOR drawing that touches every pixel once.
#include "drawing_support.h"

#include "platform/gfx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace drawtest;

// The frame is the outermost ring inside the excluded edges: 100 pixels in all, 64 of them brush
// and 36 frame. fillRect uses no pen and fills all 100.
TEST(PlatShapes, TenByTenRectangleCoversPixelsZeroToNine) {
  Canvas c(20, 20);
  c.dc->setPen({plat::PS_SOLID, 1, kBlack});
  c.dc->setBrush(plat::Brush::solid(kRed));
  ASSERT_TRUE(c.dc->rectangle({0, 0, 10, 10}));
  EXPECT_EQ(c.notColor(kWhite), rectPixels(0, 0, 10, 10));
  EXPECT_EQ(c.where(kRed), rectPixels(1, 1, 9, 9)) << "the brush fills inside the frame";

  Canvas fill(20, 20);
  ASSERT_TRUE(fill.dc->fillRect({0, 0, 10, 10}, plat::Brush::solid(kRed)));
  EXPECT_EQ(fill.where(kRed), rectPixels(0, 0, 10, 10));

  Canvas noPen(20, 20);
  noPen.dc->setPen({plat::PS_NULL, 1, 0});
  noPen.dc->setBrush(plat::Brush::solid(kRed));
  ASSERT_TRUE(noPen.dc->rectangle({0, 0, 10, 10}));
  // The null pen draws nothing, yet the rectangle still gives up the column and row its frame
  // would have taken on the right and bottom: 0 to 8 instead of 0 to 9.
  EXPECT_EQ(noPen.where(kRed), rectPixels(0, 0, 9, 9)) << "with the null pen one pixel smaller";
  noPen.dc->rectangle({0, 0, 11, 11});
  EXPECT_EQ(noPen.where(kRed), rectPixels(0, 0, 10, 10)) << "grown by one: the canvas's way to fill exactly";
}

TEST(PlatShapes, WidePensAndInsideFrame) {
  Canvas solid(30, 30);
  solid.dc->setPen({plat::PS_SOLID, 3, kBlack});
  solid.dc->setBrush(plat::Brush::null());
  solid.dc->rectangle({10, 10, 20, 20});
  // The one-pixel frame lies at 10 and 19. Three pixels centred on it cover 9 to 11 and 18 to 20,
  // which leaves a hole from 12 to 17: 144 - 36 = 108 pixels.
  EXPECT_EQ(solid.notColor(kWhite).size(), rectPixels(9, 9, 21, 21).size() - rectPixels(12, 12, 18, 18).size())
      << "a 3-pixel frame centred on the 1-pixel frame";
  Canvas inside(30, 30);
  inside.dc->setPen({plat::PS_INSIDEFRAME, 3, kBlack});
  inside.dc->setBrush(plat::Brush::null());
  inside.dc->rectangle({10, 10, 20, 20});
  PixelSet expected = rectPixels(10, 10, 20, 20);
  // The inside frame grows inwards from the same edges, over 10 to 12 and 17 to 19, and leaves a 4
  // x 4 hole.
  for (auto p : rectPixels(13, 13, 17, 17)) expected.erase(p);
  EXPECT_EQ(inside.notColor(kWhite), expected);
}

TEST(PlatShapes, EllipseStaysInsideItsExcludedEdges) {
  struct Case {
    const char* label;
    plat::Rect r;
    bool pen;
  } cases[] = {{"circle with pen", {2, 3, 22, 23}, true},
               {"wide ellipse with pen", {1, 1, 40, 12}, true},
               {"odd size with pen", {5, 5, 14, 16}, true},
               {"circle without pen", {2, 3, 22, 23}, false}};
  for (const auto& k : cases) {
    Canvas c(50, 30);
    c.dc->setPen(k.pen ? plat::Pen{plat::PS_SOLID, 1, kBlack} : plat::Pen{plat::PS_NULL, 1, 0});
    c.dc->setBrush(plat::Brush::solid(kRed));
    ASSERT_TRUE(c.dc->ellipse(k.r)) << k.label;
    PixelSet painted = c.notColor(kWhite);
    // The circle {2, 3, 22, 23} reaches column 21 with a pen; with the null pen it ends one pixel
    // earlier, at 20, as a rectangle does.
    int right = k.pen ? k.r.right - 1 : k.r.right - 2, bottom = k.pen ? k.r.bottom - 1 : k.r.bottom - 2;
    // The start values lie outside the 50 x 30 canvas, so an ellipse that painted nothing fails
    // the four checks below.
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (auto [x, y] : painted) {
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    EXPECT_EQ(minX, k.r.left) << k.label;
    EXPECT_EQ(maxX, right) << k.label;
    EXPECT_EQ(minY, k.r.top) << k.label;
    EXPECT_EQ(maxY, bottom) << k.label;
    // Without a pen the brush itself borders on the white outside, so this holds for outlined
    // shapes alone. The boxes keep at least one pixel from the canvas edge, so the neighbours read
    // below lie on the bitmap.
    if (k.pen) {
      // The outline encloses the brush: no brush pixel touches the outside.
      for (auto [x, y] : c.where(kRed))
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
          EXPECT_NE(c.bitmap.pixel(x + dx, y + dy), kWhite) << k.label << " at " << x << "," << y;
    }
  }
}

TEST(PlatShapes, LineOmitsItsLastPixel) {
  struct Case {
    const char* label;
    plat::Point a, b;
    // The larger of the two distances: 5, 8, 6, 8 and 0. The end is left out in the direction of
    // drawing, so the backwards line paints 9 down to 2 and omits 1.
    size_t pixels;
  } cases[] = {{"horizontal", {0, 0}, {5, 0}, 5},
               {"vertical", {3, 1}, {3, 9}, 8},
               {"diagonal", {0, 0}, {6, 6}, 6},
               {"backwards", {9, 2}, {1, 2}, 8},
               {"zero length", {4, 4}, {4, 4}, 0}};
  for (const auto& k : cases) {
    Canvas c(12, 12);
    c.dc->setPen({plat::PS_SOLID, 1, kBlack});
    c.dc->moveTo(k.a);
    ASSERT_TRUE(c.dc->lineTo(k.b));
    PixelSet painted = c.notColor(kWhite);
    EXPECT_EQ(painted.size(), k.pixels) << k.label;
    EXPECT_EQ(painted.count({k.b.x, k.b.y}), 0u) << k.label;
    // A line of zero length ends where it starts, so its start is the omitted pixel.
    if (k.pixels) {
      EXPECT_EQ(painted.count({k.a.x, k.a.y}), 1u) << k.label;
    }
    // The position moves to the end although that pixel is unpainted. The next lineTo starts by
    // painting it, so joined lines have neither a gap nor a pixel drawn twice.
    EXPECT_EQ(c.dc->currentPosition(), k.b) << k.label;
  }
}

TEST(PlatShapes, DottedPenAlternatesAndFillsGapsWhenOpaque) {
  Canvas c(20, 3);
  c.dc->setPen({plat::PS_DOT, 1, kBlack});
  c.dc->setBkColor(kRed);
  c.dc->moveTo({0, 1});
  c.dc->lineTo({10, 1});
  // Dots and gaps are one pixel each, counted from the start of the line. The canvas starts in
  // opaque mode, so the gaps take the background colour.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(c.bitmap.pixel(x, 1), x % 2 ? kRed : kBlack) << x;
  // Transparent mode leaves the gaps as they were, white on this canvas. The second line starts
  // with a dot again.
  c.dc->setBkMode(plat::TRANSPARENT);
  c.dc->moveTo({0, 2});
  c.dc->lineTo({10, 2});
  for (int x = 0; x < 10; ++x) EXPECT_EQ(c.bitmap.pixel(x, 2), x % 2 ? kWhite : kBlack) << x;
}

// Draws one shape with the DC; used with several raster operations.
struct ShapeCase {
  const char* label;
  // May change the DC's state, as the wide polyline does with the pen, so a test sets its own pen
  // and brush before calling it.
  std::function<void(plat::DC&)> draw;
};

std::vector<ShapeCase> shapeCases() {
  // Both point lists are static because the lambdas use them without capturing them and run after
  // this function has returned.
  static const plat::Point zigzag[] = {{2, 2}, {30, 5}, {5, 20}, {35, 28}, {35, 3}};
  // The edges of the star cross each other, and the corners of both lists are shared by two
  // segments. These are the places where simple drawing would touch a pixel twice.
  static const plat::Point star[] = {{20, 2}, {31, 35}, {2, 14}, {38, 14}, {9, 35}};
  return {
      {"line", [](plat::DC& dc) { dc.moveTo({1, 1}); dc.lineTo({37, 23}); }},
      {"polyline", [](plat::DC& dc) { dc.polyline(zigzag, 5); }},
      {"rectangle", [](plat::DC& dc) { dc.rectangle({3, 4, 30, 25}); }},
      {"ellipse", [](plat::DC& dc) { dc.ellipse({3, 4, 36, 33}); }},
      {"round rectangle", [](plat::DC& dc) { dc.roundRect({3, 4, 36, 33}, 12, 8); }},
      {"star polygon", [](plat::DC& dc) { dc.polygon(star, 5); }},
      {"wide polyline", [](plat::DC& dc) { dc.setPen({plat::PS_SOLID, 3, kBlue}); dc.polyline(zigzag, 5); }},
  };
}

TEST(PlatShapes, XorAndInvertTwiceLeaveTheImageUnchanged) {
  // Applied twice with the same pen, each of these gives the old value back: D ^ P ^ P is D, NOT
  // undoes itself, and so does ~(D ^ P).
  for (int rop : {plat::R2_XORPEN, plat::R2_NOT, plat::R2_NOTXORPEN}) {
    for (const auto& k : shapeCases()) {
      Canvas c(40, 40);
      // A background that is not uniform, so that any stray change shows.
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) c.bitmap.setPixelValue(x, y, uint32_t(x * 6 << 16 | y * 6 << 8 | (x ^ y)));
      auto before = c.bytes();
      c.dc->setRop2(rop);
      c.dc->setPen({plat::PS_SOLID, 1, plat::rgb(0x12, 0x34, 0x56)});
      c.dc->setBrush(plat::Brush::solid(plat::rgb(0x80, 0x40, 0x20)));
      k.draw(*c.dc);
      // Without this check a shape that draws nothing would pass the comparison below. So would
      // one that touched every pixel twice in a single pass, since it would leave no trace either.
      EXPECT_NE(c.bytes(), before) << k.label << " rop " << rop << " drew nothing";
      k.draw(*c.dc);
      EXPECT_EQ(c.bytes(), before) << k.label << " rop " << rop;
    }
  }
}

TEST(PlatShapes, XorTouchesEveryPaintedPixelOnce) {
  for (const auto& k : shapeCases()) {
    // On black, XOR with white turns a pixel white at the first touch and black at the second,
    // while plain copying leaves it white however often it is drawn.
    Canvas copy(40, 40, kBlack), xored(40, 40, kBlack);
    for (Canvas* c : {&copy, &xored}) {
      c->dc->setPen({plat::PS_SOLID, 1, kWhite});
      c->dc->setBrush(plat::Brush::solid(kWhite));
    }
    xored.dc->setRop2(plat::R2_XORPEN);
    k.draw(*copy.dc);
    k.draw(*xored.dc);
    // A pixel touched twice under XOR would be back to black.
    EXPECT_EQ(xored.notColor(kBlack), copy.notColor(kBlack)) << k.label;
  }
}

// The winding number of a point around a closed polygon (an independent
// reference for the fill rules).
int windingNumber(const std::vector<plat::Point>& poly, double px, double py) {
  // Counts the edges that cross the horizontal line through the point on its right side: +1 when y
  // grows along the edge, -1 when it falls. For a square from (0,0) to (10,10), listed by way of
  // (10,0), and the point (5,5), only the edge at x = 10 counts, so the result is 1.
  int w = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    // The index wraps round, so the last point is joined to the first.
    plat::Point a = poly[i], b = poly[(i + 1) % poly.size()];
    if (a.y <= py) {
      // One end is tested with <= and the other with >, so a corner on the line counts for one of
      // its two edges, and a horizontal edge for none. The cross product tells on which side of
      // the edge the point lies.
      if (b.y > py && (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y) > 0) ++w;
    } else if (b.y <= py && (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y) < 0) {
      --w;
    }
  }
  return w;
}

TEST(PlatShapes, WindingAndAlternateDifferOnAStarExactlyInTheMiddle) {
  std::vector<plat::Point> star = {{50, 3}, {79, 92}, {3, 37}, {97, 37}, {21, 92}};
  // Index 0 holds the pixels of ALTERNATE and index 1 those of WINDING, in the order of modes.
  PixelSet filled[2];
  int modes[2] = {plat::ALTERNATE, plat::WINDING};
  for (int m = 0; m < 2; ++m) {
    Canvas c(100, 100);
    c.dc->setPen({plat::PS_NULL, 1, 0});
    c.dc->setBrush(plat::Brush::solid(kBlack));
    c.dc->setPolyFillMode(modes[m]);
    ASSERT_TRUE(c.dc->polygon(star.data(), star.size()));
    filled[m] = c.where(kBlack);
    PixelSet expected;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        // A pixel belongs to the polygon when its centre does. The corners have whole coordinates,
        // so the row of a centre never passes through one.
        int w = windingNumber(star, x + 0.5, y + 0.5);
        // WINDING fills where the number is not 0, ALTERNATE where it is odd. The middle of the
        // star is circled twice, so only WINDING fills it.
        if (modes[m] == plat::WINDING ? w != 0 : (w & 1) != 0) expected.insert({x, y});
      }
    EXPECT_EQ(filled[m], expected) << (m ? "winding" : "alternate");
  }
  PixelSet onlyWinding;
  for (auto p : filled[1])
    if (!filled[0].count(p)) onlyWinding.insert(p);
  EXPECT_TRUE(onlyWinding.count({50, 50})) << "the inner pentagon";
  // The points are listed so that the number is positive; 2 is the one value that sets the two
  // modes apart on this star.
  for (auto [x, y] : onlyWinding) EXPECT_EQ(windingNumber(star, x + 0.5, y + 0.5), 2);
  for (auto p : filled[0]) EXPECT_TRUE(filled[1].count(p)) << "alternate fills a subset";
}

TEST(PlatShapes, PolygonEdgesFollowTheTopLeftRule) {
  Canvas c(20, 20);
  c.dc->setPen({plat::PS_NULL, 1, 0});
  c.dc->setBrush(plat::Brush::solid(kBlack));
  plat::Point square[] = {{2, 3}, {12, 3}, {12, 13}, {2, 13}};
  c.dc->polygon(square, 4);
  // A centre at 2.5 lies inside and one at 12.5 outside, so the left and top edges are painted and
  // the right and bottom ones are not. Unlike a rectangle with the null pen, the polygon loses no
  // further row or column: 10 x 10 pixels.
  EXPECT_EQ(c.where(kBlack), rectPixels(2, 3, 12, 13));
}

}  // namespace

namespace {

TEST(PlatShapes, AllSixteenBinaryRasterOperationsMatchTheirTruthTables) {
  const uint32_t p = 0x00C3A55A, d = 0x0096F00F;  // every (P, D) bit pair occurs
  for (int rop = 1; rop <= 16; ++rop) {
    drawtest::Canvas c(1, 1);
    c.bitmap.setPixelValue(0, 0, d);
    c.dc->setRop2(rop);
    c.dc->setPen({plat::PS_NULL, 1, 0});
    // plat::rgb takes red first, and red is bits 16 to 23 of the pixel value, so the brush puts
    // exactly p into the pixel.
    c.dc->setBrush(plat::Brush::solid(plat::rgb(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p))));
    ASSERT_TRUE(c.dc->paintRegion(plat::Region({0, 0, 1, 1})));
    uint32_t expected = 0;
    for (int bit = 0; bit < 24; ++bit) {
      // The pen bit and the pixel's bit form a number from 0 to 3 that selects one bit of rop - 1.
      // For code 7 that is 6, binary 0110: bits 1 and 2 are set, so the result is 1 just where P
      // and D differ.
      int index = int((p >> bit) & 1) << 1 | int((d >> bit) & 1);
      expected |= uint32_t(((rop - 1) >> index) & 1) << bit;
    }
    EXPECT_EQ(c.bitmap.pixelValue(0, 0), expected) << "R2 code " << rop;
  }
}

}  // namespace

namespace {

// ---- lines and shapes far beyond the bitmap ----

// The pixels of a one-pixel line, walked step by step with Bresenham's error
// term over its whole length (ties step forward when drawing towards larger
// major coordinates), kept where they fall on a w x h bitmap.
PixelSet walkedLine(int64_t ax, int64_t ay, int64_t bx, int64_t by, int w, int h) {
  PixelSet out;
  // 64 bits, because the distance between two 32-bit coordinates can need 33.
  int64_t dx = bx - ax, dy = by - ay, adx = std::llabs(dx), ady = std::llabs(dy);
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  bool xMajor = adx >= ady;
  int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  int majorStep = xMajor ? sx : sy;
  // The error says whether the exact line has passed the middle between two pixels on the minor
  // axis; doubling all terms keeps it in whole numbers.
  int64_t x = ax, y = ay, err = 2 * minor - major;
  // Runs one step short of the end, so the last pixel is omitted. The whole length is walked even
  // outside the bitmap, because the error term depends on every step before.
  for (int64_t i = 0; i < major; ++i) {
    if (x >= 0 && x < w && y >= 0 && y < h) out.insert({int(x), int(y)});
    // The tie rule makes both directions meet the same pixels. From (0,0) to (4,2) the walk paints
    // (0,0), (1,1), (2,1), (3,2); from (4,2) back to (0,0) it paints (4,2), (3,2), (2,1), (1,1).
    if (err > 0 || (err == 0 && majorStep > 0)) {
      (xMajor ? y : x) += xMajor ? sy : sx;
      err -= 2 * major;
    }
    err += 2 * minor;
    (xMajor ? x : y) += majorStep;
  }
  return out;
}

TEST(PlatShapes, LinesFarBeyondTheBitmapDrawTheirVisiblePart) {
  constexpr int kW = 200, kH = 150;
  {
    Canvas c(kW, kH);
    c.dc->setPen({plat::PS_SOLID, 1, kBlack});
    c.dc->moveTo({-1100000, 100});
    ASSERT_TRUE(c.dc->lineTo({1100000, 100}));
    // Both ends lie over a million pixels outside, so no end pixel is visible and the row is
    // filled completely.
    EXPECT_EQ(c.notColor(kWhite), rectPixels(0, 100, kW, 101)) << "across the whole bitmap";
  }
  // A generated table: lines through a random pixel of the bitmap, reaching
  // up to about 2^21 pixels away on both sides, checked against the full
  // step-by-step walk.
  std::mt19937 random(1802);
  // The engine is seeded with a constant, so a failing line comes up again in the next run.
  std::uniform_int_distribution<int> px(0, kW - 1), py(0, kH - 1);
  std::uniform_int_distribution<int64_t> reach(-(int64_t(1) << 21), int64_t(1) << 21);
  std::uniform_real_distribution<double> slope(-3.0, 3.0);
  for (int n = 0; n < 40; ++n) {
    int64_t cx = px(random), cy = py(random);
    double s = slope(random);
    // Every third line runs mainly along y, so both choices of the major axis are covered.
    bool steep = n % 3 == 0;
    // One end lies before the chosen pixel and the other behind it, which makes the line pass
    // through the bitmap. Swapping them for odd n draws half of the table in the opposite
    // direction, where ties go the other way.
    int64_t t0 = -std::llabs(reach(random)), t1 = std::llabs(reach(random));
    if (n % 2) std::swap(t0, t1);
    auto point = [&](int64_t t) {
      // s / 4 stays within 0.75 either way, so t remains the longer axis and steep alone decides
      // the direction.
      int64_t across = int64_t(std::llround(double(t) * s / 4));
      return steep ? std::pair<int64_t, int64_t>{cx + across, cy + t} : std::pair<int64_t, int64_t>{cx + t, cy + across};
    };
    auto [ax, ay] = point(t0);
    auto [bx, by] = point(t1);
    // The ends lie near 2^21 at most, so the clamp changes nothing at this reach. With a larger
    // reach it would bend the line, but DC and walk would still get the same ends.
    ax = std::clamp<int64_t>(ax, INT32_MIN, INT32_MAX), ay = std::clamp<int64_t>(ay, INT32_MIN, INT32_MAX);
    bx = std::clamp<int64_t>(bx, INT32_MIN, INT32_MAX), by = std::clamp<int64_t>(by, INT32_MIN, INT32_MAX);
    Canvas c(kW, kH);
    c.dc->setPen({plat::PS_SOLID, 1, kBlack});
    c.dc->moveTo({int32_t(ax), int32_t(ay)});
    ASSERT_TRUE(c.dc->lineTo({int32_t(bx), int32_t(by)}));
    EXPECT_EQ(c.notColor(kWhite), walkedLine(ax, ay, bx, by, kW, kH))
        << "line " << n << ": (" << ax << "," << ay << ") to (" << bx << "," << by << ")";
  }
}

TEST(PlatShapes, ExtremeCoordinatesAndViewportOrigins) {
  constexpr int kW = 64, kH = 48;
  struct Case {
    const char* label;
    std::function<void(plat::DC&)> draw;
    PixelSet expected;
  } cases[] = {
      {"a line through the viewport's 32-bit limits",
       [](plat::DC& dc) {
         // The origin is added to the points: INT32_MAX + INT32_MIN is -1, so the line starts just
         // left of the bitmap and ends at INT32_MAX, crossing row 10 completely.
         dc.setViewportOrigin({INT32_MAX, 0});
         dc.moveTo({INT32_MIN, 10});
         dc.lineTo({0, 10});
       },
       rectPixels(0, 10, kW, 11)},
      {"a vertical line from end to end of the 32-bit range",
       [](plat::DC& dc) {
         // The line is 2^32 - 1 pixels long, more than a 32-bit length can hold.
         dc.moveTo({5, INT32_MIN});
         dc.lineTo({5, INT32_MAX});
       },
       rectPixels(5, 0, 6, kH)},
      {"a diagonal polyline from far outside",
       [](plat::DC& dc) {
         // Each distance is 4,000,000,000, which overflows a signed 32-bit difference. The line
         // still has to pass exactly through the points (i, i).
         plat::Point pts[] = {{-2000000000, -2000000000}, {2000000000, 2000000000}};
         dc.polyline(pts, 2);
       },
       [] {
         PixelSet s;
         for (int i = 0; i < kH; ++i) s.insert({i, i});
         return s;
       }()},
      {"a three-pixel pen across the bitmap",
       [](plat::DC& dc) {
         // Replaces the one-pixel pen set by the loop. Centred on row 20, it covers rows 19 to 21.
         dc.setPen({plat::PS_SOLID, 3, kBlack});
         dc.moveTo({-1100000, 20});
         dc.lineTo({1100000, 20});
       },
       rectPixels(0, 19, kW, 22)},
      {"rectangles wider than the 32-bit range with their left edges inside",
       [](plat::DC& dc) {
         // The brush is white like the canvas, so only frames count as painted.
         dc.setBrush(plat::Brush::solid(kWhite));
         dc.setViewportOrigin({INT32_MAX, 0});
         // With the origin added the left edge lies at 10 and the right one at 4,294,967,294,
         // beyond 32 bits. Top and bottom are far outside, so a single column of the frame is
         // visible.
         dc.rectangle({10 - INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX});
         dc.setViewportOrigin({0, 0});
         // Its white inside covers the bitmap to the right of 20, so the first rectangle's column
         // at 10 stays.
         dc.rectangle({20, -3000000, 3000000, 3000000});
       },
       [] {
         PixelSet s = rectPixels(10, 0, 11, kH);
         s.merge(rectPixels(20, 0, 21, kH));
         return s;
       }()},
      {"a dashed line keeps its pattern's phase from a far start",
       [](plat::DC& dc) {
         dc.setPen({plat::PS_DASH, 1, kBlack});
         dc.moveTo({-1000001, 5});
         dc.lineTo({1000000, 5});
       },
       [] {
         PixelSet s;
         // The pattern is 18 pixels on and 6 off, counted from the start of the line. 1000001 % 24
         // is 17, so x = 0 is the last pixel of a dash, 1 to 6 are a gap and the next dash begins
         // at 7.
         for (int x = 0; x < kW; ++x)
           if ((int64_t(x) + 1000001) % 24 < 18) s.insert({x, 5});
         return s;
       }()},
  };
  for (const auto& k : cases) {
    Canvas c(kW, kH);
    // Defaults for the cases that set no pen or brush of their own.
    c.dc->setPen({plat::PS_SOLID, 1, kBlack});
    c.dc->setBrush(plat::Brush::null());
    k.draw(*c.dc);
    EXPECT_EQ(c.notColor(kWhite), k.expected) << k.label;
  }
}

// Huge ellipses and rectangles whose edges cross the bitmap (a fixed circle
// and a seeded table): the brush fills the pixels whose centres lie inside,
// the one-pixel outline is the border of that set (the pixels with a side
// neighbour outside), checked against exact 128-bit arithmetic.
TEST(PlatShapes, HugeEllipsesAndRectanglesCrossingTheBitmap) {
  constexpr int kW = 80, kH = 40;
  // 128-bit integers are a compiler extension; __extension__ keeps pedantic warnings about the
  // type quiet.
  __extension__ typedef __int128 Wide;
  struct Shape {
    plat::Rect box;
    bool ellipse;
  };
  // A circle of radius 1,000,000 whose top touches row 12 in the middle of the bitmap, so its edge
  // is almost flat there.
  std::vector<Shape> shapes = {{{40 - 1000000, 12, 40 + 1000000, 12 + 2000000}, true}};
  std::mt19937 random(1803);
  // The logarithm is spread evenly, so radii of hundreds turn up as readily as radii of many
  // millions; evenly spread radii would nearly all be huge.
  std::uniform_real_distribution<double> logRadius(std::log(50.0), std::log(double(1 << 29)));
  std::uniform_int_distribution<int> px(-5, kW + 5), py(-5, kH + 5), side(0, 3);
  for (int n = 0; n < 24; ++n) {
    int64_t rx = int64_t(std::exp(logRadius(random))), ry = int64_t(std::exp(logRadius(random)));
    int64_t cx = px(random), cy = py(random);
    // Move the centre away so that one side's edge passes near (cx, cy).
    switch (side(random)) {
      // Moving the centre down by ry puts the top edge where the centre was. At most the far edge
      // then lies near 2^30, which still fits the 32-bit box.
      case 0: cy += ry; break;
      case 1: cy -= ry; break;
      case 2: cx += rx; break;
      default: cx -= rx; break;
    }
    shapes.push_back({{int32_t(cx - rx), int32_t(cy - ry), int32_t(cx + rx), int32_t(cy + ry)}, n % 3 != 0});
  }
  for (const Shape& shape : shapes) {
    const plat::Rect& box = shape.box;
    // Whether a pixel's centre lies inside: 1 inside, -1 outside, 0 too near
    // the edge to call.
    auto inside = [&](int x, int y) {
      if (!shape.ellipse)
        return x >= box.left && x < box.right && y >= box.top && y < box.bottom ? 1 : -1;
      // Widened before subtracting, as are the terms below, so no step is done in 32 bits.
      Wide w = Wide(box.right) - box.left, h = Wide(box.bottom) - box.top;
      // Twice the distance of the pixel's centre from the middle of the box. Doubling keeps the
      // half pixels in whole numbers.
      Wide ex = Wide(2 * x + 1) - box.left - box.right, ey = Wide(2 * y + 1) - box.top - box.bottom;
      // The ellipse equation multiplied by w * w * h * h, so nothing is divided. With sides up to
      // about 2^30 the products reach about 2^120 and their sum 2^121, within the 127 bits
      // available.
      Wide lhs = ex * ex * h * h + ey * ey * w * w, rhs = w * w * h * h;
      // Centres within one part in 2^36 of the edge are left undecided, so the drawing code need
      // not match the exact arithmetic there.
      Wide margin = rhs >> 36;
      return lhs < rhs - margin ? 1 : lhs > rhs + margin ? -1 : 0;
    };
    Canvas c(kW, kH);
    c.dc->setPen({plat::PS_SOLID, 1, kBlack});
    c.dc->setBrush(plat::Brush::solid(kRed));
    ASSERT_TRUE(shape.ellipse ? c.dc->ellipse(box) : c.dc->rectangle(box));
    int checked = 0, wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int here = inside(x, y);
        bool unsure = here == 0;
        bool border = false;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          // Computed and not read from the bitmap, so neighbours beyond its rim are judged rightly
          // and a shape that runs off the bitmap gets no false border there.
          int there = inside(x + dx, y + dy);
          // An undecided neighbour makes the pixel undecided too, since it could be outline or
          // brush.
          unsure = unsure || there == 0;
          border = border || there < 0;
        }
        if (unsure) continue;
        ++checked;
        plat::Color want = here < 0 ? kWhite : border ? kBlack : kRed;
        // The first three wrong pixels of a shape are reported, and each report fails the test;
        // further ones are merely counted.
        if (c.bitmap.pixel(x, y) != want && ++wrong <= 3)
          ADD_FAILURE() << (shape.ellipse ? "ellipse " : "rectangle ") << box.left << "," << box.top << ","
                        << box.right << "," << box.bottom << " at " << x << "," << y;
      }
    // More than 2400 of the 3200 pixels must have been decided, so a shape cannot pass by having
    // most of them skipped.
    EXPECT_GT(checked, kW * kH * 3 / 4) << box.left << "," << box.top << "," << box.right << "," << box.bottom;
  }
}

// ---- one-pixel outlines of ellipses and rounded rectangles ----

// Whether the marked cells of a w x h grid form one 8-connected piece.
bool eightConnected(const std::vector<uint8_t>& marked, int w, int h) {
  std::vector<int> todo;
  std::vector<uint8_t> seen(marked.size(), 0);
  size_t total = 0, reached = 0;
  for (size_t i = 0; i < marked.size(); ++i) {
    if (!marked[i]) continue;
    ++total;
    // Starts the search from the first marked cell alone; the other cells are counted in total and
    // have to be reached from there.
    if (todo.empty() && reached == 0) {
      todo.push_back(int(i));
      seen[i] = 1;
      reached = 1;
    }
  }
  while (!todo.empty()) {
    int at = todo.back();
    todo.pop_back();
    int x = at % w, y = at / w;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        size_t n = size_t(ny) * size_t(w) + size_t(nx);
        if (marked[n] && !seen[n]) {
          // Marked when pushed, not when popped, so a cell with several neighbours enters the list
          // and the count once.
          seen[n] = 1;
          ++reached;
          todo.push_back(int(n));
        }
      }
  }
  // With no marked cell at all both counts are 0 and the answer is true, so the caller has to
  // check for an empty outline itself.
  return reached == total;
}

TEST(PlatShapes, OnePixelOutlinesAreClosedForEverySize) {
  // Every size from 3 x 3 to 80 x 80, as ellipses and as rounded rectangles
  // (corners a third of the width and a quarter of the height, plus two):
  // the outline is one 8-connected piece and no brush pixel has a side on
  // the outside.
  constexpr uint32_t kOutline = 0x000000, kBrush = 0xFF0000, kOutside = 0xFFFFFF;
  int failures = 0;
  // One bitmap serves all 12,168 drawings. 84 is the largest size, 80, with a margin of two pixels
  // on each side.
  plat::Bitmap bitmap = plat::Bitmap::create(84, 84, 32);
  auto dc = plat::DC::onBitmap(bitmap);
  dc->setPen({plat::PS_SOLID, 1, kBlack});
  dc->setBrush(plat::Brush::solid(kRed));  // the pixel value 0xFF0000
  for (int shape = 0; shape < 2; ++shape)
    for (int w = 3; w <= 80; ++w)
      for (int h = 3; h <= 80; ++h) {
        int cw = w + 4, ch = h + 4;
        // Clears just the part the current size looks at, which removes what is left of the shape
        // before.
        dc->fillRect({0, 0, cw, ch}, plat::Brush::solid(kWhite));
        plat::Rect r{2, 2, 2 + w, 2 + h};
        if (shape == 0) dc->ellipse(r);
        else dc->roundRect(r, w / 3 + 2, h / 4 + 2);
        std::vector<uint8_t> outline(size_t(cw) * size_t(ch), 0);
        bool leak = false, any = false;
        for (int y = 0; y < ch; ++y) {
          // A pixel is one 32-bit word. Its top byte is masked off wherever a colour is compared.
          const uint32_t* row = reinterpret_cast<const uint32_t*>(bitmap.row(y));
          for (int x = 0; x < cw; ++x) {
            uint32_t p = row[x] & 0xFFFFFF;
            if (p == kOutline) outline[size_t(y) * size_t(cw) + size_t(x)] = 1, any = true;
            // The neighbours are read for brush pixels alone. Those lie in a box set in by two
            // pixels, so the steps to the side, up and down stay within the bitmap.
            if (p != kBrush) continue;
            leak = leak || (row[x - 1] & 0xFFFFFF) == kOutside || (row[x + 1] & 0xFFFFFF) == kOutside ||
                   (reinterpret_cast<const uint32_t*>(bitmap.row(y - 1))[x] & 0xFFFFFF) == kOutside ||
                   (reinterpret_cast<const uint32_t*>(bitmap.row(y + 1))[x] & 0xFFFFFF) == kOutside;
          }
        }
        // any is needed because eightConnected accepts an empty grid; without it a size that draws
        // no outline and no brush would count as closed.
        bool closed = any && !leak && eightConnected(outline, cw, ch);
        // Ten failures are described, so a fault common to many sizes does not flood the output;
        // the check after the loops shows the full number.
        if (!closed && ++failures <= 10)
          ADD_FAILURE() << (shape == 0 ? "ellipse " : "rounded rectangle ") << w << " x " << h
                        << (leak ? ": the brush touches the outside" : ": the outline falls apart");
      }
  EXPECT_EQ(failures, 0);
}

}  // namespace
