/*
 * Works on paths made of cubic Bézier segments: it evaluates, splits and measures single segments,
 * finds the path position nearest a point, inserts nodes and flattens whole paths. A nearest-point
 * search runs over the segments, rejects far ones cheaply, and for the rest solves for the zeros
 * of the squared distance's derivative through the polynomial root finder. The resulting segment
 * index and parameter are what SplitSegmentAt takes to put a node there. Only SplitSegmentAt
 * changes a path, and an insertion shifts the later nodes, so segment indices and flattened copies
 * taken earlier no longer match. Nothing is kept between calls.
 */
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

// A closed path has one more segment than an open one, the one from the last node back to the
// first. Fewer than two nodes give none even when closed, which keeps loops over segments from
// calling Segment on a path it can't handle.
int32_t Poly::SegmentCount() const {
    const int32_t n = static_cast<int32_t>(nodes.size());
    if (n < 2)
        return 0;
    return closed ? n : n - 1;
}

// The index must lie in 0 to SegmentCount() - 1; nothing checks it. The wrap matters only for the
// closing segment: with 4 nodes, segment 3 runs from node 3 to node 0.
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


// De Casteljau's construction: both halves trace the original curve exactly and share the same mid
// point bit for bit. The results are built in locals before being copied out, so left or right may
// be the same array as c.
void SplitCubic(const DPt c[4], double t, DPt left[4], DPt right[4]) {
    const DPt p01 = c[0] + (c[1] - c[0]) * t, p12 = c[1] + (c[2] - c[1]) * t, p23 = c[2] + (c[3] - c[2]) * t;
    const DPt p012 = p01 + (p12 - p01) * t, p123 = p12 + (p23 - p12) * t;
    const DPt mid = p012 + (p123 - p012) * t;
    const DPt l[4] = {c[0], p01, p012, mid}, r[4] = {mid, p123, p23, c[3]};
    std::copy(l, l + 4, left);
    std::copy(r, r + 4, right);
}

// Sums the chords between evenly spaced parameters, so the result approaches the true length from
// below as steps grows.
double CubicLength(const DPt c[4], int steps) {
    double length = 0;
    DPt last = c[0];
    for (int i = 1; i <= steps; ++i) {
        const DPt q = CubicAt(c, double(i) / steps);
        length += Distance(q, last);
        last = q;
    }
    return length;
}

// Inverse of CubicLength, and consistent with it only for the same step count, since both walk the
// same chords. With 4 steps of length 10 each, s = 25 stops at i = 3 with 20 behind it and gives
// (2 + 0.5) / 4 = 0.625. An s beyond the measured length gives 1.
double CubicParameterAtArc(const DPt c[4], double s, int steps) {
    if (s <= 0)
        return 0;
    double length = 0;
    DPt last = c[0];
    for (int i = 1; i <= steps; ++i) {
        const DPt q = CubicAt(c, double(i) / steps);
        const double piece = Distance(q, last);
        if (length + piece >= s)
            return (i - 1 + (piece > 0 ? (s - length) / piece : 0)) / steps;
        length += piece;
        last = q;
    }
    return 1;
}

