// Drawing contexts: state, clipping, lines and shapes.
#include "platform/font.h"
#include "platform/gfx.h"

#include "dcstate.h"
#include "raster.h"
#include "testing.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <utility>

namespace plat {

using raster::PointD;

Size screenSize() {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = app->primaryScreen()) return {s->geometry().width(), s->geometry().height()};
  return {1920, 1080};
}

Brush Brush::pattern8x8(const uint8_t rows[8]) {
  Bitmap b = Bitmap::createMono(8, 8);
  for (int y = 0; y < 8; ++y) b.row(y)[0] = rows[y];
  return patterned(b);
}

DC::DC() : s_(std::make_shared<State>()) {}
DC::~DC() {
  if (release_) release_();
}

std::unique_ptr<DC> DC::memory(const DC*) {
  std::unique_ptr<DC> dc(new DC());
  dc->s_->bitmap = Bitmap::createMono(1, 1);
  return dc;
}

std::unique_ptr<DC> DC::onBitmap(const Bitmap& target) {
  std::unique_ptr<DC> dc(new DC());
  dc->s_->bitmap = target;
  return dc;
}

std::unique_ptr<DC> DC::screenInfo() {
  std::unique_ptr<DC> dc(new DC());
  dc->s_->infoOnly = true;
  return dc;
}

std::unique_ptr<DC> DC::printerInfo(const PrinterCaps& caps) {
  std::unique_ptr<DC> dc(new DC());
  dc->s_->infoOnly = true;
  dc->s_->printer = true;
  dc->s_->printerCaps = caps;
  return dc;
}

// ---- objects and state ----

Bitmap DC::select(const Bitmap& bitmap) {
  if (s_->infoOnly || bitmap.empty()) return {};
  return std::exchange(s_->bitmap, bitmap);
}

const Bitmap& DC::bitmap() const { return s_->bitmap; }

Palette DC::selectPalette(const Palette& palette) {
  return std::exchange(s_->palette, palette);
}

const Palette& DC::palette() const { return s_->palette; }
int DC::realizePalette() { return 0; }

Pen DC::setPen(const Pen& pen) { return std::exchange(s_->pen, pen); }
const Pen& DC::pen() const { return s_->pen; }

Brush DC::setBrush(const Brush& brush) { return std::exchange(s_->brush, brush); }
const Brush& DC::brush() const { return s_->brush; }

void DC::setFont(const Font& font) { s_->font = font; }
const Font& DC::font() const {
  if (s_->font.empty()) s_->font = stockFont(SYSTEM_FONT);
  return s_->font;
}

int DC::save() {
  s_->stack.push_back(s_->attributes);
  return int(s_->stack.size());
}

bool DC::restore(int level) {
  int depth = int(s_->stack.size());
  int target = level < 0 ? depth + level + 1 : level;
  if (target < 1 || target > depth) return false;
  s_->attributes = std::move(s_->stack[size_t(target - 1)]);
  s_->stack.resize(size_t(target - 1));
  return true;
}

int DC::setRop2(int rop2) {
  if (rop2 < 1 || rop2 > 16) return 0;
  return std::exchange(s_->rop2, rop2);
}
int DC::rop2() const { return s_->rop2; }

Color DC::setTextColor(Color c) { return std::exchange(s_->textColor, c); }
Color DC::textColor() const { return s_->textColor; }

Color DC::setBkColor(Color c) { return std::exchange(s_->bkColor, c); }
Color DC::bkColor() const { return s_->bkColor; }

int DC::setBkMode(int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return std::exchange(s_->bkMode, mode);
}
int DC::bkMode() const { return s_->bkMode; }

int DC::setPolyFillMode(int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return std::exchange(s_->polyFillMode, mode);
}
int DC::polyFillMode() const { return s_->polyFillMode; }

int DC::setStretchMode(int mode) {
  if (mode < int(BLACKONWHITE) || mode > int(HALFTONE)) return 0;
  return std::exchange(s_->stretchMode, mode);
}
int DC::stretchMode() const { return s_->stretchMode; }

uint32_t DC::setTextAlign(uint32_t align) { return std::exchange(s_->textAlign, align); }
uint32_t DC::textAlign() const { return s_->textAlign; }

Point DC::setBrushOrigin(Point origin) { return std::exchange(s_->brushOrigin, origin); }
Point DC::brushOrigin() const { return s_->brushOrigin; }

Point DC::setViewportOrigin(Point origin) { return std::exchange(s_->viewport, origin); }
Point DC::viewportOrigin() const { return s_->viewport; }

// ---- colours and patterns ----

Color DC::State::resolve(Color c) const {
  uint32_t form = c >> 24;
  if (form == 1) {
    PaletteEntry e = (palette.empty() ? Palette::defaultPalette() : palette).entry(c & 0xFFFF);
    return rgb(e.red, e.green, e.blue);
  }
  return c & 0x00FFFFFF;
}

uint32_t DC::State::deviceValue(Color c) const {
  if (bitmap.empty()) return 0;
  if (bitmap.bpp() >= 24) {
    Color v = resolve(c);
    return uint32_t(redOf(v)) << 16 | uint32_t(greenOf(v)) << 8 | blueOf(v);
  }
  return raster::ColorMapper(bitmap.colorTable(), bitmap.bpp()).map(resolve(c));
}

