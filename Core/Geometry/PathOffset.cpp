#include "Core/Geometry/PathOffset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathGeometryUtil.h"
#include "Core/Geometry/PathState.h"
#include "Core/Geometry/Segment.h"
#include "Core/Geometry/Winding.h"

namespace iw {

namespace {

constexpr Fixed kOffsetTol = kPathTolerance;
// Halvings of one source segment while its offset stays approximate: bounds
// the adaptive splitting when the distance is tiny.
constexpr int kMaxAdaptiveSplits = 12;
constexpr double kFitConstant = 2.6666666666666665;

using Ring = std::vector<CubicSegment>;

Fixed NodeDistance(const PNode* n, Fixed d) {
    if (n->width == 0) return d;
    const Fixed half = n->width / 2;
    return d < 0 ? -half : half;
}

Fixed AbsFixed(Fixed v) { return v == INT32_MIN ? INT32_MAX : std::abs(v); }

// Raw vector from a to b in doubles (no overflow).
Vec2 Diff(const FixedPoint& a, const FixedPoint& b) {
    return Vec2{static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y};
}

// Direction leaving the start, from the nearest distinct control point.
Vec2 StartTangent(const CubicSegment& s) {
    if (!PointsEqual(s.c1, s.p0)) return Diff(s.p0, s.c1);
    if (!PointsEqual(s.c2, s.p0)) return Diff(s.p0, s.c2);
    return Diff(s.p0, s.p3);
}

// Direction arriving at the end, from the nearest distinct control point.
Vec2 EndTangent(const CubicSegment& s) {
    if (!PointsEqual(s.c2, s.p3)) return Diff(s.c2, s.p3);
    if (!PointsEqual(s.c1, s.p3)) return Diff(s.c1, s.p3);
    return Diff(s.p0, s.p3);
}

// p + d n(T) with n(T) = (-T.y, T.x)/|T|, d in raw units; len is |T|.
FixedPoint ShiftBy(const FixedPoint& p, const Vec2& t, double len, double d) {
    if (len == 0) return p;
    return FixedPoint{ClampFixed(p.x - d * t.y / len), ClampFixed(p.y + d * t.x / len)};
}

bool NearOffset(const FixedPoint& a, const FixedPoint& b, int64_t e) {
    return std::llabs(int64_t{a.x} - b.x) <= e && std::llabs(int64_t{a.y} - b.y) <= e;
}

bool NearStrict(const FixedPoint& a, const FixedPoint& b, int64_t e) {
    return std::llabs(int64_t{a.x} - b.x) < e && std::llabs(int64_t{a.y} - b.y) < e;
}

FixedPoint Moved(const FixedPoint& p, int64_t dx, int64_t dy) {
    return FixedPoint{ClampFixed(static_cast<double>(p.x + dx)), ClampFixed(static_cast<double>(p.y + dy))};
}

// The segment's start moves to q; its first control point moves with it.
void MoveStart(CubicSegment& s, const FixedPoint& q) {
    const int64_t dx = int64_t{q.x} - s.p0.x;
    const int64_t dy = int64_t{q.y} - s.p0.y;
    s.c1 = Moved(s.c1, dx, dy);
    s.p0 = q;
}

void MoveEnd(CubicSegment& s, const FixedPoint& q) {
    const int64_t dx = int64_t{q.x} - s.p3.x;
    const int64_t dy = int64_t{q.y} - s.p3.y;
    s.c2 = Moved(s.c2, dx, dy);
    s.p3 = q;
}

bool NearlyStraight(const CubicSegment& in) {
    // A line in line form passes every test below: its controls sit on its
    // ends, one on each side of the band.
    if (SegmentIsLineForm(in)) return !PointsEqual(in.p0, in.p3);
    FixedPoint p[4] = {in.p0, in.c1, in.c2, in.p3};
    const int64_t dx = int64_t{p[3].x} - p[0].x;
    const int64_t dy = int64_t{p[3].y} - p[0].y;
    if (std::llabs(dx) > std::llabs(dy)) {
        for (FixedPoint& q : p) std::swap(q.x, q.y);
    }
    double y[4];
    double x[4];
    const bool flip = (std::llabs(dx) > std::llabs(dy) ? dx : dy) < 0;
    for (int i = 0; i < 4; ++i) {
        x[i] = flip ? -static_cast<double>(p[i].x) : p[i].x;
        y[i] = flip ? -static_cast<double>(p[i].y) : p[i].y;
    }
    if (!(y[0] <= y[1] && y[1] <= y[2] && y[2] <= y[3])) return false;
    const double extent = y[3] - y[0];
    if (extent <= 0) return false;
    const double band = extent / 8;
    const double cx = x[3] - x[0];
    const double cy = extent;
    for (int i = 1; i <= 2; ++i) {
        // Between the chord lines shifted by -band and +band in x.
        const int left = CrossSign(cx, cy, x[i] - (x[0] - band), y[i] - y[0]);
        const int right = CrossSign(cx, cy, x[i] - (x[0] + band), y[i] - y[0]);
        if (left != 0 && right != 0 && left == right) return false;
    }
    return true;
}

int TurnSign(const FixedPoint& a, const FixedPoint& b, const FixedPoint& c) {
    const Vec2 u = Diff(a, b);
    const Vec2 v = Diff(b, c);
    return CrossSign(u.x, u.y, v.x, v.y);
}

bool ControlPolygonValid(const CubicSegment& q) {
    const int signs[4] = {TurnSign(q.p3, q.p0, q.c1), TurnSign(q.p0, q.c1, q.c2), TurnSign(q.c1, q.c2, q.p3),
                          TurnSign(q.c2, q.p3, q.p0)};
    bool plus = false;
    bool minus = false;
    for (int s : signs) {
        plus = plus || s > 0;
        minus = minus || s < 0;
    }
    return !(plus && minus);
}

// d0 at the start and d1 at the end; the control legs keep their directions,
// scaled by the ratio of the offset chord to the source chord.
CubicSegment OffsetSegmentGeneral(const CubicSegment& s, Fixed d0, Fixed d1) {
    // A line in line form leaves its start and reaches its end along its
    // chord: both tangents are the chord, as StartTangent and EndTangent
    // find it.
    const bool line = SegmentIsLineForm(s);
    const Vec2 t0 = line ? Diff(s.p0, s.p3) : StartTangent(s);
    const Vec2 t3 = line ? t0 : EndTangent(s);
    // A line has one direction at both ends.
    const double len0 = std::hypot(t0.x, t0.y);
    const double len3 = t3.x == t0.x && t3.y == t0.y ? len0 : std::hypot(t3.x, t3.y);
    CubicSegment q;
    q.p0 = ShiftBy(s.p0, t0, len0, d0);
    q.p3 = ShiftBy(s.p3, t3, len3, d1);
    // The chord ratio scales the control legs; a segment whose controls sit
    // on its ends has none to scale.
    double ratio = 1.0;
    if (!PointsEqual(s.c1, s.p0) || !PointsEqual(s.c2, s.p3)) {
        const double srcChord =
            std::hypot(static_cast<double>(s.p3.x) - s.p0.x, static_cast<double>(s.p3.y) - s.p0.y);
        const double offChord =
            std::hypot(static_cast<double>(q.p3.x) - q.p0.x, static_cast<double>(q.p3.y) - q.p0.y);
        ratio = srcChord > 0 ? offChord / srcChord : 1.0;
    }
    auto leg = [&](const FixedPoint& control, const FixedPoint& anchor, const FixedPoint& base) {
        if (PointsEqual(control, anchor)) return base;
        const Vec2 v = Diff(anchor, control);
        return FixedPoint{ClampFixed(base.x + v.x * ratio), ClampFixed(base.y + v.y * ratio)};
    };
    q.c1 = leg(s.c1, s.p0, q.p0);
    q.c2 = leg(s.c2, s.p3, q.p3);
    return q;
}

// How far the candidate offset strays from lying |d| away from the source,
// probed at its quarter points (raw units): the nearest source point is found
// by Newton steps from the same parameter.
double FitDeviation(const CubicSegment& src, const CubicSegment& q, double d) {
    PowerCubic sx;
    PowerCubic sy;
    SegmentToPower(src, sx, sy);
    PowerCubic qx;
    PowerCubic qy;
    SegmentToPower(q, qx, qy);
    double worst = 0;
    for (double t0 : {0.25, 0.75}) {
        const double px = PowerAt(qx, t0);
        const double py = PowerAt(qy, t0);
        double t = t0;
        for (int i = 0; i < 8; ++i) {
            const double ex = PowerAt(sx, t) - px;
            const double ey = PowerAt(sy, t) - py;
            const double dx = PowerSlopeAt(sx, t);
            const double dy = PowerSlopeAt(sy, t);
            const double ddx = 6 * sx.a * t + 2 * sx.b;
            const double ddy = 6 * sy.a * t + 2 * sy.b;
            const double den = dx * dx + dy * dy + ex * ddx + ey * ddy;
            if (den == 0) break;
            t = std::clamp(t - (ex * dx + ey * dy) / den, 0.0, 1.0);
        }
        const double dist = std::hypot(PowerAt(sx, t) - px, PowerAt(sy, t) - py) * 65536.0;
        worst = std::max(worst, std::fabs(dist - std::fabs(d)));
    }
    return worst;
}

// One offset segment; approx is set when the result is only an
// approximation that adaptive splitting may improve.
CubicSegment OffsetSegment(const CubicSegment& s, Fixed d0, Fixed d1, bool& approx) {
    approx = false;
    if (NearlyStraight(s) || d0 != d1) return OffsetSegmentGeneral(s, d0, d1);
    const Vec2 t0 = StartTangent(s);
    const Vec2 t3 = EndTangent(s);
    const double cross = t0.x * t3.y - t0.y * t3.x;
    const double scale = (std::fabs(t0.x) + std::fabs(t0.y) + std::fabs(t3.x) + std::fabs(t3.y)) / 65536.0;
    if (std::fabs(cross) / (65536.0 * 65536.0) <= 0.001 * scale) {
        approx = true;
        return OffsetSegmentGeneral(s, d0, d0);
    }
    const double d = d0;
    const double l0 = std::hypot(t0.x, t0.y);
    const double l3 = std::hypot(t3.x, t3.y);
    const double q0x = s.p0.x - d * t0.y / l0;
    const double q0y = s.p0.y + d * t0.x / l0;
    const double q3x = s.p3.x - d * t3.y / l3;
    const double q3y = s.p3.y + d * t3.x / l3;
    PowerCubic px;
    PowerCubic py;
    SegmentToPower(s, px, py);
    const double bx = PowerAt(px, 0.5) * 65536.0;
    const double by = PowerAt(py, 0.5) * 65536.0;
    const double vx = PowerSlopeAt(px, 0.5);
    const double vy = PowerSlopeAt(py, 0.5);
    const double vl = std::hypot(vx, vy);
    if (vl == 0) {
        approx = true;
        return OffsetSegmentGeneral(s, d0, d0);
    }
    const double mx = bx - d * vy / vl;
    const double my = by + d * vx / vl;
    const double rx = kFitConstant * (mx - (q0x + q3x) / 2);
    const double ry = kFitConstant * (my - (q0y + q3y) / 2);
    // alpha t0 - beta t3 = r.
    const double det = -t0.x * t3.y + t3.x * t0.y;
    const double alpha = (-rx * t3.y + t3.x * ry) / det;
    const double beta = (t0.x * ry - t0.y * rx) / det;
    const bool accepted = alpha >= 0 && beta >= 0 && !(alpha > 1.05 && beta < 0.95) && !(alpha < 0.95 && beta > 1.05);
    if (!accepted) {
        approx = true;
        return OffsetSegmentGeneral(s, d0, d0);
    }
    CubicSegment q;
    q.p0 = FixedPoint{ClampFixed(q0x), ClampFixed(q0y)};
    q.p3 = FixedPoint{ClampFixed(q3x), ClampFixed(q3y)};
    q.c1 = FixedPoint{ClampFixed(q0x + alpha * t0.x), ClampFixed(q0y + alpha * t0.y)};
    q.c2 = FixedPoint{ClampFixed(q3x - beta * t3.x), ClampFixed(q3y - beta * t3.y)};
    // The midpoint fit can follow the true offset loosely on strongly bent
    // segments: it counts as exact only when its quarter points keep the
    // distance too, so that adaptive splitting refines the rest.
    approx = !ControlPolygonValid(q) || FitDeviation(s, q, d) > std::fabs(d) / 50 + kOffsetTol;
    return q;
}

FixedPoint TangentBase(const CubicSegment& s, bool atEnd) {
    if (atEnd) {
        if (!PointsEqual(s.c2, s.p3)) return s.c2;
        if (!PointsEqual(s.c1, s.p3)) return s.c1;
        return s.p0;
    }
    if (!PointsEqual(s.c1, s.p0)) return s.c1;
    if (!PointsEqual(s.c2, s.p0)) return s.c2;
    return s.p3;
}

CubicSegment LineSeg(const FixedPoint& a, const FixedPoint& b) { return CubicSegment{a, a, b, b}; }

bool IsPointSeg(const CubicSegment& s) {
    return PointsEqual(s.p0, s.c1) && PointsEqual(s.p0, s.c2) && PointsEqual(s.p0, s.p3);
}

}  // namespace

// SegmentIntersect on two lines A and B in line form that end at one point
// P, neither a point, with different starts, takes these steps:
// - they do not coincide (the starts differ), and answer 0 when they only
//   touch at P;
// - lines well off parallel are not cut into collinear runs;
// - Newton's steps land on the lines' one common point P, at both
//   parameters 1, and never inside both segments away from their ends
//   (that needs both parameters below 65405/65536; the rounding of the steps
//   stays below 1e-5 when the cross product of the two directions is at
//   least the sum of their lengths and not tiny against their product), so
//   that the halving search runs;
// - that search answers nothing when one start lies within 3 tolerances of
//   the other start or of P, and otherwise first looks for A's start on B,
//   then for B's start on A; when neither lies there it would halve on
//   (not followed here: -1);
// - from the parameters found (a start pinned at 0, the other line's piece
//   halved to its middle) Newton's steps again land on P, so that both
//   lines are split there, and the crossing is kept unless it falls at an
//   end of one line and within 3 tolerances of an end of the other.
int SharedEndLinesCross(const CubicSegment& aIn, const CubicSegment& bIn) {
    constexpr Fixed kOne = 0x10000;
    // The parameters within which SegmentIntersect takes a crossing near an
    // end to that end.
    constexpr Fixed kNearLow = 131;
    CubicSegment A = aIn;
    CubicSegment B = bIn;
    SegmentToLineForm(A);
    SegmentToLineForm(B);
    if (!SegmentIsLineForm(A) || !SegmentIsLineForm(B) || !PointsEqual(A.p3, B.p3)) return -1;
    if (PointsEqual(A.p0, B.p0)) return 0;
    const FixedPoint p = A.p3;
    if (PointsEqual(A.p0, p) || PointsEqual(B.p0, p)) return -1;
    const int64_t ax = int64_t{p.x} - A.p0.x;
    const int64_t ay = int64_t{p.y} - A.p0.y;
    const int64_t bx = int64_t{p.x} - B.p0.x;
    const int64_t by = int64_t{p.y} - B.p0.y;
    const __int128 crossExact = static_cast<__int128>(ax) * by - static_cast<__int128>(ay) * bx;
    const double cross = std::fabs(static_cast<double>(crossExact));
    const double lengthA = static_cast<double>(std::llabs(ax) + std::llabs(ay));
    const double lengthB = static_cast<double>(std::llabs(bx) + std::llabs(by));
    // The margin of 16384 covers the rounding of the cross product in
    // doubles where the collinear runs are tested.
    const bool clearAngle = cross >= lengthA + lengthB && cross >= 1e-6 * lengthA * lengthB + 16384;
    const auto near = [](const FixedPoint& u, const FixedPoint& v) { return NearStrict(u, v, 3 * kOffsetTol); };
    // Starts near each other or near P: no crossing whether or not the lines
    // only touch, and that test is the dearer one.
    const bool startsNear = near(A.p0, B.p0) || near(A.p0, p) || near(p, B.p0);
    if (clearAngle && startsNear) return 0;
    if (SegmentsOnlyTouch(A, B)) return 0;
    if (!clearAngle) return -1;
    Fixed mA = 0;
    Fixed mB = 0;
    const auto middle = [](const SegmentRange& r) { return static_cast<Fixed>((int64_t{r.t0} + r.t1 + 1) >> 1); };
    SegmentRange onB{B, 0, kOne};
    SegmentRange onA{A, 0, kOne};
    if (SegmentFindPoint(onB, A.p0.x, A.p0.y, 0)) {
        mB = middle(onB);
    } else if (SegmentFindPoint(onA, B.p0.x, B.p0.y, 0)) {
        mA = middle(onA);
    } else {
        return -1;
    }
    // The split points; a start pinned at 0 is the split point itself.
    FixedPoint crossA = A.p0;
    FixedPoint crossB = B.p0;
    CubicSegment first;
    CubicSegment second;
    if (mA != 0) {
        SegmentSplit(mA, A, first, second);
        crossA = first.p3;
    }
    if (mB != 0) {
        SegmentSplit(mB, B, first, second);
        crossB = first.p3;
    }
    // A crossing near an end moves to that end when the end lies on the
    // other line. P, the far end of both, never does: it lies within 3
    // tolerances of the other line's end.
    Fixed pA = mA;
    Fixed pB = mB;
    if (pA <= kNearLow && SegmentHasPoint(B, A.p0, 0)) {
        pA = 0;
    } else if (pB <= kNearLow && SegmentHasPoint(A, B.p0, 0)) {
        pB = 0;
    }
    const auto atEnd = [](Fixed t) { return t == 0 || t == kOne; };
    if ((atEnd(pB) && (near(crossA, A.p0) || near(crossA, p))) ||
        (atEnd(pA) && (near(crossB, B.p0) || near(crossB, p)))) {
        return 0;
    }
    return 1;
}

namespace {

// Joins prev (ending at the offset image of the source anchor corner) to
// next. May trim or extend both; true when a corner segment is made.
bool OffsetJoin(CubicSegment& prev, CubicSegment& next, Fixed d, int join, Fixed miter, bool cleanup, int o, Fixed e,
                const FixedPoint& corner, CubicSegment& cornerSeg) {
    const Vec2 tp = EndTangent(prev);
    const Vec2 tn = StartTangent(next);
    const int turn = CrossSign(tp.x, tp.y, tn.x, tn.y);
    const bool inner = (turn == 1 && d < 0) || (turn == -1 && d > 0);
    if (cleanup) {
        CubicSegment a1;
        CubicSegment a2;
        CubicSegment b1;
        CubicSegment b2;
        if (SegmentIntersect(prev, next, a1, a2, b1, b2)) {
            CubicSegment x1;
            CubicSegment x2;
            CubicSegment y1;
            CubicSegment y2;
            // Straight pieces are mostly settled without the general search.
            const int again = SharedEndLinesCross(a1, b1);
            bool trim = again < 0 ? !SegmentIntersect(a1, b1, x1, x2, y1, y2) : again == 0;
            if (trim && !inner) {
                const Vec2 ta = EndTangent(a1);
                const Vec2 tb = StartTangent(b2);
                const int want = o == 2 ? 1 : (o == 0 ? -1 : 2);
                trim = CrossSign(ta.x, ta.y, tb.x, tb.y) == want;
            }
            if (trim) {
                prev = a1;
                next = b2;
            }
        }
    }
    if (NearOffset(prev.p3, next.p0, e)) {
        if (NearOffset(prev.p3, prev.p0, e) && NearOffset(next.p0, prev.p0, e)) {
            MoveStart(next, prev.p0);
        } else {
            const FixedPoint m{static_cast<Fixed>((int64_t{prev.p3.x} + next.p0.x + 1) >> 1),
                               static_cast<Fixed>((int64_t{prev.p3.y} + next.p0.y + 1) >> 1)};
            MoveEnd(prev, m);
            MoveStart(next, m);
        }
        return false;
    }
    const Fixed ad = AbsFixed(d);
    if (inner || join == kJoinBevel || NearOffset(prev.p3, prev.p0, e)) {
        cornerSeg = LineSeg(prev.p3, next.p0);
        return true;
    }
    if (join == kJoinMiter) {
        FixedPoint x;
        const bool found = LineIntersect(TangentBase(prev, true), prev.p3, next.p0, TangentBase(next, false), x);
        const double reach = std::hypot(static_cast<double>(x.x) - corner.x, static_cast<double>(x.y) - corner.y);
        if (!found || reach >= static_cast<double>(FixedMul(ad, miter))) {
            cornerSeg = LineSeg(prev.p3, next.p0);
            return true;
        }
        if (PointsEqual(prev.c2, prev.p3)) prev.c2 = x;
        prev.p3 = x;
        if (PointsEqual(next.c1, next.p0)) next.c1 = x;
        next.p0 = x;
        return false;
    }
    // Round: one cubic whose legs follow the two tangents.
    double v = std::hypot(static_cast<double>(next.p0.x) - prev.p3.x, static_cast<double>(next.p0.y) - prev.p3.y);
    const double twice = 2.0 * ad;
    if (v > twice + kOffsetTol) v = twice;
    const Fixed vf = ClampFixed(v);
    const Fixed s = FixedDiv(vf, ClampFixed(twice));
    const Fixed k = FixedMul(s + 4 * FixedMul(s, s), DoubleToFixed(0.139));
    const Fixed legLen = FixedMul(vf, k);
    cornerSeg.p0 = prev.p3;
    cornerSeg.p3 = next.p0;
    cornerSeg.c1 = OffsetAlongVector(ClampFixed(tp.x), ClampFixed(tp.y), legLen, prev.p3.x, prev.p3.y);
    cornerSeg.c2 = OffsetAlongVector(ClampFixed(-tn.x), ClampFixed(-tn.y), legLen, next.p0.x, next.p0.y);
    return true;
}

// Whether every segment appended to the front contour of a record since it
// was started made one node or none. The record normalises a segment once
// and for all, and only a loop split makes two nodes of one, so such a
// contour comes out node for node the same when the segments read from it
// are appended again after its start (see EmitClosedAndRead).
struct AppendLog {
    bool oneEach = true;
    // Runs append on ph's front contour and notes what it made.
    template <typename Append>
    void Note(PHandle* ph, Append append) {
        const PContour* front = ph->contours;
        const int32_t before = front ? front->nodeCount : 0;
        append();
        if (ph->contours != front || (front && front->nodeCount - before > 1)) oneEach = false;
    }
};

void CurveToLogged(PHandle* ph, const FixedPoint& c1, const FixedPoint& c2, const FixedPoint& p3, AppendLog& log) {
    log.Note(ph, [&] { PHandleCurveTo(ph, c1.x, c1.y, c2.x, c2.y, p3.x, p3.y); });
}

void ClosePathLogged(PHandle* ph, AppendLog& log) {
    log.Note(ph, [&] { PHandleClosePath(ph); });
}

// Starts a contour of segs; log follows the new contour.
void EmitSegments(PHandle* result, const Ring& segs, AppendLog& log) {
    PHandleMoveTo(result, segs.front().p0.x, segs.front().p0.y);
    log = AppendLog{};
    for (const CubicSegment& s : segs) CurveToLogged(result, s.c1, s.c2, s.p3, log);
}

void EmitSegments(PHandle* result, const Ring& segs) {
    AppendLog ignored;
    EmitSegments(result, segs, ignored);
}

// ---- loop removal ----

Ring ContourRing(const PContour* c) {
    Ring ring;
    ring.reserve(static_cast<size_t>(std::max(c->nodeCount - 1, 0)));
    for (const PNode* prev = c->head; prev && prev->next; prev = prev->next) {
        CubicSegment s = ContourSegment(prev, prev->next);
        SegmentToLineForm(s);
        ring.push_back(s);
    }
    return ring;
}

// Emits segs as a closed contour and fills stored with the segments of the
// contour as it was stored (in line form, as ContourRing reads them): the
// record drops tiny segments and splits looping ones, so the two can differ.
// Each node is read as it is appended, while it is still at hand.
// Answers whether the front contour is stored appended again: each segment
// kept one node as it came (the record normalises a segment once and for
// all, and only a split made two nodes of one), so that appending stored
// anew after the front contour's start would make the same nodes.
bool EmitClosedAndRead(PHandle* result, const Ring& segs, Ring& stored) {
    stored.clear();
    stored.reserve(segs.size() + 1);
    PHandleMoveTo(result, segs.front().p0.x, segs.front().p0.y);
    const PNode* last = result->contours->head;
    AppendLog log;
    auto readNew = [&]() {
        for (const PNode* n = last->next; n; n = n->next) {
            CubicSegment seg = ContourSegment(last, n);
            SegmentToLineForm(seg);
            stored.push_back(seg);
            last = n;
        }
    };
    for (const CubicSegment& s : segs) {
        CurveToLogged(result, s.c1, s.c2, s.p3, log);
        readNew();
    }
    const PContour* before = result->contours;
    ClosePathLogged(result, log);
    if (result->contours == before) {
        readNew();
        return log.oneEach;
    }
    // Too short to stay: the contour was dropped, and the front one is the
    // one before it.
    stored = result->contours ? ContourRing(result->contours) : Ring{};
    return false;
}

// Unlinks the front contour of ph and returns its memory to the pools.
void DropFrontContour(PHandle* ph) {
    PContour* c = ph->contours;
    if (!c) return;
    ph->contours = c->next;
    --ph->contourCount;
    ContourFree(c);
}

bool PiecesArePoints(const CubicSegment& a, const CubicSegment& b) { return IsPointSeg(a) || IsPointSeg(b); }

// Segments that only touch where they meet have no crossing: SegmentIntersect
// answers so from the same test on their line forms. Neighbours on a ring
// meet at their shared anchor, and most of them are settled here without the
// search's setup.
bool OnlyTouch(const CubicSegment& a, const CubicSegment& b) {
    CubicSegment la = a;
    CubicSegment lb = b;
    SegmentToLineForm(la);
    SegmentToLineForm(lb);
    return SegmentsOnlyTouch(la, lb);
}

// The local crossing split from segment first on, the segments before it
// having split nothing: the segments before the current one stay in done;
// the current one and those after it wait in ahead, last first, so that the
// current segment is ahead.back() and the pieces a split makes a few places
// on go in near the end of that vector instead of into the middle of the
// ring. Only the wrap-around at the end of the ring inserts into done.
bool SplitLocalCrossingsFrom(Ring& ring, size_t first) {
    bool split = false;
    int64_t budget = 4 * static_cast<int64_t>(ring.size()) + 100;
    Ring done;
    done.reserve(ring.size());
    done.assign(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(first));
    Ring ahead(ring.rbegin(), ring.rend() - static_cast<std::ptrdiff_t>(first));
    // Puts the ring back together: done, then ahead in ring order.
    auto finish = [&] {
        done.insert(done.end(), ahead.rbegin(), ahead.rend());
        ring.swap(done);
        return split;
    };
    while (!ahead.empty()) {
        // The box of segment i, taken again whenever a split changes it.
        FixedRect boxI = SegmentHullBox(ahead.back());
        for (size_t k = 1; k <= 5; ++k) {
            const size_t i = done.size();
            const size_t size = i + ahead.size();
            if (size <= 2) break;
            const size_t j = (i + k) % size;
            if (j == i) break;
            // Segment j: in ahead j - i places before its end, or (wrapped
            // round) in done.
            const bool wrapped = j < i;
            const size_t m = wrapped ? 0 : j - i;
            CubicSegment& segI = ahead.back();
            CubicSegment& segJ = wrapped ? done[j] : ahead[ahead.size() - 1 - m];
            CubicSegment a1;
            CubicSegment a2;
            CubicSegment b1;
            CubicSegment b2;
            if (!BoxesOverlap(boxI, SegmentHullBox(segJ)) || OnlyTouch(segI, segJ)) continue;
            if (!SegmentIntersect(segI, segJ, a1, a2, b1, b2)) continue;
            if (PiecesArePoints(a1, a2) || PiecesArePoints(b1, b2)) continue;
            if (--budget < 0) return finish();
            split = true;
            if (wrapped) {
                // j before i: segment i stays the current one, one place on.
                segI = a1;
                ahead.insert(ahead.end() - 1, a2);
                done[j] = b1;
                done.insert(done.begin() + static_cast<std::ptrdiff_t>(j) + 1, b2);
            } else {
                // The piece after j first, so that the places counted from
                // the end stay valid; then the piece after i.
                segJ = b1;
                ahead.insert(ahead.end() - 1 - static_cast<std::ptrdiff_t>(m), b2);
                ahead.back() = a1;
                ahead.insert(ahead.end() - 1, a2);
            }
            boxI = SegmentHullBox(ahead.back());
            k = 0;  // the first piece against its new neighbours
        }
        done.push_back(ahead.back());
        ahead.pop_back();
    }
    return finish();
}

// Splits each segment at its crossings with the next five segments; answers
// whether it split any. Until the first split the ring stays as it is and
// each box is taken once; from the segment that splits on (its neighbours
// asked again, with the same answers) the ring is rebuilt as it splits.
bool SplitLocalCrossings(Ring& ring) {
    const size_t n = ring.size();
    if (n <= 2) return false;
    std::vector<FixedRect> box(n);
    for (size_t i = 0; i < n; ++i) box[i] = SegmentHullBox(ring[i]);
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 1; k <= 5; ++k) {
            const size_t j = (i + k) % n;
            if (j == i) break;
            if (!BoxesOverlap(box[i], box[j]) || OnlyTouch(ring[i], ring[j])) continue;
            CubicSegment a1;
            CubicSegment a2;
            CubicSegment b1;
            CubicSegment b2;
            if (!SegmentIntersect(ring[i], ring[j], a1, a2, b1, b2)) continue;
            if (PiecesArePoints(a1, a2) || PiecesArePoints(b1, b2)) continue;
            return SplitLocalCrossingsFrom(ring, i);
        }
    }
    return false;
}