namespace {

constexpr double kCoefficientRatio = 32000.0;
constexpr double kRootLimit = 1.048576e9;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// k[0] x^n + k[1] x^(n-1) + ... + k[n].
double Horner(const double* k, int n, double x) {
    double v = k[0];
    for (int i = 1; i <= n; ++i)
        v = v * x + k[i];
    return v;
}

// Takes coefficients in Horner's order and weights each by its power, so the constant k[n] drops
// out. For 2x^2 + 3x + 4 at x = 1 it goes 4, then 4 + 3 = 7.
double HornerDerivative(const double* k, int n, double x) {
    double v = 0;
    for (int i = 0; i < n; ++i)
        v = v * x + k[i] * (n - i);
    return v;
}

// The sum of the terms' magnitudes at x: what rounding in Horner's rule is
// measured against.
double HornerMagnitude(const double* k, int n, double x) {
    double v = std::abs(k[0]);
    const double ax = std::abs(x);
    for (int i = 1; i <= n; ++i)
        v = v * ax + std::abs(k[i]);
    return v;
}

// Newton steps on the polynomial, each kept only while it lowers the
// residual.
double Polish(const double* k, int n, double x) {
    double fx = std::abs(Horner(k, n, x));
    for (int step = 0; step < 8 && fx > 0; ++step) {
        const double d = HornerDerivative(k, n, x);
        if (d == 0 || !std::isfinite(d))
            break;
        const double next = x - Horner(k, n, x) / d;
        const double fn = std::abs(Horner(k, n, next));
        // Written as a negation so that a NaN residual also ends the loop and the last good x is
        // kept.
        if (!(fn < fx))
            break;
        x = next;
        fx = fn;
    }
    return x;
}

// The one root of a polynomial that is monotone on [lo, hi] and changes
// sign there: Newton steps that stay inside the bracket, bisection when
// one would leave it, down to the last bit.
double RefineMonotone(const double* k, int n, double lo, double hi, double flo) {
    // Of flo only the sign is used. It stays valid as lo moves, because lo is only replaced by
    // points where the polynomial has that same sign.
    double x = 0.5 * (lo + hi);
    for (int it = 0; it < 200; ++it) {
        const double fx = Horner(k, n, x);
        if (fx == 0)
            return x;
        if ((fx < 0) == (flo < 0))
            lo = x;
        else
            hi = x;
        const double d = HornerDerivative(k, n, x);
        double next = d != 0 ? x - fx / d : 0.5 * (lo + hi);
        // Also true when next is NaN, so a failed Newton step falls back to bisection as well.
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (hi - lo <= 2 * kEpsilon * std::max(std::abs(lo), std::abs(hi)) || next == x)
            return next;
        x = next;
    }
    return x;
}

// Sorts ascending and compacts in place, dropping values that aren't finite, that exceed the
// limit, or that exactly equal the root before them. Callers rely on the ascending order when they
// use the roots as interval bounds.
int Finish(double* roots, int count) {
    std::sort(roots, roots + count);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const double r = roots[i];
        if (!std::isfinite(r) || std::abs(r) > kRootLimit)
            continue;
        if (kept > 0 && r == roots[kept - 1])
            continue;
        roots[kept++] = r;
    }
    return kept;
}

