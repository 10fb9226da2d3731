// Font::nativeOutline: a glyph outline written in the GGO_NATIVE buffer
// layout, so that the callers walk the same records whatever the face's
// format.

#include <algorithm>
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

struct QuadPiece {
  P control, end;
};

// The point at t of the cubic p0 c1 c2 p3 (de Casteljau).
P CubicAt(const P& p0, const P& c1, const P& c2, const P& p3, double t) {
  const P ab = Lerp(p0, c1, t), bc = Lerp(c1, c2, t), cd = Lerp(c2, p3, t);
  return Lerp(Lerp(ab, bc, t), Lerp(bc, cd, t), t);
}

// A cubic as n quadratics: the cubic cut at equal steps of its parameter,
// each piece standing for the quadratic of control (3 (c1 + c2) - p0 - p3)
// / 4, which passes through the piece's middle. That quadratic keeps
// within sqrt(3) / 36 |p3 - 3 c2 + 3 c1 - p0| of its piece, and a piece of
// a step 1/n has 1/n^3 of the whole cubic's third difference, so n is the
// least count that keeps the bound within the tolerance (at most 64).
std::vector<QuadPiece> QuadraticPieces(const P& p0, const P& c1, const P& c2, const P& p3, double tolerance) {
  const double dx = p3.x - 3 * c2.x + 3 * c1.x - p0.x, dy = p3.y - 3 * c2.y + 3 * c1.y - p0.y;
  const double bound = std::sqrt(3.0) / 36 * std::hypot(dx, dy);
  int n = 1;
  while (n < 64 && bound > tolerance * n * n * n) ++n;
  // The cubic's derivative at t, for the control points of its pieces.
  const auto derivative = [&](double t) {
    const double u = 1 - t;
    return P{3 * (u * u * (c1.x - p0.x) + 2 * u * t * (c2.x - c1.x) + t * t * (p3.x - c2.x)),
             3 * (u * u * (c1.y - p0.y) + 2 * u * t * (c2.y - c1.y) + t * t * (p3.y - c2.y))};
  };
  std::vector<QuadPiece> out;
  out.reserve(size_t(n));
  P from = p0;
  for (int k = 1; k <= n; ++k) {
    // The piece from t0 to t1 is the cubic from, a, b, to.
    const double t0 = double(k - 1) / n, t1 = double(k) / n, h = t1 - t0;
    const P to = k == n ? p3 : CubicAt(p0, c1, c2, p3, t1);
    const P d0 = derivative(t0), d1 = derivative(t1);
    const P a{from.x + d0.x * h / 3, from.y + d0.y * h / 3}, b{to.x - d1.x * h / 3, to.y - d1.y * h / 3};
    out.push_back({P{(3 * (a.x + b.x) - from.x - to.x) / 4, (3 * (a.y + b.y) - from.y - to.y) / 4}, to});
    from = to;
  }
  return out;
}

// The records of one contour after its header.
std::vector<uint8_t> ContourRecords(const GlyphOutline::Contour& contour, double tolerance) {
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
    // A cubic as quadratic records of one control and one end point each:
    // a record's points but the last are controls whose on-curve points are
    // implied midpoints, so an explicit on-curve point needs a record of
    // its own.
    const P& c1 = pieces[i].points[0];
    const P& c2 = pieces[i].points[1];
    const P& end = pieces[i].points[2];
    for (const QuadPiece& q : QuadraticPieces(current, c1, c2, end, tolerance)) {
      PutU16(out, kQSpline);
      PutU16(out, 2);
      PutPoint(out, q.control);
      PutPoint(out, q.end);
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
  // The quadratics stand within a 4000th of the em of the cubics (a
  // quarter of a unit of a 1000-unit font).
  const double tolerance = std::max(1, emPixels()) / 4000.0;
  std::vector<uint8_t> bytes;
  for (const auto& contour : outline.contours) {
    const std::vector<uint8_t> records = ContourRecords(contour, tolerance);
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
