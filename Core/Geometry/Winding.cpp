#include "Core/Geometry/Winding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/Segment.h"
#include "Core/Geometry/WindingCounts.h"

namespace iw {

using winding_detail::HalfCounts;
using winding_detail::kWindingTol;
using winding_detail::WindingAccumulate;

namespace {

constexpr double kHalfTolUnits = (kPathTolerance / 2) / 65536.0;

std::vector<CubicSegment> LineFormSegments(const PContour* c) {
    std::vector<CubicSegment> segs;
    segs.reserve(c->nodeCount > 0 ? static_cast<size_t>(c->nodeCount) : 0);
    for (const PNode* prev = c->head; prev && prev->next; prev = prev->next) {
        CubicSegment s = ContourSegment(prev, prev->next);
        SegmentToLineForm(s);
        segs.push_back(s);
    }
    return segs;
}

// A difference of two points, wide: coordinates more than 32,767 units
// apart differ by more than a Fixed holds.
struct WindingDelta {
    int64_t x;
    int64_t y;
};

WindingDelta WindingSub(const FixedPoint& a, const FixedPoint& b) {
    return WindingDelta{int64_t{a.x} - b.x, int64_t{a.y} - b.y};
}

int WindingTurn(const WindingDelta& from, const WindingDelta& to) {
    return CrossSign(static_cast<double>(from.x), static_cast<double>(from.y), static_cast<double>(to.x),
                     static_cast<double>(to.y));
}

struct Identity {
    static bool Check(const std::vector<CubicSegment>& a, const std::vector<CubicSegment>& b) {
        const size_t n = a.size();
        if (n == 0 || n != b.size()) return false;
        for (size_t j = 0; j < n; ++j) {
            if (!SegmentsCoincide(a[0], b[j])) continue;
            const bool forward = PointsEqual(a[0].p0, b[j].p0);
            bool all = true;
            for (size_t i = 1; i < n && all; ++i) {
                const size_t k = forward ? (j + i) % n : (j + n - i % n) % n;
                all = SegmentsCoincide(a[i], b[k]);
            }
            if (all) return true;
        }
        return false;
    }
};

double PointDist2(const FixedPoint& a, const FixedPoint& b) {
    const double dx = FixedToDouble(a.x) - FixedToDouble(b.x);
    const double dy = FixedToDouble(a.y) - FixedToDouble(b.y);
    return dx * dx + dy * dy;
}

struct NearestSearch {
    FixedPoint target;
    FixedPoint reference;
    double best2 = 32000.0 * 32000.0;
    FixedPoint bestPoint;
    bool found = false;

    void Offer(const FixedPoint& p) {
        const double d2 = PointDist2(p, target);
        if (d2 < best2 || (d2 == best2 && found && PointDist2(p, reference) < PointDist2(bestPoint, reference))) {
            best2 = d2;
            bestPoint = p;
            found = true;
        }
    }

    void Straight(const FixedPoint& a, const FixedPoint& b) {
        const double dx = static_cast<double>(b.x) - a.x;
        const double dy = static_cast<double>(b.y) - a.y;
        const double len2 = dx * dx + dy * dy;
        if (len2 == 0) {
            Offer(a);
            return;
        }
        const double t = ((static_cast<double>(target.x) - a.x) * dx + (static_cast<double>(target.y) - a.y) * dy) / len2;
        if (t <= 0) Offer(a);
        else if (t >= 1) Offer(b);
        else Offer(FixedPoint{static_cast<Fixed>(std::llround(a.x + t * dx)), static_cast<Fixed>(std::llround(a.y + t * dy))});
    }

