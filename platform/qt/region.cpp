// Regions, the scan converter and span painting.
#include "platform/gfx.h"

#include "raster.h"
#include "testing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <utility>

namespace plat {

namespace raster {

uint32_t ColorMapper::map(Color c) const {
  if (bpp_ >= 24) return uint32_t(redOf(c)) << 16 | uint32_t(greenOf(c)) << 8 | blueOf(c);
  return uint32_t(nearestEntry(table_, c));
}

void fillSpan(const Bitmap& target, int32_t y, int32_t x0, int32_t x1, const Pattern& pattern, uint8_t t) {
  if (pattern.none || x0 >= x1) return;
  uint8_t* row = target.row(y);
  int bpp = target.bpp();
  uint32_t mask = valueMask(bpp);
  if (bpp == 32 && !pattern.anySkip) {
    uint32_t* p = reinterpret_cast<uint32_t*>(row);
    if (pattern.solid) {
      uint32_t v = pattern.value;
      switch (t) {
        case 0xC:  // R2_COPYPEN
          if (fastPaths && x1 - x0 >= 16) {
            // The C library's wide fill picks the widest stores the
            // processor has (wchar_t is a 32-bit word here).
            static_assert(sizeof(wchar_t) == sizeof(uint32_t));
            std::wmemset(reinterpret_cast<wchar_t*>(p + x0), wchar_t(v | 0xFF000000u), size_t(x1 - x0));
            return;
          }
          std::fill(p + x0, p + x1, v | 0xFF000000u);
          return;
        case 0x6:  // R2_XORPEN
          for (int32_t x = x0; x < x1; ++x) p[x] ^= (v & 0x00FFFFFFu);
          return;
        case 0x5:  // R2_NOT
          for (int32_t x = x0; x < x1; ++x) p[x] ^= 0x00FFFFFFu;
          return;
        default:
          for (int32_t x = x0; x < x1; ++x) p[x] = rop2(t, v, p[x]) | 0xFF000000u;
          return;
      }
    }
    if (fastPaths) {
      // A tile row repeats every 8 pixels: its values are read once.
      uint32_t tileRow[8];
      for (int32_t k = 0; k < 8; ++k) tileRow[(x0 + k - pattern.originX) & 7] = pattern.at(x0 + k, y);
      if (t == 0xC) {
        for (int32_t x = x0; x < x1; ++x) p[x] = tileRow[(x - pattern.originX) & 7] | 0xFF000000u;
      } else {
        for (int32_t x = x0; x < x1; ++x) p[x] = rop2(t, tileRow[(x - pattern.originX) & 7], p[x]) | 0xFF000000u;
      }
      return;
    }
    for (int32_t x = x0; x < x1; ++x) p[x] = rop2(t, pattern.at(x, y), p[x]) | 0xFF000000u;
    return;
  }
  for (int32_t x = x0; x < x1; ++x) {
    if (pattern.skipped(x, y)) continue;
    uint32_t d = readPixel(row, x, bpp);
    writePixel(row, x, bpp, rop2(t, pattern.at(x, y), d) & mask);
  }
}

void fillRegion(const Bitmap& target, const Region& region, const Pattern& pattern, uint8_t t) {
  if (pattern.none || target.empty()) return;
  if (t == 0xA) return;  // R2_NOP
  if (fastPaths && target.bpp() == 32 && pattern.solid && t == 0xC) {
    // One colour copied: rows are found by stepping, short runs filled in
    // place and long ones by the C library's wide fill.
    const uint32_t v = pattern.value | 0xFF000000u;
    for (const Rect& r : region.rects()) {
      if (r.left >= r.right || r.top >= r.bottom) continue;
      uint8_t* row = target.row(r.top);
      const ptrdiff_t stride = r.bottom - r.top > 1 ? target.row(r.top + 1) - row : 0;
      const size_t n = size_t(r.right - r.left);
      for (int32_t y = r.top; y < r.bottom; ++y, row += stride) {
        uint32_t* p = reinterpret_cast<uint32_t*>(row) + r.left;
        if (n >= 16) std::wmemset(reinterpret_cast<wchar_t*>(p), wchar_t(v), n);
        else
          for (size_t k = 0; k < n; ++k) p[k] = v;
      }
    }
    return;
  }
  for (const Rect& r : region.rects())
    for (int32_t y = r.top; y < r.bottom; ++y) fillSpan(target, y, r.left, r.right, pattern, t);
}

namespace {

struct Edge {
  double yTop, yBottom;  // yTop < yBottom
  double x0, y0, dxdy;   // x at y: x0 + (y - y0) * dxdy
  int direction;         // +1 downwards, -1 upwards
};

// The scan edge from a to b, false for a level or non-finite one (which
// the scan passes over).
bool edgeBetween(PointD a, PointD b, Edge& e) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return false;
  if (a.y == b.y) return false;
  e.direction = a.y < b.y ? 1 : -1;
  if (a.y > b.y) std::swap(a, b);
  e.yTop = a.y;
  e.yBottom = b.y;
  e.x0 = a.x;
  e.y0 = a.y;
  // A vertical edge's slope is +0 either way (x - x is +0 and b.y > a.y):
  // no division.
  e.dxdy = b.x == a.x ? 0.0 : (b.x - a.x) / (b.y - a.y);
  return true;
}

// An active edge carries what each row reads of it.
struct ActiveEdge {
  double x;
  double yBottom, x0, y0, dxdy;
  int direction;
};

int32_t firstCentre(double v) { return int32_t(std::ceil(v - 0.5)); }

// The scan converter's working lists keep their room from shape to shape,
// so a steady stream of shapes allocates only its regions. One set is
// shared; a call that finds it taken (another thread drawing at once) works
// on lists of its own.
struct ScanLists {
  std::vector<Edge> edges;
  std::vector<ActiveEdge> active;
  std::vector<int32_t> spans;
  double top = 1e300, bottom = -1e300;  // the edges' rows
};

class ScanListsHold {
 public:
  ScanListsHold() : held_(!taken().exchange(true, std::memory_order_acquire)) {
    if (held_) {
      lists().edges.clear();
      lists().top = 1e300;
      lists().bottom = -1e300;
    }
  }
  ~ScanListsHold() {
    if (held_) taken().store(false, std::memory_order_release);
  }
  ScanListsHold(const ScanListsHold&) = delete;
  ScanListsHold& operator=(const ScanListsHold&) = delete;
  ScanLists& get() { return held_ ? lists() : own_; }

