/*
 * Computes with points, band rectangles and affine matrices in 16.16 fixed point, and allocates
 * locked buffers for work done in bands of rows. Sums and products are formed in 64 bits and
 * saturated to 32, so an overflow sticks at the limit instead of wrapping; only the general matrix
 * inverse goes through double. An empty rectangle is one marker value in all four fields, which
 * the offset and intersection code tests before doing arithmetic. For buffers, AllocBandBuffer
 * gets a row count from BandRowsFor and memory from AllocHandleBuffer, and ReleaseHandleBuffer
 * ends the buffer's life.
 */
#include "Core/Geometry/PlaneGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/Geometry/FixedDegrees.h"

namespace iw {

namespace {

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// NaN gives 0 and the clamp comes before the cast, because converting a double outside the int32
// range is undefined behaviour.
int32_t Truncate32(double v) {
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// The 16.16 product rounded to nearest, saturated to 32 bits.
Fixed MulRounded(Fixed a, Fixed b) {
    const int64_t p = static_cast<int64_t>(a) * b;
    // Bit 15 of the product is the half, so ties go up: a product of 32768 gives 0 + 1 = 1, and
    // -32768 gives -1 + 1 = 0.
    return Clamp32((p >> 16) + ((p >> 15) & 1));
}

Fixed Sum(Fixed a, Fixed b) { return Clamp32(int64_t{a} + b); }

}  // namespace

// ---- Points and vectors

Fixed VectorAngle(const FixedPoint& p, const FixedPoint* q) {
    // With q the angle is that of the direction from q to p; without it p itself is the vector.
    const int32_t dx = q ? Clamp32(int64_t{p.x} - q->x) : p.x;
    const int32_t dy = q ? Clamp32(int64_t{p.y} - q->y) : p.y;
    return FixedAtan2Deg(dy, dx, 16, 16);
}

void PolarPoint(Fixed length, Fixed angle, const FixedPoint* origin, FixedPoint& out) {
    // Built in a local and stored last, so out may be the same point as origin.
    FixedPoint p{MulRounded(length, FixedCosDeg(angle, 16, 16)), MulRounded(length, FixedSinDeg(angle, 16, 16))};
    if (origin)
        p = FixedPoint{Sum(p.x, origin->x), Sum(p.y, origin->y)};
    out = p;
}

// A zero vector has no direction and stays as it is. A negative length reverses the vector.
void SetVectorLength(FixedPoint& v, Fixed length) {
    const int32_t current = VectorLength(v);
    if (current == 0)
        return;
    // Each coordinate times length / current in one rounded step: a 16.16
    // factor would lose the length's precision for long vectors.
    const auto scaled = [&](Fixed c) {
        const __int128 p = static_cast<__int128>(c) * length;
        // Halves round away from zero on both signs, so opposite vectors stay exact opposites. For
        // (3, 4) of length 5 set to 10: (30 + 2) / 5 = 6 and (40 + 2) / 5 = 8.
        const __int128 q = p >= 0 ? (p + current / 2) / current : -((-p + current / 2) / current);
        return Clamp32(static_cast<int64_t>(std::clamp<__int128>(q, INT64_MIN, INT64_MAX)));
    };
    v = FixedPoint{scaled(v.x), scaled(v.y)};
}

// t and u may each be null, and are written only when the result is true.
bool SegmentsIntersect(const FixedPoint& p1, const FixedPoint& p2, const FixedPoint& p3, const FixedPoint& p4,
                       Fixed* t, Fixed* u) {
    Fixed s = 0, v = 0;
    if (!SegmentIntersectParams(p1, p2, p3, p4, s, v))
        return false;
    if (t)
        *t = s;
    if (u)
        *u = v;
    return true;
}

// ---- Band rectangles

const FixedRect& InvertedFixedRect() {
    // Low edges lie above the high ones, so growing it by min and max takes on the first point's
    // coordinates. 32000 * 65536 = 2097152000 still fits in 32 bits.
    static const FixedRect rect{32000 * kFixedOne, 32000 * kFixedOne, -32000 * kFixedOne, -32000 * kFixedOne};
    return rect;
}

const FixedRect& CoveringFixedRect() {
    static const FixedRect rect{-32000 * kFixedOne, -32000 * kFixedOne, 32000 * kFixedOne, 32000 * kFixedOne};
    return rect;
}

void RectFromPoints(Fixed x1, Fixed y1, Fixed x2, Fixed y2, BandRect& out) {
    // BandRect lists both x values before both y values, unlike the corner order of the arguments.
    out = BandRect{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
}

void RectFromCorners(const FixedRect& corners, BandRect& out) {
    RectFromPoints(corners.x0, corners.y0, corners.x1, corners.y1, out);
}

void MakeNoRect(BandRect& rect) { rect = BandRect{kNoRectValue, kNoRectValue, kNoRectValue, kNoRectValue}; }

bool IsNoRect(const BandRect& rect) {
    return rect.x0 == kNoRectValue && rect.x1 == kNoRectValue && rect.y0 == kNoRectValue && rect.y1 == kNoRectValue;
}

// Only reversed edges make the rectangle empty; one of zero width or height is kept.
void CheckRect(BandRect& rect) {
    if (rect.x1 < rect.x0 || rect.y1 < rect.y0)
        MakeNoRect(rect);
}

// The marker must not be shifted, or IsNoRect would no longer recognise it.
void OffsetBandRect(Fixed dx, Fixed dy, BandRect& rect) {
    if (IsNoRect(rect))
        return;
    rect = BandRect{Sum(rect.x0, dx), Sum(rect.x1, dx), Sum(rect.y0, dy), Sum(rect.y1, dy)};
}

void IntersectRects(const BandRect& a, const BandRect& b, BandRect& out) {
    if (IsNoRect(a) || IsNoRect(b)) {
        MakeNoRect(out);
        return;
    }
    // Touching rectangles still meet: x ranges 0..10 and 10..20 give 10..10, while 0..10 and
    // 12..20 give 12..10, which CheckRect turns into the marker.
    out = BandRect{std::max(a.x0, b.x0), std::min(a.x1, b.x1), std::max(a.y0, b.y0), std::min(a.y1, b.y1)};
    CheckRect(out);
}

bool PointInRect(const BandRect& rect, const FixedPoint& p) {
    return p.x >= rect.x0 && p.x <= rect.x1 && p.y >= rect.y0 && p.y <= rect.y1;
}

int32_t DistanceToRect(const BandRect& rect, const FixedPoint& p) {
    return PointToRectDistance(BoundsBox{rect.x0, rect.x1, rect.y0, rect.y1}, p);
}

// Indices 0 to 3 are the corners, starting at (x0, y1), 4 to 7 the edge middles in the same
// direction round; any other index gives the centre.
void RectHandlePoint(const BandRect& rect, int index, FixedPoint& out) {
    const auto middle = [](Fixed a, Fixed b) { return static_cast<Fixed>((int64_t{a} + b) >> 1); };
    const Fixed mx = middle(rect.x0, rect.x1), my = middle(rect.y0, rect.y1);
    switch (index) {
        case 0: out = {rect.x0, rect.y1}; break;
        case 1: out = {rect.x1, rect.y1}; break;
        case 2: out = {rect.x1, rect.y0}; break;
        case 3: out = {rect.x0, rect.y0}; break;
        case 4: out = {mx, rect.y1}; break;
        case 5: out = {rect.x1, my}; break;
        case 6: out = {mx, rect.y0}; break;
        case 7: out = {rect.x0, my}; break;
        default: out = {mx, my}; break;
    }
}

// ---- Affine matrices

void MakeAffineIdentity(AffineMatrix& m) { m = AffineMatrix{}; }

void MakeAffineTranslation(Fixed tx, Fixed ty, AffineMatrix& m) { m = AffineMatrix{kFixedOne, 0, 0, kFixedOne, tx, ty}; }

void MakeAffineScale(Fixed sx, Fixed sy, AffineMatrix& m) { m = AffineMatrix{sx, 0, 0, sy, 0, 0}; }

void MakeAffineRotation(Fixed angle, AffineMatrix& m) {
    const Fixed cosine = FixedCosDeg(angle, 16, 16), sine = FixedSinDeg(angle, 16, 16);
    // A point maps to x' = a x + c y + tx and y' = b x + d y + ty, so 90 degrees takes (1, 0) to
    // (0, 1).
    m = AffineMatrix{cosine, sine, -sine, cosine, 0, 0};
}

// The translation is left out. Both products are added in 64 bits and clamped once, so a large
// term can still be cancelled by the other.
void MapAffineVector(const AffineMatrix& m, const FixedPoint& v, FixedPoint& out) {
    int64_t x = MulRounded(v.x, m.a);
    int64_t y = MulRounded(v.y, m.d);
    if (m.c != 0)
        x += MulRounded(v.y, m.c);
    if (m.b != 0)
        y += MulRounded(v.x, m.b);
    out = FixedPoint{Clamp32(x), Clamp32(y)};
}

void MapAffinePoint(const AffineMatrix& m, const FixedPoint& p, FixedPoint& out) {
    FixedPoint v;
    MapAffineVector(m, p, v);
    out = FixedPoint{Sum(v.x, m.tx), Sum(v.y, m.ty)};
}

// The result applies first, then second: doubling followed by a shift of 10 has tx = 10, the
// reverse order tx = 20.
void ConcatAffine(const AffineMatrix& first, const AffineMatrix& second, AffineMatrix& out) {
    // Copies let out be either of the inputs.
    const AffineMatrix p = first, q = second;
    if (p.b == 0 && p.c == 0 && q.b == 0 && q.c == 0) {
        out = AffineMatrix{MulRounded(p.a, q.a), 0, 0, MulRounded(p.d, q.d), Sum(MulRounded(p.tx, q.a), q.tx),
                           Sum(MulRounded(p.ty, q.d), q.ty)};
        return;
    }
    const auto dot = [](Fixed x1, Fixed y1, Fixed x2, Fixed y2) {
        return Clamp32(int64_t{MulRounded(x1, y1)} + MulRounded(x2, y2));
    };
    out = AffineMatrix{dot(p.a, q.a, p.b, q.c),
                       dot(p.a, q.b, p.b, q.d),
                       dot(p.c, q.a, p.d, q.c),
                       dot(p.c, q.b, p.d, q.d),
                       Clamp32(int64_t{dot(p.tx, q.a, p.ty, q.c)} + q.tx),
                       Clamp32(int64_t{dot(p.tx, q.b, p.ty, q.d)} + q.ty)};
}

// A matrix without an inverse returns false and sets out to the default matrix, the one
// MakeAffineIdentity stores.
bool InvertAffine(const AffineMatrix& m, AffineMatrix& out) {
    if (m.b == 0 && m.c == 0) {
        if (m.a == 0 || m.d == 0) {
            out = AffineMatrix{};
            return false;
        }
        const Fixed a = FixedDivSaturate(kFixedOne, m.a), d = FixedDivSaturate(kFixedOne, m.d);
        // The shift is undone after scaling: for scale 2 and tx 10 the inverse has scale 0.5 and
        // tx -5, so 30 maps back to 10.
        out = AffineMatrix{a, 0, 0, d, Clamp32(-int64_t{MulRounded(m.tx, a)}), Clamp32(-int64_t{MulRounded(m.ty, d)})};
        return true;
    }
    const double a = m.a / 65536.0, b = m.b / 65536.0, c = m.c / 65536.0, d = m.d / 65536.0;
    const double det = a * d - b * c;
    // Only an exact zero is refused; a nearly singular matrix gives huge entries, which Truncate32
    // limits.
    if (det == 0) {
        out = AffineMatrix{};
        return false;
    }
    const double a2 = d / det, b2 = -b / det, c2 = -c / det, d2 = a / det;
    const double tx = m.tx / 65536.0, ty = m.ty / 65536.0;
    out = AffineMatrix{Truncate32(a2 * 65536.0), Truncate32(b2 * 65536.0), Truncate32(c2 * 65536.0),
                       Truncate32(d2 * 65536.0), Truncate32(-(tx * a2 + ty * c2) * 65536.0),
                       Truncate32(-(tx * b2 + ty * d2) * 65536.0)};
    return true;
}

Fixed AffineScaleOf(const AffineMatrix& m, Fixed length) {
    FixedPoint v;
    MapAffineVector(m, FixedPoint{length, length}, v);
    // The mapped diagonal is longer than length by the square root of 2, and 46341 / 65536 (about
    // 0.7071) takes that out again. Under the identity, 10 becomes 14.14 and then 10.
    const Fixed scaled = MulRounded(VectorLength(v), 46341);
    // A positive length never shrinks to zero, however small the scale.
    return length > 0 ? std::max<Fixed>(scaled, 1) : scaled;
}

void RectToRectAffine(const BandRect& source, const BandRect& destination, AffineMatrix& out) {
    // A width or height of at least 1 keeps the divisor from being zero.
    const Fixed sw = std::max<Fixed>(Clamp32(int64_t{source.x1} - source.x0), 1);
    const Fixed sh = std::max<Fixed>(Clamp32(int64_t{source.y1} - source.y0), 1);
    const Fixed sx = FixedDivSaturate(Clamp32(int64_t{destination.x1} - destination.x0), sw);
    const Fixed sy = FixedDivSaturate(Clamp32(int64_t{destination.y1} - destination.y0), sh);
    // x is anchored at x0 and y at y1, so rounding of the scale shows at the opposite edges.
    // Source 10..20 onto 100..140 gives sx = 4 and tx = 100 - 40 = 60.
    out = AffineMatrix{sx, 0, 0, sy, Clamp32(int64_t{destination.x0} - MulRounded(source.x0, sx)),
                       Clamp32(int64_t{destination.y1} - MulRounded(source.y1, sy))};
}

// ---- Locked buffers

uint16_t AllocHandleBuffer(size_t size, Handle* handle, void** pointer) {
    *handle = nullptr;
    *pointer = nullptr;
    Handle block = HandleNew(size, true);
    if (!block)
        return kBufferNoMemory;
    void* data = HandleLock(block);
    // A null data pointer counts as failure only when bytes were asked for. On failure the block
    // is disposed of and both outputs stay null.
    if (!data && size != 0) {
        HandleDispose(block);
        return kBufferLockFailed;
    }
    *handle = block;
    *pointer = data;
    // The block is handed over still locked, which is what ReleaseHandleBuffer expects.
    return 0;
}

void ReleaseHandleBuffer(Handle handle) {
    if (!handle)
        return;
    HandleUnlock(handle);
    HandleDispose(handle);
}

int32_t BandRowsFor(size_t budget, int32_t rowsWanted, int32_t bytesPerRow) {
    if (rowsWanted <= 0)
        return 1;
    const int64_t fitting = bytesPerRow > 0 ? static_cast<int64_t>(budget / size_t(bytesPerRow)) : rowsWanted;
    if (fitting >= rowsWanted)
        return rowsWanted;
    if (fitting > 4) {
        // Bands of even height: as few bands as fit, shared out evenly.
        const int64_t bands = (rowsWanted + fitting - 1) / fitting;
        // For 100 rows with 30 fitting, 4 bands are needed and each gets 25 rows, rather than
        // three of 30 and one of 10. The result never exceeds fitting.
        return static_cast<int32_t>((rowsWanted + bands - 1) / bands);
    }
    // At least one row is returned even when the budget does not hold it.
    return fitting == 4 ? 4 : 1;
}

// Only a quarter of the budget is spent, cut to 64000 bytes when limit or one of the capped flags
// is set. On failure rows keeps the count of the last attempt.
uint16_t AllocBandBuffer(const BandBufferRequest& request, Handle* handle, void** pointer, int32_t* rows) {
    const size_t budget = request.budget / 4;
    const bool capped = request.limit || request.capped[0] || request.capped[1] || request.capped[2];
    size_t cap = 64000;
    uint16_t result = kBufferNoMemory;
    for (int attempt = 0;; ++attempt) {
        const size_t spend = capped ? std::min(budget, cap) : budget;
        const int32_t count = BandRowsFor(spend, request.rowsWanted, request.bytesPerRow);
        *rows = count;
        result = AllocHandleBuffer(size_t(count) * size_t(std::max(request.bytesPerRow, 0)), handle, pointer);
        if (result == 0)
            return 0;
        // With limit set, each retry lowers the cap by 1024 bytes until a single row or the
        // smallest cap has failed; otherwise the same size is tried three times.
        if (request.limit) {
            if (count <= 1 || cap <= 1024)
                return result;
            cap -= 1024;
        } else if (attempt >= 2) {
            return result;
        }
    }
}

}  // namespace iw