    void Curve(const CubicSegment& s) {
        const double best = std::sqrt(best2) * 65536.0;
        const FixedRect box = SegmentHullBox(s);
        if (target.x < box.x0 - best || target.x > box.x1 + best || target.y < box.y0 - best || target.y > box.y1 + best) {
            return;
        }
        PowerCubic px;
        PowerCubic py;
        SegmentToPower(s, px, py);
        // (B(t) - target) . B'(t), a quintic.
        double k[6] = {0, 0, 0, 0, 0, 0};
        auto add = [&](const PowerCubic& p, double t) {
            const double a = p.a, b = p.b, c = p.c, e = p.d - t;
            k[5] += 3 * a * a;
            k[4] += 5 * a * b;
            k[3] += 4 * a * c + 2 * b * b;
            k[2] += 3 * a * e + 3 * b * c;
            k[1] += 2 * b * e + c * c;
            k[0] += c * e;
        };
        add(px, FixedToDouble(target.x));
        add(py, FixedToDouble(target.y));
        auto f = [&](double t) { return ((((k[5] * t + k[4]) * t + k[3]) * t + k[2]) * t + k[1]) * t + k[0]; };
        double roots[4];
        const int n = SolveQuartic(5 * k[5], 4 * k[4], 3 * k[3], 2 * k[2], k[1], roots);
        std::vector<double> stops{0.0};
        for (int i = 0; i < n; ++i) {
            if (roots[i] > 0 && roots[i] < 1) stops.push_back(roots[i]);
        }
        stops.push_back(1.0);
        for (size_t i = 0; i + 1 < stops.size(); ++i) {
            double lo = stops[i];
            double hi = stops[i + 1];
            double flo = f(lo);
            const double fhi = f(hi);
            if ((flo < 0) == (fhi < 0) || hi <= lo) continue;
            double mid = lo;
            for (int iter = 0; iter < 60 && hi - lo >= 0.0001; ++iter) {
                mid = 0.5 * (lo + hi);
                const double fm = f(mid);
                if (std::fabs(fm) < 0.001 * 1e-6) break;
                if ((fm < 0) == (flo < 0)) {
                    lo = mid;
                    flo = fm;
                } else {
                    hi = mid;
                }
            }
            Offer(SegmentPointAt(s, mid));
        }
        Offer(s.p0);
        Offer(s.p3);
    }
};

}  // namespace

bool SegmentSidePoints(const CubicSegment& sIn, Fixed t, Fixed distance, FixedPoint& sideA, FixedPoint& sideB) {
    CubicSegment s = sIn;
    SegmentToLineForm(s);
    CubicSegment first;
    CubicSegment second;
    SegmentSplit(t, s, first, second);
    const FixedPoint p = first.p3;
    FixedPoint next = second.p3;
    if (!PointsEqual(second.c1, p)) next = second.c1;
    else if (!PointsEqual(second.c2, p)) next = second.c2;
    const double dx = FixedToDouble(next.x) - FixedToDouble(p.x);
    const double dy = FixedToDouble(next.y) - FixedToDouble(p.y);
    const double d = std::max(FixedToDouble(distance), kHalfTolUnits);
    if (std::fabs(dx) + std::fabs(dy) < d) return false;
    const double ox = d * dy / (kHalfTolUnits + std::fabs(dy));
    const double oy = -d * dx / (std::fabs(dx) + std::fabs(dy));
    const double px = FixedToDouble(p.x);
    const double py = FixedToDouble(p.y);
    sideA = FixedPoint{DoubleToFixed(px + ox), DoubleToFixed(py + oy)};
    sideB = FixedPoint{DoubleToFixed(px - ox), DoubleToFixed(py - oy)};
    return true;
}

int16_t ContourWinding(const PContour* c, Fixed x, Fixed y) {
    if (!c || !FixedRectContains(c->bounds, x, y)) return 0;
    HalfCounts counts;
    for (const PNode* prev = c->head; prev && prev->next; prev = prev->next) {
        const PNode* node = prev->next;
        // The test WindingAccumulate starts with, on the nodes themselves:
        // most segments lie wholly above, below or right of the point (only
        // crossings left of it count), and the line form has the same hull
        // box. Worked out without branches and tested in one: which
        // segments pass follows no pattern a predictor learns.
        const FixedPoint& p0 = prev->anchor;
        const FixedPoint& p1 = node->c1;
        const FixedPoint& p2 = node->c2;
        const FixedPoint& p3 = node->anchor;
        const unsigned above = static_cast<unsigned>(p0.y > y) & static_cast<unsigned>(p1.y > y) &
                               static_cast<unsigned>(p2.y > y) & static_cast<unsigned>(p3.y > y);
        const unsigned below = static_cast<unsigned>(p0.y < y) & static_cast<unsigned>(p1.y < y) &
                               static_cast<unsigned>(p2.y < y) & static_cast<unsigned>(p3.y < y);
        const unsigned right = static_cast<unsigned>(p0.x > x) & static_cast<unsigned>(p1.x > x) &
                               static_cast<unsigned>(p2.x > x) & static_cast<unsigned>(p3.x > x);
        if (above | below | right) continue;
        CubicSegment s = ContourSegment(prev, node);
        SegmentToLineForm(s);
        WindingAccumulate(s, x, y, 0, counts);
    }
    return static_cast<int16_t>(counts.left / 2);
}

int16_t PHandleWinding(PHandle* ph, Fixed x, Fixed y) {
    PHandleCheckLive(ph);
    int32_t w = 0;
    for (const PContour* c = ph->contours; c; c = c->next) {
        if (FixedRectContains(c->bounds, x, y)) w += ContourWinding(c, x, y);
    }
    return static_cast<int16_t>(w);
}

namespace {

// ContourWinding(c, p) for each of the points, in passes over c's segments
// that serve up to kWindingsPerPass points each: a contour's direction asks
// the windings at several points, and a walk along a long contour costs far
// more than testing one segment against a few points. A segment counts for
// a point exactly where ContourWinding counts it: where it is not wholly
// above, below or right of the point.
constexpr size_t kWindingsPerPass = 8;

void ContourWindingsAt(const PContour* c, const FixedPoint* points, size_t count, int16_t* windings) {
    for (size_t from = 0; from < count; from += kWindingsPerPass) {
        const size_t here = std::min(kWindingsPerPass, count - from);
        // A point outside the contour's bounds has winding 0; the others
        // are counted.
        FixedPoint p[kWindingsPerPass];
        size_t at[kWindingsPerPass];
        size_t counted = 0;
        HalfCounts counts[kWindingsPerPass];
        for (size_t k = 0; k < here; ++k) {
            const FixedPoint& q = points[from + k];
            if (!FixedRectContains(c->bounds, q.x, q.y)) continue;
            p[counted] = q;
            at[counted++] = k;
        }
        // The points' range of y: the probes of a direction often lie at
        // nearly the same y, and a segment wholly above or below the range
        // is done with two tests.
        int64_t yLow = 0;
        int64_t yHigh = -1;
        for (size_t k = 0; k < counted; ++k) {
            yLow = k == 0 ? p[k].y : std::min<int64_t>(yLow, p[k].y);
            yHigh = k == 0 ? p[k].y : std::max<int64_t>(yHigh, p[k].y);
        }
        for (const PNode* prev = counted > 0 ? c->head : nullptr; prev && prev->next; prev = prev->next) {
            const PNode* node = prev->next;
            const FixedPoint& p0 = prev->anchor;
            const FixedPoint& p1 = node->c1;
            const FixedPoint& p2 = node->c2;
            const FixedPoint& p3 = node->anchor;
            const int64_t yMin = std::min(std::min(p0.y, p1.y), std::min(p2.y, p3.y));
            const int64_t yMax = std::max(std::max(p0.y, p1.y), std::max(p2.y, p3.y));
            if (yMax < yLow || yMin > yHigh) continue;
            // Most of the other segments span the y of no point at all: one
            // test of each point's y against the span, without branches,
            // tells.
            const auto span = static_cast<uint64_t>(yMax - yMin);
            bool spanned = false;
            for (size_t k = 0; k < counted; ++k) spanned |= static_cast<uint64_t>(p[k].y - yMin) <= span;
            if (!spanned) continue;
            const Fixed xMin = std::min(std::min(p0.x, p1.x), std::min(p2.x, p3.x));
            bool lineForm = false;
            CubicSegment s;
            for (size_t k = 0; k < counted; ++k) {
                if (yMin > p[k].y || yMax < p[k].y || xMin > p[k].x) continue;
                if (!lineForm) {
                    s = ContourSegment(prev, node);
                    SegmentToLineForm(s);
                    lineForm = true;
                }
                WindingAccumulate(s, p[k].x, p[k].y, 0, counts[k]);
            }
        }
        for (size_t k = 0; k < here; ++k) windings[from + k] = 0;
        for (size_t k = 0; k < counted; ++k) windings[from + at[k]] = static_cast<int16_t>(counts[k].left / 2);
    }
}

// ContourWindingsAt for a closed contour stored from straight segments as
// they stand (see StraightLoopDirection), read from the segments: node i
// past the first holds the end of segments[i - 1] as its anchor and both
// control points, so each segment's points span the y (and least x) of its
// ends, and its form is {start, end, end, end}. The sums do not hang on the
// order of the segments: where the contour was turned round, each is read
// from its end to its start.
// The two stay apart: sharing one body, or its setup and counting steps,
// slowed ContourDirection's walk over the nodes by 0.2-0.4 % of a whole
// boolean on rings and circles.
void StraightWindingsAt(const FixedRect& bounds, const CubicSegment* segments, size_t segmentCount, bool reversed,
                        const FixedPoint* points, size_t count, int16_t* windings) {
    for (size_t from = 0; from < count; from += kWindingsPerPass) {
        const size_t here = std::min(kWindingsPerPass, count - from);
        FixedPoint p[kWindingsPerPass];
        size_t at[kWindingsPerPass];
        size_t counted = 0;
        HalfCounts counts[kWindingsPerPass];
        for (size_t k = 0; k < here; ++k) {
            const FixedPoint& q = points[from + k];
            if (!FixedRectContains(bounds, q.x, q.y)) continue;
            p[counted] = q;
            at[counted++] = k;
        }
        int64_t yLow = 0;
        int64_t yHigh = -1;
        for (size_t k = 0; k < counted; ++k) {
            yLow = k == 0 ? p[k].y : std::min<int64_t>(yLow, p[k].y);
            yHigh = k == 0 ? p[k].y : std::max<int64_t>(yHigh, p[k].y);
        }
        // A segment whose ends lie both below the points' range of y or
        // both above it is done: each end's y less yLow lies beyond the
        // range's width (as unsigned), with the sign of the other.
        const auto width = static_cast<uint64_t>(yHigh - yLow);
        int64_t last = int64_t{segments[0].p0.y} - yLow;
        const CubicSegment* const stop = counted > 0 ? segments + segmentCount : segments;
        for (const CubicSegment* q = segments; q != stop; ++q) {
            const int64_t d = int64_t{q->p3.y} - yLow;
            const bool apart = static_cast<uint64_t>(d) > width && static_cast<uint64_t>(last) > width && (d ^ last) >= 0;
            last = d;
            if (apart) [[likely]] continue;
            const FixedPoint start = q == segments ? segments[0].p0 : q[-1].p3;
            const FixedPoint end = q->p3;
            const FixedPoint& p0 = reversed ? end : start;
            const FixedPoint& p3 = reversed ? start : end;
            const int64_t yMin = std::min(p0.y, p3.y);
            const int64_t yMax = std::max(p0.y, p3.y);
            const auto span = static_cast<uint64_t>(yMax - yMin);
            bool spanned = false;
            for (size_t k = 0; k < counted; ++k) spanned |= static_cast<uint64_t>(p[k].y - yMin) <= span;
            if (!spanned) continue;
            const Fixed xMin = std::min(p0.x, p3.x);
            bool lineForm = false;
            CubicSegment s;
            for (size_t k = 0; k < counted; ++k) {
                if (yMin > p[k].y || yMax < p[k].y || xMin > p[k].x) continue;
                if (!lineForm) {
                    s = CubicSegment{p0, p3, p3, p3};
                    SegmentToLineForm(s);
                    lineForm = true;
                }
                WindingAccumulate(s, p[k].x, p[k].y, 0, counts[k]);
            }
        }
        for (size_t k = 0; k < here; ++k) windings[from + k] = 0;
        for (size_t k = 0; k < counted; ++k) windings[from + at[k]] = static_cast<int16_t>(counts[k].left / 2);
    }
}

}  // namespace

namespace {

// One round of direction probes of a contour whose nodes by position are
// nodes: for the segment ending at node round[j], results[j] is 1 when the
// contour fills its first side point only, -1 when its second only, 0 when
// it cannot tell. The side points of the round are gathered first and their
// windings taken together; sides and windings hold two entries a probe,
// sided one.
void DirectionProbes(const PContour* c, const PNode* const* nodes, const int* round, size_t count, int* results,
                     FixedPoint* sides, int16_t* windings, size_t* sided) {
    size_t probed = 0;
    for (size_t j = 0; j < count; ++j) {
        results[j] = 0;
        const int i = round[j];
        FixedPoint a;
        FixedPoint b;
        if (!SegmentSidePoints(ContourSegment(nodes[i - 1], nodes[i]), 0x8000, 0, a, b)) continue;
        sided[probed] = j;
        sides[2 * probed] = a;
        sides[2 * probed + 1] = b;
        ++probed;
    }
    ContourWindingsAt(c, sides, 2 * probed, windings);
    for (size_t k = 0; k < probed; ++k) {
        const int wa = windings[2 * k];
        const int wb = windings[2 * k + 1];
        results[sided[k]] = wa != 0 && wb == 0 ? 1 : (wa == 0 && wb != 0 ? -1 : 0);
    }
}

}  // namespace

int ContourDirection(const PContour* c) {
    if (!c || c->nodeCount <= 1) return kOrientUndetermined;
    // The nodes by position, on the stack for the usual short contour: most
    // contours are asked once and have a few nodes. A longer one (or one
    // with more nodes than it counts) has them listed in an array.
    constexpr size_t kShortContour = 64;
    const PNode* shortNodes[kShortContour];
    std::unique_ptr<const PNode*[]> longNodes;
    const PNode* const* nodes = shortNodes;
    size_t listed = 0;
    const PNode* node = c->head;
    if (static_cast<size_t>(c->nodeCount) <= kShortContour) {
        for (; node && listed < kShortContour; node = node->next) shortNodes[listed++] = node;
    }
    if (node) {
        // Listed in one pass where the count holds, else counted first.
        listed = static_cast<size_t>(c->nodeCount);
        longNodes = std::make_unique_for_overwrite<const PNode*[]>(listed);
        size_t k = 0;
        const PNode* m = c->head;
        for (; m && k < listed; m = m->next) longNodes[k++] = m;
        if (m || k != listed) {
            listed = 0;
            for (m = c->head; m; m = m->next) ++listed;
            longNodes = std::make_unique_for_overwrite<const PNode*[]>(listed);
            k = 0;
            for (m = c->head; m; m = m->next) longNodes[k++] = m;
        }
        nodes = longNodes.get();
    }
    const int n = static_cast<int>(listed);
    // The first round probes the segments ending at every stride-th node
    // past degenerate ones: at most two, as stride is half the nodes.
    auto degenerate = [&](int i) { return PointsEqual(nodes[i - 1]->anchor, nodes[i]->anchor); };
    const int stride = std::max(1, n / 2);
    int round[2];
    size_t probes = 0;
    for (int i = stride; i < n; i += stride) {
        while (i < n && degenerate(i)) ++i;
        if (i >= n) break;
        round[probes++] = i;
    }
    int results[2];
    FixedPoint sides[4];
    int16_t windings[4];
    size_t sided[2];
    DirectionProbes(c, nodes, round, probes, results, sides, windings, sided);
    int sum = 0;
    int count = 0;
    // With probes far apart, one that cannot tell sends the count round
    // every segment.
    bool restart = false;
    for (size_t j = 0; j < probes; ++j) {
        const int r = results[j];
        if (r == 0) {
            if (stride > 1) {
                restart = true;
                break;
            }
            continue;
        }
        sum += r;
        ++count;
    }
    if (restart) {
        sum = count = 0;
        const size_t all = static_cast<size_t>(n - 1);
        std::vector<int> every(all);
        for (size_t j = 0; j < all; ++j) every[j] = static_cast<int>(j + 1);
        std::vector<int> everyResult(all);
        std::vector<FixedPoint> everySide(2 * all);
        std::vector<int16_t> everyWinding(2 * all);
        std::vector<size_t> everySided(all);
        DirectionProbes(c, nodes, every.data(), all, everyResult.data(), everySide.data(), everyWinding.data(),
                        everySided.data());
        for (const int r : everyResult) {
            if (r != 0) {
                sum += r;
                ++count;
            }
        }
    }
    if (count == 0) return kOrientUndetermined;
    if (std::abs(sum) == count) return sum > 0 ? kOrientPositive : kOrientNegative;
    return kOrientUndetermined;
}

int StraightLoopDirection(const PContour* c, const CubicSegment* segments, size_t count, bool reversed) {
    if (!c || count == 0 || c->nodeCount < 0 || static_cast<size_t>(c->nodeCount) != count + 1 || count >= INT32_MAX / 2) {
        return ContourDirection(c);
    }
    // Node i's anchor: the first segment's start, then each segment's end;
    // turned round, the same anchors from the last.
    const auto anchorAt = [&](int i) -> const FixedPoint& {
        const size_t k = reversed ? count - static_cast<size_t>(i) : static_cast<size_t>(i);
        return k == 0 ? segments[0].p0 : segments[k - 1].p3;
    };
    // ContourDirection's first round, on the same nodes: the segments
    // ending at every stride-th node past degenerate ones, at most two.
    // Every node past the first is straight (c1 = c2 = its anchor, which
    // ContourReverse keeps).
    const int n = static_cast<int>(count + 1);
    const int stride = std::max(1, n / 2);
    int round[2];
    size_t probes = 0;
    for (int i = stride; i < n; i += stride) {
        while (i < n && PointsEqual(anchorAt(i - 1), anchorAt(i))) ++i;
        if (i >= n) break;
        round[probes++] = i;
    }
    FixedPoint sides[4];
    size_t sided[2];
    size_t probed = 0;
    for (size_t j = 0; j < probes; ++j) {
        const FixedPoint& end = anchorAt(round[j]);
        FixedPoint a;
        FixedPoint b;
        if (!SegmentSidePoints(CubicSegment{anchorAt(round[j] - 1), end, end, end}, 0x8000, 0, a, b)) continue;
        sided[probed] = j;
        sides[2 * probed] = a;
        sides[2 * probed + 1] = b;
        ++probed;
    }
    int16_t windings[4];
    StraightWindingsAt(c->bounds, segments, count, reversed, sides, 2 * probed, windings);
    int results[2] = {0, 0};
    for (size_t k = 0; k < probed; ++k) {
        const int wa = windings[2 * k];
        const int wb = windings[2 * k + 1];
        results[sided[k]] = wa != 0 && wb == 0 ? 1 : (wa == 0 && wb != 0 ? -1 : 0);
    }
    int sum = 0;
    int counted = 0;
    for (size_t j = 0; j < probes; ++j) {
        const int r = results[j];
        if (r == 0) {
            // A probe that cannot tell sends ContourDirection round every
            // segment: that count is left to it.
            if (stride > 1) return ContourDirection(c);
            continue;
        }
        sum += r;
        ++counted;
    }
    if (counted == 0) return kOrientUndetermined;
    if (std::abs(sum) == counted) return sum > 0 ? kOrientPositive : kOrientNegative;
    return kOrientUndetermined;
}

int PHandleDirection(PHandle* ph) {
    PHandleCheckLive(ph);
    if (!ph->contours) return kOrientUndetermined;
    const int first = ContourDirection(ph->contours);
    for (const PContour* c = ph->contours->next; c; c = c->next) {
        if (ContourDirection(c) != first) return kOrientUndetermined;
    }
    return first;
}

int VertexSideTest(const CubicSegment& aIn, const CubicSegment& bIn, const CubicSegment& cIn) {
    CubicSegment a = aIn;
    CubicSegment b = bIn;
    CubicSegment c = cIn;
    SegmentToLineForm(a);
    SegmentToLineForm(b);
    SegmentToLineForm(c);
    const FixedPoint e = a.p3;
    // Every segment is turned to end at the vertex.
    if (PointsEqual(b.p0, e)) b = SegmentReversed(b);
    else if (!PointsEqual(b.p3, e)) return -1;
    if (PointsEqual(c.p0, e)) c = SegmentReversed(c);
    else if (!PointsEqual(c.p3, e)) return -1;
    int64_t dist = std::min({SegmentApproxLength(a), SegmentApproxLength(b), SegmentApproxLength(c)}) / 5;
    dist = std::max<int64_t>(dist, 4 * kWindingTol);
    for (int attempt = 0; attempt < 8; ++attempt, dist *= 2) {
        const int32_t d = static_cast<int32_t>(std::min<int64_t>(dist, INT32_MAX));
        const FixedPoint pa = PointNearEnd(a, d);
        const FixedPoint pb = PointNearEnd(b, d);
        const FixedPoint pc = PointNearEnd(c, d);
        const WindingDelta in = WindingSub(e, pa);
        const WindingDelta vb = WindingSub(pb, e);
        const WindingDelta vc = WindingSub(pc, e);
        const int t1 = WindingTurn(in, vb);
        const int s2 = WindingTurn(in, vc);
        const int s3 = WindingTurn(vb, vc);
        // A zero turn between A and B is a straight run on, unless B goes back
        // along A; zero signs only count where they decide the answer.
        const bool backAlong = t1 == 0 && (static_cast<double>(in.x) * vb.x + static_cast<double>(in.y) * vb.y) < 0;
        if (backAlong) continue;
        if (t1 == 1) {
            if (s2 == -1 || s3 == -1) return 0;
            if (s2 == 1 && s3 == 1) return 1;
        } else {
            if (s2 == 1 || s3 == 1) return 1;
            if (s2 == -1 && s3 == -1) return 0;
        }
    }
    return -1;
}

void TouchSides(const CubicSegment& a, const CubicSegment& a2, const CubicSegment& b, const CubicSegment& b2,
                bool& aInB, bool& bInA) {
    if (VertexSideTest(a, a2, b) == 1 || VertexSideTest(a, a2, b2) == 1) bInA = true;
    if (VertexSideTest(b, b2, a) == 1 || VertexSideTest(b, b2, a2) == 1) aInB = true;
}

bool CrossingAtVertex(const CubicSegment& a, const CubicSegment& c, const CubicSegment& b, const CubicSegment& d) {
    if (VertexSideTest(a, c, b) != VertexSideTest(a, c, d)) return true;
    return VertexSideTest(b, d, a) != VertexSideTest(b, d, c);
}

int ContourRelation(const PContour* A, const PContour* B, bool testCrossings) {
    if (!A || !B || !ContourIsClosed(A) || !ContourIsClosed(B) || !BoxesOverlap(A->bounds, B->bounds)) {
        return kRelApart;
    }
    const std::vector<CubicSegment> sa = LineFormSegments(A);
    const std::vector<CubicSegment> sb = LineFormSegments(B);
    const size_t na = sa.size();
    const size_t nb = sb.size();
    std::vector<FixedRect> boxB(nb);
    int64_t minX = INT64_MAX;
    int64_t maxX = INT64_MIN;
    for (size_t j = 0; j < nb; ++j) {
        boxB[j] = SegmentHullBox(sb[j]);
        minX = std::min<int64_t>(minX, boxB[j].x0);
        maxX = std::max<int64_t>(maxX, boxB[j].x1);
    }
    // B's segments sorted into bands of x; a pair is looked at in the band
    // where the larger of the two left edges falls, so each pair once.
    const int64_t bandCount = std::clamp<int64_t>(static_cast<int64_t>(nb) / 4, 1, 4096);
    const int64_t bandWidth = std::max<int64_t>(1, (maxX - minX) / bandCount + 1);
    auto bandOf = [&](int64_t x) { return std::clamp<int64_t>((x - minX) / bandWidth, 0, (maxX - minX) / bandWidth); };
    std::vector<std::vector<uint32_t>> bands(static_cast<size_t>(bandOf(maxX) + 1));
    for (size_t j = 0; j < nb; ++j) {
        for (int64_t b = bandOf(boxB[j].x0); b <= bandOf(boxB[j].x1); ++b) bands[static_cast<size_t>(b)].push_back(static_cast<uint32_t>(j));
    }
    bool crossing = false;
    bool touch = false;
    bool aInB = false;
    bool bInA = false;
    for (size_t i = 0; i < na; ++i) {
        const CubicSegment& a = sa[i];
        const CubicSegment& aNext = sa[(i + 1) % na];
        const CubicSegment& aPrev = sa[(i + na - 1) % na];
        const FixedRect boxA = SegmentHullBox(a);
        if (boxA.x1 < minX || boxA.x0 > maxX) continue;
        for (int64_t band = bandOf(boxA.x0); band <= bandOf(boxA.x1); ++band) {
            for (uint32_t j : bands[static_cast<size_t>(band)]) {
                if (bandOf(std::max(boxA.x0, boxB[j].x0)) != band || !BoxesOverlap(boxA, boxB[j])) continue;
                const CubicSegment& b = sb[j];
                const CubicSegment& bNext = sb[(j + 1) % nb];
                const CubicSegment& bPrev = sb[(j + nb - 1) % nb];
                if (testCrossings) {
                    CubicSegment a1, a2, b1, b2;
                    SegmentCrossing where;
                    if (SegmentIntersect(a, b, a1, a2, b1, b2, &where)) {
                        if (where.tA == 0) {
                            TouchSides(aPrev, a, b1, b2, aInB, bInA);
                            touch = true;
                        } else if (where.tB == 0) {
                            TouchSides(a1, a2, bPrev, b, aInB, bInA);
                            touch = true;
                        } else if (where.tA != 0x10000 && where.tB != 0x10000) {
                            crossing = true;
                        }
                        if (aInB && bInA) return kRelTouchBoth;
                        continue;
                    }
                }
                if (PointsEqual(a.p3, b.p3)) {
                    TouchSides(a, aNext, b, bNext, aInB, bInA);
                    touch = true;
                    if (aInB && bInA) return kRelTouchBoth;
                }
            }
        }
    }
    if (crossing || touch) {
        if (aInB) return kRelAInsideTouching;
        if (bInA) return kRelBInsideTouching;
        if (!crossing && Identity::Check(sa, sb)) return kRelIdentical;
        return kRelCrossing;
    }
    if (ContourWinding(B, A->head->anchor.x, A->head->anchor.y) != 0) return kRelAInside;
    if (ContourWinding(A, B->head->anchor.x, B->head->anchor.y) != 0) return kRelBInside;
    return kRelApart;
}

int SolveQuartic(double a, double b, double c, double d, double e, double roots[4]) {
    const double limit = 32000.0 * std::fabs(a);
    int n = 0;
    if (a == 0 || std::fabs(b) > limit || std::fabs(c) > limit || std::fabs(d) > limit || std::fabs(e) > limit) {
        n = SolveCubicReal(b, c, d, e, roots);
    } else {
        const double B = b / a, C = c / a, D = d / a, E = e / a;
        const double shift = B / 4;
        const double p = C - 3 * B * B / 8;
        const double q = D - B * C / 2 + B * B * B / 8;
        const double r = E - B * D / 4 + B * B * C / 16 - 3 * B * B * B * B / 256;
        auto quadratic = [&](double qb, double qc) {
            const double disc = qb * qb - 4 * qc;
            if (disc < 0) return;
            const double s = std::sqrt(disc);
            roots[n++] = (-qb - s) / 2 - shift;
            roots[n++] = (-qb + s) / 2 - shift;
        };
        if (std::fabs(q) < 1e-12) {
            // Biquadratic: z^2 + p z + r = 0 with z = y^2.
            const double disc = p * p - 4 * r;
            if (disc >= 0) {
                for (double z : {(-p - std::sqrt(disc)) / 2, (-p + std::sqrt(disc)) / 2}) {
                    if (z < 0) continue;
                    roots[n++] = std::sqrt(z) - shift;
                    roots[n++] = -std::sqrt(z) - shift;
                }
            }
        } else {
            double m[3];
            const int k = SolveCubicReal(8, 8 * p, 2 * p * p - 8 * r, -q * q, m);
            double best = 0;
            for (int i = 0; i < k; ++i) best = std::max(best, m[i]);
            if (best > 0) {
                const double s = std::sqrt(2 * best);
                quadratic(-s, p / 2 + best + q / (2 * s));
                quadratic(s, p / 2 + best - q / (2 * s));
            }
        }
    }
    std::sort(roots, roots + n);
    return n;
}

Fixed PHandleNearestPoint(PHandle* ph, const FixedPoint& target, FixedPoint& reference) {
    PHandleCheckLive(ph);
    NearestSearch search;
    search.target = target;
    search.reference = reference;
    for (const PContour* c = ph->contours; c; c = c->next) {
        for (const PNode* n = c->head; n; n = n->next) search.Offer(n->anchor);
    }
    if (!search.found) return 0;
    if (search.best2 > 0) {
        for (const PContour* c = ph->contours; c; c = c->next) {
            for (const PNode* prev = c->head; prev && prev->next; prev = prev->next) {
                CubicSegment s = ContourSegment(prev, prev->next);
                SegmentToLineForm(s);
                if (SegmentIsLineForm(s)) search.Straight(s.p0, s.p3);
                else search.Curve(s);
            }
        }
    }
    reference = search.bestPoint;
    return DoubleToFixed(std::sqrt(search.best2));
}

}  // namespace iw