 private:
  static ScanLists& lists() {
    static ScanLists shared;
    return shared;
  }
  static std::atomic<bool>& taken() {
    static std::atomic<bool> flag{false};
    return flag;
  }
  bool held_;
  ScanLists own_;
};

// Adds the edges of one closed polygon (horizontal and non-finite edges
// add nothing).
void addPolygonEdges(ScanLists& lists, const PointD* poly, size_t n) {
  if (n < 2) return;
  for (size_t i = 0; i < n; ++i) {
    Edge e;
    if (!edgeBetween(poly[i], poly[i + 1 == n ? 0 : i + 1], e)) continue;
    lists.edges.push_back(e);
    lists.top = std::min(lists.top, e.yTop);
    lists.bottom = std::max(lists.bottom, e.yBottom);
  }
}

// Sweeps the gathered edges row by row, handing each row's spans (sorted,
// disjoint [x0, x1) pairs) to the sink, rows that share them (below a row
// crossing vertical edges only) as one band.
template <typename Sink>
void sweepEdges(ScanLists& lists, int fillMode, int32_t yMin, int32_t yMax, Sink&& sink) {
  std::vector<Edge>& edges = lists.edges;
  if (edges.empty()) return;
  yMin = std::max({yMin, -kRegionLimit, int32_t(std::max(-1e9, std::floor(lists.top)))});
  yMax = std::min({yMax, kRegionLimit, int32_t(std::min(1e9, std::ceil(lists.bottom) + 1))});
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.yTop < b.yTop; });
  // Active edges with their crossing of the current row, kept in x order
  // (insertion sort: the order changes little from row to row).
  std::vector<ActiveEdge>& active = lists.active;
  active.clear();
  size_t next = 0;
  std::vector<int32_t>& spans = lists.spans;
  spans.clear();
  // Below a row whose active edges are all vertical, the rows up to the
  // next edge's start or an active edge's end cross at the same places:
  // they take that row's spans as they stand.
  double steadyUntil = -HUGE_VAL;
  for (int32_t y = yMin; y < yMax; ++y) {
    double yc = y + 0.5;
    if (yc < steadyUntil) {
      // The steady rows from here on, handed over as one band.
      int32_t end = y + 1;
      if (steadyUntil >= double(yMax)) {
        end = yMax;
      } else {
        end = std::max(end, int32_t(std::ceil(steadyUntil - 0.5)));
        while (end > y + 1 && !(double(end - 1) + 0.5 < steadyUntil)) --end;
        while (end < yMax && double(end) + 0.5 < steadyUntil) ++end;
      }
      sink(y, end, spans);
      y = end - 1;
      continue;
    }
    for (; next < edges.size() && edges[next].yTop <= yc; ++next) {
      const Edge& e = edges[next];
      active.push_back({0, e.yBottom, e.x0, e.y0, e.dxdy, e.direction});
    }
    active.erase(std::remove_if(active.begin(), active.end(), [yc](const ActiveEdge& a) { return a.yBottom <= yc; }),
                 active.end());
    if (active.empty()) {
      if (next == edges.size()) break;
      continue;
    }
    for (ActiveEdge& a : active) a.x = a.x0 + (yc - a.y0) * a.dxdy;
    for (size_t i = 1; i < active.size(); ++i) {
      ActiveEdge a = active[i];
      size_t j = i;
      for (; j > 0 && active[j - 1].x > a.x; --j) active[j] = active[j - 1];
      active[j] = a;
    }
    spans.clear();
    int winding = 0;
    double startX = 0;
    auto insideOf = [fillMode](int w) { return fillMode == WINDING ? w != 0 : (w & 1) != 0; };
    for (const ActiveEdge& c : active) {
      bool was = insideOf(winding);
      winding += fillMode == WINDING ? c.direction : 1;
      bool now = insideOf(winding);
      if (!was && now) {
        startX = c.x;
      } else if (was && !now) {
        int32_t s0 = firstCentre(std::max(startX, -double(kRegionLimit)));
        int32_t s1 = firstCentre(std::min(c.x, double(kRegionLimit)));
        if (s1 <= s0) continue;
        if (!spans.empty() && spans.back() >= s0) {
          spans.back() = std::max(spans.back(), s1);
        } else {
          spans.push_back(s0);
          spans.push_back(s1);
        }
      }
    }
    sink(y, y + 1, spans);
    if (fastPaths) {
      bool vertical = true;
      double until = next < edges.size() ? edges[next].yTop : HUGE_VAL;
      for (const ActiveEdge& a : active) {
        vertical = vertical && a.dxdy == 0;
        until = std::min(until, a.yBottom);
      }
      steadyUntil = vertical ? until : -HUGE_VAL;
    }
  }
}

}  // namespace