FixedRect RingBounds(const Ring& r) {
    FixedRect b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const CubicSegment& s : r) {
        const FixedRect h = SegmentHullBox(s);
        b.x0 = std::min(b.x0, h.x0);
        b.y0 = std::min(b.y0, h.y0);
        b.x1 = std::max(b.x1, h.x1);
        b.y1 = std::max(b.y1, h.y1);
    }
    return b;
}

double RingExtent(const Ring& r) {
    const FixedRect b = RingBounds(r);
    return (static_cast<double>(b.x1) - b.x0) + (static_cast<double>(b.y1) - b.y0);
}

// The anchor indices of r in ascending x: a stable radix sort on x, a byte
// at a time (the order among equal x does not matter to the pairs found).
std::vector<uint32_t> AnchorsByX(const Ring& r) {
    const size_t n = r.size();
    std::vector<uint32_t> order(n);
    std::vector<uint32_t> other(n);
    std::vector<uint32_t> key(n);
    std::vector<uint32_t> otherKey(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = static_cast<uint32_t>(i);
        key[i] = static_cast<uint32_t>(r[i].p3.x) ^ 0x80000000u;
    }
    for (int shift = 0; shift < 32; shift += 8) {
        size_t count[257] = {};
        for (size_t i = 0; i < n; ++i) ++count[(key[i] >> shift & 0xFF) + 1];
        // A byte that is the same for every anchor leaves the order as it is.
        if (count[(key[0] >> shift & 0xFF) + 1] == n) continue;
        for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
        for (size_t i = 0; i < n; ++i) {
            const size_t at = count[key[i] >> shift & 0xFF]++;
            other[at] = order[i];
            otherKey[at] = key[i];
        }
        order.swap(other);
        key.swap(otherKey);
    }
    return order;
}

}  // namespace

