// The one-arrangement boolean of two operands made of straight segments
// (see README.md, "One arrangement for straight operands"): every edge of
// both operands is split at every crossing in one pass, the faces of the
// resulting planar map are found by turning at each vertex, each face gets
// both operands' windings by walking across edges from the outer face, and
// the edges between kept and dropped faces are chained into the result.
//
// Crossings are found and ordered exactly (128-bit products of raw
// coordinates); only the crossing points are rounded to the raw grid.
// Crossings at one exact point are one vertex; crossings that merely round
// onto one point stay apart, so the map is the exact arrangement. The order
// of the ways out of a vertex comes from the directions of the input edges
// the pieces lie on, which rounding does not change. Input this pass cannot
// vouch for (curves, edges that overlap along a line,
// contours falling into parts apart, a map that does not check out as one
// sphere, a face reached with two windings) is left to the general engine:
// the pass then answers null.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathBooleanEngine.h"

namespace iw::boolean_engine {

namespace {

using Wide = __int128;

struct OverlayEdge {
    FixedPoint p;
    FixedPoint q;
    int64_t rx = 0;
    int64_t ry = 0;
    uint32_t nextEdge = 0;  // the edge after it in its contour
    uint32_t contour = 0;  // numbered over both operands
    uint8_t operand = 0;
    Fixed x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // its box
};

inline Wide OverlayCross(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return Wide{ax} * by - Wide{ay} * bx; }

// The side of r from p towards q: > 0 left, < 0 right, 0 on the line.
inline int OverlaySide(const FixedPoint& p, const FixedPoint& q, const FixedPoint& r) {
    const Wide c = OverlayCross(int64_t{q.x} - p.x, int64_t{q.y} - p.y, int64_t{r.x} - p.x, int64_t{r.y} - p.y);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// Whether r, on the line through p and q, lies within their box.
inline bool OverlayWithin(const FixedPoint& p, const FixedPoint& q, const FixedPoint& r) {
    return r.x >= std::min(p.x, q.x) && r.x <= std::max(p.x, q.x) && r.y >= std::min(p.y, q.y) && r.y <= std::max(p.y, q.y);
}

// n / d rounded to the nearest whole number, halves away from zero.
inline int64_t OverlayRoundDiv(Wide n, Wide d) {
    if (d < 0) {
        n = -n;
        d = -d;
    }
    if (n >= 0) return static_cast<int64_t>((n + d / 2) / d);
    return -static_cast<int64_t>((-n + d / 2) / d);
}

// Directions compared counterclockwise from the positive x axis, exactly.
inline int OverlayHalf(int64_t x, int64_t y) { return (y > 0 || (y == 0 && x > 0)) ? 0 : 1; }
inline bool OverlayDirectionBefore(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    const int ha = OverlayHalf(ax, ay);
    const int hb = OverlayHalf(bx, by);
    if (ha != hb) return ha < hb;
    return OverlayCross(ax, ay, bx, by) > 0;
}

// A crossing of edges e and f at its point rounded to the grid; or, with
// touch set, a vertex of the drawing lying inside edge e: f is then the
// edge that starts at that vertex, and only e is cut there.
struct OverlayCrossing {
    FixedPoint at;
    uint32_t e = 0;
    uint32_t f = 0;
    bool touch = false;
};

struct OverlayUnion {
    std::vector<uint32_t> parent;
    explicit OverlayUnion(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
    uint32_t Find(uint32_t a) {
        while (parent[a] != a) {
            parent[a] = parent[parent[a]];
            a = parent[a];
        }
        return a;
    }
    void Join(uint32_t a, uint32_t b) {
        a = Find(a);
        b = Find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

// The items in ascending order of key(item), items of one key in their
// order before: three counting passes over 11, 11 and 10 bits of the key.
template <class Key>
void OverlaySortByKey(std::vector<uint32_t>& items, Key key) {
    const size_t n = items.size();
    // Key and item side by side in one word, the key above.
    std::vector<uint64_t> packed(n), other(n);
    for (size_t k = 0; k < n; ++k) packed[k] = (uint64_t{key(items[k])} << 32) | items[k];
    constexpr int kShifts[3] = {32, 43, 54};
    for (const int shift : kShifts) {
        uint32_t count[2049] = {};
        for (size_t k = 0; k < n; ++k) ++count[((packed[k] >> shift) & 2047u) + 1];
        for (int d = 0; d < 2048; ++d) count[d + 1] += count[d];
        for (size_t k = 0; k < n; ++k) other[count[(packed[k] >> shift) & 2047u]++] = packed[k];
        packed.swap(other);
    }
    for (size_t k = 0; k < n; ++k) items[k] = static_cast<uint32_t>(packed[k]);
}

// The whole pass; every member is scratch of one call.
struct Overlay {
    int mode = 0;
    int touchRule = 0;
    bool reverseFirst = false;
    bool evenOdd[2] = {false, false};
    std::vector<OverlayEdge> edges;
    uint32_t contours = 0;
    std::vector<uint32_t> edgeFirstVertex;  // the vertex at each edge's start
    std::vector<FixedPoint> points;         // by vertex, rounded to the grid
    std::vector<OverlayCrossing> crossings;
    // Edges starting at one exact point other than their contour's own
    // neighbours: the point is one vertex of the map.
    std::vector<std::pair<uint32_t, uint32_t>> sameStart;
    // Pieces: each input edge cut at its crossings, along the edge.
    std::vector<uint32_t> pieceFrom, pieceTo, pieceEdge;
    // Chains: the pieces joined through every vertex that only passes a
    // contour on (one piece in, one out), so that the map is made of the
    // vertices where something meets. Half-edge 2c runs along chain c as
    // its input edges run, 2c + 1 back. chainPoints holds each chain's
    // vertices from its start to its end (chainPointStart[c] on);
    // pieceChain and piecePos give the chain of each piece and its place
    // in it, so that the walks can go as they would over the pieces.
    std::vector<uint32_t> chainFrom, chainTo, chainFirstEdge, chainLastEdge;
    std::vector<uint32_t> chainPoints, chainPointStart;
    std::vector<Wide> chainArea;  // twice the signed area along the chain
    std::vector<uint32_t> pieceChain, piecePos;
    // False where few vertices only pass a contour on (crossing-rich
    // input): each piece is then its own chain, held in the chain arrays
    // without the points, areas and places, which would cost more than
    // they save.
    bool chained = false;
    std::vector<uint32_t> outStart, outList;  // ways out by vertex, counterclockwise
    std::vector<uint32_t> cw, ccw;            // neighbours of each half-edge round its start
    std::vector<uint32_t> face;               // the face on each half-edge's left
    std::vector<uint32_t> faceFirst;
    std::vector<Wide> faceArea;               // twice the signed area, counterclockwise positive

    uint32_t Origin(uint32_t h) const { return (h & 1) ? chainTo[h >> 1] : chainFrom[h >> 1]; }
    // The input edge a half-edge leaves its origin along.
    uint32_t EdgeAt(uint32_t h) const {
        return (chained && (h & 1)) ? chainLastEdge[h >> 1] : chainFirstEdge[h >> 1];
    }
    int64_t DirX(uint32_t h) const { return (h & 1) ? -edges[EdgeAt(h)].rx : edges[EdgeAt(h)].rx; }
    int64_t DirY(uint32_t h) const { return (h & 1) ? -edges[EdgeAt(h)].ry : edges[EdgeAt(h)].ry; }
    uint32_t Next(uint32_t h) const { return cw[h ^ 1u]; }
    Wide HalfArea(uint32_t h) const {
        if (chained) return (h & 1) ? -chainArea[h >> 1] : chainArea[h >> 1];
        const FixedPoint& p = points[Origin(h)];
        const FixedPoint& q = points[Origin(h ^ 1u)];
        return Wide{p.x} * q.y - Wide{q.x} * p.y;
    }
    uint32_t ChainLength(uint32_t c) const { return chained ? chainPointStart[c + 1] - chainPointStart[c] - 1 : 1; }
    // The half-edge of the chain a piece's half-edge lies on, and the
    // piece's place along it in its direction.
    uint32_t ChainHalf(uint32_t pieceHalf) const {
        return chained ? 2 * pieceChain[pieceHalf >> 1] + (pieceHalf & 1) : pieceHalf;
    }
    uint32_t PlaceAlong(uint32_t pieceHalf) const {
        if (!chained) return 0;
        const uint32_t pos = piecePos[pieceHalf >> 1];
        return (pieceHalf & 1) ? ChainLength(pieceChain[pieceHalf >> 1]) - 1 - pos : pos;
    }
    // The origins of the pieces from..to - 1 along half-edge h.
    void AppendOrigins(uint32_t h, uint32_t from, uint32_t to, std::vector<uint32_t>& out) const {
        if (!chained) {
            if (from < to) out.push_back(Origin(h));
            return;
        }
        const uint32_t base = chainPointStart[h >> 1];
        const uint32_t m = ChainLength(h >> 1);
        for (uint32_t k = from; k < to; ++k) out.push_back(chainPoints[(h & 1) ? base + m - k : base + k]);
    }

    // The four ways out of a vertex where exactly two edges cross, put in
    // counterclockwise order in place: one way along each edge, then back
    // along each, the second edge's after the first's when it turns left
    // of it. False where the four are not so (three edges or more, or an
    // input vertex), for the general sort.
    bool OrderCrossing(uint32_t* w) const {
        const uint32_t e0 = EdgeAt(w[0]);
        uint32_t fwd[2] = {UINT32_MAX, UINT32_MAX};
        uint32_t back[2] = {UINT32_MAX, UINT32_MAX};
        uint32_t e1 = UINT32_MAX;
        for (int k = 0; k < 4; ++k) {
            const uint32_t edge = EdgeAt(w[k]);
            int slot;
            if (edge == e0) {
                slot = 0;
            } else {
                if (e1 == UINT32_MAX) e1 = edge;
                if (edge != e1) return false;
                slot = 1;
            }
            uint32_t& at = (w[k] & 1) ? back[slot] : fwd[slot];
            if (at != UINT32_MAX) return false;
            at = w[k];
        }
        if (e1 == UINT32_MAX) return false;
        const OverlayEdge& a = edges[e0];
        const OverlayEdge& b = edges[e1];
        const Wide turn = OverlayCross(a.rx, a.ry, b.rx, b.ry);
        if (turn == 0) return false;
        const int second = turn > 0 ? 1 : 0;
        w[0] = fwd[0];
        w[1] = second ? fwd[1] : back[1];
        w[2] = back[0];
        w[3] = second ? back[1] : fwd[1];
        return true;
    }

    bool Gather(PHandle* ph, uint8_t operand);
    bool FindCrossings();
    bool MakePieces();
    void MakeChains();
    bool MakeRotations();
    PHandle* Run(PHandle* a, PHandle* b);
};

// Whether a stored contour runs the way its walk did, by the exact area of
// its anchors: an outline clockwise with y upwards, a hole the other way.
bool OverlayStoredAsWalked(const PContour* c, bool outline) {
    Wide area = 0;
    for (const PNode* n = c->head; n && n->next; n = n->next) {
        area += Wide{n->anchor.x} * n->next->anchor.y - Wide{n->next->anchor.x} * n->anchor.y;
    }
    return outline ? area < 0 : area > 0;
}

bool OverlayStraight(const CubicSegment& s) {
    return (PointsEqual(s.c2, s.p3) && (PointsEqual(s.c1, s.p0) || PointsEqual(s.c1, s.c2))) ||
           (PointsEqual(s.c1, s.c2) && PointsEqual(s.c1, s.p0));
}

// The closed contours of ph as edges; false where one is curved or folds
// back on itself in two points.
bool Overlay::Gather(PHandle* ph, uint8_t operand) {
    if (!ph) return true;
    std::vector<FixedPoint> ring;
    for (const PContour* c = ph->contours; c; c = c->next) {
        if (!c->head || !ContourIsClosed(c)) continue;
        ring.clear();
        ring.push_back(c->head->anchor);
        for (const PNode* prev = c->head; prev->next; prev = prev->next) {
            const CubicSegment s = ContourSegment(prev, prev->next);
            if (!OverlayStraight(s)) return false;
            if (!PointsEqual(s.p3, ring.back())) ring.push_back(s.p3);
        }
        while (ring.size() > 1 && PointsEqual(ring.back(), ring.front())) ring.pop_back();
        if (ring.size() == 1) continue;  // a point bounds nothing
        if (ring.size() == 2) return false;
        const uint32_t first = static_cast<uint32_t>(edges.size());
        const uint32_t n = static_cast<uint32_t>(ring.size());
        for (uint32_t i = 0; i < n; ++i) {
            OverlayEdge e;
            e.p = ring[i];
            e.q = ring[(i + 1) % n];
            e.rx = int64_t{e.q.x} - e.p.x;
            e.ry = int64_t{e.q.y} - e.p.y;
            e.nextEdge = first + (i + 1) % n;
            e.operand = operand;
            e.contour = contours;
            e.x0 = std::min(e.p.x, e.q.x);
            e.x1 = std::max(e.p.x, e.q.x);
            e.y0 = std::min(e.p.y, e.q.y);
            e.y1 = std::max(e.p.y, e.q.y);
            edges.push_back(e);
        }
        ++contours;
    }
    return true;
}

// Every crossing of two edges, found by sweeping the edges' boxes along x.
// False where two edges touch or overlap other than at the vertex two
// neighbours of one contour share.
bool Overlay::FindCrossings() {
    const size_t n = edges.size();
    // The boxes in order of their left sides (equal sides by edge), side
    // by side in one array: the sweep reads them in that order and turns
    // to the edges only where two boxes meet.
    struct SweepBox {
        Fixed x0, x1, y0, y1;
        uint32_t edge;
    };
    std::vector<SweepBox> boxes(n);
    {
        std::vector<uint32_t> order(n);
        std::iota(order.begin(), order.end(), 0u);
        OverlaySortByKey(order, [&](uint32_t i) { return static_cast<uint32_t>(edges[i].x0) ^ 0x80000000u; });
        for (size_t k = 0; k < n; ++k) {
            const OverlayEdge& e = edges[order[k]];
            boxes[k] = SweepBox{e.x0, e.x1, e.y0, e.y1, order[k]};
        }
    }
    for (size_t oi = 0; oi < n; ++oi) {
        if ((oi & 1023) == 0) PathPollAbort();
        const SweepBox& be = boxes[oi];
        const uint32_t i = be.edge;
        for (size_t oj = oi + 1; oj < n; ++oj) {
            const SweepBox& bf = boxes[oj];
            if (bf.x0 > be.x1) break;
            if (bf.y0 > be.y1 || bf.y1 < be.y0) continue;
            const uint32_t j = bf.edge;
            const OverlayEdge& e = edges[i];
            const OverlayEdge& f = edges[j];
            const bool eThenF = e.nextEdge == j;
            const bool fThenE = f.nextEdge == i;
            if (eThenF || fThenE) {
                // Neighbours meet at their shared vertex; they must not fold
                // back along each other (nor be the two edges of a
                // two-point contour, which the gathering refused).
                const OverlayEdge& a = eThenF ? e : f;
                const OverlayEdge& b = eThenF ? f : e;
                if (OverlaySide(a.p, a.q, b.q) == 0 && Wide{a.rx} * b.rx + Wide{a.ry} * b.ry < 0) return false;
                continue;
            }
            const int s1 = OverlaySide(e.p, e.q, f.p);
            const int s2 = OverlaySide(e.p, e.q, f.q);
            if (s1 != 0 && s1 == s2) continue;
            const int s3 = OverlaySide(f.p, f.q, e.p);
            const int s4 = OverlaySide(f.p, f.q, e.q);
            if (s3 != 0 && s3 == s4) continue;
            if (s1 == 0 || s2 == 0 || s3 == 0 || s4 == 0) {
                // An end of one inside the other: that edge is cut at the
                // end's vertex (a point of the integer grid a drawing's
                // points lie on is often met so). Ends that meet are one
                // vertex (sameStart). Two edges along one line that share
                // more than a point come out as two pieces in one
                // direction, which the rotations refuse.
                const auto inside = [](const OverlayEdge& g, const FixedPoint& r) {
                    return OverlayWithin(g.p, g.q, r) && !PointsEqual(r, g.p) && !PointsEqual(r, g.q);
                };
                if (s1 == 0 && inside(e, f.p)) crossings.push_back(OverlayCrossing{f.p, i, j, true});
                if (s2 == 0 && inside(e, f.q)) crossings.push_back(OverlayCrossing{f.q, i, f.nextEdge, true});
                if (s3 == 0 && inside(f, e.p)) crossings.push_back(OverlayCrossing{e.p, j, i, true});
                if (s4 == 0 && inside(f, e.q)) crossings.push_back(OverlayCrossing{e.q, j, e.nextEdge, true});
                continue;
            }
            // A proper crossing: e.p + t e.r with t = num / den.
            const Wide num = OverlayCross(int64_t{f.p.x} - e.p.x, int64_t{f.p.y} - e.p.y, f.rx, f.ry);
            const Wide den = OverlayCross(e.rx, e.ry, f.rx, f.ry);
            const FixedPoint x{static_cast<Fixed>(e.p.x + OverlayRoundDiv(num * e.rx, den)),
                               static_cast<Fixed>(e.p.y + OverlayRoundDiv(num * e.ry, den))};
            crossings.push_back(OverlayCrossing{x, i, j});
        }
    }
    // Edges starting at one point: a contour through a vertex of another,
    // or through one of its own vertices twice. Each start is looked up in
    // a table of the starts met so far (open addressing on the point's
    // two words); an edge starting where an earlier one did is paired
    // with the first edge that started there. The pairs only ever join
    // vertices (and contours), so which edge of a point's set each is
    // paired with does not matter.
    size_t slots = 16;
    while (slots < 2 * n) slots *= 2;
    constexpr uint32_t kEmpty = UINT32_MAX;
    std::vector<uint32_t> table(slots, kEmpty);
    const auto keyOf = [&](uint32_t i) {
        return (uint64_t{static_cast<uint32_t>(edges[i].p.x)} << 32) | static_cast<uint32_t>(edges[i].p.y);
    };
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t key = keyOf(i);
        size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
        while (table[at] != kEmpty && keyOf(table[at]) != key) at = (at + 1) & (slots - 1);
        if (table[at] == kEmpty)
            table[at] = i;
        else
            sameStart.emplace_back(table[at], i);
    }
    return true;
}

// t of the crossing of e with g along e, as num / den with den > 0.
inline void OverlayParameter(const OverlayEdge& e, const OverlayEdge& g, Wide& num, Wide& den) {
    num = OverlayCross(int64_t{g.p.x} - e.p.x, int64_t{g.p.y} - e.p.y, g.rx, g.ry);
    den = OverlayCross(e.rx, e.ry, g.rx, g.ry);
    if (den < 0) {
        num = -num;
        den = -den;
    }
}

// a * b beside c * d for values below 2^126 (the parameters' terms are
// below 2^68), in 256 bits: -1, 0 or 1.
inline int OverlayCompareProducts(Wide a, Wide b, Wide c, Wide d) {
    using U = unsigned __int128;
    const auto product = [](U x, U y, U& hi, U& lo) {
        const U x0 = static_cast<uint64_t>(x), x1 = x >> 64;
        const U y0 = static_cast<uint64_t>(y), y1 = y >> 64;
        const U p00 = x0 * y0;
        const U mid = x0 * y1 + x1 * y0;
        lo = p00 + (mid << 64);
        hi = x1 * y1 + (mid >> 64) + (lo < p00 ? 1 : 0);
    };
    U h1, l1, h2, l2;
    product(static_cast<U>(a), static_cast<U>(b), h1, l1);
    product(static_cast<U>(c), static_cast<U>(d), h2, l2);
    if (h1 != h2) return h1 < h2 ? -1 : 1;
    if (l1 != l2) return l1 < l2 ? -1 : 1;
    return 0;
}

// Each edge cut at its crossings in their exact order along it. Vertex v
// < edges is edge v's start; crossings follow, those at one exact point
// (three or more edges through it) made one vertex.
bool Overlay::MakePieces() {
    const size_t n = edges.size();
    const size_t nc = crossings.size();
    std::vector<uint32_t> start(n + 1, 0);
    for (const OverlayCrossing& c : crossings) {
        ++start[c.e + 1];
        if (!c.touch) ++start[c.f + 1];
    }
    for (size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<uint32_t> along(2 * nc);
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (uint32_t k = 0; k < nc; ++k) {
            along[fill[crossings[k].e]++] = k;
            if (!crossings[k].touch) along[fill[crossings[k].f]++] = k;
        }
    }
    OverlayUnion same(n + nc);
    // A touch is the vertex it touches with; ends meeting are one vertex.
    for (uint32_t k = 0; k < nc; ++k) {
        if (crossings[k].touch) same.Join(static_cast<uint32_t>(n + k), crossings[k].f);
    }
    for (const auto& [e, f] : sameStart) same.Join(e, f);
    struct Keyed {
        double t;
        uint32_t crossing;
        uint32_t partner;
    };
    // t along e of crossing k as num / den, den > 0: by the partner's line,
    // or for a touch by the touched point's projection.
    const auto parameter = [&](const OverlayEdge& e, uint32_t k, Wide& num, Wide& den) {
        const OverlayCrossing& c = crossings[k];
        if (!c.touch) {
            OverlayParameter(e, edges[c.e == static_cast<uint32_t>(&e - edges.data()) ? c.f : c.e], num, den);
            return;
        }
        num = Wide{int64_t{c.at.x} - e.p.x} * e.rx + Wide{int64_t{c.at.y} - e.p.y} * e.ry;
        den = Wide{e.rx} * e.rx + Wide{e.ry} * e.ry;
    };
    std::vector<Keyed> keyed;
    for (uint32_t i = 0; i < n; ++i) {
        if ((i & 1023) == 0) PathPollAbort();
        const OverlayEdge& e = edges[i];
        keyed.clear();
        for (uint32_t k = start[i]; k < start[i + 1]; ++k) {
            const OverlayCrossing& c = crossings[along[k]];
            const uint32_t partner = c.e == i ? c.f : c.e;
            Wide num, den;
            parameter(e, along[k], num, den);
            keyed.push_back(Keyed{static_cast<double>(num) / static_cast<double>(den), along[k], partner});
        }
        // Parameters a millionth of a millionth apart or closer (the
        // doubles' error is far below that) are compared exactly.
        const auto exact = [&](const Keyed& x, const Keyed& y) {
            Wide nx, dx, ny, dy;
            parameter(e, x.crossing, nx, dx);
            parameter(e, y.crossing, ny, dy);
            return OverlayCompareProducts(nx, dy, ny, dx);
        };
        std::sort(keyed.begin(), keyed.end(), [&](const Keyed& x, const Keyed& y) {
            if (std::fabs(x.t - y.t) > 1e-12) return x.t < y.t;
            const int c = exact(x, y);
            return c != 0 ? c < 0 : x.crossing < y.crossing;
        });
        for (size_t k = 1; k < keyed.size(); ++k) {
            if (std::fabs(keyed[k].t - keyed[k - 1].t) <= 1e-12 && exact(keyed[k], keyed[k - 1]) == 0)
                same.Join(static_cast<uint32_t>(n + keyed[k].crossing), static_cast<uint32_t>(n + keyed[k - 1].crossing));
        }
        for (size_t k = 0; k < keyed.size(); ++k) along[start[i] + k] = keyed[k].crossing;
    }
    // Vertices numbered densely.
    std::vector<uint32_t> id(n + nc);
    points.clear();
    points.reserve(n + nc);
    for (uint32_t v = 0; v < n + nc; ++v) {
        const uint32_t root = same.Find(v);
        if (root == v) {
            id[v] = static_cast<uint32_t>(points.size());
            points.push_back(v < n ? edges[v].p : crossings[v - n].at);
        } else {
            id[v] = id[root];
        }
    }
    edgeFirstVertex.resize(n);
    for (uint32_t i = 0; i < n; ++i) edgeFirstVertex[i] = id[i];
    pieceFrom.reserve(n + 2 * nc);
    pieceTo.reserve(n + 2 * nc);
    pieceEdge.reserve(n + 2 * nc);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t at = edgeFirstVertex[i];
        const auto add = [&](uint32_t v) {
            if (v == at) return;
            pieceFrom.push_back(at);
            pieceTo.push_back(v);
            pieceEdge.push_back(i);
            at = v;
        };
        for (uint32_t k = start[i]; k < start[i + 1]; ++k) add(id[n + along[k]]);
        add(edgeFirstVertex[edges[i].nextEdge]);
    }
    return !pieceFrom.empty();
}

// The pieces joined into chains between the vertices of other than one
// piece in and one out (every vertex passes as many pieces in as out, the
// contours being closed). A contour with no such vertex keeps its pieces
// as chains of one.
void Overlay::MakeChains() {
    const size_t pieces = pieceFrom.size();
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint8_t> degree(points.size(), 0);
    for (size_t p = 0; p < pieces; ++p) {
        degree[pieceFrom[p]] = static_cast<uint8_t>(std::min(degree[pieceFrom[p]] + 1, 3));
        degree[pieceTo[p]] = static_cast<uint8_t>(std::min(degree[pieceTo[p]] + 1, 3));
    }
    size_t passing = 0;
    for (const uint8_t d : degree) passing += d == 2 ? 1 : 0;
    chained = 4 * passing >= pieces;
    if (!chained) {
        chainFrom.swap(pieceFrom);
        chainTo.swap(pieceTo);
        chainFirstEdge.swap(pieceEdge);
        return;
    }
    std::vector<uint32_t> outPiece(points.size(), kNone);
    for (size_t p = 0; p < pieces; ++p) outPiece[pieceFrom[p]] = static_cast<uint32_t>(p);
    pieceChain.assign(pieces, kNone);
    piecePos.assign(pieces, 0);
    chainFrom.clear();
    chainTo.clear();
    chainFirstEdge.clear();
    chainLastEdge.clear();
    chainPoints.clear();
    chainPointStart.clear();
    chainArea.clear();
    chainPoints.reserve(pieces + points.size());
    const auto build = [&](uint32_t p, bool single) {
        const uint32_t c = static_cast<uint32_t>(chainFrom.size());
        chainFrom.push_back(pieceFrom[p]);
        chainFirstEdge.push_back(pieceEdge[p]);
        chainPointStart.push_back(static_cast<uint32_t>(chainPoints.size()));
        chainPoints.push_back(pieceFrom[p]);
        Wide area = 0;
        uint32_t pos = 0;
        while (true) {
            pieceChain[p] = c;
            piecePos[p] = pos++;
            const FixedPoint& a = points[pieceFrom[p]];
            const FixedPoint& b = points[pieceTo[p]];
            area += Wide{a.x} * b.y - Wide{b.x} * a.y;
            const uint32_t v = pieceTo[p];
            chainPoints.push_back(v);
            if (single || degree[v] != 2 || pieceChain[outPiece[v]] != kNone) break;
            p = outPiece[v];
        }
        chainTo.push_back(pieceTo[p]);
        chainLastEdge.push_back(pieceEdge[p]);
        chainArea.push_back(area);
    };
    for (uint32_t p = 0; p < pieces; ++p) {
        if (pieceChain[p] == kNone && degree[pieceFrom[p]] != 2) build(p, false);
    }
    for (uint32_t p = 0; p < pieces; ++p) {
        if (pieceChain[p] == kNone) build(p, true);
    }
    chainPointStart.push_back(static_cast<uint32_t>(chainPoints.size()));
}

// The ways out of each vertex in counterclockwise order of the input edges'
// directions; two ways out in one direction overlap, which this pass does
// not resolve.
bool Overlay::MakeRotations() {
    const size_t halves = 2 * chainFrom.size();
    outStart.assign(points.size() + 1, 0);
    for (uint32_t h = 0; h < halves; ++h) ++outStart[Origin(h) + 1];
    for (size_t v = 0; v < points.size(); ++v) outStart[v + 1] += outStart[v];
    outList.resize(halves);
    {
        std::vector<uint32_t> fill(outStart.begin(), outStart.end() - 1);
        for (uint32_t h = 0; h < halves; ++h) outList[fill[Origin(h)]++] = h;
    }
    cw.resize(halves);
    ccw.resize(halves);
    for (size_t v = 0; v < points.size(); ++v) {
        const auto b = outList.begin() + outStart[v];
        const auto e = outList.begin() + outStart[v + 1];
        const size_t deg = static_cast<size_t>(e - b);
        if (deg == 0) continue;
        if (deg == 4 && OrderCrossing(&*b)) {
            // Two edges crossing: their four ways out alternate, in the
            // order the turn from one edge to the other gives.
        } else if (deg > 2) {
            std::sort(b, e, [&](uint32_t x, uint32_t y) { return OverlayDirectionBefore(DirX(x), DirY(x), DirX(y), DirY(y)); });
        } else if (deg == 2 && OverlayDirectionBefore(DirX(b[1]), DirY(b[1]), DirX(b[0]), DirY(b[0]))) {
            std::swap(b[0], b[1]);
        }
        for (size_t k = 0; k < deg; ++k) {
            const uint32_t h = b[k];
            const uint32_t after = b[(k + 1) % deg];
            if (deg > 1 && OverlayCross(DirX(h), DirY(h), DirX(after), DirY(after)) == 0 &&
                OverlayHalf(DirX(h), DirY(h)) == OverlayHalf(DirX(after), DirY(after)))
                return false;
            ccw[h] = after;
            cw[after] = h;
        }
    }
    return true;
}

PHandle* Overlay::Run(PHandle* a, PHandle* b) {
    evenOdd[0] = a && !a->nonZeroWinding;
    evenOdd[1] = b && !b->nonZeroWinding;
    edges.reserve(static_cast<size_t>((a ? PHandleCountNodes(a) : 0) + (b ? PHandleCountNodes(b) : 0)));
    if (!Gather(a, 0) || !Gather(b, 1) || edges.empty()) return nullptr;
    if (!FindCrossings()) return nullptr;
    {
        // Contours that cross nothing of one another fall into parts apart,
        // which the pass leaves to the general engine (see below): told
        // before the map is made.
        OverlayUnion joined(contours);
        uint32_t groups = contours;
        const auto join = [&](uint32_t e, uint32_t f) {
            const uint32_t x = joined.Find(edges[e].contour);
            const uint32_t y = joined.Find(edges[f].contour);
            if (x != y) {
                joined.Join(x, y);
                --groups;
            }
        };
        for (const OverlayCrossing& c : crossings) join(c.e, c.f);
        for (const auto& [e, f] : sameStart) join(e, f);
        if (groups != 1) return nullptr;
    }
    if (!MakePieces()) return nullptr;
    MakeChains();
    if (!MakeRotations()) return nullptr;
    PathPollAbort();
    const uint32_t pieces = static_cast<uint32_t>(chainFrom.size());
    const uint32_t halves = 2 * pieces;
    // The pieces' half-edges, in whose order faces are numbered and walks
    // started (so that the result is the one the pieces themselves give).
    const uint32_t pieceHalves = chained ? static_cast<uint32_t>(2 * pieceFrom.size()) : halves;

    // Faces: each half-edge has its face on the left.
    constexpr uint32_t kNone = UINT32_MAX;
    face.assign(halves, kNone);
    for (uint32_t ph = 0; ph < pieceHalves; ++ph) {
        const uint32_t h0 = ChainHalf(ph);
        if (face[h0] != kNone) continue;
        const uint32_t f = static_cast<uint32_t>(faceFirst.size());
        faceFirst.push_back(h0);
        Wide area = 0;
        uint32_t h = h0;
        do {
            face[h] = f;
            area += HalfArea(h);
            h = Next(h);
        } while (h != h0 && face[h] == kNone);
        if (h != h0) return nullptr;
        faceArea.push_back(area);
    }
    const uint32_t faces = static_cast<uint32_t>(faceFirst.size());

    // The map must be one connected sphere: every face reached from the
    // outer face below, and V - E + F = 2 (parts apart would give one
    // outer face each, and 2 for each part).
    int64_t vertices = 0;
    for (size_t v = 0; v < points.size(); ++v) vertices += outStart[v + 1] > outStart[v] ? 1 : 0;
    if (vertices - int64_t{pieces} + int64_t{faces} != 2) return nullptr;
    // The outer face runs clockwise round all of it: the least area.
    uint32_t outer = 0;
    for (uint32_t f = 1; f < faces; ++f) {
        if (faceArea[f] < faceArea[outer]) outer = f;
    }
    if (faceArea[outer] >= 0) return nullptr;

    // Windings: each operand's winding rises by one across its edge from
    // left to right (a clockwise contour winds +1 round its inside), from
    // nothing in the outer face; a face reached with two windings ends the
    // pass.
    std::vector<int32_t> wind(2 * size_t{faces}, 0);
    std::vector<uint8_t> reached(faces, 0);
    std::vector<uint32_t> queue;
    queue.reserve(faces);
    {
        reached[outer] = 1;
        queue.push_back(outer);
        for (size_t qi = 0; qi < queue.size(); ++qi) {
            const uint32_t f = queue[qi];
            uint32_t h = faceFirst[f];
            do {
                const uint32_t g = face[h ^ 1u];
                const uint8_t op = edges[EdgeAt(h)].operand;
                int32_t w[2] = {wind[2 * f], wind[2 * f + 1]};
                w[op] += (h & 1) ? -1 : 1;
                if (!reached[g]) {
                    reached[g] = 1;
                    wind[2 * g] = w[0];
                    wind[2 * g + 1] = w[1];
                    queue.push_back(g);
                } else if (wind[2 * g] != w[0] || wind[2 * g + 1] != w[1]) {
                    return nullptr;
                }
                h = Next(h);
            } while (h != faceFirst[f]);
        }
    }
    // Parts apart from one another would need the face of one part that
    // holds another found (a point location): the general engine does it.
    if (queue.size() != faces) return nullptr;

    // Which faces the operation keeps.
    std::vector<uint8_t> filled(faces, 0);
    for (uint32_t f = 0; f < faces; ++f) {
        const int32_t wa = wind[2 * f];
        const int32_t wb = wind[2 * f + 1];
        const int inA = evenOdd[0] ? (wa & 1) : (wa != 0);
        const int inB = evenOdd[1] ? (wb & 1) : (wb != 0);
        const int32_t sum = (reverseFirst ? -inA : inA) + inB;
        filled[f] = FillMode(static_cast<int16_t>(sum), mode) ? 1 : 0;
    }
    // A kept piece is walked with the kept face on its right, so along the
    // half-edge whose own face (on its left) is dropped.
    std::vector<uint8_t> keptHalf(halves, 0);
    OverlayUnion regions(faces);
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint32_t l = face[2 * i];
        const uint32_t r = face[2 * i + 1];
        if (filled[l] == filled[r]) {
            if (filled[l]) regions.Join(l, r);
            continue;
        }
        keptHalf[filled[r] ? 2 * i : 2 * i + 1] = 1;
    }

    // The walks: touch rule 0 keeps the dropped area on the left through
    // every vertex (filled lobes meeting at a point make one outline), touch
    // rule 1 the kept area on the right (each filled face its own contours).
    struct Walk {
        uint32_t from = 0;  // into contourPoints
        uint32_t count = 0;
        uint32_t region = 0;
        bool outline = false;
        Wide area = 0;  // twice the counterclockwise area of its rounded points
    };
    std::vector<Walk> walks;
    std::vector<uint32_t> contourPoints;
    contourPoints.reserve(chainPoints.size());
    std::vector<uint8_t> used(halves, 0);
    // Under touch rule 0, a vertex of four kept pieces (the kept area in
    // two opposite corners) is passed as a sweep along y (Clipper's) passes
    // it: when the kept corners are the one between the two edges just
    // below the point and the one between them just above, those are one
    // contour running through it (as rule 0 everywhere); when they lie
    // left and right of the two edges they stay two contours touching there
    // (as rule 1). Worked out once per vertex, when a walk first meets it.
    constexpr int8_t kRuleUnknown = -1;
    std::vector<int8_t> vertexRule(touchRule == 0 ? points.size() : 0, kRuleUnknown);
    const auto ruleAt = [&](uint32_t v) -> int {
        if (touchRule != 0) return touchRule;
        int8_t& rule = vertexRule[v];
        if (rule != kRuleUnknown) return rule;
        rule = 0;
        if (outStart[v + 1] - outStart[v] != 4) return rule;
        const uint32_t* ways = &outList[outStart[v]];
        for (int k = 0; k < 4; ++k)
            if (!keptHalf[ways[k]] && !keptHalf[ways[k] ^ 1u]) return rule;
        for (int k = 0; k < 4; ++k) {
            // The corner between the two ways that run downwards (the
            // corner counterclockwise from ways[k] when ways[k] and the
            // next both do) is the one a line across y just below the
            // point meets between the two edges.
            const uint32_t u = ways[k];
            const uint32_t w = ways[(k + 1) % 4];
            if (DirY(u) < 0 && DirY(w) < 0) {
                rule = filled[face[u]] ? 0 : 1;
                break;
            }
        }
        return rule;
    };
    for (uint32_t ph = 0; ph < pieceHalves; ++ph) {
        const uint32_t h0 = ChainHalf(ph);
        if (!keptHalf[h0] || used[h0]) continue;
        Walk walk;
        walk.from = static_cast<uint32_t>(contourPoints.size());
        Wide area = 0;
        // The walk starts at the piece ph, perhaps inside its chain, and
        // ends with the chain's part before it.
        const uint32_t startAt = PlaceAlong(ph);
        uint32_t h = h0;
        bool first = true;
        do {
            used[h] = 1;
            AppendOrigins(h, first ? startAt : 0, ChainLength(h >> 1), contourPoints);
            first = false;
            area += HalfArea(h);
            const uint32_t back = h ^ 1u;
            const int rule = ruleAt(Origin(back));
            uint32_t g = back;
            do {
                g = rule == 0 ? cw[g] : ccw[g];
            } while (!keptHalf[g] && g != back);
            if (g == back) return nullptr;
            regions.Join(face[h ^ 1u], face[g ^ 1u]);
            h = g;
        } while (h != h0 && !used[h]);
        if (h != h0) return nullptr;
        AppendOrigins(h0, 0, startAt, contourPoints);
        walk.count = static_cast<uint32_t>(contourPoints.size()) - walk.from;
        walk.area = area;
        walk.region = h0;  // the region is looked up once every join is made
        walks.push_back(walk);
    }
    // Each region has one outline, the walk round its outside: the one of
    // least counterclockwise area (clockwise with y upwards is an outline),
    // found by area because rounding to the grid can turn slivers of a few
    // raw units round. Its other walks are its holes. A walk whose rounded
    // points enclose nothing in the sense it should (a sliver thinner than
    // a raw unit) is left out: it holds no area.
    std::vector<uint32_t> outlineOf(faces, kNone);
    for (size_t k = 0; k < walks.size(); ++k) {
        walks[k].region = regions.Find(face[walks[k].region ^ 1u]);
        uint32_t& o = outlineOf[walks[k].region];
        if (o == kNone || walks[k].area < walks[o].area) o = static_cast<uint32_t>(k);
    }
    int32_t groups = 0;
    std::vector<int32_t> groupOf(walks.size(), 0);
    std::vector<uint8_t> keep(walks.size(), 0);
    for (size_t k = 0; k < walks.size(); ++k) {
        if (outlineOf[walks[k].region] != k) continue;
        walks[k].outline = true;
        if (walks[k].area < 0) {
            keep[k] = 1;
            groupOf[k] = ++groups;
        }
    }
    for (size_t k = 0; k < walks.size(); ++k) {
        if (walks[k].outline) continue;
        const uint32_t o = outlineOf[walks[k].region];
        // Holes in a region whose outline rounded to nothing: not a sliver.
        if (!keep[o]) return nullptr;
        groupOf[k] = groupOf[o];
        keep[k] = walks[k].area > 0 ? 1 : 0;
    }

    // The result, listed by ascending group, each outline before its holes.
    std::vector<uint32_t> listed;
    for (uint32_t k = 0; k < walks.size(); ++k) {
        if (keep[k]) listed.push_back(k);
    }
    std::stable_sort(listed.begin(), listed.end(), [&](uint32_t x, uint32_t y) {
        if (groupOf[x] != groupOf[y]) return groupOf[x] < groupOf[y];
        return walks[x].outline && !walks[y].outline;
    });
    PHandle* result = PHandleNew();
    // The walks' points are the map's own, distinct and on the raw grid:
    // appended without the clean-up, which would drop every point within
    // the path tolerance of the one before (crossing-rich input has
    // thousands such) and cut the area off by a few millionths.
    struct CleanupOff {
        bool was = PathState().cleanupEnabled;
        CleanupOff() { PathState().cleanupEnabled = false; }
        ~CleanupOff() { PathState().cleanupEnabled = was; }
        CleanupOff(const CleanupOff&) = delete;
        CleanupOff& operator=(const CleanupOff&) = delete;
    } cleanupOff;
    std::vector<PContour*> made;
    made.reserve(walks.size());
    std::vector<uint8_t> groupDropped(static_cast<size_t>(groups) + 1, 0);
    std::vector<CubicSegment> run;
    for (const uint32_t k : listed) {
        const Walk& w = walks[k];
        if (groupDropped[static_cast<size_t>(groupOf[k])]) continue;
        const PContour* before = result->contours;
        const FixedPoint& start = points[contourPoints[w.from]];
        PHandleMoveTo(result, start.x, start.y);
        // Straight segments in the stored form (both control points at the
        // end), appended in one run; the run starts each at the current
        // point.
        run.clear();
        for (uint32_t m = 1; m <= w.count; ++m) {
            const FixedPoint& p = points[contourPoints[w.from + (m % w.count)]];
            run.push_back(CubicSegment{p, p, p, p});
        }
        PHandleCurveToRun(result, run.data(), run.size());
        PHandleClosePath(result);
        PContour* c = result->contours;
        if (c == before || !c) {
            if (w.outline) groupDropped[static_cast<size_t>(groupOf[k])] = 1;
            continue;
        }
        // A contour stored other than as walked (which the append without
        // its clean-up should not make) is left out, with the holes of an
        // outline left out so.
        if (!OverlayStoredAsWalked(c, w.outline)) {
            result->contours = c->next;
            --result->contourCount;
            ContourFree(c);
            if (w.outline) groupDropped[static_cast<size_t>(groupOf[k])] = 1;
            continue;
        }
        c->group = groupOf[k];
        made.push_back(c);
    }
    PContour* head = nullptr;
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        (*it)->next = head;
        head = *it;
    }
    result->contours = head;
    result->overlapFree = 1;
    return result;
}

}  // namespace

PHandle* OverlayStraightOperands(PHandle* a, PHandle* b, int mode, int touchRule, bool reverseFirst) {
    Overlay overlay;
    overlay.mode = mode;
    overlay.touchRule = touchRule;
    overlay.reverseFirst = reverseFirst;
    return overlay.Run(a, b);
}

}  // namespace iw::boolean_engine