Region scanPolygons(const std::vector<std::vector<PointD>>& polygons, int fillMode, int32_t yMin, int32_t yMax) {
  ScanListsHold hold;
  ScanLists& lists = hold.get();
  for (const auto& poly : polygons) addPolygonEdges(lists, poly.data(), poly.size());
  Region::Builder builder;
  sweepEdges(lists, fillMode, yMin, yMax, [&builder](int32_t top, int32_t bottom, const std::vector<int32_t>& spans) {
    builder.addBand(top, bottom, spans);
  });
  return builder.finish();
}

void scanPolygonSpans(const PointD* points, const size_t* counts, size_t polygons, int fillMode, int32_t yMin,
                      int32_t yMax, SpanSink& sink) {
  ScanListsHold hold;
  ScanLists& lists = hold.get();
  for (size_t i = 0, at = 0; i < polygons; at += counts[i], ++i) addPolygonEdges(lists, points + at, counts[i]);
  sweepEdges(lists, fillMode, yMin, yMax, [&sink](int32_t top, int32_t bottom, const std::vector<int32_t>& spans) {
    if (!spans.empty()) sink.rows(top, bottom, spans.data(), spans.size());
  });
}

bool scanConvexSpans(const PointD* poly, size_t n, int32_t yMin, int32_t yMax, SpanSink& sink) {
  constexpr size_t kMaxEdges = 64;
  if (n < 2) return true;
  if (n > kMaxEdges) return false;
  // The edges as the sweep makes them, so that every crossing is computed
  // alike.
  Edge edges[kMaxEdges];
  size_t count = 0;
  double top = 1e300, bottom = -1e300;
  for (size_t i = 0; i < n; ++i) {
    Edge& e = edges[count];
    if (!edgeBetween(poly[i], poly[i + 1 == n ? 0 : i + 1], e)) continue;
    ++count;
    top = std::min(top, e.yTop);
    bottom = std::max(bottom, e.yBottom);
  }
  if (count == 0) return true;
  // A row crosses an edge only where its centre lies above the edge's
  // bottom, so rows from ceil(bottom) on cross none.
  yMin = std::max({yMin, -kRegionLimit, int32_t(std::max(-1e9, std::floor(top)))});
  yMax = std::min({yMax, kRegionLimit, int32_t(std::min(1e9, std::ceil(bottom)))});
  // Rows with the same span are handed over as one band.
  int32_t band[2] = {0, 0};
  int32_t bandTop = 0, bandBottom = 0;
  const auto flush = [&]() {
    if (bandBottom > bandTop) sink.rows(bandTop, bandBottom, band, 2);
    bandTop = bandBottom = 0;
  };
  for (int32_t y = yMin; y < yMax; ++y) {
    const double yc = y + 0.5;
    double crossing[2] = {0, 0};
    const Edge* crossed[2] = {nullptr, nullptr};
    int crossings = 0;
    for (size_t i = 0; i < count; ++i) {
      const Edge& e = edges[i];
      if (e.yTop <= yc && yc < e.yBottom) {
        if (crossings == 2) return false;
        crossed[crossings] = &e;
        crossing[crossings++] = e.x0 + (yc - e.y0) * e.dxdy;
      }
    }
    if (crossings == 0) continue;
    // Below a row crossing two vertical edges, the rows up to the first of
    // their ends or another edge's start cross at the same places.
    int32_t last = y + 1;
    if (fastPaths && crossings == 2 && crossed[0]->dxdy == 0 && crossed[1]->dxdy == 0) {
      double until = std::min(crossed[0]->yBottom, crossed[1]->yBottom);
      for (size_t i = 0; i < count; ++i)
        if (edges[i].yTop > yc) until = std::min(until, edges[i].yTop);
      if (until >= double(yMax)) {
        last = yMax;
      } else {
        last = std::max(last, int32_t(std::ceil(until - 0.5)));
        while (last > y + 1 && !(double(last - 1) + 0.5 < until)) --last;
        while (last < yMax && double(last) + 0.5 < until) ++last;
      }
    }
    if (crossings != 2 || !std::isfinite(crossing[0]) || !std::isfinite(crossing[1])) return false;
    const double lo = std::min(crossing[0], crossing[1]), hi = std::max(crossing[0], crossing[1]);
    const int32_t s0 = firstCentre(std::max(lo, -double(kRegionLimit)));
    const int32_t s1 = firstCentre(std::min(hi, double(kRegionLimit)));
    if (s1 <= s0) {
      flush();
      y = last - 1;
      continue;
    }
    if (bandBottom > bandTop && bandBottom == y && band[0] == s0 && band[1] == s1) {
      bandBottom = last;
      y = last - 1;
      continue;
    }
    flush();
    band[0] = s0;
    band[1] = s1;
    bandTop = y;
    bandBottom = last;
    y = last - 1;
  }
  flush();
  return true;
}

