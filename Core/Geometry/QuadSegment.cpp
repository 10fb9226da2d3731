/*
 * Splits, measures, evaluates and searches quadratic curves in integer arithmetic, and turns a
 * cubic into a run of them. The nearest-point search halves a curve until its pieces are nearly
 * flat, measures each against its chord and maps the hit back to a parameter of the whole curve;
 * QuadSearchState carries the best hit through that recursion. The cubic conversion uses the same
 * search to test whether one quadratic is close enough, and halves the cubic when it is not. The
 * straight flag short-cuts bounds, flatness and search, while splitting and evaluation rely on the
 * control point even for lines.
 */
#include "Core/Geometry/QuadSegment.h"

#include <algorithm>

#include "Core/Geometry/FixedDegrees.h"

namespace iw {

namespace {

// Halving average: rounds toward minus infinity.
int32_t QuadAvg(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b) >> 1); }

FixedPoint AvgPoint(const FixedPoint& a, const FixedPoint& b) { return FixedPoint{QuadAvg(a.x, b.x), QuadAvg(a.y, b.y)}; }

// Differences, sums and products are taken wide: two 32-bit coordinates can
// differ by more than 32 bits hold, and a point computed from them is
// clamped to the 32-bit range only at the end.
struct QuadWideVector {
    int64_t x;
    int64_t y;
};

int32_t QuadClamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The rounded 16.16 product of a wide value and a 16.16 factor.
int64_t QuadRoundedProduct(int64_t a, Fixed f) {
    // The product of a 64-bit value and a 32-bit factor needs up to 96 bits. Adding bit 15 rounds
    // to nearest with ties upward: 3 x 0.5 gives 2, -3 x 0.5 gives -1.
    const __int128 p = static_cast<__int128>(a) * f;
    return static_cast<int64_t>((p >> 16) + ((p >> 15) & 1));
}

QuadWideVector QuadSub(const FixedPoint& a, const FixedPoint& b) {
    return QuadWideVector{int64_t{a.x} - b.x, int64_t{a.y} - b.y};
}

QuadWideVector QuadScale(const QuadWideVector& v, Fixed f) {
    return QuadWideVector{QuadRoundedProduct(v.x, f), QuadRoundedProduct(v.y, f)};
}

FixedPoint QuadAdd(const FixedPoint& a, const QuadWideVector& v) {
    return FixedPoint{QuadClamp32(a.x + v.x), QuadClamp32(a.y + v.y)};
}

int64_t QuadOctagonalLength(const QuadWideVector& v) {
    const int64_t ax = v.x < 0 ? -v.x : v.x;
    const int64_t ay = v.y < 0 ? -v.y : v.y;
    return ax + ay - (std::min(ax, ay) >> 1);
}

// t = 0 gives a and 1.0 gives b, the opposite argument order to PointLerp, which gives its first
// point at 1.0.
int32_t LerpRounded(int32_t a, int32_t b, Fixed t) {
    return QuadClamp32(a + QuadRoundedProduct(int64_t{b} - a, t));
}

FixedPoint LerpRounded(const FixedPoint& a, const FixedPoint& b, Fixed t) {
    return FixedPoint{LerpRounded(a.x, b.x, t), LerpRounded(a.y, b.y, t)};
}

}  // namespace

void QuadSegmentSet(const FixedPoint& start, const FixedPoint& control, const FixedPoint& end, QuadSegment& out) {
    out = QuadSegment{start, control, end, 0};
}

// Keeping the control point at the middle lets the split and evaluate functions treat a line as an
// ordinary curve, with points evenly spread over the parameter.
void QuadSegmentSetLine(const FixedPoint& start, const FixedPoint& end, QuadSegment& out) {
    out = QuadSegment{start, AvgPoint(start, end), end, 1};
}

