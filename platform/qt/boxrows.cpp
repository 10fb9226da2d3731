// Boxes (rectangles, ellipses, rounded rectangles) painted row by row.
//
// The general drawing builds the box's region, splits off its outline,
// clips both with the visible region and fills them. When the visible area
// is one rectangle and the pen is solid, the same pixels follow from each
// row's span alone: a box shape is convex, so each row holds at most one
// span, its outline in a row is at most two pieces and its interior one.
// The rows are worked out with the region scan's own arithmetic and painted
// straight away, without regions.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "dcstate.h"

namespace plat {

namespace {

// The span [left, right) of each row of a box shape, rows top to
// top + count - 1; a row the shape misses holds an empty span.
struct BoxRowSpans {
  int32_t top = 0;
  int32_t count = 0;
  // Every row holds the same span (a box without rounding).
  bool uniform = false;
  std::vector<int32_t> left, right;

  bool holds(int32_t y) const { return y >= top && y < top + count && right[size_t(y - top)] > left[size_t(y - top)]; }
};

// The rows of the box [x0, x1) x [y0, y1) with corner radii rx, ry between
// rows yMin and yMax, exactly as raster::scanRoundedBox finds them.
void scanBoxRowSpans(double x0, double y0, double x1, double y1, double rx, double ry, int32_t yMin,
                     int32_t yMax, BoxRowSpans& out) {
  using raster::kRegionLimit;
  out.top = 0;
  out.count = 0;
  out.uniform = false;
  if (!(x1 > x0) || !(y1 > y0)) return;
  rx = std::clamp(rx, 0.0, (x1 - x0) / 2);
  ry = std::clamp(ry, 0.0, (y1 - y0) / 2);
  auto row = [](double v) { return int32_t(std::clamp(std::ceil(v - 0.5), -2.0 * kRegionLimit, 2.0 * kRegionLimit)); };
  const int32_t yStart = std::max({row(y0), -kRegionLimit, yMin});
  const int32_t yEnd = std::min({row(y1), kRegionLimit, yMax});
  if (yEnd <= yStart) return;
  out.top = yStart;
  out.count = yEnd - yStart;
  out.left.resize(size_t(out.count));
  out.right.resize(size_t(out.count));
  if (ry == 0) {
    const int32_t a = row(std::max(x0, -double(kRegionLimit))), b = row(std::min(x1, double(kRegionLimit)));
    std::fill(out.left.begin(), out.left.end(), a);
    std::fill(out.right.begin(), out.right.end(), b);
    out.uniform = true;
    return;
  }
  for (int32_t y = yStart; y < yEnd; ++y) {
    const double yc = y + 0.5;
    double xa = x0, xb = x1;
    double t = 0;
    if (yc < y0 + ry) t = (y0 + ry - yc) / ry;
    else if (yc > y1 - ry) t = (yc - (y1 - ry)) / ry;
    const size_t i = size_t(y - yStart);
    if (t > 0) {
      if (t >= 1) {
        out.left[i] = out.right[i] = 0;
        continue;
      }
      const double dx = rx * std::sqrt(1 - t * t);
      xa = x0 + rx - dx;
      xb = x1 - rx + dx;
    }
    out.left[i] = row(std::max(xa, -double(kRegionLimit)));
    out.right[i] = row(std::min(xb, double(kRegionLimit)));
  }
}

// Stores n copies of value from p on.
inline void storeBoxRun(uint32_t* p, int32_t n, uint32_t value) {
  if (n >= 16) {
    static_assert(sizeof(wchar_t) == sizeof(uint32_t));
    std::wmemset(reinterpret_cast<wchar_t*>(p), wchar_t(value), size_t(n));
  } else {
    for (int32_t k = 0; k < n; ++k) p[k] = value;
  }
}

// Whether every row the spans hold lies inside the rectangle.
bool spansWithin(const BoxRowSpans& rows, const Rect& area) {
  if (rows.count == 0) return true;
  if (rows.top < area.top || rows.top + rows.count > area.bottom) return false;
  for (int32_t i = 0; i < rows.count; ++i)
    if (rows.right[size_t(i)] > rows.left[size_t(i)] &&
        (rows.left[size_t(i)] < area.left || rows.right[size_t(i)] > area.right))
      return false;
  return true;
}

// Paints the pixels [x0, x1) of row y inside the visible rectangle and
// widens the painted box.
struct BoxRowPainter {
  const Bitmap& target;
  Rect visible;
  uint8_t table;
  bool paints;
  const raster::Pattern& pattern;
  // One colour copied onto 32-bit pixels is stored in place.
  bool copiesOneValue = paints && target.bpp() == 32 && pattern.solid && !pattern.none && !pattern.anySkip && table == 0xC;
  uint32_t value = pattern.value | 0xFF000000u;
  // Rows are found by stepping from the first (the bitmap may run bottom
  // up).
  uint8_t* firstRow = target.empty() ? nullptr : target.row(0);
  ptrdiff_t stride = target.height() > 1 ? target.row(1) - firstRow : 0;
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;