Region scanPolygonList(const PointD* points, const size_t* counts, size_t polygons, int fillMode, int32_t yMin,
                       int32_t yMax) {
  ScanListsHold hold;
  ScanLists& lists = hold.get();
  for (size_t i = 0, at = 0; i < polygons; at += counts[i], ++i) addPolygonEdges(lists, points + at, counts[i]);
  Region::Builder builder;
  sweepEdges(lists, fillMode, yMin, yMax, [&builder](int32_t top, int32_t bottom, const std::vector<int32_t>& spans) {
    builder.addBand(top, bottom, spans);
  });
  return builder.finish();
}

Region scanRoundedBox(double x0, double y0, double x1, double y1, double rx, double ry, int32_t yMin,
                      int32_t yMax) {
  Region::Builder builder;
  if (!(x1 > x0) || !(y1 > y0)) return builder.finish();
  rx = std::clamp(rx, 0.0, (x1 - x0) / 2);
  ry = std::clamp(ry, 0.0, (y1 - y0) / 2);
  auto row = [](double v) { return int32_t(std::clamp(std::ceil(v - 0.5), -2.0 * kRegionLimit, 2.0 * kRegionLimit)); };
  int32_t yStart = std::max({row(y0), -kRegionLimit, yMin}), yEnd = std::min({row(y1), kRegionLimit, yMax});
  std::vector<int32_t> span(2);
  if (fastPaths && ry == 0) {
    // Without vertical rounding every row has the same span: one band.
    span[0] = row(std::max(x0, -double(kRegionLimit)));
    span[1] = row(std::min(x1, double(kRegionLimit)));
    if (span[1] > span[0]) builder.addBand(yStart, yEnd, span);
    return builder.finish();
  }
  for (int32_t y = yStart; y < yEnd; ++y) {
    double yc = y + 0.5;
    double xa = x0, xb = x1;
    double t = 0;
    if (ry > 0 && yc < y0 + ry) t = (y0 + ry - yc) / ry;
    else if (ry > 0 && yc > y1 - ry) t = (yc - (y1 - ry)) / ry;
    if (t > 0) {
      if (t >= 1) continue;
      double dx = rx * std::sqrt(1 - t * t);
      xa = x0 + rx - dx;
      xb = x1 - rx + dx;
    }
    span[0] = row(std::max(xa, -double(kRegionLimit)));
    span[1] = row(std::min(xb, double(kRegionLimit)));
    if (span[1] > span[0]) builder.addRow(y, span);
  }
  return builder.finish();
}