// The curve lies inside the triangle of its three points, so this box contains it but can be
// larger: heights 0, 100, 0 give a top of 100 though the curve reaches only 50. The search needs
// just that containment to discard pieces.
void QuadSegmentBounds(const QuadSegment& seg, BoundsBox& out) {
    out.minX = std::min(seg.start.x, seg.end.x);
    out.maxX = std::max(seg.start.x, seg.end.x);
    out.minY = std::min(seg.start.y, seg.end.y);
    out.maxY = std::max(seg.start.y, seg.end.y);
    if (!seg.straight) {
        out.minX = std::min(out.minX, seg.control.x);
        out.maxX = std::max(out.maxX, seg.control.x);
        out.minY = std::min(out.minY, seg.control.y);
        out.maxY = std::max(out.maxY, seg.control.y);
    }
}

// The distance from the chord's middle to the control point, twice as far as the curve's own
// middle lies from there.
int32_t QuadSegmentFlatness(const QuadSegment& seg) {
    if (seg.straight) return 0;
    return OctagonalDistance(AvgPoint(seg.start, seg.end), seg.control);
}

bool QuadSegmentNeedsSplit(const QuadSegment& seg) {
    if (seg.straight) return false;
    const int32_t dev = OctagonalDistance(seg.control, AvgPoint(seg.start, seg.end));
    // Splits only when the control point stands more than 6 units off and the chord is shorter
    // than twice that: with a deviation of 10, a chord of 19 splits and one of 20 does not.
    return dev > 6 && int64_t{OctagonalDistance(seg.start, seg.end)} < 2 * int64_t{dev};
}

void QuadSegmentSplitHalf(const QuadSegment& seg, QuadSegment& first, QuadSegment& second) {
    const FixedPoint l = AvgPoint(seg.start, seg.control);
    const FixedPoint r = AvgPoint(seg.control, seg.end);
    const FixedPoint m = AvgPoint(l, r);
    // Both halves are complete before either output is written, so first or second may be seg
    // itself. They share m exactly, which leaves no gap between them.
    const QuadSegment a{seg.start, l, m, seg.straight};
    const QuadSegment b{m, r, seg.end, seg.straight};
    first = a;
    second = b;
}

void QuadSegmentSplitAt(const QuadSegment& seg, Fixed t, QuadSegment& first, QuadSegment& second) {
    const FixedPoint l = LerpRounded(seg.start, seg.control, t);
    const FixedPoint r = LerpRounded(seg.control, seg.end, t);
    const FixedPoint m = LerpRounded(l, r, t);
    const QuadSegment a{seg.start, l, m, seg.straight};
    const QuadSegment b{m, r, seg.end, seg.straight};
    first = a;
    second = b;
}

void QuadSegmentEvaluate(const QuadSegment& seg, Fixed t, FixedPoint& out) {
    // The middle is worked out directly from the weights 1, 2, 1 over 4; this division truncates
    // toward zero, where the general form below rounds.
    if (t == 0x8000) {
        out.x = QuadClamp32((int64_t{seg.end.x} + 2 * int64_t{seg.control.x} + seg.start.x) / 4);
        out.y = QuadClamp32((int64_t{seg.end.y} + 2 * int64_t{seg.control.y} + seg.start.y) / 4);
        return;
    }
    const Fixed t2 = FixedMulRounded(t, t);
    auto coord = [&](int64_t s, int64_t c, int64_t e) {
        // The curve as s + (s - 2c + e) t^2 - 2 (s - c) t. For 0, 100, 0 at t = 0.25 this is 0 -
        // 12 + 50 = 38 (37.5 exactly); at 1.0 the terms cancel to exactly e.
        return QuadClamp32(s + QuadRoundedProduct(e + s - 2 * c, t2) - 2 * QuadRoundedProduct(s - c, t));
    };
    out.x = coord(seg.start.x, seg.control.x, seg.end.x);
    out.y = coord(seg.start.y, seg.control.y, seg.end.y);
}

void QuadSegmentReverse(const QuadSegment& seg, QuadSegment& out) {
    if (&out == &seg) {
        std::swap(out.start, out.end);
        return;
    }
    out = QuadSegment{seg.end, seg.control, seg.start, seg.straight};
}

