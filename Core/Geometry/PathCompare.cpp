/*
 * Compares two paths and cuts one by another: it tests for crossings, adds points, splits contours
 * into pieces and looks for a transform that carries one shape onto the other. Cutting runs in two
 * stages, where crossings first become marked nodes on a duplicate, and the marked contours are
 * then written out piece by piece. The mark travels in the node's width field, so the cutting
 * stage must read the same nodes that the crossing stage wrote. Matching derives a transform from
 * a few points of the first contours, then checks it against the nodes of all contours.
 */
#include "Core/Geometry/PathCompare.h"

#include <cmath>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"

namespace iw {

namespace {

constexpr Fixed kCompareTol = kPathTolerance;
// Written into a node's width to say "cut here". ContourCutPieces compares against this exact
// value.
constexpr Fixed kMark = 0x10000;
// 4096 / 65536 is 1/16 of a unit in 16.16 fixed point.
constexpr Fixed kCutShift = 4096;


CubicSegment LineForm(const PNode* prev, const PNode* node) {
    CubicSegment s = ContourSegment(prev, node);
    SegmentToLineForm(s);
    return s;
}

// Splits c wherever k crosses it and marks the nodes at the crossings. k is changed in place as
// well: it gains nodes at inner crossings, but no marks. Both contours need a head node.
void AddCrossings(PContour* c, PContour* k) {
    PNode* cPrev = c->head;
    for (PNode* cNode = cPrev->next; cNode; cPrev = cNode, cNode = cNode->next) {
        CubicSegment seg = LineForm(cPrev, cNode);
        PNode* kPrev = k->head;
        PNode* kNode = kPrev->next;
        while (kNode) {
            CubicSegment a1, a2, b1, b2;
            SegmentCrossing where;
            if (!SegmentIntersect(seg, LineForm(kPrev, kNode), a1, a2, b1, b2, &where)) {
                kPrev = kNode;
                kNode = kNode->next;
                continue;
            }
            // A crossing at either end of the segment needs no new point, so the existing node
            // takes the mark. Splitting there would leave a zero-length segment.
            if (where.tA == 0x10000) {
                cNode->width = kMark;
            } else if (where.tA == 0) {
                cPrev->width = kMark;
            } else {
                // After the split cNode ends the first half, at the crossing, and the inserted
                // node after it carries the old end. That is why the mark goes on cNode.
                ContourInsertSplit(c, cPrev, cNode, a1, a2, 0x8000);
                cNode->width = kMark;
                // The search goes on from the second half against the rest.
                cPrev = cNode;
                cNode = cNode->next;
                seg = LineForm(cPrev, cNode);
            }
            // Stepping on afterwards makes the second half of the split k segment the next one
            // tested.
            if (where.tB != 0 && where.tB != 0x10000) ContourInsertSplit(k, kPrev, kNode, b1, b2, 0x8000);
            kPrev = kNode;
            kNode = kNode->next;
        }
    }
}

// Control points within 1/100 of the chord length of the chord line, on
// whole units.
bool PointNearLineInt(const FixedPoint& a, const FixedPoint& b, const FixedPoint& p) {
    // The shift drops the fraction, rounding down, so 3.9 counts as 3 and -0.5 as -1.
    const double ax = a.x >> 16, ay = a.y >> 16, bx = b.x >> 16, by = b.y >> 16;
    const double px = p.x >> 16, py = p.y >> 16;
    const double len = std::hypot(bx - ax, by - ay);
    // With no chord to measure from, the point passes only if it falls on the same whole unit as
    // a.
    if (len == 0) return std::hypot(px - ax, py - ay) == 0;
    const double dist = std::fabs((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / len;
    // A chord 200 units long lets the point lie up to 2 units off the line.
    return dist <= len / 100;
}

// Halves the segments of c. Straight ones with a chord under kMinChord are left whole, and so are
// short curves that are nearly flat. A strongly bent curve is split even when its ends meet, since
// its chord says nothing about its length.
void AddMiddles(PContour* c) {
    constexpr int64_t kMinChord = 655;  // 0.01 units
    PNode* prev = c->head;
    for (PNode* node = prev->next; node;) {
        const CubicSegment s = ContourSegment(prev, node);
        const bool straight = SegmentIsStraight(s) || SegmentIsLineForm(s);
        const bool flat = !straight && PointNearLineInt(s.p0, s.p3, s.c1) && PointNearLineInt(s.p0, s.p3, s.c2);
        const double chord = std::hypot(static_cast<double>(s.p3.x) - s.p0.x, static_cast<double>(s.p3.y) - s.p0.y);
        // Taken before the split, so that the walk jumps over the inserted node and does not halve
        // the new second half again.
        PNode* following = node->next;
        if (straight) {
            if (chord >= kMinChord) ContourSplitLineAtMiddle(c, prev, node);
        } else if (!flat || chord >= kMinChord) {
            ContourSplitSegmentAt(c, prev, node, 0x8000);
        }
        // After a split the new node ends where node used to.
        prev = node->next != following ? node->next : node;
        node = following;
    }
}

void EmitNode(PHandle* out, const PNode* n, bool shift) {
    FixedPoint anchor = n->anchor;
    FixedPoint c2 = n->c2;
    if (shift) {
        // A control point lying on the anchor moves along with it; otherwise the shift would pull
        // a handle out of a corner that had none.
        if (PointsEqual(c2, anchor)) c2.x += kCutShift;
        anchor.x += kCutShift;
    }
    PHandleCurveTo(out, n->c1.x, n->c1.y, c2.x, c2.y, anchor.x, anchor.y);
}

void ContourCutPieces(PHandle* out, const PContour* c) {
    std::vector<const PNode*> v;
    for (const PNode* n = c->head; n; n = n->next) v.push_back(n);
    const size_t n = v.size();
    if (n < 2) {
        PHandleAppendContour(out, c);
        return;
    }
    // In a closed contour the last node repeats the first anchor, so n nodes give n - 1 vertices.
    // The first node has no segment leading to it.
    if (ContourIsClosed(c)) {
        const size_t vertices = n - 1;
        auto marked = [&](size_t i) {
            // Vertex 0 is held by both the first and the last node, and a crossing may have marked
            // either one.
            return i == 0 ? (v[0]->width == kMark || v[n - 1]->width == kMark) : v[i]->width == kMark;
        };
        size_t start = vertices;
        for (size_t i = 0; i < vertices; ++i) {
            if (marked(i)) {
                start = i;
                break;
            }
        }
        // Without a mark there is nothing to cut, and the contour goes out whole.
        if (start == vertices) {
            PHandleAppendContour(out, c);
            return;
        }
        PHandleMoveTo(out, v[start]->anchor.x, v[start]->anchor.y);
        // Starts at the first mark and goes once round. With n = 5 and start = 2 the nodes written
        // are 3, 4, 1, 2: index 0 is replaced by node 4, which holds the closing segment.
        for (size_t step = 1; step <= vertices; ++step) {
            const size_t i = (start + step) % vertices;
            const PNode* node = v[i == 0 ? n - 1 : i];
            // Only the last node is shifted, as it returns to the starting vertex; the small gap
            // keeps the end from landing on the start.
            EmitNode(out, node, step == vertices);
            if (step < vertices && marked(i)) PHandleMoveTo(out, node->anchor.x, node->anchor.y);
        }
        return;
    }
    PHandleMoveTo(out, v[0]->anchor.x, v[0]->anchor.y);
    for (size_t i = 1; i < n; ++i) {
        EmitNode(out, v[i], false);
        // A mark on the final node opens no new piece, because no segment would follow it.
        if (i + 1 < n && v[i]->width == kMark) PHandleMoveTo(out, v[i]->anchor.x, v[i]->anchor.y);
    }
}

struct PointD {
    double x, y;
};

PointD UnitsOf(const FixedPoint& p) { return PointD{FixedToDouble(p.x), FixedToDouble(p.y)}; }

// Solves for the affine transform taking three points p to three points q by Cramer's rule. For p
// = (0,0), (1,0), (0,1) and q = (5,5), (7,5), (5,8), det is 1, giving m0 = 2, m3 = 3, no cross
// terms and an offset of (5,5). Points on one line make det zero and the fit fails.
bool FitAffine(const PointD p[3], const PointD q[3], ShapeTransform& t) {
    const double det = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    if (std::fabs(det) < 1e-9) return false;
    auto solve = [&](double q0, double q1, double q2, double& m0, double& m1, double& off) {
        const double d1 = q1 - q0, d2 = q2 - q0;
        m0 = (d1 * (p[2].y - p[0].y) - d2 * (p[1].y - p[0].y)) / det;
        m1 = ((p[1].x - p[0].x) * d2 - (p[2].x - p[0].x) * d1) / det;
        off = q0 - m0 * p[0].x - m1 * p[0].y;
    };
    solve(q[0].x, q[1].x, q[2].x, t.m0, t.m1, t.tx);
    solve(q[0].y, q[1].y, q[2].y, t.m2, t.m3, t.ty);
    return true;
}

// Divides the q vector by the p vector as complex numbers, giving a turn and an even scale but no
// mirroring. Taking (1,0) to (0,2) gives a = 0 and b = 2: a quarter turn at double size.
bool FitSimilarity(const PointD p[2], const PointD q[2], ShapeTransform& t) {
    const double px = p[1].x - p[0].x, py = p[1].y - p[0].y;
    const double qx = q[1].x - q[0].x, qy = q[1].y - q[0].y;
    const double len2 = px * px + py * py;
    if (len2 < 1e-12) return false;
    const double a = (qx * px + qy * py) / len2;
    const double b = (qy * px - qx * py) / len2;
    t.m0 = a;
    t.m1 = -b;
    t.m2 = b;
    t.m3 = a;
    t.tx = q[0].x - (a * p[0].x - b * p[0].y);
    t.ty = q[0].y - (b * p[0].x + a * p[0].y);
    return true;
}

bool Maps(const ShapeTransform& t, const FixedPoint& from, const FixedPoint& to, Fixed limit) {
    const PointD u = UnitsOf(from);
    const Fixed x = DoubleToFixed(t.m0 * u.x + t.m1 * u.y + t.tx);
    const Fixed y = DoubleToFixed(t.m2 * u.x + t.m3 * u.y + t.ty);
    // The limit applies to each axis separately and is itself excluded. Widening to 64 bits keeps
    // the difference from overflowing.
    return std::llabs(int64_t{x} - to.x) < limit && std::llabs(int64_t{y} - to.y) < limit;
}

// Pairs contours and nodes strictly in order, so the same outline starting at another node does
// not match. The node count check is what lets the inner loop step nb without a null test.
bool Verify(PHandle* a, PHandle* b, const ShapeTransform& t, Fixed limit) {
    const PContour* cb = b->contours;
    for (const PContour* ca = a->contours; ca; ca = ca->next, cb = cb->next) {
        if (!cb || ca->nodeCount != cb->nodeCount || ContourIsClosed(ca) != ContourIsClosed(cb)) return false;
        const PNode* nb = cb->head;
        for (const PNode* na = ca->head; na; na = na->next, nb = nb->next) {
            if (!Maps(t, na->anchor, nb->anchor, limit) || !Maps(t, na->c1, nb->c1, limit) ||
                !Maps(t, na->c2, nb->c2, limit)) {
                return false;
            }
        }
    }
    // Anything left in b means it has more contours than a.
    return cb == nullptr;
}

// The first contours must have equal node counts, since nb is indexed by positions in na. out is
// written only on success.
bool TryFits(PHandle* a, PHandle* b, bool loose, bool similarityFirst, ShapeTransform& out) {
    const Fixed limit = loose ? 10 * kCompareTol : 2 * kCompareTol;
    std::vector<const PNode*> na;
    std::vector<const PNode*> nb;
    for (const PNode* n = a->contours->head; n; n = n->next) na.push_back(n);
    for (const PNode* n = b->contours->head; n; n = n->next) nb.push_back(n);
    auto affine = [&]() {
        for (size_t i = 0; i + 1 < na.size(); ++i) {
            if (PointsEqual(na[i]->anchor, na[i + 1]->anchor)) continue;
            // The third point: a control point clearly off its anchor, else
            // the next anchor.
            const PNode* n1 = na[i + 1];
            FixedPoint third = n1->c1;
            FixedPoint thirdB = nb[i + 1]->c1;
            auto far = [&](const FixedPoint& c, const FixedPoint& anchor) {
                return std::llabs(int64_t{c.x} - anchor.x) >= 3 * kCompareTol || std::llabs(int64_t{c.y} - anchor.y) >= 3 * kCompareTol;
            };
            if (!far(third, na[i]->anchor)) {
                third = n1->c2;
                thirdB = nb[i + 1]->c2;
            }
            if (!far(third, n1->anchor)) {
                if (i + 2 >= na.size()) continue;
                third = na[i + 2]->anchor;
                thirdB = nb[i + 2]->anchor;
            }
            const PointD p[3] = {UnitsOf(na[i]->anchor), UnitsOf(na[i + 1]->anchor), UnitsOf(third)};
            const PointD q[3] = {UnitsOf(nb[i]->anchor), UnitsOf(nb[i + 1]->anchor), UnitsOf(thirdB)};
            ShapeTransform t;
            // The first segment that gives a solvable fit decides the result; later segments are
            // tried only when the points were unusable.
            if (FitAffine(p, q, t)) return Verify(a, b, t, limit) ? (out = t, true) : false;
        }
        return false;
    };
    auto similarity = [&]() {
        for (size_t i = 0; i + 1 < na.size(); ++i) {
            if (PointsEqual(na[i]->anchor, na[i + 1]->anchor)) continue;
            const PointD p[2] = {UnitsOf(na[i]->anchor), UnitsOf(na[i + 1]->anchor)};
            const PointD q[2] = {UnitsOf(nb[i]->anchor), UnitsOf(nb[i + 1]->anchor)};
            ShapeTransform t;
            if (FitSimilarity(p, q, t)) return Verify(a, b, t, limit) ? (out = t, true) : false;
        }
        return false;
    };
    if (similarityFirst) return similarity() || affine();
    // A path lying on one line defeats the affine fit, so the strict mode falls back to the
    // similarity, which needs just two distinct points.
    return affine() || (!loose && similarity());
}

}  // namespace

bool PHandleIntersects(PHandle* a, PHandle* b) {
    PHandleCheckLive(a);
    PHandleCheckLive(b);
    for (const PContour* ca = a->contours; ca; ca = ca->next) {
        for (const PContour* cb = b->contours; cb; cb = cb->next) {
            // Box tests on contours, then on segments, spare the costly curve intersection for
            // pairs that are far apart.
            if (!BoxesOverlap(ca->bounds, cb->bounds)) continue;
            for (const PNode* pa = ca->head; pa->next; pa = pa->next) {
                const CubicSegment sa = ContourSegment(pa, pa->next);
                const FixedRect boxA = SegmentHullBox(sa);
                for (const PNode* pb = cb->head; pb->next; pb = pb->next) {
                    const CubicSegment sb = ContourSegment(pb, pb->next);
                    if (!BoxesOverlap(boxA, SegmentHullBox(sb))) continue;
                    CubicSegment a1, a2, b1, b2;
                    if (SegmentIntersect(sa, sb, a1, a2, b1, b2)) return true;
                }
            }
        }
    }
    return false;
}

// Returns a new handle that the caller must free. Without other, segments are halved; with it,
// points go in at the crossings, and other itself receives the matching splits.
PHandle* PHandleAddPoints(PHandle* ph, PHandle* other) {
    PHandleCheckLive(ph);
    if (other) PHandleCheckLive(other);
    PHandle* copy = PHandleDuplicate(ph);
    for (PContour* c = copy->contours; c; c = c->next) {
        if (!other) {
            AddMiddles(c);
            continue;
        }
        for (PContour* k = other->contours; k; k = k->next) {
            if (BoxesOverlap(c->bounds, k->bounds)) AddCrossings(c, k);
        }
    }
    return copy;
}

PHandle* PHandleCutAt(PHandle* ph, PHandle* knife) {
    PHandle* copy = PHandleAddPoints(ph, knife);
    PHandle* out = PHandleNew();
    out->userWord = ph->userWord;
    for (const PContour* c = copy->contours; c; c = c->next) ContourCutPieces(out, c);
    int32_t group = 0;
    // Each piece gets a group number of its own, counting from 0 in output order.
    for (PContour* c = out->contours; c; c = c->next) c->group = group++;
    PHandleFree(copy);
    return out;
}

// Tries b as it stands, then, for single contours only, with its direction reversed. When the
// reversed try succeeds, b stays reversed and the flag tells the caller so.
bool PHandleMatchShape(PHandle* a, PHandle* b, bool loose, ShapeTransform& transform, bool& reversed) {
    PHandleCheckLive(a);
    PHandleCheckLive(b);
    reversed = false;
    if (a->contourCount != b->contourCount || !a->contours || !b->contours) return false;
    if (a->contours->nodeCount != b->contours->nodeCount ||
        ContourIsClosed(a->contours) != ContourIsClosed(b->contours)) {
        return false;
    }
    if (TryFits(a, b, loose, false, transform)) return true;
    if (a->contourCount != 1) return false;
    ContourReverse(b->contours);
    if (TryFits(a, b, loose, !loose, transform)) {
        reversed = true;
        return true;
    }
    // Restores b's direction after a failed try.
    ContourReverse(b->contours);
    return false;
}

}  // namespace iw