Region regionFromPixels(std::vector<Point> pixels) {
  if (fastPaths) {
    // Row-major order through one 64-bit key per pixel (sign bits flipped
    // so that unsigned order is signed order).
    std::vector<uint64_t> keys(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
      keys[i] = uint64_t(uint32_t(pixels[i].y) ^ 0x80000000u) << 32 | (uint32_t(pixels[i].x) ^ 0x80000000u);
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i)
      pixels[i] = {int32_t(uint32_t(keys[i]) ^ 0x80000000u), int32_t(uint32_t(keys[i] >> 32) ^ 0x80000000u)};
  } else {
    std::sort(pixels.begin(), pixels.end(), [](Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  }
  Region::Builder builder;
  std::vector<int32_t> spans;
  for (size_t i = 0; i < pixels.size();) {
    int32_t y = pixels[i].y;
    spans.clear();
    for (; i < pixels.size() && pixels[i].y == y; ++i) {
      int32_t x = pixels[i].x;
      if (!spans.empty() && spans.back() >= x) {
        spans.back() = std::max(spans.back(), x + 1);
      } else {
        spans.push_back(x);
        spans.push_back(x + 1);
      }
    }
    builder.addRow(y, spans);
  }
  return builder.finish();
}

namespace {

// Span lists: sorted [x0, x1) pairs with gaps between them.
using Spans = std::vector<int32_t>;

void intersectSpans(const Spans& a, const Spans& b, Spans& out) {
  out.clear();
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    int32_t l = std::max(a[i], b[j]), r = std::min(a[i + 1], b[j + 1]);
    if (l < r) out.insert(out.end(), {l, r});
    if (a[i + 1] < b[j + 1]) i += 2;
    else j += 2;
  }
}

// a less b, where b lies inside a.
void subtractSpans(const Spans& a, const Spans& b, Spans& out) {
  out.clear();
  size_t j = 0;
  for (size_t i = 0; i < a.size(); i += 2) {
    int32_t from = a[i];
    for (; j < b.size() && b[j] < a[i + 1]; j += 2) {
      if (b[j] > from) out.insert(out.end(), {from, b[j]});
      from = b[j + 1];
    }
    if (from < a[i + 1]) out.insert(out.end(), {from, a[i + 1]});
  }
}

// Each span less its first and last pixel.
void erodeSpans(const Spans& a, Spans& out) {
  out.clear();
  for (size_t i = 0; i < a.size(); i += 2)
    if (a[i + 1] - a[i] > 2) out.insert(out.end(), {a[i] + 1, a[i + 1] - 1});
}

}  // namespace

void splitBorder(const Region& region, Region& border, Region& inside) {
  if (!fastPaths) {
    Region ring = innerBorder(region), rest;
    rest.combine(region, ring, RGN_DIFF);
    border = std::move(ring);
    inside = std::move(rest);
    return;
  }
  // A pixel stays inside when its row's span keeps it after losing its end
  // pixels and the rows above and below hold it too. Rows of one band share
  // their spans, so a band needs at most three rows worked out: its first,
  // its middle ones and its last.
  const std::vector<Rect>& rects = region.rects();
  Region::Builder borderRows, insideRows;
  Spans above, here, below, eroded, kept, tmp, ring;
  auto spansOf = [&rects](size_t first, size_t last, Spans& out) {
    out.clear();
    for (size_t i = first; i < last; ++i) out.insert(out.end(), {rects[i].left, rects[i].right});
  };
  auto addRows = [&](int32_t top, int32_t bottom, const Spans& up, const Spans& down) {
    intersectSpans(eroded, up, tmp);
    intersectSpans(tmp, down, kept);
    subtractSpans(here, kept, ring);
    borderRows.addBand(top, bottom, ring);
    insideRows.addBand(top, bottom, kept);
  };
  size_t previousFirst = 0, previousLast = 0;
  int32_t previousBottom = 0;
  bool havePrevious = false;
  for (size_t i = 0; i < rects.size();) {
    size_t j = i;
    while (j < rects.size() && rects[j].top == rects[i].top) ++j;
    int32_t top = rects[i].top, bottom = rects[i].bottom;
    spansOf(i, j, here);
    erodeSpans(here, eroded);
    above.clear();
    if (havePrevious && previousBottom == top) spansOf(previousFirst, previousLast, above);
    below.clear();
    if (j < rects.size() && rects[j].top == bottom) {
      size_t k = j;
      while (k < rects.size() && rects[k].top == rects[j].top) ++k;
      spansOf(j, k, below);
    }
    if (bottom - top == 1) {
      addRows(top, bottom, above, below);
    } else {
      addRows(top, top + 1, above, here);
      if (bottom - top > 2) addRows(top + 1, bottom - 1, here, here);
      addRows(bottom - 1, bottom, here, below);
    }
    previousFirst = i;
    previousLast = j;
    previousBottom = bottom;
    havePrevious = true;
    i = j;
  }
  border = borderRows.finish();
  inside = insideRows.finish();
}

Region innerBorder(const Region& region) {
  if (fastPaths) {
    Region border, inside;
    splitBorder(region, border, inside);
    return border;
  }
  Region inner = region, moved;
  for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    moved = region;
    moved.offset(dx, dy);
    inner.combine(inner, moved, RGN_AND);
  }
  Region border;
  border.combine(region, inner, RGN_DIFF);
  return border;
}

