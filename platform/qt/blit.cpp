// Bit-block and stretch transfers with ternary raster operations: our own
// blitter, because every operation needs the pattern operand beside source
// and destination.
#include "platform/gfx.h"

#include "dcstate.h"
#include "raster.h"
#include "platform/constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace plat {

namespace {

// Maps raw pixel values of a source bitmap to pixel values of the target.
class SourceConverter {
 public:
  SourceConverter(const Bitmap& src, const DC::State& target) : srcBpp_(src.bpp()), targetBpp_(target.bitmap.bpp()) {
    const Bitmap& dst = target.bitmap;
    monoTarget_ = dst.isMonoDevice();
    bk_ = target.resolve(target.bkColor);
    if (srcBpp_ <= 8) {
      size_t n = size_t(1) << srcBpp_;
      lut_.resize(n);
      if (src.isMonoDevice()) {
        // A monochrome device bitmap: 0 is the text colour, 1 the background.
        if (targetBpp_ == 1 && monoTarget_) {
          lut_ = {0, 1};
        } else {
          lut_[0] = target.deviceValue(target.textColor);
          lut_[1] = target.deviceValue(target.bkColor);
        }
      } else {
        const auto& table = src.colorTable();
        for (size_t i = 0; i < n; ++i) lut_[i] = fromRgb(rgb(table[i].red, table[i].green, table[i].blue), target);
      }
    } else {
      identity_ = targetBpp_ >= 24;
      mapper_ = std::make_unique<raster::ColorMapper>(dst.colorTable(), targetBpp_);
    }
  }

  uint32_t operator()(uint32_t v) const {
    if (srcBpp_ <= 8) return lut_[v];
    if (identity_) return v;
    Color c = rgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
    if (monoTarget_) return c == bk_ ? 1 : 0;
    auto it = cache_.find(v);
    if (it != cache_.end()) return it->second;
    uint32_t mapped = mapper_->map(c);
    if (cache_.size() < 4096) cache_[v] = mapped;
    return mapped;
  }

  bool identity() const { return identity_; }

 private:
  uint32_t fromRgb(Color c, const DC::State& target) const {
    if (monoTarget_) return c == bk_ ? 1 : 0;
    return raster::ColorMapper(target.bitmap.colorTable(), targetBpp_).map(c);
  }

  int srcBpp_;
  int targetBpp_;
  bool monoTarget_ = false;
  bool identity_ = false;
  Color bk_ = 0;
  std::vector<uint32_t> lut_;
  std::unique_ptr<raster::ColorMapper> mapper_;
  mutable std::unordered_map<uint32_t, uint32_t> cache_;
};

// One axis of a transfer: destination pixel i (0-based within the
// destination rectangle) takes source pixels [first(i), last(i)).
struct AxisMap {
  int32_t dstStart = 0, dstLength = 0;  // dstLength > 0
  int32_t srcStart = 0, srcLength = 0;  // srcLength > 0
  bool mirror = false;