raster::Pattern DC::State::brushPattern(const Brush& b) const {
  raster::Pattern p;
  p.originX = brushOrigin.x;
  p.originY = brushOrigin.y;
  switch (b.style) {
    case BS_SOLID: p.value = deviceValue(b.color); return p;
    case BS_HATCHED: {
      p.solid = false;
      uint32_t fore = deviceValue(b.color), back = deviceValue(bkColor);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          bool on = false;
          switch (b.hatch) {
            case HS_HORIZONTAL: on = y == 0; break;
            case HS_VERTICAL: on = x == 0; break;
            case HS_FDIAGONAL: on = x == y; break;
            case HS_BDIAGONAL: on = x + y == 7; break;
            case HS_CROSS: on = x == 0 || y == 0; break;
            default: on = x == y || x + y == 7; break;
          }
          p.tile[y][x] = on ? fore : back;
          p.skip[y][x] = !on && bkMode == TRANSPARENT;
          p.anySkip = p.anySkip || p.skip[y][x];
        }
      return p;
    }
    case BS_PATTERN: {
      if (b.pattern.empty()) break;
      p.solid = false;
      uint32_t fore = deviceValue(textColor), back = deviceValue(bkColor);
      int32_t w = b.pattern.width(), h = b.pattern.height();
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          int32_t px = x % w, py = y % h;
          if (b.pattern.bpp() == 1) p.tile[y][x] = b.pattern.pixelValue(px, py) ? back : fore;
          else p.tile[y][x] = deviceValue(b.pattern.pixel(px, py));
        }
      return p;
    }
    default: break;
  }
  p.none = true;
  return p;
}

// ---- clipping ----

Rect DC::State::bounds() const {
  if (bitmap.empty()) return {};
  return {0, 0, bitmap.width(), bitmap.height()};
}

Region DC::State::visible() const {
  Region v(bounds());
  if (hasClip) v.combine(v, clip, RGN_AND);
  if (hasSysClip) v.combine(v, sysClip, RGN_AND);
  return v;
}

bool DC::State::visibleRect(Rect& area) const {
  area = bounds();
  if (hasClip && clip.rects().size() <= 1 && (!hasSysClip || sysClip.rects().size() <= 1)) {
    area = intersect(area, clip.box());
    if (hasSysClip) area = intersect(area, sysClip.box());
    return true;
  }
  if (!hasClip && (!hasSysClip || sysClip.rects().size() <= 1)) {
    if (hasSysClip) area = intersect(area, sysClip.box());
    return true;
  }
  // Complex clips may still leave one rectangle on the bitmap.
  Region v = visible();
  if (v.rects().size() > 1) return false;
  area = v.box();
  return true;
}

const Region& DC::State::clipped(const Region& deviceRegion, Region& scratch) const {
  Rect box = deviceRegion.box(), b = bounds();
  if (!hasClip && !hasSysClip && box.left >= b.left && box.top >= b.top && box.right <= b.right &&
      box.bottom <= b.bottom) {
    touch(box);
    return deviceRegion;
  }
  Rect v;
  if (raster::fastPaths && (hasClip ? clip.rects().size() <= 1 : true) &&
      (hasSysClip ? sysClip.rects().size() <= 1 : true) && visibleRect(v) && box.left >= v.left &&
      box.top >= v.top && box.right <= v.right && box.bottom <= v.bottom) {
    // The region lies inside the one rectangle the clips leave.
    touch(box);
    return deviceRegion;
  }
  scratch.combine(deviceRegion, visible(), RGN_AND);
  touch(scratch.box());
  return scratch;
}

int DC::selectClip(const Region* region) {
  if (!region) {
    s_->hasClip = false;
    s_->clip = Region();
    return SIMPLEREGION;
  }
  s_->hasClip = true;
  s_->clip = *region;
  return s_->clip.type();
}

int DC::intersectClipRect(const Rect& rect) {
  Region r(offset(rect, s_->viewport.x, s_->viewport.y));
  if (s_->hasClip) s_->clip.combine(s_->clip, r, RGN_AND);
  else s_->clip = r;
  s_->hasClip = true;
  return s_->clip.type();
}

int DC::excludeClipRect(const Rect& rect) {
  Region r(offset(rect, s_->viewport.x, s_->viewport.y));
  if (!s_->hasClip) s_->clip = Region(s_->infoOnly ? Rect{0, 0, screenSize().cx, screenSize().cy} : s_->bounds());
  s_->clip.combine(s_->clip, r, RGN_DIFF);
  s_->hasClip = true;
  return s_->clip.type();
}

int DC::clipBox(Rect& box) const {
  Region v = s_->visible();
  box = offset(v.box(), -s_->viewport.x, -s_->viewport.y);
  return v.type();
}

bool DC::hasClip() const { return s_->hasClip; }
Region DC::clipRegion() const { return s_->hasClip ? s_->clip : Region(); }

bool DC::rectVisible(const Rect& rect) const {
  return s_->visible().intersects(offset(normalized(rect), s_->viewport.x, s_->viewport.y));
}

bool DC::ptVisible(Point p) const { return s_->visible().contains(s_->toDevice(p)); }

// ---- pens: the pixels a pen paints ----