  // Rows [y0, y1), pixels [x0, x1).
  void block(int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
    y0 = std::max(y0, visible.top);
    y1 = std::min(y1, visible.bottom);
    x0 = std::max(x0, visible.left);
    x1 = std::min(x1, visible.right);
    if (y0 >= y1 || x0 >= x1) return;
    left = std::min(left, x0);
    right = std::max(right, x1);
    top = std::min(top, y0);
    bottom = std::max(bottom, y1);
    if (copiesOneValue) {
      uint8_t* row = firstRow + ptrdiff_t(y0) * stride;
      const size_t n = size_t(x1 - x0);
      for (int32_t y = y0; y < y1; ++y, row += stride) {
        uint32_t* p = reinterpret_cast<uint32_t*>(row) + x0;
        if (n >= 16) {
          static_assert(sizeof(wchar_t) == sizeof(uint32_t));
          std::wmemset(reinterpret_cast<wchar_t*>(p), wchar_t(value), n);
        } else {
          for (size_t k = 0; k < n; ++k) p[k] = value;
        }
      }
    } else if (paints) {
      for (int32_t y = y0; y < y1; ++y) raster::fillSpan(target, y, x0, x1, pattern, table);
    }
  }
  void span(int32_t y, int32_t x0, int32_t x1) { block(y, y + 1, x0, x1); }
  // Row y's first pixel, for a caller storing pixels itself.
  uint32_t* rowPixels(int32_t y) const { return reinterpret_cast<uint32_t*>(firstRow + ptrdiff_t(y) * stride); }
  // Widens the painted box by pixels a caller stored itself.
  void mark(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x0 >= x1 || y0 >= y1) return;
    left = std::min(left, x0);
    right = std::max(right, x1);
    top = std::min(top, y0);
    bottom = std::max(bottom, y1);
  }
  Rect painted() const { return left < right ? Rect{left, top, right, bottom} : Rect{}; }
};

}  // namespace

