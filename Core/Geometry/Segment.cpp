#include "Core/Geometry/Segment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "Core/Geometry/PHandle.h"

namespace iw {

namespace {

// Set by the tests: SegmentIntersect takes every pair through its full
// search and PointNearEnd finds every point of its bisection, the
// references their shortcuts are checked against.
bool gSegmentPlainSearch = false;

constexpr Fixed kSegmentTol = kPathTolerance;
constexpr double kSegmentTolUnits = kPathTolerance / 65536.0;
constexpr Fixed kOne = 0x10000;
constexpr Fixed kNearLow = 131;
constexpr Fixed kNearHigh = 65405;
constexpr int kSubdivideBudget = kSegmentSearchSteps;
constexpr int kFurtherSearchSteps = 16 * kSegmentSearchSteps;

int32_t AvgRoundUp(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b + 1) >> 1); }
FixedPoint AvgRoundUp(const FixedPoint& a, const FixedPoint& b) { return FixedPoint{AvgRoundUp(a.x, b.x), AvgRoundUp(a.y, b.y)}; }

int32_t Interp(int32_t a, int32_t b, Fixed t) {
    return static_cast<int32_t>(a + ((static_cast<int64_t>(b) - a) * t + 0x8000) / 65536);
}
FixedPoint Interp(const FixedPoint& a, const FixedPoint& b, Fixed t) {
    return FixedPoint{Interp(a.x, b.x, t), Interp(a.y, b.y, t)};
}

double TruncInterp(int32_t a, int32_t b, double t) { return a + t * (static_cast<double>(b) - a); }

int32_t Trunc32(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Whether r lies outside the box of the line u-v widened by a quarter
// tolerance below and half a tolerance above: the point search on that line
// then stops at its first step.
bool OffWidenedLineBox(const FixedPoint& u, const FixedPoint& v, const FixedPoint& r) {
    return int64_t{r.x} < int64_t{std::min(u.x, v.x)} - kSegmentTol / 4 ||
           int64_t{r.x} > int64_t{std::max(u.x, v.x)} + kSegmentTol / 2 ||
           int64_t{r.y} < int64_t{std::min(u.y, v.y)} - kSegmentTol / 4 ||
           int64_t{r.y} > int64_t{std::max(u.y, v.y)} + kSegmentTol / 2;
}

FixedPoint Offset(const FixedPoint& p, int64_t dx, int64_t dy) {
    return FixedPoint{static_cast<int32_t>(p.x + dx), static_cast<int32_t>(p.y + dy)};
}

double Dx(const FixedPoint& from, const FixedPoint& to) { return static_cast<double>(to.x) - from.x; }
double Dy(const FixedPoint& from, const FixedPoint& to) { return static_cast<double>(to.y) - from.y; }

int SignOfVectors(const FixedPoint& ua, const FixedPoint& ub, const FixedPoint& va, const FixedPoint& vb) {
    return CrossSign(Dx(ua, ub), Dy(ua, ub), Dx(va, vb), Dy(va, vb));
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

Fixed ToFixedParam(double v) { return DoubleToFixed(v); }

// ToFixedParam of a parameter strictly between 0 and 1, as DoubleToFixed
// rounds it (half away from zero; the raw value is positive, and its
// truncation and the fraction left are exact), without the call.
[[gnu::always_inline]] inline Fixed ToFixedParamInside(double v) {
    const double raw = v * 65536.0;
    const int64_t whole = static_cast<int64_t>(raw);
    return static_cast<Fixed>(whole + (raw - static_cast<double>(whole) >= 0.5 ? 1 : 0));
}

bool NewtonParamsInside(double sA, double sB) {
    const double lo = kNearLow / 65536.0;
    const double hi = kNearHigh / 65536.0;
    return sA > lo && sA < hi && sB > lo && sB < hi;
}

// Newton's steps towards a common point of two power forms. at and slope
// evaluate one of them (PowerAt and PowerSlopeAt, or their line forms).
template <class At, class Slope>
[[gnu::always_inline]] inline bool NewtonSteps(const PowerCubic& ax, const PowerCubic& ay, const PowerCubic& bx, const PowerCubic& by, double& sA,
                 double& sB, double tolerance, At at, Slope slope) {
    for (int iter = 0; iter < 18; ++iter) {
        for (double* s : {&sA, &sB}) {
            if (*s > 1.1 || *s < -0.1) {
                if (iter >= 3) return false;
                *s = *s > 1.1 ? 0.9 : 0.1;
            }
        }
        const double fx = at(ax, sA) - at(bx, sB);
        const double fy = at(ay, sA) - at(by, sB);
        const double jax = slope(ax, sA);
        const double jay = slope(ay, sA);
        const double jbx = slope(bx, sB);
        const double jby = slope(by, sB);
        const double first = jax * jby;
        const double det = jbx * jay - first;
        if (!(std::fabs(det) > 0.0001 * std::fabs(first))) return false;
        const double dA = (fx * jby - jbx * fy) / det;
        const double dB = (jay * fx - jax * fy) / det;
        sA += dA;
        sB += dB;
        if (!std::isfinite(sA) || !std::isfinite(sB)) return false;
        if (std::fabs(dA) < 0.00005 && std::fabs(dB) < 0.00005) {
            const double ex = at(ax, sA) - at(bx, sB);
            const double ey = at(ay, sA) - at(by, sB);
            return std::sqrt(ex * ex + ey * ey) <= tolerance;
        }
    }
    return false;
}

// IntersectNewton on power forms whose a and b are all 0 (lines): with
// a = b = 0 PowerAt comes to exactly c t + d and PowerSlopeAt to exactly c
// (the zero terms add a zero of either sign, which leaves c as it is), so
// that these give the same steps. Inline: the crossing search takes it for
// every pair of lines that cross.
[[gnu::always_inline]] inline bool LineNewton(const PowerCubic& ax, const PowerCubic& ay, const PowerCubic& bx,
                                              const PowerCubic& by, double& sA, double& sB, double tolerance) {
    return NewtonSteps(
        ax, ay, bx, by, sA, sB, tolerance, [](const PowerCubic& p, double t) { return p.c * t + p.d; },
        [](const PowerCubic& p, double) { return p.c; });
}

bool IntersectNewton(const PowerCubic& ax, const PowerCubic& ay, const PowerCubic& bx, const PowerCubic& by,
                     double& sA, double& sB, double tolerance) {
    if (ax.a == 0 && ax.b == 0 && ay.a == 0 && ay.b == 0 && bx.a == 0 && bx.b == 0 && by.a == 0 && by.b == 0) {
        return LineNewton(ax, ay, bx, by, sA, sB, tolerance);
    }
    return NewtonSteps(ax, ay, bx, by, sA, sB, tolerance, PowerAt, PowerSlopeAt);
}

// SegmentToPower of a line in line form: parameterised linearly, as
// SegmentSplit splits it, so that parameters found here split it in the
// same place.
[[gnu::always_inline]] inline void LinePower(const CubicSegment& s, PowerCubic& px, PowerCubic& py) {
    px = PowerCubic{0, 0, FixedToDouble(s.p3.x) - FixedToDouble(s.p0.x), FixedToDouble(s.p0.x)};
    py = PowerCubic{0, 0, FixedToDouble(s.p3.y) - FixedToDouble(s.p0.y), FixedToDouble(s.p0.y)};
}

// The point at which SegmentSplitAtReal splits a line in line form.
[[gnu::always_inline]] inline FixedPoint LinePointAtReal(double t, const CubicSegment& s) {
    return FixedPoint{Trunc32(TruncInterp(s.p0.x, s.p3.x, t)), Trunc32(TruncInterp(s.p0.y, s.p3.y, t))};
}

// SegmentSplitAtReal of a line in line form.
[[gnu::always_inline]] inline void LineSplitAtReal(double t, const CubicSegment& s, CubicSegment& first,
                                                   CubicSegment& second) {
    const FixedPoint m = LinePointAtReal(t, s);
    const CubicSegment a{s.p0, s.p0, m, m};
    const CubicSegment b{m, m, s.p3, s.p3};
    first = a;
    second = b;
}

struct SubdivideContext {
    int flags = 0;
    int budget = kSubdivideBudget;
    // The caller reads the steps taken (budget), not only the answer.
    bool countsSteps = false;
};

bool ChordShort(const CubicSegment& s) { return PointsNear(s.p0, s.p3, kSegmentTol); }

// Strictly the same side of the chord s0-s3 for both ends o0, o3.
bool EndsOnOneSide(const FixedPoint& s0, const FixedPoint& s3, const FixedPoint& o0, const FixedPoint& o3) {
    const int a = SignOfVectors(s0, s3, s0, o0);
    const int b = SignOfVectors(s0, s3, s0, o3);
    return a != 0 && a == b;
}

bool EndsOnOneSide(const CubicSegment& s, const CubicSegment& o) { return EndsOnOneSide(s.p0, s.p3, o.p0, o.p3); }

// A piece of a line in line form: its ends and its parameter range. The
// halving of a line is a line, so that the crossing search on two lines
// carries only these.
struct LinePiece {
    FixedPoint p0, p3;
    Fixed t0, t1;
};

// SplitRange on a line form.
void HalveLine(const LinePiece& r, LinePiece& first, LinePiece& second) {
    const Fixed m = static_cast<Fixed>((int64_t{r.t0} + r.t1 + 1) >> 1);
    const FixedPoint mid = AvgRoundUp(r.p0, r.p3);
    first = LinePiece{r.p0, mid, r.t0, m};
    second = LinePiece{mid, r.p3, m, r.t1};
}

inline FixedRect LineBox(const LinePiece& r) {
    return FixedRect{std::min(r.p0.x, r.p3.x), std::min(r.p0.y, r.p3.y), std::max(r.p0.x, r.p3.x),
                     std::max(r.p0.y, r.p3.y)};
}

void SplitRange(const SegmentRange& r, SegmentRange& first, SegmentRange& second) {
    const Fixed m = static_cast<Fixed>((int64_t{r.t0} + r.t1 + 1) >> 1);
    first.t0 = r.t0;
    first.t1 = m;
    second.t0 = m;
    second.t1 = r.t1;
    SegmentSplit(0x8000, r.seg, first.seg, second.seg);
}

// The halving search below its first step, for either piece: a line in
// line form (LinePiece) or a curve with its parameter range (SegmentRange).
// Both take the same steps; only the box, the halving and the chord tests
// differ.
inline FixedRect PieceBox(const LinePiece& r) { return LineBox(r); }
inline FixedRect PieceBox(const SegmentRange& r) { return SegmentHullBox(r.seg); }
inline bool PieceShort(const LinePiece& r) { return PointsNear(r.p0, r.p3, kSegmentTol); }
inline bool PieceShort(const SegmentRange& r) { return ChordShort(r.seg); }
inline void HalvePiece(const LinePiece& r, LinePiece& first, LinePiece& second) { HalveLine(r, first, second); }
inline void HalvePiece(const SegmentRange& r, SegmentRange& first, SegmentRange& second) {
    SplitRange(r, first, second);
}
inline bool PieceEndsOnOneSide(const LinePiece& s, const LinePiece& o) { return EndsOnOneSide(s.p0, s.p3, o.p0, o.p3); }
inline bool PieceEndsOnOneSide(const SegmentRange& s, const SegmentRange& o) { return EndsOnOneSide(s.seg, o.seg); }

// The search on two pieces whose boxes overlap.
template <class Piece>
bool HalvingOverlapping(Piece& ra, Piece& rb, SubdivideContext& ctx) {
    const int f = ctx.flags;
    constexpr Fixed kNear = 130;
    const bool aNearStart = ra.t1 <= kNear;
    const bool aNearEnd = ra.t0 >= kOne - kNear;
    const bool bNearStart = rb.t1 <= kNear;
    const bool bNearEnd = rb.t0 >= kOne - kNear;
    if (((f & 1) && aNearStart && bNearStart) || ((f & 2) && aNearStart && bNearEnd) ||
        ((f & 4) && aNearEnd && bNearStart) || ((f & 8) && aNearEnd && bNearEnd)) {
        return false;
    }
    const bool aPoint = ra.t1 - ra.t0 <= 1;
    if (!aPoint && !(PieceShort(ra) && PieceShort(rb))) {
        Piece a[2];
        Piece b[2];
        HalvePiece(ra, a[0], a[1]);
        const bool bSplits = rb.t1 - rb.t0 > 1;
        if (bSplits) {
            HalvePiece(rb, b[0], b[1]);
        } else {
            b[0] = b[1] = rb;
        }
        // Each half's box is taken once for the pairs it is in. A pair whose
        // boxes miss each other still takes its step, and its search would
        // answer false at its first test.
        const FixedRect boxA[2] = {PieceBox(a[0]), PieceBox(a[1])};
        const FixedRect boxB[2] = {PieceBox(b[0]), PieceBox(b[1])};
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < (bSplits ? 2 : 1); ++j) {
                if (--ctx.budget < 0) return false;
                if (!BoxesOverlap(boxA[i], boxB[j])) continue;
                Piece x = a[i];
                Piece y = b[j];
                if (HalvingOverlapping(x, y, ctx)) {
                    ra = x;
                    rb = y;
                    return true;
                }
                if (ctx.budget < 0) return false;
            }
        }
        return false;
    }
    if (((f & 3) && ra.t0 == 0) || ((f & 12) && ra.t1 == kOne) || ((f & 5) && rb.t0 == 0) ||
        ((f & 10) && rb.t1 == kOne)) {
        return false;
    }
    return !(PieceEndsOnOneSide(ra, rb) && PieceEndsOnOneSide(rb, ra));
}

