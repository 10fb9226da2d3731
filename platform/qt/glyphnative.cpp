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

// Whether 15 points of the cubic p0 a b p3 all lie within limit of the
// quadratic p0 q p3 (flattened into 32 chords).
bool QuadraticWithin(const P& p0, const P& a, const P& b, const P& p3, const P& q, double limit) {
  P chord[33];
  for (int i = 0; i <= 32; ++i) chord[i] = Lerp(Lerp(p0, q, i / 32.0), Lerp(q, p3, i / 32.0), i / 32.0);
  for (int k = 1; k < 16; ++k) {
    const P on = CubicAt(p0, a, b, p3, k / 16.0);
    double nearest = INFINITY;
    for (int i = 0; i < 32; ++i) {
      const double dx = chord[i + 1].x - chord[i].x, dy = chord[i + 1].y - chord[i].y, len2 = dx * dx + dy * dy;
      const double along = (on.x - chord[i].x) * dx + (on.y - chord[i].y) * dy;
      const double u = len2 > 0 ? std::clamp(along / len2, 0.0, 1.0) : 0;
      nearest = std::min(nearest, std::hypot(on.x - chord[i].x - u * dx, on.y - chord[i].y - u * dy));
    }
    if (!(nearest <= limit)) return false;
  }
  return true;
}

// The control point on both end tangents of the cubic p0 a b p3 (where the
// lines p0 a and p3 b cross), when they cross ahead of both ends.
bool TangentControl(const P& p0, const P& a, const P& b, const P& p3, P* out) {
  const double ux = a.x - p0.x, uy = a.y - p0.y, vx = b.x - p3.x, vy = b.y - p3.y;
  const double det = ux * vy - uy * vx;
  const double scale = std::hypot(ux, uy) * std::hypot(vx, vy);
  if (!(scale > 0) || std::fabs(det) < 1e-9 * scale) return false;
  const double wx = p3.x - p0.x, wy = p3.y - p0.y;
  const double s = (wx * vy - wy * vx) / det, r = (wx * uy - wy * ux) / det;
  if (!(s > 0) || !(r > 0)) return false;
  *out = P{p0.x + s * ux, p0.y + s * uy};
  return std::isfinite(out->x) && std::isfinite(out->y);
}

// A cubic as n quadratics: the cubic cut at equal steps of its parameter,
// each piece standing for one quadratic. The quadratic whose control lies
// on both of the piece's end tangents keeps the cubic's directions at the
// ends, so that a glyph's extreme points (where fonts put nodes) stay the
// extremes of the control points too; it serves where it stays within the
// tolerance of its piece. Otherwise the quadratic of control (3 (a + b) -
// p0 - p3) / 4 through the piece's middle does: it keeps within sqrt(3) /
// 36 |p3 - 3 b + 3 a - p0| of its piece, and a piece of a step 1/n has
// 1/n^3 of the whole cubic's third difference, so from the count where that
// bound meets the tolerance (`fits`) every piece has a quadratic. The two
// pieces at the cubic's ends take the tangent quadratic up to twice that
// count (plus two), unless the cubic has no direction there (a control
// point on its end point): the cubic's own nodes keep their directions.
// n is the least count at which every piece has its quadratic (at most 64).
std::vector<QuadPiece> QuadraticPieces(const P& p0, const P& c1, const P& c2, const P& p3, double tolerance) {
  const double dx = p3.x - 3 * c2.x + 3 * c1.x - p0.x, dy = p3.y - 3 * c2.y + 3 * c1.y - p0.y;
  const double bound = std::sqrt(3.0) / 36 * std::hypot(dx, dy);
  int fits = 1;
  while (fits < 64 && bound > tolerance * fits * fits * fits) ++fits;
  const int endsTangent = std::min(64, 2 * fits + 2);
  const bool startTurns = !(c1.x == p0.x && c1.y == p0.y), endTurns = !(c2.x == p3.x && c2.y == p3.y);
  // The cubic's derivative at t, for the control points of its pieces.
  const auto derivative = [&](double t) {
    const double u = 1 - t;
    return P{3 * (u * u * (c1.x - p0.x) + 2 * u * t * (c2.x - c1.x) + t * t * (p3.x - c2.x)),
             3 * (u * u * (c1.y - p0.y) + 2 * u * t * (c2.y - c1.y) + t * t * (p3.y - c2.y))};
  };
  std::vector<QuadPiece> out;
  for (int n = 1; n <= 64; ++n) {
    out.clear();
    out.reserve(size_t(n));
    P from = p0;
    bool every = true;
    for (int k = 1; k <= n && every; ++k) {
      // The piece from t0 to t1 is the cubic from, a, b, to.
      const double t0 = double(k - 1) / n, t1 = double(k) / n, h = t1 - t0;
      const P to = k == n ? p3 : CubicAt(p0, c1, c2, p3, t1);
      const P d0 = derivative(t0), d1 = derivative(t1);
      const P a{from.x + d0.x * h / 3, from.y + d0.y * h / 3}, b{to.x - d1.x * h / 3, to.y - d1.y * h / 3};
      const bool atNode = (k == 1 && startTurns) || (k == n && endTurns);
      P control{};
      // The points measured leave some of the curve between them: a fifth
      // of the tolerance is kept for that.
      if (TangentControl(from, a, b, to, &control) && QuadraticWithin(from, a, b, to, control, 0.8 * tolerance))
        out.push_back({control, to});
      else if (n >= fits && (!atNode || n >= endsTangent))
        out.push_back({P{(3 * (a.x + b.x) - from.x - to.x) / 4, (3 * (a.y + b.y) - from.y - to.y) / 4}, to});
      else
        every = false;
      from = to;
    }
    if (every) break;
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
