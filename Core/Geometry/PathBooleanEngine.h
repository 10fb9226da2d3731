#pragma once
// The boolean engine's own records and the helpers its pieces share (see
// PathBoolean.h for the contract, README.md for how the engine's files are
// cut). Private to Core/Geometry and its tests.
//
// An arrangement is a root holding circular lists of loops, each a circular
// list of edges; edges that end at one vertex form a vertex ring. The
// helpers here are called per edge or per pair in the inner loops of the
// split, the join and the classification, so they stay inline.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/ContainTree.h"
#include "Core/Object/MemoryPrefault.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathState.h"
#include "Core/Geometry/Segment.h"
#include "Core/Geometry/Winding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace iw {

namespace boolean_engine {
struct ArrangementPieceIndex;
}  // namespace boolean_engine

struct ArrangementLoop;
struct ArrangementBuiltEdge;

// The windings beside an edge, written only where they are counted and
// read only after that (Engine::CountThroughRing): a new edge leaves them
// unset rather than clearing them.
struct ArrangementCountedSides {
    ArrangementCountedSides() {}
    int16_t right;
    int16_t left;
};

// Edges are made in the hundreds of thousands and each is written when it
// is made: what only the crossing search needs of a built edge lives in an
// ArrangementBuiltEdge record, made for the few built edges that change.
struct ArrangementEdge {
    FixedRect box;
    CubicSegment seg;
    ArrangementEdge* next = nullptr;
    ArrangementEdge* prev = nullptr;
    ArrangementEdge* vertexRing = nullptr;  // edges ending at the same vertex
    ArrangementLoop* loop = nullptr;
    // While splitting (set when the crossing search starts on the loop):
    // the position in the loop as built of the built edge this one was
    // split from (its own for those), so the pieces of one built edge
    // follow it in the list up to the next built edge, and whether this is
    // the built edge itself. A built edge's reach covers the boxes of all
    // its pieces (see ArrangementSplit).
    uint32_t builtAt : 31 = 0;
    uint32_t isBuilt : 1 = 0;
    // While splitting: the position in its built edge's piece index (see
    // ArrangementPieceIndex) of the piece whose run this one belongs to, and
    // whether that is this one (as for the pieces the index holds); a piece
    // split off later joins the run of the piece it was split from (it
    // follows it in the list). While classifying, once the side-count
    // guard's second grid is made in blocks: the edge's position in the
    // listed edges (see ChainGuard::BuildSegmentCells).
    uint32_t runAt : 31 = 0;
    uint32_t runHead : 1 = 1;
    // While the traced contours are selected: how many kept contours use
    // this edge, counted up to 2 (only "exactly one" is asked), so that the
    // edge keeps to 96 bytes.
    uint8_t uses : 2 = 0;
    // While splitting: the edge changed since the last pass paired it (a
    // vertex moved it, or, in a pass after the first, it was split), so
    // that the next pass pairs it again (see ArrangementResplitMoved).
    uint8_t moved : 1 = 0;
    // 1, 2: the face on that side was traced; 4: removed; 8, 16, 32: the
    // side count taken when the edge was classified (Engine::kCounted); 64:
    // not as built (kReshaped); 128: the winding index holds it otherwise
    // (ChainGuard::kNotStored).
    uint8_t flags = 0;
    bool collapsed = false;
    bool idle = false;
    // While classifying: the windings on the edge's right and on its left
    // where they were counted for the edge itself (Engine::SeparatesCounted).
    ArrangementCountedSides counted{};
};
// Large inputs make millions of edges, walked again and again: a larger
// edge costs time in cache misses, not only memory.
static_assert(sizeof(void*) != 8 || sizeof(ArrangementEdge) <= 96, "an edge is to keep to 96 bytes");

// The line through the ends of a built edge as built (unit normal nx, ny
// and offset c), and whether all its pieces lie within kReachMargin of it,
// checked whenever a piece changes: the crossing search skips the edges of
// other loops that meet the built edge's reach but come nowhere near that
// line (the reach of a long slanting edge is a large box).
struct ArrangementBuiltLine {
    bool holds = false;
    double nx = 0;
    double ny = 0;
    double c = 0;
};

// What the crossing search keeps of a built edge once it was split or one
// of its ends moved (or its line is in the loop's band grid). A built edge
// without one stands as built: one piece, its reach its box widened by
// kReachMargin, its line that of its ends.
struct ArrangementBuiltEdge {
    FixedRect reach;
    FixedRect builtReach;  // the reach as built
    // The line, made from builtFrom and builtTo when first wanted where the
    // built edge was straight (see RecordLine).
    ArrangementBuiltLine line;
    bool lineMade = true;
    FixedPoint builtFrom;
    FixedPoint builtTo;
    // The index of the built edge's pieces (see ArrangementPieceIndex),
    // made when first searched and made again once the pieces added since
    // outnumber twice those it holds.
    boolean_engine::ArrangementPieceIndex* pieces = nullptr;
    bool piecesChanged = false;
    int32_t pieceCount = 1;  // the built edge's pieces, itself included
    // A built edge whose line the loop's band grid holds (see
    // ArrangementBandGrid): the grid finds it for boxes near that line, as
    // long as its line holds and its reach stays within bandLimit.
    bool banded = false;
    FixedRect bandLimit;
};

// While splitting: the records of one loop's built edges by position (null
// for those that stand as built), made in blocks, each twice the last up to
// kMaxBlock (a resolve can split thousands of small loops that need a few
// records each).
struct ArrangementBuiltRecords {
    static constexpr size_t kFirstBlock = 4;
    static constexpr size_t kMaxBlock = 256;
    std::vector<ArrangementBuiltEdge*> of;
    ArrangementEdge* const* built = nullptr;  // the built edges by position
    std::vector<PrefaultedArray<ArrangementBuiltEdge>> blocks;
    size_t lastBlock = 0;  // the size of the last block
    size_t usedInLast = 0;
    // The positions of the built edges whose leaves in the loop's crossing
    // index grew since the search last listed (see GrowCover), up to
    // kMaxGrown; more than that, and the search lists again.
    static constexpr size_t kMaxGrown = 32;
    uint32_t grown[kMaxGrown];
    size_t grownCount = 0;
    bool grownOverflow = false;