  static AxisMap make(int32_t dst, int32_t dstLen, int32_t src, int32_t srcLen) {
    AxisMap a;
    a.mirror = (dstLen < 0) != (srcLen < 0);
    a.dstStart = dstLen < 0 ? dst + dstLen : dst;
    a.dstLength = std::abs(dstLen);
    a.srcStart = srcLen < 0 ? src + srcLen : src;
    a.srcLength = std::abs(srcLen);
    return a;
  }
  int32_t index(int32_t i) const { return mirror ? dstLength - 1 - i : i; }
  // The sampled source pixel: the one under the destination pixel's centre.
  int32_t sample(int32_t i) const {
    int64_t k = index(i);
    return srcStart + int32_t(((2 * k + 1) * srcLength) / (2 * int64_t(dstLength)));
  }
  int32_t first(int32_t i) const { return srcStart + int32_t(int64_t(index(i)) * srcLength / dstLength); }
  int32_t last(int32_t i) const {
    int32_t l = srcStart + int32_t((int64_t(index(i)) + 1) * srcLength / dstLength);
    return std::max(l, first(i) + 1);
  }
  bool shrinks() const { return srcLength > dstLength; }
};

// Runs a transfer into the device rectangle covered by xs and ys.
// source(x, y, value) answers whether the destination pixel has a source
// pixel and stores its target value.
template <typename Source>
void transfer(DC::State& st, const AxisMap& xs, const AxisMap& ys, uint32_t rop3, Source&& source) {
  Rect dst{xs.dstStart, ys.dstStart, xs.dstStart + xs.dstLength, ys.dstStart + ys.dstLength};
  Region whole(dst), scratch;
  const Region& area = st.clipped(whole, scratch);
  uint8_t table = rop3Table(rop3);
  raster::Rop3 rop(table);
  bool usesPattern = raster::ropUsesPattern(table);
  raster::Pattern pattern = usesPattern ? st.brushPattern(st.brush) : raster::Pattern::solidValue(0);
  if (pattern.none) pattern = raster::Pattern::solidValue(0);
  const Bitmap& target = st.bitmap;
  int bpp = target.bpp();
  uint32_t mask = raster::valueMask(bpp);
  for (const Rect& r : area.rects())
    for (int32_t y = r.top; y < r.bottom; ++y) {
      uint8_t* row = target.row(y);
      for (int32_t x = r.left; x < r.right; ++x) {
        uint32_t s = 0;
        if (!source(x - dst.left, y - dst.top, s)) continue;
        uint32_t d = raster::readPixel(row, x, bpp);
        raster::writePixel(row, x, bpp, rop(pattern.at(x, y), s, d) & mask);
      }
    }
}

bool validRop3(uint32_t rop3) { return (rop3 & 0xFF000000u) == 0; }

}  // namespace

bool DC::patBlt(const Rect& r, uint32_t rop3) {
  if (s_->bitmap.empty() || !validRop3(rop3)) return false;
  Rect d = offset(r, s_->viewport.x, s_->viewport.y);
  AxisMap xs = AxisMap::make(d.left, d.width(), 0, 1), ys = AxisMap::make(d.top, d.height(), 0, 1);
  if (xs.dstLength == 0 || ys.dstLength == 0) return true;
  transfer(*s_, xs, ys, rop3, [](int32_t, int32_t, uint32_t& s) {
    s = 0;
    return true;
  });
  return true;
}

bool DC::bitBlt(const Rect& dst, const DC* src, Point srcOrigin, uint32_t rop3) {
  Rect d = normalized(dst);
  return stretchBlt(d, src, {srcOrigin.x, srcOrigin.y, srcOrigin.x + d.width(), srcOrigin.y + d.height()}, rop3);
}