// The anchors are sorted by x with their indices carried along, and only
// those less than 3 tolerances apart in x are compared. The loop searches
// below walk this list in order while their ring stays as it is, instead of
// searching the ring again for the next pair.
AnchorPairs NearAnchorPairs(const Ring& r) {
    AnchorPairs pairs;
    if (r.empty()) return pairs;
    const std::vector<uint32_t> order = AnchorsByX(r);
    for (size_t a = 0; a < order.size(); ++a) {
        const FixedPoint& pa = r[order[a]].p3;
        for (size_t b = a + 1; b < order.size(); ++b) {
            const FixedPoint& pb = r[order[b]].p3;
            if (int64_t{pb.x} - pa.x >= 3 * kOffsetTol) break;
            if (!NearStrict(pa, pb, 3 * kOffsetTol)) continue;
            pairs.emplace_back(std::min<size_t>(order[a], order[b]), std::max<size_t>(order[a], order[b]));
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

namespace {

// Whether two anchors of the ring lie within 3 tolerances of each other.
bool HasNearAnchors(const Ring& r) { return !NearAnchorPairs(r).empty(); }

// Makes the ring end exactly where it starts.
void CloseRing(Ring& r) {
    if (!r.empty()) MoveEnd(r.back(), r.front().p0);
}

// Runs use on the ring as a contour of a temporary record, freed afterwards.
template <typename Use>
auto WithRingContour(const Ring& r, Use use) {
    PHandle* scratch = PHandleNew();
    PHandleMoveTo(scratch, r.front().p0.x, r.front().p0.y);
    for (const CubicSegment& s : r) PHandleAppendCurve(scratch, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p3.x, s.p3.y);
    auto result = use(static_cast<const PContour*>(scratch->contours));
    PHandleFree(scratch);
    return result;
}

bool LoopIsSliver(const Ring& loop, Fixed width) {
    const WindingIndex index = WithRingContour(loop, [](const PContour* c) { return WindingIndex(c); });
    for (const CubicSegment& s : loop) {
        for (Fixed t : {Fixed{0x5555}, Fixed{0xAAAB}}) {
            FixedPoint a;
            FixedPoint b;
            if (!SegmentSidePoints(s, t, width, a, b)) continue;
            if ((index.Winding(a.x, a.y) != 0) != (index.Winding(b.x, b.y) != 0)) return false;
        }
    }
    return true;
}

// Winding numbers of a closed ring of segments, many queries at a time: the
// ray runs along the ring's shorter extent, and the segments are binned
// along its longer one, so that a query meets only the few segments above
// or beside the point even on long, flat outlines.
class RingWinding {
public:
    explicit RingWinding(const Ring& ring) {
        const FixedRect b = RingBounds(ring);
        alongX_ = int64_t{b.x1} - b.x0 >= int64_t{b.y1} - b.y0;
        lo_ = alongX_ ? b.x0 : b.y0;
        const int64_t hi = alongX_ ? b.x1 : b.y1;
        const int64_t bins = std::clamp<int64_t>(static_cast<int64_t>(ring.size()) / 2, 1, 1 << 16);
        width_ = std::max<int64_t>(1, (hi - lo_) / bins + 1);
        bins_.resize(static_cast<size_t>((hi - lo_) / width_ + 1));
        for (const CubicSegment& s : ring) {
            Entry e;
            SegmentToPower(s, e.x, e.y);
            const FixedRect h = SegmentHullBox(s);
            const int64_t from = ((alongX_ ? h.x0 : h.y0) - lo_) / width_;
            const int64_t to = ((alongX_ ? h.x1 : h.y1) - lo_) / width_;
            entries_.push_back(e);
            for (int64_t k = from; k <= to; ++k) bins_[static_cast<size_t>(k)].push_back(entries_.size() - 1);
        }
    }

    // +1 inside a positive (clockwise, y up) ring.
    int Winding(const FixedPoint& p) const {
        const int64_t along = alongX_ ? p.x : p.y;
        if (along < lo_) return 0;
        const size_t bin = static_cast<size_t>((along - lo_) / width_);
        if (bin >= bins_.size()) return 0;
        const double a = FixedToDouble(alongX_ ? p.x : p.y);
        const double c = FixedToDouble(alongX_ ? p.y : p.x);
        int w = 0;
        for (size_t i : bins_[bin]) {
            const PowerCubic& pa = alongX_ ? entries_[i].x : entries_[i].y;
            const PowerCubic& pc = alongX_ ? entries_[i].y : entries_[i].x;
            double roots[3];
            const int n = SolveCubicReal(pa.a, pa.b, pa.c, pa.d - a, roots);
            for (int k = 0; k < n; ++k) {
                const double t = roots[k];
                if (!(t >= 0 && t < 1)) continue;
                // A root repeated by the solver counts once.
                bool seen = false;
                for (int m = 0; m < k; ++m) seen = seen || roots[m] == t;
                if (seen || PowerAt(pc, t) <= c) continue;
                const double slope = PowerSlopeAt(pa, t);
                if (slope == 0) continue;
                w += alongX_ ? (slope > 0 ? 1 : -1) : (slope > 0 ? -1 : 1);
            }
        }
        return w;
    }

private:
    struct Entry {
        PowerCubic x, y;
    };
    bool alongX_ = true;
    int64_t lo_ = 0;
    int64_t width_ = 1;
    std::vector<Entry> entries_;
    std::vector<std::vector<size_t>> bins_;
};

// Whether some segment of the loop has the outside on one side and winding
// 1 (not 2 or more) on the other, measured on the whole contour.
bool LoopBoundsArea(const RingWinding& whole, const Ring& loop) {
    for (const CubicSegment& s : loop) {
        FixedPoint a;
        FixedPoint b;
        if (!SegmentSidePoints(s, 0x8000, 2 * kOffsetTol, a, b)) continue;
        const int wa = whole.Winding(a);
        const int wb = whole.Winding(b);
        const int larger = std::max(std::abs(wa), std::abs(wb));
        if (larger < 2 && (wa == 0 || wb == 0) && larger > 0) return true;
    }
    return false;
}

enum class LoopFate { Drop, Separate, InPlace };

struct LoopRules {
    int o;
    int64_t limit;  // |d / 10|
    const PContour* source;
    bool shrinking;
};

// What becomes of a loop cut from the contour; whole answers the winding of
// the contour the loop was cut from.
template <typename Whole>
LoopFate DecideLoop(const Ring& loop, const LoopRules& r, Whole whole) {
    const bool pinched = HasNearAnchors(loop);
    const int g = pinched || loop.size() < 2
                      ? kOrientUndetermined
                      : WithRingContour(loop, [](const PContour* c) { return ContourDirection(c); });
    if (r.shrinking && g != kOrientUndetermined) {
        if (g != r.o) return LoopFate::Drop;
        for (const CubicSegment& s : loop) {
            if (ContourWinding(r.source, s.p3.x, s.p3.y) == 0) return LoopFate::Drop;
        }
        return LoopFate::Separate;
    }
    const FixedRect lb = RingBounds(loop);
    if (g == kOrientUndetermined && ((int64_t{lb.x1} - lb.x0 < r.limit && int64_t{lb.y1} - lb.y0 < r.limit) ||
                                     LoopIsSliver(loop, static_cast<Fixed>(r.limit)))) {
        return LoopFate::Drop;
    }
    return LoopBoundsArea(whole(), loop) ? LoopFate::InPlace : LoopFate::Drop;
}

using PairKey = std::pair<std::pair<Fixed, Fixed>, std::pair<Fixed, Fixed>>;

PairKey KeyOf(const FixedPoint& a, const FixedPoint& b) {
    return std::make_pair(std::make_pair(a.x, a.y), std::make_pair(b.x, b.y));
}

// Records what becomes of a loop cut at the anchors a and b; answers
// whether it leaves the contour.
bool ApplyFate(LoopFate fate, Ring& loop, const FixedPoint& a, const FixedPoint& b, std::set<PairKey>& inPlace,
               std::vector<Ring>& separate) {
    if (fate == LoopFate::InPlace) {
        inPlace.insert(KeyOf(a, b));
        return false;
    }
    if (fate == LoopFate::Separate) {
        CloseRing(loop);
        separate.push_back(loop);
    }
    return true;
}

// Loops whose two ends lie within a few segments of each other along the
// contour, as the local crossing split makes them: found in one pass, cut
// out by marking their segments dead. The winding of the whole contour is
// taken once, before any cut. pairs are the near anchor pairs of the ring:
// anchors never move here (a cut moves the start of the segment after it),
// so the ends a loop may close on are read from the list instead of
// comparing each anchor with the window after it. Answers whether a loop
// was cut.
bool CutLocalLoops(Ring& ring, const AnchorPairs& pairs, const LoopRules& r, std::set<PairKey>& inPlace,
                   std::vector<Ring>& separate) {
    constexpr size_t kWindow = 48;
    const size_t n = ring.size();
    if (n < 8 * kWindow) return false;
    std::vector<unsigned char> alive;
    std::unique_ptr<RingWinding> whole;
    auto wholeIndex = [&]() -> const RingWinding& {
        if (!whole) whole = std::make_unique<RingWinding>(ring);
        return *whole;
    };
    bool cut = false;
    auto tryCut = [&](size_t i, size_t j) {
        if (inPlace.count(KeyOf(ring[i].p3, ring[j].p3))) return false;
        Ring loop;
        for (size_t k = i + 1; k <= j; ++k) {
            if (alive[k]) loop.push_back(ring[k]);
        }
        if (!ApplyFate(DecideLoop(loop, r, wholeIndex), loop, ring[i].p3, ring[j].p3, inPlace, separate)) return false;
        cut = true;
        // The contour goes on from anchor i where it went on from j.
        size_t next = j + 1;
        while (next < n && !alive[next]) ++next;
        if (next < n) MoveStart(ring[next], ring[i].p3);
        else MoveStart(ring[0], ring[i].p3);
        return true;
    };
    WalkLocalLoops(n, pairs, kWindow, alive, tryCut, [] { PathPollAbort(); });
    if (!cut) {
        CloseRing(ring);
        return false;
    }
    // The kept segments move forward in place (no second ring of the
    // contour's size to allocate and fill).
    size_t kept = 0;
    for (size_t k = 0; k < n; ++k) {
        if (alive[k]) ring[kept++] = ring[k];
    }
    ring.resize(kept);
    if (!ring.empty()) CloseRing(ring);
    return true;
}

// ring: the segments of the front contour of result.
// frontIsRing: the front contour of result is ring appended as it stands
// (see EmitClosedAndRead); a ring that leaves this unchanged is then not
// appended again.
void CutOffsetLoops(PHandle* result, Ring ring, int o, Fixed d10, const PContour* source, bool shrinking,
                    bool frontIsRing) {
    if (ring.size() < 2) return;
    const LoopRules rules{o, std::llabs(int64_t{d10}), source, shrinking};
    std::set<PairKey> inPlace;
    std::vector<Ring> separate;
    // The near pairs of the ring as it stands; a loop kept in place leaves the
    // ring unchanged, and the walk goes on from that pair (the pairs before it
    // were passed over and stay so: the set of kept pairs only grows).
    AnchorPairs pairs = NearAnchorPairs(ring);
    // A ring left as it was by the local cuts keeps its pairs; closing it
    // moves its last anchor onto its first only when they differ.
    const bool closedBefore = PointsEqual(ring.back().p3, ring.front().p0);
    bool changed = CutLocalLoops(ring, pairs, rules, inPlace, separate) || !closedBefore;
    size_t next = 0;
    bool current = !changed;
    int64_t budget = 4 * static_cast<int64_t>(ring.size()) + 100;
    while (ring.size() >= 2 && --budget >= 0) {
        PathPollAbort();
        if (!current) {
            pairs = NearAnchorPairs(ring);
            next = 0;
            current = true;
        }
        while (next < pairs.size() &&
               inPlace.count(KeyOf(ring[pairs[next].first].p3, ring[pairs[next].second].p3)) != 0) {
            ++next;
        }
        if (next == pairs.size()) break;
        const size_t i = pairs[next].first;
        const size_t j = pairs[next].second;
        Ring first(ring.begin() + static_cast<std::ptrdiff_t>(i) + 1, ring.begin() + static_cast<std::ptrdiff_t>(j) + 1);
        Ring second(ring.begin() + static_cast<std::ptrdiff_t>(j) + 1, ring.end());
        second.insert(second.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        const bool firstSmaller = second.empty() || (!first.empty() && RingExtent(first) <= RingExtent(second));
        Ring& loop = firstSmaller ? first : second;
        Ring& rest = firstSmaller ? second : first;
        const LoopFate fate = DecideLoop(loop, rules, [&]() { return RingWinding(ring); });
        if (!ApplyFate(fate, loop, ring[i].p3, ring[j].p3, inPlace, separate)) continue;
        Ring kept = std::move(rest);
        CloseRing(kept);
        ring = std::move(kept);
        current = false;
        changed = true;
    }
    // Appending the ring again after a lone start node would add to that
    // node's contour instead of making a new one: only a ring that left the
    // contour as it was, with no such node behind it, stays as it is.
    const PContour* behind = result->contours->next;
    if (frontIsRing && !changed && separate.empty() && (!behind || behind->nodeCount != 1)) {
        PHandleUpdateBounds(result);
        return;
    }
    DropFrontContour(result);
    for (const Ring& loop : separate) {
        EmitSegments(result, loop);
        PHandleClosePath(result);
    }
    if (ring.size() >= 2) {
        EmitSegments(result, ring);
        PHandleClosePath(result);
    }
    PHandleUpdateBounds(result);
}

int ContourOrientation(const PContour* c) {
    return ContourIsSimple(c) ? ContourDirection(c) : kOrientUndetermined;
}

// Appends every node of the contour's reversed copy to ph's current contour,
// the first as a straight segment.
void AppendNodes(PHandle* ph, const PContour* c, AppendLog& log) {
    const PNode* n = c->head;
    CurveToLogged(ph, n->anchor, n->anchor, n->anchor, log);
    for (n = n->next; n; n = n->next) CurveToLogged(ph, n->c1, n->c2, n->anchor, log);
}

// Cap from the current point of ph (the end of one side) to the start of the
// other side. tangent points out of the stroke; r is the cap reach.
void AppendCap(PHandle* ph, const FixedPoint& from, const FixedPoint& to, const Vec2& tangent, Fixed r, int cap,
               AppendLog& log) {
    const Fixed tx = ClampFixed(tangent.x);
    const Fixed ty = ClampFixed(tangent.y);
    if (cap == kCapRound) {
        const FixedPoint c1 = OffsetAlongVector(tx, ty, r, from.x, from.y);
        const FixedPoint c2 = OffsetAlongVector(tx, ty, r, to.x, to.y);
        CurveToLogged(ph, c1, c2, to, log);
    } else if (cap == kCapSquare) {
        const FixedPoint a = OffsetAlongVector(tx, ty, r, from.x, from.y);
        const FixedPoint b = OffsetAlongVector(tx, ty, r, to.x, to.y);
        CurveToLogged(ph, a, a, a, log);
        CurveToLogged(ph, b, b, b, log);
    }
}

Fixed CapReach(const PNode* end, Fixed h, int cap) {
    const Fixed r = end->width != 0 ? end->width / 2 : h;
    return cap == kCapRound ? FixedMul(r, DoubleToFixed(1.3333333333333333)) : r;
}

bool HasCurrentPoint(PHandle* ph) { return ph->contours != nullptr; }

FixedPoint CurrentPoint(PHandle* ph) { return ph->contours->tail->anchor; }

}  // namespace

bool LineIntersect(const FixedPoint& p1, const FixedPoint& p2, const FixedPoint& p3, const FixedPoint& p4,
                   FixedPoint& out) {
    const double limit = kOffsetTol / 100.0;
    const Vec2 a = Diff(p1, p2);
    const Vec2 b = Diff(p3, p4);
    const bool aV = std::fabs(a.x) < limit;
    const bool aH = std::fabs(a.y) < limit;
    const bool bV = std::fabs(b.x) < limit;
    const bool bH = std::fabs(b.y) < limit;
    double x = 0;
    double y = 0;
    if ((aV || aH) && (bV || bH)) {
        if (aV && bH && !aH && !bV) {
            x = p1.x;
            y = p3.y;
        } else if (aH && bV && !aV && !bH) {
            x = p3.x;
            y = p1.y;
        } else {
            return false;
        }
    } else if (aV || aH || bV || bH) {
        // One axis-parallel line met by the other directly.
        const bool firstSpecial = aV || aH;
        const FixedPoint& sp = firstSpecial ? p1 : p3;
        const FixedPoint& op = firstSpecial ? p3 : p1;
        const Vec2& od = firstSpecial ? b : a;
        const bool vertical = firstSpecial ? aV : bV;
        if (vertical) {
            x = sp.x;
            y = op.y + (x - op.x) * od.y / od.x;
        } else {
            y = sp.y;
            x = op.x + (y - op.y) * od.x / od.y;
        }
    } else {
        const double det = a.x * b.y - a.y * b.x;
        if (det == 0) return false;
        const double s = ((static_cast<double>(p3.x) - p1.x) * b.y - (static_cast<double>(p3.y) - p1.y) * b.x) / det;
        x = p1.x + s * a.x;
        y = p1.y + s * a.y;
    }
    constexpr double kFar = 2097152000.0;
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kFar || std::fabs(y) > kFar) return false;
    out = FixedPoint{static_cast<Fixed>(std::lround(x)), static_cast<Fixed>(std::lround(y))};
    return true;
}

bool ContourIsSimple(const PContour* c) {
    if (!c || c->nodeCount <= 1) return false;
    const Ring ring = ContourRing(c);
    const size_t n = ring.size();
    const bool closed = ContourIsClosed(c);
    auto adjacent = [&](size_t i, size_t j) { return j == i + 1 || (closed && i == 0 && j == n - 1); };
    // Anchors met twice: the curves must only touch there.
    for (const auto& [ai, aj] : NearAnchorPairs(ring)) {
        if (!PointsEqual(ring[ai].p3, ring[aj].p3) || (closed && aj == n - 1)) continue;
        const CubicSegment& inA = ring[ai];
        const CubicSegment& outA = ring[(ai + 1) % n];
        const CubicSegment& inB = ring[aj];
        const CubicSegment& outB = ring[(aj + 1) % n];
        if (CrossingAtVertex(inA, outA, inB, outB)) return false;
    }
    // Crossings: sweep over the hull boxes in x.
    std::vector<size_t> order(n);
    std::vector<FixedRect> box(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = i;
        box[i] = SegmentHullBox(ring[i]);
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return box[a].x0 < box[b].x0; });
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = a + 1; b < n; ++b) {
            const size_t i0 = order[a];
            const size_t j0 = order[b];
            if (box[j0].x0 > box[i0].x1) break;
            if (!BoxesOverlap(box[i0], box[j0])) continue;
            const size_t i = std::min(i0, j0);
            const size_t j = std::max(i0, j0);
            CubicSegment a1;
            CubicSegment a2;
            CubicSegment b1;
            CubicSegment b2;
            if (!SegmentIntersect(ring[i], ring[j], a1, a2, b1, b2)) continue;
            if (adjacent(i, j)) {
                const FixedPoint shared = (j == i + 1) ? ring[i].p3 : ring[j].p3;
                const FixedRect bi = box[i];
                const FixedRect bj = box[j];
                const double extent = std::max({static_cast<double>(bi.x1) - bi.x0, static_cast<double>(bi.y1) - bi.y0,
                                                static_cast<double>(bj.x1) - bj.x0, static_cast<double>(bj.y1) - bj.y0});
                const double away = std::hypot(static_cast<double>(a1.p3.x) - shared.x,
                                               static_cast<double>(a1.p3.y) - shared.y);
                if (away <= extent / 100) continue;
            }
            return false;
        }
    }
    return true;
}