template <class Piece>
bool HalvingSubdivide(Piece& ra, Piece& rb, SubdivideContext& ctx) {
    return BoxesOverlap(PieceBox(ra), PieceBox(rb)) && HalvingOverlapping(ra, rb, ctx);
}

// Whether the halving search on two whole lines in line form, A's end near
// B's start and no other ends near (flags 4), surely finds nothing, however
// many steps it may take. At the ninth level a piece spans 128 of 65536 of
// its line, so that A's last piece counts as near A's end and B's first as
// near B's start, and the search drops that pair at once. It finds nothing
// when
// - no pair of pieces above the ninth level ends it: a pair ends the search
//   only when both pieces are shorter than the tolerance, and a piece of
//   the eighth level or above spans at least 1/256 of its line less 4 raw
//   units (each halving rounds a midpoint up by at most half a unit, so
//   that a point of level k lies within k/2 of its true place), and
// - every other pair of the ninth level has boxes apart: along a line the
//   midpoints run in one direction in each coordinate, so that A's pieces
//   before its last lie in the box from A's start to the start of its last
//   piece, and B's pieces after its first in the box from the end of its
//   first piece to B's end.
bool JoinHalvingMisses(const CubicSegment& A, const CubicSegment& B) {
    constexpr int kLevel = 9;
    constexpr int64_t kLongAtLevel8 = (int64_t{kSegmentTol} + 4) << 8;
    const auto spans = [&](const CubicSegment& s) {
        return std::max(std::llabs(int64_t{s.p3.x} - s.p0.x), std::llabs(int64_t{s.p3.y} - s.p0.y)) >= kLongAtLevel8;
    };
    if (!spans(A) && !spans(B)) return false;
    FixedPoint aLast = A.p0;
    FixedPoint bFirst = B.p3;
    for (int level = 0; level < kLevel; ++level) {
        aLast = AvgRoundUp(aLast, A.p3);
        bFirst = AvgRoundUp(B.p0, bFirst);
    }
    const auto box = [](const FixedPoint& u, const FixedPoint& v) {
        return FixedRect{std::min(u.x, v.x), std::min(u.y, v.y), std::max(u.x, v.x), std::max(u.y, v.y)};
    };
    return !BoxesOverlap(box(A.p0, aLast), box(B.p0, B.p3)) && !BoxesOverlap(box(A.p0, A.p3), box(bFirst, B.p3));
}

// The halving search for a crossing of two segments; each step takes one of
// ctx.budget. The first step settles the ends the two share or nearly share.
bool IntersectSubdivide(SegmentRange& ra, SegmentRange& rb, SubdivideContext& ctx) {
    if (--ctx.budget < 0) return false;
    const CubicSegment& A = ra.seg;
    const CubicSegment& B = rb.seg;
    int flags = 0;
    if (PointsNear(A.p0, B.p0, 3 * kSegmentTol)) flags |= 1;
    if (PointsNear(A.p0, B.p3, 3 * kSegmentTol)) flags |= 2;
    if (PointsNear(A.p3, B.p0, 3 * kSegmentTol)) flags |= 4;
    if (PointsNear(A.p3, B.p3, 3 * kSegmentTol)) flags |= 8;
    if ((flags & 3) == 3 || (flags & 12) == 12 || ((flags & 3) && (flags & 12))) return false;
    // An end of one segment touching the other while its far end lies on
    // the other: that far end is the crossing.
    struct EndOnOther {
        int contacts;
        bool onB;  // the far end is A's, searched on B
        FixedPoint end;
        Fixed t;
    };
    const EndOnOther checks[] = {
        {3, true, A.p3, kOne}, {12, true, A.p0, 0}, {5, false, B.p3, kOne}, {10, false, B.p0, 0}};
    for (const EndOnOther& c : checks) {
        if (!(flags & c.contacts)) continue;
        SegmentRange probe = c.onB ? rb : ra;
        if (!SegmentFindPoint(probe, c.end.x, c.end.y, 0)) continue;
        SegmentRange& pinned = c.onB ? ra : rb;
        pinned.t0 = pinned.t1 = c.t;
        (c.onB ? rb : ra) = probe;
        return true;
    }
    ctx.flags = flags;
    if (SegmentIsLineForm(A) && SegmentIsLineForm(B)) {
        if (flags == 4 && !ctx.countsSteps && ra.t0 == 0 && ra.t1 == kOne && rb.t0 == 0 && rb.t1 == kOne &&
            JoinHalvingMisses(A, B)) {
            return false;
        }
        // Two lines: the same halving, carrying only the ends.
        LinePiece a{A.p0, A.p3, ra.t0, ra.t1};
        LinePiece b{B.p0, B.p3, rb.t0, rb.t1};
        if (!HalvingSubdivide(a, b, ctx)) return false;
        ra = SegmentRange{CubicSegment{a.p0, a.p0, a.p3, a.p3}, a.t0, a.t1};
        rb = SegmentRange{CubicSegment{b.p0, b.p0, b.p3, b.p3}, b.t0, b.t1};
        return true;
    }
    return HalvingSubdivide(ra, rb, ctx);
}