namespace {

// Copies the part of a bitmap that a transfer reads, when source and target
// are one bitmap, so that overlapping transfers read the old pixels.
Bitmap sourceFor(const Bitmap& source, const Bitmap& target) {
  return source.sameAs(target) ? source.clone() : source;
}

// A transfer that takes one source pixel per destination pixel (unscaled,
// or the pixel under the centre when scaling), row by row: the columns are
// sampled once, and each source row is read and converted once into a row
// of target values, which every destination row sampling it then combines
// with the pattern and the destination. Same pixels as transfer().
void sampledTransfer(DC::State& st, const AxisMap& xs, const AxisMap& ys, bool unscaled, uint8_t table,
                     const Bitmap& src, const SourceConverter& convert) {
  Rect dst{xs.dstStart, ys.dstStart, xs.dstStart + xs.dstLength, ys.dstStart + ys.dstLength};
  Region whole(dst), scratch;
  const Region& area = st.clipped(whole, scratch);
  if (area.empty()) return;
  const Rect box = area.box();
  const int32_t sw = src.width(), sh = src.height(), sbpp = src.bpp();
  // Source columns of the destination columns the area covers (-1: none).
  std::vector<int32_t> columns(size_t(box.right - box.left));
  for (int32_t x = box.left; x < box.right; ++x) {
    int32_t i = x - dst.left, sx = unscaled ? xs.srcStart + i : xs.sample(i);
    columns[size_t(x - box.left)] = sx < 0 || sx >= sw ? -1 : sx;
  }
  std::vector<uint32_t> values(columns.size());
  int32_t valuesRow = -1;
  raster::Rop3 rop(table);
  raster::Pattern pattern = raster::ropUsesPattern(table) ? st.brushPattern(st.brush) : raster::Pattern::solidValue(0);
  if (pattern.none) pattern = raster::Pattern::solidValue(0);
  const Bitmap& target = st.bitmap;
  const int bpp = target.bpp();
  const uint32_t mask = raster::valueMask(bpp);
  const bool copy32 = table == 0xCC && bpp == 32;
  // With every column inside the source, a plain copy's row is the row of
  // values itself (opaque): one block copy a clip rectangle.
  const bool allColumns = std::find(columns.begin(), columns.end(), -1) == columns.end();
  const uint32_t opaque = copy32 ? 0xFF000000u : 0u;
  const std::vector<Rect>& rects = area.rects();
  uint32_t tileRow[8];
  for (size_t first = 0; first < rects.size();) {
    size_t last = first;
    while (last < rects.size() && rects[last].top == rects[first].top) ++last;
    for (int32_t y = rects[first].top; y < rects[first].bottom; ++y) {
      int32_t j = y - dst.top, sy = unscaled ? ys.srcStart + j : ys.sample(j);
      if (sy < 0 || sy >= sh) continue;
      if (sy != valuesRow) {
        const uint8_t* from = src.row(sy);
        if (sbpp == 32 && convert.identity()) {
          const uint32_t* words = reinterpret_cast<const uint32_t*>(from);
          for (size_t k = 0; k < columns.size(); ++k)
            if (columns[k] >= 0) values[k] = (words[columns[k]] & 0x00FFFFFFu) | opaque;
        } else {
          for (size_t k = 0; k < columns.size(); ++k)
            if (columns[k] >= 0) values[k] = convert(raster::readPixel(from, columns[k], sbpp)) | opaque;
        }
        valuesRow = sy;
      }
      uint8_t* row = target.row(y);
      if (!copy32)
        for (int32_t k = 0; k < 8; ++k) tileRow[(box.left + k - pattern.originX) & 7] = pattern.at(box.left + k, y);
      for (size_t r = first; r < last; ++r) {
        const int32_t x0 = rects[r].left, x1 = rects[r].right;
        if (copy32) {
          uint32_t* words = reinterpret_cast<uint32_t*>(row);
          if (allColumns) {
            std::memcpy(words + x0, values.data() + (x0 - box.left), size_t(x1 - x0) * 4);
            continue;
          }
          for (int32_t x = x0; x < x1; ++x) {
            size_t k = size_t(x - box.left);
            if (columns[k] >= 0) words[x] = values[k];
          }
          continue;
        }
        for (int32_t x = x0; x < x1; ++x) {
          size_t k = size_t(x - box.left);
          if (columns[k] < 0) continue;
          uint32_t d = raster::readPixel(row, x, bpp);
          raster::writePixel(row, x, bpp, rop(tileRow[(x - pattern.originX) & 7], values[k], d) & mask);
        }
      }
    }
    first = last;
  }
}

bool stretchFrom(DC::State& st, const Rect& dstLogical, const Bitmap& srcBitmap, Rect srcDevice, uint32_t rop3) {
  if (st.bitmap.empty() || !validRop3(rop3)) return false;
  Rect d = offset(dstLogical, st.viewport.x, st.viewport.y);
  uint8_t table = rop3Table(rop3);
  if (!raster::ropUsesSource(table)) {
    AxisMap xs = AxisMap::make(d.left, d.width(), 0, 1), ys = AxisMap::make(d.top, d.height(), 0, 1);
    if (xs.dstLength && ys.dstLength)
      transfer(st, xs, ys, rop3, [](int32_t, int32_t, uint32_t& s) {
        s = 0;
        return true;
      });
    return true;
  }
  if (srcBitmap.empty()) return false;
  AxisMap xs = AxisMap::make(d.left, d.width(), srcDevice.left, srcDevice.width());
  AxisMap ys = AxisMap::make(d.top, d.height(), srcDevice.top, srcDevice.height());
  if (!xs.dstLength || !ys.dstLength || !xs.srcLength || !ys.srcLength) return true;
  Bitmap src = sourceFor(srcBitmap, st.bitmap);
  SourceConverter convert(src, st);
  int32_t sw = src.width(), sh = src.height();
  int sbpp = src.bpp();
  bool combine = (st.stretchMode == BLACKONWHITE || st.stretchMode == WHITEONBLACK) && (xs.shrinks() || ys.shrinks());
  bool unscaled = xs.dstLength == xs.srcLength && ys.dstLength == ys.srcLength && !xs.mirror && !ys.mirror;

  // Between 32-bit bitmaps without scaling: word by word, and a source copy
  // row by row.
  if (unscaled && sbpp == 32 && st.bitmap.bpp() == 32) {
    Region whole(Rect{xs.dstStart, ys.dstStart, xs.dstStart + xs.dstLength, ys.dstStart + ys.dstLength}), scratch;
    const Region& area = st.clipped(whole, scratch);
    raster::Rop3 rop(table);
    raster::Pattern pattern = raster::ropUsesPattern(table) ? st.brushPattern(st.brush) : raster::Pattern::solidValue(0);
    if (pattern.none) pattern = raster::Pattern::solidValue(0);
    uint32_t rowPattern[8];
    for (const Rect& r : area.rects())
      for (int32_t y = r.top; y < r.bottom; ++y) {
        int32_t sy = ys.srcStart + (y - ys.dstStart);
        if (sy < 0 || sy >= sh) continue;
        int32_t x0 = std::max(r.left, xs.dstStart - xs.srcStart);
        int32_t x1 = std::min(r.right, xs.dstStart - xs.srcStart + sw);
        if (x1 <= x0) continue;
        uint32_t* d = reinterpret_cast<uint32_t*>(st.bitmap.row(y));
        const uint32_t* s = reinterpret_cast<const uint32_t*>(src.row(sy)) + (xs.srcStart - xs.dstStart);
        if (table == 0xCC) {
          std::memcpy(d + x0, s + x0, size_t(x1 - x0) * 4);
          continue;
        }
        for (int k = 0; k < 8; ++k) rowPattern[(x0 + k - pattern.originX) & 7] = pattern.at(x0 + k, y);
        for (int32_t x = x0; x < x1; ++x) d[x] = rop(rowPattern[(x - pattern.originX) & 7], s[x], d[x]) | 0xFF000000u;
      }
    return true;
  }

  if (raster::fastPaths && !combine) {
    sampledTransfer(st, xs, ys, unscaled, table, src, convert);
    return true;
  }

  bool andMode = st.stretchMode == BLACKONWHITE;
  transfer(st, xs, ys, rop3, [&](int32_t i, int32_t j, uint32_t& s) {
    if (!combine) {
      int32_t sx = unscaled ? xs.srcStart + i : xs.sample(i);
      int32_t sy = unscaled ? ys.srcStart + j : ys.sample(j);
      if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) return false;
      s = convert(raster::readPixel(src.row(sy), sx, sbpp));
      return true;
    }
    int32_t x0 = std::max(xs.first(i), 0), x1 = std::min(xs.last(i), sw);
    int32_t y0 = std::max(ys.first(j), 0), y1 = std::min(ys.last(j), sh);
    if (x1 <= x0 || y1 <= y0) return false;
    uint32_t acc = andMode ? ~0u : 0u;
    for (int32_t sy = y0; sy < y1; ++sy)
      for (int32_t sx = x0; sx < x1; ++sx) {
        uint32_t v = convert(raster::readPixel(src.row(sy), sx, sbpp));
        acc = andMode ? (acc & v) : (acc | v);
      }
    s = acc;
    return true;
  });
  return true;
}

}  // namespace