// The distinct real roots of k[0] x^n + ... + k[n] (n at most 4).
int RealRoots(const double* in, int n, double* roots) {
    double k[5] = {0, 0, 0, 0, 0};
    double largest = 0;
    for (int i = 0; i <= n; ++i)
        largest = std::max(largest, std::abs(in[i]));
    // A polynomial with all coefficients zero reports no roots, although every x satisfies it.
    if (largest == 0 || !std::isfinite(largest) || n < 1)
        return 0;
    // Scaled to a largest coefficient of 1, so that huge or tiny
    // coefficients neither overflow nor underflow.
    for (int i = 0; i <= n; ++i)
        k[i] = in[i] / largest;
    // A leading coefficient that is zero or tiny beside another is dropped and the lower degree
    // solved, then the roots are polished on the full polynomial. For 0.00001x^2 + x - 1 the ratio
    // is 100000, so x - 1 gives 1, which polishing moves to about 0.99999; the far root near
    // -100000 is not reported.
    bool lower = k[0] == 0;
    for (int i = 1; i <= n && !lower; ++i)
        lower = std::abs(k[i]) > kCoefficientRatio * std::abs(k[0]);
    if (lower) {
        const int count = RealRoots(k + 1, n - 1, roots);
        for (int i = 0; i < count; ++i)
            roots[i] = Polish(k, n, roots[i]);
        return Finish(roots, count);
    }
    if (n == 1) {
        roots[0] = -k[1] / k[0];
        return Finish(roots, 1);
    }
    if (n == 2) {
        const double h = -k[1] / 2;
        double disc = h * h - k[0] * k[2];
        // A discriminant below zero only by its rounding is a double root.
        if (disc < 0 && disc >= -4 * kEpsilon * (h * h + std::abs(k[0] * k[2])))
            disc = 0;
        if (disc < 0)
            return 0;
        // The sign is chosen so that h and the square root add rather than cancel; the second root
        // then comes from the product of the roots. For x^2 - 3x + 2, h = 1.5 and the discriminant
        // is 0.25, so q = 2 and the roots are 2 / 1 and 2 / 2.
        const double q = h >= 0 ? h + std::sqrt(disc) : h - std::sqrt(disc);
        int count = 0;
        // Here h and the discriminant are both zero, so the constant term is too: a double root at
        // 0, where k[2] / q would divide by zero.
        if (q == 0) {
            roots[count++] = 0;
        } else {
            roots[count++] = q / k[0];
            roots[count++] = k[2] / q;
        }
        for (int i = 0; i < count; ++i)
            roots[i] = Polish(k, n, roots[i]);
        return Finish(roots, count);
    }
    // Between two neighbouring roots of the derivative the polynomial is
    // monotone: one root at most, found where the sign changes. A root of
    // the derivative where the polynomial vanishes within its rounding is a
    // multiple root, which no sign change shows.
    double derivative[4];
    for (int i = 0; i < n; ++i)
        derivative[i] = k[i] * (n - i);
    double critical[4];
    // The recursion ends at the closed quadratic form: a quartic needs its cubic derivative's
    // roots, which need a quadratic's.
    const int nc = RealRoots(derivative, n - 1, critical);
    double bound = 0;
    for (int i = 1; i <= n; ++i)
        bound = std::max(bound, std::abs(k[i] / k[0]));
    // Cauchy's bound: every real root lies strictly within it. For x^3 - 6x^2 + 11x - 6 it is 12,
    // the derivative vanishes near 1.42 and 2.58, and the signs at -12, 1.42, 2.58 and 12
    // alternate, giving one root in each interval: 1, 2 and 3.
    bound += 1;
    double stops[6];
    int ns = 0;
    stops[ns++] = -bound;
    for (int i = 0; i < nc; ++i)
        if (critical[i] > -bound && critical[i] < bound)
            stops[ns++] = critical[i];
    stops[ns++] = bound;
    double values[6];
    bool isRoot[6];
    int count = 0;
    for (int i = 0; i < ns; ++i) {
        values[i] = Horner(k, n, stops[i]);
        // The outer bounds are excluded, as no root can lie there.
        isRoot[i] = i > 0 && i + 1 < ns && std::abs(values[i]) <= 64 * kEpsilon * HornerMagnitude(k, n, stops[i]);
    }
    for (int i = 0; i < ns; ++i) {
        if (isRoot[i])
            roots[count++] = stops[i];
        // Intervals touching a stop already taken as a root are skipped, so that rounding noise
        // around a multiple root doesn't report it twice.
        if (i + 1 < ns && !isRoot[i] && !isRoot[i + 1] && values[i] != 0 && values[i + 1] != 0 &&
            (values[i] < 0) != (values[i + 1] < 0))
            roots[count++] = RefineMonotone(k, n, stops[i], stops[i + 1], values[i]);
    }
    return Finish(roots, count);
}

double ChordDistance(DPt p, DPt a, DPt b) {
    const DPt d = b - a;
    const double len2 = d.x * d.x + d.y * d.y;
    // Coinciding ends leave t at 0, which makes this the distance to that single point. Clamping
    // measures to the chord itself, not to the line through it.
    double t = len2 > 0 ? ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return Distance(p, a + d * t);
}

}  // namespace

// The three solvers accept zero leading coefficients, return the number of distinct roots and
// write them in ascending order.
int SolveQuadratic(double a, double b, double c, double roots[2]) {
    const double k[3] = {a, b, c};
    return RealRoots(k, 2, roots);
}

int SolveCubic(double a, double b, double c, double d, double roots[3]) {
    const double k[4] = {a, b, c, d};
    return RealRoots(k, 3, roots);
}

int SolveQuartic(double a, double b, double c, double d, double e, double roots[4]) {
    const double k[5] = {a, b, c, d, e};
    double found[4];
    const int n = RealRoots(k, 4, found);
    std::copy(found, found + n, roots);
    return n;
}