// Whether the common point that the first Newton steps settled on, at sA on
// a and sB on b (-1 where they settled on none), lies on both segments and
// away from the ends that the two share or nearly share (flags as
// IntersectSubdivide sets them): the halving search leaves pieces at those
// ends alone, and so does this.
bool NewtonCrossingAwayFromSharedEnds(const CubicSegment& a, const CubicSegment& b, double sA, double sB, int flags) {
    if (!(sA >= 0 && sA <= 1 && sB >= 0 && sB <= 1)) return false;
    const FixedPoint p = SegmentPointAt(a, sA);
    const auto near = [&](const FixedPoint& end) { return PointsNear(p, end, 3 * kSegmentTol); };
    if ((flags & 3) && near(a.p0)) return false;
    if ((flags & 12) && near(a.p3)) return false;
    if ((flags & 5) && near(b.p0)) return false;
    if ((flags & 10) && near(b.p3)) return false;
    return true;
}

// Newton's steps from the crossings of the chords of a and b (their power
// forms ax, ay and bx, by), each cut in kChordPieces pieces of equal
// parameter, in order along a, then b: the first common point they settle on
// that NewtonCrossingAwayFromSharedEnds takes gives sA and sB.
template <class Newton>
bool ChordNewtonCrossing(const CubicSegment& a, const CubicSegment& b, const PowerCubic& ax, const PowerCubic& ay,
                         const PowerCubic& bx, const PowerCubic& by, int flags, const Newton& newton, double& sA,
                         double& sB) {
    constexpr int kChordPieces = 16;
    struct Corner {
        double x, y;
    };
    Corner pa[kChordPieces + 1];
    Corner pb[kChordPieces + 1];
    for (int k = 0; k <= kChordPieces; ++k) {
        const double t = static_cast<double>(k) / kChordPieces;
        pa[k] = Corner{PowerAt(ax, t), PowerAt(ay, t)};
        pb[k] = Corner{PowerAt(bx, t), PowerAt(by, t)};
    }
    for (int i = 0; i < kChordPieces; ++i) {
        const Corner& u0 = pa[i];
        const double ux = pa[i + 1].x - u0.x;
        const double uy = pa[i + 1].y - u0.y;
        for (int j = 0; j < kChordPieces; ++j) {
            const Corner& v0 = pb[j];
            const double vx = pb[j + 1].x - v0.x;
            const double vy = pb[j + 1].y - v0.y;
            const double den = ux * vy - uy * vx;
            if (den == 0) continue;
            const double ox = v0.x - u0.x;
            const double oy = v0.y - u0.y;
            const double along = (ox * vy - oy * vx) / den;
            const double across = (ox * uy - oy * ux) / den;
            if (!(along >= 0 && along <= 1 && across >= 0 && across <= 1)) continue;
            double tA = (i + along) / kChordPieces;
            double tB = (j + across) / kChordPieces;
            if (newton(tA, tB) && NewtonCrossingAwayFromSharedEnds(a, b, tA, tB, flags)) {
                sA = tA;
                sB = tB;
                return true;
            }
        }
    }
    return false;
}

// Moves the split point between first and second to p, carrying the control
// points next to it along.
void MoveSplitPoint(CubicSegment& first, CubicSegment& second, const FixedPoint& p) {
    const int64_t dx = int64_t{p.x} - first.p3.x;
    const int64_t dy = int64_t{p.y} - first.p3.y;
    first.c2 = Offset(first.c2, dx, dy);
    second.c1 = Offset(second.c1, dx, dy);
    first.p3 = p;
    second.p0 = p;
}

// The pieces a1, a2 and b1, b2 of a split of two segments, their split
// points moved to common, as the crossing searches hand them out.
void GiveSplitAt(const FixedPoint& common, CubicSegment a1, CubicSegment a2, CubicSegment b1, CubicSegment b2,
                 CubicSegment& A1, CubicSegment& A2, CubicSegment& B1, CubicSegment& B2) {
    MoveSplitPoint(a1, a2, common);
    MoveSplitPoint(b1, b2, common);
    A1 = a1;
    A2 = a2;
    B1 = b1;
    B2 = b2;
}

int32_t RoundTo8(int32_t v) { return static_cast<int32_t>((int64_t{v} + 3) & ~int64_t{7}); }

bool ControlsForward(const CubicSegment& s) {
    // A line form's controls sit on its ends: both products below are 0.
    if (SegmentIsLineForm(s)) return true;
    const double dx = Dx(s.p0, s.p3);
    const double dy = Dy(s.p0, s.p3);
    // The perpendicular (-dy, dx): CrossSign against it is the sign of the dot
    // product with the chord.
    const int atStart = CrossSign(-dy, dx, Dx(s.p0, s.c1), Dy(s.p0, s.c1));
    const int atEnd = CrossSign(-dy, dx, Dx(s.p3, s.c2), Dy(s.p3, s.c2));
    return atStart >= 0 && atEnd <= 0;
}

struct Dir {
    double x, y;
};

// Strictly inside the wedge that runs counter-clockwise from a to b.
bool InsideAngle(const Dir& a, const Dir& b, const Dir& v) {
    return CrossSign(a.x, a.y, v.x, v.y) == -1 && CrossSign(b.x, b.y, v.x, v.y) == 1;
}

// The smallest sector at p holding the directions to pts: from a
// counter-clockwise to b. False when it cannot be formed (a point at p) or
// is half a turn or wider. Decided by exact cross products of the integer
// directions: a is the direction that every other one follows
// counter-clockwise by less than half a turn (or shares), b the one that
// every other one precedes.
bool TangentWedge(const FixedPoint& p, const FixedPoint* pts, int count, Dir& a, Dir& b) {
    int64_t dx[4];
    int64_t dy[4];
    for (int i = 0; i < count; ++i) {
        dx[i] = int64_t{pts[i].x} - p.x;
        dy[i] = int64_t{pts[i].y} - p.y;
        if (dx[i] == 0 && dy[i] == 0) return false;
    }
    // 1: v turns counter-clockwise from u by less than half a turn; 0: the
    // same direction; -1: otherwise.
    const auto follows = [&](int u, int v) {
        const __int128 cross = static_cast<__int128>(dx[u]) * dy[v] - static_cast<__int128>(dy[u]) * dx[v];
        if (cross > 0) return 1;
        if (cross < 0) return -1;
        const __int128 dot = static_cast<__int128>(dx[u]) * dx[v] + static_cast<__int128>(dy[u]) * dy[v];
        return dot > 0 ? 0 : -1;
    };
    int first = -1;
    for (int i = 0; i < count && first < 0; ++i) {
        bool all = true;
        for (int j = 0; j < count && all; ++j) all = j == i || follows(i, j) >= 0;
        if (all) first = i;
    }
    if (first < 0) return false;
    int last = first;
    for (int j = 0; j < count; ++j) {
        if (follows(last, j) == 1) last = j;
    }
    a = Dir{static_cast<double>(dx[first]), static_cast<double>(dy[first])};
    b = Dir{static_cast<double>(dx[last]), static_cast<double>(dy[last])};
    return true;
}

bool SameDirection(const Dir& u, const Dir& v) {
    return CrossSign(u.x, u.y, v.x, v.y) == 0 && u.x * v.x + u.y * v.y > 0;
}

