#include "tools/FreeToolGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace iw::freeform {

double Length(DPt v) {
    return std::hypot(v.x, v.y);
}

double Distance(DPt a, DPt b) {
    return Length(a - b);
}

int32_t Poly::SegmentCount() const {
    const int32_t n = static_cast<int32_t>(nodes.size());
    if (n < 2)
        return 0;
    return closed ? n : n - 1;
}

void Poly::Segment(int32_t i, DPt c[4]) const {
    const int32_t n = static_cast<int32_t>(nodes.size());
    const Node& a = nodes[static_cast<size_t>(i)];
    const Node& b = nodes[static_cast<size_t>((i + 1) % n)];
    c[0] = a.a;
    c[1] = a.out;
    c[2] = b.in;
    c[3] = b.a;
}

DPt CubicAt(const DPt c[4], double t) {
    const double u = 1 - t;
    return c[0] * (u * u * u) + c[1] * (3 * u * u * t) + c[2] * (3 * u * t * t) + c[3] * (t * t * t);
}

namespace {

DPt CubicDerivative(const DPt c[4], double t) {
    const double u = 1 - t;
    return (c[1] - c[0]) * (3 * u * u) + (c[2] - c[1]) * (6 * u * t) + (c[3] - c[2]) * (3 * t * t);
}

DPt CubicSecond(const DPt c[4], double t) {
    return (c[2] - c[1] * 2 + c[0]) * (6 * (1 - t)) + (c[3] - c[2] * 2 + c[1]) * (6 * t);
}

double ChordDistance(DPt p, DPt a, DPt b) {
    const DPt d = b - a;
    const double len2 = d.x * d.x + d.y * d.y;
    double t = len2 > 0 ? ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return Distance(p, a + d * t);
}

}  // namespace

double SegmentClosestParameter(const DPt c[4], DPt p, double* distance) {
    // The squared distance's derivative g(t) = (B(t) - p) . B'(t) is a
    // quintic: its roots in (0, 1) are bracketed on a fine grid, then
    // polished by Newton steps kept inside the bracket (bisection when a
    // step leaves it), and compared with the two ends.
    constexpr int kGrid = 48;
    auto g = [&](double t) {
        const DPt d = CubicAt(c, t) - p;
        const DPt v = CubicDerivative(c, t);
        return d.x * v.x + d.y * v.y;
    };
    auto gPrime = [&](double t) {
        const DPt d = CubicAt(c, t) - p;
        const DPt v = CubicDerivative(c, t);
        const DPt w = CubicSecond(c, t);
        return v.x * v.x + v.y * v.y + d.x * w.x + d.y * w.y;
    };
    double bestT = 0, best = Distance(CubicAt(c, 0), p);
    const double endD = Distance(CubicAt(c, 1), p);
    if (endD < best)
        best = endD, bestT = 1;
    double t0 = 0, g0 = g(0);
    for (int i = 1; i <= kGrid; ++i) {
        const double t1 = double(i) / kGrid;
        const double g1 = g(t1);
        if ((g0 <= 0 && g1 >= 0) || (g0 >= 0 && g1 <= 0)) {
            double lo = t0, hi = t1, glo = g0;
            double t = 0.5 * (lo + hi);
            for (int k = 0; k < 40 && hi - lo > 1e-12; ++k) {
                const double gt = g(t);
                if ((gt <= 0) == (glo <= 0))
                    lo = t, glo = gt;
                else
                    hi = t;
                const double gp = gPrime(t);
                double next = gp != 0 ? t - gt / gp : 0.5 * (lo + hi);
                if (!(next > lo && next < hi))
                    next = 0.5 * (lo + hi);
                if (std::abs(next - t) < 1e-13)
                    break;
                t = next;
            }
            const double d = Distance(CubicAt(c, t), p);
            if (d < best)
                best = d, bestT = t;
        }
        t0 = t1;
        g0 = g1;
    }
    if (distance)
        *distance = best;
    return bestT;
}

