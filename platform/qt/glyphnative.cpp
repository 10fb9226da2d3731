// Font::nativeOutline: a glyph outline written in the GGO_NATIVE buffer
// layout, so that the callers walk the same records whatever the face's
// format.

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/font.h"

namespace plat {

namespace {

constexpr uint32_t kPolygonType = 24;  // TT_POLYGON_TYPE
constexpr uint16_t kLine = 1;          // TT_PRIM_LINE
constexpr uint16_t kQSpline = 2;       // TT_PRIM_QSPLINE

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
// A POINTFX coordinate: 16.16, saturated to the 32-bit range.
void PutFixed(std::vector<uint8_t>& out, double v) {
  const double scaled = std::round(v * 65536.0);
  const double limited = scaled > 2147483647.0 ? 2147483647.0 : scaled < -2147483648.0 ? -2147483648.0 : scaled;
  PutU32(out, uint32_t(int32_t(limited)));
}
void PutPoint(std::vector<uint8_t>& out, const GlyphOutline::Point& p) {
  PutFixed(out, p.x);
  PutFixed(out, p.y);
}

using P = GlyphOutline::Point;
P Lerp(const P& a, const P& b, double t) { return P{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// The records of one contour after its header.
std::vector<uint8_t> ContourRecords(const GlyphOutline::Contour& contour) {
  std::vector<uint8_t> out;
  P current = contour.start;
  size_t i = 0;
  const auto& pieces = contour.pieces;
  while (i < pieces.size()) {
    if (pieces[i].kind == GlyphOutline::Kind::Line) {
      // Neighbouring lines share one record.
      size_t j = i;
      while (j < pieces.size() && pieces[j].kind == GlyphOutline::Kind::Line && j - i < 0x7FFF) ++j;
      PutU16(out, kLine);
      PutU16(out, uint16_t(j - i));
      for (size_t k = i; k < j; ++k) PutPoint(out, pieces[k].points[0]);
      current = pieces[j - 1].points[0];
      i = j;
      continue;
    }
    if (pieces[i].kind == GlyphOutline::Kind::Conic) {
      PutU16(out, kQSpline);
      PutU16(out, 2);
      PutPoint(out, pieces[i].points[0]);
      PutPoint(out, pieces[i].points[1]);
      current = pieces[i].points[1];
      ++i;
      continue;
    }
    // A cubic halved, each half as one quadratic whose control point is
    // the mean of the two the cubic's controls suggest.
    const P& c1 = pieces[i].points[0];
    const P& c2 = pieces[i].points[1];
    const P& end = pieces[i].points[2];
    const P ab = Lerp(current, c1, 0.5), bc = Lerp(c1, c2, 0.5), cd = Lerp(c2, end, 0.5);
    const P abc = Lerp(ab, bc, 0.5), bcd = Lerp(bc, cd, 0.5), mid = Lerp(abc, bcd, 0.5);
    const P halves[2][4] = {{current, ab, abc, mid}, {mid, bcd, cd, end}};
    PutU16(out, kQSpline);
    PutU16(out, 4);
    for (const auto& h : halves) {
      const P q{(3 * (h[1].x + h[2].x) - h[0].x - h[3].x) / 4, (3 * (h[1].y + h[2].y) - h[0].y - h[3].y) / 4};
      PutPoint(out, q);
      PutPoint(out, h[3]);
    }
    current = end;
    ++i;
  }
  return out;
}

}  // namespace

int32_t Font::nativeOutline(uint32_t code, uint8_t* buffer, uint32_t size) const {
  GlyphOutline outline;
  if (!glyphOutline(code, &outline)) return -1;
  std::vector<uint8_t> bytes;
  for (const auto& contour : outline.contours) {
    const std::vector<uint8_t> records = ContourRecords(contour);
    PutU32(bytes, uint32_t(16 + records.size()));
    PutU32(bytes, kPolygonType);
    PutPoint(bytes, contour.start);
    bytes.insert(bytes.end(), records.begin(), records.end());
  }
  if (bytes.size() > 0x7FFFFFFF) return -1;
  if (!buffer) return int32_t(bytes.size());
  if (size < bytes.size()) return -1;
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return int32_t(bytes.size());
}

}  // namespace plat