// Whether T can come into S's tangent wedge at their common point p: the
// far end of S lies on T, or the wedges that hold the two control hulls at
// p share interior (either one that cannot be formed counts as shared).
// Every point of T's hull is taken into account: two curves that leave p
// along one tangent on the same side can cross further on even when T's end
// and first control point lie on the edges of S's wedge.
bool TangentWedgeHit(const CubicSegment& sIn, const CubicSegment& tIn, const FixedPoint& p) {
    const CubicSegment s = PointsEqual(sIn.p0, p) ? sIn : SegmentReversed(sIn);
    const CubicSegment t = PointsEqual(tIn.p0, p) ? tIn : SegmentReversed(tIn);
    if (SegmentHasPoint(t, s.p3, 0)) return true;
    if (SegmentIsLineForm(s) && SegmentIsLineForm(t)) {
        // The wedge of a line is its one direction (both edges): two such
        // wedges share interior only when the directions are the same.
        const Dir sd{Dx(p, s.p3), Dy(p, s.p3)};
        const Dir td{Dx(p, t.p3), Dy(p, t.p3)};
        if ((sd.x == 0 && sd.y == 0) || (td.x == 0 && td.y == 0)) return true;
        return SameDirection(sd, td);
    }
    const FixedPoint sPts[3] = {s.p3, PointsEqual(s.c1, p) ? s.p3 : s.c1, PointsEqual(s.c2, p) ? s.p3 : s.c2};
    const FixedPoint tPts[3] = {t.p3, PointsEqual(t.c1, p) ? t.p3 : t.c1, PointsEqual(t.c2, p) ? t.p3 : t.c2};
    Dir sa{}, sb{}, ta{}, tb{};
    if (!TangentWedge(p, sPts, 3, sa, sb) || !TangentWedge(p, tPts, 3, ta, tb)) return true;
    if (SameDirection(sa, ta) && SameDirection(sb, tb)) return true;
    return InsideAngle(sa, sb, ta) || InsideAngle(sa, sb, tb) || InsideAngle(ta, tb, sa) || InsideAngle(ta, tb, sb);
}

// TouchAt on two lines in line form, one end of each at p. Each wedge test
// above then asks whether the two directions from p are the same (one test
// serves both: it does not depend on their order) and whether the far end of
// one lies on the other taken from p; all of these are free of side effects,
// so that the cheap direction test goes first.
bool LinesTouchAt(const CubicSegment& a, const CubicSegment& b, const FixedPoint& p) {
    const FixedPoint aFar = PointsEqual(a.p0, p) ? a.p3 : a.p0;
    const FixedPoint bFar = PointsEqual(b.p0, p) ? b.p3 : b.p0;
    if (PointsEqual(aFar, p) || PointsEqual(bFar, p)) return false;
    if (SameDirection(Dir{Dx(p, aFar), Dy(p, aFar)}, Dir{Dx(p, bFar), Dy(p, bFar)})) return false;
    // SegmentHasPoint's first test, here so that the far ends of most pairs
    // are answered without the call.
    return (OffWidenedLineBox(p, bFar, aFar) || !SegmentHasPoint(CubicSegment{p, p, bFar, bFar}, aFar, 0)) &&
           (OffWidenedLineBox(p, aFar, bFar) || !SegmentHasPoint(CubicSegment{p, p, aFar, aFar}, bFar, 0));
}

bool TouchAt(const CubicSegment& a, const CubicSegment& b, const FixedPoint& p) {
    if (SegmentIsLineForm(a) && SegmentIsLineForm(b)) return LinesTouchAt(a, b, p);
    return ControlsForward(a) && ControlsForward(b) && !TangentWedgeHit(a, b, p) && !TangentWedgeHit(b, a, p);
}

bool PointOnOther(const CubicSegment& from, const CubicSegment& on) {
    for (double t : {0.5, 0.25}) {
        const FixedPoint q = SegmentPointAt(from, t);
        if (!SegmentHasPoint(on, q, 1)) return false;
    }
    return true;
}

// The crossing of two lines in line form as parameters on both, when it
// lies on both segments (the ends counted in).
bool LineCrossing(const CubicSegment& a, const CubicSegment& b, Fixed& tA, Fixed& tB) {
    const double ax = Dx(a.p0, a.p3), ay = Dy(a.p0, a.p3);
    const double bx = Dx(b.p0, b.p3), by = Dy(b.p0, b.p3);
    const double ox = Dx(a.p0, b.p0), oy = Dy(a.p0, b.p0);
    // Differences take up to 33 bits and their products up to 66: in long
    // double the parameters come out far closer than one raw step.
    const long double den = static_cast<long double>(ax) * by - static_cast<long double>(ay) * bx;
    if (den == 0) return false;
    const long double sa = (static_cast<long double>(ox) * by - static_cast<long double>(oy) * bx) / den;
    const long double sb = (static_cast<long double>(ox) * ay - static_cast<long double>(oy) * ax) / den;
    if (!(sa >= 0 && sa <= 1 && sb >= 0 && sb <= 1)) return false;
    tA = DoubleToFixed(static_cast<double>(sa));
    tB = DoubleToFixed(static_cast<double>(sb));
    return true;
}

int64_t ManhattanDiff(const FixedPoint& a, const FixedPoint& b) {
    return std::llabs(int64_t{a.x} - b.x) + std::llabs(int64_t{a.y} - b.y);
}

// Whether lines along (ax, ay) and (bx, by) are well off parallel: |ax| +
// |ay| is at least the length of a, and the factor covers the rounding of
// both sides, so that this holds only where the collinear test on the
// lengths (cross product at most 1e-9 of their product) fails. The cross
// product of two parallel directions comes out exactly 0: its two products
// are then equal and round alike.
bool LinesWellOffParallel(double ax, double ay, double bx, double by) {
    const double cross = std::fabs(ax * by - ay * bx);
    return cross > 1.000001e-9 * (std::fabs(ax) + std::fabs(ay)) * (std::fabs(bx) + std::fabs(by));
}

