/*
 * Fits paths into the shape of a single outline that four corner points divide into sides.
 * EnvelopeMeshBuild cuts the outline at the corners and stores the segments of each side as power
 * coefficients with their share of the side's parameter. EnvelopeMeshMapPoints looks up a point on
 * all four sides and blends them. EnvelopeMeshMapPHandle changes a path in place: it halves the
 * segments, sends their points through that blend and realigns the joints that were smooth. The
 * mapping calls read the mesh without changing it.
 */
#include "Core/Geometry/EnvelopeMesh.h"

#include <algorithm>
#include <cmath>

#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/Segment.h"

namespace iw {

namespace {

PowerFixed ToPower(Fixed p0, Fixed c1, Fixed c2, Fixed p3) {
    PowerFixed f;
    // The coefficients sum to p3, the value at t = 1. For 0, 3, 3, 0 they are d = 0, c = 9, b =
    // -9, a = 0, and t = 0.5 gives 2.25.
    f.d = p0;
    f.c = 3 * (c1 - p0);
    f.b = 3 * (c2 - 2 * c1 + p0);
    f.a = p3 - p0 + 3 * (c1 - c2);
    return f;
}

Fixed Horner(const PowerFixed& f, Fixed t) { return FixedMul(FixedMul(FixedMul(f.a, t) + f.b, t) + f.c, t) + f.d; }

Fixed Clamp01(Fixed v) { return std::clamp<Fixed>(v, 0, kFixedOne); }

// Whether p lies within the path tolerance of the line through a and b
// (never when a and b coincide).
bool NearLine(const FixedPoint& p, const FixedPoint& a, const FixedPoint& b) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double len = std::hypot(dx, dy);
    if (len == 0) return false;
    const double cross = dx * (static_cast<double>(p.y) - a.y) - dy * (static_cast<double>(p.x) - a.x);
    return std::fabs(cross) / len <= kPathTolerance;
}

Fixed RawLength(Fixed dx, Fixed dy) { return static_cast<Fixed>(std::llround(VectorLengthReal(dx, dy))); }

}  // namespace

std::unique_ptr<EnvelopeMesh> EnvelopeMeshBuild(PHandle* P, const std::array<int32_t, 4>& corners,
                                                std::span<const Fixed> fractions) {
    PHandleCheckLive(P);
    if (P->contourCount != 1 || !P->contours || !P->contours->head) return nullptr;
    const PContour* contour = P->contours;
    std::vector<const PNode*> nodes;
    for (const PNode* n = contour->head; n; n = n->next) nodes.push_back(n);
    const bool closed = ContourIsClosed(contour);
    // A closed contour repeats its start as the last node, which is not counted: a closed square
    // has 5 nodes but 4 points. Fractions are indexed by outline point, so there must be at least
    // as many.
    const auto points = static_cast<int32_t>(closed ? nodes.size() - 1 : nodes.size());
    if (points < 4 || fractions.size() < static_cast<size_t>(points)) return nullptr;
    for (int32_t c : corners)
        if (c < 0 || c >= points) return nullptr;

    auto mesh = std::make_unique<EnvelopeMesh>();
    FixedPoint lo, hi;
    PHandleGetBounds(P, lo, hi);
    mesh->bounds = FixedRect{lo.x, lo.y, hi.x, hi.y};
    mesh->width = hi.x - lo.x;
    mesh->height = hi.y - lo.y;

    // The segment from outline point i to point i + 1.
    auto segment = [&](int32_t i) {
        const PNode* from = nodes[static_cast<size_t>(i)];
        if (i + 1 < static_cast<int32_t>(nodes.size())) return ContourSegment(from, nodes[static_cast<size_t>(i) + 1]);
        const FixedPoint& end = nodes[0]->anchor;  // an open outline closes straight
        return CubicSegment{from->anchor, end, end, end};
    };
    int32_t used = 0;
    for (int k = 0; k < 4; ++k) {
        EnvelopeSide& side = mesh->side[static_cast<size_t>(k)];
        const int32_t from = corners[static_cast<size_t>(k)];
        int32_t count;
        if (k < 3) {
            // A side may run past the last point, hence the wrap: with 8 points and corners 6, 0,
            // 2, 4 the first count is -6 + 8 = 2. The fourth side takes what is left, so corners
            // in outline order cover the outline once. Equal neighbouring corners give a side
            // without segments.
            count = corners[static_cast<size_t>(k) + 1] - from;
            if (count < 0) count += points;
            used += count;
        } else {
            count = points - used;
        }
        side.start = nodes[static_cast<size_t>(from)]->anchor;
        for (int32_t j = 0; j < count; ++j) {
            const int32_t i = (from + j) % points;
            CubicSegment s = segment(i);
            if (PointsEqual(s.c1, s.c2) && PointsEqual(s.c2, s.p3)) {
                // A straight segment: controls at a third and two thirds of the chord.
                const Fixed dx = s.p3.x - s.p0.x, dy = s.p3.y - s.p0.y;
                s.c1 = {s.p0.x + dx / 3, s.p0.y + dy / 3};
                s.c2 = {s.p0.x + 2 * (dx / 3), s.p0.y + 2 * (dy / 3)};
            }
            EnvelopeSideSegment seg;
            seg.x = ToPower(s.p0.x, s.c1.x, s.c2.x, s.p3.x);
            seg.y = ToPower(s.p0.y, s.c1.y, s.c2.y, s.p3.y);
            seg.fraction = fractions[static_cast<size_t>(i)];
            // Coinciding ends make the segment a single point, even if its controls stand off.
            // Length 0 tells EnvelopeMeshMapPoints to use fixedPoint instead of the polynomials.
            if (PointsEqual(s.p0, s.p3)) {
                seg.length = 0;
                seg.fixedPoint = s.p0;
            } else {
                seg.length = SegmentApproxLength(s);
            }
            side.total += seg.length;
            side.segments.push_back(seg);
        }
    }
    return mesh;
}