void QuadSegmentStraighten(QuadSegment& seg) {
    // The distance is to the segment, not to its endless line, so a control point in line with the
    // ends but well beyond one of them keeps the segment curved.
    if (PointToSegmentDistance(seg.start, seg.end, seg.control) <= 4) {
        seg.control = AvgPoint(seg.start, seg.end);
        seg.straight = 1;
    }
}

Fixed QuadSegmentChordRatio(const QuadSegment& seg, const FixedPoint& point) {
    return FixedDivSaturate(PointDistance(seg.start, point), PointDistance(seg.start, seg.end));
}

// Maps a ratio along a piece covering centre - half to centre + half onto the whole curve. With
// both at 0.25 (the first half) a ratio of 0.75 gives 0.25 + 0.5 x 0.25 = 0.375.
Fixed QuadParamFromRatio(Fixed centre, Fixed half, Fixed ratio) {
    return centre + FixedMulRounded(2 * half, ratio - 0x8000);
}

// centre and half give the parameter range that seg covers in the original curve; they must be
// halved in step with the geometry or the parameter found belongs to another place.
void QuadSegmentSearch(const QuadSegment& seg, QuadSearchState& state, Fixed centre, Fixed half) {
    BoundsBox box;
    QuadSegmentBounds(seg, box);
    // No point of the piece can be nearer than its box, so a box beyond the best distance ends
    // this branch.
    if (PointToRectDistance(box, state.target) > state.bestDistance) return;
    // A nearly flat piece is measured as its chord. The limit on half bounds the recursion: from
    // 0x8000 it reaches 2 after 14 halvings.
    if (QuadSegmentFlatness(seg) <= 4 || half <= 2) {
        FixedPoint f;
        const int32_t d = PointToSegmentDistance(seg.start, seg.end, state.target, &f);
        if (d < state.bestDistance) {
            state.bestParam = QuadParamFromRatio(centre, half, QuadSegmentChordRatio(seg, f));
            state.bestDistance = d;
        }
        return;
    }
    QuadSegment first;
    QuadSegment second;
    QuadSegmentSplitHalf(seg, first, second);
    const Fixed newHalf = half >> 1;
    // The half whose control point is nearer goes first, since an early close hit lets the box
    // test discard more of the other.
    if (OctagonalDistance(first.control, state.target) < OctagonalDistance(second.control, state.target)) {
        QuadSegmentSearch(first, state, centre - newHalf, newHalf);
        QuadSegmentSearch(second, state, centre + newHalf, newHalf);
    } else {
        QuadSegmentSearch(second, state, centre + newHalf, newHalf);
        QuadSegmentSearch(first, state, centre - newHalf, newHalf);
    }
}

Fixed QuadSegmentNearestParam(const QuadSegment& seg, const FixedPoint& target, int32_t tolerance,
                              FixedPoint* point) {
    if (seg.straight) {
        FixedPoint f;
        const int32_t d = PointToSegmentDistance(seg.start, seg.end, target, &f);
        if (d >= tolerance) return -0x10000;
        if (point) *point = f;
        return QuadSegmentChordRatio(seg, f);
    }
    QuadSearchState state;
    state.target = target;
    state.bestParam = -0x10000;
    // Starting from the tolerance makes it the pruning radius too; the strict comparison in the
    // search then leaves out a point exactly that far away.
    state.bestDistance = tolerance;
    QuadSegmentSearch(seg, state, 0x8000, 0x8000);
    if (point && state.bestParam >= 0) QuadSegmentEvaluate(seg, state.bestParam, *point);
    return state.bestParam;
}