// The sign of the turn from u-v to u-w, exactly.
int Orientation(const FixedPoint& u, const FixedPoint& v, const FixedPoint& w) {
    const __int128 cross = static_cast<__int128>(int64_t{v.x} - u.x) * (int64_t{w.y} - u.y) -
                           static_cast<__int128>(int64_t{v.y} - u.y) * (int64_t{w.x} - u.x);
    return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

// The cross product whose sign Orientation gives, for points whose
// coordinates all lie within 2^30 of 0: each difference is then below 2^31
// and the cross product fits in 64 bits.
int64_t CrossNarrow(const FixedPoint& u, const FixedPoint& v, const FixedPoint& w) {
    return (int64_t{v.x} - u.x) * (int64_t{w.y} - u.y) - (int64_t{v.y} - u.y) * (int64_t{w.x} - u.x);
}

// Whether every coordinate of the four points lies in [-2^30, 2^30).
bool WithinNarrowRange(const FixedPoint& a, const FixedPoint& b, const FixedPoint& c, const FixedPoint& d) {
    constexpr int64_t kHalf = int64_t{1} << 30;
    return (((int64_t{a.x} + kHalf) | (int64_t{a.y} + kHalf) | (int64_t{b.x} + kHalf) | (int64_t{b.y} + kHalf) |
             (int64_t{c.x} + kHalf) | (int64_t{c.y} + kHalf) | (int64_t{d.x} + kHalf) | (int64_t{d.y} + kHalf)) >>
            31) == 0;
}

// The square of the distance from p to the segment u-v (not a point), in
// raw units squared. The difference to the nearest point is formed before
// it is squared, so that the result is within a small fraction of a raw unit
// of the true distance at any coordinates. Inline: the test of a pair of
// lines apart takes it four times, twice on each line.
[[gnu::always_inline]] inline double PointLineDistance2(const FixedPoint& p, const FixedPoint& u, const FixedPoint& v) {
    const double dx = static_cast<double>(v.x) - u.x;
    const double dy = static_cast<double>(v.y) - u.y;
    const double px = static_cast<double>(p.x) - u.x;
    const double py = static_cast<double>(p.y) - u.y;
    const double t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    const double ex = px - t * dx;
    const double ey = py - t * dy;
    return ex * ex + ey * ey;
}

// What LinesPairForHalving finds of two lines in line form.
enum class LinePair {
    kOther,     // none of the below
    kApart,     // the search surely finds nothing (see below)
    kCrossing,  // each crosses the other's line strictly between its ends,
                // no end lies within 3 tolerances of an end of the other,
                // both have nonzero length and they are well off parallel:
                // the tests of ends and of collinear runs answer no
};

// kApart where SegmentIntersect on lines in line form A and B surely comes
// to the halving search with its flags at 0, and that search surely finds
// nothing however many steps it takes:
// - no end of one lies within 3 tolerances of an end of the other (no end
//   is shared, so that the tests of ends and of coinciding segments answer
//   no, and the flags stay 0);
// - the lines are well off parallel (the collinear test answers that they
//   are not parallel);
// - the segments do not meet and stay farther apart than two pieces that
//   end the search could reach: Newton's steps settle only on points of
//   the two within one tolerance of each other (up to far less than a raw
//   unit of rounding), and the halving stops (and may find a crossing)
//   only on a pair of pieces with overlapping boxes that are both shorter
//   than the tolerance or are one parameter step long (level 16). A
//   rounded midpoint of level k lies within k/2 raw of its true place, so
//   that such pieces lie within 8 sqrt 2 raw of the segments and are at
//   most e across in x and in y, e the tolerance or a 65536th of the
//   segment and 17 raw, whichever is more: two such pieces whose boxes
//   overlap bring the segments within sqrt 2 (eA + eB) + 23 raw of each
//   other (the margin is about twice what it need be: each piece runs
//   corner to corner of its box, whose points lie within e / sqrt 2 of it).
LinePair LinesPairForHalving(const CubicSegment& A, const CubicSegment& B) {
    constexpr int64_t kNearEnds = 3 * int64_t{kSegmentTol};
    if (PointsNear(A.p0, B.p0, kNearEnds) || PointsNear(A.p0, B.p3, kNearEnds) ||
        PointsNear(A.p3, B.p0, kNearEnds) || PointsNear(A.p3, B.p3, kNearEnds)) {
        return LinePair::kOther;
    }
    if (PointsEqual(A.p0, A.p3) || PointsEqual(B.p0, B.p3)) return LinePair::kOther;
    // The directions, each difference exact in 64 bits and in a double (as
    // Dx and Dy work them out).
    const int64_t adx = int64_t{A.p3.x} - A.p0.x;
    const int64_t ady = int64_t{A.p3.y} - A.p0.y;
    const int64_t bdx = int64_t{B.p3.x} - B.p0.x;
    const int64_t bdy = int64_t{B.p3.y} - B.p0.y;
    if (!LinesWellOffParallel(static_cast<double>(adx), static_cast<double>(ady), static_cast<double>(bdx),
                              static_cast<double>(bdy))) {
        return LinePair::kOther;
    }
    // Not parallel: the segments meet exactly when neither has both ends of
    // the other strictly on one side. In the narrow range the cross products
    // of the sides are kept (see below).
    const bool narrow = WithinNarrowRange(A.p0, A.p3, B.p0, B.p3);
    int64_t ca0 = 0, ca3 = 0, cb0 = 0, cb3 = 0;
    // For each segment, the product of the signs of its ends' sides of the
    // other's line: 1 both strictly on one side, -1 strictly on opposite
    // sides, 0 an end on the line.
    int sidesA, sidesB;
    if (narrow) {
        // The far ends' products differ from the near ends' by the cross
        // product of the directions (each side is linear in the end): the
        // directions' differences are below 2^31, so that it is exact in 64
        // bits, and so is each sum, whose value is that cross product.
        const int64_t turn = adx * bdy - ady * bdx;
        ca0 = CrossNarrow(B.p0, B.p3, A.p0);
        ca3 = ca0 - turn;
        cb0 = CrossNarrow(A.p0, A.p3, B.p0);
        cb3 = cb0 + turn;
        const auto sides = [](int64_t c0, int64_t c3) { return c0 == 0 || c3 == 0 ? 0 : (c0 ^ c3) < 0 ? -1 : 1; };
        sidesA = sides(ca0, ca3);
        sidesB = sides(cb0, cb3);
    } else {
        sidesA = Orientation(B.p0, B.p3, A.p0) * Orientation(B.p0, B.p3, A.p3);
        sidesB = Orientation(A.p0, A.p3, B.p0) * Orientation(A.p0, A.p3, B.p3);
    }
    if (sidesA <= 0 && sidesB <= 0) return sidesA < 0 && sidesB < 0 ? LinePair::kCrossing : LinePair::kOther;
    const auto across = [](int64_t dx, int64_t dy) {
        const int64_t span = std::max(std::llabs(dx), std::llabs(dy));
        return static_cast<double>(std::max<int64_t>(kSegmentTol, (span >> 16) + 17));
    };
    const double apart = std::sqrt(2.0) * (across(adx, ady) + across(bdx, bdy)) + 32;
    const double apart2 = apart * apart;
    // Apart, the segments are nearest at an end of one of them. An end
    // whose distance from the other's whole line, |cross| / length, is more
    // than apart + 1 is farther than that from the other segment, and
    // PointLineDistance2 finds it so: it measures from a point of the
    // segment, each rounding step within 2^-52 of its size and the
    // differences below 2^33, so within far less than a unit of the
    // distance to that point. The cross product of the narrow range is
    // exact in 64 bits, and the doubles taken of it and of the squares
    // round by a few parts in 10^16, which the factor more than covers:
    // such ends are taken without the distance.
    const double far2 = (apart + 1) * (apart + 1) * (1 + 1e-12);
    const double lenA2 = static_cast<double>(adx) * static_cast<double>(adx) + static_cast<double>(ady) * static_cast<double>(ady);
    const double lenB2 = static_cast<double>(bdx) * static_cast<double>(bdx) + static_cast<double>(bdy) * static_cast<double>(bdy);
    const auto farFromLine = [&](int64_t cross, double len2) {
        const double c = static_cast<double>(cross);
        return narrow && c * c > far2 * len2;
    };
    return (farFromLine(ca0, lenB2) || PointLineDistance2(A.p0, B.p0, B.p3) > apart2) &&
                   (farFromLine(ca3, lenB2) || PointLineDistance2(A.p3, B.p0, B.p3) > apart2) &&
                   (farFromLine(cb0, lenA2) || PointLineDistance2(B.p0, A.p0, A.p3) > apart2) &&
                   (farFromLine(cb3, lenA2) || PointLineDistance2(B.p3, A.p0, A.p3) > apart2)
               ? LinePair::kApart
               : LinePair::kOther;
}

// The steps the halving search on two whole lines in line form takes with
// its flags at 0 when no pair of pieces can end it (LinePair::kApart),
// counted without the search, up to limit + 1: its first step, and four
// for every pair of pieces it halves, which are the pairs whose boxes
// overlap among the halves of the pairs halved before. The order in which
// they are taken does not change the count.
// A midpoint is rounded alike whichever end comes first, so that a piece
// is kept as its box: its halves are the halves of the box in x, each with
// the half in y that the line's direction gives it.
int LineHalvingSteps(const CubicSegment& A, const CubicSegment& B, int limit) {
    struct Box {
        Fixed x0, y0, x1, y1;
    };
    struct BoxPair {
        Box a, b;
    };
    const auto boxOf = [](const CubicSegment& s) {
        return Box{std::min(s.p0.x, s.p3.x), std::min(s.p0.y, s.p3.y), std::max(s.p0.x, s.p3.x), std::max(s.p0.y, s.p3.y)};
    };
    // Whether the half low in x is also low in y.
    const auto rising = [](const CubicSegment& s) { return (s.p3.x >= s.p0.x) == (s.p3.y >= s.p0.y); };
    const auto halves = [](const Box& r, bool up, Box out[2]) {
        const Fixed mx = AvgRoundUp(r.x0, r.x1);
        const Fixed my = AvgRoundUp(r.y0, r.y1);
        out[0] = Box{r.x0, up ? r.y0 : my, mx, up ? my : r.y1};
        out[1] = Box{mx, up ? my : r.y0, r.x1, up ? r.y1 : my};
    };
    const bool upA = rising(A);
    const bool upB = rising(B);
    // The pairs still to halve; each one halved costs 4 steps.
    constexpr int kMaxPairs = kSubdivideBudget / 4 + 1;
    BoxPair pending[kMaxPairs];
    int count = 0;
    pending[count++] = BoxPair{boxOf(A), boxOf(B)};
    int steps = 1;
    while (count > 0) {
        const BoxPair p = pending[--count];
        steps += 4;
        if (steps > limit) return limit + 1;
        Box a[2];
        Box b[2];
        halves(p.a, upA, a);
        halves(p.b, upB, b);
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                if (a[i].x0 <= b[j].x1 && b[j].x0 <= a[i].x1 && a[i].y0 <= b[j].y1 && b[j].y0 <= a[i].y1) {
                    // Every pair pending is halved: past the limit once
                    // they are more than it allows.
                    if (count == kMaxPairs - 1) return limit + 1;
                    pending[count++] = BoxPair{a[i], b[j]};
                }
            }
        }
    }
    return steps;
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

bool SegmentHalvingCrossing(SegmentRange& a, SegmentRange& b, int budget) {
    SubdivideContext ctx;
    ctx.budget = budget;
    return IntersectSubdivide(a, b, ctx);
}