namespace {

// OffsetClosedContour; log follows the contour it starts.
bool OffsetContourLogged(PContour* contour, PHandle* result, Fixed d, int join, Fixed miter, bool cleanup, int o,
                         bool adaptive, AppendLog& log) {
    if (!contour || contour->nodeCount < 2) return false;
    const bool closed = ContourIsClosed(contour);
    const Fixed e = std::max<Fixed>(5 * kOffsetTol, AbsFixed(d) / 10);
    const double splitChord = static_cast<double>(AbsFixed(d)) / 2;
    Fixed dStart = NodeDistance(closed ? contour->tail : contour->head, d);
    Ring out;
    // A segment and a corner per node, and the closing corner.
    out.reserve(2 * static_cast<size_t>(contour->nodeCount) + 1);
    size_t firstIndex = 0;
    for (PNode *prev = contour->head, *node = prev->next; node; prev = node, node = node->next) {
        PathPollAbort();
        CubicSegment src = ContourSegment(prev, node);
        SegmentToLineForm(src);
        Fixed dEnd = NodeDistance(node, d);
        bool approx = false;
        CubicSegment off = OffsetSegment(src, dStart, dEnd, approx);
        for (int splits = 0; adaptive && approx && splits < kMaxAdaptiveSplits; ++splits) {
            const double chord = std::hypot(static_cast<double>(src.p3.x) - src.p0.x,
                                            static_cast<double>(src.p3.y) - src.p0.y);
            if (!(chord > splitChord)) break;
            const int32_t before = contour->nodeCount;
            ContourSplitSegmentAt(contour, prev, node, 0x8000);
            if (contour->nodeCount == before) break;
            src = ContourSegment(prev, node);
            SegmentToLineForm(src);
            dEnd = NodeDistance(node, d);
            off = OffsetSegment(src, dStart, dEnd, approx);
        }
        if (!out.empty()) {
            CubicSegment corner;
            if (OffsetJoin(out.back(), off, dStart, join, miter, cleanup, o, e, prev->anchor, corner)) {
                out.push_back(corner);
            }
        }
        out.push_back(off);
        dStart = dEnd;
    }
    if (out.empty()) return false;
    if (closed && out.size() > 1) {
        CubicSegment corner;
        CubicSegment last = out.back();
        if (OffsetJoin(last, out[firstIndex], dStart, join, miter, cleanup, o, e, contour->tail->anchor, corner)) {
            out.back() = last;
            out.push_back(corner);
        } else {
            out.back() = last;
        }
    }
    EmitSegments(result, out, log);
    return true;
}

// RemoveOffsetLoops; appended tells that the front contour of result was
// built by appends that each made one node or none (AppendLog).
void RemoveLoopsOfAppended(PHandle* result, int o, Fixed d, const PContour* source, bool appended) {
    PContour* c = result->contours;
    if (!c || c->nodeCount < 3) return;
    Ring ring = ContourRing(c);
    const bool split = SplitLocalCrossings(ring);
    Ring stored;
    bool asStored = false;
    // A closed contour that no crossing split, each of whose nodes one append
    // made, is what appending its segments again would make: it stays, with
    // no lone start node behind it that a new start would reuse.
    const PContour* behind = c->next;
    if (appended && !split && ContourIsClosed(c) && (!behind || behind->nodeCount != 1)) {
        stored = std::move(ring);
        asStored = true;
    } else {
        DropFrontContour(result);
        asStored = EmitClosedAndRead(result, ring, stored);
    }
    if (!result->contours || result->contours->nodeCount < 3) return;
    const bool shrinking = (o == kOrientPositive && d < 0) || (o == kOrientNegative && d > 0);
    CutOffsetLoops(result, std::move(stored), o, d / 10, source, shrinking, asStored);
}

}  // namespace

