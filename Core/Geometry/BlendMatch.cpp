/*
 * Makes two outlines interpolable node by node, and carves one closed outline into pieces that can
 * be paired with other outlines. MultiBlendPrepare drives the carving: it turns the paths so that
 * cuts run vertically, finds the x extremes, splits the last path into two runs, cuts both runs at
 * equal x steps, joins them into closed pieces and turns the results back. Each pair then goes
 * through BlendMatchContours, which measures, scales and walks both contours. The steps
 * communicate through node widths, so lengths must be measured before they are scaled, and scaled
 * before they are walked.
 */
#include "Core/Geometry/BlendMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathGeometryUtil.h"
#include "Core/Geometry/PathPool.h"
#include "Core/Geometry/PathState.h"
#include "Core/Geometry/Segment.h"

namespace iw {

namespace {

constexpr Fixed kBlendTol = kPathTolerance;
// Abscissas and weights for the interval 0..1 rather than -1..1. The weights add up to 1, so the
// weighted sum of speeds is the length itself, with no further factor.
constexpr double kGaussNodes[5] = {0.046910077, 0.230765345, 0.5, 0.769234655, 0.953089923};
constexpr double kGaussWeights[5] = {0.1184634426, 0.2393143353, 0.2844444445, 0.2393143353, 0.1184634426};
constexpr double kDegreesToRadians = 0.017453292519943295;

// Recognises a line only by coinciding control points. A cubic whose controls lie elsewhere on its
// chord is not caught here and goes through the general curve path.
bool IsStraight(const CubicSegment& s) {
    return PointsEqual(s.c2, s.p3) && (PointsEqual(s.c1, s.p0) || PointsEqual(s.c1, s.c2));
}

// The vector is a snapshot of the list: after a split or a relink it must be taken again, as
// ContourExtremeX does after each node it inserts.
std::vector<PNode*> Nodes(PContour* c) {
    std::vector<PNode*> v;
    v.reserve(static_cast<size_t>(c->nodeCount));
    for (PNode* n = c->head; n; n = n->next) v.push_back(n);
    return v;
}

void RecomputeBounds(PHandle* ph) {
    for (PContour* c = ph->contours; c; c = c->next) ContourRecomputeBounds(c);
    PHandleUpdateBounds(ph);
}

// Splits the current segment of c at the parameter where length - ahead
// falls, so that its node lands ahead units earlier; returns the new node.
PNode* SplitByLength(PContour* c, PNode* prev, PNode* node, Fixed ahead) {
    // The node keeps the first part of the segment and the added node, which follows it, ends the
    // second part. With length 10 and ahead 4, t is 0.6 and the widths become 6 and 4. When ahead
    // reaches the whole length, the split is at 0 and the node's width becomes zero or less, which
    // keeps the caller's running sum level with the other contour.
    const Fixed len = node->width;
    const Fixed t = ahead >= len ? 0 : FixedDiv(len - ahead, len);
    PNode* added = ContourSplitNode(c, prev, node, t);
    node->width = len - ahead;
    added->width = ahead;
    return added;
}

// Copies just the segment that ends at n; its start is whatever point ph currently ends at, so the
// caller must have placed that point first.
void AppendNode(PHandle* ph, const PNode* n) {
    PHandleCurveTo(ph, n->c1.x, n->c1.y, n->c2.x, n->c2.y, n->anchor.x, n->anchor.y);
}

Fixed Half(Fixed v) { return v / 2; }  // truncated toward zero

}  // namespace

Fixed SegmentArcLength(const CubicSegment& s) {
    if (IsStraight(s)) {
        return DoubleToFixed(std::hypot(FixedToDouble(s.p3.x) - FixedToDouble(s.p0.x),
                                        FixedToDouble(s.p3.y) - FixedToDouble(s.p0.y)));
    }
    double q[5];
    SegmentSpeedQuartic(s, q);
    double sum = 0;
    for (int i = 0; i < 5; ++i) {
        const double t = kGaussNodes[i];
        // The quartic gives the squared speed at t. Rounding can push it slightly below zero near
        // a cusp, hence the clamp before the square root.
        const double speed2 = (((q[4] * t + q[3]) * t + q[2]) * t + q[1]) * t + q[0];
        sum += kGaussWeights[i] * std::sqrt(std::max(speed2, 0.0));
    }
    return DoubleToFixed(sum);
}

Fixed ContourArcLengths(PHandle* ph) {
    PHandleCheckLive(ph);
    int64_t all = 0;
    for (PContour* c = ph->contours; c; c = c->next) {
        int64_t total = 0;
        c->head->width = 0;
        for (PNode *prev = c->head, *n = prev->next; n; prev = n, n = n->next) {
            n->width = SegmentArcLength(ContourSegment(prev, n));
            total += n->width;
        }
        // A contour no longer than the tolerance keeps all its nodes, and at least one node always
        // remains. The total still includes the dropped lengths; when ContourScaleLengths runs,
        // its correction of the tail absorbs the difference. The list is singly linked, so the new
        // tail has to be searched from the head.
        while (c->nodeCount > 1 && c->tail->width < kBlendTol && total > kBlendTol) {
            PNode* before = c->head;
            while (before->next != c->tail) before = before->next;
            PathPoolFree(c->tail);
            before->next = nullptr;
            c->tail = before;
            --c->nodeCount;
        }
        all += total;
    }
    return Clamp64(all);
}

// Changes only the widths of the first contour, not its geometry. ownTotal must be the sum
// measured before; zero leaves everything as it is, since no ratio exists.
void ContourScaleLengths(PHandle* ph, Fixed ownTotal, Fixed total) {
    PHandleCheckLive(ph);
    PContour* c = ph->contours;
    if (!c || ownTotal == 0) return;
    const Fixed ratio = FixedDiv(total, ownTotal);
    int64_t sum = 0;
    for (PNode* n = c->head->next; n; n = n->next) {
        n->width = FixedMul(n->width, ratio);
        sum += n->width;
    }
    // The rounded products rarely add up to total, so the last segment takes the remainder. Three
    // widths of 1.0 scaled from 3.0 to 1.0 become 21845 raw each, 65535 together, and the tail
    // gets the missing 1. A negative result is held at 0.
    if (c->nodeCount > 1) c->tail->width = std::max<Fixed>(0, Clamp64(c->tail->width + (int64_t{total} - sum)));
}

// Walks both contours in step, comparing the cumulative length at the end of each segment, and
// splits the one that reaches further. With segment lengths 5, 5 against 3, 7 and tolerance 1, the
// first contour is split at 3 and the second at 5, so both end up with 3, 2, 5. Widths must
// already be on a common scale.
void MatchByLength(PHandle* a, PHandle* b, Fixed tol) {
    PHandleCheckLive(a);
    PHandleCheckLive(b);
    PContour* ca = a->contours;
    PContour* cb = b->contours;
    if (!ca || !cb) return;
    PNode* pa = ca->head;
    PNode* pb = cb->head;
    PNode* na = pa->next;
    PNode* nb = pb->next;
    int64_t cumA = 0;
    int64_t cumB = 0;
    while (na && nb) {
        const int64_t endA = cumA + na->width;
        const int64_t endB = cumB + nb->width;
        const int64_t diff = endA - endB;
        if (diff >= tol) {
            SplitByLength(ca, pa, na, Clamp64(diff));
        } else if (-diff >= tol) {
            SplitByLength(cb, pb, nb, Clamp64(-diff));
        }
        // After a split both sums meet at the nearer end, and the added node comes up as the next
        // one. Differences below the tolerance stay in the sums, so they are seen again at the
        // next node instead of building up unnoticed.
        cumA += na->width;
        cumB += nb->width;
        pa = na;
        na = na->next;
        pb = nb;
        nb = nb->next;
    }
    // A node left on one side has no counterpart on the other.
    if (na || nb) PHandleRaise(err::kRunaway);
}

void PadContour(PHandle* ph, PHandle* other, bool close) {
    PHandleCheckLive(ph);
    PHandleCheckLive(other);
    PContour* c = ph->contours;
    const PContour* o = other->contours;
    if (!c || !o) return;
    const FixedPoint start = c->head->anchor;
    // The filler nodes are stacked one tolerance apart vertically, heading the way the other
    // contour runs from its first to its last node.
    const Fixed step = o->head->anchor.y < o->tail->anchor.y ? kBlendTol : -kBlendTol;
    FixedPoint p = c->tail->anchor;
    while (c->nodeCount < o->nodeCount) {
        p.y = Clamp64(int64_t{p.y} + step);
        PHandleAppendCurve(ph, p.x, p.y, p.x, p.y, p.x, p.y);
    }
    // Only the last node returns to the start point, which closes the contour without changing its
    // node count.
    if (close && c->nodeCount > 1) c->tail->c1 = c->tail->c2 = c->tail->anchor = start;
}

void ContourRotateStart(PHandle* ph, int32_t index) {
    PHandleCheckLive(ph);
    PContour* c = ph->contours;
    if (!c) return;
    if (!ContourIsClosed(c)) {
        ContourReverse(c);
        return;
    }
    const int32_t n = c->nodeCount;
    // In a closed contour the first and last nodes share a position, so index 0 and index n - 1
    // both mean the present start.
    if (index <= 0 || index >= n - 1) return;
    std::vector<PNode*> v = Nodes(c);
    PNode* first = v[static_cast<size_t>(index)];
    PNode* old = v[0];
    // The old first node carries the segment that ended at the new first one.
    old->c1 = first->c1;
    old->c2 = first->c2;
    old->anchor = first->anchor;
    old->width = first->width;
    first->c1 = first->c2 = first->anchor;
    // The old first node is reused as the closing node, so the count stays the same. With five
    // nodes and index 2 the order becomes 2, 3, 4, 1, 0: node 4 lies where node 0 was, so the
    // segment to node 1 still starts at the right point.
    std::vector<PNode*> order;
    order.reserve(v.size());
    for (int32_t i = index; i < n; ++i) order.push_back(v[static_cast<size_t>(i)]);
    for (int32_t i = 1; i < index; ++i) order.push_back(v[static_cast<size_t>(i)]);
    order.push_back(old);
    for (size_t i = 0; i + 1 < order.size(); ++i) order[i]->next = order[i + 1];
    order.back()->next = nullptr;
    c->head = order.front();
    c->tail = order.back();
}

void BlendMatchContours(PHandle* a, PHandle* b, int32_t startA, int32_t startB, bool closed, bool skipMatching) {
    PHandleCheckLive(a);
    PHandleCheckLive(b);
    // For open contours a nonzero start means reversal. Equal starts would reverse both or
    // neither, which leaves the pairing as it was, so the step is skipped.
    if (closed || startA != startB) {
        if (startA != 0) ContourRotateStart(a, startA);
        if (startB != 0) ContourRotateStart(b, startB);
    }
    if (skipMatching) return;
    const Fixed la = ContourArcLengths(a);
    const Fixed lb = ContourArcLengths(b);
    if (la > 0 && lb > 0) {
        // The longer contour's widths are scaled down to the shorter total, and the tolerance is
        // 2% of that total, at most 30 units. Lengths 500 and 1000 are compared on a scale of 500
        // with tolerance 10; the cap applies from 1500 on.
        const Fixed shorter = std::min(la, lb);
        if (la > lb) ContourScaleLengths(a, la, lb);
        else if (lb > la) ContourScaleLengths(b, lb, la);
        MatchByLength(a, b, std::min<Fixed>(shorter / 50, 30 * kFixedOne));
    } else if (la == 0 && lb > 0) {
        PadContour(a, b, closed);
    } else if (lb == 0 && la > 0) {
        PadContour(b, a, closed);
    }
}

void PHandleRotate(PHandle* ph, double radians, const FixedPoint& centre) {
    PHandleCheckLive(ph);
    const double co = std::cos(radians);
    const double si = std::sin(radians);
    const double cx = FixedToDouble(centre.x);
    const double cy = FixedToDouble(centre.y);
    auto turn = [&](FixedPoint& p) {
        const double dx = FixedToDouble(p.x) - cx;
        const double dy = FixedToDouble(p.y) - cy;
        p = FixedPoint{DoubleToFixed(cx + dx * co - dy * si), DoubleToFixed(cy + dx * si + dy * co)};
    };
    for (PContour* c = ph->contours; c; c = c->next) {
        for (PNode* n = c->head; n; n = n->next) {
            turn(n->anchor);
            // No segment ends at the first node, so its controls simply follow the anchor, which
            // has been turned just before.
            if (n == c->head) {
                n->c1 = n->c2 = n->anchor;
            } else {
                turn(n->c1);
                turn(n->c2);
            }
        }
    }
    RecomputeBounds(ph);
}

bool HullBeyondX(const CubicSegment& s, Fixed minX, Fixed maxX) {
    auto inside = [&](Fixed x) { return x > minX && x < maxX; };
    // A Bezier curve stays within the hull of its four points, so if all of them lie strictly
    // between the known extremes, the segment cannot supply a new one.
    if (inside(s.p0.x) && inside(s.c1.x) && inside(s.c2.x) && inside(s.p3.x)) return false;
    if (s.p0.x < s.p3.x) return s.c1.x > s.p3.x || s.c2.x > s.p3.x;
    if (s.p0.x > s.p3.x) return s.c1.x < s.p3.x || s.c2.x < s.p3.x;
    return (s.c1.x < s.p3.x && s.c2.x > s.p3.x) || (s.c1.x > s.p3.x && s.c2.x < s.p3.x);
}

void ContourExtremeX(PHandle* ph, bool closedMode, int32_t& index, Fixed& minX, Fixed& maxX) {
    PHandleCheckLive(ph);
    PContour* c = ph->contours;
    if (!c) return;
    if (c->nodeCount == 1) {
        index = 0;
        minX = maxX = 0;
        return;
    }
    // An open contour is only made to run from left to right; the limits are its end points, and
    // index is left untouched.
    if (!ContourIsClosed(c)) {
        if (c->head->anchor.x > c->tail->anchor.x) {
            ContourReverse(c);
            // Each segment's length moves with it to the node that now ends it.
            Fixed carried = 0;
            for (PNode* n = c->head; n; n = n->next) std::swap(carried, n->width);
        }
        minX = c->head->anchor.x;
        maxX = c->tail->anchor.x;
        return;
    }
    std::vector<PNode*> v = Nodes(c);
    const int32_t n = c->nodeCount;
    // Without closedMode the contour starts at its leftmost existing node, the earliest on ties.
    // Here index receives that node's former position, and minX and maxX are not written.
    if (!closedMode) {
        int32_t best = 0;
        for (int32_t g = 1; g < n; ++g) {
            if (v[static_cast<size_t>(g)]->anchor.x < v[static_cast<size_t>(best)]->anchor.x) best = g;
        }
        ContourRotateStart(ph, best);
        index = best;
        return;
    }
    // A candidate is a position on the segment ending at node index; t equal to 1.0 means the node
    // itself, so nothing has to be inserted.
    struct Extreme {
        Fixed x;
        int32_t index;
        Fixed t;
    };
    Extreme lo{v[0]->anchor.x, 0, 0};
    Extreme hi = lo;
    auto offer = [&](Fixed x, int32_t g, Fixed t) {
        if (x < lo.x) lo = Extreme{x, g, t};
        else if (x > hi.x) hi = Extreme{x, g, t};
    };
    for (int32_t g = 1; g < n; ++g) {
        offer(v[static_cast<size_t>(g)]->anchor.x, g, kFixedOne);
        const CubicSegment s = ContourSegment(v[static_cast<size_t>(g - 1)], v[static_cast<size_t>(g)]);
        if (!HullBeyondX(s, lo.x, hi.x)) continue;
        const FixedPower px = FixedPowerOf(s.p0.x, s.c1.x, s.c2.x, s.p3.x);
        Fixed roots[2];
        // The roots are where the derivative of x(t), 3at² + 2bt + c, vanishes, that is, the
        // turning points in x.
        const int count = SolveQuadratic(3 * FixedToDouble(px.a), 2 * FixedToDouble(px.b), FixedToDouble(px.c), roots);
        SortRoots(roots, count);
        for (int i = 0; i < count; ++i) {
            // Turning points within about a tenth of either end are ignored, which avoids
            // splitting off tiny segments.
            if (roots[i] < 6550 || roots[i] > 58986) continue;
            offer(FixedPowerAt(px, roots[i]), g, roots[i]);
        }
    }
    // Both extremes on one segment, or no spread in x at all, would give one shared index. They
    // are moved to two neighbouring nodes instead, so no segment is split twice and the two runs
    // between them both exist.
    if (lo.index == hi.index) {
        if (lo.index > 0) --lo.index;
        else ++hi.index;
        lo.t = hi.t = kFixedOne;
    }
    auto makeNode = [&](Extreme& e, Extreme& other) {
        if (e.index < 1 || e.t == kFixedOne) return;
        const size_t g = static_cast<size_t>(e.index);
        ContourSplitNode(c, v[g - 1], v[g], e.t);
        v = Nodes(c);
        // The split node keeps its index and now sits on the extreme, while later nodes move up by
        // one. With the extremes at 2 and 4, splitting segment 2 moves the other to 5.
        if (other.index > e.index) ++other.index;
        e.t = kFixedOne;
    };
    makeNode(lo, hi);
    makeNode(hi, lo);
    int32_t m = hi.index;
    if (lo.index != 0) {
        const int32_t count = c->nodeCount;
        ContourRotateStart(ph, lo.index);
        // Converts the index to the rotated order, where count - 1 positions are distinct. With
        // five nodes, the leftmost at 3 and the rightmost at 1, the result is 1 - 3 + 4 = 2.
        m = hi.index >= lo.index ? hi.index - lo.index : hi.index - lo.index + count - 1;
    }
    index = m;
    minX = lo.x;
    maxX = hi.x;
}

bool SegmentParamAtX(const CubicSegment& in, Fixed x, Fixed& t) {
    CubicSegment s = in;
    SegmentToLineForm(s);
    if (IsStraight(s)) {
        s.c1 = s.p0;
        s.c2 = s.p3;
    }
    const bool allBelow = s.p0.x < x && s.c1.x < x && s.c2.x < x && s.p3.x < x;
    const bool allAbove = s.p0.x > x && s.c1.x > x && s.c2.x > x && s.p3.x > x;
    if (allBelow || allAbove) return false;
    PowerCubic px;
    PowerCubic py;
    SegmentToPower(s, px, py);
    Fixed roots[3];
    const int n = SolveCubic(px.a, px.b, px.c, px.d - FixedToDouble(x), roots);
    // Takes the first root within 0..1.0 in the order the solver delivers them; t is not written
    // when there is none.
    for (int i = 0; i < n; ++i) {
        if (roots[i] >= 0 && roots[i] <= kFixedOne) {
            t = roots[i];
            return true;
        }
    }
    return false;
}

void SplitAtX(PHandle* ph, std::vector<PHandle*>& out, Fixed x0, Fixed x1, int32_t n, bool descending) {
    PHandleCheckLive(ph);
    out.assign(static_cast<size_t>(std::max(n, 1)), nullptr);
    // The difference is formed in 64 bits because two Fixed values far apart could overflow. From
    // 0 to 30 with n = 3 the step is 10, and the cuts are 10, 20, or 20, 10 when descending.
    const int64_t e = (int64_t{x1} - x0) / std::max(n, 1);
    PContour* c = ph->contours;
    // When the steps are too narrow to cut, each piece becomes a full copy of the source.
    if (e < kBlendTol || !c) {
        for (PHandle*& piece : out) piece = PHandleDuplicate(ph);
        PHandleFree(ph);
        return;
    }
    int64_t cut = descending ? x1 - e : x0 + e;
    int32_t cuts = 0;
    PHandle* piece = PHandleNew();
    FixedPoint current = c->head->anchor;
    PHandleMoveTo(piece, current.x, current.y);
    PNode* prev = c->head;
    PNode* node = prev->next;
    while (node) {
        Fixed t = 0;
        if (cuts < n - 1 && SegmentParamAtX(ContourSegment(prev, node), Clamp64(cut), t)) {
            // Cuts within about 0.6% of a segment's end snap to the existing node. With t = 0 the
            // piece ends at the previous node and the same segment opens the next piece.
            if (t > 65143) t = kFixedOne;
            if (t < 393) t = 0;
            if (t > 0 && t < kFixedOne) ContourSplitNode(c, prev, node, t);
            if (t != 0) {
                AppendNode(piece, node);
                current = node->anchor;
                prev = node;
                node = node->next;
            }
            out[static_cast<size_t>(cuts++)] = piece;
            piece = PHandleNew();
            PHandleMoveTo(piece, current.x, current.y);
            cut += descending ? -e : e;
            // The rest of the segment is tested against the next cut before moving on, so one long
            // segment can be cut several times.
            continue;
        }
        AppendNode(piece, node);
        current = node->anchor;
        prev = node;
        node = node->next;
    }
    out[static_cast<size_t>(cuts)] = piece;
    // If the path met fewer cuts than planned, the remaining entries become empty records, so
    // callers find no null pointers.
    for (PHandle*& rest : out) {
        if (!rest) rest = PHandleNew();
    }
    PHandleFree(ph);
}

void SplitAtNode(PHandle* ph, int32_t index, PHandle*& first, PHandle*& second) {
    PHandleCheckLive(ph);
    first = PHandleNew();
    second = PHandleNew();
    const PContour* c = ph->contours;
    if (!c) return;
    PHandleMoveTo(first, c->head->anchor.x, c->head->anchor.y);
    int32_t i = 0;
    for (const PNode* n = c->head; n; n = n->next, ++i) {
        // The node at index belongs to both records: it ends the first and starts the second.
        if (i == index) PHandleMoveTo(second, n->anchor.x, n->anchor.y);
        if (i == 0) continue;
        AppendNode(i <= index ? first : second, n);
    }
    // An index beyond the last node leaves the second record with just the contour's start point
    // instead of no contour.
    if (!second->contours) PHandleMoveTo(second, c->head->anchor.x, c->head->anchor.y);
}

PHandle* JoinHalves(PHandle* first, PHandle* second) {
    PHandleCheckLive(first);
    PHandleCheckLive(second);
    PHandle* result = PHandleNew();
    const PContour* f = first->contours;
    const PContour* s = second->contours;
    // If only one half has a contour, it takes the first role and is closed by itself; if neither
    // has, the result is an empty record.
    if (!f) std::swap(f, s);
    if (f) {
        const FixedPoint start = f->head->anchor;
        if (s && !PointsEqual(s->tail->anchor, start)) {
            // The outline starts in the middle of the edge between the halves: ends at (0, 0) and
            // (0, 10) give a start at (0, 5). Halving before adding keeps the sum within range.
            PHandleMoveTo(result, Half(s->tail->anchor.x) + Half(start.x), Half(s->tail->anchor.y) + Half(start.y));
            PHandleLineTo(result, start.x, start.y);
        } else {
            PHandleMoveTo(result, start.x, start.y);
        }
        for (const PNode* n = f->head->next; n; n = n->next) AppendNode(result, n);
        if (s) {
            PHandleLineTo(result, s->head->anchor.x, s->head->anchor.y);
            for (const PNode* n = s->head->next; n; n = n->next) AppendNode(result, n);
        }
        PHandleClosePath(result);
    }
    PHandleFree(first);
    PHandleFree(second);
    return result;
}

void MultiBlendPrepare(const std::vector<PHandle*>& paths, std::vector<PHandle*>& outA, std::vector<PHandle*>& outB,
                       Fixed angle) {
    outA.clear();
    outB.clear();
    const int32_t count = static_cast<int32_t>(paths.size());
    if (count < 2) return;
    for (PHandle* p : paths) PHandleCheckLive(p);
    PHandle* last = paths.back();
    if (!last->contours) PHandleRaise(err::kBadPath);
    const bool rotate = angle != 90 * kFixedOne;
    // Turns the given direction to vertical, the direction in which SplitAtX cuts: 30 degrees
    // calls for a turn of 60, and 90 for none.
    const double radians = (90.0 - FixedToDouble(angle)) * kDegreesToRadians;
    const FixedRect& lb = last->contours->bounds;
    // The centre is taken by value before any turning, because PHandleRotate recomputes the bounds
    // that lb refers to. The turn back needs this same point.
    const FixedPoint centre{Half(lb.x1) + Half(lb.x0), Half(lb.y1) + Half(lb.y0)};
    if (rotate) {
        for (PHandle* p : paths) PHandleRotate(p, radians, centre);
    }
    PHandleClosePath(last);
    int32_t index = 0;
    Fixed minX = 0;
    Fixed maxX = 0;
    // These calls matter for what they do to the paths: closed ones get nodes at their extremes
    // and start at the leftmost. The outputs are overwritten by the call for the last path.
    for (int32_t i = 0; i < count - 1; ++i) ContourExtremeX(paths[static_cast<size_t>(i)], true, index, minX, maxX);
    index = 0;
    ContourExtremeX(last, true, index, minX, maxX);
    PHandle* upper = nullptr;
    PHandle* lower = nullptr;
    // The last path now starts at its leftmost node, so the first run goes left to right and the
    // second comes back. That is why one is cut ascending and the other descending.
    SplitAtNode(last, index, upper, lower);
    std::vector<PHandle*> firstPieces;
    std::vector<PHandle*> secondPieces;
    SplitAtX(upper, firstPieces, minX, maxX, count - 1, false);
    SplitAtX(lower, secondPieces, minX, maxX, count - 1, true);
    std::vector<PHandle*> pieces;
    for (int32_t i = 0; i < count - 1; ++i) {
        // The second run's pieces are numbered from the right, so the index is mirrored: with four
        // paths, piece 0 of the first run joins piece 2 of the second.
        pieces.push_back(JoinHalves(firstPieces[static_cast<size_t>(i)], secondPieces[static_cast<size_t>(count - 2 - i)]));
    }
    for (int32_t i = 0; i < count - 1; ++i) {
        PHandle* path = paths[static_cast<size_t>(i)];
        PHandle* piece = pieces[static_cast<size_t>(i)];
        if (rotate) {
            PHandleRotate(path, -radians, centre);
            PHandleRotate(piece, -radians, centre);
        }
        BlendMatchContours(path, piece, 0, 0, true, false);
        outA.push_back(path);
        outB.push_back(piece);
    }
}

}  // namespace iw