namespace {

// Dash patterns of one-pixel styled pens, in pixels: on, off, on, off ...
std::vector<int> stylePattern(uint32_t style) {
  switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT:
    case PS_ALTERNATE: return {1, 1};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

// A disc of the pen's width around a pixel centre, as a polygon (positive
// orientation, so that a WINDING fill of many pieces is their union).
// The corners of a disc of radius r around the origin's unit circle: the
// cosine and sine of each corner's angle, worked out once per pen.
void fillDiscDirections(std::vector<PointD>& directions, double r) {
  int n = std::clamp(int(r * 4), 8, 64);
  directions.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double a = 2 * M_PI * i / n;
    directions[size_t(i)] = {std::cos(a), std::sin(a)};
  }
}

void addDisc(std::vector<PointD>& points, std::vector<size_t>& counts, double cx, double cy, double r,
             const std::vector<PointD>& directions) {
  for (const PointD& d : directions) points.push_back({cx + r * d.x, cy + r * d.y});
  counts.push_back(directions.size());
}

void addQuad(std::vector<PointD>& points, std::vector<size_t>& counts, PointD a, PointD b, double half) {
  double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  if (len == 0) return;
  double nx = -dy / len * half, ny = dx / len * half;
  PointD q[4] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
  // Keep every piece in one orientation.
  double area = 0;
  for (size_t i = 0; i < 4; ++i) area += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
  if (area < 0) std::reverse(q, q + 4);
  points.insert(points.end(), q, q + 4);
  counts.push_back(4);
}

// Keeps the rows of a scan (each band's rows, span count and spans) to be
// painted once the scan is done, so that the scan's working lists and the
// pixels do not take turns in the cache.
class BandRecorder final : public raster::SpanSink {
 public:
  explicit BandRecorder(std::vector<int32_t>& store) : store_(store) { store_.clear(); }
  void rows(int32_t top, int32_t bottom, const int32_t* spans, size_t count) override {
    store_.push_back(top);
    store_.push_back(bottom);
    store_.push_back(int32_t(count));
    store_.insert(store_.end(), spans, spans + count);
  }
  void replay(raster::SpanSink& sink) const {
    for (size_t at = 0; at + 3 <= store_.size();) {
      const size_t count = size_t(store_[at + 2]);
      sink.rows(store_[at], store_[at + 1], store_.data() + at + 3, count);
      at += 3 + count;
    }
  }

 private:
  std::vector<int32_t>& store_;
};

// Paints the rows of a scan straight onto the bitmap inside one rectangle,
// keeping the bounds of what it paints. A brush or pen that paints nothing
// (the null one, R2_NOP) still counts its pixels as touched, as painting
// its region does.
class SpanPainter final : public raster::SpanSink {
 public:
  SpanPainter(const Bitmap& bitmap, const raster::Pattern& pattern, uint8_t rop2Table, const Rect& area)
      : bitmap_(bitmap), pattern_(pattern), t_(rop2Table), area_(area),
        paints_(!pattern.none && rop2Table != 0xA),
        copy32_(bitmap.bpp() == 32 && pattern.solid && rop2Table == 0xC),
        value_(pattern.value | 0xFF000000u) {
    if (copy32_) {
      row0_ = bitmap.row(0);
      stride_ = bitmap.height() > 1 ? bitmap.row(1) - row0_ : 0;
    }
  }
  void rows(int32_t top, int32_t bottom, const int32_t* spans, size_t count) override {
    top = std::max(top, area_.top);
    bottom = std::min(bottom, area_.bottom);
    if (top >= bottom) return;
    bool any = false;
    for (size_t i = 0; i + 1 < count; i += 2) {
      const int32_t x0 = std::max(spans[i], area_.left), x1 = std::min(spans[i + 1], area_.right);
      if (x0 >= x1) continue;
      any = true;
      drawn.left = std::min(drawn.left, x0);
      drawn.right = std::max(drawn.right, x1);
      if (!paints_) continue;
      if (copy32_) {
        // One colour copied on 32 bits, as painting the region does: rows
        // found by stepping, long runs through the wide fill. The painter's
        // fields are read once: the pixel stores could otherwise be taken
        // to change them.
        const uint32_t v = value_;
        const ptrdiff_t stride = stride_;
        uint8_t* row = row0_ + stride * top;
        const size_t n = size_t(x1 - x0);
        for (int32_t y = top; y < bottom; ++y, row += stride) {
          uint32_t* p = reinterpret_cast<uint32_t*>(row) + x0;
          if (n >= 16) std::wmemset(reinterpret_cast<wchar_t*>(p), wchar_t(v), n);
          else
            for (size_t k = 0; k < n; ++k) p[k] = v;
        }
      } else {
        for (int32_t y = top; y < bottom; ++y) raster::fillSpan(bitmap_, y, x0, x1, pattern_, t_);
      }
    }
    if (any) {
      drawn.top = std::min(drawn.top, top);
      drawn.bottom = std::max(drawn.bottom, bottom);
    }
  }
  Rect drawn{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

 private:
  const Bitmap& bitmap_;
  const raster::Pattern& pattern_;
  uint8_t t_;
  Rect area_;
  bool paints_;
  bool copy32_;
  uint32_t value_;
  uint8_t* row0_ = nullptr;
  ptrdiff_t stride_ = 0;
};

}  // namespace

namespace dc_pen_detail {

// Whether pixel number g of a styled line is on (a dash) or off (a gap).
bool dashOn(const std::vector<int>& pattern, int64_t g) {
  int64_t period = 0;
  for (int n : pattern) period += n;
  int64_t r = g % period;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (r < pattern[i]) return i % 2 == 0;
    r -= pattern[i];
  }
  return true;
}

}  // namespace dc_pen_detail