bool OffsetClosedContour(PContour* contour, PHandle* result, Fixed d, int join, Fixed miter, bool cleanup, int o,
                         bool adaptive) {
    AppendLog ignored;
    return OffsetContourLogged(contour, result, d, join, miter, cleanup, o, adaptive, ignored);
}

void RemoveOffsetLoops(PHandle* result, int o, Fixed d, const PContour* source) {
    RemoveLoopsOfAppended(result, o, d, source, false);
}

void ContourOffset(PContour* contour, PHandle* result, Fixed d, int join, Fixed miter, bool cleanup, bool adaptive) {
    if (!contour || contour->nodeCount < 2) return;
    if (!ContourIsClosed(contour)) {
        if (d <= 0) return;
        const int cap = join == kJoinRound ? kCapRound : (join == kJoinMiter ? kCapSquare : kCapButt);
        ContourStrokeOutline(contour, result, d / 2, join, miter, cleanup, cap);
        return;
    }
    const int o = ContourOrientation(contour);
    const bool shrinks = (o == kOrientPositive && d < 0) || (o == kOrientNegative && d > 0);
    if (shrinks) {
        const int64_t need = 2 * (int64_t{AbsFixed(d)} + kOffsetTol);
        const FixedRect& b = contour->bounds;
        if (int64_t{b.x1} - b.x0 < need || int64_t{b.y1} - b.y0 < need) return;
    }
    AppendLog log;
    if (!OffsetContourLogged(contour, result, d, join, miter, cleanup, o, adaptive, log)) return;
    ClosePathLogged(result, log);
    if (cleanup && result->contours) RemoveLoopsOfAppended(result, o, d, contour, log.oneEach);
}

