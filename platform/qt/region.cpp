// Regions, the scan converter and span painting.
#include "platform/gfx.h"

#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
  for (const Rect& r : region.rects())
    for (int32_t y = r.top; y < r.bottom; ++y) fillSpan(target, y, r.left, r.right, pattern, t);
}

namespace {

struct Edge {
  double yTop, yBottom;  // yTop < yBottom
  double x0, y0, dxdy;   // x at y: x0 + (y - y0) * dxdy
  int direction;         // +1 downwards, -1 upwards
};

int32_t firstCentre(double v) { return int32_t(std::ceil(v - 0.5)); }

}  // namespace

Region scanPolygons(const std::vector<std::vector<PointD>>& polygons, int fillMode, int32_t yMin, int32_t yMax) {
  std::vector<Edge> edges;
  double top = 1e300, bottom = -1e300;
  for (const auto& poly : polygons) {
    size_t n = poly.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) {
      PointD a = poly[i], b = poly[(i + 1) % n];
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
      if (a.y == b.y) continue;
      Edge e;
      e.direction = a.y < b.y ? 1 : -1;
      if (a.y > b.y) std::swap(a, b);
      e.yTop = a.y;
      e.yBottom = b.y;
      e.x0 = a.x;
      e.y0 = a.y;
      e.dxdy = (b.x - a.x) / (b.y - a.y);
      edges.push_back(e);
      top = std::min(top, a.y);
      bottom = std::max(bottom, b.y);
    }
  }
  Region::Builder builder;
  if (edges.empty()) return builder.finish();
  yMin = std::max({yMin, -kRegionLimit, int32_t(std::max(-1e9, std::floor(top)))});
  yMax = std::min({yMax, kRegionLimit, int32_t(std::min(1e9, std::ceil(bottom) + 1))});
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.yTop < b.yTop; });
  // Active edges with their crossing of the current row, kept in x order
  // (insertion sort: the order changes little from row to row).
  struct Active {
    const Edge* edge;
    double x;
  };
  std::vector<Active> active;
  size_t next = 0;
  std::vector<std::pair<double, int>> crossings;
  std::vector<int32_t> spans;
  for (int32_t y = yMin; y < yMax; ++y) {
    double yc = y + 0.5;
    while (next < edges.size() && edges[next].yTop <= yc) active.push_back({&edges[next++], 0});
    active.erase(std::remove_if(active.begin(), active.end(), [yc](const Active& a) { return a.edge->yBottom <= yc; }),
                 active.end());
    if (active.empty()) {
      if (next == edges.size()) break;
      continue;
    }
    for (Active& a : active) a.x = a.edge->x0 + (yc - a.edge->y0) * a.edge->dxdy;
    for (size_t i = 1; i < active.size(); ++i) {
      Active a = active[i];
      size_t j = i;
      for (; j > 0 && active[j - 1].x > a.x; --j) active[j] = active[j - 1];
      active[j] = a;
    }
    crossings.clear();
    for (const Active& a : active) crossings.push_back({a.x, a.edge->direction});
    spans.clear();
    int winding = 0;
    double startX = 0;
    auto insideOf = [fillMode](int w) { return fillMode == WINDING ? w != 0 : (w & 1) != 0; };
    for (const auto& c : crossings) {
      bool was = insideOf(winding);
      winding += fillMode == WINDING ? c.second : 1;
      bool now = insideOf(winding);
      if (!was && now) {
        startX = c.first;
      } else if (was && !now) {
        int32_t s0 = firstCentre(std::max(startX, -double(kRegionLimit)));
        int32_t s1 = firstCentre(std::min(c.first, double(kRegionLimit)));
        if (s1 <= s0) continue;
        if (!spans.empty() && spans.back() >= s0) {
          spans.back() = std::max(spans.back(), s1);
        } else {
          spans.push_back(s0);
          spans.push_back(s1);
        }
      }
    }
    builder.addRow(y, spans);
  }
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
  std::sort(pixels.begin(), pixels.end(), [](Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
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

Region innerBorder(const Region& region) {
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

namespace {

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

}  // namespace

void linePixels(Point64 a, Point64 b, const Rect& clip, const std::function<void(int32_t, int32_t, int64_t)>& f) {
  int64_t dx = b.x - a.x, dy = b.y - a.y;
  int64_t adx = std::abs(dx), ady = std::abs(dy);
  int64_t steps = std::max(adx, ady);
  if (steps == 0 || clip.empty()) return;
  bool xMajor = adx >= ady;
  int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1, minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  LineWalk walk{xMajor ? adx : ady, xMajor ? ady : adx, majorStep > 0 ? 0 : 1};
  int64_t majorStart = xMajor ? a.x : a.y, minorStart = xMajor ? a.y : a.x;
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
  int64_t from = walk.firstReaching(needLo, first, end);
  int64_t to = walk.firstReaching(needHi, from, end);
  for (int64_t i = from; i < to; ++i) {
    int64_t along = majorStart + majorStep * i, across = minorStart + minorStep * walk.offset(i);
    f(int32_t(xMajor ? along : across), int32_t(xMajor ? across : along), i);
  }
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

}  // namespace plat
