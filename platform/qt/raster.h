// Pixel access, colour mapping, raster operations and the scan converter
// shared by bitmaps, regions and drawing contexts. Internal to iwplat.
#pragma once

#include "platform/gfx.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <vector>

namespace plat {

std::vector<RgbQuad> defaultColorTable(int bpp);
int32_t dibRowBytes(int32_t width, int bpp);

namespace raster {

// Whether the fast paths for rectangles, rectangular clips, shape borders,
// single lines and unscaled or nearest blits are taken; tests switch them
// off to compare with the general paths, which give the same pixels.
inline bool fastPaths = true;

// Region rows are built only inside +-kRegionLimit: shapes beyond it are cut.
// Drawing asks only for the rows and columns of its target, however large
// the shape.
inline constexpr int32_t kRegionLimit = 1 << 18;

// A device point of a line or shape, exact beyond the 32-bit range (logical
// coordinates plus the viewport origin).
struct Point64 {
  int64_t x;
  int64_t y;
};

inline uint32_t readPixel(const uint8_t* row, int32_t x, int bpp) {
  switch (bpp) {
    case 32: return reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFFu;
    case 24: {
      const uint8_t* p = row + size_t(x) * 3;
      return p[0] | p[1] << 8 | uint32_t(p[2]) << 16;
    }
    case 8: return row[x];
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: return (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
}

inline void writePixel(uint8_t* row, int32_t x, int bpp, uint32_t v) {
  switch (bpp) {
    case 32: reinterpret_cast<uint32_t*>(row)[x] = v | 0xFF000000u; break;
    case 24: {
      uint8_t* p = row + size_t(x) * 3;
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v >> 16);
      break;
    }
    case 8: row[x] = uint8_t(v); break;
    case 4: {
      int shift = (x & 1) ? 0 : 4;
      row[x >> 1] = uint8_t((row[x >> 1] & ~(15 << shift)) | ((v & 15) << shift));
      break;
    }
    default: {
      int shift = 7 - (x & 7);
      row[x >> 3] = uint8_t((row[x >> 3] & ~(1 << shift)) | ((v & 1) << shift));
      break;
    }
  }
}

// The bits of a pixel value that the layout keeps.
inline uint32_t valueMask(int bpp) { return bpp >= 24 ? 0x00FFFFFFu : (1u << bpp) - 1; }

// The index of the entry (anything with red, green and blue) nearest to a
// colour; the first of equally near ones.
template <typename Entries>
size_t nearestEntry(const Entries& entries, Color c) {
  size_t best = 0;
  int bestDistance = INT32_MAX;
  for (size_t i = 0; i < entries.size(); ++i) {
    int dr = int(entries[i].red) - redOf(c), dg = int(entries[i].green) - greenOf(c),
        db = int(entries[i].blue) - blueOf(c);
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

// Maps RGB colours to pixel values of a layout: the colour itself for 24 and
// 32 bpp, the nearest colour-table entry otherwise.
class ColorMapper {
 public:
  ColorMapper(const std::vector<RgbQuad>& table, int bpp) : table_(table), bpp_(bpp) {}
  uint32_t map(Color c) const;

 private:
  std::vector<RgbQuad> table_;
  int bpp_;
};

// Binary raster operation on pixel values (truth table of rop2Table).
inline uint32_t rop2(uint8_t t, uint32_t p, uint32_t d) {
  auto m = [t](int bit) { return (t >> bit) & 1 ? ~0u : 0u; };
  return (p & d & m(3)) | (p & ~d & m(2)) | (~p & d & m(1)) | (~p & ~d & m(0));
}

// Ternary raster operation; the masks are precomputed for one table.
struct Rop3 {
  explicit Rop3(uint8_t table) {
    for (int i = 0; i < 8; ++i) m[i] = (table >> i) & 1 ? ~0u : 0u;
  }
  uint32_t operator()(uint32_t p, uint32_t s, uint32_t d) const {
    uint32_t nd = ~d;
    uint32_t s1 = (d & m[7]) | (nd & m[6]), s0 = (d & m[5]) | (nd & m[4]);
    uint32_t t1 = (d & m[3]) | (nd & m[2]), t0 = (d & m[1]) | (nd & m[0]);
    return (p & ((s & s1) | (~s & s0))) | (~p & ((s & t1) | (~s & t0)));
  }
  uint32_t m[8];
};

inline bool ropUsesSource(uint8_t t) { return ((t & 0xCC) >> 2) != (t & 0x33); }
inline bool ropUsesPattern(uint8_t t) { return ((t & 0xF0) >> 4) != (t & 0x0F); }

// What a brush or pen paints: one value, or an 8 x 8 tile anchored at the
// brush origin; tile cells with skip set are left alone (the background of a
// hatched brush in TRANSPARENT mode).
struct Pattern {
  bool none = false;   // the null brush or pen: paints nothing
  bool solid = true;
  uint32_t value = 0;
  uint32_t tile[8][8] = {};
  bool skip[8][8] = {};
  bool anySkip = false;
  int32_t originX = 0;
  int32_t originY = 0;

  static Pattern solidValue(uint32_t v) {
    Pattern p;
    p.value = v;
    return p;
  }
  uint32_t at(int32_t x, int32_t y) const {
    return solid ? value : tile[(y - originY) & 7][(x - originX) & 7];
  }
  bool skipped(int32_t x, int32_t y) const { return anySkip && skip[(y - originY) & 7][(x - originX) & 7]; }
};

// Paints the pixels [x0, x1) of row y with the pattern under a binary raster
// operation (bounds already clipped).
void fillSpan(const Bitmap& target, int32_t y, int32_t x0, int32_t x1, const Pattern& pattern, uint8_t rop2Table);
// Paints a region (device coordinates, already clipped).
void fillRegion(const Bitmap& target, const Region& region, const Pattern& pattern, uint8_t rop2Table);

// ---- scan conversion ----

struct PointD {
  double x;
  double y;
};

// Fills polygons (each closed) with ALTERNATE or WINDING, taking the pixels
// whose centres lie inside (left and top edges in, right and bottom out),
// for rows yMin..yMax-1.
Region scanPolygons(const std::vector<std::vector<PointD>>& polygons, int fillMode, int32_t yMin, int32_t yMax);
// The same scan of polygons given as one run of points and each polygon's
// number of points.
Region scanPolygonList(const PointD* points, const size_t* counts, size_t polygons, int fillMode, int32_t yMin,
                       int32_t yMax);
// Takes the rows of a scan as they are found: the rows top..bottom-1 share
// the spans, count values making sorted, disjoint [x0, x1) pairs, never
// none; bands come in ascending order.
class SpanSink {
 public:
  virtual void rows(int32_t top, int32_t bottom, const int32_t* spans, size_t count) = 0;

 protected:
  ~SpanSink() = default;
};
// The scan of scanPolygonList handed row by row to a sink instead of being
// built into a region: the region's very rows.
void scanPolygonSpans(const PointD* points, const size_t* counts, size_t polygons, int fillMode, int32_t yMin,
                      int32_t yMax, SpanSink& sink);
// The same scan of one polygon that each row crosses at two edges or none
// (a convex one), without the sorted edge lists: the rows the scan gives,
// for rows yMin..yMax-1. False, after handing over some rows perhaps, when
// a row crosses it elsewise or has no finite crossing; the caller then
// scans it in full.
bool scanConvexSpans(const PointD* points, size_t count, int32_t yMin, int32_t yMax, SpanSink& sink);
// A box [x0, x1) x [y0, y1) with elliptic corners of radii rx, ry (an
// ellipse when they are half the box), sampled at pixel centres, for rows
// yMin..yMax-1.
Region scanRoundedBox(double x0, double y0, double x1, double y1, double rx, double ry,
                      int32_t yMin = -kRegionLimit, int32_t yMax = kRegionLimit);
// The pixels of a region that have a side (4-)neighbour outside it: a
// one-pixel outline that is 8-connected wherever the region is 4-connected.
Region innerBorder(const Region& region);
// The same border, and the rest of the region (the region less its border),
// in one pass over the region's bands.
void splitBorder(const Region& region, Region& border, Region& inside);
// A set of single pixels.
Region regionFromPixels(std::vector<Point> pixels);
// The number of pixels of a one-pixel line from a to b (b excluded).
int64_t lineSteps(Point64 a, Point64 b);
// Calls f(x, y, step) for the pixels of the one-pixel line from a to b (b
// excluded) that lie inside clip, in drawing order, with their step counted
// from a. They are the pixels of the whole line however far a and b lie
// outside clip: the steps outside are skipped, not walked.
void linePixels(Point64 a, Point64 b, const Rect& clip, const std::function<void(int32_t, int32_t, int64_t)>& f);

namespace line_detail {

__extension__ typedef __int128 LineWide;

// Bresenham's line stepped along its major axis: the minor offset after i
// steps is floor((2 minor i + major - tie) / (2 major)), where tie is 1 when
// an exact half rounds back (lines drawn towards smaller major coordinates)
// and 0 when it rounds forward. This is the closed form of the error-term
// walk, so any step can be reached directly.
struct LineWalk {
  int64_t major, minor;  // lengths along the axes, major >= minor, major > 0
  int tie;
  int64_t offset(int64_t i) const {
    return int64_t((LineWide(2) * minor * i + major - tie) / (LineWide(2) * major));
  }
  // The first step in [lo, hi) whose minor offset is at least m (hi if none).
  int64_t firstReaching(int64_t m, int64_t lo, int64_t hi) const {
    while (lo < hi) {
      int64_t mid = lo + (hi - lo) / 2;
      if (offset(mid) >= m) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  }
};


}  // namespace line_detail

// The one-pixel line from a to b (b excluded), both inside the bitmap,
// stored as value on 32-bit pixels whose rows start at row0 and follow each
// other by stride bytes: the pixels forLinePixels finds, walked by address.
// The box of the pixels stored is united into drawn.
inline void storeLineInside32(uint8_t* row0, ptrdiff_t stride, Point64 a, Point64 b, uint32_t value, Rect& drawn) {
  using line_detail::LineWalk;
  const int64_t dx = b.x - a.x, dy = b.y - a.y;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int64_t steps = adx >= ady ? adx : ady;
  if (steps == 0) return;
  const bool xMajor = adx >= ady;
  const int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1, minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const LineWalk walk{xMajor ? adx : ady, xMajor ? ady : adx, majorStep > 0 ? 0 : 1};
  const ptrdiff_t alongBytes = xMajor ? majorStep * ptrdiff_t(4) : majorStep * stride;
  const ptrdiff_t acrossBytes = xMajor ? minorStep * stride : minorStep * ptrdiff_t(4);
  const int64_t twiceMajor = 2 * walk.major, twiceMinor = 2 * walk.minor;
  uint8_t* p = row0 + ptrdiff_t(a.y) * stride + ptrdiff_t(a.x) * 4;
  int64_t remainder = walk.major - walk.tie;
  for (int64_t i = 0; i < steps; ++i) {
    *reinterpret_cast<uint32_t*>(p) = value;
    p += alongBytes;
    remainder += twiceMinor;
    if (remainder >= twiceMajor) {
      remainder -= twiceMajor;
      p += acrossBytes;
    }
  }
  // The pixels run monotonically from a to the last one stored.
  const int64_t lastAlong = (xMajor ? a.x : a.y) + majorStep * (steps - 1);
  const int64_t lastAcross = (xMajor ? a.y : a.x) + minorStep * walk.offset(steps - 1);
  const int64_t lx = xMajor ? lastAlong : lastAcross, ly = xMajor ? lastAcross : lastAlong;
  drawn.left = std::min(drawn.left, int32_t(std::min(a.x, lx)));
  drawn.top = std::min(drawn.top, int32_t(std::min(a.y, ly)));
  drawn.right = std::max(drawn.right, int32_t(std::max(a.x, lx)) + 1);
  drawn.bottom = std::max(drawn.bottom, int32_t(std::max(a.y, ly)) + 1);
}

// linePixels for any callable, inline, so that a caller drawing the pixels
// pays no call through a function object per pixel.
template <typename F>
void forLinePixels(Point64 a, Point64 b, const Rect& clip, F&& f) {
  using line_detail::LineWalk;
  using line_detail::LineWide;
  int64_t dx = b.x - a.x, dy = b.y - a.y;
  int64_t adx = std::abs(dx), ady = std::abs(dy);
  int64_t steps = std::max(adx, ady);
  if (steps == 0 || clip.empty()) return;
  bool xMajor = adx >= ady;
  int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1, minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  LineWalk walk{xMajor ? adx : ady, xMajor ? ady : adx, majorStep > 0 ? 0 : 1};
  int64_t majorStart = xMajor ? a.x : a.y, minorStart = xMajor ? a.y : a.x;
  const int64_t twiceMajor = 2 * walk.major, twiceMinor = 2 * walk.minor;
  int64_t majorLo = xMajor ? clip.left : clip.top, majorHi = xMajor ? clip.right : clip.bottom;
  int64_t minorLo = xMajor ? clip.top : clip.left, minorHi = xMajor ? clip.bottom : clip.right;
  // Steps whose major coordinate lies inside the clip.
  int64_t first = 0, end = steps;
  if (majorStep > 0) {
    first = std::max(first, majorLo - majorStart);
    end = std::min(end, majorHi - majorStart);
  } else {
    first = std::max(first, majorStart - majorHi + 1);
    end = std::min(end, majorStart - majorLo + 1);
  }
  if (first >= end) return;
  // Of those, the steps whose minor coordinate lies inside (the offset only
  // grows with the step).
  int64_t needLo = minorStep > 0 ? minorLo - minorStart : minorStart - minorHi + 1;
  int64_t needHi = minorStep > 0 ? minorHi - minorStart : minorStart - minorLo + 1;
  // Both ends inside the clip: so is every step between them, and the
  // searches for the clip's steps are not needed.
  const bool inside = fastPaths && a.x >= clip.left && a.x < clip.right && a.y >= clip.top && a.y < clip.bottom &&
                      b.x >= clip.left && b.x < clip.right && b.y >= clip.top && b.y < clip.bottom;
  const int64_t from = inside ? 0 : walk.firstReaching(needLo, first, end);
  const int64_t to = inside ? steps : walk.firstReaching(needHi, from, end);
  if (!fastPaths) {
    for (int64_t i = from; i < to; ++i) {
      int64_t along = majorStart + majorStep * i, across = minorStart + minorStep * walk.offset(i);
      f(int32_t(xMajor ? along : across), int32_t(xMajor ? across : along), i);
    }
    return;
  }
  // From the first step on, the error-term walk: the offset's remainder
  // grows by 2 minor a step and carries into the offset past 2 major.
  // At step 0 the offset is 0 and the remainder major - tie.
  int64_t offset = from == 0 ? 0 : walk.offset(from);
  int64_t remainder = from == 0 ? walk.major - walk.tie
                                : int64_t(LineWide(twiceMinor) * from + walk.major - walk.tie - LineWide(offset) * twiceMajor);
  for (int64_t i = from; i < to; ++i) {
    int64_t along = majorStart + majorStep * i, across = minorStart + minorStep * offset;
    f(int32_t(xMajor ? along : across), int32_t(xMajor ? across : along), i);
    remainder += twiceMinor;
    if (remainder >= twiceMajor) {
      remainder -= twiceMajor;
      ++offset;
    }
  }
}

}  // namespace raster
}  // namespace plat
