// The calligraphic outline of a pencil stroke: a flat nib swept along the
// fitted centre line. The line is first cut where its direction turns
// parallel to the nib (there the nib's two edges swap sides), then every
// centre point gives one point on each edge.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Db/PathGeometry.h"
#include "Core/Db/PathOutlines.h"

namespace iw {

namespace pathcalligraphy_detail {

struct Vec {
    double x = 0, y = 0;
};

Vec Diff(FixedPoint a, FixedPoint b) {
    return {static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y};
}

bool IsZero(Vec v) {
    return v.x == 0 && v.y == 0;
}

// The side of a direction relative to the nib: the sign of their cross
// product, 0 within 0.00001 (on unit vectors).
int SideOf(Vec d, Vec nib) {
    const double l = std::hypot(d.x, d.y);
    if (l == 0)
        return 0;
    const double c = (d.x * nib.y - d.y * nib.x) / l;
    return c > 0.00001 ? 1 : c < -0.00001 ? -1 : 0;
}

Vec StartDir(const CubicPts& c) {
    if (!(c.p[1] == c.p[0]))
        return Diff(c.p[1], c.p[0]);
    if (!(c.p[2] == c.p[0]))
        return Diff(c.p[2], c.p[0]);
    return Diff(c.p[3], c.p[0]);
}

Vec EndDir(const CubicPts& c) {
    if (!(c.p[3] == c.p[2]))
        return Diff(c.p[3], c.p[2]);
    if (!(c.p[3] == c.p[1]))
        return Diff(c.p[3], c.p[1]);
    return Diff(c.p[3], c.p[0]);
}

// The direction of the curve at t (the derivative; the chord when it
// vanishes).
Vec DirAt(const CubicPts& c, double t) {
    const double u = 1 - t;
    Vec d;
    const Vec a = Diff(c.p[1], c.p[0]), b = Diff(c.p[2], c.p[1]), e = Diff(c.p[3], c.p[2]);
    d.x = 3 * (u * u * a.x + 2 * u * t * b.x + t * t * e.x);
    d.y = 3 * (u * u * a.y + 2 * u * t * b.y + t * t * e.y);
    if (IsZero(d))
        d = Diff(c.p[3], c.p[0]);
    return d;
}

int16_t PenWidth(const PathPoint& p) {
    return static_cast<int16_t>((static_cast<uint16_t>(p.kind) >> 4) & 0xFFF);
}

// Splits segment i of the point list at t, inserting the new point.
void InsertSplit(std::vector<PathPoint>& pts, size_t i, Fixed t, PathPoint proto) {
    CubicPts c{{pts[i].anchor, pts[i].out, pts[i + 1].in, pts[i + 1].anchor}};
    CubicPts a, b;
    CubicSplitAt(c, t, &a, &b);
    pts[i].out = a.p[1];
    pts[i + 1].in = b.p[2];
    proto.anchor = a.p[3];
    proto.in = a.p[2];
    proto.out = b.p[1];
    proto.handleModes = kHandlesFixed;
    pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(i + 1), proto);
}

double Cross(Vec a, Vec b) {
    return a.x * b.y - a.y * b.x;
}

int Sign(double v) {
    return v > 1e-12 ? 1 : (v < -1e-12 ? -1 : 0);
}

CubicPts SegmentOf(const std::vector<PathPoint>& pts, size_t from) {
    return CubicPts{{pts[from].anchor, pts[from].out, pts[from + 1].in, pts[from + 1].anchor}};
}

// Cuts the loops that the two sides of the outline make where they swap at
// a cusp: around each pair of cusp points (mark 0x20), the segment ending at
// the left point and the one starting at the right point are intersected,
// ring by ring outwards (one ring when the outline turns the same way on
// both sides, three when it turns back), never past the outline's middle
// or another cusp point. At an intersection the two curves are cut there
// and every point from the left to the right one moves onto it; the
// duplicates go afterwards.
void TrimCuspLoops(std::vector<PathPoint>& out) {
    const size_t n = out.size();
    if (n < 4)
        return;
    const size_t middle = n / 2;
    for (size_t j = 1; j + 2 < n; ++j) {
        if (!(out[j].marks & kPointNew) || !(out[j + 1].marks & kPointNew))
            continue;
        const bool nearHalf = j < middle;
        const size_t lo = nearHalf ? 0 : middle, hi = nearHalf ? middle - 1 : n - 1;
        // The turn before the pair and across it.
        int rings = 1;
        if (j >= 2) {
            const Vec before = EndDir(SegmentOf(out, j - 2));
            const Vec into = EndDir(SegmentOf(out, j - 1));
            const Vec after = StartDir(SegmentOf(out, j + 1));
            const int a = Sign(Cross(before, into)), b = Sign(Cross(into, after));
            if (a != 0 && b != 0 && a != b)
                rings = 3;
        }
        for (int r = 0; r < rings; ++r) {
            if (j < lo + 1 + static_cast<size_t>(r))
                break;
            const size_t left = j - static_cast<size_t>(r), right = j + 1 + static_cast<size_t>(r);
            if (right + 1 > hi)
                break;
            if (r > 0 && ((out[left].marks & kPointNew) || (out[right].marks & kPointNew)))
                break;
            if (out[left].anchor == out[right].anchor)
                break;
            const CubicPts a = SegmentOf(out, left - 1), b = SegmentOf(out, right);
            Fixed ta = 0, tb = 0;
            if (CubicIntersect(a, b, &ta, &tb, 1) < 1)
                continue;
            CubicPts a1, a2, b1, b2;
            CubicSplitAt(a, ta, &a1, &a2);
            CubicSplitAt(b, tb, &b1, &b2);
            const FixedPoint x = a1.p[3];
            out[left - 1].out = a1.p[1];
            out[right + 1].in = b2.p[2];
            for (size_t k = left; k <= right; ++k)
                out[k].anchor = out[k].in = out[k].out = x;
            out[left].in = a1.p[2];
            out[right].out = b2.p[1];
            j = right;
            break;
        }
    }
}

}  // namespace pathcalligraphy_detail