int64_t lineSteps(Point64 a, Point64 b) { return std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)); }

void linePixels(Point64 a, Point64 b, const Rect& clip, const std::function<void(int32_t, int32_t, int64_t)>& f) {
  forLinePixels(a, b, clip, [&f](int32_t x, int32_t y, int64_t i) { f(x, y, i); });
}

}  // namespace raster

// ---- Region ----

void Region::Builder::addRow(int32_t y, const std::vector<int32_t>& spans) { addBand(y, y + 1, spans); }

void Region::Builder::addBand(int32_t top, int32_t bottom, const std::vector<int32_t>& spans) {
  if (spans.empty() || bottom <= top) return;
  int32_t y = top;
  // The previous band ends at top and has the same spans: extend it down.
  if (any_ && lastY_ == y && rects_.size() - bandStart_ == spans.size() / 2) {
    bool same = true;
    for (size_t i = 0; i < spans.size() / 2 && same; ++i)
      same = rects_[bandStart_ + i].left == spans[2 * i] && rects_[bandStart_ + i].right == spans[2 * i + 1];
    if (same) {
      for (size_t i = bandStart_; i < rects_.size(); ++i) rects_[i].bottom = bottom;
      lastY_ = bottom;
      return;
    }
  }
  size_t start = rects_.size();
  for (size_t i = 0; i + 1 < spans.size(); i += 2)
    if (spans[i + 1] > spans[i]) rects_.push_back({spans[i], top, spans[i + 1], bottom});
  if (rects_.size() > start) {
    bandStart_ = start;
    any_ = true;
    lastY_ = bottom;
  }
}

Region Region::Builder::finish() {
  Region r;
  r.rects_ = std::move(rects_);
  rects_.clear();
  any_ = false;
  bandStart_ = 0;
  return r;
}

Region::Region(const Rect& rect) {
  Rect r = normalized(rect);
  if (!r.empty()) rects_.push_back(r);
}

