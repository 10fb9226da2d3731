// Text output on a drawing context.
#include "platform/font.h"
#include "platform/gfx.h"

#include "dcstate.h"
#include "fontdata.h"
#include "raster.h"

#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstring>
#include <array>
#include <cmath>
#include <map>

namespace plat {

namespace {

// Turns code-page text or glyph indices into pixels on the drawing context's bitmap, and measures
// text. An output call first gets its clip region from textOutputArea, which also fills the opaque
// rectangle, then builds parallel lists of glyphs, advances, offsets and turned flags and hands
// them to paintGlyphs. That method sets the baseline origin, fills the background, blends the
// glyphs and adds underline and strikeout. Left-to-right measuring uses the same decode step and
// font advances as drawing without dx, so the two agree. Images of unrotated, unslanted glyphs are
// kept in the font's tables between calls.
struct Char {
  uint32_t code;
  int bytes;
};

// The lead byte gives the length n, and 0x7F >> n masks off its length bits. For E2 82 AC, n is 3
// and the mask 0x0F, so c goes 0x2, 0x82, 0x20AC. Empty or cut-off input gives U+FFFD; otherwise
// the input must be well-formed UTF-8, as continuation bytes are taken as they come.
uint32_t firstCodePoint(const std::string& utf8) {
  if (utf8.empty()) return 0xFFFD;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  if (s[0] < 0x80) return s[0];
  int n = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : 2;
  if (int(utf8.size()) < n) return 0xFFFD;
  uint32_t c = s[0] & (0x7F >> n);
  for (int i = 1; i < n; ++i) c = (c << 6) | (s[i] & 0x3F);
  return c;
}

bool isDoubleByte(int cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

// The code-page text as characters: Unicode code points, or the bytes
// themselves for a symbol font.
std::vector<Char> decode(std::string_view text, bool symbol) {
  std::vector<Char> out;
  if (symbol) {
    for (unsigned char b : text) out.push_back({b, 1});
    return out;
  }
  int cp = codePage();
  if (!isDoubleByte(cp)) {
    // One table for each code page met so far, built with 256 conversions on first use and kept
    // after that. Keying by code page gives the right table even if codePage() changes between
    // calls.
    static std::map<int, std::array<uint32_t, 256>> tables;
    auto it = tables.find(cp);
    if (it == tables.end()) {
      std::array<uint32_t, 256> t{};
      for (int b = 0; b < 256; ++b) t[size_t(b)] = firstCodePoint(toUtf8(std::string(1, char(b))));
      it = tables.emplace(cp, t).first;
    }
    for (unsigned char b : text) out.push_back({it->second[b], 1});
    return out;
  }
  std::string name = "CP" + std::to_string(cp);
  for (size_t i = 0; i < text.size();) {
    std::string u;
    // A high byte is tried alone first and joined with the next one only if that gives nothing. In
    // code page 932, 0xB1 converts alone to U+FF71, while 0x82 does not, so 0x82 0xA0 is taken as
    // a pair and becomes U+3042 with a byte count of 2.
    if ((unsigned char)text[i] < 0x80 || !convertText(name, "UTF-8", text.substr(i, 1), u) || u.empty()) {
      if ((unsigned char)text[i] >= 0x80 && i + 1 < text.size() && convertText(name, "UTF-8", text.substr(i, 2), u) &&
          !u.empty()) {
        out.push_back({firstCodePoint(u), 2});
        i += 2;
        continue;
      }
      if ((unsigned char)text[i] < 0x80) u = std::string(1, text[i]);
    }
    // A byte that converts neither alone nor as a pair becomes U+FFFD and still uses up one byte.
    // The loop therefore moves on, and the byte counts add up to the text length, which the
    // indexing of dx relies on.
    out.push_back({u.empty() ? 0xFFFDu : firstCodePoint(u), 1});
    ++i;
  }
  return out;
}

// The area a text output may paint: the visible area, within the
// rectangle when the options clip to it. With ETO_OPAQUE the rectangle's
// visible part is first filled with the background colour.
Region textOutputArea(DC::State& st, uint32_t options, const Rect* rect) {
  Region visible = st.visible();
  if (rect && (options & ETO_CLIPPED))
    visible.combine(visible, Region(offset(normalized(*rect), st.viewport.x, st.viewport.y)), RGN_AND);
  // ETO_OPAQUE alone does not narrow the returned region, so glyphs may run past the filled
  // rectangle. Callers reach this before they look at the font or the text, so an empty text still
  // fills the rectangle.
  if (rect && (options & ETO_OPAQUE)) {
    Region box(offset(normalized(*rect), st.viewport.x, st.viewport.y));
    box.combine(box, st.visible(), RGN_AND);
    st.touch(box.box());
    raster::fillRegion(st.bitmap, box, raster::Pattern::solidValue(st.deviceValue(st.bkColor)),
                       rop2Table(R2_COPYPEN));
  }
  return visible;
}

}  // namespace

TextMetrics DC::textMetrics() const { return font().metrics(); }

// Right-to-left text is measured shaped as a whole, because joined letters and ligatures differ in
// width from single characters. Empty text keeps the font's height with width 0; only an empty
// font gives a zero size.
Size DC::textExtent(std::string_view text) const {
  const Font& f = font();
  if (f.empty()) return {};
  if (f.rightToLeft()) return {f.shapedWidth(text), f.metrics().height};
  int32_t width = 0;
  for (const Char& c : decode(text, f.data()->symbol)) width += f.data()->advance(f.data()->glyphIndex(c.code));
  return {width, f.metrics().height};
}

// The range includes both ends, so widths needs last - first + 1 entries, at most 65536. A code
// above 0xFF is split into lead and trail byte, 0x82A0 into 82 A0, and decoded like text; if that
// yields two characters, only the first one counts.
bool DC::charWidths(uint32_t first, uint32_t last, int32_t* widths) const {
  const Font& f = font();
  if (f.empty() || !widths || last < first || last - first > 0xFFFF) return false;
  for (uint32_t c = first; c <= last; ++c) {
    std::string bytes = c > 0xFF ? std::string{char(c >> 8), char(c & 0xFF)} : std::string(1, char(c));
    if (f.rightToLeft()) {
      widths[c - first] = f.shapedWidth(bytes);
      continue;
    }
    auto chars = decode(bytes, f.data()->symbol);
    widths[c - first] = chars.empty() ? 0 : f.data()->advance(f.data()->glyphIndex(chars[0].code));
  }
  return true;
}

bool DC::textOut(Point p, std::string_view text) { return extTextOut(p, 0, nullptr, text, nullptr); }

// dx holds one advance per byte, not per character, so a two-byte character takes the sum of its
// two entries. Without dx the font's own advances apply. The result is false only when there is no
// bitmap; an empty font or text returns true after the rectangle is filled.
bool DC::extTextOut(Point p, uint32_t options, const Rect* rect, std::string_view text, const int32_t* dx) {
  State& st = *s_;
  if (st.bitmap.empty()) return false;
  const Region visible = textOutputArea(st, options, rect);
  const Font& f = font();
  if (f.empty() || text.empty()) return true;
  Font::Data& fd = *f.data();
  // The glyphs in display order, each with its advance and its offset from
  // the pen (pixels, y up).
  std::vector<uint32_t> glyphs;
  std::vector<int32_t> advances;
  std::vector<std::pair<double, double>> offsets;
  // Stays empty for right-to-left text; paintGlyphs takes a missing entry as not turned.
  std::vector<bool> turned;  // drawn a quarter turn anticlockwise
  int32_t width = 0;
  if (f.rightToLeft()) {
    // Hebrew and Arabic: shaped, shown right to left; dx gives each
    // cluster's advance by the bytes it holds.
    const std::vector<ShapedGlyph> shaped = f.shape(text);
    // Shaped glyphs come in display order, so the end of a cluster cannot be read from its
    // neighbour in the list. In this sorted list it is the next greater start, or the end of the
    // text for the last cluster.
    std::vector<uint32_t> starts;  // the first byte of every cluster, ascending
    for (const ShapedGlyph& g : shaped) starts.push_back(g.cluster);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    double pen = 0;
    int32_t placed = 0;
    for (size_t i = 0; i < shaped.size(); ++i) {
      const ShapedGlyph& g = shaped[i];
      glyphs.push_back(g.glyph);
      offsets.emplace_back(g.xOffset, g.yOffset);
      int32_t a = 0;
      if (dx) {
        // The first glyph of a cluster takes the whole advance and the others get 0, so marks stay
        // on their base. With 3 bytes, clusters 2, 0, 0 in display order and dx 5, 6, 7, the
        // advances are 7, 11, 0 and the width is 18.
        if (i == 0 || shaped[i - 1].cluster != g.cluster) {
          const auto next = std::upper_bound(starts.begin(), starts.end(), g.cluster);
          const size_t end = next == starts.end() ? text.size() : size_t(*next);
          for (size_t k = g.cluster; k < end && k < text.size(); ++k) a += dx[k];
        }
      } else {
        // Rounding the running pen rather than each advance keeps the error from building up.
        // Three advances of 3.4 put the pen at 3.4, 6.8 and 10.2, which gives 3, 4 and 3 pixels.
        pen += g.advance;
        a = int32_t(std::lround(pen)) - placed;
      }
      placed += a;
      advances.push_back(a);
    }
    width = placed;
  } else {
    size_t byteIndex = 0;
    for (const Char& c : decode(text, fd.symbol)) {
      int32_t a = 0;
      if (dx) {
        for (int k = 0; k < c.bytes; ++k) a += dx[byteIndex + size_t(k)];
      } else {
        a = fd.advance(fd.glyphIndex(c.code));
      }
      byteIndex += size_t(c.bytes);
      glyphs.push_back(fd.glyphIndex(c.code));
      const bool turn = fd.vertical && c.bytes == 2;
      turned.push_back(turn);
      if (turn) {
        // The vertical variant turns a double-byte character a quarter
        // anticlockwise about the middle of its cell, so that it stands
        // upright in text that runs down the page.
        const double middle = (fd.tm.ascent - fd.tm.descent) / 2.0;
        // Moves the turned glyph back into its own cell. With ascent 14, descent 2 and advance 16,
        // middle is 6 and the offset (14, -2). The turn takes the cell to x -14..2 and y 0..16,
        // and the offset brings it back to x 0..16 and y -2..14.
        offsets.emplace_back(a / 2.0 + middle, middle - a / 2.0);
      } else {
        offsets.emplace_back(0.0, 0.0);
      }
      advances.push_back(a);
      width += a;
    }
  }
  return paintGlyphs(p, options, rect, visible, glyphs, advances, offsets, turned, width);
}

// Takes glyph indices instead of text, so dx has one entry per glyph here. As in extTextOut,
// having nothing to draw still counts as success once the rectangle is filled.
bool DC::glyphOut(Point p, uint32_t options, const Rect* rect, const uint32_t* glyphs, size_t count,
                  const int32_t* dx) {
  State& st = *s_;
  if (st.bitmap.empty()) return false;
  const Region visible = textOutputArea(st, options, rect);
  const Font& f = font();
  if (f.empty() || !f.data()->face || !glyphs || count == 0) return true;
  Font::Data& fd = *f.data();
  std::vector<uint32_t> list;
  std::vector<int32_t> advances;
  std::vector<std::pair<double, double>> offsets(count, {0.0, 0.0});
  std::vector<bool> turned(count, false);
  int32_t width = 0;
  for (size_t i = 0; i < count; ++i) {
    // An index the face does not have is replaced by glyph 0, the missing-glyph shape, so the list
    // keeps its length and stays in step with dx.
    const uint32_t g = glyphs[i] < uint32_t(fd.face->num_glyphs) ? glyphs[i] : 0;
    list.push_back(g);
    const int32_t a = dx ? dx[i] : fd.advance(g);
    advances.push_back(a);
    width += a;
  }
  return paintGlyphs(p, options, rect, visible, list, advances, offsets, turned, width);
}

// Paints glyphs of the selected font at the reference point: each glyph
// advances the pen by its entry of advances and sits at its offset from the
// pen (pixels, y up); a glyph whose entry of turned is set is drawn a quarter
// turn anticlockwise. Keeps the text alignment, the current position, the
// opaque background and the font's underline and strikeout.
bool DC::paintGlyphs(Point p, uint32_t options, const Rect* rect, const Region& visible,
                     const std::vector<uint32_t>& glyphs, const std::vector<int32_t>& advances,
                     const std::vector<std::pair<double, double>>& offsets, const std::vector<bool>& turned,
                     int32_t width) {
  State& st = *s_;
  const Font& f = font();
  Font::Data& fd = *f.data();
  uint32_t bk = st.deviceValue(st.bkColor);
  const TextMetrics& tm = fd.tm;
  // Escapement is in tenths of a degree, anticlockwise. At 900 the baseline vector is (0, -1), up
  // the page because device y grows downwards, and the vector across it is (1, 0), to the right.
  double angle = fd.lf.escapement / 10.0 * M_PI / 180.0;
  double ux = std::cos(angle), uy = -std::sin(angle);  // along the baseline (device, y down)
  double vx = -uy, vy = ux;                            // down, across the baseline
  Point ref = (st.textAlign & TA_UPDATECP) ? st.position : p;
  // TA_CENTER includes the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM. Each serves as the
  // mask of its field, and the result has to be compared for equality, not tested bit by bit.
  uint32_t horizontal = st.textAlign & TA_CENTER;
  double along = horizontal == TA_RIGHT ? -width : horizontal == TA_CENTER ? -width / 2.0 : 0;
  uint32_t vertical = st.textAlign & TA_BASELINE;
  // Moves the origin from the reference point to the baseline: down by the ascent for top
  // alignment, up by the descent for bottom alignment. From here on ox and oy lie on the baseline
  // at the start of the text.
  double across = vertical == TA_BASELINE ? 0 : vertical == TA_BOTTOM ? -tm.descent : tm.ascent;
  double ox = double(ref.x) + st.viewport.x + ux * along + vx * across;
  double oy = double(ref.y) + st.viewport.y + uy * along + vy * across;
  if (st.textAlign & TA_UPDATECP) {
    int32_t move = horizontal == TA_RIGHT ? -width : horizontal == TA_CENTER ? 0 : width;
    // The position moves along the rotated baseline, back by the width for right alignment and not
    // at all for centred text. The sums are made in 64 bits and saturated, so a far-off position
    // cannot wrap round.
    st.position = {saturate32(int64_t(ref.x) + std::llround(ux * move)), saturate32(int64_t(ref.y) + std::llround(uy * move))};
  }

  // A quadrilateral along the baseline: from a to b along it, from c to d across it.
  auto band = [&](double a, double b, double c, double d) {
    auto pt = [&](double s, double t) { return raster::PointD{ox + ux * s + vx * t, oy + uy * s + vy * t}; };
    std::vector<std::vector<raster::PointD>> quad = {{pt(a, c), pt(b, c), pt(b, d), pt(a, d)}};
    Rect target = st.bounds();
    Region r = raster::scanPolygons(quad, WINDING, target.top, target.bottom);
    r.combine(r, visible, RGN_AND);
    st.touch(r.box());
    return r;
  };
  // Skipped when textOutputArea has already filled the rectangle, so that the opaque rectangle
  // alone sets the background.
  if (st.bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE)))
    raster::fillRegion(st.bitmap, band(0, width, -tm.ascent, tm.descent), raster::Pattern::solidValue(bk),
                       rop2Table(R2_COPYPEN));