// The pixels a pen paints along a path of device points (closed or open):
// the pen's own pixels and, for styled pens, the gaps. One-pixel pens omit
// the path's last point; wide pens have round ends and joins. Only pixels
// on the bitmap are made, so the cost follows what is visible, not the
// path's length.
void DC::State::penPixels(const std::vector<raster::Point64>& path, bool closed, Region& on, Region& gaps) const {
  on = Region();
  gaps = Region();
  if (path.empty() || pen.style == PS_NULL) return;
  int32_t width = std::max(pen.width, 1);
  Rect target = bounds();
  if (width == 1) {
    std::vector<raster::Point64>& pts = penPath;
    pts.assign(path.begin(), path.end());
    if (closed && pts.size() > 1 && (pts.front().x != pts.back().x || pts.front().y != pts.back().y))
      pts.push_back(pts.front());
    std::vector<int> pattern = stylePattern(pen.style);
    std::vector<Point> onPixels, gapPixels;
    int64_t before = 0;  // pixels of the earlier segments: the dash pattern runs on
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      raster::linePixels(pts[i], pts[i + 1], target, [&](int32_t x, int32_t y, int64_t step) {
        bool dash = pattern.empty() || dc_pen_detail::dashOn(pattern, before + step);
        (dash ? onPixels : gapPixels).push_back({x, y});
      });
      before += raster::lineSteps(pts[i], pts[i + 1]);
    }
    on = raster::regionFromPixels(std::move(onPixels));
    gaps = raster::regionFromPixels(std::move(gapPixels));
    return;
  }
  widePenPieces(path, closed);
  on = raster::scanPolygonList(piecePoints.data(), pieceCounts.data(), pieceCounts.size(), WINDING, target.top,
                               target.bottom);
}

void DC::State::widePenPieces(const std::vector<raster::Point64>& path, bool closed) const {
  piecePoints.clear();
  pieceCounts.clear();
  std::vector<raster::Point64>& pts = penPath;
  pts.assign(path.begin(), path.end());
  if (closed && pts.size() > 1 && (pts.front().x != pts.back().x || pts.front().y != pts.back().y))
    pts.push_back(pts.front());
  double half = std::max(pen.width, 1) / 2.0;
  if (half != discHalf) {
    fillDiscDirections(discDirections, half);
    discHalf = half;
  }
  // The pieces are all of one orientation, so the fill's pixels are the
  // union of theirs: a point that repeats the one before it, or ends the
  // path where it began, adds no disc of its own.
  const auto same = [](raster::Point64 p, raster::Point64 q) { return p.x == q.x && p.y == q.y; };
  for (size_t i = 0; i < pts.size(); ++i) {
    PointD c{double(pts[i].x) + 0.5, double(pts[i].y) + 0.5};
    const bool repeated = raster::fastPaths && i > 0 && (same(pts[i], pts[i - 1]) || (i + 1 == pts.size() && same(pts[i], pts[0])));
    if (!repeated) addDisc(piecePoints, pieceCounts, c.x, c.y, half, discDirections);
    if (i + 1 < pts.size())
      addQuad(piecePoints, pieceCounts, c, {double(pts[i + 1].x) + 0.5, double(pts[i + 1].y) + 0.5}, half);
  }
}

bool DC::State::widePenArea(Rect& area) const {
  return raster::fastPaths && pen.style != PS_NULL && std::max(pen.width, 1) > 1 && visibleRect(area);
}

void DC::State::paintWidePen(const std::vector<raster::Point64>& path, bool closed, const Rect& area) {
  if (path.empty() || area.empty()) return;
  widePenPieces(path, closed);
  const uint8_t t = rop2Table(rop2);
  const raster::Pattern colour = raster::Pattern::solidValue(deviceValue(pen.color));
  SpanPainter painter(bitmap, colour, t, area);
  if (t == 0xC || t == 0x0 || t == 0xF || t == 0xA) {
    // The result does not hang on the pixel below, so the pieces are
    // painted one by one (their union's pixels, some twice), each scanned
    // alone with its two edges a row, not sorted in among the others.
    // A piece that is not convex at some row (never, in exact arithmetic)
    // is scanned again in full: painting its rows twice changes nothing.
    size_t at = 0;
    for (size_t count : pieceCounts) {
      const PointD* piece = piecePoints.data() + at;
      if (!raster::scanConvexSpans(piece, count, area.top, area.bottom, painter))
        raster::scanPolygonSpans(piece, &count, 1, WINDING, area.top, area.bottom, painter);
      at += count;
    }
  } else {
    raster::scanPolygonSpans(piecePoints.data(), pieceCounts.data(), pieceCounts.size(), WINDING, area.top,
                             area.bottom, painter);
  }
  if (painter.drawn.left < painter.drawn.right) touch(painter.drawn);
}

void DC::State::paintPolygonsDirect(const Rect& area) {
  if (area.empty()) return;
  const raster::Pattern pattern = brushPattern(brush);
  SpanPainter painter(bitmap, pattern, rop2Table(rop2), area);
  BandRecorder recorder(polyBands);
  raster::scanPolygonSpans(polyPoints.data(), polyCounts.data(), polyCounts.size(), polyFillMode, area.top,
                           area.bottom, recorder);
  recorder.replay(painter);
  if (painter.drawn.left < painter.drawn.right) touch(painter.drawn);
}