bool SegmentsCoincide(const CubicSegment& a, const CubicSegment& b) {
    const bool same = PointsEqual(a.p0, b.p0) && PointsEqual(a.p3, b.p3);
    const bool opposite = PointsEqual(a.p0, b.p3) && PointsEqual(a.p3, b.p0);
    if (!same && !opposite) return false;
    const int64_t diff = same ? ManhattanDiff(a.c1, b.c1) + ManhattanDiff(a.c2, b.c2)
                              : ManhattanDiff(a.c1, b.c2) + ManhattanDiff(a.c2, b.c1);
    if (diff < 30 * kSegmentTol) return true;
    return PointOnOther(a, b) || PointOnOther(b, a);
}

bool SegmentsOnlyTouch(const CubicSegment& a, const CubicSegment& b) {
    bool shared = false;
    for (const FixedPoint& p : {a.p0, a.p3}) {
        if (!PointsEqual(p, b.p0) && !PointsEqual(p, b.p3)) continue;
        shared = true;
        if (!TouchAt(a, b, p)) return false;
    }
    return shared;
}

namespace {

// A point's two coordinates as one word, for the tests below that compare
// each end with several others and keep the words (PointsEqual compares two
// points once).
uint64_t PointBits(const FixedPoint& p) { return std::bit_cast<uint64_t>(p); }

}  // namespace

namespace segment_detail {

// The limit behind the common end for far ends within 2^15, as the test
// below works it out.
static_assert(kSharedEndLimitRest == 2 * (2 + kSegmentTol / 2 + 16) + 2);

int SharedEndLinesTouchGeneral(int64_t ux, int64_t uy, int64_t vx, int64_t vy) {
    constexpr int64_t kLimitRest = kSharedEndLimitRest;
    const int64_t uMax = std::max(std::llabs(ux), std::llabs(uy));
    const int64_t vMax = std::max(std::llabs(vx), std::llabs(vy));
    // Below 2^26 every product of two coordinates is exact in a double, so
    // the integer cross product has the sign CrossSign computes.
    constexpr int64_t kExact = int64_t{1} << 26;
    if (std::max(uMax, vMax) >= kExact) return -1;
    // Each far end must stay off the other line. SegmentHasPoint finds no
    // point farther from the line than its outer limit, twice the halving's
    // last piece (the longer coordinate over 2^16, plus 2), half a tolerance
    // and 16 units of rounding. Taken a unit or two above that, the rounding
    // of its double arithmetic cannot bring a point beyond it back inside.
    // With the foot behind p the distance is that from p, else at least the
    // distance from the whole line; nearer ends are left to it.
    const int64_t limitOnU = (uMax >> 15) + kLimitRest;
    const int64_t limitOnV = (vMax >> 15) + kLimitRest;
    const int64_t uLen2 = ux * ux + uy * uy;
    const int64_t vLen2 = vx * vx + vy * vy;
    const int64_t dot = ux * vx + uy * vy;
    if (dot <= 0) return uLen2 > limitOnV * limitOnV && vLen2 > limitOnU * limitOnU ? 1 : -1;
    // The same direction from p: the lines overlap.
    const int64_t cross = uy * vx - ux * vy;
    if (cross == 0) return 0;
    const __int128 cross2 = static_cast<__int128>(cross) * cross;
    return cross2 > static_cast<__int128>(limitOnV * limitOnV) * vLen2 &&
                   cross2 > static_cast<__int128>(limitOnU * limitOnU) * uLen2
               ? 1
               : -1;
}

}  // namespace segment_detail

namespace {

using segment_detail::LineFormOf;
using segment_detail::SharedEndLinesTouch;

// LinesSharingEndTouch on the ends of two lines in line form. The common end
// p and the far ends are found first, the end of a at the start of b first,
// as for consecutive pieces of one line: the crossing search asks this of
// every pair of edges that share an end, most of them pieces in a row, and
// the test on them is inlined for each order of the ends.
[[gnu::always_inline]] inline int LineEndsSharingEndTouch(const CubicSegment& a, const CubicSegment& b) {
    const uint64_t a0 = PointBits(a.p0);
    const uint64_t a3 = PointBits(a.p3);
    const uint64_t b0 = PointBits(b.p0);
    const uint64_t b3 = PointBits(b.p3);
    if (a3 == b0) return SharedEndLinesTouch(a.p3, a.p0, b.p3);
    if (a0 == b3) return SharedEndLinesTouch(a.p0, a.p3, b.p0);
    if (a0 == b0) return SharedEndLinesTouch(a.p0, a.p3, b.p3);
    if (a3 == b3) return SharedEndLinesTouch(a.p3, a.p0, b.p0);
    return -1;
}

}  // namespace

int LinesSharingEndTouch(const CubicSegment& a, const CubicSegment& b) {
    if (!SegmentIsLineForm(a) || !SegmentIsLineForm(b)) return -1;
    return LineEndsSharingEndTouch(a, b);
}

int StraightSharingEndTouch(const CubicSegment& a, const CubicSegment& b) {
    if (!LineFormOf(a) || !LineFormOf(b)) return -1;
    // SegmentToLineForm keeps the ends, which are all the closed form reads.
    return LineEndsSharingEndTouch(a, b);
}

namespace {

// Two straight segments on one line meet where an end of one lies inside the
// other (more than 3 tolerances from its ends): that end is the crossing, so
// that overlapping runs are cut into pieces that coincide. 1: found, 0: no
// crossing, -1: the lines are not parallel.
int CollinearOverlap(const CubicSegment& A, const CubicSegment& B, CubicSegment& a1, CubicSegment& a2,
                     CubicSegment& b1, CubicSegment& b2, SegmentCrossing& where) {
    const double ax = Dx(A.p0, A.p3), ay = Dy(A.p0, A.p3);
    const double bx = Dx(B.p0, B.p3), by = Dy(B.p0, B.p3);
    if ((ax == 0 && ay == 0) || (bx == 0 && by == 0)) return 0;
    if (LinesWellOffParallel(ax, ay, bx, by)) return -1;
    const double cross = std::fabs(ax * by - ay * bx);
    const double lenA = std::hypot(ax, ay);
    const double lenB = std::hypot(bx, by);
    if (cross > 1e-9 * lenA * lenB) return -1;
    const double off0 = std::fabs(ax * Dy(A.p0, B.p0) - ay * Dx(A.p0, B.p0)) / lenA;
    const double off3 = std::fabs(ax * Dy(A.p0, B.p3) - ay * Dx(A.p0, B.p3)) / lenA;
    if (off0 > kSegmentTol / 2.0 || off3 > kSegmentTol / 2.0) return 0;
    struct Probe {
        const CubicSegment& on;  // the segment the end may lie inside
        double dx, dy, len;
        FixedPoint end;
        bool endOfB;
        Fixed endParam;
    };
    const Probe probes[] = {{A, ax, ay, lenA, B.p0, true, 0}, {A, ax, ay, lenA, B.p3, true, kOne},
                            {B, bx, by, lenB, A.p0, false, 0}, {B, bx, by, lenB, A.p3, false, kOne}};
    for (const Probe& p : probes) {
        const double along = (Dx(p.on.p0, p.end) * p.dx + Dy(p.on.p0, p.end) * p.dy) / p.len;
        if (along <= 3.0 * kSegmentTol || along >= p.len - 3.0 * kSegmentTol) continue;
        const double t = along / p.len;
        const CubicSegment& other = p.endOfB ? B : A;
        CubicSegment first, second, point1, point2;
        SegmentSplitAtReal(t, p.on, first, second);
        MoveSplitPoint(first, second, p.end);
        if (p.endParam == 0) {
            point1 = CubicSegment{other.p0, other.p0, other.p0, other.p0};
            point2 = other;
        } else {
            point1 = other;
            point2 = CubicSegment{other.p3, other.p3, other.p3, other.p3};
        }
        if (p.endOfB) {
            a1 = first;
            a2 = second;
            b1 = point1;
            b2 = point2;
            where = SegmentCrossing{ToFixedParam(t), p.endParam};
        } else {
            b1 = first;
            b2 = second;
            a1 = point1;
            a2 = point2;
            where = SegmentCrossing{p.endParam, ToFixedParam(t)};
        }
        return 1;
    }
    return 0;
}

}  // namespace

int SegmentApartSteps(const CubicSegment& Ain, const CubicSegment& Bin) {
    CubicSegment A = Ain;
    CubicSegment B = Bin;
    SegmentToLineForm(A);
    SegmentToLineForm(B);
    return std::min(LineHalvingSteps(A, B, kSubdivideBudget), kSubdivideBudget);
}

bool SegmentIntersect(const CubicSegment& Ain, const CubicSegment& Bin, CubicSegment& A1, CubicSegment& A2,
                      CubicSegment& B1, CubicSegment& B2, SegmentCrossing* where, int64_t* work, bool* apart) {
    if (!BoxesOverlap(SegmentHullBox(Ain), SegmentHullBox(Bin))) return false;
    return SegmentIntersectOverlapping(Ain, Bin, A1, A2, B1, B2, where, work, apart);
}