bool DC::stretchBlt(const Rect& dst, const DC* src, const Rect& srcRect, uint32_t rop3) {
  Rect srcDevice{};
  Bitmap bitmap;
  if (src) {
    srcDevice = offset(srcRect, src->s_->viewport.x, src->s_->viewport.y);
    bitmap = src->s_->bitmap;
  }
  return stretchFrom(*s_, dst, bitmap, srcDevice, rop3);
}

bool DC::stretchDib(const Rect& dst, const Bitmap& dib, const Rect& srcRect, uint32_t rop3) {
  if (dib.empty()) return false;
  // A DIB's monochrome pixels take its colour table, not the text colours.
  Bitmap source = dib.isMonoDevice() ? dib.convert(1, true, {{0, 0, 0, 0}, {255, 255, 255, 0}}) : dib;
  return stretchFrom(*s_, dst, source, srcRect, rop3);
}

bool DC::transformDib(const AffineMap& m, const Bitmap& dib) {
  State& st = *s_;
  if (dib.empty() || st.bitmap.empty()) return false;
  const double det = m.a * m.d - m.b * m.c;
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f, det})
    if (!std::isfinite(v)) return false;
  if (std::abs(det) < 1e-12) return false;
  const int32_t sw = dib.width(), sh = dib.height();
  // The device box of the DIB's four corners, clipped to the target.
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (auto [u, v] : {std::pair<double, double>{0, 0}, {double(sw), 0}, {0, double(sh)}, {double(sw), double(sh)}}) {
    const double x = m.a * u + m.c * v + m.e + st.viewport.x, y = m.b * u + m.d * v + m.f + st.viewport.y;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  const Rect target = st.bounds();
  const auto clampTo = [](double v, int32_t lo, int32_t hi) {
    return int32_t(std::clamp(v, double(lo), double(hi)));
  };
  const Rect box{clampTo(std::floor(x0), target.left, target.right), clampTo(std::floor(y0), target.top, target.bottom),
                 clampTo(std::ceil(x1), target.left, target.right), clampTo(std::ceil(y1), target.top, target.bottom)};
  if (box.left >= box.right || box.top >= box.bottom) return true;
  const Bitmap src = dib.isMonoDevice() ? dib.convert(1, true, {{0, 0, 0, 0}, {255, 255, 255, 0}}) : sourceFor(dib, st.bitmap);
  SourceConverter convert(src, st);
  const int sbpp = src.bpp();
  // The inverse map, from a device pixel's centre to the DIB.
  const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
  const double ex = m.e + st.viewport.x, fy = m.f + st.viewport.y;
  const AxisMap xs = AxisMap::make(box.left, box.width(), 0, 1), ys = AxisMap::make(box.top, box.height(), 0, 1);
  transfer(st, xs, ys, SRCCOPY, [&](int32_t i, int32_t j, uint32_t& s) {
    const double px = box.left + i + 0.5 - ex, py = box.top + j + 0.5 - fy;
    const double u = std::floor(ia * px + ic * py), v = std::floor(ib * px + id * py);
    if (u < 0 || v < 0 || u >= sw || v >= sh) return false;
    s = convert(raster::readPixel(src.row(int32_t(v)), int32_t(u), sbpp));
    return true;
  });
  return true;
}