OPtr<Path> CalligraphicOutline(Path* centre, Fixed width, Fixed angle) {
    using namespace pathcalligraphy_detail;
    const double rad = FixedToDouble(angle) * M_PI / 180.0;
    const Vec nib{std::cos(rad), std::sin(rad)};
    const bool perPoint = width == 0;
    const double half = FixedToDouble(width) * 65536.0 / 2;
    std::vector<PathPoint> pts(centre->Points(), centre->Points() + centre->GetPointCount());
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        pts[i].marks = 0;
    // Cut the line where its direction crosses the nib's; mark the cusps.
    constexpr size_t kMaxPoints = static_cast<size_t>(kMaxPathPoints) / 2 - 2;
    for (size_t i = 0; i + 1 < pts.size() && pts.size() < kMaxPoints; ++i) {
        if (pts[i].marks & kPointSegEnd)
            continue;
        if (i > 0) {
            const PathPoint& p = pts[i];
            Vec inDir = p.in == p.anchor ? Diff(p.anchor, pts[i - 1].out) : Diff(p.anchor, p.in);
            Vec outDir = p.out == p.anchor ? Diff(pts[i + 1].in, p.anchor) : Diff(p.out, p.anchor);
            int s1 = SideOf(inDir, nib), s2 = SideOf(outDir, nib);
            const int kind = p.kind & 0xF;
            const bool retracted = p.in == p.anchor || p.out == p.anchor;
            if (kind != 2 || retracted || (s1 != 0 && s2 != 0 && s1 != s2)) {
                if (s1 == 0)
                    s1 = SideOf(Diff(p.anchor, pts[i - 1].anchor), nib);
                if (s2 == 0)
                    s2 = SideOf(Diff(pts[i + 1].anchor, p.anchor), nib);
                if (s1 != 0 && s2 != 0 && s1 != s2)
                    pts[i].marks |= kPointSegStart;
            } else if (s1 == 0 || s2 == 0) {
                pts[i].marks |= kPointSegStart;
                continue;
            }
        }
        CubicPts c{{pts[i].anchor, pts[i].out, pts[i + 1].in, pts[i + 1].anchor}};
        const int a = SideOf(StartDir(c), nib), b = SideOf(EndDir(c), nib);
        PathPoint proto;
        proto.kind = perPoint ? static_cast<int16_t>(PenWidth(pts[i]) << 4) : pts[i].kind;
        if (a != 0 && a == b) {
            if (SideOf(DirAt(c, 0.5), nib) == -a) {
                InsertSplit(pts, i, kFixedHalf, proto);
                --i;  // the shortened segment is examined again
            }
        } else if (a != 0 && b != 0) {
            double lo = 0, hi = 1;
            for (int k = 0; k < 12; ++k) {
                const double mid = (lo + hi) / 2;
                if (SideOf(DirAt(c, mid), nib) == a)
                    lo = mid;
                else
                    hi = mid;
            }
            const double t = (lo + hi) / 2;
            proto.kind = 0;
            proto.marks = kPointSegStart | kPointSegEnd;
            if (perPoint) {
                const double w = PenWidth(pts[i]) + (PenWidth(pts[i + 1]) - PenWidth(pts[i])) * t;
                proto.kind = static_cast<int16_t>(static_cast<int>(std::lround(w)) << 4);
            }
            InsertSplit(pts, i, static_cast<Fixed>(std::lround(t * 65536)), proto);
        }
    }
    if (centre->IsClosed() && !pts.empty())
        pts.push_back(pts.front());
    OPtr<Path> outline(NewPath());
    outline->SetupTrack(nullptr, nullptr, centre->GetParent(), true, 0, nullptr);
    if (pts.empty())
        return outline;
    pts.front().in = pts.front().anchor;
    pts.back().out = pts.back().anchor;
    auto moved = [](const PathPoint& p, double hx, double hy, bool reversed) {
        PathPoint q = p;
        q.marks = 0;
        q.handleModes = kHandlesFixed;
        q.kind = static_cast<int16_t>(p.kind & 0xF);
        // A wide nib far out (a high zoom makes both large in sample
        // units) stays inside the coordinate range instead of wrapping.
        auto offset = [](Fixed v, double d) {
            const double r = std::clamp(static_cast<double>(v) + std::round(d), -2147483647.0, 2147483647.0);
            return static_cast<Fixed>(r);
        };
        q.anchor = {offset(p.anchor.x, hx), offset(p.anchor.y, hy)};
        q.in = {offset(p.in.x, hx), offset(p.in.y, hy)};
        q.out = {offset(p.out.x, hx), offset(p.out.y, hy)};
        if (reversed)
            std::swap(q.in, q.out);
        return q;
    };
    std::vector<PathPoint> nearSide, farSide;
    double sign = 1;
    for (size_t i = 0; i < pts.size(); ++i) {
        const double h = perPoint ? PenWidth(pts[i]) * 65536.0 / 2 : half;
        const double hx = nib.x * h * sign, hy = nib.y * h * sign;
        nearSide.push_back(moved(pts[i], hx, hy, false));
        farSide.push_back(moved(pts[i], -hx, -hy, true));
        if (i > 0 && (pts[i].marks & kPointSegStart)) {
            // The nib's edges swap: the pair ends at the cusp and a second
            // pair starts from it on the other sides.
            nearSide.back().out = nearSide.back().anchor;
            nearSide.back().marks = kPointNew;
            farSide.back().in = farSide.back().anchor;
            farSide.back().marks = kPointNew;
            sign = -sign;
            nearSide.push_back(moved(pts[i], -hx, -hy, false));
            farSide.push_back(moved(pts[i], hx, hy, true));
            nearSide.back().in = nearSide.back().anchor;
            nearSide.back().marks = kPointNew;
            farSide.back().out = farSide.back().anchor;
            farSide.back().marks = kPointNew;
        }
    }
    std::vector<PathPoint> ring(nearSide);
    ring.insert(ring.end(), farSide.rbegin(), farSide.rend());
    TrimCuspLoops(ring);
    for (const PathPoint& p : ring)
        outline->AppendPoint(p);
    outline->RemoveDuplicatePoints();
    return outline;
}

}  // namespace iw