bool SegmentIntersectOverlapping(const CubicSegment& Ain, const CubicSegment& Bin, CubicSegment& A1, CubicSegment& A2,
                                 CubicSegment& B1, CubicSegment& B2, SegmentCrossing* where, int64_t* work, bool* apart) {
    // Most pairs of lines whose boxes overlap yet which stay apart come to
    // the halving search, which finds nothing; its steps are counted
    // without it and taken from the work as the search takes them.
    // Whether both come out in line form, and what the pair is, are read
    // off the segments as given: SegmentToLineForm keeps the ends, which
    // are all LinesPairForHalving and LineHalvingSteps read, so that pairs
    // answered apart are answered before the segments are copied.
    const bool lines = LineFormOf(Ain) && LineFormOf(Bin);
    const LinePair pair = !gSegmentPlainSearch && lines ? LinesPairForHalving(Ain, Bin) : LinePair::kOther;
    // The plain search takes the general power form, Newton steps and split
    // (the reference for the line forms taken inline below).
    const bool lineSteps = lines && !gSegmentPlainSearch;
    // Where the search runs out of steps, the crossing of the two lines is
    // asked for (below), and finds none here either: LineCrossing answers
    // one only where both parameters, worked out in long double, lie in
    // [0, 1]. The segments do not meet, and the rounding moves the crossing
    // by only a few raw units: each product of two differences (up to 33
    // bits each) rounds by 2^-64 of its size, and the lines are well off
    // parallel (the cross product of their directions above 1e-9 of the
    // product of their lengths), so that along either line the crossing
    // moves by at most about 2.2e-10 of the distances between the ends,
    // under 2^33. Parameters inside [0, 1] on both would so put an end of
    // one segment within a few units of the other, which stays farther
    // than apart (over 900 raw units) from every end.
    if (pair == LinePair::kApart) {
        if (apart && work && *work >= kSubdivideBudget) {
            *apart = true;
            return false;
        }
        const int granted = work ? static_cast<int>(std::clamp<int64_t>(*work, 0, kSubdivideBudget)) : kSubdivideBudget;
        if (work) *work -= std::min(LineHalvingSteps(Ain, Bin, granted), granted);
        return false;
    }
    CubicSegment A = Ain;
    CubicSegment B = Bin;
    SegmentToLineForm(A);
    SegmentToLineForm(B);
    // Both tests answer no unless an end of A is an end of B (most pairs
    // here cross, away from their ends; lines found crossing have no end
    // within 3 tolerances of the other's ends).
    if (pair != LinePair::kCrossing) {
        const bool endShared =
            PointsEqual(A.p0, B.p0) || PointsEqual(A.p0, B.p3) || PointsEqual(A.p3, B.p0) || PointsEqual(A.p3, B.p3);
        if ((endShared || gSegmentPlainSearch) && (SegmentsCoincide(A, B) || SegmentsOnlyTouch(A, B))) return false;
    }
    // Lines crossing well off parallel are not collinear: they go on to the
    // Newton steps.
    if (pair != LinePair::kCrossing && lines) {
        CubicSegment a1, a2, b1, b2;
        SegmentCrossing at;
        const int overlap = CollinearOverlap(A, B, a1, a2, b1, b2, at);
        if (overlap == 0) return false;
        if (overlap == 1) {
            A1 = a1;
            A2 = a2;
            B1 = b1;
            B2 = b2;
            if (where) *where = at;
            return true;
        }
    }

    // Two lines (most pairs here) take the line forms of the power form,
    // the Newton steps and the split inline: the same steps as the general
    // ones, which answer lines the same way.
    PowerCubic ax, ay, bx, by;
    if (lineSteps) {
        LinePower(A, ax, ay);
        LinePower(B, bx, by);
    } else {
        SegmentToPower(A, ax, ay);
        SegmentToPower(B, bx, by);
    }
    const auto newton = [&](double& s, double& t) {
        return lineSteps ? LineNewton(ax, ay, bx, by, s, t, kSegmentTolUnits)
                     : IntersectNewton(ax, ay, bx, by, s, t, kSegmentTolUnits);
    };
    double sA = 0.5;
    double sB = 0.5;
    bool ok = newton(sA, sB);
    if (ok && (sA < 0 || sA > 1 || sB < 0 || sB > 1)) {
        if (sA > 1) sA = 0.95;
        else if (sA < 0) sA = 0.05;
        if (sB > 1) sB = 0.95;
        else if (sB < 0) sB = 0.05;
        ok = newton(sA, sB);
    }
    if (!ok) sA = sB = -1;
    const double newtonA = sA;
    const double newtonB = sB;

    CubicSegment a1, a2, b1, b2;
    Fixed pA;
    Fixed pB;
    if (sA >= 0 && sA <= 1 && sB >= 0 && sB <= 1 && NewtonParamsInside(sA, sB)) {
        if (lineSteps) {
            pA = ToFixedParamInside(sA);
            pB = ToFixedParamInside(sB);
            const FixedPoint mA = LinePointAtReal(sA, A);
            const FixedPoint mB = LinePointAtReal(sB, B);
            if (pA > kNearLow && pA < kNearHigh && pB > kNearLow && pB < kNearHigh) {
                // Most crossings of two lines lie here, well inside both:
                // the tests of ends below change nothing, and moving the
                // split points of the two line forms to the common point
                // leaves each piece in line form with its end there.
                const FixedPoint common{RoundTo8(AvgRoundUp(mA.x, mB.x)), RoundTo8(AvgRoundUp(mA.y, mB.y))};
                A1 = CubicSegment{A.p0, A.p0, common, common};
                A2 = CubicSegment{common, common, A.p3, A.p3};
                B1 = CubicSegment{B.p0, B.p0, common, common};
                B2 = CubicSegment{common, common, B.p3, B.p3};
                if (where) *where = SegmentCrossing{pA, pB, true};
                return true;
            }
            a1 = CubicSegment{A.p0, A.p0, mA, mA};
            a2 = CubicSegment{mA, mA, A.p3, A.p3};
            b1 = CubicSegment{B.p0, B.p0, mB, mB};
            b2 = CubicSegment{mB, mB, B.p3, B.p3};
        } else {
            SegmentSplitAtReal(sA, A, a1, a2);
            SegmentSplitAtReal(sB, B, b1, b2);
            pA = ToFixedParam(sA);
            pB = ToFixedParam(sB);
        }
    } else {
        SegmentRange ra{A, 0, kOne};
        SegmentRange rb{B, 0, kOne};
        SubdivideContext ctx;
        if (work) ctx.budget = static_cast<int>(std::clamp<int64_t>(*work, 0, kSubdivideBudget));
        ctx.countsSteps = work != nullptr;
        const int granted = ctx.budget;
        bool found = IntersectSubdivide(ra, rb, ctx);
        if (work) *work -= granted - std::max(ctx.budget, 0);
        Fixed mA = static_cast<Fixed>((int64_t{ra.t0} + ra.t1 + 1) >> 1);
        Fixed mB = static_cast<Fixed>((int64_t{rb.t0} + rb.t1 + 1) >> 1);
        if (!found && ctx.budget < 0 && ctx.flags == 0 && lines) {
            // The halving search ran out of steps (a long line beside a short
            // one: the long one's boxes take in much of the short one at
            // every level), but two lines cross at most once and their
            // crossing is found directly.
            found = LineCrossing(A, B, mA, mB);
        }
        if (!found && ctx.budget < 0 && work && !lines) {
            // The halving search ran out of steps without a crossing where
            // one segment runs on far beside a short piece of the other (a
            // line from a vertex just off a curve, crossing it near that
            // vertex: the line's boxes take in much of the curve at every
            // level), or where the two leave a common end along one tangent
            // and cross farther on (the search spends its steps on the
            // pieces at that end, which it then drops). Two lines were
            // answered above. A caller that bounds its work (the boolean
            // split, which must see every crossing) is given the common
            // point that the Newton steps from the middle settled on near an
            // end, or else one that Newton's steps from the crossings of the
            // two chordal outlines settle on, away from the ends the two
            // share.
            double cA = newtonA;
            double cB = newtonB;
            if (NewtonCrossingAwayFromSharedEnds(A, B, cA, cB, ctx.flags) ||
                ChordNewtonCrossing(A, B, ax, ay, bx, by, ctx.flags, newton, cA, cB)) {
                found = true;
                mA = ToFixedParam(cA);
                mB = ToFixedParam(cB);
            }
        }
        if (!found) {
            if (where && ctx.budget < 0) where->ranOut = true;
            return false;
        }
        sA = mA / 65536.0;
        sB = mB / 65536.0;
        ok = IntersectNewton(ax, ay, bx, by, sA, sB, kSegmentTolUnits);
        if (ok) {
            for (double* s : {&sA, &sB}) {
                if (*s < 0 && *s > -0.0001) *s = 0;
                if (*s > 1 && *s < 1.0001) *s = 1;
            }
        }
        if (ok && sA >= 0 && sA <= 1 && sB >= 0 && sB <= 1 && NewtonParamsInside(sA, sB)) {
            SegmentSplitAtReal(sA, A, a1, a2);
            SegmentSplitAtReal(sB, B, b1, b2);
            pA = ToFixedParam(sA);
            pB = ToFixedParam(sB);
        } else {
            SegmentSplit(mA, A, a1, a2);
            SegmentSplit(mB, B, b1, b2);
            pA = mA;
            pB = mB;
        }
    }

    // A crossing found within 131 raw of an end of a segment is taken at that
    // end exactly when the end lies on the other segment. (A crossing found
    // well inside both is kept: at shallow angles an end farther away can
    // still lie within the tolerance of the other segment.)
    {
        if (pA <= kNearLow && SegmentHasPoint(B, A.p0, 0)) {
            pA = 0;
        } else if (pA >= kNearHigh && SegmentHasPoint(B, A.p3, 0)) {
            pA = kOne;
        } else if (pB <= kNearLow && SegmentHasPoint(A, B.p0, 0)) {
            pB = 0;
        } else if (pB >= kNearHigh && SegmentHasPoint(A, B.p3, 0)) {
            pB = kOne;
        }
    }
    auto atEnd = [](Fixed t) { return t == 0 || t == kOne; };
    const FixedPoint cross = a1.p3;
    const FixedPoint crossB = b1.p3;
    if ((atEnd(pB) && (PointsNear(cross, A.p0, 3 * kSegmentTol) || PointsNear(cross, A.p3, 3 * kSegmentTol))) ||
        (atEnd(pA) && (PointsNear(crossB, B.p0, 3 * kSegmentTol) || PointsNear(crossB, B.p3, 3 * kSegmentTol)))) {
        return false;
    }
    auto pinEnd = [](Fixed t, const CubicSegment& s, CubicSegment& first, CubicSegment& second) {
        if (t == 0) {
            first = CubicSegment{s.p0, s.p0, s.p0, s.p0};
            second = s;
        } else if (t == kOne) {
            first = s;
            second = CubicSegment{s.p3, s.p3, s.p3, s.p3};
        }
    };
    pinEnd(pA, A, a1, a2);
    pinEnd(pB, B, b1, b2);
    FixedPoint common;
    if (atEnd(pA)) {
        common = a1.p3;
    } else if (atEnd(pB)) {
        common = b1.p3;
    } else {
        common = FixedPoint{RoundTo8(AvgRoundUp(a1.p3.x, b1.p3.x)), RoundTo8(AvgRoundUp(a1.p3.y, b1.p3.y))};
    }
    GiveSplitAt(common, a1, a2, b1, b2, A1, A2, B1, B2);
    if (where) *where = SegmentCrossing{pA, pB};
    return true;
}