Bitmap DC::toDib(int bpp, const Palette* palette) const {
  if (s_->bitmap.empty()) return {};
  std::vector<RgbQuad> colors;
  if (palette && bpp <= 8)
    for (const PaletteEntry& e : palette->entries()) colors.push_back({e.blue, e.green, e.red, 0});
  return s_->bitmap.convert(bpp, true, std::move(colors));
}

// ---- ScrollDC ----

namespace {

// Copies the pixels of one row segment [x0, x1) of row y from (x0 - dx,
// y - dy): whole bytes move with memmove, smaller pixels through a buffer.
void copyRowSpan(const Bitmap& b, int32_t y, int32_t x0, int32_t x1, int32_t dx, int32_t dy,
                 std::vector<uint32_t>& buffer) {
  int bpp = b.bpp();
  const uint8_t* src = b.row(y - dy);
  uint8_t* dst = b.row(y);
  if (bpp >= 8) {
    size_t bytes = size_t(bpp / 8);
    std::memmove(dst + size_t(x0) * bytes, src + size_t(x0 - dx) * bytes, size_t(x1 - x0) * bytes);
    return;
  }
  buffer.resize(size_t(x1 - x0));
  for (int32_t x = x0; x < x1; ++x) buffer[size_t(x - x0)] = raster::readPixel(src, x - dx, bpp);
  for (int32_t x = x0; x < x1; ++x) raster::writePixel(dst, x, bpp, buffer[size_t(x - x0)]);
}

}  // namespace