    void ClearGrown() {
        grownCount = 0;
        grownOverflow = false;
    }
};

struct ArrangementLoop {
    FixedRect box;
    ArrangementEdge* first = nullptr;
    bool reachGrew = false;  // a piece left its built edge's reach
    ArrangementLoop* next = nullptr;
    ArrangementLoop* prev = nullptr;
    ArrangementBuiltRecords* records = nullptr;  // while splitting
    // While splitting: the trees of the loop's crossing index (see
    // ArrangementReachIndex), whose leaves grow in place as built edges
    // move and split, and whether one grew since the search last looked.
    FixedRect* coverTree = nullptr;
    FixedRect* looseTree = nullptr;
    size_t coverLeaves = 0;
    bool coverGrew = false;
    // While the loop is paired with itself along its list (see
    // NeighbourPass): the box that the pieces of each built edge must stay
    // within, by position, and whether a piece left it.
    const FixedRect* walkBounds = nullptr;
    bool walkLeft = false;
    bool unlinkChanged = false;  // once split: a round of unlinking changed the loop (see ArrangementSplit)
};

struct ArrangementRoot {
    FixedRect box;
    ArrangementLoop* first = nullptr;
};

}  // namespace iw

namespace iw::boolean_engine {

constexpr Fixed kBooleanTol = kPathTolerance;
constexpr uint8_t kSide1 = 1;
constexpr uint8_t kSide2 = 2;
constexpr uint8_t kRemoved = 4;
// The edge is not as built: the split cut it or moved one of its ends (see
// ChainGuard).
constexpr uint8_t kReshaped = 64;
// Repeats of one edge pair while it keeps splitting; crossings of two cubic
// pieces are few, so this only stops degenerate (overlapping) input.
constexpr int kMaxPairSplits = 16;
// Built edges split into more pieces than this are searched through an
// index of their pieces' boxes; shorter runs are walked.
constexpr int32_t kPieceWalkLimit = 24;


inline bool Removed(const ArrangementEdge* e) { return (e->flags & kRemoved) != 0; }

inline FixedRect Union(const FixedRect& a, const FixedRect& b) {
    return FixedRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

inline FixedPoint Shifted(const FixedPoint& p, int64_t dx, int64_t dy) {
    return FixedPoint{static_cast<Fixed>(p.x + dx), static_cast<Fixed>(p.y + dy)};
}

// Visits a circular list once; f may unlink the item it is given.
template <typename T, typename F>
inline void ForEachCircular(T* first, F&& f) {
    if (!first) return;
    T* item = first;
    do {
        T* next = item->next;
        f(item);
        item = next;
    } while (item != first);
}

template <typename F>
inline void ForEachEdge(ArrangementLoop* loop, F&& f) {
    ForEachCircular(loop->first, f);
}

template <typename F>
inline void ForEachLoop(ArrangementRoot* root, F&& f) {
    ForEachCircular(root->first, f);
}

inline bool SameRing(ArrangementEdge* a, ArrangementEdge* b) {
    ArrangementEdge* e = a;
    do {
        if (e == b) return true;
        e = e->vertexRing;
    } while (e != a);
    return false;
}

inline void MergeRings(ArrangementEdge* a, ArrangementEdge* b) {
    if (!a || !b || SameRing(a, b)) return;
    std::swap(a->vertexRing, b->vertexRing);
}

inline bool RingAlone(const ArrangementEdge* e) { return e->vertexRing == e; }

inline ArrangementEdge* RingPredecessor(ArrangementEdge* e) {
    ArrangementEdge* p = e;
    while (p->vertexRing != e) p = p->vertexRing;
    return p;
}

// Takes e out of its ring; e is left alone in its own.
inline void RingRemove(ArrangementEdge* e) {
    if (RingAlone(e)) return;
    RingPredecessor(e)->vertexRing = e->vertexRing;
    e->vertexRing = e;
}

// Puts replacement in e's place in e's ring; e is left alone.
inline void RingReplace(ArrangementEdge* e, ArrangementEdge* replacement) {
    if (RingAlone(e)) {
        replacement->vertexRing = replacement;
        return;
    }
    RingPredecessor(e)->vertexRing = replacement;
    replacement->vertexRing = e->vertexRing;
    e->vertexRing = e;
}

// A box as four lanes that a union takes the least of: x0, y0, ~x1, ~y1
// (~v orders against v, so the least ~x1 is that of the greatest x1).
using BoxLanes = int32_t __attribute__((vector_size(16)));
// The same lanes unsigned, for sums that wrap.
using BoxBits = uint32_t __attribute__((vector_size(16)));

inline BoxLanes LanesOf(const FixedRect& box) {
    BoxLanes v;
    std::memcpy(&v, &box, sizeof v);
    return v ^ BoxLanes{0, 0, -1, -1};
}

// The box of lanes (LanesOf undone).
inline FixedRect RectOfLanes(const BoxLanes& lanes) {
    const BoxLanes v = lanes ^ BoxLanes{0, 0, -1, -1};
    FixedRect box;
    std::memcpy(static_cast<void*>(&box), &v, sizeof box);
    return box;
}

// Every field is written once, rather than cleared first: edges are made
// in the hundreds of thousands. The points are read where they lie (a
// contour's nodes, an array of segments) and compared as whole words.
// An edge made in block along p0, c1, c2, p3, not yet counted live.
[[gnu::always_inline]] inline ArrangementEdge* MakeEdgeIn(void* block, const FixedPoint& p0, const FixedPoint& c1,
                                                          const FixedPoint& c2, const FixedPoint& p3,
                                                          ArrangementLoop* loop) {
    // A straight edge as stored (both control points at the end, as most
    // are) has the box of its ends, which is its hull box.
    const bool straight = PointsEqual(c1, p3) & PointsEqual(c2, p3);
    FixedRect box{std::min(p0.x, p3.x), std::min(p0.y, p3.y), std::max(p0.x, p3.x), std::max(p0.y, p3.y)};
    if (!straight) [[unlikely]] box = SegmentHullBox(CubicSegment{p0, c1, c2, p3});
    ArrangementEdge* e = new (block) ArrangementEdge{.box = box, .seg = {p0, c1, c2, p3}, .loop = loop};
    e->vertexRing = e;
    return e;
}

inline ArrangementEdge* MakeEdgeIn(void* block, const CubicSegment& seg, ArrangementLoop* loop) {
    return MakeEdgeIn(block, seg.p0, seg.c1, seg.c2, seg.p3, loop);
}

// MakeEdgeIn for the straight segment from ends[0] to ends[1] as stored
// (both control points at the end). The two ends are read as one row of
// four lanes (from.x, from.y, to.x, to.y): the box's lanes (see LanesOf)
// are the least of those lanes and of the ends swapped, and the segment is
// that row and the end twice.
[[gnu::always_inline]] inline ArrangementEdge* MakeStraightEdgeIn(void* block, const FixedPoint* ends, ArrangementLoop* loop) {
    BoxLanes row;
    std::memcpy(&row, ends, sizeof row);
    const BoxLanes flip{0, 0, -1, -1};
    const BoxLanes a = row ^ flip;
    const BoxLanes b = __builtin_shufflevector(row, row, 2, 3, 0, 1) ^ flip;
    const BoxLanes end = __builtin_shufflevector(row, row, 2, 3, 2, 3);
    const BoxLanes lanes = a < b ? a : b;
    struct Rows {
        BoxLanes first;
        BoxLanes second;
    };
    ArrangementEdge* e = new (block) ArrangementEdge{.box = RectOfLanes(lanes), .seg = std::bit_cast<CubicSegment>(Rows{row, end}), .loop = loop};
    e->vertexRing = e;
    return e;
}

inline ArrangementEdge* NewEdgeIn(void* block, const CubicSegment& seg, ArrangementLoop* loop) {
    ArrangementEdge* e = MakeEdgeIn(block, seg, loop);
    ++PathState().liveEdges;
    return e;
}

inline ArrangementEdge* NewEdge(const CubicSegment& seg, ArrangementLoop* loop) {
    return NewEdgeIn(PathPoolAllocRun(sizeof(ArrangementEdge)), seg, loop);
}

// NewEdge for a caller that has the segment's hull box.
inline ArrangementEdge* NewEdgeWithBox(const CubicSegment& seg, const FixedRect& box, ArrangementLoop* loop) {
    ArrangementEdge* e = new (PathPoolAllocRun(sizeof(ArrangementEdge))) ArrangementEdge{.box = box, .seg = seg, .loop = loop};
    e->vertexRing = e;
    ++PathState().liveEdges;
    return e;
}

inline void InsertAfter(ArrangementEdge* at, ArrangementEdge* e) {
    e->prev = at;
    e->next = at->next;
    at->next->prev = e;
    at->next = e;
}

inline bool EdgesCoincide(const ArrangementEdge* a, const ArrangementEdge* b) {
    CubicSegment x = a->seg;
    CubicSegment y = b->seg;
    SegmentToLineForm(x);
    SegmentToLineForm(y);
    return SegmentsCoincide(x, y);
}

// Puts the new edge e at the end of loop's list.
inline void LinkAtEnd(ArrangementLoop* loop, ArrangementEdge* e) {
    if (!loop->first) {
        loop->first = e;
        e->next = e->prev = e;
    } else {
        InsertAfter(loop->first->prev, e);
    }
}

// Appends an edge along seg at the end of loop's list; the loop's box is
// left as it is.
inline ArrangementEdge* LinkNewEdge(ArrangementLoop* loop, const CubicSegment& seg) {
    ArrangementEdge* e = NewEdge(seg, loop);
    LinkAtEnd(loop, e);
    return e;
}

// Appends an edge along seg at the end of loop's list, widening the
// loop's box to hold it.
inline ArrangementEdge* AppendEdge(ArrangementLoop* loop, const CubicSegment& seg) {
    const bool first = !loop->first;
    ArrangementEdge* e = LinkNewEdge(loop, seg);
    loop->box = first ? e->box : Union(loop->box, e->box);
    return e;
}

// Appends loop at the end of root's list of loops (root's box stays as
// it is).
inline void AppendLoop(ArrangementRoot* root, ArrangementLoop* loop) {
    if (!root->first) {
        root->first = loop;
        loop->next = loop->prev = loop;
    } else {
        loop->prev = root->first->prev;
        loop->next = root->first;
        root->first->prev->next = loop;
        root->first->prev = loop;
    }
}

inline bool BoxInside(const FixedRect& inner, const FixedRect& outer) {
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

// Margin of a built edge's reach around its box: pieces stay within the
// hull of the edge they come from, give or take rounding and the snapping
// of ends (3 tolerances a move), so a reach rarely has to grow.
constexpr int64_t kReachMargin = 16 * int64_t{kPathTolerance};

inline FixedRect Widened(const FixedRect& r, int64_t d) {
    if (d >= 0) {
        // Low sides only fall and high sides only rise.
        const auto low = [](int64_t v) { return static_cast<Fixed>(std::max<int64_t>(v, INT32_MIN)); };
        const auto high = [](int64_t v) { return static_cast<Fixed>(std::min<int64_t>(v, INT32_MAX)); };
        return FixedRect{low(r.x0 - d), low(r.y0 - d), high(r.x1 + d), high(r.y1 + d)};
    }
    const auto clamp = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return FixedRect{clamp(r.x0 - d), clamp(r.y0 - d), clamp(r.x1 + d), clamp(r.y1 + d)};
}

// Set by the tests: the split searches the plain way (the vertex join scans
// every end of its window; the crossing search lists the reaches near q's
// box widened from the tree of reaches and pairs every one near a line;
// every pair goes to SegmentIntersect and both end tests whole; a built
// edge's line is made with its record; every piece of a built edge is
// walked), the reference that its shortcuts are checked against.
inline bool gArrangementPlainSearch = false;

// How many loops' pairings with themselves were found to change nothing and
// skipped (see SelfPassChangesNothing); read by the tests.
inline int64_t gSelfPassesSkipped = 0;

// How many were walked along the list (see NeighbourPass), and how many of
// those handed over to the search; read by the tests. Set by the tests: the
// margin of the walk's bounds, 0 for its own.
inline PathSelfWalks gSelfPassesWalked;
inline int64_t gSelfWalkMargin = 0;

// The edges MoveVertex has moved (each edge of a moved vertex's ring
// counts once) since the split began counting; the split bounds it (see
// SplitLimits::moveBudget).
inline int64_t gVertexMoves = 0;
// Set while a pass after the first splits: pieces split off then are
// marked moved as well (see ArrangementResplitMoved).
inline bool gMarkSplitPieces = false;
// Set by the tests: later passes pair the whole arrangement again (see
// PathBooleanSetWholeRepassForTesting); and the marked edges the later
// passes took up, read by the tests.
inline bool gWholeRepass = false;
inline int64_t gRepassedEdges = 0;
// The split's bound on them: kMoveBudgetBase and kMoveBudgetPerEdge for
// each edge of the input.
inline constexpr int64_t kMoveBudgetBase = 4096;
inline constexpr int64_t kMoveBudgetPerEdge = 1024;

// Set by the tests: the split's starting work and cap of apart pairs kept,
// 0 for the split's own (see PathBooleanSetSplitWorkForTesting).
inline int64_t gSplitStartWork = 0;
inline size_t gSplitApartKept = 0;

// Calls leaf(i) for each leaf i >= from of a tree of box unions (node k
// holds the union of nodes 2k and 2k + 1, leaf i sits at node size + i)
// whose box overlaps box, in ascending order, until leaf answers false.
// The subtrees that hold the leaves from on, left to right, are the leaf of
// from (or the largest subtree that starts with it) and the right siblings
// on the way up from it: each is searched down, without descending from
// the root to from first. Most subtrees on the way
// up miss box, so each is tested before anything is stacked. Leaves past
// the boxes given hold an empty box (lowest corner above the highest),
// which only a box spanning the whole plane overlaps: callers pass over
// those.
template <typename F>
void ForEachTreeLeafFrom(const FixedRect* tree, size_t size, size_t from, const FixedRect& box, F&& leaf) {
    size_t pending[64];
    // Where from's leaf is the first leaf of larger subtrees, the largest
    // of them holds the leaves from on that the climb would reach through
    // those subtrees' right children: it is searched down at once (the
    // whole tree from the root where from is 0), and a box that misses it
    // skips them all with one test.
    for (size_t k = (size + from) >> std::countr_zero(size + from);;) {
        if (BoxesOverlap(tree[k], box)) {
            // Down the left child where it overlaps, the right one stacked
            // when it does too: a node is stacked only when both children
            // are to be searched.
            size_t depth = 0;
            for (size_t m = k;;) {
                if (m >= size) {
                    if (!leaf(m - size)) return;
                } else {
                    const bool left = BoxesOverlap(tree[2 * m], box);
                    const bool right = BoxesOverlap(tree[2 * m + 1], box);
                    if (left) {
                        if (right) pending[depth++] = 2 * m + 1;
                        m = 2 * m;
                        continue;
                    }
                    if (right) {
                        m = 2 * m + 1;
                        continue;
                    }
                }
                if (depth == 0) break;
                m = pending[--depth];
            }
        }
        // Up past the right children, then over to the next subtree.
        k >>= std::countr_one(k);
        if (k == 0) break;
        ++k;
    }
}

// The edges of an arrangement in list order, loop after loop (the loops
// without edges left out). The passes over every edge read this array
// rather than following the lists: the split leaves a loop's edges
// scattered in memory, and the loads of an array's edges, unlike those of a
// list's, do not wait on one another.
struct ListedEdges {
    std::vector<ArrangementEdge*> all;
    std::vector<size_t> loopEnds;  // loop i's edges are [loopEnds[i - 1], loopEnds[i])

    void List(ArrangementRoot* root) {
        all.clear();
        loopEnds.clear();
        all.reserve(static_cast<size_t>(std::max(PathState().liveEdges, 0)));
        ForEachLoop(root, [&](ArrangementLoop* l) {
            if (!l->first) return;
            ForEachEdge(l, [&](ArrangementEdge* e) { all.push_back(e); });
            loopEnds.push_back(all.size());
        });
    }
    size_t Loops() const { return loopEnds.size(); }
    ArrangementEdge* const* Begin(size_t loop) const { return all.data() + (loop == 0 ? 0 : loopEnds[loop - 1]); }
    ArrangementEdge* const* End(size_t loop) const { return all.data() + loopEnds[loop]; }
};


// Builds the arrangement of ph's closed contours (PathBooleanArrangement.cpp).
ArrangementRoot* ArrangementBuild(PHandle* ph, bool splitLoops);
// The arrangement of the closed contours PHandleConcat(a, b) would hold;
// null when none would be closed.
ArrangementRoot* ArrangementBuildPair(PHandle* a, PHandle* b);
// ArrangementFree with the edges as listed.
void ArrangementFreeListed(const ListedEdges& edges);

// Splits every pair of edges at their crossings, joins near vertices and
// unlinks collapsed edges (PathBooleanSplit.cpp).
void ArrangementSplit(ArrangementRoot* root, bool selfCrossings);
// A pass after ArrangementSplit: pairs the edges marked moved since the
// last pass (and the pieces split off them) with every edge whose box
// meets theirs, then joins and unlinks as ArrangementSplit does. False
// when no edge was marked (nothing to do).
bool ArrangementResplitMoved(ArrangementRoot* root, bool selfCrossings);

// The vertex join that ends the split (PathBooleanJoin.cpp).
bool ArrangementJoinVertices(const std::vector<ArrangementLoop*>& loops, std::vector<FixedRect>* loopBoxes = nullptr,
                             std::vector<ArrangementEdge*>* collapsed = nullptr);

// The pairing of edges (PathBooleanCrossings.cpp): moving vertices, making
// the records of built edges, the pairings that PairEdges starts out of
// line, and the unlinking of collapsed edges.
void MoveVertex(ArrangementEdge* e, const FixedPoint& p);
ArrangementBuiltEdge& NewBuiltRecord(ArrangementEdge* o, ArrangementBuiltEdge*& record);
void UnlinkCollapsed(ArrangementEdge* r);
struct SplitLimits;
enum class SharedEnd;
void PairEdgesFull(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits);
void PairEdgesFromSearch(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits, SharedEnd shared);
void PairEdgesMetFull(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits);

// The records and reaches of built edges, read by the crossing search for
// every candidate and kept by the pairing for every piece it changes.
// Whether the four points of s (so all of s) lie within kReachMargin of
// line.
inline bool SegmentNearBuiltLine(const ArrangementBuiltLine& line, const CubicSegment& s) {
    for (const FixedPoint& p : {s.p0, s.c1, s.c2, s.p3}) {
        const double d = line.nx * p.x + line.ny * p.y - line.c;
        if (std::fabs(d) > static_cast<double>(kReachMargin)) return false;
    }
    return true;
}

inline bool PointInBox(const FixedPoint& p, const FixedRect& box) {
    return p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1;
}

// The line through p0 and p3 (holds left false; all of it zero where the
// two stand less than a unit apart).
inline ArrangementBuiltLine LineThrough(const FixedPoint& p0, const FixedPoint& p3) {
    ArrangementBuiltLine line;
    const double dx = static_cast<double>(p3.x) - p0.x;
    const double dy = static_cast<double>(p3.y) - p0.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len < 1) return line;
    line.nx = -dy / len;
    line.ny = dx / len;
    line.c = line.nx * p0.x + line.ny * p0.y;
    return line;
}

// The line of a built edge as built (see ArrangementBuiltLine).
inline ArrangementBuiltLine BuiltLineOf(const CubicSegment& seg) {
    ArrangementBuiltLine line = LineThrough(seg.p0, seg.p3);
    if (line.nx != 0 || line.ny != 0) line.holds = SegmentNearBuiltLine(line, seg);
    return line;
}

// The line of a record's built edge as built, made when first wanted where
// the built edge was straight. Its line then holds as built: the ends lie
// on it but for rounding (well below a raw unit, even across the whole
// coordinate range), and so do the control points, which stand at the ends.
// It holds still as long as every piece kept within KeepInReach's
// NearBuiltEnds.
inline const ArrangementBuiltLine& RecordLine(ArrangementBuiltEdge& record) {
    if (!record.lineMade) {
        record.line = LineThrough(record.builtFrom, record.builtTo);
        record.line.holds = true;
        record.lineMade = true;
    }
    return record.line;
}

// Whether box comes within 2 kReachMargin of line. A pairing changes
// nothing unless the two edges come within a few tolerances of each other
// (a crossing, ends to be joined or snapped), and a built edge's pieces lie
// within kReachMargin of its line: an edge whose box stays farther away can
// skip its pieces.
//
// The signed distances of the box's corners from the line are least at the
// corner on the side the normal points away from and greatest at the one
// opposite; each rounding step of the distance keeps the order of its
// inputs, so the two corners give the least and the greatest of the four
// distances as worked out, not only as exact values.
inline bool BoxNearBuiltLine(const ArrangementBuiltLine& line, const FixedRect& box) {
    const double w = 2.0 * static_cast<double>(kReachMargin);
    const Fixed xLo = line.nx >= 0 ? box.x0 : box.x1;
    const Fixed xHi = line.nx >= 0 ? box.x1 : box.x0;
    const Fixed yLo = line.ny >= 0 ? box.y0 : box.y1;
    const Fixed yHi = line.ny >= 0 ? box.y1 : box.y0;
    return line.nx * xLo + line.ny * yLo - line.c <= w && line.nx * xHi + line.ny * yHi - line.c >= -w;
}

// The record of built edge o while splitting, or null while o stands as
// built.
inline ArrangementBuiltEdge* BuiltRecord(const ArrangementEdge* o) { return o->loop->records->of[o->builtAt]; }

// The record of built edge o, made from o as it stands (so before o
// changes: see KeepBuiltRecord).
inline ArrangementBuiltEdge& MakeBuiltRecord(ArrangementEdge* o) {
    ArrangementBuiltEdge*& record = o->loop->records->of[o->builtAt];
    return record ? *record : NewBuiltRecord(o, record);
}

// Whether e's loop is being split (the vertex join and the unlinking of
// collapsed edges that follow the crossing search move vertices with the
// loops' records gone).
inline bool Splitting(const ArrangementEdge* e) { return e->loop->records != nullptr; }

// While splitting: the built edge that e was split from (e itself for a
// built edge).
inline ArrangementEdge* BuiltEdgeOf(const ArrangementEdge* e) { return e->loop->records->built[e->builtAt]; }

// Before e changes while splitting: the record of its built edge, which
// keeps what the built edge was.
inline void KeepBuiltRecord(ArrangementEdge* e) {
    if (Splitting(e)) MakeBuiltRecord(BuiltEdgeOf(e));
}

// The reach of built edge o: the boxes of its pieces, widened by
// kReachMargin (more once a piece left it).
inline FixedRect ReachOf(const ArrangementEdge* o) {
    const ArrangementBuiltEdge* record = BuiltRecord(o);
    return record ? record->reach : Widened(o->box, kReachMargin);
}

// What the leaf of built edge o in its loop's crossing index must cover:
// the reach of a built edge in pieces, the box of one in one piece (the
// search pairs such an edge only with edges whose boxes meet its own).
inline FixedRect CoverOf(const ArrangementEdge* o, const ArrangementBuiltEdge& record) {
    return record.pieceCount > 1 ? record.reach : o->box;
}

// Whether both control points of s stand on its ends (every stored form of
// a straight segment): its hull box is that of its ends.
inline bool StraightForm(const CubicSegment& s) {
    return (PointsEqual(s.c1, s.p0) || PointsEqual(s.c1, s.p3)) && (PointsEqual(s.c2, s.p0) || PointsEqual(s.c2, s.p3));
}

inline bool Collapsed(const CubicSegment& s) {
    return PointsNear(s.p0, s.p3, 3 * kBooleanTol) && PointsNear(s.c1, s.p3, 3 * kBooleanTol) && PointsNear(s.c2, s.p3, 3 * kBooleanTol);
}

// Collapsed(e->seg), read off e's box, which is the box of its segment's
// four points (made anew whenever the segment changes): every point lies
// within the snapping distance of the end exactly when the box does.
inline bool EdgeCollapsed(const ArrangementEdge* e) {
    constexpr int64_t kNear = 3 * int64_t{kBooleanTol};
    const FixedPoint& end = e->seg.p3;
    const FixedRect& box = e->box;
    return int64_t{box.x0} > end.x - kNear && int64_t{box.x1} < end.x + kNear && int64_t{box.y0} > end.y - kNear &&
           int64_t{box.y1} < end.y + kNear;
}

// Whether x is one of the four points of s.
inline bool PointOf(const FixedPoint& x, const CubicSegment& s) {
    return PointsEqual(x, s.p0) || PointsEqual(x, s.c1) || PointsEqual(x, s.c2) || PointsEqual(x, s.p3);
}

// Moves the end of s to p: p0 and c1 stay, or c1 becomes p where it stood
// at the end; c2 becomes p where it stood at the end and moves with the end
// otherwise, so that a straight segment stays straight.
inline void MoveSegmentEnd(CubicSegment& s, const FixedPoint& p) {
    const int64_t dx = int64_t{p.x} - s.p3.x;
    const int64_t dy = int64_t{p.y} - s.p3.y;
    if (PointsEqual(s.c1, s.p3)) s.c1 = p;
    s.c2 = PointsEqual(s.c2, s.p3) ? p : Shifted(s.c2, dx, dy);
    s.p3 = p;
}

inline void SnapEnd(ArrangementEdge* q, ArrangementEdge* r) {
    MoveVertex(r, q->seg.p3);
    MergeRings(q, r);
}

// More than the subdivision steps one crossing search is ever granted (a
// few hundred): while the work left stays above it, every search is granted
// its own full budget, whatever the bound's exact size.
constexpr int64_t kSegmentSearchBudget = 65536;

// Bounds on the splitting of one arrangement: degenerate input (curves
// lying along each other) could otherwise split and search without end.
struct SplitLimits {
    // A pair of straight edges whose search SegmentIntersect answered
    // apart, its steps not yet taken from work (see SegmentApartSteps): the
    // ends of both as they stood then.
    struct ApartPair {
        FixedPoint a0, a3, b0, b3;
    };
    // The apart pairs kept at most: this many (2 MB), or one for each live
    // edge (a fraction of the edges' own memory); past them their steps
    // are taken.
    static constexpr size_t kApartKept = size_t{1} << 16;

    SplitLimits(int64_t work, int32_t maxEdges, std::function<void()> widen, int64_t moveBudget = std::numeric_limits<int64_t>::max())
        : work(work), maxEdges(maxEdges), moveBudget(moveBudget), widen(std::move(widen)) {}

    int64_t work;       // subdivision steps left, but for the apart pairs' steps
    int32_t maxEdges;   // live edges allowed
    // Edges moved with their vertex allowed (gVertexMoves). Snapping a
    // vertex onto a near one moves every edge of its ring and takes no
    // subdivision step, and the moved edges can cross again, split and be
    // snapped once more: input of a few curves lying along each other near
    // one point grows a ring of a thousand edges there and walks it at
    // every snap, for seconds, while work and the edge bound stay far off.
    // The bound grows with the input (see ArrangementSplit).
    int64_t moveBudget;
    // Widens the two bounds to their full size, once (see ArrangementSplit).
    std::function<void()> widen;
    // Each apart pair takes at most kSegmentSearchSteps. While work, less
    // that much for every pair, stays at kSegmentSearchBudget or more, every
    // search is granted its full budget, no bound is widened and none is
    // exceeded, whatever the pairs' steps come to: they are taken only when
    // the work left comes nearer to mattering. Each pair was granted its
    // full budget, so their steps add up alike in any order.
    std::vector<ApartPair> apart;
    int64_t apartMost = 0;  // the most the apart pairs' steps come to

    void TakeApartSteps() {
        for (const ApartPair& p : apart) {
            work -= SegmentApartSteps(CubicSegment{p.a0, p.a0, p.a3, p.a3}, CubicSegment{p.b0, p.b0, p.b3, p.b3});
        }
        apart.clear();
        apartMost = 0;
    }

    // Before a crossing search: the search is granted min(work, its own
    // budget) steps, so the full bounds must be known once work falls
    // below that.
    // Each of these asks first what holds for all but the last searches
    // (work far from running out, the bounds far off) and leaves the rest
    // out of line, so that the callers that pair every edge stay small.
    void BeforeSearch() {
        if (work - apartMost < kSegmentSearchBudget) BeforeSearchNear();
    }

    __attribute__((noinline)) void BeforeSearchNear() {
        TakeApartSteps();
        if (widen && work < kSegmentSearchBudget) Widen();
    }

    // Before a search: whether the steps of one more apart pair may be left
    // untaken. Widening comes at the same bounds whenever it is done, so it
    // is done first; then the steps left untaken are taken.
    bool MayLeaveSteps() {
        constexpr int64_t kNeeded = kSegmentSearchBudget + kSegmentSearchSteps;
        return work - apartMost >= kNeeded || MayLeaveStepsNear();
    }

    __attribute__((noinline)) bool MayLeaveStepsNear() {
        constexpr int64_t kNeeded = kSegmentSearchBudget + kSegmentSearchSteps;
        if (widen) Widen();
        if (work - apartMost >= kNeeded) return true;
        TakeApartSteps();
        return work >= kNeeded;
    }

    // After a search that SegmentIntersect answered apart, leaving its steps.
    void LeaveSteps(const CubicSegment& a, const CubicSegment& b) {
        apart.push_back(ApartPair{a.p0, a.p3, b.p0, b.p3});
        apartMost += kSegmentSearchSteps;
        const size_t kept = gSplitApartKept ? gSplitApartKept : std::max<size_t>(kApartKept, static_cast<size_t>(PathState().liveEdges));
        if (apart.size() >= kept) TakeApartSteps();
    }

    // Whether the vertex moves went beyond their bound.
    bool MovesExceeded() const { return gVertexMoves > moveBudget; }

    // After a search: whether the splitting went beyond the bounds.
    bool Exceeded() {
        return ((work - apartMost <= 0 || PathState().liveEdges > maxEdges) && ExceededNear()) || MovesExceeded();
    }

    __attribute__((noinline)) bool ExceededNear() {
        TakeApartSteps();
        if (work > 0 && PathState().liveEdges <= maxEdges) return false;
        if (!widen) return true;
        Widen();
        return work <= 0 || PathState().liveEdges > maxEdges;
    }

    void Widen() {
        const std::function<void()> f = std::move(widen);
        widen = nullptr;
        f();
    }
};

// SnapEnd during the split: 47 once the vertex moves exceed their bound.
// A pairing that only snaps takes no search, so the search's test of the
// bounds would not come.
inline void SnapEndWithin(ArrangementEdge* q, ArrangementEdge* r, const SplitLimits& limits) {
    SnapEnd(q, r);
    if (limits.MovesExceeded()) PHandleRaise(err::kRunaway);
}

// What SharedEndTouch answers.
enum class SharedEnd {
    kSearch,       // no end shared, or the edges run on across each other
    kOnlyTouch,    // SegmentIntersect answers that they only touch or coincide
    kTouchApart,   // two lines that only touch, their far ends off each other
};

// The end that a and b have in common, with their other ends; false when
// they have none. The common end found here is the one the closed form
// takes (any, for edges with more than one; see StraightSharingEndTouchAt).
[[gnu::always_inline]] inline bool CommonEnd(const CubicSegment& a, const CubicSegment& b, FixedPoint& p,
                                             FixedPoint& aFar, FixedPoint& bFar) {
    if (PointsEqual(a.p3, b.p0)) {
        p = a.p3, aFar = a.p0, bFar = b.p3;
    } else if (PointsEqual(a.p0, b.p3)) {
        p = a.p0, aFar = a.p3, bFar = b.p0;
    } else if (PointsEqual(a.p0, b.p0)) {
        p = a.p0, aFar = a.p3, bFar = b.p3;
    } else if (PointsEqual(a.p3, b.p3)) {
        p = a.p3, aFar = a.p0, bFar = b.p0;
    } else {
        return false;
    }
    return true;
}

// Pairs q with r until a pairing splits nothing, at most kMaxPairSplits
// times. Every caller asks first that r is not collapsed and that the boxes
// of the two overlap, which the first pairing takes as known.
// Most pairs here share an end and are answered by the closed form of
// SharedEndTouch (pieces in a row, the pieces around a crossing): the
// first pairing's tests are asked here, in their order, up to that answer,
// so that these pairs take a small frame and no call. Where a later test
// would do more than read (the bounds near or exceeded, the closed form
// undecided), the pairing goes on out of line from the bounds' test, which
// asks the closed form again with the same answer: it only reads. Pairs
// without a common end, or that the closed form sends to the search, go
// to the search from here.
inline void PairEdges(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits) {
    if (gArrangementPlainSearch) return PairEdgesFull(q, r, limits);
    if (q->collapsed) return;
    const CubicSegment& a = q->seg;
    const CubicSegment& b = r->seg;
    if (PointsEqual(a.p3, b.p3)) {
        MergeRings(q, r);
    } else if (PointsNear(a.p3, b.p3, 3 * kBooleanTol)) {
        // As EdgePairProcess<true> snaps, and asks the boxes again.
        SnapEndWithin(q, r, limits);
        if (r->collapsed || !BoxesOverlap(q->box, r->box)) return;
    }
    // BeforeSearch does nothing while the bound is far off.
    if (limits.work - limits.apartMost < kSegmentSearchBudget) return PairEdgesMetFull(q, r, limits);
    FixedPoint p, aFar, bFar;
    if (!CommonEnd(a, b, p, aFar, bFar)) return PairEdgesFromSearch(q, r, limits, SharedEnd::kSearch);
    const int touch = StraightSharingEndTouchAt(a, b, p, aFar, bFar);
    if (touch == 0) return PairEdgesFromSearch(q, r, limits, SharedEnd::kSearch);
    // Exceeded() without its out-of-line part, which the full pairing asks.
    if (touch < 0 || limits.work - limits.apartMost <= 0 || PathState().liveEdges > limits.maxEdges) {
        return PairEdgesMetFull(q, r, limits);
    }
}

// The pieces of one built edge in list order under a binary tree of boxes,
// as the reach index holds built edges: the pieces that may overlap a box
// are found in list order without walking the others (crossing-rich input
// splits a built edge into hundreds of pieces, and each piece of another
// loop would walk them all). The index holds the pieces there were when it
// was made; each leaf covers the run of its piece and the pieces split off
// it since (they follow it in the list), its box grown whenever one of
// them changes. It is made again once the added pieces outnumber twice
// those it holds, so keeping it costs a constant a piece, and the runs
// between two makings stay a few pieces long.
//
// Beside the tree, the union of the leaves from each position to the last
// (`after`): a box that misses it finds no run from there on with one test
// where the tree would be climbed to the root. Most searches end so: the
// pieces of a straight edge follow one another along its line, and once
// the walk passed those meeting a small box none after them do.
struct ArrangementPieceIndex {
    std::vector<ArrangementEdge*> items;
    std::vector<FixedRect> nodes;
    std::vector<FixedRect> after;  // after[i] holds the leaves i to the last
    size_t size = 1;
    size_t added = 0;  // pieces split off since the index was made
    // Whether both ends of the leaves' boxes rise (or fall, as the flags
    // say) along the list in x and in y alike: then the leaves that overlap
    // a box are one run of them, found by halving (see FirstFrom).
    bool ordered = false;
    bool risingX = true;
    bool risingY = true;
    bool majorX = true;  // whether the runs spread over more along x than along y

    void Build(ArrangementEdge* built, ArrangementEdge* stop) {
        items.clear();
        ArrangementEdge* r = built;
        do {
            r->runAt = static_cast<uint32_t>(items.size()) & 0x7FFFFFFF;
            r->runHead = 1;
            items.push_back(r);
            r = r->next;
        } while (r != stop && !r->isBuilt);
        size = 1;
        while (size < items.size()) size *= 2;
        const FixedRect none{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        nodes.assign(2 * size, none);
        after.resize(items.size());
        FixedRect tail = items.back()->box;
        for (size_t i = items.size(); i-- > 0;) {
            const FixedRect& box = items[i]->box;
            nodes[size + i] = box;
            tail = Union(tail, box);
            after[i] = tail;
        }
        // The nodes above the leaves, level by level; those above only
        // empty leaves stay empty, as made.
        for (size_t lo = size / 2, hi = (size + items.size() - 1) / 2; lo >= 1; lo /= 2, hi /= 2) {
            for (size_t k = lo; k <= hi; ++k) nodes[k] = Union(nodes[2 * k], nodes[2 * k + 1]);
        }
        added = 0;
        // The runs of a straight edge follow one another along its line:
        // both ends of their boxes mostly rise (or fall) along the list in
        // x and in y alike.
        const FixedRect& first = nodes[size];
        const FixedRect& last = nodes[size + items.size() - 1];
        risingX = first.x0 < last.x0 || (first.x0 == last.x0 && first.x1 <= last.x1);
        risingY = first.y0 < last.y0 || (first.y0 == last.y0 && first.y1 <= last.y1);
        majorX = int64_t{std::max(last.x1, first.x1)} - std::min(last.x0, first.x0) >=
                 int64_t{std::max(last.y1, first.y1)} - std::min(last.y0, first.y0);
        ordered = true;
        for (size_t i = 1; i < items.size() && ordered; ++i) ordered = InOrder(i);
    }

    // Whether the leaves of runs i - 1 and i keep the order along both axes
    // (either end of the later box no lower where rising, no higher where
    // falling).
    bool InOrder(size_t i) const {
        const FixedRect& a = nodes[size + i - 1];
        const FixedRect& b = nodes[size + i];
        const bool x = risingX ? a.x0 <= b.x0 && a.x1 <= b.x1 : a.x0 >= b.x0 && a.x1 >= b.x1;
        const bool y = risingY ? a.y0 <= b.y0 && a.y1 <= b.y1 : a.y0 >= b.y0 && a.y1 >= b.y1;
        return x && y;
    }

    // Widens the leaf of the run at position at, the nodes above it and the
    // unions from the positions up to it, to hold box. Each union holds the
    // next, so the first that holds box already ends the widening.
    void Grow(size_t at, const FixedRect& box) {
        // The leaf is held by the unions from at and before.
        if (BoxInside(box, nodes[size + at])) return;
        for (size_t k = size + at; k >= 1; k /= 2) {
            if (BoxInside(box, nodes[k])) break;
            nodes[k] = Union(nodes[k], box);
        }
        if (ordered) ordered = (at == 0 || InOrder(at)) && (at + 1 >= items.size() || InOrder(at + 1));
        for (size_t i = at + 1; i-- > 0;) {
            if (BoxInside(box, after[i])) return;
            after[i] = Union(after[i], box);
        }
    }

    // The first run head at position from or later whose run may overlap
    // box: found by halving where the leaves stand in order along the line
    // (nearly always), else searched from the leaf of from upwards, as the
    // runs searched next follow the one just paired.
    ArrangementEdge* FirstFrom(size_t from, const FixedRect& box) const {
        if (from >= items.size() || !BoxesOverlap(after[from], box)) return nullptr;
        return Search(from, box);
    }

    // FirstFrom past the test of `after`, out of line: it stands between
    // the runs walked within the pairing's inner loops.
    __attribute__((noinline)) ArrangementEdge* Search(size_t from, const FixedRect& box) const {
        if (ordered) {
            // Along either axis, the leaves from the first that reaches box
            // on all reach it, up to the first beyond it: the leaves that
            // overlap box are those from the later of the two first ones
            // reaching it, up to the earlier of the two first ones beyond
            // it. The first reaching it along the axis the runs spread over
            // more is found by halving, then the leaves from there up to the
            // first beyond box along that axis are read for the first that
            // reaches it along the other.
            const FixedRect* const leaves = nodes.data() + size;
            const size_t n = items.size();
            const bool alongX = majorX;
            const bool rising = alongX ? risingX : risingY;
            const Fixed lo = alongX ? box.x0 : box.y0;
            const Fixed hi = alongX ? box.x1 : box.y1;
            size_t i = from;
            for (size_t count = n - from; count > 0;) {
                const size_t half = count / 2;
                const FixedRect& leaf = leaves[i + half];
                if (rising ? (alongX ? leaf.x1 : leaf.y1) >= lo : (alongX ? leaf.x0 : leaf.y0) <= hi) {
                    count = half;
                } else {
                    i += half + 1;
                    count -= half + 1;
                }
            }
            for (; i < n; ++i) {
                const FixedRect& leaf = leaves[i];
                if (BoxesOverlap(leaf, box)) return items[i];
                // Beyond box along the axis, as are all after it.
                if (rising ? (alongX ? leaf.x0 : leaf.y0) > hi : (alongX ? leaf.x1 : leaf.y1) < lo) return nullptr;
                // Beyond box along the other axis: so are all after it.
                if (alongX ? (risingY ? leaf.y0 > box.y1 : leaf.y1 < box.y0) : (risingX ? leaf.x0 > box.x1 : leaf.x1 < box.x0)) return nullptr;
            }
            return nullptr;
        }
        ArrangementEdge* first = nullptr;
        ForEachTreeLeafFrom(nodes.data(), size, from, box, [&](size_t i) {
            if (i < items.size()) first = items[i];
            return first == nullptr;
        });
        return first;
    }
};

inline void GrowPieceRun(ArrangementBuiltEdge& o, ArrangementEdge* e) {
    if (!o.piecesChanged) o.pieces->Grow(e->runAt, e->box);
}

inline void NotePieceAdded(ArrangementBuiltEdge& o) {
    ArrangementPieceIndex* index = o.pieces;
    if (index && ++index->added > 2 * index->items.size()) o.piecesChanged = true;
}

// The boolean of two operands made of straight segments in one arrangement
// of both (PathBooleanOverlay.cpp): the result under mode (on the sum of
// each operand's fill, the first taken negatively with reverseFirst), or
// null where the input needs the general engine (curves, touching or
// overlapping edges, a rounding the pass cannot vouch for).
PHandle* OverlayStraightOperands(PHandle* a, PHandle* b, int mode, int touchRule, bool reverseFirst);

}  // namespace iw::boolean_engine