namespace {

// The halving search on A and B (in line form, boxes overlapping) granted
// kFurtherSearchSteps: the middles of the pieces it finds meeting.
bool FurtherHalving(const CubicSegment& A, const CubicSegment& B, double& sA, double& sB, int64_t* work) {
    SegmentRange ra{A, 0, kOne};
    SegmentRange rb{B, 0, kOne};
    SubdivideContext ctx;
    ctx.budget = kFurtherSearchSteps;
    if (work) ctx.budget = static_cast<int>(std::clamp<int64_t>(*work, 0, kFurtherSearchSteps));
    ctx.countsSteps = work != nullptr;
    const int granted = ctx.budget;
    const bool found = IntersectSubdivide(ra, rb, ctx);
    if (work) *work -= granted - std::max(ctx.budget, 0);
    sA = ((int64_t{ra.t0} + ra.t1) / 2) / 65536.0;
    sB = ((int64_t{rb.t0} + rb.t1) / 2) / 65536.0;
    return found;
}

}  // namespace

bool SegmentIntersectFurther(const CubicSegment& Ain, const CubicSegment& Bin, CubicSegment& A1, CubicSegment& A2,
                             CubicSegment& B1, CubicSegment& B2, SegmentCrossing* where, int64_t* work) {
    if (LineFormOf(Ain) && LineFormOf(Bin)) return false;
    const bool both = (PointsEqual(Ain.p3, Bin.p0) && PointsEqual(Ain.p0, Bin.p3)) ||
                      (PointsEqual(Ain.p0, Bin.p0) && PointsEqual(Ain.p3, Bin.p3));
    CubicSegment A = Ain;
    CubicSegment B = Bin;
    SegmentToLineForm(A);
    SegmentToLineForm(B);
    if (PointsEqual(A.p0, A.p3) || PointsEqual(B.p0, B.p3) || !BoxesOverlap(SegmentHullBox(A), SegmentHullBox(B))) {
        return false;
    }
    PowerCubic ax, ay, bx, by;
    SegmentToPower(A, ax, ay);
    SegmentToPower(B, bx, by);
    // Only a crossing counts: Newton's steps from the pieces found, on the
    // whole segments, settle on a point inside both where the two cross at
    // an angle. Pieces that meet where the two touch, or run along each
    // other within the tolerance, are left as the search left them.
    const auto crossing = [&](double& sA, double& sB) {
        if (!IntersectNewton(ax, ay, bx, by, sA, sB, kSegmentTolUnits) || !NewtonParamsInside(sA, sB)) return false;
        const double dax = PowerSlopeAt(ax, sA);
        const double day = PowerSlopeAt(ay, sA);
        const double dbx = PowerSlopeAt(bx, sB);
        const double dby = PowerSlopeAt(by, sB);
        constexpr double kLeastSine = 1e-3;
        return std::fabs(dax * dby - day * dbx) > kLeastSine * VectorLengthReal(dax, day) * VectorLengthReal(dbx, dby);
    };
    double sA = 0;
    double sB = 0;
    bool found = false;
    if (!both) {
        found = FurtherHalving(A, B, sA, sB, work) && crossing(sA, sB);
    } else {
        // The search leaves two segments that share both ends at once: each
        // half of A shares one end with B.
        CubicSegment half[2];
        SegmentSplit(0x8000, A, half[0], half[1]);
        for (int k = 0; k < 2 && !found; ++k) {
            if (!BoxesOverlap(SegmentHullBox(half[k]), SegmentHullBox(B))) continue;
            found = FurtherHalving(half[k], B, sA, sB, work);
            sA = (k + sA) / 2;
            found = found && crossing(sA, sB);
        }
    }
    if (!found) return false;
    CubicSegment a1, a2, b1, b2;
    SegmentSplitAtReal(sA, A, a1, a2);
    SegmentSplitAtReal(sB, B, b1, b2);
    const FixedPoint common{RoundTo8(AvgRoundUp(a1.p3.x, b1.p3.x)), RoundTo8(AvgRoundUp(a1.p3.y, b1.p3.y))};
    for (const FixedPoint& end : {A.p0, A.p3, B.p0, B.p3}) {
        if (PointsNear(common, end, 3 * kSegmentTol)) return false;
    }
    GiveSplitAt(common, a1, a2, b1, b2, A1, A2, B1, B2);
    if (where) *where = SegmentCrossing{ToFixedParam(sA), ToFixedParam(sB)};
    return true;
}

bool SegmentSelfCrossing(const CubicSegment& s, double& t1, double& t2) {
    if (SegmentIsLineForm(s) || SegmentIsStraight(s)) return false;
    PowerCubic px, py;
    SegmentToPower(s, px, py);
    // s(u) = s(v) with u != v: divided by u - v, each coordinate gives
    // a (u^2 + u v + v^2) + b (u + v) + c = 0, that is a (q^2 - r) + b q +
    // c = 0 with q = u + v and r = u v. The two together give q, then r,
    // and u and v are the roots of z^2 - q z + r.
    const double det = px.b * py.a - px.a * py.b;
    if (!(std::fabs(det) > 0)) return false;
    const double q = (px.a * py.c - py.a * px.c) / det;
    const PowerCubic& m = std::fabs(px.a) >= std::fabs(py.a) ? px : py;
    if (!(std::fabs(m.a) > 0)) return false;
    const double r = q * q + (m.b * q + m.c) / m.a;
    const double disc = q * q - 4 * r;
    if (!std::isfinite(disc) || !(disc > 0)) return false;
    const double root = std::sqrt(disc);
    t1 = (q - root) / 2;
    t2 = (q + root) / 2;
    if (!(t1 > 0 && t2 < 1 && t1 < t2)) return false;
    // Far from a real double point (rounding on a nearly flat curve), the
    // two points differ.
    return PointsNear(SegmentPointAt(s, t1), SegmentPointAt(s, t2), 3 * kSegmentTol);
}

}  // namespace iw
