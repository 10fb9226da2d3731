/*
 * Evaluates, splits, intersects and reshapes cubic Bézier segments given in 16.16 fixed point.
 * Curve parameters are 16.16 as well, running from 0 to kFixedOne. The work is done in doubles,
 * and results are rounded back with saturation at the 32-bit limits. Splitting at a parameter is
 * the shared step: the crossing search halves both curves with it again and again, then uses it to
 * cut off the part already searched. Nothing is kept between calls except a sine table, built on
 * first use and read by the inverse sine and cosine that compare handle directions in reshaping.
 */
#include "Core/Db/PathGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace iw {

namespace pathgeom_detail {

struct DPt {
    double x = 0, y = 0;
};

struct DCubic {
    DPt p[4];
};

DCubic ToD(const CubicPts& c) {
    DCubic d;
    for (int i = 0; i < 4; ++i)
        d.p[i] = {static_cast<double>(c.p[i].x), static_cast<double>(c.p[i].y)};
    return d;
}

Fixed Clamp32(double v) {
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<Fixed>(std::lround(v));
}

FixedPoint ToF(DPt p) {
    return {Clamp32(p.x), Clamp32(p.y)};
}

DPt Lerp(DPt a, DPt b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

DPt EvalD(const DCubic& c, double t) {
    const double u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return {b0 * c.p[0].x + b1 * c.p[1].x + b2 * c.p[2].x + b3 * c.p[3].x,
            b0 * c.p[0].y + b1 * c.p[1].y + b2 * c.p[2].y + b3 * c.p[3].y};
}

// Repeated interpolation between the control points yields both halves at once, meeting in m.
// Either output may be null.
void SplitD(const DCubic& c, double t, DCubic* a, DCubic* b) {
    const DPt p01 = Lerp(c.p[0], c.p[1], t), p12 = Lerp(c.p[1], c.p[2], t), p23 = Lerp(c.p[2], c.p[3], t);
    const DPt q0 = Lerp(p01, p12, t), q1 = Lerp(p12, p23, t);
    const DPt m = Lerp(q0, q1, t);
    // The copy lets a or b be the same object as c: writing *a would otherwise destroy the end
    // point that *b still needs.
    const DCubic src = c;
    if (a)
        *a = DCubic{{src.p[0], p01, q0, m}};
    if (b)
        *b = DCubic{{m, q1, p23, src.p[3]}};
}

bool Same(DPt a, DPt b) {
    return a.x == b.x && a.y == b.y;
}

struct IxResult {
    int32_t a0, a1, b0, b1;
};

// One intersection of a (parameters a0..a1) with b (b0..b1); the narrowed
// ranges on success.
bool IntersectRec(const DCubic& a, int32_t a0, int32_t a1, const DCubic& b, int32_t b0, int32_t b1, IxResult* r) {
    // A shared end is an exact hit, so the ranges collapse to a single parameter. These tests come
    // before the box and size tests, which give only a range.
    if (Same(b.p[3], a.p[0])) {
        *r = {a0, a0, b1, b1};
        return true;
    }
    if (Same(a.p[0], b.p[0])) {
        *r = {a0, a0, b0, b0};
        return true;
    }
    if (Same(a.p[3], b.p[0])) {
        *r = {a1, a1, b0, b0};
        return true;
    }
    if (Same(a.p[3], b.p[3])) {
        *r = {a1, a1, b1, b1};
        return true;
    }
    // A cubic stays inside the box around its control points, so two separate boxes prove there is
    // no crossing. Boxes that merely touch are searched further.
    double ax0 = a.p[0].x, ax1 = ax0, ay0 = a.p[0].y, ay1 = ay0;
    double bx0 = b.p[0].x, bx1 = bx0, by0 = b.p[0].y, by1 = by0;
    for (int i = 1; i < 4; ++i) {
        ax0 = std::min(ax0, a.p[i].x), ax1 = std::max(ax1, a.p[i].x);
        ay0 = std::min(ay0, a.p[i].y), ay1 = std::max(ay1, a.p[i].y);
        bx0 = std::min(bx0, b.p[i].x), bx1 = std::max(bx1, b.p[i].x);
        by0 = std::min(by0, b.p[i].y), by1 = std::max(by1, b.p[i].y);
    }
    if (ax1 < bx0 || bx1 < ax0 || ay1 < by0 || by1 < ay0)
        return false;
    const double adx = std::fabs(a.p[3].x - a.p[0].x), ady = std::fabs(a.p[3].y - a.p[0].y);
    const double bdx = std::fabs(b.p[3].x - b.p[0].x), bdy = std::fabs(b.p[3].y - b.p[0].y);
    const bool small = adx < 512 && ady < 512 && bdx < 512 && bdy < 512;
    // A piece counts as small when its chord spans less than 512 units, 1/128 of a whole, on both
    // axes. A parameter range of 1 can't be halved again, so the recursion ends after at most 16
    // levels from a full range of 65536.
    if (small || a1 - a0 <= 1 || b1 - b0 <= 1) {
        // Two pieces cross anywhere along their chords, so the reach is the
        // sum of both half extents (a single half extent misses crossings
        // near the pieces' ends).
        const double m = std::max(std::max(adx, ady) / 2 + std::max(bdx, bdy) / 2, 512.0);
        const double amx = (a.p[0].x + a.p[3].x) / 2, amy = (a.p[0].y + a.p[3].y) / 2;
        const double bmx = (b.p[0].x + b.p[3].x) / 2, bmy = (b.p[0].y + b.p[3].y) / 2;
        if (std::fabs(amx - bmx) < m && std::fabs(amy - bmy) < m) {
            *r = {a0, a1, b0, b1};
            return true;
        }
        return false;
    }
    DCubic a1h, a2h, b1h, b2h;
    SplitD(a, 0.5, &a1h, &a2h);
    SplitD(b, 0.5, &b1h, &b2h);
    const int32_t am = a0 + (a1 - a0) / 2, bm = b0 + (b1 - b0) / 2;
    // The earlier half of a is tried first, and the search stops at the first success.
    // CubicIntersect then continues along a beyond that hit.
    return IntersectRec(a1h, a0, am, b1h, b0, bm, r) || IntersectRec(a1h, a0, am, b2h, bm, b1, r) ||
           IntersectRec(a2h, am, a1, b1h, b0, bm, r) || IntersectRec(a2h, am, a1, b2h, bm, b1, r);
}

// sin(k degrees) x 65536 for k = 0..90, the last held at 65535.
const std::array<int32_t, 91>& SineTable() {
    static const std::array<int32_t, 91> table = [] {
        std::array<int32_t, 91> t{};
        for (int k = 0; k < 90; ++k)
            t[static_cast<size_t>(k)] = static_cast<int32_t>(std::lround(std::sin(k * M_PI / 180.0) * 65536.0));
        t[90] = 65535;
        return t;
    }();
    return table;
}

DPt Sub(DPt a, DPt b) {
    return {a.x - b.x, a.y - b.y};
}

double Len(DPt v) {
    return std::hypot(v.x, v.y);
}

// A unit vector with each coordinate clamped to [-1, 1] as a 16.16 pair;
// false for a zero vector.
bool UnitVector(DPt v, Fixed* ux, Fixed* uy) {
    const double l = Len(v);
    if (l == 0)
        return false;
    double x = v.x / l, y = v.y / l;
    if (std::fabs(x) >= 1) {
        x = x > 0 ? 1 : -1;
        y = 0;
    } else if (std::fabs(y) >= 1) {
        y = y > 0 ? 1 : -1;
        x = 0;
    }
    *ux = static_cast<Fixed>(std::lround(x * 65536));
    *uy = static_cast<Fixed>(std::lround(y * 65536));
    return true;
}

// The point nearest to p on the line through base along dir. With p = (3, 4), base at the origin
// and dir = (2, 0), s is 1.5 and the result (3, 0). A zero dir leaves just base.
DPt Foot(DPt p, DPt base, DPt dir) {
    const double l2 = dir.x * dir.x + dir.y * dir.y;
    if (l2 == 0)
        return base;
    const double s = ((p.x - base.x) * dir.x + (p.y - base.y) * dir.y) / l2;
    return {base.x + s * dir.x, base.y + s * dir.y};
}

}  // namespace pathgeom_detail

FixedPoint CubicPointAt(const CubicPts& c, Fixed t) {
    using namespace pathgeom_detail;
    return ToF(EvalD(ToD(c), FixedToDouble(t)));
}

// The end points are read from c again after the outputs are written, so neither output may be c
// itself. Either one may be null.
void CubicSplitAt(const CubicPts& c, Fixed t, CubicPts* first, CubicPts* second) {
    using namespace pathgeom_detail;
    DCubic a, b;
    SplitD(ToD(c), FixedToDouble(t), &a, &b);
    for (int i = 0; i < 4; ++i) {
        if (first)
            first->p[i] = ToF(a.p[i]);
        if (second)
            second->p[i] = ToF(b.p[i]);
    }
    // The ends stay exact.
    if (first)
        first->p[0] = c.p[0];
    if (second)
        second->p[3] = c.p[3];
}

Fixed CubicNearestT(const CubicPts& c, FixedPoint p) {
    using namespace pathgeom_detail;
    const DCubic d = ToD(c);
    const DPt target{static_cast<double>(p.x), static_cast<double>(p.y)};
    auto dist = [&](Fixed t) { return Len(Sub(EvalD(d, FixedToDouble(t)), target)); };
    // Walks along the curve while the distance shrinks. A step that fails or would leave the range
    // is halved and reversed, until it is 3 or less. This finds a local minimum, which depends on
    // the starting end.
    auto search = [&](Fixed t, Fixed step, double* bestOut) {
        double best = dist(t);
        while (std::abs(step) > 3) {
            const Fixed next = t + step;
            const double dn = next >= 0 && next <= kFixedOne ? dist(next) : 0;
            if (next >= 0 && next <= kFixedOne && dn < best) {
                t = next;
                best = dn;
            } else {
                step = -step / 2;
            }
        }
        *bestOut = best;
        return t;
    };
    double best = 0;
    Fixed t = search(0, 0x4000, &best);
    // Still more than 10 units away, the walk may have settled in the wrong dip, so a second one
    // starts from the far end and the closer result wins.
    if (best > 10.0 * 65536) {
        double best2 = 0;
        const Fixed t2 = search(kFixedOne, -0x4000, &best2);
        if (best2 < best)
            t = t2;
    }
    return std::clamp<Fixed>(t, 0, kFixedOne);
}

// Reports at most limit crossings and returns their number. ta comes out in rising order because
// each search starts beyond the last hit; tb follows no order. Either array may be null.
int CubicIntersect(const CubicPts& a, const CubicPts& b, Fixed* ta, Fixed* tb, int limit) {
    using namespace pathgeom_detail;
    const DCubic whole = ToD(a);
    const DCubic other = ToD(b);
    DCubic rest = whole;
    int64_t start = 0;  // where rest begins on a, 16.16
    int found = 0;
    while (found < limit) {
        IxResult r{};
        if (!IntersectRec(rest, 0, kFixedOne, other, 0, kFixedOne, &r))
            break;
        // Turns a parameter on rest into one on the whole of a: with start at 0x8000, u = 0x4000
        // becomes 0xA000. The product can exceed 32 bits, hence int64_t.
        auto onA = [&](int64_t u) { return start + u * (kFixedOne - start) / kFixedOne; };
        if (ta)
            ta[found] = static_cast<Fixed>(onA((static_cast<int64_t>(r.a0) + r.a1) / 2));
        if (tb)
            tb[found] = static_cast<Fixed>((static_cast<int64_t>(r.b0) + r.b1) / 2);
        ++found;
        // Stepping 1/32 of the curve past the hit keeps the same crossing from being found again.
        // Once less than that would remain, the search ends.
        start = onA(r.a1) + 2048;
        if (start >= 0xF800)
            break;
        DCubic second;
        // Splitting the whole curve each time, not the last rest, keeps rounding errors from
        // adding up.
        SplitD(whole, static_cast<double>(start) / kFixedOne, nullptr, &second);
        rest = second;
    }
    return found;
}

// Returns degrees in 16.16, interpolated between whole-degree table entries. 32768 (0.5) hits
// entry 30 and gives 30 degrees; 33261 lies halfway to entry 31 (33754) and gives 30.5. Input of 1
// or more in size gives 90 degrees with its sign.
Fixed FixedArcSinDeg(Fixed value) {
    using namespace pathgeom_detail;
    const auto& table = SineTable();
    const bool negative = value < 0;
    int64_t m = std::llabs(static_cast<int64_t>(value));
    if (m >= kFixedOne)
        return negative ? -kFixed90 : kFixed90;
    m = std::min<int64_t>(m, 65535);
    // The last entry not above m.
    size_t lo = 0, hi = 90;
    // mid rounds up so that lo = mid always makes progress; rounded down, the loop would hang once
    // hi is lo + 1.
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (table[mid] <= m)
            lo = mid;
        else
            hi = mid - 1;
    }
    Fixed result = static_cast<Fixed>(lo) * kFixedOne;
    if (lo < 90 && table[lo] != m) {
        const int64_t span = table[lo + 1] - table[lo];
        result += static_cast<Fixed>((m - table[lo]) * kFixedOne / span);
    }
    return negative ? -result : result;
}

