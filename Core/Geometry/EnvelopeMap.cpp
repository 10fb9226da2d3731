/*
 * Bends paths into a region with four curved sides. EnvelopeMapSetup stores the rectangle and the
 * sides, as power coefficients, in the shared PathState, and EnvelopePatchPoint blends them for
 * one point; both contour mappers go through that function, so setup has to come first.
 * PHandleEnvelopeMap picks the mapper: one samples each segment and refits curves through the
 * results, the other halves the segments, maps their points and realigns the joints that were
 * smooth.
 */
#include "Core/Geometry/EnvelopeMap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathFit.h"
#include "Core/Geometry/PathGeometryUtil.h"
#include "Core/Geometry/PathPool.h"
#include "Core/Geometry/PathState.h"
#include "Core/Geometry/Segment.h"

namespace iw {

namespace {

// Lengths are summed over neighbouring samples, so the table must stay in rising order and fill
// exactly this many entries.
constexpr int kSampleCount = 21;
// Parameters of the sampled mapping: both ends, two points close to each
// end, and every sixteenth in between.
constexpr Fixed kSampleParams[kSampleCount] = {0,           131,         262,         4096,        2 * 4096,
                                               3 * 4096,    4 * 4096,    5 * 4096,    6 * 4096,    7 * 4096,
                                               8 * 4096,    9 * 4096,    10 * 4096,   11 * 4096,   12 * 4096,
                                               13 * 4096,   14 * 4096,   15 * 4096,   65274,       65405,
                                               0x10000};

EnvelopePower SidePower(const FixedPoint* p) {
    const FixedPower x = FixedPowerOf(p[0].x, p[1].x, p[2].x, p[3].x);
    const FixedPower y = FixedPowerOf(p[0].y, p[1].y, p[2].y, p[3].y);
    return EnvelopePower{x.a, x.b, x.c, x.d, y.a, y.b, y.c, y.d};
}

// The side at parameter s (0..1.0 over both segments; values outside
// extrapolate the nearer segment).
FixedPoint SideAt(const EnvelopePower (&side)[2], Fixed s) {
    // Doubling runs in 64 bits because s may lie far outside 0..1. s = 0.75 gives t = 0.5 on the
    // second segment; s = 0.5 still belongs to the first, at t = 1.
    const Fixed twice = Clamp64(2 * int64_t{s});
    const EnvelopePower& seg = twice <= kFixedOne ? side[0] : side[1];
    const Fixed t = twice <= kFixedOne ? twice : twice - kFixedOne;
    return FixedPoint{FixedPowerAt(FixedPower{seg.ax, seg.bx, seg.cx, seg.dx}, t),
                      FixedPowerAt(FixedPower{seg.ay, seg.by, seg.cy, seg.dy}, t)};
}

FixedPoint Lerp3(const FixedPoint& p0, const FixedPoint& p3, int k) {
    return FixedPoint{static_cast<Fixed>(p0.x + (int64_t{p3.x} - p0.x) * k / 3),
                      static_cast<Fixed>(p0.y + (int64_t{p3.y} - p0.y) * k / 3)};
}

// The segment ending at n, a straight one written as a cubic with its
// control points at the thirds of its chord.
CubicSegment AsCubic(const PNode* prev, const PNode* n) {
    CubicSegment s = ContourSegment(prev, n);
    // With both controls on p3, t = 0.5 would lie seven eighths along the chord. Controls at the
    // thirds make the point move evenly with t and give the mapping separate points to bend.
    const bool straight =
        PointsEqual(s.c2, s.p3) && (PointsEqual(s.c1, s.c2) || PointsEqual(s.c1, s.p0));
    if (straight) {
        s.c1 = Lerp3(s.p0, s.p3, 1);
        s.c2 = Lerp3(s.p0, s.p3, 2);
    }
    return s;
}

void MapContourSampled(PHandle* result, const PContour* c) {
    bool first = true;
    for (const PNode *prev = c->head, *n = prev->next; n; prev = n, n = n->next) {
        PathPollAbort();
        const CubicSegment s = AsCubic(prev, n);
        FixedPoint pts[kSampleCount];
        double length = 0;
        for (int i = 0; i < kSampleCount; ++i) {
            // The ends are taken as stored, not evaluated, so neighbouring segments map their
            // shared anchor to the same point.
            const FixedPoint at = i == 0 ? s.p0 : (i + 1 == kSampleCount ? s.p3 : SegmentPointAt(s, FixedToDouble(kSampleParams[i])));
            pts[i] = EnvelopePatchPoint(at.x, at.y);
            if (i > 0) {
                length += std::hypot(FixedToDouble(pts[i].x) - FixedToDouble(pts[i - 1].x),
                                     FixedToDouble(pts[i].y) - FixedToDouble(pts[i - 1].y));
            }
        }
        if (first) {
            PHandleMoveTo(result, pts[0].x, pts[0].y);
            first = false;
        }
        // The fit may deviate by 0.25 % of the mapped length, 1.0 for a length of 400, but the
        // tolerance does not drop below kPathTolerance.
        const Fixed tol = std::max(DoubleToFixed(0.0025 * length), kPathTolerance);
        FitPointList(result, tol, 0, kSampleCount, pts);
    }
    if (ContourIsClosed(c)) PHandleClosePath(result);
}

// Whether the incoming and outgoing control points lie on one line through
// the anchor, on opposite sides of it.
bool SmoothAt(const FixedPoint& in, const FixedPoint& anchor, const FixedPoint& out) {
    if (PointsEqual(in, anchor) || PointsEqual(out, anchor)) return false;
    const double ix = static_cast<double>(in.x) - anchor.x;
    const double iy = static_cast<double>(in.y) - anchor.y;
    const double ox = static_cast<double>(out.x) - anchor.x;
    const double oy = static_cast<double>(out.y) - anchor.y;
    const double len = std::hypot(ix, iy);
    // The cross product divided by len is the distance of out from the line through in and the
    // anchor; the negative dot product puts the two controls on opposite sides.
    return std::fabs(ix * oy - iy * ox) / len <= kPathTolerance && ix * ox + iy * oy < 0;
}

void MapContourExact(PHandle* result, const PContour* c) {
    // Points in order: start, then per half segment c1, c2, end.
    std::vector<FixedPoint> pts;
    std::vector<size_t> anchorAt;  // indices of the anchors that were there before
    pts.push_back(c->head->anchor);
    anchorAt.push_back(0);
    for (const PNode *prev = c->head, *n = prev->next; n; prev = n, n = n->next) {
        CubicSegment a;
        CubicSegment b;
        SegmentSplit(0x8000, AsCubic(prev, n), a, b);
        for (const FixedPoint& p : {a.c1, a.c2, a.p3, b.c1, b.c2, b.p3}) pts.push_back(p);
        // A segment adds six points, so the old anchors sit at 0, 6, 12 and so on. The split
        // points at 3, 9 and so on are not listed and get no realignment.
        anchorAt.push_back(pts.size() - 1);
    }
    const bool closed = ContourIsClosed(c);
    const size_t last = pts.size() - 1;
    // Smoothness is judged on the source points, before the mapping bends them. At the seam of a
    // closed contour the neighbours are last - 1 and 1; the ends of an open one lack a second
    // neighbour and stay unsmoothed.
    std::vector<bool> smooth(anchorAt.size(), false);
    for (size_t k = 0; k < anchorAt.size(); ++k) {
        const size_t i = anchorAt[k];
        const bool atStart = i == 0;
        const bool atEnd = i == last;
        if ((atStart || atEnd) && !closed) continue;
        const FixedPoint& in = atStart ? pts[last - 1] : pts[i - 1];
        const FixedPoint& out = atEnd ? pts[1] : pts[i + 1];
        smooth[k] = SmoothAt(in, pts[i], out);
    }
    std::vector<FixedPoint> mapped(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i % 32 == 0) PathPollAbort();
        mapped[i] = EnvelopePatchPoint(pts[i].x, pts[i].y);
    }
    for (size_t k = 0; k < anchorAt.size(); ++k) {
        if (!smooth[k]) continue;
        const size_t i = anchorAt[k];
        const size_t in = i == 0 ? last - 1 : i - 1;
        const size_t out = i == last ? 1 : i + 1;
        const FixedPoint a = mapped[i];
        // The line between the two mapped controls sets the common direction, and both keep their
        // distance from the anchor. With the anchor at (0, 0), in at (-3, 0) and out at (0, 4),
        // the direction is (3, 4) / 5, so in becomes (-1.8, -2.4) and out (2.4, 3.2).
        const double dx = static_cast<double>(mapped[out].x) - mapped[in].x;
        const double dy = static_cast<double>(mapped[out].y) - mapped[in].y;
        const double len = std::hypot(dx, dy);
        if (len == 0) continue;
        auto place = [&](size_t j, double sign) {
            const double dist = std::hypot(static_cast<double>(mapped[j].x) - a.x, static_cast<double>(mapped[j].y) - a.y);
            mapped[j] = FixedPoint{static_cast<Fixed>(std::lround(a.x + sign * dist * dx / len)),
                                   static_cast<Fixed>(std::lround(a.y + sign * dist * dy / len))};
        };
        place(in, -1);
        place(out, 1);
    }
    PHandleMoveTo(result, mapped[0].x, mapped[0].y);
    for (size_t i = 1; i + 2 <= last; i += 3) {
        PHandleCurveTo(result, mapped[i].x, mapped[i].y, mapped[i + 1].x, mapped[i + 1].y, mapped[i + 2].x,
                       mapped[i + 2].y);
    }
    if (closed) PHandleClosePath(result);
}

}  // namespace