void QuadSegmentOffset(const QuadSegment& seg, const FixedPoint& newStart, const FixedPoint& newEnd,
                       QuadSegment& out) {
    const int32_t oldChord = PointDistance(seg.start, seg.end);
    // A closed old chord has no length to compare with, so the control leg keeps its size.
    const Fixed ratio = oldChord == 0 ? 0x10000 : FixedDivSaturate(PointDistance(newStart, newEnd), oldChord);
    const QuadWideVector startLeg = QuadSub(seg.control, seg.start);
    const QuadWideVector endLeg = QuadSub(seg.control, seg.end);
    FixedPoint control;
    // The longer leg is scaled by the chord ratio and attached to its new end; on a tie the end
    // leg is used. The leg is not turned: (50, 40) at ratio 2.0 becomes (100, 80) whatever the new
    // chord's direction.
    if (QuadOctagonalLength(endLeg) < QuadOctagonalLength(startLeg)) {
        control = QuadAdd(newStart, QuadScale(startLeg, ratio));
    } else {
        control = QuadAdd(newEnd, QuadScale(endLeg, ratio));
    }
    out = QuadSegment{newStart, control, newEnd, 0};
}

void CubicSplitHalf(const CubicSegment& c, CubicSegment& first, CubicSegment& second) {
    FixedPoint q[7];
    DeCasteljau(c.p0, c.c1, c.c2, c.p3, [](const FixedPoint& a, const FixedPoint& b) { return AvgPoint(a, b); }, q);
    first = CubicSegment{q[0], q[1], q[2], q[3]};
    second = CubicSegment{q[3], q[4], q[5], q[6]};
}

// A control point sitting on its own end leaves the other as the quadratic's control; two controls
// near the chord give a line. Otherwise one quadratic is tried, then halving.
int32_t CubicToQuads(const CubicSegment& cubic, QuadSegment* out, int32_t capacity, int32_t tolerance) {
    if (capacity < 1) return 0;
    if (PointsWithin(cubic.c1, cubic.p0, tolerance)) {
        QuadSegmentSet(cubic.p0, cubic.c2, cubic.p3, out[0]);
    } else if (PointsWithin(cubic.c2, cubic.p3, tolerance)) {
        QuadSegmentSet(cubic.p0, cubic.c1, cubic.p3, out[0]);
    } else if (PointToSegmentDistance(cubic.p0, cubic.p3, cubic.c1) < tolerance &&
               PointToSegmentDistance(cubic.p0, cubic.p3, cubic.c2) < tolerance) {
        QuadSegmentSetLine(cubic.p0, cubic.p3, out[0]);
    } else {
        CubicSegment first;
        CubicSegment second;
        CubicSplitHalf(cubic, first, second);
        // The tangents extended tenfold; where they cross is the candidate
        // control point of a single quadratic.
        const FixedPoint a = QuadAdd(cubic.p0, QuadScale(QuadSub(cubic.c1, cubic.p0), 0xA0000));
        const FixedPoint b = QuadAdd(cubic.p3, QuadScale(QuadSub(cubic.c2, cubic.p3), 0xA0000));
        Fixed s = 0;
        Fixed u = 0;
        bool fits = false;
        if (SegmentIntersectParams(cubic.p0, a, cubic.p3, b, s, u)) {
            FixedPoint x;
            PointLerp(a, cubic.p0, s, x);
            QuadSegmentSet(cubic.p0, x, cubic.p3, out[0]);
            // The candidate already shares the ends and end tangents, so only the cubic's middle
            // point is checked against it.
            fits = QuadSegmentNearestParam(out[0], first.p3, tolerance) >= 0;
        }
        if (!fits) {
            if (capacity > 1) {
                // With capacity above 1 both calls get room for at least one segment, so the run
                // has no gaps. The second inherits what the first left: of 5, the first may use 2,
                // and if it uses 1 the second gets 4.
                const int32_t k = CubicToQuads(first, out, capacity / 2, tolerance);
                return k + CubicToQuads(second, out + k, capacity - k, tolerance);
            }
            // With room for a single segment left, the chord stands in for the piece, even outside
            // the tolerance.
            QuadSegmentSetLine(cubic.p0, cubic.p3, out[0]);
        }
    }
    QuadSegmentStraighten(out[0]);
    return 1;
}

}  // namespace iw