std::optional<PathHit> NearestPointOnSegment(const Poly& path, int32_t segment, DPt p, double limit) {
    DPt c[4];
    path.Segment(segment, c);
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const DPt& q : c) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    if (p.x <= x0 - limit || p.x >= x1 + limit || p.y <= y0 - limit || p.y >= y1 + limit)
        return std::nullopt;
    bool nearChord = false;
    for (int i = 0; i < 4 && !nearChord; ++i)
        for (int j = i + 1; j < 4 && !nearChord; ++j)
            nearChord = ChordDistance(p, c[i], c[j]) <= limit;
    if (!nearChord)
        return std::nullopt;
    double d = 0;
    const double t = SegmentClosestParameter(c, p, &d);
    if (d > limit)
        return std::nullopt;
    return PathHit{segment, t, d};
}

std::optional<PathHit> NearestPointOnPath(const Poly& path, DPt p, double limit) {
    std::optional<PathHit> best;
    const int32_t n = path.SegmentCount();
    for (int32_t i = 0; i < n; ++i) {
        auto hit = NearestPointOnSegment(path, i, p, best ? std::min(limit, best->distance) : limit);
        if (hit && (!best || hit->distance < best->distance))
            best = hit;
    }
    if (!best && path.nodes.size() == 1 && Distance(path.nodes[0].a, p) <= limit)
        best = PathHit{0, 0, Distance(path.nodes[0].a, p)};
    if (best && best->t >= 1.0 && (path.closed || best->segment + 1 < n)) {
        best->segment = (best->segment + 1) % std::max<int32_t>(n, 1);
        best->t = 0;
    }
    return best;
}

int32_t SplitSegmentAt(Poly& path, int32_t segment, double t) {
    const int32_t n = static_cast<int32_t>(path.nodes.size());
    if (t <= 1e-9)
        return segment;
    if (t >= 1 - 1e-9)
        return (segment + 1) % n;
    DPt c[4];
    path.Segment(segment, c);
    const DPt p01 = c[0] + (c[1] - c[0]) * t, p12 = c[1] + (c[2] - c[1]) * t, p23 = c[2] + (c[3] - c[2]) * t;
    const DPt p012 = p01 + (p12 - p01) * t, p123 = p12 + (p23 - p12) * t;
    const DPt mid = p012 + (p123 - p012) * t;
    path.nodes[static_cast<size_t>(segment)].out = p01;
    path.nodes[static_cast<size_t>((segment + 1) % n)].in = p23;
    Node made;
    made.a = mid;
    made.in = p012;
    made.out = p123;
    made.kind = 2;
    path.nodes.insert(path.nodes.begin() + segment + 1, made);
    return segment + 1;
}

Flat FlattenPoly(const Poly& path, int stepsPerSegment) {
    Flat f;
    const int32_t n = path.SegmentCount();
    if (path.nodes.empty())
        return f;
    f.pts.push_back(path.nodes[0].a);
    f.arc.push_back(0);
    f.from.push_back({0, 0, 0});
    for (int32_t i = 0; i < n; ++i) {
        DPt c[4];
        path.Segment(i, c);
        for (int s = 1; s <= stepsPerSegment; ++s) {
            const double t = double(s) / stepsPerSegment;
            const DPt q = CubicAt(c, t);
            f.arc.push_back(f.arc.back() + Distance(q, f.pts.back()));
            f.pts.push_back(q);
            f.from.push_back({i, t, 0});
        }
    }
    return f;
}

DPt PointAtArc(const Flat& flat, double s) {
    if (flat.pts.empty())
        return {};
    if (s <= 0)
        return flat.pts.front();
    if (s >= flat.Length())
        return flat.pts.back();
    const auto it = std::lower_bound(flat.arc.begin(), flat.arc.end(), s);
    const size_t j = static_cast<size_t>(it - flat.arc.begin());
    if (j == 0)
        return flat.pts.front();
    const double a = flat.arc[j - 1], b = flat.arc[j];
    const double u = b > a ? (s - a) / (b - a) : 0;
    return flat.pts[j - 1] + (flat.pts[j] - flat.pts[j - 1]) * u;
}

}  // namespace iw::freeform