void EnvelopeMapSetup(const EnvelopeFrame& frame) {
    // The check precedes all writes, so earlier parameters survive a bad frame. It also keeps
    // width and height, the divisors in EnvelopePatchPoint, from being zero.
    if (frame.left >= frame.right || frame.top >= frame.bottom) PHandleRaise(err::kBadPath);
    PathLibraryState& st = PathState();
    if (!st.envelope) st.envelope = PathPoolNew<EnvelopeParams>();
    EnvelopeParams& e = *st.envelope;
    e.left = frame.left;
    e.top = frame.top;
    e.right = frame.right;
    e.bottom = frame.bottom;
    e.width = frame.right - frame.left;
    e.height = frame.bottom - frame.top;
    // The corners are read from sides 0 and 1. Sides 2 and 3 must end in the same points, or the
    // corner terms of the patch do not cancel.
    e.c00 = frame.sides[0][0];
    e.c10 = frame.sides[0][6];
    e.c01 = frame.sides[1][0];
    e.c11 = frame.sides[1][6];
    for (int s = 0; s < 4; ++s) {
        e.sides[s][0] = SidePower(&frame.sides[s][0]);
        e.sides[s][1] = SidePower(&frame.sides[s][3]);
    }
}

void EnvelopeMapReset() {
    PathLibraryState& st = PathState();
    if (st.envelope) PathPoolFree(st.envelope);
    // Clearing the pointer switches the mapping off and makes the next setup allocate again.
    st.envelope = nullptr;
}