void EnvelopeMeshMapPoints(const EnvelopeMesh& mesh, FixedPoint* points, size_t count, const FixedRect& S) {
    const Fixed w = S.x1 - S.x0, h = S.y1 - S.y0;
    // A side whose fractions never reach the parameter answers its end.
    std::array<FixedPoint, 4> sidePoint;
    for (size_t k = 0; k < 4; ++k) sidePoint[k] = mesh.side[(k + 1) % 4].start;
    const FixedPoint &P0 = mesh.side[0].start, &P1 = mesh.side[1].start, &P2 = mesh.side[2].start,
                     &P3 = mesh.side[3].start;
    for (size_t n = 0; n < count; ++n) {
        // Clamping puts points outside S on the edge of the patch.
        const Fixed u = Clamp01(FixedDiv(points[n].x - S.x0, w));
        const Fixed v = Clamp01(FixedDiv(points[n].y - S.y0, h));
        // The sides follow the outline round: top left to right, right side downwards, bottom
        // right to left, left side upwards. The last two therefore run against u and v.
        const Fixed param[4] = {u, v, kFixedOne - u, kFixedOne - v};
        for (size_t k = 0; k < 4; ++k) {
            int64_t sum = 0;
            for (const EnvelopeSideSegment& seg : mesh.side[k].segments) {
                const int64_t before = sum;
                // Fractions are summed until they reach the parameter, and the remainder is scaled
                // to the segment. With fractions 0.25 and 0.75 and parameter 0.4, the second
                // segment is hit at t = 0.15 / 0.75 = 0.2. A zero fraction takes t = 0 to avoid
                // dividing by it.
                sum += seg.fraction;
                if (sum < param[k]) continue;
                const Fixed t = seg.fraction == 0 ? 0 : FixedDiv(static_cast<Fixed>(param[k] - before), seg.fraction);
                sidePoint[k] = seg.length == 0 ? seg.fixedPoint : FixedPoint{Horner(seg.x, t), Horner(seg.y, t)};
                break;
            }
        }
        const FixedPoint &top = sidePoint[0], &right = sidePoint[1], &bottom = sidePoint[2], &left = sidePoint[3];
        const Fixed iu = kFixedOne - u, iv = kFixedOne - v;
        auto blend = [&](Fixed FixedPoint::*c) {
            // At u = v = 0 top and left both contribute P0, and the corner term removes one of
            // them.
            const int64_t sides = int64_t{FixedMul(iv, top.*c)} + FixedMul(v, bottom.*c) + FixedMul(iu, left.*c) +
                                  FixedMul(u, right.*c);
            const int64_t corners = int64_t{FixedMul(iu, FixedMul(iv, P0.*c) + FixedMul(v, P3.*c))} +
                                    FixedMul(u, FixedMul(iv, P1.*c) + FixedMul(v, P2.*c));
            return static_cast<Fixed>(sides - corners);
        };
        points[n] = FixedPoint{blend(&FixedPoint::x), blend(&FixedPoint::y)};
    }
}