namespace {

std::vector<raster::PointD> toD(const Point* p, size_t n) {
  std::vector<raster::PointD> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = {double(p[i].x), double(p[i].y)};
  return out;
}

// The bands of a region: [first, last) rect indices sharing top and bottom.
struct Band {
  int32_t top, bottom;
  size_t first, last;
};

std::vector<Band> bandsOf(const std::vector<Rect>& rects) {
  std::vector<Band> bands;
  for (size_t i = 0; i < rects.size();) {
    size_t j = i;
    while (j < rects.size() && rects[j].top == rects[i].top) ++j;
    bands.push_back({rects[i].top, rects[i].bottom, i, j});
    i = j;
  }
  return bands;
}

}  // namespace

Region Region::polygon(const Point* points, size_t count, int fillMode) {
  if (!points || count < 3) return {};
  return raster::scanPolygons({toD(points, count)}, fillMode, -raster::kRegionLimit, raster::kRegionLimit);
}

Region Region::polyPolygon(const Point* points, const int32_t* counts, size_t polygons, int fillMode) {
  if (!points || !counts || polygons > kMaxPolyPolygons) return {};
  std::vector<std::vector<raster::PointD>> polys;
  size_t at = 0;
  for (size_t i = 0; i < polygons; ++i) {
    if (counts[i] < 2) return {};
    polys.push_back(toD(points + at, size_t(counts[i])));
    at += size_t(counts[i]);
  }
  return raster::scanPolygons(polys, fillMode, -raster::kRegionLimit, raster::kRegionLimit);
}

Region Region::ellipse(const Rect& rect) {
  Rect r = normalized(rect);
  return raster::scanRoundedBox(r.left, r.top, r.right, r.bottom, (double(r.right) - r.left) / 2.0,
                                (double(r.bottom) - r.top) / 2.0);
}

Region Region::roundRect(const Rect& rect, int32_t ellipseWidth, int32_t ellipseHeight) {
  Rect r = normalized(rect);
  return raster::scanRoundedBox(r.left, r.top, r.right, r.bottom, std::abs(ellipseWidth) / 2.0,
                                std::abs(ellipseHeight) / 2.0);
}