  uint32_t fore = st.deviceValue(st.textColor);
  Color foreRgb = st.resolve(st.textColor);
  int bpp = st.bitmap.bpp();
  // Blending works on 8-bit channels, so below 24 bits per pixel glyphs are drawn from one-bit
  // images.
  bool antialias = bpp >= 24 && fd.lf.quality != NONANTIALIASED_QUALITY;
  FT_Matrix m;
  double shear = fd.obliqueX ? 0.2 : 0.0;
  // Slant first, then rotation, in 16.16 fixed point where 65536 is 1. FreeType's y axis points
  // up, so the signs differ from ux and uy. With angle 0 and shear 0.2, xy is 13107, which moves a
  // point to the right by a fifth of its height.
  m.xx = FT_Fixed(std::lround(std::cos(angle) * 65536));
  m.xy = FT_Fixed(std::lround((std::cos(angle) * shear - std::sin(angle)) * 65536));
  m.yx = FT_Fixed(std::lround(std::sin(angle) * 65536));
  m.yy = FT_Fixed(std::lround((std::sin(angle) * shear + std::cos(angle)) * 65536));
  bool transformed = angle != 0 || shear != 0;
  Rect clipBox = visible.box();
  double pen = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    uint32_t glyph = glyphs[i];
    const auto [offX, offY] = offsets[i];
    // offY counts upwards while the vector across the baseline points down, hence the subtraction.
    double gx = ox + ux * (pen + offX) - vx * offY, gy = oy + uy * (pen + offX) - vy * offY;
    // The pen moves before the glyph is loaded, so a glyph that fails to load or render leaves a
    // gap and the later ones keep their places.
    pen += advances[i];
    int32_t baseX = int32_t(std::floor(gx + 0.5)), baseY = int32_t(std::floor(gy + 0.5));
    const bool quarterTurn = i < turned.size() && turned[i];
    // Upright glyphs are rendered once per font and kept; turned and
    // slanted ones each time.
    const bool keep = !quarterTurn && !transformed;
    // Bit 32 keeps the antialiased and the one-bit image of the same glyph apart.
    const uint64_t key = uint64_t(glyph) | (antialias ? uint64_t(1) << 32 : 0);
    const Font::Data::Tables::GlyphImage* image = nullptr;
    Font::Data::Tables::GlyphImage rendered;
    if (keep) {
      auto found = fd.tables->glyphImages.find(key);
      if (found != fd.tables->glyphImages.end()) image = &found->second;
    }
    if (!image) {
      if (quarterTurn) {
        FT_Matrix quarter;  // a quarter turn anticlockwise, then m
        // The product of m and a quarter turn. With m the identity this gives xx 0, xy -65536, yx
        // 65536 and yy 0, which takes (1, 0) to (0, 1).
        quarter.xx = m.xy;
        quarter.xy = -m.xx;
        quarter.yx = m.yy;
        quarter.yy = -m.yx;
        FT_Set_Transform(fd.face, &quarter, nullptr);
      } else {
        FT_Set_Transform(fd.face, transformed ? &m : nullptr, nullptr);
      }
      if (FT_Load_Glyph(fd.face, glyph, FT_LOAD_DEFAULT | fd.loadTarget(antialias)) != 0) continue;
      FT_GlyphSlot slot = fd.face->glyph;
      // Thickens the loaded slot, so it has to come after the load and before the render.
      if (fd.emboldenX) FT_GlyphSlot_Embolden(slot);
      if (FT_Render_Glyph(slot, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) continue;
      const FT_Bitmap& gb = slot->bitmap;
      rendered.left = slot->bitmap_left;
      rendered.top = slot->bitmap_top;
      rendered.width = gb.width;
      rendered.rows = gb.rows;
      rendered.mono = gb.pixel_mode == FT_PIXEL_MODE_MONO;
      // Rows kept top first whatever FreeType's pitch sign.
      const unsigned rowBytes = rendered.mono ? (gb.width + 7) / 8 : gb.width;
      rendered.pitch = int32_t(rowBytes);
      rendered.pixels.resize(size_t(rowBytes) * gb.rows);
      for (unsigned row = 0; row < gb.rows; ++row)
        std::memcpy(rendered.pixels.data() + size_t(row) * rowBytes, gb.buffer + ptrdiff_t(row) * gb.pitch, rowBytes);
      if (keep) {
        // A full cache is emptied as a whole. This cannot leave a stale image in use, because the
        // pointer is looked up anew for each glyph.
        if (fd.tables->glyphImages.size() >= Font::Data::Tables::kMaxGlyphImages) fd.tables->glyphImages.clear();
        image = &fd.tables->glyphImages.emplace(key, std::move(rendered)).first->second;
      } else {
        image = &rendered;
      }
    }
    const Font::Data::Tables::GlyphImage& gb = *image;
    // FreeType's top is the distance from the baseline up to the first row, so it is subtracted in
    // device coordinates.
    int32_t left = baseX + gb.left, top = baseY - gb.top;
    st.touch({left, top, left + int32_t(gb.width), top + int32_t(gb.rows)});
    for (unsigned row = 0; row < gb.rows; ++row) {
      int32_t y = top + int32_t(row);
      if (y < clipBox.top || y >= clipBox.bottom) continue;
      const unsigned char* src = gb.pixels.data() + ptrdiff_t(row) * gb.pitch;
      for (unsigned col = 0; col < gb.width; ++col) {
        int32_t x = left + int32_t(col);
        if (x < clipBox.left || x >= clipBox.right) continue;
        // One-bit rows hold the leftmost pixel in the highest bit: column 10 is bit 5 of byte 1.
        // The bit is widened to 0 or 255 so that both kinds of image share the code below.
        unsigned coverage = gb.mono ? ((src[col >> 3] >> (7 - (col & 7))) & 1) * 255 : src[col];
        // The clip box above is only a cheap first test; a region made of several rectangles needs
        // this exact one.
        if (coverage == 0 || !visible.contains({x, y})) continue;
        uint8_t* dst = st.bitmap.row(y);
        if (coverage == 255 || !antialias) {
          if (antialias || coverage >= 128) raster::writePixel(dst, x, bpp, fore);
          continue;
        }
        uint32_t d = raster::readPixel(dst, x, bpp);
        // Weighted mean of the old and the text channel, where 127 rounds to nearest. Black text
        // with coverage 128 on white gives (255 * 127 + 127) / 255 = 127.
        auto mix = [coverage](uint32_t a, uint32_t b) { return (a * (255 - coverage) + b * coverage + 127) / 255; };
        uint32_t r = mix((d >> 16) & 255, redOf(foreRgb)), g = mix((d >> 8) & 255, greenOf(foreRgb)),
                 b = mix(d & 255, blueOf(foreRgb));
        raster::writePixel(dst, x, bpp, r << 16 | g << 8 | b);
      }
    }
  }
  // The face keeps its transform after this call, so one left set would turn or slant the next
  // glyph loaded from it.
  FT_Set_Transform(fd.face, nullptr, nullptr);
  raster::Pattern foreground = raster::Pattern::solidValue(fore);
  if (fd.lf.underline)
    raster::fillRegion(st.bitmap, band(0, width, fd.underlinePos, fd.underlinePos + fd.underlineThickness), foreground,
                       rop2Table(R2_COPYPEN));
  // strikePos counts up from the baseline and underlinePos down, hence the minus signs. A
  // strikePos of 5 with thickness 1 fills from 5 to 4 pixels above the baseline.
  if (fd.lf.strikeOut)
    raster::fillRegion(st.bitmap, band(0, width, -fd.strikePos, -fd.strikePos + fd.strikeThickness), foreground,
                       rop2Table(R2_COPYPEN));
  return true;
}


}  // namespace plat