bool DC::State::drawBoxRows(double l, double t, double r, double b, double rx, double ry, bool rounded,
                            int32_t rowsFrom, int32_t rowsTo) {
  Rect visibleArea;
  if (!visibleRect(visibleArea)) return false;
  const uint8_t table = rop2Table(rop2);
  // The null raster operation paints nothing, as the region fill skips it;
  // the painted area is still marked.
  const raster::Pattern brushFill = brushPattern(brush);
  const raster::Pattern penFill =
      raster::Pattern::solidValue(pen.style == PS_NULL ? 0 : deviceValue(pen.color));
  BoxRowPainter brushRows{bitmap, visibleArea, table, table != 0xA, brushFill};
  BoxRowPainter penRows{bitmap, visibleArea, table, table != 0xA, penFill};
  thread_local BoxRowSpans outerScratch, innerScratch;
  BoxRowSpans& outer = outerScratch;
  BoxRowSpans& inner = innerScratch;

  if (pen.style == PS_NULL) {
    // With no pen the filled area is one pixel smaller.
    const double sx = rounded ? std::max(0.0, rx - 0.5) : 0, sy = rounded ? std::max(0.0, ry - 0.5) : 0;
    scanBoxRowSpans(l, t, r - 1, b - 1, sx, sy, rowsFrom, rowsTo, inner);
    if (inner.uniform) brushRows.block(inner.top, inner.top + inner.count, inner.left[0], inner.right[0]);
    else
      for (int32_t i = 0; i < inner.count; ++i)
      brushRows.span(inner.top + i, inner.left[size_t(i)], inner.right[size_t(i)]);
  } else {
    const int32_t w = std::max(pen.width, 1);
    const double grow = pen.style == PS_INSIDEFRAME ? 0.0 : 0.5 - w / 2.0;
    const double ox0 = l + grow, oy0 = t + grow, ox1 = r - grow, oy1 = b - grow;
    const double orx = rounded ? std::max(0.0, rx - grow) : 0, ory = rounded ? std::max(0.0, ry - grow) : 0;
    scanBoxRowSpans(ox0, oy0, ox1, oy1, orx, ory, rowsFrom, rowsTo, outer);
    if (w == 1 && outer.uniform) {
      // A rectangle's outline: its first and last rows, and the end pixels
      // of the rows between them.
      const int32_t a = outer.left[0], e = outer.right[0], y0 = outer.top, y1 = outer.top + outer.count;
      if (e - a <= 2 || y1 - y0 <= 2) {
        penRows.block(y0, y1, a, e);
      } else {
        brushRows.block(y0 + 1, y1 - 1, a + 1, e - 1);
        penRows.block(y0, y0 + 1, a, e);
        penRows.block(y0 + 1, y1 - 1, a, a + 1);
        penRows.block(y0 + 1, y1 - 1, e - 1, e);
        penRows.block(y1 - 1, y1, a, e);
      }
    } else if (w == 1 && brushRows.copiesOneValue && penRows.copiesOneValue && spansWithin(outer, visibleArea)) {
      // The same pieces as below, wholly visible and each one colour
      // copied: stored in place, the painted boxes found on the way.
      int32_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
      int32_t px0 = INT32_MAX, py0 = INT32_MAX, px1 = INT32_MIN, py1 = INT32_MIN;
      for (int32_t i = 0; i < outer.count; ++i) {
        const int32_t y = outer.top + i;
        const int32_t a = outer.left[size_t(i)], e = outer.right[size_t(i)];
        if (e <= a) continue;
        uint32_t* row = penRows.rowPixels(y);
        px0 = std::min(px0, a);
        px1 = std::max(px1, e);
        py0 = std::min(py0, y);
        py1 = y + 1;
        int32_t k0 = 0, k1 = 0;
        if (e - a > 2 && outer.holds(y - 1) && outer.holds(y + 1)) {
          k0 = std::max({a + 1, outer.left[size_t(i - 1)], outer.left[size_t(i + 1)]});
          k1 = std::min({e - 1, outer.right[size_t(i - 1)], outer.right[size_t(i + 1)]});
        }
        if (k1 > k0) {
          storeBoxRun(row + k0, k1 - k0, brushRows.value);
          storeBoxRun(row + a, k0 - a, penRows.value);
          storeBoxRun(row + k1, e - k1, penRows.value);
          bx0 = std::min(bx0, k0);
          bx1 = std::max(bx1, k1);
          by0 = std::min(by0, y);
          by1 = y + 1;
        } else {
          storeBoxRun(row + a, e - a, penRows.value);
        }
      }
      brushRows.mark(bx0, by0, bx1, by1);
      penRows.mark(px0, py0, px1, py1);
    } else if (w == 1) {
      // The one-pixel outline is the shape's border pixels: those of a
      // row's ends, and those the rows above or below do not hold.
      for (int32_t i = 0; i < outer.count; ++i) {
        const int32_t y = outer.top + i;
        const int32_t a = outer.left[size_t(i)], e = outer.right[size_t(i)];
        if (e <= a) continue;
        int32_t k0 = a + 1, k1 = e - 1;
        if (e - a <= 2 || !outer.holds(y - 1) || !outer.holds(y + 1)) {
          k0 = k1 = 0;
        } else {
          k0 = std::max({k0, outer.left[size_t(i - 1)], outer.left[size_t(i + 1)]});
          k1 = std::min({k1, outer.right[size_t(i - 1)], outer.right[size_t(i + 1)]});
        }
        if (k1 > k0) {
          brushRows.span(y, k0, k1);
          penRows.span(y, a, k0);
          penRows.span(y, k1, e);
        } else {
          penRows.span(y, a, e);
        }
      }
    } else {
      scanBoxRowSpans(ox0 + w, oy0 + w, ox1 - w, oy1 - w, std::max(0.0, orx - w), std::max(0.0, ory - w), rowsFrom,
                      rowsTo, inner);
      for (int32_t i = 0; i < inner.count; ++i)
        brushRows.span(inner.top + i, inner.left[size_t(i)], inner.right[size_t(i)]);
      // The outline is the outer shape less the inner one.
      for (int32_t i = 0; i < outer.count; ++i) {
        const int32_t y = outer.top + i;
        const int32_t a = outer.left[size_t(i)], e = outer.right[size_t(i)];
        if (e <= a) continue;
        if (!inner.holds(y)) {
          penRows.span(y, a, e);
          continue;
        }
        const int32_t c = inner.left[size_t(y - inner.top)], d = inner.right[size_t(y - inner.top)];
        penRows.span(y, a, std::min(e, c));
        penRows.span(y, std::max(a, d), e);
      }
    }
  }
  // The general drawing marks each clipped region's box: the brush's, then
  // the pen's.
  if (!brushRows.painted().empty()) touch(brushRows.painted());
  if (!penRows.painted().empty()) touch(penRows.painted());
  return true;
}

}  // namespace plat