void EnvelopeMeshMapPHandle(const EnvelopeMesh& mesh, PHandle* P, const FixedRect& S) {
    PHandleCheckLive(P);
    for (PContour* c = P->contours; c; c = c->next) {
        if (!c->head) continue;
        // Every segment split once at one half.
        for (PNode *prev = c->head, *node = c->head->next; node;) {
            // The successor is read before the insertion changes the links, so the walk goes on
            // with the next source segment and does not split the new halves again.
            PNode* after = node->next;
            CubicSegment first, second;
            SegmentSplit(kFixedHalf, ContourSegment(prev, node), first, second);
            ContourInsertSplit(c, prev, node, first, second, kFixedHalf);
            prev = node->next;
            node = after;
        }
        std::vector<PNode*> nodes;
        for (PNode* n = c->head; n; n = n->next) nodes.push_back(n);
        const size_t n = nodes.size();
        PNode* head = nodes.front();
        PNode* tail = nodes.back();
        // Head and tail share one anchor in a closed contour. Copying the controls from both sides
        // of the seam into the head gives both nodes the same pair to test, so later the head
        // realigns nodes[1]->c1 and the tail its own c2.
        if (n > 1 && ContourIsClosed(c) && NearLine(nodes[1]->c1, tail->c2, head->anchor)) {
            head->c1 = nodes[1]->c1;
            head->c2 = tail->c2;
        }
        // Smooth nodes: the next outgoing control on the line of the incoming
        // one, on the other side of the anchor.
        std::vector<uint8_t> smooth(n, 0);
        for (size_t k = 0; k < n; ++k) {
            const PNode* node = nodes[k];
            const FixedPoint& nextC1 = nodes[(k + 1) % n]->c1;
            if (!NearLine(nextC1, node->c2, node->anchor)) continue;
            const double vx = static_cast<double>(nextC1.x) - node->c2.x, vy = static_cast<double>(nextC1.y) - node->c2.y;
            const double d1 = vx * (static_cast<double>(node->anchor.x) - node->c2.x) +
                              vy * (static_cast<double>(node->anchor.y) - node->c2.y);
            const double d2 = vx * (static_cast<double>(nextC1.x) - node->anchor.x) +
                              vy * (static_cast<double>(nextC1.y) - node->anchor.y);
            // Two non-negative projections place the anchor between the controls. Along one axis,
            // c2 = -2, anchor 0 and nextC1 = 3 give 10 and 15; nextC1 = -1 gives 2 and -1, a
            // reversal that must not be straightened.
            smooth[k] = d1 >= 0 && d2 >= 0;
        }
        std::vector<FixedPoint> pts;
        pts.reserve(3 * n);
        for (const PNode* node : nodes) {
            pts.push_back(node->anchor);
            pts.push_back(node->c1);
            pts.push_back(node->c2);
        }
        // The smooth flags have to be complete before this call, since mapped controls may no
        // longer line up.
        EnvelopeMeshMapPoints(mesh, pts.data(), pts.size(), S);
        for (size_t k = 0; k < n; ++k) {
            nodes[k]->anchor = pts[3 * k];
            nodes[k]->c1 = pts[3 * k + 1];
            nodes[k]->c2 = pts[3 * k + 2];
        }
        for (size_t k = 0; k < n; ++k) {
            if (!smooth[k]) continue;
            PNode* node = nodes[k];
            PNode* next = nodes[(k + 1) % n];
            const FixedPoint a = node->anchor;
            // Both offsets are read before either control is written. With c2 at (0, -6) and c1 at
            // (8, 0) from the anchor, the direction is (8, 6) / 10, so c2 moves to (-4.8, -3.6)
            // and c1 to (6.4, 4.8); their distances stay 6 and 8.
            const Fixed hx = node->c2.x - a.x, hy = node->c2.y - a.y;
            const Fixed tx = next->c1.x - a.x, ty = next->c1.y - a.y;
            const Fixed dx = tx - hx, dy = ty - hy;
            node->c2 = OffsetAlongVector(dx, dy, -RawLength(hx, hy), a.x, a.y);
            next->c1 = OffsetAlongVector(dx, dy, RawLength(tx, ty), a.x, a.y);
        }
    }
    // The nodes were moved directly, so the bounds are brought up to date once at the end.
    PHandleUpdateBounds(P);
}

}  // namespace iw
