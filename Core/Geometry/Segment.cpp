#include "Core/Geometry/Segment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/SegmentSteps.h"

namespace iw {

namespace segment_detail {

bool gSegmentPlainSearch = false;

}  // namespace segment_detail

using segment_detail::AvgRoundUp;
using segment_detail::Dx;
using segment_detail::Dy;
using segment_detail::gSegmentPlainSearch;
using segment_detail::kOne;
using segment_detail::kSegmentTol;
using segment_detail::LinePointAtReal;
using segment_detail::LinePower;
using segment_detail::LineSplitAtReal;
using segment_detail::OffWidenedLineBox;
using segment_detail::SplitRange;
using segment_detail::ToFixedParam;
using segment_detail::Trunc32;
using segment_detail::TruncInterp;

namespace {

int32_t Interp(int32_t a, int32_t b, Fixed t) {
    return static_cast<int32_t>(a + ((static_cast<int64_t>(b) - a) * t + 0x8000) / 65536);
}
FixedPoint Interp(const FixedPoint& a, const FixedPoint& b, Fixed t) {
    return FixedPoint{Interp(a.x, b.x, t), Interp(a.y, b.y, t)};
}

int SolveQuadraticReal(double a, double b, double c, double roots[2]) {
    const double h = -b / 2;
    const double disc = h * h - a * c;
    if (disc < 0) return 0;
    const double q = h >= 0 ? h + std::sqrt(disc) : h - std::sqrt(disc);
    int n = 0;
    if (a != 0) {
        const double r = q / a;
        if (std::fabs(r) < 16000.0) roots[n++] = r;
    }
    if (q != 0) {
        const double r = c / q;
        if (std::fabs(r) < 16000.0) roots[n++] = r;
    }
    return n;
}

}  // namespace

void SegmentToLineForm(CubicSegment& s) {
    if (PointsEqual(s.c1, s.c2) && (PointsEqual(s.c1, s.p0) || PointsEqual(s.c1, s.p3))) {
        s.c1 = s.p0;
        s.c2 = s.p3;
    }
}

CubicSegment SegmentReversed(const CubicSegment& s) { return CubicSegment{s.p3, s.c2, s.c1, s.p0}; }

void SegmentSplit(Fixed t, const CubicSegment& s, CubicSegment& first, CubicSegment& second) {
    const bool half = t == 0x8000;
    auto mix = [&](const FixedPoint& a, const FixedPoint& b) { return half ? AvgRoundUp(a, b) : Interp(a, b, t); };
    if (SegmentIsLineForm(s)) {
        const FixedPoint m = mix(s.p0, s.p3);
        const CubicSegment a{s.p0, s.p0, m, m};
        const CubicSegment b{m, m, s.p3, s.p3};
        first = a;
        second = b;
        return;
    }
    FixedPoint q[7];
    DeCasteljau(s.p0, s.c1, s.c2, s.p3, mix, q);
    first = CubicSegment{q[0], q[1], q[2], q[3]};
    second = CubicSegment{q[3], q[4], q[5], q[6]};
}

void SegmentSplitAtReal(double t, const CubicSegment& s, CubicSegment& first, CubicSegment& second) {
    struct P {
        double x, y;
    };
    auto mix = [&](const P& a, const P& b) { return P{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; };
    auto fix = [](const P& p) { return FixedPoint{Trunc32(p.x), Trunc32(p.y)}; };
    const P p0{static_cast<double>(s.p0.x), static_cast<double>(s.p0.y)};
    const P p3{static_cast<double>(s.p3.x), static_cast<double>(s.p3.y)};
    if (SegmentIsLineForm(s)) {
        LineSplitAtReal(t, s, first, second);
        return;
    }
    const P c1{static_cast<double>(s.c1.x), static_cast<double>(s.c1.y)};
    const P c2{static_cast<double>(s.c2.x), static_cast<double>(s.c2.y)};
    P q[7];
    DeCasteljau(p0, c1, c2, p3, mix, q);
    first = CubicSegment{s.p0, fix(q[1]), fix(q[2]), fix(q[3])};
    second = CubicSegment{fix(q[3]), fix(q[4]), fix(q[5]), s.p3};
}

void SegmentToPower(const CubicSegment& s, PowerCubic& px, PowerCubic& py) {
    if (SegmentIsLineForm(s)) {
        LinePower(s, px, py);
        return;
    }
    auto one = [](Fixed p0, Fixed c1, Fixed c2, Fixed p3, PowerCubic& out) {
        const double d = FixedToDouble(p0);
        const double c = 3 * (FixedToDouble(c1) - d);
        const double b = 3 * (FixedToDouble(c2) - FixedToDouble(c1)) - c;
        const double a = FixedToDouble(p3) - b - c - d;
        out = PowerCubic{a, b, c, d};
    };
    one(s.p0.x, s.c1.x, s.c2.x, s.p3.x, px);
    one(s.p0.y, s.c1.y, s.c2.y, s.p3.y, py);
}

double PowerAt(const PowerCubic& p, double t) { return ((p.a * t + p.b) * t + p.c) * t + p.d; }

double PowerSlopeAt(const PowerCubic& p, double t) { return (3 * p.a * t + 2 * p.b) * t + p.c; }

double VectorLengthReal(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

int CrossSign(double ux, double uy, double vx, double vy) {
    const double h = uy * vx - ux * vy;
    return h > 0 ? 1 : (h < 0 ? -1 : 0);
}

int CrossSignTolerant(double ux, double uy, double vx, double vy) {
    const double h = uy * vx - ux * vy;
    if (std::fabs(h) <= 0.00025 * (std::fabs(ux) + std::fabs(uy) + std::fabs(vx) + std::fabs(vy))) return 0;
    return h > 0 ? 1 : -1;
}

FixedPoint OffsetAlongVector(Fixed dx, Fixed dy, Fixed dist, Fixed x, Fixed y) {
    const double len = VectorLengthReal(dx, dy);
    if (len <= kSegmentTol) return FixedPoint{x, y};
    double ox;
    double oy;
    if (std::abs(int64_t{dx}) >= std::abs(int64_t{dy})) {
        ox = static_cast<double>(dist) * dx / len;
        oy = ox * dy / dx;
    } else {
        oy = static_cast<double>(dist) * dy / len;
        ox = oy * dx / dy;
    }
    return FixedPoint{x + DoubleToFixed(ox / 65536.0), y + DoubleToFixed(oy / 65536.0)};
}

int32_t ApproxDistance(const FixedPoint& a, const FixedPoint& b) {
    const int64_t c = std::llabs(int64_t{a.x} - b.x);
    const int64_t d = std::llabs(int64_t{a.y} - b.y);
    const int64_t v = c < d ? (c >> 1) + d : c + (d >> 1);
    return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
}

int32_t SegmentApproxLength(const CubicSegment& s) {
    const int64_t sum = int64_t{ApproxDistance(s.p3, s.p0)} + ApproxDistance(s.c1, s.p0) +
                        ApproxDistance(s.c2, s.c1) + ApproxDistance(s.p3, s.c2);
    return static_cast<int32_t>(std::min<int64_t>(sum / 2, INT32_MAX));
}

int SolveQuadratic(double a, double b, double c, Fixed roots[2]) {
    double r[2];
    const int n = SolveQuadraticReal(a, b, c, r);
    for (int i = 0; i < n; ++i) roots[i] = ToFixedParam(r[i]);
    return n;
}

double CubeRoot(double x) {
    if (x == 0) return 0;
    const double ax = std::fabs(x);
    double r = std::fabs(ax - 1) < 1e-6 ? 1 + (ax - 1) / 3 : std::exp(std::log(ax) / 3);
    r -= (r * r * r - ax) / (3 * r * r);
    return x < 0 ? -r : r;
}

int SolveCubicReal(double a, double b, double c, double d, double roots[3]) {
    const double limit = 32000.0 * std::fabs(a);
    if (a != 0 && std::fabs(b) <= limit && std::fabs(c) <= limit && std::fabs(d) <= limit && d != 0) {
        const double B = b / a;
        const double C = c / a;
        const double D = d / a;
        const double shift = B / 3;
        const double p = C - B * B / 3;
        const double q = 2 * B * B * B / 27 - B * C / 3 + D;
        const double disc = q * q / 4 + p * p * p / 27;
        if (disc > 0) {
            const double s = std::sqrt(disc);
            roots[0] = CubeRoot(-q / 2 + s) + CubeRoot(-q / 2 - s) - shift;
            return 1;
        }
        if (disc == 0) {
            const double u = CubeRoot(-q / 2);
            roots[0] = 2 * u - shift;
            roots[1] = -u - shift;
            return 2;
        }
        const double r = std::sqrt(-p / 3);
        const double cosPhi = std::clamp(-q / (2 * r * r * r), -1.0, 1.0);
        const double theta = std::acos(cosPhi) * (1.0 / 3.0);
        const double ct = std::cos(theta);
        const double st = std::sin(theta);
        constexpr double kHalfSqrt3 = 0.8660254037844386;
        roots[0] = 2 * r * ct - shift;
        roots[1] = -r * ct - 2 * r * kHalfSqrt3 * st - shift;
        roots[2] = -r * ct + 2 * r * kHalfSqrt3 * st - shift;
        return 3;
    }
    if (d == 0) {
        roots[0] = 0;
        return 1 + SolveQuadraticReal(a, b, c, roots + 1);
    }
    return SolveQuadraticReal(b, c, d, roots);
}

int SolveCubic(double a, double b, double c, double d, Fixed roots[3]) {
    double r[3];
    const int n = SolveCubicReal(a, b, c, d, r);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (std::isfinite(r[i]) && std::fabs(r[i]) < 32767.0) roots[kept++] = ToFixedParam(r[i]);
    }
    return kept;
}

FixedPoint SegmentPointAt(const CubicSegment& s, double t) {
    if (SegmentIsLineForm(s)) {
        return FixedPoint{Trunc32(std::round(TruncInterp(s.p0.x, s.p3.x, t))),
                          Trunc32(std::round(TruncInterp(s.p0.y, s.p3.y, t)))};
    }
    const double u = 1 - t;
    const double b0 = u * u * u;
    const double b1 = 3 * u * u * t;
    const double b2 = 3 * u * t * t;
    const double b3 = t * t * t;
    const double x = b0 * s.p0.x + b1 * s.c1.x + b2 * s.c2.x + b3 * s.p3.x;
    const double y = b0 * s.p0.y + b1 * s.c1.y + b2 * s.c2.y + b3 * s.p3.y;
    return FixedPoint{Trunc32(std::round(x)), Trunc32(std::round(y))};
}

namespace {

// SegmentFindPoint on a piece a-b in line form, with the same answer and
// the same piece. The halving of a line is a line, and each midpoint, rounded
// up, lies between the ends it is taken from, so that along the line the
// ends of the pieces of the last level run in one direction in each
// coordinate. The depth-first search answers the first of these pieces, in
// order along the line, whose widened box holds the point (a piece's box
// lies within its parent's, so that no parent on the way is cut off). For
// each coordinate the box test splits in two: the far side of the box
// reaches the point (false for the first pieces, then true for the rest) and
// the near side does not pass it (true, then false). So the first piece whose
// far sides reach the point in both coordinates is found by one descent that
// takes the first half whenever its last end already reaches, and the answer
// is that piece when its near sides hold too; no later piece can hold when
// it does not.
bool LineFindPoint(const FixedPoint& a, const FixedPoint& b, Fixed t0, Fixed t1, const FixedPoint& p, int depth,
                   SegmentRange& found) {
    if (depth == 0 && (PointsNear(p, a, 3 * kSegmentTol) || PointsNear(p, b, 3 * kSegmentTol))) return false;
    if (depth < 0) return false;
    const int64_t lowX = int64_t{p.x} - kSegmentTol / 2;
    const int64_t highX = int64_t{p.x} + kSegmentTol / 4;
    const int64_t lowY = int64_t{p.y} - kSegmentTol / 2;
    const int64_t highY = int64_t{p.y} + kSegmentTol / 4;
    // The whole line's box first: most points asked about lie outside it.
    if (std::max(a.x, b.x) < lowX || std::min(a.x, b.x) > highX || std::max(a.y, b.y) < lowY ||
        std::min(a.y, b.y) > highY) {
        return false;
    }
    const bool upX = b.x >= a.x;
    const bool upY = b.y >= a.y;
    // The far sides of the boxes of the pieces that end at q reach the point.
    const auto reaches = [&](const FixedPoint& q) {
        return (upX ? q.x >= lowX : q.x <= highX) && (upY ? q.y >= lowY : q.y <= highY);
    };
    FixedPoint lo = a;
    FixedPoint hi = b;
    Fixed tLo = t0;
    Fixed tHi = t1;
    for (int level = depth; level < 16; ++level) {
        const FixedPoint m = AvgRoundUp(lo, hi);
        const Fixed tm = static_cast<Fixed>((int64_t{tLo} + tHi + 1) >> 1);
        if (reaches(m)) {
            hi = m;
            tHi = tm;
        } else {
            lo = m;
            tLo = tm;
        }
    }
    // The near sides of the piece found, from its first end.
    if (!(upX ? lo.x <= highX : lo.x >= lowX) || !(upY ? lo.y <= highY : lo.y >= lowY)) return false;
    found = SegmentRange{CubicSegment{lo, lo, hi, hi}, tLo, tHi};
    return true;
}

}  // namespace

bool SegmentFindPoint(SegmentRange& range, Fixed x, Fixed y, int depth) {
    const CubicSegment& s = range.seg;
    const FixedPoint p{x, y};
    if (SegmentIsLineForm(s)) return LineFindPoint(s.p0, s.p3, range.t0, range.t1, p, depth, range);
    if (depth == 0 && (PointsNear(p, s.p0, 3 * kSegmentTol) || PointsNear(p, s.p3, 3 * kSegmentTol))) return false;
    const FixedRect box = SegmentHullBox(s);
    if (int64_t{x} < int64_t{box.x0} - kSegmentTol / 4 || int64_t{x} > int64_t{box.x1} + kSegmentTol / 2 ||
        int64_t{y} < int64_t{box.y0} - kSegmentTol / 4 || int64_t{y} > int64_t{box.y1} + kSegmentTol / 2) {
        return false;
    }
    if (depth > 15) return true;
    SegmentRange first;
    SegmentRange second;
    SplitRange(range, first, second);
    if (SegmentFindPoint(first, x, y, depth + 1)) {
        range = first;
        return true;
    }
    if (SegmentFindPoint(second, x, y, depth + 1)) {
        range = second;
        return true;
    }
    return false;
}

// SegmentFindPoint's answer without the piece. For a line the answer is
// read off its distance from the point where it is plain: the halving ends
// in pieces of 2^-16 of the line whose ends lie within 8 raw units of the
// true line (each halving rounds by at most half a unit), and the point is
// found when it lies in the box of one of them widened by a quarter
// tolerance below and half a tolerance above. A point whose foot lies on
// the line and which is nearer than that quarter less the rounding is found;
// one farther than the widened box of any piece can reach is not.
bool SegmentHasPoint(const CubicSegment& s, const FixedPoint& p, int depth) {
    if (SegmentIsLineForm(s) && !PointsEqual(s.p0, s.p3)) {
        // Outside the widened box of the whole line the halving stops at its
        // first step; most points asked about lie there.
        if (OffWidenedLineBox(s.p0, s.p3, p)) return false;
        if (depth == 0 && (PointsNear(p, s.p0, 3 * kSegmentTol) || PointsNear(p, s.p3, 3 * kSegmentTol))) {
            return false;
        }
        const double dx = Dx(s.p0, s.p3);
        const double dy = Dy(s.p0, s.p3);
        const double px = Dx(s.p0, p);
        const double py = Dy(s.p0, p);
        const double len2 = dx * dx + dy * dy;
        const double t = (px * dx + py * dy) / len2;
        const double tc = std::clamp(t, 0.0, 1.0);
        const double ex = px - tc * dx;
        const double ey = py - tc * dy;
        // The distance is compared through its square, which lies within a
        // few units in the last place of the true square (hypot within one
        // of the true distance); hypot is taken only where the square falls
        // too near a limit to tell.
        const double dist2 = ex * ex + ey * ey;
        const auto side = [&](double limit) {
            const double limit2 = limit * limit;
            if (dist2 < limit2 * (1 - 1e-9)) return -1;
            if (dist2 > limit2 * (1 + 1e-9)) return 1;
            const double dist = std::hypot(ex, ey);
            return dist < limit ? -1 : (dist > limit ? 1 : 0);
        };
        if (t >= 0 && t <= 1 && side(kSegmentTol / 4 - 12) < 0) return true;
        const int levels = 16 - depth;
        const double piece = std::ldexp(std::max(std::fabs(dx), std::fabs(dy)), -levels) + 2;
        if (side(2 * (piece + kSegmentTol / 2 + 16)) > 0) return false;
    }
    SegmentRange r{s, 0, kOne};
    return SegmentFindPoint(r, p.x, p.y, depth);
}

FixedPoint PointNearEnd(const CubicSegment& s, int32_t distance) {
    if (SegmentIsStraight(s) || SegmentIsLineForm(s)) return s.p0;
    // A straight segment reversed from its stored form (both control points
    // at the start, as most asked about here are): the point at t is
    // exactly p3 + w (p0 - p3) with w = 1 - t^3 (the four weights add up to
    // (u + t)^3 = 1), which SegmentPointAt works out to well within 1e-4 of
    // a raw unit and then rounds, each coordinate by at most a half. Its
    // ApproxDistance from p3, the larger difference plus half the smaller
    // rounded down, so lies within 2 of w times that of p0 from p3: a
    // step whose estimate stands farther than kMargin from distance is
    // decided by it, the others by the point itself, as the plain search
    // decides every step.
    constexpr double kMargin = 4;
    const bool reversedStraight = !gSegmentPlainSearch && PointsEqual(s.c1, s.p0) && PointsEqual(s.c2, s.p0);
    const double dx = std::fabs(static_cast<double>(s.p0.x) - s.p3.x);
    const double dy = std::fabs(static_cast<double>(s.p0.y) - s.p3.y);
    const double whole = std::max(dx, dy) + std::min(dx, dy) / 2;
    // Bisection over the parameter counted back from the end.
    int32_t lo = 262;
    int32_t hi = 52428;
    for (int step = 0; step < 7; ++step) {
        const int32_t mid = (lo + hi) >> 1;
        const double t = 1.0 - mid / 65536.0;
        bool near;
        const double estimate = (1 - t * t * t) * whole;
        if (reversedStraight && estimate <= distance - kMargin) {
            near = true;
        } else if (reversedStraight && estimate >= distance + kMargin) {
            near = false;
        } else {
            near = ApproxDistance(SegmentPointAt(s, t), s.p3) < distance;
        }
        if (near) lo = mid;
        else hi = mid;
    }
    return SegmentPointAt(s, 1.0 - ((lo + hi) >> 1) / 65536.0);
}

void SegmentSetPlainSearch(bool plain) { gSegmentPlainSearch = plain; }

}  // namespace iw