void ContourStrokeOutline(PContour* contour, PHandle* result, Fixed h, int join, Fixed miter, bool cleanup, int cap) {
    if (!contour || h < 1 || contour->nodeCount < 2) return;
    const bool closed = ContourIsClosed(contour);
    const int o = closed ? ContourOrientation(contour) : kOrientPositive;
    PHandle* inner = PHandleNew();
    AppendLog outerLog;
    AppendLog innerLog;
    const bool outerMade = OffsetContourLogged(contour, result, h, join, miter, cleanup, o, true, outerLog);
    const bool innerMade = OffsetContourLogged(contour, inner, -h, join, miter, cleanup, o, true, innerLog);
    if (closed) {
        if (outerMade) {
            ClosePathLogged(result, outerLog);
            if (cleanup && result->contours) RemoveLoopsOfAppended(result, o, 2 * h, contour, outerLog.oneEach);
        }
        if (innerMade) {
            ClosePathLogged(inner, innerLog);
            if (cleanup && inner->contours) RemoveLoopsOfAppended(inner, o, -2 * h, contour, innerLog.oneEach);
            PHandleReverse(inner);
            for (const PContour* c = inner->contours; c; c = c->next) PHandleAppendContour(result, c);
        }
        PHandleFree(inner);
        PHandleUpdateBounds(result);
        return;
    }
    if (!outerMade || !innerMade || !HasCurrentPoint(result) || !inner->contours) {
        PHandleFree(inner);
        return;
    }
    PHandleReverse(inner);
    const PContour* back = inner->contours;
    // Direction out of the stroke at the open end and at the open start.
    CubicSegment lastSeg;
    CubicSegment firstSeg;
    {
        const PNode* prev = contour->head;
        for (const PNode* n = prev->next; n; prev = n, n = n->next) lastSeg = ContourSegment(prev, n);
        firstSeg = ContourSegment(contour->head, contour->head->next);
        SegmentToLineForm(lastSeg);
        SegmentToLineForm(firstSeg);
    }
    const Vec2 endOut = EndTangent(lastSeg);
    const Vec2 startIn = StartTangent(firstSeg);
    const Vec2 startOut{-startIn.x, -startIn.y};
    AppendCap(result, CurrentPoint(result), back->head->anchor, endOut, CapReach(contour->tail, h, cap), cap, outerLog);
    AppendNodes(result, back, outerLog);
    const FixedPoint start = result->contours->head->anchor;
    AppendCap(result, CurrentPoint(result), start, startOut, CapReach(contour->head, h, cap), cap, outerLog);
    PHandleFree(inner);
    ClosePathLogged(result, outerLog);
    if (cleanup && result->contours) RemoveLoopsOfAppended(result, kOrientPositive, 2 * h, contour, outerLog.oneEach);
}

PHandle* PHandleInset(PHandle* ph, Fixed distance, int join, Fixed miterLimit, bool adaptive) {
    PHandleCheckLive(ph);
    const Fixed miter = std::clamp(miterLimit, kInsetMiterMin, kMiterMax);
    PHandle* result = PHandleNew();
    for (PContour* c = ph->contours; c; c = c->next) ContourOffset(c, result, distance, join, miter, true, adaptive);
    return result;
}

PHandle* PHandleExpandStroke(PHandle* ph, Fixed width, int join, Fixed miterLimit, int cap) {
    PHandleCheckLive(ph);
    const Fixed miter = std::clamp(miterLimit, kStrokeMiterMin, kMiterMax);
    PHandle* result = PHandleNew();
    for (PContour* c = ph->contours; c; c = c->next) {
        ContourStrokeOutline(c, result, AbsFixed(width) / 2, join, miter, true, cap);
    }
    return result;
}

}  // namespace iw