FixedPoint EnvelopePatchPoint(Fixed x, Fixed y) {
    const EnvelopeParams* e = PathState().envelope;
    if (!e) return FixedPoint{x, y};
    // u and v are not clamped, so points outside the rectangle extrapolate the sides.
    const Fixed u = FixedDiv(Clamp64(int64_t{x} - e->left), e->width);
    const Fixed v = FixedDiv(Clamp64(int64_t{y} - e->top), e->height);
    const Fixed nu = Clamp64(int64_t{kFixedOne} - u);
    const Fixed nv = Clamp64(int64_t{kFixedOne} - v);
    const FixedPoint s1 = SideAt(e->sides[0], u);
    const FixedPoint s2 = SideAt(e->sides[1], u);
    const FixedPoint s3 = SideAt(e->sides[2], v);
    const FixedPoint s4 = SideAt(e->sides[3], v);
    const Fixed w00 = FixedMul(nu, nv);
    const Fixed w01 = FixedMul(nu, v);
    const Fixed w10 = FixedMul(u, nv);
    const Fixed w11 = FixedMul(u, v);
    auto coord = [&](Fixed a1, Fixed a2, Fixed a3, Fixed a4, Fixed k00, Fixed k01, Fixed k10, Fixed k11) {
        // Blending both pairs of opposite sides counts the corners twice, so their bilinear blend
        // is taken off once: at u = v = 0 the sides give 2 * c00 and c00 remains. The sums run in
        // 64 bits because four terms can exceed a Fixed.
        const int64_t sides = int64_t{FixedMul(nv, a1)} + FixedMul(v, a2) + FixedMul(nu, a3) + FixedMul(u, a4);
        const int64_t corners = int64_t{FixedMul(w00, k00)} + FixedMul(w01, k01) + FixedMul(w10, k10) + FixedMul(w11, k11);
        return Clamp64(sides - corners);
    };
    return FixedPoint{coord(s1.x, s2.x, s3.x, s4.x, e->c00.x, e->c01.x, e->c10.x, e->c11.x),
                      coord(s1.y, s2.y, s3.y, s4.y, e->c00.y, e->c01.y, e->c10.y, e->c11.y)};
}

PHandle* PHandleEnvelopeMap(PHandle* ph, bool exact) {
    PHandleCheckLive(ph);
    PHandle* result = PHandleNew();
    result->userWord = ph->userWord;
    const bool ready = PathState().envelope != nullptr;
    for (const PContour* c = ph->contours; c; c = c->next) {
        // Both mappers read head->next straight away, so a contour without a segment must not
        // reach them.
        if (!ready || c->nodeCount < 2) {
            PHandleAppendContour(result, c);
        } else if (exact) {
            MapContourExact(result, c);
        } else {
            MapContourSampled(result, c);
        }
    }
    return result;
}

}  // namespace iw