Fixed FixedArcCosDeg(Fixed value) {
    return kFixed90 - FixedArcSinDeg(value);
}

// Bends the curve so that its point at t, now at s, moves to or towards e. out must be separate
// from in, which is still read after out is partly written.
void ReshapeCubic(const CubicPts& in, Fixed t, FixedPoint s, FixedPoint e, CubicPts* out) {
    using namespace pathgeom_detail;
    *out = in;
    const Fixed dxF = e.x - s.x, dyF = e.y - s.y;
    // Within about a hundredth of either end, the end point itself moves to e and takes its handle
    // along; the other half of the control points stays.
    if (t < 656) {
        out->p[0] = e;
        out->p[1] = {in.p[1].x + e.x - in.p[0].x, in.p[1].y + e.y - in.p[0].y};
        return;
    }
    if (t >= 64880) {
        out->p[3] = e;
        out->p[2] = {in.p[2].x + e.x - in.p[3].x, in.p[2].y + e.y - in.p[3].y};
        return;
    }
    const DCubic c = ToD(in);
    const DPt D{static_cast<double>(dxF), static_cast<double>(dyF)};
    const DPt E{static_cast<double>(e.x), static_cast<double>(e.y)};
    const DPt X{E.x + D.x, E.y + D.y};
    const DPt P0 = c.p[0], P3 = c.p[3];
    DPt P1 = c.p[1], P2 = c.p[2];
    const DPt chord = Sub(P3, P0);
    const double chordLen = Len(chord);
    if (chordLen > 0) {
        auto dev = [&](DPt p) { return std::fabs(chord.x * (p.y - P0.y) - chord.y * (p.x - P0.x)) / chordLen; };
        const double deviation = std::max(dev(P1), dev(P2));
        // A nearly straight curve has no useful handle directions, so both handles go two thirds
        // of the way to X. For ends (0, 0) and (12, 0), s = (6, 0) and e = (6, 3), X is (6, 6),
        // the handles are (4, 4) and (8, 4), and the curve passes (6, 3) at t = 0.5.
        if (deviation == 0 || deviation < chordLen * 655.0 / 65536.0) {
            const double k = 43690.0 / 65536.0;
            out->p[1] = ToF({P0.x + k * (X.x - P0.x), P0.y + k * (X.y - P0.y)});
            out->p[2] = ToF({P3.x + k * (X.x - P3.x), P3.y + k * (X.y - P3.y)});
            return;
        }
    }
    DPt h1 = Sub(P1, P0), h2 = Sub(P2, P3);
    if (std::fabs(h1.x) < 2 && std::fabs(h1.y) < 2)
        h1 = Sub(X, P0);
    if (std::fabs(h2.x) < 2 && std::fabs(h2.y) < 2)
        h2 = Sub(X, P3);
    const double tt = FixedToDouble(t);
    Fixed u1x = 0, u1y = 0, u2x = 0, u2y = 0;
    const bool d1 = UnitVector(h1, &u1x, &u1y), d2 = UnitVector(h2, &u2x, &u2y);
    if (d1 && d2) {
        const Fixed a1 = FixedArcSinDeg(u1y), a2 = FixedArcSinDeg(u2y);
        const Fixed c1 = FixedArcCosDeg(u1x), c2 = FixedArcCosDeg(u2x);
        const Fixed twenty = 20 * kFixedOne;
        // Both angles are needed, as directions of 30 and 150 degrees share the arc sine 30 and
        // differ only in the arc cosine. Nearly parallel handles would make the equations below
        // almost unsolvable, so they are shifted and projected back onto their own lines instead.
        const bool same = std::abs(a1 - a2) < twenty && std::abs(c1 - c2) < twenty;
        const bool opposite = std::abs(a1 + a2) < twenty && c1 + c2 > 160 * kFixedOne && c1 + c2 < 200 * kFixedOne;
        if (same || opposite) {
            const DPt q1{P1.x + 3 * (1 - tt) * D.x, P1.y + 3 * (1 - tt) * D.y};
            const DPt q2{P2.x + 3 * tt * D.x, P2.y + 3 * tt * D.y};
            out->p[1] = ToF(Foot(q1, P0, h1));
            out->p[2] = ToF(Foot(q2, P3, h2));
            return;
        }
    }
    const double u = 1 - tt;
    const double b0 = u * u * u, b1 = 3 * u * u * tt, b2 = 3 * u * tt * tt, b3 = tt * tt * tt;
    // Solves for the factors M and N that stretch the handles along their directions so that the
    // curve passes through e at t. rhs is what remains of e after the share of the end points. If
    // det is zero, both handles keep their length.
    const DPt rhs{E.x - (b0 + b1) * P0.x - (b2 + b3) * P3.x, E.y - (b0 + b1) * P0.y - (b2 + b3) * P3.y};
    const double cross = h1.x * h2.y - h1.y * h2.x;
    const double det = b1 * b2 * cross;
    double M = 1, N = 1;
    if (det != 0) {
        M = (rhs.x * b2 * h2.y - rhs.y * b2 * h2.x) / det;
        N = (b1 * h1.x * rhs.y - b1 * h1.y * rhs.x) / det;
    }
    const double dLen = Len(D);
    // Caps how far a handle tip may travel, which can leave the curve short of e. For a drag of 10
    // units the cap is 40, so a handle of length 20 with M = 4 is held at M = 3.
    const double L = dLen >= 5 * 65536.0 ? 4 * dLen : 8 * dLen;
    const double l1 = Len(h1), l2 = Len(h2);
    if (l1 > 0 && std::fabs(M - 1) * l1 > L)
        M = M <= 1 ? 1 - L / l1 : 1 + L / l1;
    if (l2 > 0 && std::fabs(N - 1) * l2 > L)
        N = N <= 1 ? 1 - L / l2 : 1 + L / l2;
    out->p[1] = ToF({P0.x + M * h1.x, P0.y + M * h1.y});
    out->p[2] = ToF({P3.x + N * h2.x, P3.y + N * h2.y});
}

// Packs the upper eight bits of t above the segment number plus one. Segment 2 at t = 0x8000 gives
// 0x40005003. The clamp keeps those eight bits between 25 and 231, so the code stays positive.
int32_t SegmentPartCode(int16_t segment, Fixed t) {
    const Fixed c = std::clamp<Fixed>(t, 6400, 59136);
    return 0x5000 + (segment + 1) + ((c >> 8) << 23);
}

// Only multiples of 256 come back: 0x8055 packed by SegmentPartCode returns as 0x8000.
Fixed SegmentPartT(int32_t part) {
    return ((part >> 23) & 0xFF) << 8;
}

}  // namespace iw