double SegmentClosestParameter(const DPt c[4], DPt p, double* distance) {
    // B(t) = A t^3 + B t^2 + C t + D; g(t) = (B(t) - p) . B'(t), half the
    // derivative of the squared distance, is a quintic k[0] t^5 + ... + k[5].
    const DPt A = c[3] - c[0] + (c[1] - c[2]) * 3;
    const DPt B = (c[0] - c[1] * 2 + c[2]) * 3;
    const DPt C = (c[1] - c[0]) * 3;
    const DPt D = c[0] - p;
    double k[6] = {0, 0, 0, 0, 0, 0};
    // Adds one coordinate's share of the product B(t) - p times B'(t). The dot product is the sum
    // over x and y, hence one call for each.
    auto add = [&](double a, double b, double cc, double d) {
        k[0] += 3 * a * a;
        k[1] += 5 * a * b;
        k[2] += 4 * a * cc + 2 * b * b;
        k[3] += 3 * a * d + 3 * b * cc;
        k[4] += 2 * b * d + cc * cc;
        k[5] += cc * d;
    };
    add(A.x, B.x, C.x, D.x);
    add(A.y, B.y, C.y, D.y);
    double critical[4];
    // These are the roots of g', so g is monotone between neighbouring stops and crosses zero at
    // most once in each interval.
    const int nc = SolveQuartic(5 * k[0], 4 * k[1], 3 * k[2], 2 * k[3], k[4], critical);
    double stops[6];
    int ns = 0;
    stops[ns++] = 0;
    for (int i = 0; i < nc; ++i)
        if (critical[i] > 0 && critical[i] < 1)
            stops[ns++] = critical[i];
    stops[ns++] = 1;
    // The ends are compared on their own because the nearest point can be an end where g isn't
    // zero, as when p lies beyond the tip of a line. On a tie the start wins.
    double bestT = 0, best = Distance(c[0], p);
    const double endD = Distance(c[3], p);
    if (endD < best)
        best = endD, bestT = 1;
    auto g = [&](double t) { return Horner(k, 5, t); };
    for (int i = 0; i + 1 < ns; ++i) {
        double lo = stops[i], hi = stops[i + 1];
        double glo = g(lo);
        const double ghi = g(hi);
        // With g monotone, a zero at a stop or equal signs at both leave no crossing inside the
        // interval. A crossing found may also be a farthest point, which the distance comparison
        // below weeds out.
        if (glo == 0 || ghi == 0 || (glo < 0) == (ghi < 0))
            continue;
        // Bisection until the bracket spans less than 0.01 of a point on the
        // curve or the residual is below 0.05.
        double t = 0.5 * (lo + hi);
        for (int it = 0; it < 64; ++it) {
            t = 0.5 * (lo + hi);
            const double gt = g(t);
            if (std::abs(gt) < 0.05 || Distance(CubicAt(c, lo), CubicAt(c, hi)) < 0.01)
                break;
            if ((gt < 0) == (glo < 0))
                lo = t, glo = gt;
            else
                hi = t;
        }
        const double d = Distance(CubicAt(c, t), p);
        if (d < best)
            best = d, bestT = t;
    }
    if (distance)
        *distance = best;
    return bestT;
}

// Cheap tests come first: the control points' box widened by limit, then the hull and chords, and
// only then the root solve. A point exactly limit outside the box is already rejected.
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
    // Far from all six chords between the control points, and outside their
    // hull (the union of the four triangles they make): the curve, which
    // lies in the hull, is farther still. Inside the hull the curve can
    // pass far from every chord, as over an arch's top.
    auto side = [](DPt a, DPt b, DPt q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
    // Accepts either winding of the corners. A point in line with a flat triangle also passes,
    // which costs only the exact solve and can't produce a wrong hit.
    auto inTriangle = [&](DPt a, DPt b, DPt d) {
        const double s1 = side(a, b, p), s2 = side(b, d, p), s3 = side(d, a, p);
        return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
    };
    bool nearChord = inTriangle(c[0], c[1], c[2]) || inTriangle(c[0], c[1], c[3]) || inTriangle(c[0], c[2], c[3]) ||
                     inTriangle(c[1], c[2], c[3]);
    for (int i = 0; i < 4 && !nearChord; ++i)
        for (int j = i + 1; j < 4 && !nearChord; ++j)
            nearChord = ChordDistance(p, c[i], c[j]) <= limit;
    if (!nearChord)
        return std::nullopt;
    double d = 0;
    // The parameter on the 16.16 grid, the distance of the point there.
    const double t = std::round(SegmentClosestParameter(c, p, &d) * 65536.0) / 65536.0;
    // Measured again at the rounded parameter so that the hit's distance belongs to its t. For
    // example 0.3 becomes 19661 / 65536, about 0.300003.
    d = Distance(CubicAt(c, t), p);
    if (d > limit)
        return std::nullopt;
    return PathHit{segment, t, d};
}