void DC::State::paintPen(const Region& on, const Region& gaps) {
  uint8_t t = rop2Table(rop2);
  Region scratch;
  raster::fillRegion(bitmap, clipped(on, scratch), raster::Pattern::solidValue(deviceValue(pen.color)), t);
  if (bkMode == OPAQUE && !gaps.empty())
    raster::fillRegion(bitmap, clipped(gaps, scratch), raster::Pattern::solidValue(deviceValue(bkColor)), t);
}

void DC::State::paintBrush(const Region& area) {
  Region scratch;
  raster::fillRegion(bitmap, clipped(area, scratch), brushPattern(brush), rop2Table(rop2));
}

bool DC::State::solidLineArea(bool idempotentOnly, Rect& area) const {
  bool styled = pen.style == PS_DASH || pen.style == PS_DOT || pen.style == PS_ALTERNATE || pen.style == PS_DASHDOT ||
                pen.style == PS_DASHDOTDOT;
  if (!raster::fastPaths || pen.style == PS_NULL || std::max(pen.width, 1) != 1 || styled) return false;
  uint8_t t = rop2Table(rop2);
  // Operations whose result does not hang on the pixel below: painting a
  // pixel twice, or the brush before the pen, leaves what once would.
  if (idempotentOnly && t != 0xC && t != 0x0 && t != 0xF && t != 0xA) return false;
  return visibleRect(area);
}

