/*
 * Turns a centre line with a width at each point into a filled outline. Every segment is offset to
 * one side on the way forward and to the other on the way back, giving a single ring of points in
 * double precision. Joins and caps then adjust the points where two offset segments meet, and only
 * the finished ring is rounded to Fixed and written to a new path. The public functions differ
 * only in how they find the half widths: stored in the points, constant, or running evenly from
 * one end to the other.
 */
#include "Core/Db/PathOutlines.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Core/Db/Path.h"

namespace iw {

namespace {

struct V {
    double x = 0, y = 0;
};

V Of(const FixedPoint& p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }
FixedPoint ToFixed(const V& v) { return {static_cast<Fixed>(std::lround(v.x)), static_cast<Fixed>(std::lround(v.y))}; }
V Sub(const V& a, const V& b) { return {a.x - b.x, a.y - b.y}; }
V Add(const V& a, const V& b) { return {a.x + b.x, a.y + b.y}; }
V Scale(const V& a, double s) { return {a.x * s, a.y * s}; }
double Len(const V& a) { return std::hypot(a.x, a.y); }
// Exact comparison is intended: a retracted handle has the very coordinates of its anchor.
bool Same(const V& a, const V& b) { return a.x == b.x && a.y == b.y; }

// The unit left normal of a direction (zero for a zero direction).
V LeftNormal(const V& d) {
    const double l = Len(d);
    return l == 0 ? V{} : V{-d.y / l, d.x / l};
}

struct Seg {
    V p0, c1, c2, p3;
};

// The segment offset by d0 at its start and d1 at its end along the left
// normals of its end directions; the handles keep their directions, their
// lengths scaled by the ratio of the chords; retracted handles stay so.
Seg OffsetSegment(const Seg& s, double d0, double d1) {
    // A retracted handle gives no direction, so the next control point is tried and then the far
    // end. If all four coincide, the normal is zero and the point stays in place.
    const V startDir = !Same(s.c1, s.p0) ? Sub(s.c1, s.p0) : !Same(s.c2, s.p0) ? Sub(s.c2, s.p0) : Sub(s.p3, s.p0);
    const V endDir = !Same(s.p3, s.c2) ? Sub(s.p3, s.c2) : !Same(s.p3, s.c1) ? Sub(s.p3, s.c1) : Sub(s.p3, s.p0);
    Seg o;
    o.p0 = Add(s.p0, Scale(LeftNormal(startDir), d0));
    o.p3 = Add(s.p3, Scale(LeftNormal(endDir), d1));
    const double oldChord = Len(Sub(s.p3, s.p0));
    // A segment that returns to its own start has no chord to compare, so its handles keep their
    // length.
    const double ratio = oldChord > 0 ? Len(Sub(o.p3, o.p0)) / oldChord : 1.0;
    o.c1 = Same(s.c1, s.p0) ? o.p0 : Add(o.p0, Scale(Sub(s.c1, s.p0), ratio));
    o.c2 = Same(s.c2, s.p3) ? o.p3 : Add(o.p3, Scale(Sub(s.c2, s.p3), ratio));
    return o;
}

// One end of an offset segment, in the same units as Fixed. Each segment contributes two of these,
// so a vertex of the centre line appears as a pair whose gap Join deals with.
struct OutPoint {
    V in, anchor, out;
    int16_t kind = 0;
};

// The outgoing and incoming directions at an outline point.
V OutDir(const std::vector<OutPoint>& pts, size_t i) {
    const OutPoint& p = pts[i];
    const OutPoint& n = pts[(i + 1) % pts.size()];
    return !Same(p.out, p.anchor) ? Sub(p.out, p.anchor) : !Same(n.in, p.anchor) ? Sub(n.in, p.anchor) : Sub(n.anchor, p.anchor);
}
V InDir(const std::vector<OutPoint>& pts, size_t i) {
    const OutPoint& p = pts[i];
    // Adding the size before subtracting 1 keeps the unsigned index from wrapping below zero at
    // the first point.
    const OutPoint& b = pts[(i + pts.size() - 1) % pts.size()];
    return !Same(p.anchor, p.in) ? Sub(p.anchor, p.in) : !Same(p.anchor, b.out) ? Sub(p.anchor, b.out) : Sub(p.anchor, b.anchor);
}

void SetHandleLength(V& handle, const V& anchor, const V& dir, double length) {
    const double l = Len(dir);
    if (l > 0)
        handle = Add(anchor, Scale(dir, length / l));
}

// The handles move with the anchor, so the curve's direction at that point is preserved.
void MovePoint(OutPoint& p, const V& to) {
    const V d = Sub(to, p.anchor);
    p.anchor = to;
    p.in = Add(p.in, d);
    p.out = Add(p.out, d);
}

// Joins at the vertex between outline points a (ending a segment) and b
// (starting the next).
void Join(std::vector<OutPoint>& pts, size_t a, size_t b, int16_t join, double tol) {
    const V in = InDir(pts, a), out = OutDir(pts, b);
    const double li = Len(in), lo = Len(out);
    double v = 0;
    // Rounding can push the cosine slightly past 1, where acos has no result, hence the clamp. v
    // is the turn in degrees, from 0 for straight on to 180 for a reversal.
    if (li > 0 && lo > 0)
        v = std::acos(std::clamp((in.x * out.x + in.y * out.y) / (li * lo), -1.0, 1.0)) * 180 / std::numbers::pi;
    const double g = Len(Sub(pts[b].anchor, pts[a].anchor));
    // Small gaps are closed by moving both points to the middle. With a tolerance of 1, a gap of
    // 1.5 closes at any angle, a gap of 3 only on a turn beyond 135 degrees, and a gap of 4 stays
    // open.
    if (g < 4 * tol && (g < 2 * tol || v > 135)) {
        const V mid = Scale(Add(pts[a].anchor, pts[b].anchor), 0.5);
        MovePoint(pts[a], mid);
        MovePoint(pts[b], mid);
    } else if (join == kOutlineJoinRound) {
        // A gap of 10 at a right angle gives 2/3 * 10 * cos 45°, about 4.7. The length falls to
        // nothing as the turn nears a full reversal.
        const double length = 2.0 / 3.0 * g * std::cos(v / 2 * std::numbers::pi / 180);
        SetHandleLength(pts[a].out, pts[a].anchor, in, length);
        SetHandleLength(pts[b].in, pts[b].anchor, out, length);
    }
}

// The cap across an end, between outline point a (ending one side) and b
// (starting the other).
void Cap(std::vector<OutPoint>& pts, size_t a, size_t b, int16_t cap) {
    const double u = Len(Sub(pts[b].anchor, pts[a].anchor));
    const V along = InDir(pts, a);
    // The direction leaving b runs back along the line; reversed, it points outwards past the end,
    // as the one at a does.
    const V back = Scale(OutDir(pts, b), -1);
    if (cap == kOutlineCapRound) {
        SetHandleLength(pts[a].out, pts[a].anchor, along, 2.0 / 3.0 * u);
        SetHandleLength(pts[b].in, pts[b].anchor, back, 2.0 / 3.0 * u);
    } else if (cap == kOutlineCapSquare) {
        // Both corners move outwards by half the width, so the end is extended by that much.
        const double la = Len(along), lb = Len(back);
        if (la > 0)
            MovePoint(pts[a], Add(pts[a].anchor, Scale(along, u / 2 / la)));
        if (lb > 0)
            MovePoint(pts[b], Add(pts[b].anchor, Scale(back, u / 2 / lb)));
    }
}

OPtr<Path> BuildOutline(Path* centre, const std::vector<double>& half, int16_t cap, int16_t join, Fixed tolerance) {
    std::vector<PathPoint> c(static_cast<size_t>(centre->GetPointCount()));
    for (size_t i = 0; i < c.size(); ++i)
        centre->AccessPoint(static_cast<int16_t>(i), &c[i], true);
    std::vector<double> h = half;
    // A closed centre line is walked as an open one that ends on its first point, so that point
    // and its width are repeated at the end.
    if (centre->IsClosed() && !c.empty()) {
        c.push_back(c.front());
        h.push_back(h.front());
    }
    const size_t n = c.size();
    OPtr<Path> outline(NewPath());
    outline->SetupTrack(nullptr, nullptr, centre->GetParent(), true, 0, nullptr);
    if (n < 2)
        return outline;
    std::vector<OutPoint> pts;
    pts.reserve(4 * (n - 1));
    const auto emit = [&](const Seg& s, int16_t kind) {
        pts.push_back({s.p0, s.p0, s.c1, kind});
        pts.push_back({s.c2, s.p3, s.p3, kind});
    };
    for (size_t i = 1; i < n; ++i) {
        const Seg s{Of(c[i - 1].anchor), Of(c[i - 1].out), Of(c[i].in), Of(c[i].anchor)};
        // The low four bits of kind are kept; the bits above them hold the pen width that
        // StoredHalfWidths reads.
        emit(OffsetSegment(s, h[i - 1], h[i]), static_cast<int16_t>(c[i - 1].kind & 0xF));
    }
    // Walking backwards swaps the handles of each segment and turns its left normal to the other
    // side, so the same positive half widths produce the opposite edge.
    for (size_t i = n - 1; i >= 1; --i) {
        const Seg s{Of(c[i].anchor), Of(c[i].in), Of(c[i - 1].out), Of(c[i - 1].anchor)};
        emit(OffsetSegment(s, h[i], h[i - 1]), static_cast<int16_t>(c[i].kind & 0xF));
    }
    const double tol = tolerance;
    // For 3 centre points the ring has 8 points and side is 4: the joins fall on pairs 1, 2 and 5,
    // 6, and the caps on 3, 4 and 7, 0.
    const size_t side = 2 * (n - 1);
    for (size_t k = 1; k + 1 < n; ++k) {
        Join(pts, 2 * k - 1, 2 * k, join, tol);
        Join(pts, side + 2 * k - 1, side + 2 * k, join, tol);
    }
    // Runs after the joins, since a cap takes its width and directions from the points as the
    // joins left them.
    if (cap > kOutlineCapNone) {
        Cap(pts, side - 1, side, cap);
        Cap(pts, pts.size() - 1, 0, cap);
    }
    for (const OutPoint& p : pts) {
        PathPoint q;
        q.kind = p.kind;
        q.handleModes = kHandlesFixed;
        q.anchor = ToFixed(p.anchor);
        q.in = ToFixed(p.in);
        q.out = ToFixed(p.out);
        const int16_t count = outline->GetPointCount();
        if (count > 0) {
            // Consecutive duplicates become one point keeping both outer handles.
            PathPoint last;
            outline->AccessPoint(static_cast<int16_t>(count - 1), &last, true);
            if (last.anchor == q.anchor) {
                last.out = q.out;
                outline->AccessPoint(static_cast<int16_t>(count - 1), &last, false);
                continue;
            }
        }
        outline->AppendPoint(q);
    }
    const int16_t count = outline->GetPointCount();
    if (count > 1) {
        PathPoint first, last;
        outline->AccessPoint(0, &first, true);
        outline->AccessPoint(static_cast<int16_t>(count - 1), &last, true);
        // The ring may also close on itself after rounding. The first point then takes over the
        // incoming handle of the last, which is removed.
        if (first.anchor == last.anchor) {
            first.in = last.in;
            outline->AccessPoint(0, &first, false);
            outline->DeletePoint(static_cast<int16_t>(count - 1));
        }
    }
    return outline;
}

// Half of each point's stored pen width (whole points).
std::vector<double> StoredHalfWidths(Path* centre) {
    std::vector<double> half(static_cast<size_t>(centre->GetPointCount()));
    for (size_t i = 0; i < half.size(); ++i) {
        PathPoint p;
        centre->AccessPoint(static_cast<int16_t>(i), &p, true);
        // A kind of 0x52 holds a width of 5, giving a half width of 2.5 points. The unsigned cast
        // keeps a set top bit from being shifted in as a sign.
        half[i] = static_cast<double>((static_cast<uint16_t>(p.kind) >> 4) * kFixedOne) / 2;
    }
    return half;
}

}  // namespace

// A width of 0 does not mean an empty outline; it selects the widths stored in the points.
OPtr<Path> VariableWidthOutline(Path* centre, Fixed width, int16_t cap, int16_t join, Fixed tolerance) {
    std::vector<double> half = width == 0 ? StoredHalfWidths(centre)
                                          : std::vector<double>(static_cast<size_t>(centre->GetPointCount()),
                                                                static_cast<double>(width) / 2);
    return BuildOutline(centre, half, cap, join, tolerance);
}

OPtr<Path> MakePressureOutline(Path* centre, int16_t cap, int16_t join, Fixed tolerance) {
    return VariableWidthOutline(centre, 0, cap, join, tolerance);
}

// The width runs from a at the first point to b at the last, evenly by point index and not by
// length along the path: a 2 and b 6 over three points give half widths of 1, 2 and 3. If b is 0,
// a is ignored and the stored widths are used.
OPtr<Path> MakeVariableOutline(Path* centre, Fixed b, Fixed a) {
    if (b == 0)
        return MakePressureOutline(centre, kOutlineCapNone, kOutlineJoinRound, kFixedOne);
    const size_t n = static_cast<size_t>(centre->GetPointCount());
    std::vector<double> half(n);
    for (size_t i = 0; i < n; ++i) {
        // A single point has no interval to divide by, so it takes the width a.
        const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0;
        half[i] = (a + (static_cast<double>(b) - a) * t) / 2;
    }
    return BuildOutline(centre, half, kOutlineCapNone, kOutlineJoinRound, kFixedOne);
}

}  // namespace iw