std::optional<PathHit> NearestPointOnPath(const Poly& path, DPt p, double limit) {
    std::optional<PathHit> best;
    const int32_t n = path.SegmentCount();
    for (int32_t i = 0; i < n; ++i) {
        // The best distance so far becomes the limit, so later segments are mostly rejected by the
        // cheap tests. On equal distances the earlier segment stays.
        auto hit = NearestPointOnSegment(path, i, p, best ? std::min(limit, best->distance) : limit);
        if (hit && (!best || hit->distance < best->distance))
            best = hit;
    }
    // A lone node has no segments, but can still be hit, as segment 0 at parameter 0.
    if (!best && path.nodes.size() == 1 && Distance(path.nodes[0].a, p) <= limit)
        best = PathHit{0, 0, Distance(path.nodes[0].a, p)};
    // Gives a joint one representation, the start of the segment after it: on a closed path of 4
    // segments, segment 3 at 1 becomes segment 0 at 0. The end of an open path has no following
    // segment and keeps t = 1.
    if (best && best->t >= 1.0 && (path.closed || best->segment + 1 < n)) {
        best->segment = (best->segment + 1) % std::max<int32_t>(n, 1);
        best->t = 0;
    }
    return best;
}

// Returns the index of the node at the position, inserting one only when t isn't practically at an
// end, so no zero-length segment arises. The segment must exist in the path.
int32_t SplitSegmentAt(Poly& path, int32_t segment, double t) {
    const int32_t n = static_cast<int32_t>(path.nodes.size());
    if (t <= 1e-9)
        return segment;
    if (t >= 1 - 1e-9)
        return (segment + 1) % n;
    DPt c[4], left[4], right[4];
    path.Segment(segment, c);
    SplitCubic(c, t, left, right);
    // The neighbours' handles are shortened to the halves' before the insertion, while the old
    // indices still hold. On the closing segment of a 4-node path this changes node 3's out and
    // node 0's in, and the new node is appended as node 4.
    path.nodes[static_cast<size_t>(segment)].out = left[1];
    path.nodes[static_cast<size_t>((segment + 1) % n)].in = right[2];
    Node made;
    made.a = left[3];
    made.in = left[2];
    made.out = right[1];
    made.kind = 2;
    path.nodes.insert(path.nodes.begin() + segment + 1, made);
    return segment + 1;
}

// Each joint appears once, as the end of the segment before it, so 4 segments at 10 steps give 41
// points; a closed path repeats its first point at the end. The three arrays run in parallel, arc
// never decreases, and a lone node yields one point.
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

// Interpolates along the flattened chords and clamps s to the ends.
DPt PointAtArc(const Flat& flat, double s) {
    if (flat.pts.empty())
        return {};
    if (s <= 0)
        return flat.pts.front();
    if (s >= flat.Length())
        return flat.pts.back();
    // Finds the first entry not below s, so the piece before it contains s. With arcs 0, 10 and
    // 25, s = 16 gives j = 2 and u = 6 / 15 = 0.4. This relies on arc being in ascending order.
    const auto it = std::lower_bound(flat.arc.begin(), flat.arc.end(), s);
    const size_t j = static_cast<size_t>(it - flat.arc.begin());
    if (j == 0)
        return flat.pts.front();
    const double a = flat.arc[j - 1], b = flat.arc[j];
    const double u = b > a ? (s - a) / (b - a) : 0;
    return flat.pts[j - 1] + (flat.pts[j] - flat.pts[j - 1]) * u;
}

}  // namespace iw::freeform