void DC::State::drawSolidLine(const std::vector<raster::Point64>& path, bool closed, const Rect& area) {
  uint8_t t = rop2Table(rop2);
  if (t == 0xA || area.empty() || path.empty()) return;  // R2_NOP, or nothing visible
  // The pixels are painted as they are found, each once per segment, as
  // painting them as a region would.
  raster::Pattern colour = raster::Pattern::solidValue(deviceValue(pen.color));
  Rect drawn{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  // Copies on 32 bits store the pixel through the rows' address step.
  const bool store32 = bitmap.bpp() == 32 && t == 0xC;
  uint8_t* const row0 = bitmap.row(0);
  const ptrdiff_t stride = bitmap.height() > 1 ? bitmap.row(1) - row0 : 0;
  const uint32_t stored = colour.value | 0xFF000000u;
  auto inside = [&area](raster::Point64 p) {
    return p.x >= area.left && p.x < area.right && p.y >= area.top && p.y < area.bottom;
  };
  auto segment = [&](raster::Point64 from, raster::Point64 to) {
    // A segment wholly inside the area is stored by address.
    if (store32 && raster::fastPaths && inside(from) && inside(to)) {
      raster::storeLineInside32(row0, stride, from, to, stored, drawn);
      return;
    }
    raster::forLinePixels(from, to, area, [&](int32_t x, int32_t y, int64_t) {
      if (store32) reinterpret_cast<uint32_t*>(row0 + stride * y)[x] = stored;
      else raster::fillSpan(bitmap, y, x, x + 1, colour, t);
      drawn.left = std::min(drawn.left, x);
      drawn.top = std::min(drawn.top, y);
      drawn.right = std::max(drawn.right, x + 1);
      drawn.bottom = std::max(drawn.bottom, y + 1);
    });
  };
  for (size_t i = 1; i < path.size(); ++i) segment(path[i - 1], path[i]);
  if (closed && path.size() > 1 && (path.front().x != path.back().x || path.front().y != path.back().y))
    segment(path.back(), path.front());
  if (drawn.left < drawn.right) touch(drawn);
}

void DC::State::drawSolidLineOnce(const std::vector<raster::Point64>& path, const Rect& area) {
  uint8_t t = rop2Table(rop2);
  if (t == 0xA || area.empty() || path.size() < 2) return;
  std::vector<uint64_t>& keys = linePixelKeys;
  keys.clear();
  // The area lies within the bitmap: columns and rows are not negative.
  const auto key = [](int32_t x, int32_t y) { return uint64_t(uint32_t(y)) << 32 | uint32_t(x); };
  for (size_t i = 1; i < path.size(); ++i)
    raster::forLinePixels(path[i - 1], path[i], area, [&](int32_t x, int32_t y, int64_t) { keys.push_back(key(x, y)); });
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  const raster::Pattern colour = raster::Pattern::solidValue(deviceValue(pen.color));
  Rect drawn{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (size_t i = 0; i < keys.size();) {
    const int32_t y = int32_t(keys[i] >> 32), x0 = int32_t(uint32_t(keys[i]));
    int32_t x1 = x0 + 1;
    size_t j = i + 1;
    while (j < keys.size() && keys[j] == key(x1, y)) ++j, ++x1;
    raster::fillSpan(bitmap, y, x0, x1, colour, t);
    drawn.left = std::min(drawn.left, x0);
    drawn.right = std::max(drawn.right, x1);
    drawn.top = std::min(drawn.top, y);
    drawn.bottom = std::max(drawn.bottom, y + 1);
    i = j;
  }
  if (drawn.left < drawn.right) touch(drawn);
}

// ---- lines ----

Point DC::moveTo(Point p) {
  return std::exchange(s_->position, p);
}

Point DC::currentPosition() const { return s_->position; }

// A line's or polyline's device path lives in the DC's state (devicePath),
// which keeps its room from call to call, so that a steady stream of lines
// allocates nothing.
bool DC::lineTo(Point p) {
  if (s_->bitmap.empty()) return false;
  Point from = s_->position;
  s_->position = p;
  std::vector<raster::Point64>& path = s_->devicePath;
  path.assign({s_->toDevice64(from), s_->toDevice64(p)});
  Rect area;
  if (s_->solidLineArea(false, area)) {
    s_->drawSolidLine(path, false, area);
    return true;
  }
  if (s_->widePenArea(area)) {
    s_->paintWidePen(path, false, area);
    return true;
  }
  Region on, gaps;
  s_->penPixels(path, false, on, gaps);
  s_->paintPen(on, gaps);
  return true;
}

bool DC::polyline(const Point* points, size_t count) {
  if (s_->bitmap.empty() || !points || count < 2) return false;
  std::vector<raster::Point64>& path = s_->devicePath;
  path.clear();
  for (size_t i = 0; i < count; ++i) path.push_back(s_->toDevice64(points[i]));
  Rect area;
  if (s_->solidLineArea(true, area)) {
    s_->drawSolidLine(path, false, area);
    return true;
  }
  if (s_->solidLineArea(false, area)) {
    s_->drawSolidLineOnce(path, area);
    return true;
  }
  if (s_->widePenArea(area)) {
    s_->paintWidePen(path, false, area);
    return true;
  }
  Region on, gaps;
  s_->penPixels(path, false, on, gaps);
  s_->paintPen(on, gaps);
  return true;
}

bool DC::polygon(const Point* points, size_t count) {
  if (!points || count < 2) return false;
  int32_t n = int32_t(count);
  return polyPolygon(points, &n, 1);
}

bool DC::polyPolygon(const Point* points, const int32_t* counts, size_t polygons) {
  if (s_->bitmap.empty() || !points || !counts || polygons == 0 || polygons > kMaxPolyPolygons) return false;
  for (size_t i = 0; i < polygons; ++i)
    if (counts[i] < 2) return false;
  Rect lineArea;
  if (raster::fastPaths) {
    // The interior's rows are painted as they are scanned where one
    // rectangle clips: with no pen; under a solid one-pixel pen or a wide
    // pen when the raster operation gives the same pixel painted once or
    // twice, or over the brush, so that the brush may fill the interior
    // whole and the pen paint over it.
    const uint8_t t = rop2Table(s_->rop2);
    const bool idempotent = t == 0xC || t == 0x0 || t == 0xF || t == 0xA;
    const bool nullPen = s_->pen.style == PS_NULL;
    const bool thin = !nullPen && s_->solidLineArea(true, lineArea);
    const bool wide = !nullPen && !thin && idempotent && s_->widePenArea(lineArea);
    if ((nullPen && s_->visibleRect(lineArea)) || thin || wide) {
      s_->polyPoints.clear();
      s_->polyCounts.clear();
      size_t from = 0;
      for (size_t i = 0; i < polygons; ++i) {
        for (size_t k = from; k < from + size_t(counts[i]); ++k) {
          const raster::Point64 d = s_->toDevice64(points[k]);
          s_->polyPoints.push_back({double(d.x), double(d.y)});
        }
        s_->polyCounts.push_back(size_t(counts[i]));
        from += size_t(counts[i]);
      }
      s_->paintPolygonsDirect(lineArea);
      if (nullPen) return true;
      std::vector<raster::Point64>& path = s_->devicePath;
      from = 0;
      for (size_t i = 0; i < polygons; ++i) {
        path.clear();
        for (size_t k = from; k < from + size_t(counts[i]); ++k) path.push_back(s_->toDevice64(points[k]));
        from += size_t(counts[i]);
        if (thin) s_->drawSolidLine(path, true, lineArea);
        else s_->paintWidePen(path, true, lineArea);
      }
      return true;
    }
  }
  std::vector<std::vector<PointD>> polys;
  Region outline, gaps;
  size_t at = 0;
  if (s_->solidLineArea(true, lineArea)) {
    // The pen paints over the brush whatever lies below: the interior is
    // filled whole and the outlines drawn on it.
    std::vector<std::vector<raster::Point64>> paths(polygons);
    for (size_t i = 0; i < polygons; ++i) {
      std::vector<PointD> poly;
      for (size_t k = at; k < at + size_t(counts[i]); ++k) {
        paths[i].push_back(s_->toDevice64(points[k]));
        poly.push_back({double(paths[i].back().x), double(paths[i].back().y)});
      }
      at += size_t(counts[i]);
      polys.push_back(std::move(poly));
    }
    Rect b = s_->bounds();
    s_->paintBrush(raster::scanPolygons(polys, s_->polyFillMode, b.top, b.bottom));
    for (const auto& path : paths) s_->drawSolidLine(path, true, lineArea);
    return true;
  }
  for (size_t i = 0; i < polygons; ++i) {
    std::vector<raster::Point64> path;
    std::vector<PointD> poly;
    for (size_t k = at; k < at + size_t(counts[i]); ++k) {
      path.push_back(s_->toDevice64(points[k]));
      poly.push_back({double(path.back().x), double(path.back().y)});
    }
    at += size_t(counts[i]);
    polys.push_back(std::move(poly));
    Region on, gap;
    s_->penPixels(path, true, on, gap);
    outline.combine(outline, on, RGN_OR);
    gaps.combine(gaps, gap, RGN_OR);
  }
  Rect b = s_->bounds();
  Region interior = raster::scanPolygons(polys, s_->polyFillMode, b.top, b.bottom);
  interior.combine(interior, outline, RGN_DIFF);
  interior.combine(interior, gaps, RGN_DIFF);
  s_->paintBrush(interior);
  s_->paintPen(outline, gaps);
  return true;
}

// ---- rectangles, ellipses, rounded rectangles ----

// Draws a box shape: the interior with the brush, the outline with the pen.
// A one-pixel pen follows the pixels just inside the box's right and bottom
// edges; a wider solid pen is centred there, an inside-frame pen stays inside.
bool DC::State::drawBox(const Rect& logical, double rx, double ry, bool rounded) {
  if (bitmap.empty()) return false;
  // Exact device edges (the viewport origin may carry them past 32 bits).
  Rect n = normalized(logical);
  raster::Point64 lt = toDevice64({n.left, n.top}), rb = toDevice64({n.right, n.bottom});
  double l = double(lt.x), t = double(lt.y), rt = double(rb.x), b = double(rb.y);
  // Only the target's rows are scanned, and one more on each side so that a
  // one-pixel outline is found right up to the target's edges.
  Rect target = bounds();
  int32_t rowsFrom = target.top - 1, rowsTo = target.bottom + 1;
  // Solid and null pens (a wide pen is always solid) under a visible area of
  // one rectangle paint row by row.
  if (raster::fastPaths && (pen.style == PS_NULL || pen.width > 1 || stylePattern(pen.style).empty()) &&
      drawBoxRows(l, t, rt, b, rx, ry, rounded, rowsFrom, rowsTo))
    return true;
  if (pen.style == PS_NULL) {
    // With no pen the filled area is one pixel smaller.
    double sx = rounded ? std::max(0.0, rx - 0.5) : 0, sy = rounded ? std::max(0.0, ry - 0.5) : 0;
    paintBrush(raster::scanRoundedBox(l, t, rt - 1, b - 1, sx, sy, rowsFrom, rowsTo));
    return true;
  }
  int32_t w = std::max(pen.width, 1);
  std::vector<int> pattern = stylePattern(pen.style);
  if (w == 1 && !pattern.empty() && !rounded) {
    // A styled frame follows the box's outline pixel by pixel.
    std::vector<raster::Point64> path = {{lt.x, lt.y}, {rb.x - 1, lt.y}, {rb.x - 1, rb.y - 1}, {lt.x, rb.y - 1}};
    Region on, gaps;
    penPixels(path, true, on, gaps);
    Region inside = raster::scanRoundedBox(l + 1, t + 1, rt - 1, b - 1, 0, 0, rowsFrom, rowsTo);
    paintBrush(inside);
    paintPen(on, gaps);
    return true;
  }
  double grow = pen.style == PS_INSIDEFRAME ? 0.0 : 0.5 - w / 2.0;
  double ox0 = l + grow, oy0 = t + grow, ox1 = rt - grow, oy1 = b - grow;
  double orx = rounded ? std::max(0.0, rx - grow) : 0, ory = rounded ? std::max(0.0, ry - grow) : 0;
  // A styled rounded outline orders its pixels by angle all round, so it
  // needs all its rows.
  bool styledRound = w == 1 && !pattern.empty();
  if (styledRound) {
    rowsFrom = -raster::kRegionLimit;
    rowsTo = raster::kRegionLimit;
  }
  Region outer = raster::scanRoundedBox(ox0, oy0, ox1, oy1, orx, ory, rowsFrom, rowsTo);
  Region ring, inner;
  if (w == 1) {
    // The one-pixel outline is the shape's border pixels: those with a side
    // outside the shape. It is 8-connected, where the difference of the
    // shape and a shape one pixel smaller leaves gaps on flat curves.
    raster::splitBorder(outer, ring, inner);
  } else {
    inner = raster::scanRoundedBox(ox0 + w, oy0 + w, ox1 - w, oy1 - w, std::max(0.0, orx - w),
                                   std::max(0.0, ory - w), rowsFrom, rowsTo);
    ring.combine(outer, inner, RGN_DIFF);
  }
  paintBrush(inner);
  if (!styledRound) {
    paintPen(ring, Region());
    return true;
  }
  // A styled pen around a rounded outline: its pixels in order of angle.
  std::vector<std::pair<double, Point>> order;
  double cx = (ox0 + ox1) / 2, cy = (oy0 + oy1) / 2;
  for (const Rect& rc : ring.rects())
    for (int32_t y = rc.top; y < rc.bottom; ++y)
      for (int32_t x = rc.left; x < rc.right; ++x)
        order.push_back({std::atan2(y + 0.5 - cy, x + 0.5 - cx), {x, y}});
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Point> onPixels, gapPixels;
  size_t index = 0;
  int left = pattern[0];
  for (const auto& [angle, p] : order) {
    (index % 2 == 0 ? onPixels : gapPixels).push_back(p);
    if (--left == 0) {
      index = (index + 1) % pattern.size();
      left = pattern[index];
    }
  }
  paintPen(raster::regionFromPixels(std::move(onPixels)), raster::regionFromPixels(std::move(gapPixels)));
  return true;
}

bool DC::rectangle(const Rect& r) { return s_->drawBox(r, 0, 0, false); }

bool DC::ellipse(const Rect& r) {
  Rect n = normalized(r);
  return s_->drawBox(r, (double(n.right) - n.left) / 2.0, (double(n.bottom) - n.top) / 2.0, true);
}

bool DC::roundRect(const Rect& r, int32_t ellipseWidth, int32_t ellipseHeight) {
  return s_->drawBox(r, std::abs(ellipseWidth) / 2.0, std::abs(ellipseHeight) / 2.0, true);
}

bool DC::fillRect(const Rect& r, const Brush& brush) {
  if (s_->bitmap.empty()) return false;
  Region area(offset(normalized(r), s_->viewport.x, s_->viewport.y));
  Region scratch;
  raster::fillRegion(s_->bitmap, s_->clipped(area, scratch), s_->brushPattern(brush), rop2Table(R2_COPYPEN));
  return true;
}

bool DC::frameRect(const Rect& r, const Brush& brush) {
  if (s_->bitmap.empty()) return false;
  Rect d = offset(normalized(r), s_->viewport.x, s_->viewport.y);
  if (d.empty()) return true;
  Region frame(d), inner(Rect{d.left + 1, d.top + 1, d.right - 1, d.bottom - 1});
  frame.combine(frame, inner, RGN_DIFF);
  Region scratch;
  raster::fillRegion(s_->bitmap, s_->clipped(frame, scratch), s_->brushPattern(brush), rop2Table(R2_COPYPEN));
  return true;
}

bool DC::invertRect(const Rect& r) { return patBlt(r, DSTINVERT); }

bool DC::fillRegion(const Region& region, const Brush& brush) {
  if (s_->bitmap.empty()) return false;
  Region d = region;
  d.offset(s_->viewport.x, s_->viewport.y);
  Region scratch;
  raster::fillRegion(s_->bitmap, s_->clipped(d, scratch), s_->brushPattern(brush), rop2Table(R2_COPYPEN));
  return true;
}

bool DC::paintRegion(const Region& region) {
  if (s_->bitmap.empty()) return false;
  Region d = region;
  d.offset(s_->viewport.x, s_->viewport.y);
  s_->paintBrush(d);
  return true;
}

bool DC::invertRegion(const Region& region) {
  if (s_->bitmap.empty()) return false;
  Region d = region;
  d.offset(s_->viewport.x, s_->viewport.y);
  Region scratch;
  raster::fillRegion(s_->bitmap, s_->clipped(d, scratch), raster::Pattern::solidValue(0), rop2Table(R2_NOT));
  return true;
}

Color DC::setPixel(Point p, Color c) {
  Point d = s_->toDevice(p);
  if (s_->bitmap.empty() || !s_->visible().contains(d)) return 0xFFFFFFFFu;
  s_->bitmap.setPixelValue(d.x, d.y, s_->deviceValue(c));
  s_->touch({d.x, d.y, d.x + 1, d.y + 1});
  return s_->bitmap.pixel(d.x, d.y);
}

Color DC::getPixel(Point p) const {
  Point d = s_->toDevice(p);
  if (s_->bitmap.empty() || !s_->visible().contains(d)) return 0xFFFFFFFFu;
  return s_->bitmap.pixel(d.x, d.y);
}

// ---- information ----

int DC::caps(int index) const {
  if (s_->printer) {
    const PrinterCaps& p = s_->printerCaps;
    switch (index) {
      case TECHNOLOGY: return DT_RASPRINTER;
      case LOGPIXELSX: return p.dotsPerInchX;
      case LOGPIXELSY: return p.dotsPerInchY;
      case HORZRES: return p.printableWidth;
      case VERTRES: return p.printableHeight;
      case HORZSIZE: return p.dotsPerInchX > 0 ? int(int64_t(p.printableWidth) * 254 / (p.dotsPerInchX * 10)) : 0;
      case VERTSIZE: return p.dotsPerInchY > 0 ? int(int64_t(p.printableHeight) * 254 / (p.dotsPerInchY * 10)) : 0;
      case PHYSICALWIDTH: return p.paperWidth;
      case PHYSICALHEIGHT: return p.paperHeight;
      case PHYSICALOFFSETX: return p.offsetX;
      case PHYSICALOFFSETY: return p.offsetY;
      default: break;
    }
  }
  Size screen = screenSize();
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZSIZE: return screen.cx * 254 / 960;  // millimetres at 96 dots per inch
    case VERTSIZE: return screen.cy * 254 / 960;
    case HORZRES:
    case DESKTOPHORZRES: return screen.cx;
    case VERTRES:
    case DESKTOPVERTRES: return screen.cy;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    // A monochrome bitmap is a two-colour device.
    case NUMCOLORS: return !s_->bitmap.empty() && s_->bitmap.bpp() == 1 ? 2 : -1;
    case ASPECTX:
    case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case RASTERCAPS:
      return int(RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB);
    case CURVECAPS:
    case LINECAPS:
    case POLYGONALCAPS: return 0xFF;
    case CLIPCAPS: return 1;
    case TEXTCAPS: return 0x7E07;
    default: return 0;
  }
}

Color DC::nearestColor(Color c) const {
  if (s_->bitmap.empty()) return s_->resolve(c);
  uint32_t v = s_->deviceValue(c);
  if (s_->bitmap.bpp() >= 24) return rgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
  const RgbQuad& q = s_->bitmap.colorTable()[v];
  return rgb(q.red, q.green, q.blue);
}

namespace testing {

Rect takeDrawnBounds(DC& dc) { return std::exchange(DCAccess::state(dc).touched, Rect{}); }

}  // namespace testing

}  // namespace plat