bool DC::scroll(int32_t dx, int32_t dy, const Rect* scrollRect, const Rect* clipRect, Region* exposed,
                Rect* exposedBox) {
  State& st = *s_;
  if (st.bitmap.empty()) return false;
  Point vp = st.viewport;
  Rect bounds = st.bounds();
  Rect src = scrollRect ? intersect(offset(normalized(*scrollRect), vp.x, vp.y), bounds) : bounds;
  Rect clip = clipRect ? intersect(offset(normalized(*clipRect), vp.x, vp.y), bounds) : bounds;
  Region visible = st.visible();
  // The pixels that move, and where they land.
  Region moving(src);
  moving.combine(moving, visible, RGN_AND);
  Region landing = moving;
  landing.offset(dx, dy);
  Region allowed(clip);
  allowed.combine(allowed, visible, RGN_AND);
  landing.combine(landing, allowed, RGN_AND);
  // Rows are copied in the order that reads every source row before it is
  // overwritten; all spans of a row are read before any is written.
  const std::vector<Rect>& rects = landing.rects();
  std::vector<uint32_t> buffer;
  std::vector<std::pair<int32_t, int32_t>> spans;
  auto copyRow = [&](int32_t y) {
    spans.clear();
    for (const Rect& r : rects)
      if (y >= r.top && y < r.bottom) spans.push_back({r.left, r.right});
    if (spans.size() == 1 || dx == 0) {
      for (auto [x0, x1] : spans) copyRowSpan(st.bitmap, y, x0, x1, dx, dy, buffer);
      return;
    }
    // Several spans on one row that move sideways: read them all first.
    int bpp = st.bitmap.bpp();
    const uint8_t* from = st.bitmap.row(y - dy);
    buffer.clear();
    for (auto [x0, x1] : spans)
      for (int32_t x = x0; x < x1; ++x) buffer.push_back(raster::readPixel(from, x - dx, bpp));
    uint8_t* to = st.bitmap.row(y);
    size_t i = 0;
    for (auto [x0, x1] : spans)
      for (int32_t x = x0; x < x1; ++x) raster::writePixel(to, x, bpp, buffer[i++]);
  };
  if (!landing.empty()) {
    Rect box = landing.box();
    if (dy > 0)
      for (int32_t y = box.bottom - 1; y >= box.top; --y) copyRow(y);
    else
      for (int32_t y = box.top; y < box.bottom; ++y) copyRow(y);
    st.touch(box);
  }
  Region uncovered(intersect(src, clip));
  uncovered.combine(uncovered, visible, RGN_AND);
  uncovered.combine(uncovered, landing, RGN_DIFF);
  if (exposed) *exposed = uncovered;
  if (exposedBox) *exposedBox = offset(uncovered.box(), -vp.x, -vp.y);
  return true;
}

}  // namespace plat