int Region::combine(const Region& a, const Region& b, int mode) {
  if (mode == RGN_COPY) {
    rects_ = a.rects_;
    return type();
  }
  if (mode < int(RGN_AND) || mode > int(RGN_DIFF)) return REGION_ERROR;
  // With an empty operand the answer needs no sweep.
  if (b.rects_.empty() || a.rects_.empty()) {
    bool keepA = !a.rects_.empty() && mode != int(RGN_AND);
    bool keepB = !b.rects_.empty() && (mode == int(RGN_OR) || mode == int(RGN_XOR));
    std::vector<Rect> result = keepA ? a.rects_ : keepB ? b.rects_ : std::vector<Rect>{};
    rects_ = std::move(result);
    return type();
  }
  // Clipping by one rectangle keeps the other region's bands, cut to it.
  if (raster::fastPaths && mode == int(RGN_AND) && (a.rects_.size() == 1 || b.rects_.size() == 1)) {
    const std::vector<Rect>& many = a.rects_.size() == 1 ? b.rects_ : a.rects_;
    const Rect box = a.rects_.size() == 1 ? a.rects_[0] : b.rects_[0];
    Builder builder;
    std::vector<int32_t> spans;
    for (size_t i = 0; i < many.size();) {
      size_t j = i;
      while (j < many.size() && many[j].top == many[i].top) ++j;
      int32_t top = std::max(many[i].top, box.top), bottom = std::min(many[i].bottom, box.bottom);
      if (many[i].top >= box.bottom) break;
      if (top < bottom) {
        spans.clear();
        for (size_t k = i; k < j; ++k) {
          int32_t l = std::max(many[k].left, box.left), r = std::min(many[k].right, box.right);
          if (l >= r) continue;
          if (!spans.empty() && spans.back() >= l) spans.back() = std::max(spans.back(), r);
          else spans.insert(spans.end(), {l, r});
        }
        builder.addBand(top, bottom, spans);
      }
      i = j;
    }
    rects_ = builder.finish().rects_;
    return type();
  }
  auto op = [mode](bool inA, bool inB) {
    switch (mode) {
      case RGN_AND: return inA && inB;
      case RGN_OR: return inA || inB;
      case RGN_XOR: return inA != inB;
      default: return inA && !inB;
    }
  };
  std::vector<Band> ba = bandsOf(a.rects_), bb = bandsOf(b.rects_);
  std::vector<int32_t> ys;
  for (const Band& x : ba) ys.insert(ys.end(), {x.top, x.bottom});
  for (const Band& x : bb) ys.insert(ys.end(), {x.top, x.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Builder builder;
  size_t ia = 0, ib = 0;
  std::vector<std::pair<int32_t, int>> events;
  std::vector<int32_t> spans;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    int32_t y0 = ys[k], y1 = ys[k + 1];
    while (ia < ba.size() && ba[ia].bottom <= y0) ++ia;
    while (ib < bb.size() && bb[ib].bottom <= y0) ++ib;
    if (raster::fastPaths) {
      // The spans of a band are sorted and apart, so their edges come in
      // order: the two lists are merged instead of sorted.
      size_t i = 0, iEnd = 0, j = 0, jEnd = 0;
      if (ia < ba.size() && ba[ia].top <= y0) i = ba[ia].first * 2, iEnd = ba[ia].last * 2;
      if (ib < bb.size() && bb[ib].top <= y0) j = bb[ib].first * 2, jEnd = bb[ib].last * 2;
      auto edgeOf = [](const std::vector<Rect>& rects, size_t k) { return k & 1 ? rects[k / 2].right : rects[k / 2].left; };
      spans.clear();
      bool inside = false;
      while (i < iEnd || j < jEnd) {
        int32_t x = INT32_MAX;
        if (i < iEnd) x = edgeOf(a.rects_, i);
        if (j < jEnd) x = std::min(x, edgeOf(b.rects_, j));
        while (i < iEnd && edgeOf(a.rects_, i) == x) ++i;
        while (j < jEnd && edgeOf(b.rects_, j) == x) ++j;
        // Past an odd number of edges the sweep is inside that operand.
        bool now = op((i & 1) != 0, (j & 1) != 0);
        if (now != inside) {
          spans.push_back(x);
          inside = now;
        }
      }
      builder.addBand(y0, y1, spans);
      continue;
    }
    events.clear();
    if (ia < ba.size() && ba[ia].top <= y0)
      for (size_t i = ba[ia].first; i < ba[ia].last; ++i) {
        events.push_back({a.rects_[i].left, 1});
        events.push_back({a.rects_[i].right, -1});
      }
    if (ib < bb.size() && bb[ib].top <= y0)
      for (size_t i = bb[ib].first; i < bb[ib].last; ++i) {
        events.push_back({b.rects_[i].left, 2});
        events.push_back({b.rects_[i].right, -2});
      }
    std::sort(events.begin(), events.end());
    spans.clear();
    bool inA = false, inB = false, inside = false;
    for (size_t i = 0; i < events.size();) {
      int32_t x = events[i].first;
      for (; i < events.size() && events[i].first == x; ++i) {
        switch (events[i].second) {
          case 1: inA = true; break;
          case -1: inA = false; break;
          case 2: inB = true; break;
          default: inB = false; break;
        }
      }
      bool now = op(inA, inB);
      if (now != inside) {
        spans.push_back(x);
        inside = now;
      }
    }
    builder.addBand(y0, y1, spans);
  }
  rects_ = builder.finish().rects_;
  return type();
}

int Region::type() const {
  if (rects_.empty()) return NULLREGION;
  return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

Rect Region::box() const {
  if (rects_.empty()) return {};
  Rect b = rects_.front();
  for (const Rect& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.right = std::max(b.right, r.right);
  }
  b.bottom = rects_.back().bottom;
  return b;
}

bool Region::contains(Point p) const {
  for (const Rect& r : rects_) {
    if (r.top > p.y) break;
    if (r.contains(p)) return true;
  }
  return false;
}

bool Region::intersects(const Rect& rect) const {
  for (const Rect& r : rects_) {
    if (r.top >= rect.bottom) break;
    if (!intersect(r, rect).empty()) return true;
  }
  return false;
}

void Region::offset(int32_t dx, int32_t dy) {
  for (Rect& r : rects_) r = plat::offset(r, dx, dy);
}

namespace testing {

bool useRasterFastPaths(bool on) { return std::exchange(raster::fastPaths, on); }

}  // namespace testing

}  // namespace plat
