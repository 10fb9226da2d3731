#include "Core/Geometry/PathBoolean.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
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

struct ArrangementLoop;
struct ArrangementPieceIndex;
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
    uint8_t uses = 0;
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
    ArrangementPieceIndex* pieces = nullptr;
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

namespace {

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


bool Removed(const ArrangementEdge* e) { return (e->flags & kRemoved) != 0; }

FixedRect Union(const FixedRect& a, const FixedRect& b) {
    return FixedRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

FixedPoint Shifted(const FixedPoint& p, int64_t dx, int64_t dy) {
    return FixedPoint{static_cast<Fixed>(p.x + dx), static_cast<Fixed>(p.y + dy)};
}

// Visits a circular list once; f may unlink the item it is given.
template <typename T, typename F>
void ForEachCircular(T* first, F&& f) {
    if (!first) return;
    T* item = first;
    do {
        T* next = item->next;
        f(item);
        item = next;
    } while (item != first);
}

template <typename F>
void ForEachEdge(ArrangementLoop* loop, F&& f) {
    ForEachCircular(loop->first, f);
}

template <typename F>
void ForEachLoop(ArrangementRoot* root, F&& f) {
    ForEachCircular(root->first, f);
}

bool SameRing(ArrangementEdge* a, ArrangementEdge* b) {
    ArrangementEdge* e = a;
    do {
        if (e == b) return true;
        e = e->vertexRing;
    } while (e != a);
    return false;
}

void MergeRings(ArrangementEdge* a, ArrangementEdge* b) {
    if (!a || !b || SameRing(a, b)) return;
    std::swap(a->vertexRing, b->vertexRing);
}

bool RingAlone(const ArrangementEdge* e) { return e->vertexRing == e; }

ArrangementEdge* RingPredecessor(ArrangementEdge* e) {
    ArrangementEdge* p = e;
    while (p->vertexRing != e) p = p->vertexRing;
    return p;
}

// Takes e out of its ring; e is left alone in its own.
void RingRemove(ArrangementEdge* e) {
    if (RingAlone(e)) return;
    RingPredecessor(e)->vertexRing = e->vertexRing;
    e->vertexRing = e;
}

// Puts replacement in e's place in e's ring; e is left alone.
void RingReplace(ArrangementEdge* e, ArrangementEdge* replacement) {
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

BoxLanes LanesOf(const FixedRect& box) {
    BoxLanes v;
    std::memcpy(&v, &box, sizeof v);
    return v ^ BoxLanes{0, 0, -1, -1};
}

// The box of lanes (LanesOf undone).
FixedRect RectOfLanes(const BoxLanes& lanes) {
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

ArrangementEdge* MakeEdgeIn(void* block, const CubicSegment& seg, ArrangementLoop* loop) {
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

ArrangementEdge* NewEdgeIn(void* block, const CubicSegment& seg, ArrangementLoop* loop) {
    ArrangementEdge* e = MakeEdgeIn(block, seg, loop);
    ++PathState().liveEdges;
    return e;
}

ArrangementEdge* NewEdge(const CubicSegment& seg, ArrangementLoop* loop) {
    return NewEdgeIn(PathPoolAllocRun(sizeof(ArrangementEdge)), seg, loop);
}

// NewEdge for a caller that has the segment's hull box.
ArrangementEdge* NewEdgeWithBox(const CubicSegment& seg, const FixedRect& box, ArrangementLoop* loop) {
    ArrangementEdge* e = new (PathPoolAllocRun(sizeof(ArrangementEdge))) ArrangementEdge{.box = box, .seg = seg, .loop = loop};
    e->vertexRing = e;
    ++PathState().liveEdges;
    return e;
}

void InsertAfter(ArrangementEdge* at, ArrangementEdge* e) {
    e->prev = at;
    e->next = at->next;
    at->next->prev = e;
    at->next = e;
}

bool EdgesCoincide(const ArrangementEdge* a, const ArrangementEdge* b) {
    CubicSegment x = a->seg;
    CubicSegment y = b->seg;
    SegmentToLineForm(x);
    SegmentToLineForm(y);
    return SegmentsCoincide(x, y);
}

// Puts the new edge e at the end of loop's list.
void LinkAtEnd(ArrangementLoop* loop, ArrangementEdge* e) {
    if (!loop->first) {
        loop->first = e;
        e->next = e->prev = e;
    } else {
        InsertAfter(loop->first->prev, e);
    }
}

// Appends an edge along seg at the end of loop's list; the loop's box is
// left as it is.
ArrangementEdge* LinkNewEdge(ArrangementLoop* loop, const CubicSegment& seg) {
    ArrangementEdge* e = NewEdge(seg, loop);
    LinkAtEnd(loop, e);
    return e;
}

// Appends an edge along seg at the end of loop's list, widening the
// loop's box to hold it.
ArrangementEdge* AppendEdge(ArrangementLoop* loop, const CubicSegment& seg) {
    const bool first = !loop->first;
    ArrangementEdge* e = LinkNewEdge(loop, seg);
    loop->box = first ? e->box : Union(loop->box, e->box);
    return e;
}

// The box of a new loop, gathered as its edges are linked (LinkNewEdge)
// and stored once: the same box AppendEdge leaves.
struct LoopBox {
    FixedRect box{};
    bool any = false;

    void Add(const ArrangementEdge* e) {
        box = any ? Union(box, e->box) : e->box;
        any = true;
    }
    void Store(ArrangementLoop* loop) const {
        if (any) loop->box = box;
    }
};

// LinkNewEdge for the segments 0 to count - 1 in turn, each edge's box
// added to box: the same edges in the same pool blocks, whose blocks are
// taken a batch at a time (nothing else is allocated meanwhile).
// makeEdge(block, k) makes segment k's edge in block (MakeEdgeIn). A raise
// while taking a block leaves the edges before it linked.
template <typename MakeEdge>
void LinkNewEdgesFrom(ArrangementLoop* loop, size_t count, LoopBox& box, const MakeEdge& edgeMaker) {
    // A copy of its own, whose captures the edges' stores cannot change:
    // they are read once, not again for every edge.
    const MakeEdge makeEdge = edgeMaker;
    constexpr size_t kBatch = 64;
    void* blocks[kBatch];
    for (size_t k = 0; k < count;) {
        size_t got = PathPoolAllocRunBlocks(sizeof(ArrangementEdge), blocks, std::min(count - k, kBatch));
        if (got == 0) {
            blocks[0] = PathPoolAllocRun(sizeof(ArrangementEdge));
            got = 1;
        }
        // The batch's edges are linked one after another and the list's
        // circle closed once, and their boxes joined here, then to box (a
        // union in any order is the same), before another block is taken
        // (which may raise).
        ArrangementEdge* first = loop->first;
        ArrangementEdge* last = first ? first->prev : nullptr;
        ArrangementEdge* e = makeEdge(blocks[0], k++);
        BoxLanes joined = LanesOf(e->box);
        if (last) {
            last->next = e;
            e->prev = last;
        } else {
            first = e;
            loop->first = e;
        }
        last = e;
        for (size_t b = 1; b < got; ++b) {
            e = makeEdge(blocks[b], k++);
            last->next = e;
            e->prev = last;
            last = e;
            const BoxLanes made = LanesOf(e->box);
            joined = made < joined ? made : joined;
        }
        last->next = first;
        first->prev = last;
        PathState().liveEdges += static_cast<int32_t>(got);
        box.box = box.any ? Union(box.box, RectOfLanes(joined)) : RectOfLanes(joined);
        box.any = true;
    }
}

// LinkNewEdgesFrom for segs[0] to segs[count - 1].
void LinkNewEdges(ArrangementLoop* loop, const CubicSegment* segs, size_t count, LoopBox& box) {
    LinkNewEdgesFrom(loop, count, box, [segs, loop](void* block, size_t k) { return MakeEdgeIn(block, segs[k], loop); });
}

// Segments are gathered this many at a time for LinkNewEdges.
constexpr size_t kEdgeChunk = 64;

// LinkNewEdges for the straight segments (as stored: both control points
// at the end) from points[0] to points[1], from points[1] to points[2], and
// so on up to points[count].
void LinkStraightEdges(ArrangementLoop* loop, const FixedPoint* points, size_t count, LoopBox& box) {
    LinkNewEdgesFrom(loop, count, box, [points, loop](void* block, size_t k) {
        return MakeStraightEdgeIn(block, points + k, loop);
    });
}

// Gathers a run of straight segments as their ends, and links their edges
// (LinkStraightEdges) kEdgeChunk at a time and before any other segment's:
// most segments are straight, and their edges are made from their ends
// alone.
struct StraightRun {
    FixedPoint points[kEdgeChunk + 1];
    size_t count = 0;

    explicit StraightRun(const FixedPoint& from) { points[0] = from; }
    // The end of the last segment gathered or linked.
    const FixedPoint& At() const { return points[count]; }
    void Add(ArrangementLoop* loop, const FixedPoint& end, LoopBox& box) {
        points[++count] = end;
        if (count == kEdgeChunk) Flush(loop, box);
    }
    void Flush(ArrangementLoop* loop, LoopBox& box) {
        if (count == 0) return;
        LinkStraightEdges(loop, points, count, box);
        points[0] = points[count];
        count = 0;
    }
    // Links the run, then the edge of seg, which must start at At().
    void Link(ArrangementLoop* loop, const CubicSegment& seg, LoopBox& box) {
        Flush(loop, box);
        LinkNewEdges(loop, &seg, 1, box);
        points[0] = seg.p3;
    }
};

// Appends loop at the end of root's list of loops (root's box stays as
// it is).
void AppendLoop(ArrangementRoot* root, ArrangementLoop* loop) {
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

// With splitLoops, a curve that loops over itself (passes twice through
// one point) is linked as two edges, split halfway between its two passes.
// The crossing search pairs two edges, never an edge with itself, so that
// the curve's own crossing would go unfound and its loop be traced as if
// it were not there; the two halves cross each other away from the end they
// share. (Appending a curve splits most loops off already; the test there
// lets some through.)
ArrangementRoot* ArrangementBuild(PHandle* ph, bool splitLoops) {
    PathLibraryState& st = PathState();
    ArrangementRoot* root = PathPoolNew<ArrangementRoot>();
    st.arrangement = root;
    root->box = ph->bounds;
    for (const PContour* c = ph->contours; c; c = c->next) {
        if (!ContourIsClosed(c)) continue;
        ArrangementLoop* loop = PathPoolNew<ArrangementLoop>();
        ++st.liveLoops;
        LoopBox box;
        // A node straight as stored (both control points at its anchor)
        // makes a straight edge from the anchor before it.
        StraightRun run(c->head->anchor);
        for (const PNode* node = c->head->next; node; node = node->next) {
            const FixedPoint& end = node->anchor;
            if (PointsEqual(node->c1, end) && PointsEqual(node->c2, end)) {
                run.Add(loop, end, box);
                continue;
            }
            const CubicSegment seg{run.At(), node->c1, node->c2, end};
            double t1 = 0;
            double t2 = 0;
            if (splitLoops && SegmentSelfCrossing(seg, t1, t2)) {
                CubicSegment first;
                CubicSegment second;
                SegmentSplitAtReal((t1 + t2) / 2, seg, first, second);
                run.Link(loop, first, box);
                run.Link(loop, second, box);
                continue;
            }
            run.Link(loop, seg, box);
        }
        run.Flush(loop, box);
        box.Store(loop);
        AppendLoop(root, loop);
    }
    return root;
}

bool BoxInside(const FixedRect& inner, const FixedRect& outer) {
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

// Margin of a built edge's reach around its box: pieces stay within the
// hull of the edge they come from, give or take rounding and the snapping
// of ends (3 tolerances a move), so a reach rarely has to grow.
constexpr int64_t kReachMargin = 16 * int64_t{kPathTolerance};

FixedRect Widened(const FixedRect& r, int64_t d) {
    if (d >= 0) {
        // Low sides only fall and high sides only rise.
        const auto low = [](int64_t v) { return static_cast<Fixed>(std::max<int64_t>(v, INT32_MIN)); };
        const auto high = [](int64_t v) { return static_cast<Fixed>(std::min<int64_t>(v, INT32_MAX)); };
        return FixedRect{low(r.x0 - d), low(r.y0 - d), high(r.x1 + d), high(r.y1 + d)};
    }
    const auto clamp = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return FixedRect{clamp(r.x0 - d), clamp(r.y0 - d), clamp(r.x1 + d), clamp(r.y1 + d)};
}

// Whether the four points of s (so all of s) lie within kReachMargin of
// line.
bool SegmentNearBuiltLine(const ArrangementBuiltLine& line, const CubicSegment& s) {
    for (const FixedPoint& p : {s.p0, s.c1, s.c2, s.p3}) {
        const double d = line.nx * p.x + line.ny * p.y - line.c;
        if (std::fabs(d) > static_cast<double>(kReachMargin)) return false;
    }
    return true;
}

bool PointInBox(const FixedPoint& p, const FixedRect& box) {
    return p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1;
}

// The line through p0 and p3 (holds left false; all of it zero where the
// two stand less than a unit apart).
ArrangementBuiltLine LineThrough(const FixedPoint& p0, const FixedPoint& p3) {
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
ArrangementBuiltLine BuiltLineOf(const CubicSegment& seg) {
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
const ArrangementBuiltLine& RecordLine(ArrangementBuiltEdge& record) {
    if (!record.lineMade) {
        record.line = LineThrough(record.builtFrom, record.builtTo);
        record.line.holds = true;
        record.lineMade = true;
    }
    return record.line;
}

// Whether every point of s lies within kReachMargin / 2 in x and in y of
// an end of record's built edge as built: then within kReachMargin / sqrt(2)
// of its line, plus rounding far below a raw unit, so within kReachMargin
// as SegmentNearBuiltLine measures it, without the line being made.
// box is s's hull box: most pieces lie wholly near one end (a short edge
// whose end was snapped), which the box shows at once.
bool NearBuiltEnds(const ArrangementBuiltEdge& record, const CubicSegment& s, const FixedRect& box) {
    constexpr int64_t kNear = kReachMargin / 2;
    for (const FixedPoint& end : {record.builtFrom, record.builtTo}) {
        if (box.x0 > end.x - kNear && box.x1 < end.x + kNear && box.y0 > end.y - kNear && box.y1 < end.y + kNear) return true;
    }
    for (const FixedPoint& p : {s.p0, s.c1, s.c2, s.p3}) {
        if (!PointsNear(p, record.builtFrom, kNear) && !PointsNear(p, record.builtTo, kNear)) return false;
    }
    return true;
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
bool BoxNearBuiltLine(const ArrangementBuiltLine& line, const FixedRect& box) {
    const double w = 2.0 * static_cast<double>(kReachMargin);
    const Fixed xLo = line.nx >= 0 ? box.x0 : box.x1;
    const Fixed xHi = line.nx >= 0 ? box.x1 : box.x0;
    const Fixed yLo = line.ny >= 0 ? box.y0 : box.y1;
    const Fixed yHi = line.ny >= 0 ? box.y1 : box.y0;
    return line.nx * xLo + line.ny * yLo - line.c <= w && line.nx * xHi + line.ny * yHi - line.c >= -w;
}

// Set by the tests: the split searches the plain way (the vertex join scans
// every end of its window; the crossing search lists the reaches near q's
// box widened from the tree of reaches and pairs every one near a line;
// every pair goes to SegmentIntersect and both end tests whole; a built
// edge's line is made with its record; every piece of a built edge is
// walked), the reference that its shortcuts are checked against.
bool gArrangementPlainSearch = false;

// How many loops' pairings with themselves were found to change nothing and
// skipped (see SelfPassChangesNothing); read by the tests.
int64_t gSelfPassesSkipped = 0;

// How many were walked along the list (see NeighbourPass), and how many of
// those handed over to the search; read by the tests. Set by the tests: the
// margin of the walk's bounds, 0 for its own.
PathSelfWalks gSelfPassesWalked;
int64_t gSelfWalkMargin = 0;

// The record of built edge o while splitting, or null while o stands as
// built.
ArrangementBuiltEdge* BuiltRecord(const ArrangementEdge* o) { return o->loop->records->of[o->builtAt]; }

// Takes a fresh block of records for the loop. The records take their
// member initializers without being cleared first; the built ends, which
// have none, are written when a record is taken.
// Taking the initializers writes the whole block, so its pages are backed
// in one request first.
__attribute__((noinline)) void AddRecordBlock(ArrangementBuiltRecords& records) {
    records.lastBlock = std::clamp(2 * records.lastBlock, ArrangementBuiltRecords::kFirstBlock, ArrangementBuiltRecords::kMaxBlock);
    records.blocks.push_back(MakePrefaultedArray<ArrangementBuiltEdge>(records.lastBlock));
    records.usedInLast = 0;
}

// Whether s is straight in either stored form (control points at the ends,
// or both at the end), its ends apart.
bool StraightApart(const CubicSegment& s) {
    return PointsEqual(s.c2, s.p3) && (PointsEqual(s.c1, s.p0) || PointsEqual(s.c1, s.p3)) && !PointsEqual(s.p0, s.p3);
}

ArrangementBuiltEdge& NewBuiltRecordInNewBlock(ArrangementEdge* o, ArrangementBuiltEdge*& record);
ArrangementBuiltEdge& WithBuiltLine(ArrangementBuiltEdge& r, const CubicSegment& s);

// Makes the record of built edge o into slot record (see MakeBuiltRecord).
// Out of line: moving a vertex asks for the records of two built edges,
// most of them made already or made here once. Large inputs make one for
// nearly every built edge, most straight and in the last block: the rest
// (a fresh block, a line made at once) is called out of line, at the end,
// so that the common way keeps to a few registers.
__attribute__((noinline)) ArrangementBuiltEdge& NewBuiltRecord(ArrangementEdge* o, ArrangementBuiltEdge*& record) {
    ArrangementBuiltRecords& records = *o->loop->records;
    if (records.usedInLast == records.lastBlock) [[unlikely]] return NewBuiltRecordInNewBlock(o, record);
    ArrangementBuiltEdge* r = &records.blocks.back()[records.usedInLast++];
    record = r;
    r->reach = Widened(o->box, kReachMargin);
    r->builtReach = r->reach;
    const CubicSegment& s = o->seg;
    r->builtFrom = s.p0;
    r->builtTo = s.p3;
    if (!gArrangementPlainSearch && StraightApart(s)) [[likely]] {
        // Most edges moved are straight and move by a few tolerances:
        // their lines are made only when asked for (see RecordLine).
        r->lineMade = false;
        return *r;
    }
    return WithBuiltLine(*r, s);
}

__attribute__((noinline)) ArrangementBuiltEdge& NewBuiltRecordInNewBlock(ArrangementEdge* o, ArrangementBuiltEdge*& record) {
    AddRecordBlock(*o->loop->records);
    return NewBuiltRecord(o, record);
}

__attribute__((noinline)) ArrangementBuiltEdge& WithBuiltLine(ArrangementBuiltEdge& r, const CubicSegment& s) {
    r.line = BuiltLineOf(s);
    return r;
}

// The record of built edge o, made from o as it stands (so before o
// changes: see KeepBuiltRecord).
inline ArrangementBuiltEdge& MakeBuiltRecord(ArrangementEdge* o) {
    ArrangementBuiltEdge*& record = o->loop->records->of[o->builtAt];
    return record ? *record : NewBuiltRecord(o, record);
}

// Whether e's loop is being split (the vertex join and the unlinking of
// collapsed edges that follow the crossing search move vertices with the
// loops' records gone).
bool Splitting(const ArrangementEdge* e) { return e->loop->records != nullptr; }

// While splitting: the built edge that e was split from (e itself for a
// built edge).
ArrangementEdge* BuiltEdgeOf(const ArrangementEdge* e) { return e->loop->records->built[e->builtAt]; }

// Before e changes while splitting: the record of its built edge, which
// keeps what the built edge was.
void KeepBuiltRecord(ArrangementEdge* e) {
    if (Splitting(e)) MakeBuiltRecord(BuiltEdgeOf(e));
}

// The reach of built edge o: the boxes of its pieces, widened by
// kReachMargin (more once a piece left it).
FixedRect ReachOf(const ArrangementEdge* o) {
    const ArrangementBuiltEdge* record = BuiltRecord(o);
    return record ? record->reach : Widened(o->box, kReachMargin);
}

void GrowPieceRun(ArrangementBuiltEdge& o, ArrangementEdge* e);


// Set by the tests: the split's starting work and cap of apart pairs kept,
// 0 for the split's own (see PathBooleanSetSplitWorkForTesting).
int64_t gSplitStartWork = 0;
size_t gSplitApartKept = 0;

// What the leaf of built edge o in its loop's crossing index must cover:
// the reach of a built edge in pieces, the box of one in one piece (the
// search pairs such an edge only with edges whose boxes meet its own).
FixedRect CoverOf(const ArrangementEdge* o, const ArrangementBuiltEdge& record) {
    return record.pieceCount > 1 ? record.reach : o->box;
}

// Widens the leaf of built edge o, and the nodes above it, to what it must
// cover, noting the growth (and which leaf grew) so that the search takes
// in the leaves that may overlap its box now.
void GrowCover(const ArrangementEdge* o, const ArrangementBuiltEdge& record) {
    ArrangementLoop* l = o->loop;
    const FixedRect cover = CoverOf(o, record);
    const size_t leaf = l->coverLeaves + o->builtAt;
    const auto grow = [&cover, leaf](FixedRect* tree) {
        bool grew = false;
        for (size_t k = leaf; k >= 1; k /= 2) {
            if (BoxInside(cover, tree[k])) break;
            tree[k] = Union(tree[k], cover);
            grew = true;
        }
        return grew;
    };
    bool grew = l->coverTree && grow(l->coverTree);
    if (!record.banded && l->looseTree && grow(l->looseTree)) grew = true;
    if (!grew) return;
    ArrangementBuiltRecords& records = *l->records;
    if (records.grownCount < ArrangementBuiltRecords::kMaxGrown) records.grown[records.grownCount++] = o->builtAt;
    else records.grownOverflow = true;
    l->coverGrew = true;
}

// Whether both control points of s stand on its ends (every stored form of
// a straight segment): its hull box is that of its ends.
inline bool StraightForm(const CubicSegment& s) {
    return (PointsEqual(s.c1, s.p0) || PointsEqual(s.c1, s.p3)) && (PointsEqual(s.c2, s.p0) || PointsEqual(s.c2, s.p3));
}

// Whether every point of piece s lies within kReachMargin of line, as
// SegmentNearBuiltLine measures it: a control point standing on an end (as
// in every stored form of a straight segment) is answered with that end.
// SegmentNearBuiltLine's test of one point.
bool PointNearBuiltLine(const ArrangementBuiltLine& line, const FixedPoint& p) {
    const double d = line.nx * p.x + line.ny * p.y - line.c;
    return !(std::fabs(d) > static_cast<double>(kReachMargin));
}

bool PieceNearBuiltLine(const ArrangementBuiltLine& line, const CubicSegment& s) {
    if (!StraightForm(s) || gArrangementPlainSearch) return SegmentNearBuiltLine(line, s);
    return PointNearBuiltLine(line, s.p0) && PointNearBuiltLine(line, s.p3);
}

// What keeping a piece in reach asks after the reach (KeepInReach, and
// KeepSplitInReach for both pieces of a split, box their union): the band
// grid gives up a built edge whose line no longer holds or whose reach left
// the band, a loop walked along its list hands over to the search once a
// piece leaves its bounds, and the cover grows.
[[gnu::always_inline]] inline void KeepBandWalkAndCover(ArrangementEdge* e, ArrangementBuiltEdge& o, const FixedRect& box) {
    if (o.banded && (!RecordLine(o).holds || !BoxInside(o.reach, o.bandLimit))) {
        // Found through the reach index from now on.
        o.banded = false;
        e->loop->reachGrew = true;
    }
    ArrangementLoop* l = e->loop;
    if (l->walkBounds && !l->walkLeft) {
        // The loop is paired with itself along its list, which leaves its
        // crossing index alone until a piece leaves its bounds: then the
        // search takes over, and refreshes the index first.
        if (BoxInside(box, l->walkBounds[e->builtAt])) return;
        l->walkLeft = true;
        l->reachGrew = true;
    }
    if (!gArrangementPlainSearch) GrowCover(BuiltEdgeOf(e), o);
}

// Widens the reach of e's built edge when e's box left it (marking the
// loop's crossing index for refreshing), and the box of e's run in the
// built edge's piece index. The built edge's record was made before e
// changed.
void KeepInReach(ArrangementEdge* e) {
    if (!Splitting(e)) return;
    ArrangementBuiltEdge& o = *BuiltRecord(e);
    if (o.pieces) GrowPieceRun(o, e);
    // A piece of a split edge reaches well away from the built ends.
    if (!o.lineMade && (o.pieceCount > 1 || !NearBuiltEnds(o, e->seg, e->box))) RecordLine(o);
    if (o.lineMade && o.line.holds && !PieceNearBuiltLine(o.line, e->seg)) o.line.holds = false;
    if (!BoxInside(e->box, o.reach)) {
        o.reach = Widened(Union(o.reach, e->box), kReachMargin);
        e->loop->reachGrew = true;
    }
    KeepBandWalkAndCover(e, o, e->box);
}

// PieceNearBuiltLine of both pieces that a split left, first then second,
// for a line that holds: two straight pieces meeting at the split point
// share that point's test. endsKept: first starts and second ends where
// the split edge did. A line that holds held for every piece as it stood
// (each was tested whenever it changed, or stood within NearBuiltEnds
// before the line was made, or as built, on the line), so for the split
// edge's ends, which need not be tested again: only the split point is.
// straight: StraightForm of both pieces.
bool PiecesNearBuiltLine(const ArrangementBuiltLine& line, const CubicSegment& first, const CubicSegment& second,
                         bool endsKept, bool straight) {
    if (!straight || !PointsEqual(first.p3, second.p0)) {
        return PieceNearBuiltLine(line, first) && PieceNearBuiltLine(line, second);
    }
    if (endsKept) return PointNearBuiltLine(line, first.p3);
    return PointNearBuiltLine(line, first.p0) && PointNearBuiltLine(line, first.p3) && PointNearBuiltLine(line, second.p3);
}

// KeepInReach(e) then KeepInReach(added) for the two pieces a split left
// of e, which share e's record and run. Where both boxes lie within the
// reach, which then stays as it is, the steps are taken once for both:
// the line's test takes both pieces, the band, the walk's bounds and the
// cover are asked about the union of the boxes (each grows or gives up
// where either piece alone would have made it).
// record: the record of e's built edge (null when not splitting); endsKept
// and straight as PiecesNearBuiltLine takes them.
void KeepSplitInReach(ArrangementEdge* e, ArrangementEdge* added, ArrangementBuiltEdge* record, bool endsKept,
                      bool straight) {
    if (!record) return;
    ArrangementBuiltEdge& o = *record;
    const FixedRect both = Union(e->box, added->box);
    if (gArrangementPlainSearch || !BoxInside(both, o.reach)) {
        KeepInReach(e);
        KeepInReach(added);
        return;
    }
    if (o.pieces) {
        GrowPieceRun(o, e);
        GrowPieceRun(o, added);
    }
    // The split made a second piece (pieceCount > 1): the line is wanted.
    if (!o.lineMade) RecordLine(o);
    if (o.line.holds && !PiecesNearBuiltLine(o.line, e->seg, added->seg, endsKept, straight)) o.line.holds = false;
    // Both boxes lie within a box exactly where their union does.
    KeepBandWalkAndCover(e, o, both);
}

// The box of two points: the hull box of a straight segment with those
// ends, whose control points stand on them.
inline FixedRect EndsBox(const FixedPoint& a, const FixedPoint& b) {
    return FixedRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void NotePieceAdded(ArrangementBuiltEdge& o);

// Splits edge e at the crossing: e keeps the first half, a new edge after it
// takes the second half and e's place in the ring of the old end.
// kLinesInside: the crossing search split e as SegmentCrossing::linesInside
// says (both pieces lines in line form keeping e's ends and meeting at the
// split point), so that the tests of the pieces' forms and ends answer yes
// and are not asked (the plain search asks them, the reference).
template <bool kLinesInside>
void SplitEdgeAs(ArrangementEdge* e, const CubicSegment& first, const CubicSegment& second) {
    KeepBuiltRecord(e);
    ArrangementBuiltEdge* const record = Splitting(e) ? BuiltRecord(e) : nullptr;
    // The plain search tests every end again, the reference.
    const bool endsKept = kLinesInside || (!gArrangementPlainSearch && PointsEqual(first.p0, e->seg.p0) &&
                                           PointsEqual(second.p3, e->seg.p3));
    // The pieces of a split line come in line form (control points on the
    // ends), whose hull box is the box of the ends: the new edge is made
    // with it, as e's box is below. (The plain search boxes all four
    // points, the reference.)
    const bool plain = !kLinesInside && gArrangementPlainSearch;
    // Each piece's form, taken once for its box and the line's test.
    const bool firstStraight = kLinesInside || StraightForm(first);
    const bool secondStraight = kLinesInside || StraightForm(second);
    ArrangementEdge* added =
        !plain && secondStraight
            ? NewEdgeWithBox(second, EndsBox(second.p0, second.p3), e->loop)
            : NewEdge(second, e->loop);
    added->builtAt = e->builtAt;
    added->runAt = e->runAt;
    added->runHead = 0;
    if (record) {
        ++record->pieceCount;
        NotePieceAdded(*record);
    }
    RingReplace(e, added);
    InsertAfter(e, added);
    e->flags |= kReshaped;
    added->flags |= kReshaped;
    e->seg = first;
    e->box = !plain && firstStraight ? EndsBox(first.p0, first.p3) : SegmentHullBox(first);
    KeepSplitInReach(e, added, record, endsKept, firstStraight && secondStraight);
}

void SplitEdge(ArrangementEdge* e, const CubicSegment& first, const CubicSegment& second) {
    SplitEdgeAs<false>(e, first, second);
}

// SplitEdge for pieces that the crossing search made as
// SegmentCrossing::linesInside says.
void SplitLinesInside(ArrangementEdge* e, const CubicSegment& first, const CubicSegment& second) {
    SplitEdgeAs<true>(e, first, second);
}

bool Collapsed(const CubicSegment& s) {
    return PointsNear(s.p0, s.p3, 3 * kBooleanTol) && PointsNear(s.c1, s.p3, 3 * kBooleanTol) && PointsNear(s.c2, s.p3, 3 * kBooleanTol);
}

// Collapsed(e->seg), read off e's box, which is the box of its segment's
// four points (made anew whenever the segment changes): every point lies
// within the snapping distance of the end exactly when the box does.
bool EdgeCollapsed(const ArrangementEdge* e) {
    constexpr int64_t kNear = 3 * int64_t{kBooleanTol};
    const FixedPoint& end = e->seg.p3;
    const FixedRect& box = e->box;
    return int64_t{box.x0} > end.x - kNear && int64_t{box.x1} < end.x + kNear && int64_t{box.y0} > end.y - kNear &&
           int64_t{box.y1} < end.y + kNear;
}

// Whether x is one of the four points of s.
bool PointOf(const FixedPoint& x, const CubicSegment& s) {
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

// Moves a whole vertex: every edge of the ring of e ends at p afterwards and
// every edge that follows one of them starts there, their nearest control
// points carried along (a straight segment stays straight). Edges that
// shrink to nothing are marked collapsed.
// An edge whose points afterwards are all among its points before (most
// often one that shrinks onto its start, as when an end is snapped onto
// the vertex before it) is not taken to KeepInReach: its box stays within
// its box before, so within its built edge's reach, its run's box in the
// piece index and its leaf in the crossing index, and each of its points
// stays as near the built edge's ends and line as it was, so that
// KeepInReach, which held all of these for it before, would change
// nothing. The plain search takes every moved edge there, the reference
// this is checked against.
void MoveVertex(ArrangementEdge* e, const FixedPoint& p) {
    const uint64_t pBits = std::bit_cast<uint64_t>(p);
    // Read once: the edges' flags, written below, could alias it.
    const bool plain = gArrangementPlainSearch;
    ArrangementEdge* m = e;
    do {
        CubicSegment& s = m->seg;
        if (std::bit_cast<uint64_t>(s.p3) != pBits) {
            const bool splitting = Splitting(m);
            if (splitting) MakeBuiltRecord(BuiltEdgeOf(m));
            // p0 and c1 stay or become p; so does c2 where it stood at the
            // end. (Once the split is over, KeepInReach has nothing to keep.)
            const bool c2AtEnd = PointsEqual(s.c2, s.p3);
            const bool keep = splitting && (plain || !c2AtEnd || !PointOf(p, s));
            // A straight segment (c2 at the end, c1 at either end) stays
            // straight: its box is that of its ends. (The plain search boxes
            // all four points, the reference.)
            const bool straight = !plain && c2AtEnd && (PointsEqual(s.c1, s.p0) || PointsEqual(s.c1, s.p3));
            MoveSegmentEnd(s, p);
            m->flags |= kReshaped;
            m->box = straight ? EndsBox(s.p0, p) : SegmentHullBox(s);
            if (keep) KeepInReach(m);
        }
        ArrangementEdge* f = m->next;
        CubicSegment& t = f->seg;
        if (std::bit_cast<uint64_t>(t.p0) != pBits) {
            const bool splitting = Splitting(f);
            if (splitting) MakeBuiltRecord(BuiltEdgeOf(f));
            // c2 and p3 stay; c1 becomes p where it stood at the start, and
            // stays where the edge is straight.
            const bool c1AtStart = PointsEqual(t.c1, t.p0);
            const bool isStraight = SegmentIsStraight(t);
            const bool keep = splitting && (plain || !(c1AtStart || isStraight) || !PointOf(p, t));
            // In line form or stored straight the segment stays so, and its
            // box is that of its ends.
            const bool straight = !plain && (isStraight || (c1AtStart && PointsEqual(t.c2, t.p3)));
            if (c1AtStart) {
                t.c1 = p;
            } else if (!isStraight) {
                const int64_t dx = int64_t{p.x} - t.p0.x;
                const int64_t dy = int64_t{p.y} - t.p0.y;
                t.c1 = Shifted(t.c1, dx, dy);
            }
            t.p0 = p;
            f->flags |= kReshaped;
            f->box = straight ? EndsBox(p, t.p3) : SegmentHullBox(t);
            if (keep) KeepInReach(f);
        }
        // An edge marked stays marked here (the tail of the split unmarks
        // those that no longer are), so only the others are tested. The
        // plain search tests the points themselves, the reference the box
        // test is checked against.
        if (!m->collapsed && (plain ? Collapsed(s) : EdgeCollapsed(m))) m->collapsed = true;
        if (f != m && !f->collapsed && (plain ? Collapsed(t) : EdgeCollapsed(f))) f->collapsed = true;
        m = m->vertexRing;
    } while (m != e);
}

void SnapEnd(ArrangementEdge* q, ArrangementEdge* r) {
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

    SplitLimits(int64_t work, int32_t maxEdges, std::function<void()> widen)
        : work(work), maxEdges(maxEdges), widen(std::move(widen)) {}

    int64_t work;       // subdivision steps left, but for the apart pairs' steps
    int32_t maxEdges;   // live edges allowed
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

    // After a search: whether the splitting went beyond the bounds.
    bool Exceeded() {
        return (work - apartMost <= 0 || PathState().liveEdges > maxEdges) && ExceededNear();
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

// The end of straight edge e lying within a tolerance of the inside of
// straight edge other, away from other's ends (ends near ends are snapped
// together above): the crossing search sees the two only touch there, or
// misses them, yet e runs on across other's side. other is split at the
// point nearest to e's end and the split joins e's end, so that the edges
// meet at a vertex instead of crossing unseen. True when other was split.
bool JoinEndOnEdge(ArrangementEdge* e, ArrangementEdge* other) {
    // Most pairs that get here are far from touching: e's end is tested
    // against other's box, widened by a tolerance, before either edge is
    // looked at as a line.
    const FixedPoint p = e->seg.p3;
    const FixedRect& box = other->box;
    if (p.x < int64_t{box.x0} - kBooleanTol || p.x > int64_t{box.x1} + kBooleanTol || p.y < int64_t{box.y0} - kBooleanTol ||
        p.y > int64_t{box.y1} + kBooleanTol) {
        return false;
    }
    // e's end at an end of other, as for most pairs here (the pieces of
    // one line, the halves of a crossing), lies within 3 tolerances of it.
    if (!gArrangementPlainSearch && (PointsEqual(p, other->seg.p0) || PointsEqual(p, other->seg.p3))) return false;
    CubicSegment line = e->seg;
    CubicSegment target = other->seg;
    SegmentToLineForm(line);
    SegmentToLineForm(target);
    if (!SegmentIsLineForm(line) || !SegmentIsLineForm(target)) return false;
    const double ax = target.p0.x;
    const double ay = target.p0.y;
    const double dx = static_cast<double>(target.p3.x) - ax;
    const double dy = static_cast<double>(target.p3.y) - ay;
    const double len2 = dx * dx + dy * dy;
    if (len2 <= 0) return false;
    const double px = static_cast<double>(p.x) - ax;
    const double py = static_cast<double>(p.y) - ay;
    const double along = (px * dx + py * dy) / len2;
    const double len = std::sqrt(len2);
    const double across = std::fabs(px * dy - py * dx) / len;
    const double fromStart = along * len;
    const double fromEnd = (1 - along) * len;
    if (across >= kBooleanTol || fromStart <= 3 * kBooleanTol || fromEnd <= 3 * kBooleanTol) return false;
    CubicSegment first;
    CubicSegment second;
    SegmentSplitAtReal(along, target, first, second);
    SplitEdge(other, first, second);
    MoveVertex(other, p);
    MergeRings(e, other);
    return true;
}

// What SharedEndTouch answers.
enum class SharedEnd {
    kSearch,       // no end shared, or the edges run on across each other
    kOnlyTouch,    // SegmentIntersect answers that they only touch or coincide
    kTouchApart,   // two lines that only touch, their far ends off each other
};

// SharedEndTouch for edges along a and b that share end p, aFar and bFar
// their other ends (any common end, as StraightSharingEndTouchAt takes it;
// what follows its answer reads the segments alone).
[[gnu::always_inline]] inline SharedEnd SharedEndTouchAt(const CubicSegment& a, const CubicSegment& b, FixedPoint p,
                                                         FixedPoint aFar, FixedPoint bFar) {
    const int touch = StraightSharingEndTouchAt(a, b, p, aFar, bFar);
    if (touch >= 0) return touch == 1 ? SharedEnd::kTouchApart : SharedEnd::kSearch;
    CubicSegment x = a;
    CubicSegment y = b;
    SegmentToLineForm(x);
    SegmentToLineForm(y);
    return SegmentsCoincide(x, y) || SegmentsOnlyTouch(x, y) ? SharedEnd::kOnlyTouch : SharedEnd::kSearch;
}

// Whether q and r share an end and SegmentIntersect would answer that they
// only touch there (or coincide): it asks that first and answers no
// crossing without a step of its search, so asking it here leaves the
// bounds as they stand. Most pairs that share an end are the pieces either
// side of a split or of a vertex.
// Two straight edges with one common end, as most are here, are answered
// from their directions at it, in line form as SegmentIntersect takes them
// (straight edges as built are stored with both control points at the end,
// and keep that form until split). Where that answers that they only touch, each far end lies behind
// the common end as seen along the other edge, or farther than a tolerance
// from the other's line, so that neither end lies near the inside of the
// other (JoinEndOnEdge, which takes them in line form too, answers no).
// Inline: the pairing asks it of every pair whose boxes overlap, most of
// them pieces that share an end.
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

[[gnu::always_inline]] inline SharedEnd SharedEndTouch(const ArrangementEdge* q, const ArrangementEdge* r) {
    const CubicSegment& a = q->seg;
    const CubicSegment& b = r->seg;
    // The ends are picked first and the closed form, inline, is taken once.
    FixedPoint p, aFar, bFar;
    if (!CommonEnd(a, b, p, aFar, bFar)) return SharedEnd::kSearch;
    return SharedEndTouchAt(a, b, p, aFar, bFar);
}

// Whether q and r are edges of one loop next to each other in its list, or
// with one edge between them.
bool NearInList(const ArrangementEdge* q, const ArrangementEdge* r) {
    return q->loop == r->loop && (q->next == r || r->next == q || q->next->next == r || r->next->next == q);
}

// Whether a and b share both ends (a loop of two edges, or the pieces
// between two crossings of two neighbours), which the crossing search
// answers apart at once.
bool BothEndsShared(const CubicSegment& a, const CubicSegment& b) {
    return (PointsEqual(a.p3, b.p0) && PointsEqual(a.p0, b.p3)) || (PointsEqual(a.p0, b.p0) && PointsEqual(a.p3, b.p3));
}

// What EdgePairSearch answers for a pair that it split (one or both) at a
// point that both edges end at afterwards, no vertex moved (1 for other
// splits and joins, 0 for none).
constexpr int kSplitAtCommon = 2;
// kSplitAtCommon where both were lines split inside (see
// SegmentCrossing::linesInside).
constexpr int kSplitLinesAtCommon = 3;

// The crossing search of a pair whose boxes overlap and that SharedEndTouch
// answered shared for (not kTouchApart), and what follows from it. Out of
// line: most pairs are answered before it (see EdgePairProcess), and its
// locals (the four halves) would cost them all.
__attribute__((noinline)) int EdgePairSearch(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits, SharedEnd shared) {
    CubicSegment q1, q2, r1, r2;
    SegmentCrossing where;
    bool apart = false;
    // The caller found the edges' boxes, the boxes of their segments'
    // points, overlapping: the search need not take them again (the plain
    // search does, the reference).
    const auto search = gArrangementPlainSearch ? SegmentIntersect : SegmentIntersectOverlapping;
    bool crossed = shared == SharedEnd::kSearch &&
                         search(q->seg, r->seg, q1, q2, r1, r2, &where, &limits.work,
                                !gArrangementPlainSearch && limits.MayLeaveSteps() ? &apart : nullptr);
    if (apart) limits.LeaveSteps(q->seg, r->seg);
    if (limits.Exceeded()) PHandleRaise(err::kRunaway);
    // A pair answered apart keeps every end farther than a tolerance from
    // the other edge: neither end joins the other.
    if (apart) return 0;
    // Neighbouring edges of one loop (or with one edge between them, as
    // where a curve's loop was split off when it was appended) can run
    // close together from where they meet (a curve doubling back along its
    // neighbour, the halves of a curve that loops over itself) and cross
    // further on, beyond where the search ran out of steps: it is granted
    // more. Two that share both ends (a loop of two edges, the pieces
    // between two crossings of neighbours) the search leaves at once.
    if (!crossed && shared == SharedEnd::kSearch && (where.ranOut || BothEndsShared(q->seg, r->seg)) && NearInList(q, r)) {
        crossed = SegmentIntersectFurther(q->seg, r->seg, q1, q2, r1, r2, &where, &limits.work);
        if (limits.Exceeded()) PHandleRaise(err::kRunaway);
    }
    if (!crossed) return JoinEndOnEdge(q, r) || JoinEndOnEdge(r, q) ? 1 : 0;
    bool split = false;
    ArrangementEdge* qEnd = q;
    ArrangementEdge* rEnd = r;
    // Most crossings: both lines split inside at one point. (q may have been
    // marked collapsed by the snapping of r's end before the search; the
    // pairing after the split then ends at once, which the general way
    // does.)
    if (where.linesInside && !gArrangementPlainSearch && !q->collapsed) {
        SplitLinesInside(q, q1, q2);
        SplitLinesInside(r, r1, r2);
        MergeRings(q, r);
        return kSplitLinesAtCommon;
    }
    if (where.tA == 0) {
        qEnd = q->prev;
    } else if (where.tA != 0x10000) {
        SplitEdge(q, q1, q2);
        split = true;
    }
    if (where.tB == 0) {
        rEnd = r->prev;
    } else if (where.tB != 0x10000) {
        SplitEdge(r, r1, r2);
        split = true;
    }
    if (!PointsEqual(qEnd->seg.p3, rEnd->seg.p3)) {
        MoveVertex(rEnd, qEnd->seg.p3);
    } else if (qEnd == q && rEnd == r && split) {
        // Both end at the crossing (split inside, as at most crossings, or
        // at their ends), and no vertex moved: see EdgePairAfterSplit.
        MergeRings(q, r);
        return kSplitAtCommon;
    }
    MergeRings(qEnd, rEnd);
    return split ? 1 : 0;
}

// The rest of a pairing of q with r once their ends are merged or snapped
// and their boxes found overlapping.
[[gnu::always_inline]] inline int EdgePairMet(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits) {
    limits.BeforeSearch();
    const SharedEnd shared = gArrangementPlainSearch ? SharedEnd::kSearch : SharedEndTouch(q, r);
    if (shared != SharedEnd::kTouchApart) return EdgePairSearch(q, r, limits, shared);
    // Two lines that only touch at a common end, their far ends off each
    // other: no search, and neither end joins the other.
    if (limits.Exceeded()) PHandleRaise(err::kRunaway);
    return 0;
}

// One pairing of q with r. kMet: the caller found r not collapsed and the
// two boxes overlapping as they stand, so that these are asked again only
// where a snapped end changed the boxes (merging rings changes none). The
// plain search asks them every time, the reference.
template <bool kMet>
int EdgePairProcess(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits) {
    const bool met = kMet && !gArrangementPlainSearch;
    if (q->collapsed || (!met && r->collapsed)) return 0;
    bool snapped = false;
    if (PointsEqual(q->seg.p3, r->seg.p3)) {
        MergeRings(q, r);
    } else if (PointsNear(q->seg.p3, r->seg.p3, 3 * kBooleanTol)) {
        SnapEnd(q, r);
        if (r->collapsed) return 0;
        snapped = true;
    }
    if ((!met || snapped) && !BoxesOverlap(q->box, r->box)) return 0;
    return EdgePairMet(q, r, limits);
}

// EdgePairProcess<false>(q, r) after a pairing of the two that split them
// at a point both now end at (EdgePairSearch answered kSplitAtCommon):
// their ends are equal and their rings merged (so that merging them
// changes nothing), and their boxes, which hold that end, overlap. The
// pairing takes the bounds and the shared end's test from there, with the
// common end it found. The plain search pairs them again in full, the
// reference.
int EdgePairAfterSplit(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits) {
    if (gArrangementPlainSearch) return EdgePairProcess<false>(q, r, limits);
    if (q->collapsed || r->collapsed) return 0;
    limits.BeforeSearch();
    const CubicSegment& a = q->seg;
    const CubicSegment& b = r->seg;
    const SharedEnd shared = SharedEndTouchAt(a, b, a.p3, a.p0, b.p0);
    if (shared != SharedEnd::kTouchApart) return EdgePairSearch(q, r, limits, shared);
    if (limits.Exceeded()) PHandleRaise(err::kRunaway);
    return 0;
}

// EdgePairAfterSplit after a pairing that answered kSplitLinesAtCommon:
// neither edge is collapsed (see EdgePairSearch) and both are lines in line
// form ending at the split point, so that the shared end's test starts
// from its closed form on the ends. Where that answers that the two only
// touch, the pairing ends as EdgePairAfterSplit ends it; otherwise
// EdgePairAfterSplit takes it from the start (the closed form only reads
// the segments).
int EdgePairAfterLinesSplit(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits) {
    const CubicSegment& a = q->seg;
    const CubicSegment& b = r->seg;
    if (segment_detail::SharedEndLinesTouch(a.p3, a.p0, b.p0) != 1) return EdgePairAfterSplit(q, r, limits);
    limits.BeforeSearch();
    if (limits.Exceeded()) PHandleRaise(err::kRunaway);
    return 0;
}

// The pairings of q with r after a first one that answered made, until one
// splits nothing, kMaxPairSplits pairings in all at most.
[[gnu::always_inline]] inline void PairEdgesAgain(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits, int made) {
    for (int n = 1; made != 0 && n < kMaxPairSplits; ++n) {
        made = made == kSplitLinesAtCommon ? EdgePairAfterLinesSplit(q, r, limits)
               : made == kSplitAtCommon    ? EdgePairAfterSplit(q, r, limits)
                                           : EdgePairProcess<false>(q, r, limits);
    }
}

// PairEdges from the start.
__attribute__((noinline)) void PairEdgesFull(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits) {
    PairEdgesAgain(q, r, limits, EdgePairProcess<true>(q, r, limits));
}

// PairEdges from the crossing search of its first pairing, all that
// EdgePairProcess<true> asks before it done.
__attribute__((noinline)) void PairEdgesFromSearch(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits,
                                                   SharedEnd shared) {
    PairEdgesAgain(q, r, limits, EdgePairSearch(q, r, limits, shared));
}

// PairEdges once the ends are merged or snapped and the boxes found
// overlapping (EdgePairProcess<true> from there).
__attribute__((noinline)) void PairEdgesMetFull(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits) {
    PairEdgesAgain(q, r, limits, EdgePairMet(q, r, limits));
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
void PairEdges(ArrangementEdge* q, ArrangementEdge* r, SplitLimits& limits) {
    if (gArrangementPlainSearch) return PairEdgesFull(q, r, limits);
    if (q->collapsed) return;
    const CubicSegment& a = q->seg;
    const CubicSegment& b = r->seg;
    if (PointsEqual(a.p3, b.p3)) {
        MergeRings(q, r);
    } else if (PointsNear(a.p3, b.p3, 3 * kBooleanTol)) {
        // As EdgePairProcess<true> snaps, and asks the boxes again.
        SnapEnd(q, r);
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

// Removes an edge that collapsed onto its end: the vertex at its start joins
// the vertex at its end.
void UnlinkCollapsed(ArrangementEdge* r) {
    ArrangementLoop* loop = r->loop;
    ArrangementEdge* ringMate = RingAlone(r) ? nullptr : r->vertexRing;
    RingRemove(r);
    if (r->next == r) {
        loop->first = nullptr;
    } else {
        ArrangementEdge* pred = r->prev;
        ArrangementEdge* succ = r->next;
        pred->next = succ;
        succ->prev = pred;
        if (loop->first == r) loop->first = succ;
        const FixedPoint end = r->seg.p3;
        MoveVertex(pred, end);
        if (ringMate) MergeRings(ringMate, pred);
    }
    PathPoolFree(r);
    --PathState().liveEdges;
}

// Ends the vertex join scans one by one after each end before it searches
// the rest of the window.
constexpr size_t kJoinScanSteps = 16;

// An end as the vertex join sorts it: x and y in one key that orders as x,
// then y.
struct JoinEnd {
    int64_t key;
    ArrangementEdge* edge;
    Fixed X() const { return static_cast<Fixed>(key >> 32); }
    Fixed Y() const { return static_cast<Fixed>(static_cast<int64_t>(static_cast<uint32_t>(key)) + INT32_MIN); }
};

int64_t JoinKey(const FixedPoint& p) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(p.x)) << 32) + (int64_t{p.y} - INT32_MIN);
}

// An end as the check below lists it for the join, with its place in loop
// order.
struct JoinCheckEnd {
    Fixed x;
    Fixed y;
    ArrangementEdge* edge;
    uint32_t at;
};

// An end as the check below sorts it: its column and y in one key that
// orders as column, then y (see JoinColumnKey), its x, and its place in
// loop order.
struct JoinPlacedEnd {
    uint64_t key;
    Fixed x;
    uint32_t end;
};

// An array kept from job to job and written without being cleared first
// (the items it held are lost when it grows).
template <typename T>
struct JoinArray {
    std::unique_ptr<T[]> items;
    size_t capacity = 0;

    T* Room(size_t n) {
        if (n > capacity) {
            const size_t wanted = std::max(n, 2 * capacity);
            items.reset();
            capacity = 0;
            items.reset(new T[wanted]);
            capacity = wanted;
        }
        return items.get();
    }
    // Room for n items that are all written next: new storage is backed
    // at once for them.
    T* RoomWritten(size_t n) {
        if (n <= capacity) return items.get();
        T* const room = Room(n);
        PrefaultForWrite(room, n * sizeof(T));
        return room;
    }
    // Room for n, the first `used` items kept.
    T* Grow(size_t used, size_t n) {
        if (n <= capacity) return items.get();
        const size_t wanted = std::max(n, 2 * capacity);
        std::unique_ptr<T[]> grown(new T[wanted]);
        std::copy(items.get(), items.get() + used, grown.get());
        items = std::move(grown);
        capacity = wanted;
        return items.get();
    }
    void Release(size_t keep) {
        if (capacity > keep) {
            items.reset();
            capacity = 0;
        }
    }
};

// The working arrays of the vertex join and its check. A boolean joins up
// to three arrangements, each with as many ends as edges: the arrays are
// kept from job to job so that a job neither takes (and clears) fresh
// pages for them nor grows them again. Those grown past kJoinKeptEnds ends
// are given back after the job.
struct JoinScratch {
    // Every end's edge by its place in loop order.
    JoinArray<ArrangementEdge*> edges;
    // The ends of edges not marked collapsed as read, in loop order (see
    // FindJoinClusters).
    JoinArray<JoinPlacedEnd> read;
    // The places of the ends of edges marked collapsed, in loop order.
    JoinArray<uint32_t> lying;
    size_t readCount = 0;
    size_t lyingCount = 0;
    std::vector<FixedRect> loopBoxes;  // the union of each loop's edges' boxes, as read
    // The ends of edges not marked collapsed as sorted, and one more place
    // past them with a key above every other.
    JoinArray<JoinPlacedEnd> placed;
    std::vector<JoinCheckEnd> chosen;
    std::vector<uint32_t> columnStarts;
    std::vector<uint8_t> columnTaken;
    std::vector<uint32_t> takenColumns;
    std::vector<uint8_t> reached;
    std::vector<uint32_t> queue;
    std::vector<JoinEnd> ends;
    std::vector<uint8_t> moved;
    std::vector<uint32_t> runEnd;
    std::vector<ArrangementEdge*> ring;
    // Whether the check read every loop (loopBoxes, points and edges hold
    // what it read), and whether the join moved an end since.
    bool readValid = false;
    bool movedAny = false;
};

constexpr size_t kJoinKeptEnds = size_t{1} << 20;

JoinScratch& TheJoinScratch() {
    static JoinScratch scratch;
    return scratch;
}

// Empties the arrays for the next job, giving back those grown past
// kJoinKeptEnds ends.
void ReleaseJoinScratch(JoinScratch& s) {
    const auto drop = [](auto& v) {
        if (v.capacity() > kJoinKeptEnds) std::remove_reference_t<decltype(v)>().swap(v);
        v.clear();
    };
    s.edges.Release(kJoinKeptEnds);
    s.read.Release(kJoinKeptEnds);
    s.lying.Release(kJoinKeptEnds);
    s.placed.Release(kJoinKeptEnds);
    s.readCount = 0;
    s.lyingCount = 0;
    s.readValid = false;
    s.movedAny = false;
    drop(s.loopBoxes);
    drop(s.chosen);
    drop(s.columnStarts);
    drop(s.columnTaken);
    drop(s.takenColumns);
    drop(s.reached);
    drop(s.queue);
    drop(s.ends);
    drop(s.moved);
    drop(s.runEnd);
    s.ring.clear();
}

// Which ends the vertex join below must visit.
enum class JoinScope {
    kNothing,   // none: the join would change nothing
    kClusters,  // those the check listed in the join's ends, in its order
    kAll,       // every end
};

// The check's sort key of an end in a column: the column from bit 34 up,
// y + 3 * 2^31 (from 2^32 to 2^33) below. Two ends' keys differ by less
// than d < 2^32 exactly where they share a column and their y differ by
// less than d, and the y of an end in the next column lies within d of
// an end's y exactly where the two keys differ by more than 2^34 - d and
// less than 2^34 + d: neither sum nor difference carries into the column.
constexpr int kJoinColumnBit = 34;

uint64_t JoinColumnKey(size_t column, Fixed y) {
    return (static_cast<uint64_t>(column) << kJoinColumnBit) + static_cast<uint64_t>(int64_t{y} + 3 * (int64_t{1} << 31));
}

Fixed JoinKeyY(uint64_t key) {
    return static_cast<Fixed>(static_cast<int64_t>(key & ((uint64_t{1} << kJoinColumnBit) - 1)) - 3 * (int64_t{1} << 31));
}

// Finds the ends the vertex join below can change, without its sort. On
// the way it reads each loop's box (the union of its edges' boxes) into
// s.loopBoxes, every end's edge, in loop order, into s.edges, and the
// places of the ends of collapsed edges, in loop order, into s.lying.
//
// Call two ends of edges not marked collapsed linked where they lie within
// kNear of each other (in x and in y). Where every two linked ends already
// stand at one point in one vertex ring, the join moves no end and merges
// no rings, in whatever order it visits them (it passes over collapsed
// edges, and only its moves mark more edges collapsed). The split merges
// the ends of every pair of edges it pairs, so this holds for most ends.
// Otherwise the join's work stays within the clusters of linked ends that
// hold a pair apart: it moves an end only onto another end of its cluster
// (every end lies where one of its cluster lay), with its ring (whose ends
// share its point), and marks collapsed only edges whose two ends come
// within kNear (the edge that follows a moved end ends in the same cluster
// as the end moved). The join's scan for an end stops at the first end in
// its order that lies kNear or more to its right, which may be an end of
// no such cluster: each cluster's ends lie between its leftmost and
// rightmost x, so the join visits every end, collapsed or not, whose x
// lies in that stretch (those of other clusters change nothing there), in
// its own order, and does all that the join over every end would do.
//
// The ends are put into columns at least 1 << kMinColumnShift raw units
// wide (more than kNear: linked ends lie in one column or in neighbouring
// ones, so a cluster's columns are one run), counted and keyed by the walk
// that reads them, and placed by one more pass over what it read (the ends
// of collapsed edges are left out); they are then sorted by column
// and y, in one key (most columns hold a few ends, which the placing leaves
// together: they are sorted by insertion, in one pass over all of them).
// Each end is checked against the ends after it in its column and in the
// next one, found by one pointer that follows the ends along; the clusters
// of the ends found apart are followed from them through their links;
// every end of their columns is listed in s.ends for the join, in the
// join's order.
// Which pairs are checked does not hang on the order of ends of equal
// keys, nor does anything found. kAll where that would take longer than
// the join over every end (ends piled up within kNear of one another).
JoinScope FindJoinClusters(const std::vector<ArrangementLoop*>& loops, int64_t near, JoinScratch& s) {
    constexpr int kMinColumnShift = 10;
    static_assert((int64_t{1} << kMinColumnShift) > 3 * int64_t{kBooleanTol});
    // The columns span the loops' boxes as built (the split leaves them so
    // while it runs): an end that lies beyond them (a crossing rounded just
    // off its edge's hull, say) is put into the nearest column, which keeps
    // the columns in the order of x and linked ends in one column or in
    // neighbouring ones. There are no more columns than live edges.
    int64_t x0 = INT64_MAX;
    int64_t x1 = INT64_MIN;
    for (const ArrangementLoop* l : loops) {
        if (!l->first) continue;
        x0 = std::min<int64_t>(x0, l->box.x0);
        x1 = std::max<int64_t>(x1, l->box.x1);
    }
    if (x0 > x1) return JoinScope::kNothing;
    size_t room = static_cast<size_t>(std::max(PathState().liveEdges, 0)) + 1;
    int shift = kMinColumnShift;
    while (static_cast<uint64_t>(x1 - x0) >> shift >= room) ++shift;
    const size_t columns = static_cast<size_t>(static_cast<uint64_t>(x1 - x0) >> shift) + 1;
    // Ends beyond the columns are rare: one unsigned comparison finds both
    // sides.
    const auto columnOf = [&, last = static_cast<uint64_t>(columns) - 1](Fixed x) {
        const uint64_t c = static_cast<uint64_t>(int64_t{x} - x0) >> shift;
        if (c <= last) [[likely]] return static_cast<size_t>(c);
        return static_cast<size_t>(int64_t{x} < x0 ? 0 : last);
    };
    // counts[c] (starts[c + 1]) counts the ends of column c as the walk
    // reads them.
    std::vector<uint32_t>& starts = s.columnStarts;
    ReserveWritten(starts, columns + 2);
    starts.assign(columns + 2, 0);
    uint32_t* const counts = starts.data() + 1;
    // The walk reads each end's edge, and lists the end of an edge not
    // marked collapsed as it will be sorted (its key, x and place), or the
    // place of the end of a collapsed edge in lying.
    ArrangementEdge** edges = s.edges.RoomWritten(room);
    JoinPlacedEnd* read = s.read.Room(room);
    uint32_t* lying = s.lying.Room(room);
    size_t total = 0;
    JoinPlacedEnd* readEnd = read;  // past the ends of edges not collapsed
    size_t lyingCount = 0;
    s.loopBoxes.resize(loops.size());
    const int64_t left = x0;
    const uint64_t last = columns - 1;
    for (size_t l = 0; l < loops.size(); ++l) {
        ArrangementEdge* const first = loops[l]->first;
        if (!first) continue;
        BoxLanes box = LanesOf(first->box);
        ArrangementEdge* e = first;
        do {
            if (total == room) [[unlikely]] {
                const size_t placedSoFar = static_cast<size_t>(readEnd - read);
                edges = s.edges.Grow(total, 2 * room);
                read = s.read.Grow(placedSoFar, 2 * room);
                readEnd = read + placedSoFar;
                lying = s.lying.Grow(lyingCount, 2 * room);
                room *= 2;
            }
            const FixedPoint p = e->seg.p3;
            const BoxLanes b = LanesOf(e->box);
            box = b < box ? b : box;
            edges[total] = e;
            if (e->collapsed) [[unlikely]] {
                lying[lyingCount++] = static_cast<uint32_t>(total);
            } else {
                uint64_t c = static_cast<uint64_t>(int64_t{p.x} - left) >> shift;
                if (c > last) [[unlikely]] c = int64_t{p.x} < left ? 0 : last;
                ++counts[c];
                *readEnd++ = JoinPlacedEnd{JoinColumnKey(c, p.y), p.x, static_cast<uint32_t>(total)};
            }
            ++total;
            e = e->next;
        } while (e != first);
        s.loopBoxes[l] = FixedRect{box[0], box[1], ~box[2], ~box[3]};
    }
    const size_t n = static_cast<size_t>(readEnd - read);
    s.readCount = total;
    s.lyingCount = lyingCount;
    if (n < 2) return JoinScope::kNothing;
    // The keys hold columns below 2^30.
    if (columns >= (size_t{1} << 29)) return JoinScope::kAll;
    for (size_t c = 0; c <= columns; ++c) starts[c + 1] += starts[c];
    // One more place before the first end holds a key below every other,
    // and one past the last end a key above every other. The ends of
    // collapsed edges are not placed: they stand in loop order in lying
    // lists them.
    JoinPlacedEnd* const placed = s.placed.RoomWritten(n + 2) + 1;
    // Placing an end moves its column's start on by one, so that each
    // column's start ends at the next one's: they are moved back after.
    {
        uint32_t* const next = starts.data();
        for (size_t k = 0; k < n; ++k) {
            const uint64_t key = read[k].key;
            std::memcpy(&placed[next[key >> kJoinColumnBit]++], &read[k], sizeof(JoinPlacedEnd));
        }
    }
    for (size_t c = columns + 1; c > 0; --c) starts[c] = starts[c - 1];
    starts[0] = 0;
    placed[-1] = JoinPlacedEnd{0, 0, 0};
    placed[n] = JoinPlacedEnd{UINT64_MAX, 0, 0};
    // By insertion, until it has moved ends 8 places an end (a few columns
    // crowded with ends): then sorted whole. most is the greatest key so
    // far, the key of the end before the next one taken.
    {
        const auto byKey = [](const JoinPlacedEnd& a, const JoinPlacedEnd& b) { return a.key < b.key; };
        int64_t moves = 8 * static_cast<int64_t>(n) + 1024;
        uint64_t most = placed[0].key;
        for (JoinPlacedEnd* at = placed + 1; at != placed + n; ++at) {
            const uint64_t key = at->key;
            if (most <= key) {
                most = key;
                continue;
            }
            const JoinPlacedEnd v = *at;
            JoinPlacedEnd* to = at;
            do {
                to[0] = to[-1];
                --to;
            } while (to[-1].key > key);
            *to = v;
            moves -= at - to;
            if (moves < 0) {
                std::sort(placed, placed + n, byKey);
                break;
            }
        }
    }
    // The check gives up once it took 16 steps an end.
    int64_t budget = 16 * static_cast<int64_t>(n) + 1024;
    const auto apart = [&](const JoinPlacedEnd& a, const JoinPlacedEnd& b) {
        if (std::llabs(int64_t{a.x} - b.x) >= near) return false;
        if (a.x != b.x || a.key != b.key) return true;
        const ArrangementEdge* const target = edges[a.end];
        const ArrangementEdge* const from = edges[b.end];
        const ArrangementEdge* m = from;
        do {
            if (m == target) return false;
            m = m->vertexRing;
        } while (m != from && --budget > 0);
        return true;
    };
    // The ends found apart from an end linked to them, by their places.
    std::vector<uint8_t>& reached = s.reached;
    std::vector<uint32_t>& queue = s.queue;
    const auto reach = [&](size_t i) {
        if (reached.empty()) reached.assign(n, 0);
        if (reached[i]) return;
        reached[i] = 1;
        queue.push_back(static_cast<uint32_t>(i));
    };
    constexpr uint64_t kColumnStep = uint64_t{1} << kJoinColumnBit;
    const uint64_t d = static_cast<uint64_t>(near);
    // Most ends have none after them in their column within d in y and
    // none in the next column: the scan reads the next key in its column and
    // follows the next column with one pointer (the first end there not
    // below the current end's reach in y).
    const JoinPlacedEnd* const stop = placed + n;
    const JoinPlacedEnd* next = placed;
    for (const JoinPlacedEnd* a = placed; a != stop; ++a) {
        const uint64_t key = a->key;
        if (a[1].key < key + d) [[unlikely]] {
            for (const JoinPlacedEnd* b = a + 1; b->key < key + d; ++b) {
                if (--budget < 0) return JoinScope::kAll;
                if (apart(*a, *b)) reach(static_cast<size_t>(a - placed));
            }
        }
        const uint64_t from = key + kColumnStep - d + 1;
        while (next->key < from) ++next;
        if (next->key < key + kColumnStep + d) [[unlikely]] {
            for (const JoinPlacedEnd* b = next; b->key < key + kColumnStep + d; ++b) {
                if (--budget < 0) return JoinScope::kAll;
                if (apart(*a, *b)) reach(static_cast<size_t>(a - placed));
            }
        }
    }
    if (budget < 0) return JoinScope::kAll;
    if (queue.empty()) return JoinScope::kNothing;
    // The clusters, followed from the ends found apart, and their columns.
    std::vector<uint8_t>& taken = s.columnTaken;
    std::vector<uint32_t>& takenColumns = s.takenColumns;
    taken.assign(columns, 0);
    takenColumns.clear();
    for (size_t q = 0; q < queue.size(); ++q) {
        const size_t i = queue[q];
        const JoinPlacedEnd& a = placed[i];
        const size_t c = columnOf(a.x);
        if (!taken[c]) {
            taken[c] = 1;
            takenColumns.push_back(static_cast<uint32_t>(c));
        }
        const uint64_t y = a.key & (kColumnStep - 1);
        for (size_t k = c > 0 ? c - 1 : c; k <= c + 1 && k < columns; ++k) {
            const uint64_t column = static_cast<uint64_t>(k) << kJoinColumnBit;
            JoinPlacedEnd* const b = placed + starts[k];
            JoinPlacedEnd* const e = placed + starts[k + 1];
            for (JoinPlacedEnd* j = std::lower_bound(b, e, column + y - d + 1, [](const JoinPlacedEnd& v, uint64_t w) { return v.key < w; });
                 j->key < column + y + d; ++j) {
                if (--budget < 0) return JoinScope::kAll;
                if (std::llabs(int64_t{j->x} - a.x) < near) reach(static_cast<size_t>(j - placed));
            }
        }
    }
    // Every end of the clusters' columns, in the join's order: by x, then
    // y, then loop order.
    std::vector<JoinCheckEnd>& chosen = s.chosen;
    chosen.clear();
    std::sort(takenColumns.begin(), takenColumns.end());
    // The check changed no edge: the ends of collapsed edges are read from
    // them again.
    for (const uint32_t c : takenColumns) {
        for (size_t i = starts[c]; i < starts[c + 1]; ++i) {
            const JoinPlacedEnd& v = placed[i];
            chosen.push_back(JoinCheckEnd{v.x, JoinKeyY(v.key), edges[v.end], v.end});
        }
    }
    for (size_t i = 0; i < lyingCount; ++i) {
        const FixedPoint p = edges[lying[i]]->seg.p3;
        if (taken[columnOf(p.x)]) chosen.push_back(JoinCheckEnd{p.x, p.y, edges[lying[i]], lying[i]});
    }
    std::sort(chosen.begin(), chosen.end(), [](const JoinCheckEnd& a, const JoinCheckEnd& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.at < b.at;
    });
    s.ends.clear();
    for (const JoinCheckEnd& k : chosen) s.ends.push_back(JoinEnd{JoinKey(FixedPoint{k.x, k.y}), k.edge});
    return JoinScope::kClusters;
}

// Puts every edge that ends at a point into one vertex ring, first moving
// ends that lie within the snapping distance of another end onto it. The
// pairing merges and snaps only the pairs it looks at: without
// self-crossings a loop's own pairs are skipped (the points where a resolved
// contour touches itself), and an edge split after it was paired is not
// paired again, so such ends would stay separate vertices and leave the
// trace dead ends.
//
// The ends are sorted by x, then y, ends at one point in loop order (the
// loops in turn, each from its first edge). For each end q in that order,
// the ends after it are visited in order until one lies kNear or more to
// the right of q, and each one near q is moved onto q and joined with it.
// The order of ends at one point decides how their rings are spliced, so
// it is a total order: the result does not hang on how a sort leaves ties.
//
// Moves are few: an end no move has touched still stands at its sorted
// place, so the scan reads it from the sorted keys (in order in memory)
// and visits the edge only where it lies near q. The ends a move touches
// are marked by their sorted places and read from their edges. Among the
// unmoved ends only the ones within kNear of q in y can be joined, and
// where many share one x (a vertical line of ends) they are found by
// halving the run of that x instead of visiting it whole.
void JoinVertices(const std::vector<ArrangementLoop*>& loops, JoinScratch& s) {
    constexpr int64_t kNear = 3 * kBooleanTol;
    const JoinScope scope = gArrangementPlainSearch ? JoinScope::kAll : FindJoinClusters(loops, kNear, s);
    s.readValid = !gArrangementPlainSearch;
    if (scope == JoinScope::kNothing) return;
    using End = JoinEnd;
    std::vector<End>& ends = s.ends;
    if (scope == JoinScope::kAll) {
        // Sorted by their ends as they stand now, the ends copied beside
        // the edges so that the sort compares without visiting every edge,
        // x and y in one key that orders as x, then y. They are listed in
        // loop order and the sort is stable, so ends at one point stay in
        // loop order.
        ends.clear();
        ends.reserve(static_cast<size_t>(std::max(PathState().liveEdges, 0)));
        for (ArrangementLoop* l : loops) {
            if (l->first) ForEachEdge(l, [&](ArrangementEdge* e) { ends.push_back(End{JoinKey(e->seg.p3), e}); });
        }
        std::stable_sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.key < b.key; });
    }
    const size_t n = ends.size();
    if (gArrangementPlainSearch) {
        // The kept array's place, read once (the moves below could change
        // the array as far as the compiler can tell).
        const End* const sorted = ends.data();
        for (size_t i = 0; i < n; ++i) {
            ArrangementEdge* q = sorted[i].edge;
            if (q->collapsed) continue;
            for (size_t j = i + 1; j < n; ++j) {
                ArrangementEdge* r = sorted[j].edge;
                if (int64_t{r->seg.p3.x} - q->seg.p3.x >= kNear) break;
                if (r->collapsed || !PointsNear(q->seg.p3, r->seg.p3, kNear)) continue;
                if (!PointsEqual(q->seg.p3, r->seg.p3)) {
                    MoveVertex(r, q->seg.p3);
                    s.movedAny = true;
                }
                MergeRings(q, r);
            }
        }
        return;
    }
    // The sorted places of the ends a move has touched: a byte each, and
    // the same places in order. The others stand as sorted.
    std::vector<uint8_t>& moved = s.moved;
    moved.assign(n, 0);
    std::set<uint32_t> movedAt;
    const auto pointAt = [&](size_t k) { return moved[k] ? ends[k].edge->seg.p3 : FixedPoint{ends[k].X(), ends[k].Y()}; };
    // Marks every end of r's ring before a move takes them. An end not
    // marked yet stands at its sorted place, among the ends of its key; one
    // that is not found there was moved (and marked) before.
    std::vector<ArrangementEdge*>& ring = s.ring;
    const auto markRing = [&](ArrangementEdge* r) {
        ring.clear();
        ArrangementEdge* m = r;
        do {
            ring.push_back(m);
            m = m->vertexRing;
        } while (m != r);
        const auto byKey = [&](const ArrangementEdge* a, const ArrangementEdge* b) {
            const int64_t ka = JoinKey(a->seg.p3);
            const int64_t kb = JoinKey(b->seg.p3);
            return ka != kb ? ka < kb : std::less<const ArrangementEdge*>()(a, b);
        };
        std::sort(ring.begin(), ring.end(), byKey);
        for (size_t a = 0; a < ring.size();) {
            const int64_t key = JoinKey(ring[a]->seg.p3);
            size_t b = a + 1;
            while (b < ring.size() && JoinKey(ring[b]->seg.p3) == key) ++b;
            const auto lo = std::lower_bound(ends.begin(), ends.end(), key, [](const End& e, int64_t v) { return e.key < v; });
            for (auto at = lo; at != ends.end() && at->key == key; ++at) {
                const auto place = static_cast<size_t>(at - ends.begin());
                if (moved[place] || !std::binary_search(ring.begin() + static_cast<std::ptrdiff_t>(a), ring.begin() + static_cast<std::ptrdiff_t>(b),
                                                        at->edge, std::less<const ArrangementEdge*>())) {
                    continue;
                }
                moved[place] = 1;
                movedAt.insert(static_cast<uint32_t>(place));
            }
            a = b;
        }
    };
    // One step of the scan for q at the sorted place k: false where it
    // stops (the end there lies kNear or more to the right of q's, or q was
    // collapsed when its scan began: its scan does nothing then). p is q's
    // end, read again after a move. Until the first end near q nothing has
    // changed since its scan began, so q's flag is read there.
    size_t qAt = 0;
    FixedPoint p{};
    bool qChecked = false;
    const auto visit = [&](size_t k) {
        const FixedPoint at = pointAt(k);
        if (int64_t{at.x} - p.x >= kNear) return false;
        if (!PointsNear(p, at, kNear)) return true;
        ArrangementEdge* q = ends[qAt].edge;
        if (!qChecked) {
            qChecked = true;
            if (q->collapsed) return false;
        }
        ArrangementEdge* r = ends[k].edge;
        if (r->collapsed) return true;
        if (!PointsEqual(p, at)) {
            markRing(r);
            MoveVertex(r, q->seg.p3);
            s.movedAny = true;
        }
        MergeRings(q, r);
        p = q->seg.p3;
        return true;
    };
    // The end of the run of ends sharing the x of each end, made when a
    // window first needs it.
    std::vector<uint32_t>& runEnd = s.runEnd;
    const auto firstX = [&](size_t from, size_t to, int64_t x) {
        return static_cast<size_t>(
            std::lower_bound(ends.begin() + static_cast<std::ptrdiff_t>(from), ends.begin() + static_cast<std::ptrdiff_t>(to), x,
                             [](const End& e, int64_t v) { return e.X() < v; }) -
            ends.begin());
    };
    for (size_t i = 0; i < n; ++i) {
        qAt = i;
        p = pointAt(i);
        qChecked = false;
        // Most windows hold a few ends: they are scanned end by end, and
        // only a scan that goes on past kJoinScanSteps ends is searched.
        size_t j = i + 1;
        bool stopped = false;
        for (const size_t until = std::min(n, i + 1 + kJoinScanSteps); j < until; ++j) {
            // An unmoved end is read from its key: the scan stops there or
            // passes it by without visiting its edge unless it lies near q.
            if (!moved[j]) {
                const int64_t dx = int64_t{ends[j].X()} - p.x;
                if (dx >= kNear) {
                    stopped = true;
                    break;
                }
                const int64_t dy = int64_t{ends[j].Y()} - p.y;
                if (dx <= -kNear || dy >= kNear || dy <= -kNear) continue;
            }
            if (!visit(j)) {
                stopped = true;
                break;
            }
        }
        if (stopped || j >= n) continue;
        if (runEnd.empty()) {
            runEnd.resize(n);
            for (size_t k = n; k-- > 0;) {
                runEnd[k] = static_cast<uint32_t>(k + 1 < n && ends[k + 1].X() == ends[k].X() ? runEnd[k + 1] : k + 1);
            }
        }
        const FixedPoint start = p;
        // Unmoved ends from jKey on lie kNear or more to the right of q (the
        // scan stops at the first of them); those before lo lie kNear or
        // more to its left; those between lie within kNear of it in x.
        const size_t jKey = firstX(j, n, int64_t{start.x} + kNear);
        const size_t lo = firstX(j, jKey, int64_t{start.x} - kNear + 1);
        // The first unmoved end in [from, to) within kNear of q in y, or to.
        const auto nextNear = [&](size_t from, size_t to) {
            size_t k = std::max(from, lo);
            while (k < to) {
                const size_t run = std::min<size_t>(runEnd[k], to);
                const auto y0 = std::lower_bound(ends.begin() + static_cast<std::ptrdiff_t>(k), ends.begin() + static_cast<std::ptrdiff_t>(run),
                                                 int64_t{start.y} - kNear + 1, [](const End& e, int64_t v) { return e.Y() < v; });
                if (y0 != ends.begin() + static_cast<std::ptrdiff_t>(run) && int64_t{y0->Y()} < int64_t{start.y} + kNear) {
                    return static_cast<size_t>(y0 - ends.begin());
                }
                k = run;
            }
            return to;
        };
        while (j < n) {
            if (!PointsEqual(p, start)) {
                // q itself was moved: the rest of its scan as it stands.
                while (j < n && visit(j)) ++j;
                break;
            }
            if (j >= jKey) {
                if (!moved[j] || !visit(j)) break;
                ++j;
                continue;
            }
            const auto m = movedAt.lower_bound(static_cast<uint32_t>(j));
            const size_t limit = std::min(m == movedAt.end() ? n : size_t{*m}, jKey);
            const size_t c = nextNear(j, limit);
            if (c < limit) {
                if (!visit(c)) break;
                j = c + 1;
                continue;
            }
            j = limit;
            if (j < jKey) {
                if (!visit(j)) break;
                ++j;
            }
        }
    }
}

// The vertex join (see JoinVertices). Where loopBoxes is given and the
// join read every loop before it changed anything and then moved no end
// (only moves change edges' boxes and marks), returns true with what it
// read: each loop's box (the union of its edges' boxes; loops without
// edges are left as they were) and the edges marked collapsed, in loop
// order, appended to collapsed.
bool ArrangementJoinVertices(const std::vector<ArrangementLoop*>& loops, std::vector<FixedRect>* loopBoxes = nullptr,
                             std::vector<ArrangementEdge*>* collapsed = nullptr) {
    JoinScratch& s = TheJoinScratch();
    struct Release {
        JoinScratch& s;
        ~Release() { ReleaseJoinScratch(s); }
    } release{s};
    JoinVertices(loops, s);
    if (!loopBoxes || !collapsed || !s.readValid || s.movedAny) return false;
    for (size_t l = 0; l < loops.size(); ++l) {
        if (loops[l]->first) (*loopBoxes)[l] = s.loopBoxes[l];
    }
    ArrangementEdge* const* const edges = s.edges.items.get();
    const uint32_t* const lying = s.lying.items.get();
    ReserveWritten(*collapsed, collapsed->size() + s.lyingCount);
    for (size_t i = 0; i < s.lyingCount; ++i) collapsed->push_back(edges[lying[i]]);
    return true;
}

// UnlinkCollapsed once the split is over. The vertex at r's start joins
// the one at its end by moving its predecessor's end there; where the
// predecessor is then alone in its ring and its successor already starts
// there (most edges unlinked then: the split had merged r's ring with its
// predecessor's, or left both alone), the move reshapes the predecessor
// alone, and there is no built record or reach to keep: that is done here
// without MoveVertex's walk round the ring. (The plain search unlinks
// every edge through UnlinkCollapsed, for the tests to compare.)
void UnlinkCollapsedAfterSplit(ArrangementEdge* r) {
    ArrangementEdge* const pred = r->prev;
    ArrangementEdge* const succ = r->next;
    if (succ == r || pred == succ) {
        UnlinkCollapsed(r);
        return;
    }
    ArrangementEdge* const ringMate = RingAlone(r) ? nullptr : r->vertexRing;
    RingRemove(r);
    pred->next = succ;
    succ->prev = pred;
    ArrangementLoop* const loop = r->loop;
    if (loop->first == r) loop->first = succ;
    const FixedPoint p = r->seg.p3;
    if (RingAlone(pred) && !Splitting(pred) && PointsEqual(succ->seg.p0, p)) {
        CubicSegment& s = pred->seg;
        if (!PointsEqual(s.p3, p)) {
            MoveSegmentEnd(s, p);
            pred->flags |= kReshaped;
            // A straight edge's hull is the box of its ends.
            pred->box = SegmentIsStraight(s) ? FixedRect{std::min(s.p0.x, p.x), std::min(s.p0.y, p.y), std::max(s.p0.x, p.x), std::max(s.p0.y, p.y)}
                                             : SegmentHullBox(s);
        }
        if (EdgeCollapsed(pred)) pred->collapsed = true;
        if (EdgeCollapsed(succ)) succ->collapsed = true;
    } else {
        MoveVertex(pred, p);
    }
    if (ringMate) MergeRings(ringMate, pred);
    PathPoolFree(r);
    --PathState().liveEdges;
}

}  // namespace

std::vector<PathJoinedEdge> PathBooleanJoinForTesting(const std::vector<std::vector<std::pair<int32_t, int32_t>>>& loops,
                                                      const std::vector<std::pair<int32_t, int32_t>>& merged,
                                                      const std::vector<int32_t>& collapsed) {
    ArrangementFree();
    PathLibraryState& st = PathState();
    ArrangementRoot* root = PathPoolNew<ArrangementRoot>();
    st.arrangement = root;
    std::vector<ArrangementLoop*> made;
    std::vector<ArrangementEdge*> edges;
    for (const auto& points : loops) {
        if (points.empty()) continue;
        ArrangementLoop* loop = PathPoolNew<ArrangementLoop>();
        ++st.liveLoops;
        for (size_t k = 0; k < points.size(); ++k) {
            const FixedPoint from{points[k].first, points[k].second};
            const auto& [x, y] = points[(k + 1) % points.size()];
            const FixedPoint to{x, y};
            edges.push_back(AppendEdge(loop, CubicSegment{from, to, to, to}));
        }
        AppendLoop(root, loop);
        made.push_back(loop);
    }
    for (const auto& [a, b] : merged) {
        if (a >= 0 && b >= 0 && static_cast<size_t>(a) < edges.size() && static_cast<size_t>(b) < edges.size()) {
            MergeRings(edges[static_cast<size_t>(a)], edges[static_cast<size_t>(b)]);
        }
    }
    for (const int32_t k : collapsed) {
        if (k >= 0 && static_cast<size_t>(k) < edges.size()) edges[static_cast<size_t>(k)]->collapsed = true;
    }
    ArrangementJoinVertices(made);
    std::unordered_map<const ArrangementEdge*, int32_t> number;
    for (size_t k = 0; k < edges.size(); ++k) number[edges[k]] = static_cast<int32_t>(k);
    std::vector<PathJoinedEdge> joined;
    for (const ArrangementEdge* e : edges) joined.push_back({e->seg.p3.x, e->seg.p3.y, number.at(e->vertexRing), e->collapsed});
    ArrangementFree();
    return joined;
}

namespace {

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

// The lines of a loop's long built edges over a grid of square cells: each
// cell lists the built edges whose band (the points within 2 kReachMargin
// of the line) passes through it. Where built edges are long and slanting
// their reaches are large boxes that overlap one another many times over,
// and a small box meets hundreds of reaches but comes near few lines: the
// grid finds those few from the cells the box overlaps. A box no larger
// than `reachOf` across, overlapping the reach of a banded edge (one within
// its bandLimit) and coming within 2 kReachMargin of its line, holds a point
// of that edge's band, and the band is listed as far as `reachOf` beyond
// bandLimit: the box overlaps a cell that lists the edge.
//
// Where every banded edge was straight as built, a box of any size that
// overlaps such an edge's reach at x and holds a point y within
// 2 kReachMargin of its line overlaps a cell that lists the edge too. Where
// y lies along the line within the listed stretch, y is listed. Otherwise y
// lies beyond an end a of the edge, farther along the line than any point
// of the stretch, and the box spanned by x and y (part of the box) holds a
// point within 2 kReachMargin of a in x and in y: on each axis a is the end
// of the edge's box that the line's direction points to, the reach (the
// edge's box widened by no more than 2 kReachMargin while banded, see
// bandLimit) keeps x within 2 kReachMargin beyond it, and y lies no more
// than 2 kReachMargin short of it. The stretch holds a, and every point
// within the padding (above 2 kReachMargin) of the stretch in x and in y
// lies in a cell that lists the edge (see Finish). A curved edge's box can
// stand off its line farther than its points do: a grid that holds one
// answers small boxes only.
struct ArrangementBandGrid {
    // The stretch of a banded edge's line to list: the points at t0 to t1
    // along the unit direction (ux, uy) from (ox, oy).
    struct Band {
        uint32_t builtAt;
        double ox, oy, ux, uy, t0, t1;
    };
    std::vector<Band> bands;
    // The line of each banded edge by position, as its record holds it (a
    // record's line never changes once made), and whether the edge is
    // banded still: then its line holds, and a box that stays clear of the
    // line stays clear of all its pieces. Kept beside the cells so that the
    // search passes over most edges it finds without reading their records
    // (see Refresh, which brings `live` up to date).
    struct BandLine {
        double nx = 0;
        double ny = 0;
        double c = 0;
        bool live = false;
    };
    std::vector<BandLine> lines;
    // The cells, column by column from (x0, y0), `cell` raw units wide; the
    // edges of cell c are entries[cellStart[c]] to entries[cellStart[c + 1]],
    // in list order.
    std::vector<uint32_t> cellStart;
    std::vector<uint32_t> entries;
    int64_t x0 = 0;
    int64_t y0 = 0;
    int64_t cell = 1;
    int64_t columns = 0;
    int64_t rows = 0;
    int64_t reachOf = 0;
    bool straight = true;  // whether every banded edge was straight as built (then boxes of any size are answered)

    void Clear() {
        straight = true;
        bands.clear();
        lines.clear();
        cellStart.clear();
        entries.clear();
        foundValid = false;
    }

    bool Empty() const { return entries.empty(); }

    // Takes the line of built edge e (one that holds) into the grid if it
    // spans no more than 4096 lengths `step` over what it must cover.
    void AddEdge(ArrangementEdge* e, ArrangementBuiltEdge& record, double step) {
        const FixedRect limit = Widened(record.reach, kReachMargin);
        const FixedRect cover = Widened(limit, reachOf);
        const double ux = RecordLine(record).ny;
        const double uy = -RecordLine(record).nx;
        const double ox = e->seg.p0.x;
        const double oy = e->seg.p0.y;
        double t0 = INFINITY;
        double t1 = -INFINITY;
        for (const Fixed x : {cover.x0, cover.x1}) {
            for (const Fixed y : {cover.y0, cover.y1}) {
                const double t = (x - ox) * ux + (y - oy) * uy;
                t0 = std::min(t0, t);
                t1 = std::max(t1, t);
            }
        }
        const double count = std::ceil((t1 - t0) / step);
        if (!(count >= 1) || count > 4096) return;  // not worth it: left to the reach index
        bands.push_back(Band{e->builtAt, ox, oy, ux, uy, t0, t1});
        if (!StraightForm(e->seg)) straight = false;
        if (lines.size() < positions) lines.resize(positions);
        const ArrangementBuiltLine& line = RecordLine(record);
        lines[e->builtAt] = BandLine{line.nx, line.ny, line.c, true};
        record.banded = true;
        record.bandLimit = limit;
    }

    // The padded boxes of the pieces of band b at most `length` long, in
    // raw units (the band lies within them).
    template <typename F>
    static void ForEachPieceBox(const Band& b, double length, const F& f) {
        const double pad = 2.0 * static_cast<double>(kReachMargin) + 4;
        const auto clamp = [](double v) {
            return static_cast<int64_t>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
        };
        const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(std::ceil((b.t1 - b.t0) / length)));
        for (int64_t i = 0; i < n; ++i) {
            const double ta = b.t0 + (b.t1 - b.t0) * static_cast<double>(i) / static_cast<double>(n);
            const double tb = b.t0 + (b.t1 - b.t0) * static_cast<double>(i + 1) / static_cast<double>(n);
            const double xa = b.ox + ta * b.ux;
            const double ya = b.oy + ta * b.uy;
            const double xb = b.ox + tb * b.ux;
            const double yb = b.oy + tb * b.uy;
            f(clamp(std::floor(std::min(xa, xb) - pad)), clamp(std::floor(std::min(ya, yb) - pad)), clamp(std::ceil(std::max(xa, xb) + pad)),
              clamp(std::ceil(std::max(ya, yb) + pad)));
        }
    }

    // The cells that box [bx0, bx1] x [by0, by1] overlaps, as column and
    // row ranges; false when it lies outside the grid.
    bool CellRange(int64_t bx0, int64_t by0, int64_t bx1, int64_t by1, int64_t& c0, int64_t& r0, int64_t& c1, int64_t& r1) const {
        if (bx1 < x0 || by1 < y0) return false;
        c0 = std::max<int64_t>(0, (bx0 - x0) / cell);
        r0 = std::max<int64_t>(0, (by0 - y0) / cell);
        c1 = std::min(columns - 1, (bx1 - x0) / cell);
        r1 = std::min(rows - 1, (by1 - y0) / cell);
        return c0 <= c1 && r0 <= r1;
    }

    // Lays the grid over the bands: cells about a quarter of `reachOf`
    // wide, or wider so that they number at most 16 for each band (and 4096
    // more); each band listed, column by column, in the rows that the
    // stretch of its line within the column (and the band's padding either
    // side) reaches, padded as the band is.
    //
    // A point of the band in column c lies within the band's half width of
    // a point of the stretch whose x is within that of the column, so on
    // the part of the stretch cut off by the column widened by the padding;
    // and its y within the padding of that part's. The padding exceeds the
    // half width by a few raw units, far more than the rounding of any of
    // this (so a line all but upright, cut off by a column far beyond its
    // ends, is taken whole).
    void Finish() {
        cellStart.clear();
        entries.clear();
        foundValid = false;
        if (bands.empty()) return;
        int64_t bx0 = INT64_MAX;
        int64_t by0 = INT64_MAX;
        int64_t bx1 = INT64_MIN;
        int64_t by1 = INT64_MIN;
        for (const Band& b : bands) {
            ForEachPieceBox(b, INFINITY, [&](int64_t px0, int64_t py0, int64_t px1, int64_t py1) {
                bx0 = std::min(bx0, px0);
                by0 = std::min(by0, py0);
                bx1 = std::max(bx1, px1);
                by1 = std::max(by1, py1);
            });
        }
        x0 = bx0;
        y0 = by0;
        cell = std::max<int64_t>(reachOf / 4, 4 * kReachMargin);
        const int64_t maxCells = 16 * static_cast<int64_t>(bands.size()) + 4096;
        for (;;) {
            columns = (bx1 - bx0) / cell + 1;
            rows = (by1 - by0) / cell + 1;
            if (columns * rows <= maxCells) break;
            cell *= 2;
        }
        // Each band's cells once (one run of rows a column), then counted
        // into place.
        struct Mark {
            uint32_t cell;
            uint32_t builtAt;
        };
        std::vector<Mark> marks;
        const double pad = 2.0 * static_cast<double>(kReachMargin) + 4;
        const auto clamp = [](double v) {
            return static_cast<int64_t>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
        };
        for (const Band& b : bands) {
            const double xa = b.ox + b.t0 * b.ux;
            const double xb = b.ox + b.t1 * b.ux;
            int64_t c0, r0, c1, r1;
            if (!CellRange(clamp(std::floor(std::min(xa, xb) - pad)), y0, clamp(std::ceil(std::max(xa, xb) + pad)), y0, c0, r0, c1, r1)) continue;
            for (int64_t c = c0; c <= c1; ++c) {
                double ta = b.t0;
                double tb = b.t1;
                if (b.ux != 0) {
                    const double left = static_cast<double>(x0 + c * cell) - pad;
                    const double right = static_cast<double>(x0 + (c + 1) * cell) + pad;
                    const double ua = (left - b.ox) / b.ux;
                    const double ub = (right - b.ox) / b.ux;
                    ta = std::max(ta, std::min(ua, ub));
                    tb = std::min(tb, std::max(ua, ub));
                    if (!(ta <= tb)) continue;
                }
                const double ya = b.oy + ta * b.uy;
                const double yb = b.oy + tb * b.uy;
                int64_t cc0, cc1;
                if (!CellRange(x0, clamp(std::floor(std::min(ya, yb) - pad)), x0, clamp(std::ceil(std::max(ya, yb) + pad)), cc0, r0, cc1, r1)) continue;
                for (int64_t r = r0; r <= r1; ++r) marks.push_back(Mark{static_cast<uint32_t>(c * rows + r), b.builtAt});
            }
        }
        cellStart.assign(static_cast<size_t>(columns * rows) + 1, 0);
        for (const Mark& m : marks) ++cellStart[m.cell + 1];
        for (size_t c = 1; c < cellStart.size(); ++c) cellStart[c] += cellStart[c - 1];
        entries.resize(marks.size());
        std::vector<uint32_t> next(cellStart.begin(), cellStart.end() - 1);
        for (const Mark& m : marks) entries[next[m.cell]++] = m.builtAt;
    }

    // The positions of the built edges listed in the cells that box
    // overlaps, in list order, each once; the answer stands until the next
    // call. A box within one cell (most boxes searched are a piece's) is
    // answered with the cell's own list. The cells do not change once laid,
    // so the answer for the same cells as the last is the last (the pieces
    // of one edge, searched one after another, mostly lie in the same
    // cells).
    std::span<const uint32_t> Find(const FixedRect& box) {
        int64_t c0, r0, c1, r1;
        if (Empty() || !CellRange(box.x0, box.y0, box.x1, box.y1, c0, r0, c1, r1)) return {};
        if (c0 == c1 && r0 == r1) {
            const size_t cellAt = static_cast<size_t>(c0 * rows + r0);
            return {entries.data() + cellStart[cellAt], cellStart[cellAt + 1] - cellStart[cellAt]};
        }
        if (foundValid && c0 == foundCells[0] && r0 == foundCells[1] && c1 == foundCells[2] && r1 == foundCells[3]) {
            return {found.data(), foundCount};
        }
        foundCount = 0;
        if (found.size() < positions) found.resize(positions);
        if ((c1 - c0) + (r1 - r0) == 1) {
            // Two cells: their lists merged, an edge listed in both
            // written once.
            const size_t first = static_cast<size_t>(c0 * rows + r0);
            const size_t second = static_cast<size_t>(c1 * rows + r1);
            const uint32_t* a = entries.data() + cellStart[first];
            const uint32_t* const aEnd = entries.data() + cellStart[first + 1];
            const uint32_t* b = entries.data() + cellStart[second];
            const uint32_t* const bEnd = entries.data() + cellStart[second + 1];
            uint32_t* out = found.data();
            while (a != aEnd && b != bEnd) {
                const uint32_t x = *a;
                const uint32_t y = *b;
                *out++ = std::min(x, y);
                a += x <= y ? 1 : 0;
                b += y <= x ? 1 : 0;
            }
            out = std::copy(a, aEnd, out);
            out = std::copy(b, bEnd, out);
            foundCount = static_cast<size_t>(out - found.data());
        } else if (positions <= 64 * kMarkWords) {
            // Each cell's edges are in list order, but not those of several:
            // their positions are marked in a bitmap, read out in order
            // (each position once, so no more than there are built edges).
            if (marks.empty()) marks.assign(kMarkWords, 0);
            for (int64_t c = c0; c <= c1; ++c) {
                const uint32_t* from = entries.data() + cellStart[static_cast<size_t>(c * rows + r0)];
                const uint32_t* to = entries.data() + cellStart[static_cast<size_t>(c * rows + r1) + 1];
                for (const uint32_t* v = from; v != to; ++v) marks[*v >> 6] |= uint64_t{1} << (*v & 63);
            }
            uint32_t* out = found.data();
            const size_t words = (positions + 63) / 64;
            for (size_t w = 0; w < words; ++w) {
                for (uint64_t m = marks[w]; m != 0; m &= m - 1) *out++ = static_cast<uint32_t>(64 * w + static_cast<size_t>(std::countr_zero(m)));
                marks[w] = 0;
            }
            foundCount = static_cast<size_t>(out - found.data());
        } else {
            // Gathered, sorted and made unique in place at the start of
            // found, which keeps its size (at least positions, so that it
            // is not cleared again for each answer).
            size_t count = 0;
            for (int64_t c = c0; c <= c1; ++c) {
                const uint32_t* from = entries.data() + cellStart[static_cast<size_t>(c * rows + r0)];
                const uint32_t* to = entries.data() + cellStart[static_cast<size_t>(c * rows + r1) + 1];
                const size_t n = static_cast<size_t>(to - from);
                if (found.size() < count + n) found.resize(count + n);
                std::copy(from, to, found.begin() + static_cast<std::ptrdiff_t>(count));
                count += n;
            }
            const auto end = found.begin() + static_cast<std::ptrdiff_t>(count);
            std::sort(found.begin(), end);
            foundCount = static_cast<size_t>(std::unique(found.begin(), end) - found.begin());
        }
        foundValid = true;
        foundCells[0] = c0;
        foundCells[1] = r0;
        foundCells[2] = c1;
        foundCells[3] = r1;
        return {found.data(), foundCount};
    }

    // The built edges' positions run below this (set with the bands).
    size_t positions = 0;

private:
    // Loops of up to 64 kMarkWords built edges sort the edges of several
    // cells through a bitmap of their positions (kept clear between calls),
    // read out whole.
    static constexpr size_t kMarkWords = 32;
    std::vector<uint64_t> marks;  // made when first wanted, with found
    std::vector<uint32_t> found;  // the last answer of several cells, foundCount long
    size_t foundCount = 0;
    bool foundValid = false;
    int64_t foundCells[4] = {};  // the cells it was found for, c0, r0, c1, r1
};

// The built edges of every loop of a split and their boxes as built, loop
// after loop in one array each (each loop's index views its stretch): they
// are reserved once for the live edges, which the loops hold between them,
// instead of growing by moves loop by loop (large inputs hold hundreds of
// thousands). Their storage is backed a stretch at a time, each as long as
// what the arrays hold, ahead of the items written into it.
struct ArrangementBuiltLists {
    std::vector<ArrangementEdge*> built;
    std::vector<FixedRect> boxes;
    size_t backed = 0;  // the items whose storage was backed

    void Reserve(size_t n) {
        built.reserve(n);
        boxes.reserve(n);
        backed = 0;
    }

    // Backs the next stretch once the items reach the backed ones, growing
    // both arrays first where the live edges fell short of them.
    __attribute__((noinline)) void Back() {
        if (built.size() == built.capacity() || boxes.size() == boxes.capacity()) {
            GrowForPush(built);
            GrowForPush(boxes);
            backed = built.size();
        }
        const size_t room = std::min(built.capacity(), boxes.capacity());
        const size_t to = std::min(room, backed + std::max<size_t>(backed, 16));
        PrefaultForWrite(built.data() + backed, (to - backed) * sizeof(ArrangementEdge*));
        PrefaultForWrite(boxes.data() + backed, (to - backed) * sizeof(FixedRect));
        backed = to;
    }
};

// The built edges of one loop in list order under a binary tree of what
// they cover (node 1 the root, node k with children 2k and 2k + 1, leaves
// from `size`): the reaches of those in pieces, the boxes of the others (see
// CoverOf; the plain search covers every reach). Searching it in order gives
// the built edges whose pieces may overlap a box, in the order the list
// holds them.
struct ArrangementReachIndex {
    std::span<ArrangementEdge* const> built;  // in the split's ArrangementBuiltLists, once placed
    ArrangementBuiltRecords records;
    std::vector<FixedRect> nodes;
    // The same tree over the reaches of the edges the band grid does not
    // hold (the others' leaves empty).
    std::vector<FixedRect> loose;
    ArrangementBandGrid band;
    size_t size = 1;
    std::span<const FixedRect> boxes;  // the built edges' boxes, while built
    bool treesMade = false;
    size_t listedFrom = 0;  // where the loop's stretch of the lists starts

    // Takes the loop's built edges into the end of lists; the index views
    // them once every loop's are taken (Place). The trees are made when the
    // loop is first searched (MakeTrees).
    void Build(ArrangementLoop* l, ArrangementBuiltLists& lists) {
        // One walk of the list (larger than the caches on large inputs)
        // takes what the tree needs of each edge, and no more: the rest is
        // worked out from the boxes when the loop is first searched.
        const size_t start = lists.built.size();
        ForEachEdge(l, [&](ArrangementEdge* e) {
            const size_t at = lists.built.size();
            e->builtAt = static_cast<uint32_t>(at - start) & 0x7FFFFFFF;
            e->isBuilt = 1;
            if (at == lists.backed) lists.Back();
            lists.built.push_back(e);
            lists.boxes.push_back(e->box);
        });
        listedFrom = start;
        const size_t n = lists.built.size() - start;
        built = {};
        boxes = {};
        ReserveWritten(records.of, n);
        records.of.assign(n, nullptr);
        records.built = nullptr;
        records.blocks.clear();
        records.lastBlock = 0;
        records.usedInLast = 0;
        records.ClearGrown();
        l->records = &records;
        treesMade = false;
    }

    // Views the loop's stretch of lists, which no longer grow.
    void Place(const ArrangementBuiltLists& lists) {
        const size_t n = records.of.size();
        built = {lists.built.data() + listedFrom, n};
        boxes = {lists.boxes.data() + listedFrom, n};
        records.built = built.data();
    }

    // The trees and the band grid of the loop, made when it is first
    // searched. The loops are searched in order (see ArrangementSplit): a
    // loop's edges change only once it is searched, or in its pairings
    // with the loops after it, when it is never searched again. So it
    // still stands as built here, as the boxes hold it (a loop never
    // searched, such as the first of two operands, needs no trees).
    void MakeTrees(ArrangementLoop* l) {
        treesMade = true;
        const size_t n = built.size();
        size = 1;
        while (size < n) size *= 2;
        // The band grid pays where reaches overlap one another many times
        // over (long slanting edges); stretches are about as long as the
        // side of the loop's box shared out among its edges.
        band.Clear();
        const double loopArea =
            std::max(1.0, (static_cast<double>(l->box.x1) - l->box.x0) * (static_cast<double>(l->box.y1) - l->box.y0));
        if (n >= 64 && ReachAreaExceeds(16 * loopArea)) {
            // No fewer than 1/32 of the banded lines' length a built edge,
            // so the stretches number about 32 a built edge at most.
            double lineLength = 0;
            for (const ArrangementEdge* e : built) {
                if (BuiltLineOf(e->seg).holds) {
                    lineLength += std::hypot(static_cast<double>(e->seg.p3.x) - e->seg.p0.x,
                                             static_cast<double>(e->seg.p3.y) - e->seg.p0.y);
                }
            }
            const double step = std::max({std::sqrt(loopArea / static_cast<double>(n)),
                                          lineLength / (32.0 * static_cast<double>(n)),
                                          8.0 * static_cast<double>(kReachMargin)});
            band.reachOf = static_cast<int64_t>(step);
            band.positions = n;
            for (ArrangementEdge* e : built) {
                if (BuiltLineOf(e->seg).holds) band.AddEdge(e, MakeBuiltRecord(e), step);
            }
            band.Finish();
        }
        // The leaves as built, or as the records of the built edges that
        // have one (the band's) hold them, in one pass, then the nodes
        // above.
        ReserveWritten(nodes, 2 * size);
        nodes.assign(2 * size, FixedRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN});
        FixedRect* const leaves = nodes.data() + size;
        ArrangementBuiltEdge* const* const of = records.of.data();
        if (gArrangementPlainSearch) {
            for (size_t i = 0; i < n; ++i) leaves[i] = of[i] ? of[i]->reach : Widened(boxes[i], kReachMargin);
        } else {
            for (size_t i = 0; i < n; ++i) leaves[i] = of[i] ? CoverOf(built[i], *of[i]) : boxes[i];
        }
        Unite(nodes);
        FinishRefresh(l);
    }

    // Whether the sum of the areas of the built edges' reaches as built,
    // Widened(box, kReachMargin) each (the clamp of each side to the Fixed
    // range once), added up in list order, exceeds limit.
    //
    // Each area is at most that of the widest box's width and the tallest
    // box's height, each widened likewise without the clamps: where that
    // many times the count stays below limit by more than the sum's
    // rounding could add (a part in 2^52 a term, so far below a millionth
    // for any count of edges), the sum stays below too (most loops: their
    // boxes are small). The sum only grows as terms are added, so it is
    // over limit once a part of it is. Where no box comes within
    // kReachMargin of the range's ends (nearly always), no side is clamped
    // and the spans are the same without the clamps.
    bool ReachAreaExceeds(double limit) const {
        uint32_t widest = 0;
        uint32_t tallest = 0;
        for (const FixedRect& b : boxes) {
            const uint32_t w = static_cast<uint32_t>(b.x1) - static_cast<uint32_t>(b.x0);
            const uint32_t h = static_cast<uint32_t>(b.y1) - static_cast<uint32_t>(b.y0);
            widest = w > widest ? w : widest;
            tallest = h > tallest ? h : tallest;
        }
        const double most = static_cast<double>(int64_t{widest} + 2 * kReachMargin) * static_cast<double>(int64_t{tallest} + 2 * kReachMargin);
        if (most * static_cast<double>(boxes.size()) * (1 + 1e-6) < limit) return false;
        Fixed lowest = INT32_MAX;
        Fixed highest = INT32_MIN;
        for (const FixedRect& b : boxes) {
            lowest = std::min({lowest, b.x0, b.y0});
            highest = std::max({highest, b.x1, b.y1});
        }
        double area = 0;
        if (int64_t{lowest} - kReachMargin >= INT32_MIN && int64_t{highest} + kReachMargin <= INT32_MAX) {
            for (const FixedRect& b : boxes) {
                area += static_cast<double>(int64_t{b.x1} - b.x0 + 2 * kReachMargin) * static_cast<double>(int64_t{b.y1} - b.y0 + 2 * kReachMargin);
                if (area > limit) return true;
            }
            return false;
        }
        const auto span = [](Fixed lo, Fixed hi) {
            return static_cast<double>(std::min<int64_t>(int64_t{hi} + kReachMargin, INT32_MAX) -
                                       std::max<int64_t>(int64_t{lo} - kReachMargin, INT32_MIN));
        };
        for (const FixedRect& b : boxes) {
            area += span(b.x0, b.x1) * span(b.y0, b.y1);
            if (area > limit) return true;
        }
        return false;
    }

    // The nodes above the leaves of tree, level by level. Those above only
    // empty leaves stay empty, as made.
    void Unite(std::vector<FixedRect>& tree) const {
        for (size_t lo = size / 2, hi = (size + built.size() - 1) / 2; lo >= 1; lo /= 2, hi /= 2) {
            for (size_t k = lo; k <= hi; ++k) tree[k] = Union(tree[2 * k], tree[2 * k + 1]);
        }
    }

    void Refresh(ArrangementLoop* l) {
        for (size_t i = 0; i < built.size(); ++i) {
            if (const ArrangementBuiltEdge* r = records.of[i]) nodes[size + i] = gArrangementPlainSearch ? r->reach : CoverOf(built[i], *r);
        }
        Unite(nodes);
        FinishRefresh(l);
    }

    // The loose tree and the loop's view of the trees, once the nodes stand.
    void FinishRefresh(ArrangementLoop* l) {
        const FixedRect none{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        if (!band.Empty()) {
            ReserveWritten(loose, 2 * size);
            loose.assign(2 * size, none);
            for (size_t i = 0; i < built.size(); ++i) {
                const bool banded = records.of[i] && records.of[i]->banded;
                if (!banded) loose[size + i] = nodes[size + i];
                if (i < band.lines.size()) band.lines[i].live = banded;
            }
            Unite(loose);
        }
        l->reachGrew = false;
        if (!gArrangementPlainSearch) {
            l->coverTree = nodes.data();
            l->looseTree = loose.empty() ? nullptr : loose.data();
            l->coverLeaves = size;
        }
    }

    // Whether the band grid answers for a box (see ArrangementBandGrid:
    // small boxes, or any box where the banded edges were all straight);
    // never in the plain search, which lists every reach from the tree.
    bool Banded(const FixedRect& box) const {
        return !gArrangementPlainSearch && !band.Empty() &&
               (band.straight || (int64_t{box.x1} - box.x0 <= band.reachOf && int64_t{box.y1} - box.y0 <= band.reachOf));
    }

    // The positions from on whose leaves, as the tree holds them (the
    // whole tree, or with loose that of the edges the band grid does not
    // hold), overlap box, in list order: one walk finds them all where a
    // search per edge would descend again for each. The answer stands until
    // the tree grows or is refreshed.
    void Overlapping(bool loose, size_t from, const FixedRect& box, std::vector<size_t>& out) const {
        out.clear();
        if (from >= built.size()) return;
        const FixedRect* tree = loose ? this->loose.data() : nodes.data();
        if (gArrangementPlainSearch) CollectFromRoot(tree, 1, 0, size, from, box, out);
        else Collect(tree, from, box, out);
    }

    // Takes into out (the answer of Overlapping for the same tree and box,
    // from at or before from, in list order) the leaves at from or later
    // that grew to overlap box since: leaves only grow until the tree is
    // refreshed, so out then holds what Overlapping would answer now from
    // from on. False, with out as it was, when more leaves grew than were
    // noted: the caller lists again.
    bool TakeGrown(bool loose, size_t from, const FixedRect& box, std::vector<size_t>& out, size_t outFrom) const {
        if (records.grownOverflow) return false;
        const FixedRect* tree = loose ? this->loose.data() : nodes.data();
        for (size_t g = 0; g < records.grownCount; ++g) {
            const uint32_t p = records.grown[g];
            if (p < from || p >= built.size() || !BoxesOverlap(tree[size + p], box)) continue;
            const auto at = std::lower_bound(out.begin() + static_cast<std::ptrdiff_t>(outFrom), out.end(), size_t{p});
            if (at == out.end() || *at != p) out.insert(at, p);
        }
        return true;
    }

    // The plain search: down from the root, skipping the subtrees wholly
    // before from.
    void CollectFromRoot(const FixedRect* tree, size_t k, size_t lo, size_t hi, size_t from, const FixedRect& box,
                         std::vector<size_t>& out) const {
        if (hi <= from || !BoxesOverlap(tree[k], box)) return;
        if (k >= size) {
            if (lo < built.size()) out.push_back(lo);
            return;
        }
        const size_t mid = (lo + hi) / 2;
        CollectFromRoot(tree, 2 * k, lo, mid, from, box, out);
        CollectFromRoot(tree, 2 * k + 1, mid, hi, from, box, out);
    }

    // A node holds the union of the leaves below it (or more), so a leaf
    // overlaps box only where every node above it does: the leaves from on
    // are searched from the leaf of from upwards (ForEachTreeLeafFrom). A
    // box that misses the root misses every leaf (the loose tree of a loop
    // whose edges are all banded holds none).
    void Collect(const FixedRect* tree, size_t from, const FixedRect& box, std::vector<size_t>& out) const {
        if (!BoxesOverlap(tree[1], box)) return;
        ForEachTreeLeafFrom(tree, size, from, box, [&](size_t i) {
            if (i < built.size()) out.push_back(i);
            return true;
        });
    }
};

// The reaches of one loop's built edges as they were when the splitting
// began, for the bounds on the splitting (see ArrangementSplit), which
// count the pairs of built edges whose reaches overlapped then. Counting
// costs as much as a search of every edge, so it is done only when the
// splitting comes near the bounds that hold without it; the reaches are
// taken then, those of built edges that changed since from their records.
struct ArrangementReachSnapshot {
    std::vector<FixedRect> reaches;
    std::vector<FixedRect> nodes;
    size_t size = 1;

    void Take(const ArrangementReachIndex& index) {
        reaches.clear();
        reaches.reserve(index.built.size());
        for (const ArrangementEdge* e : index.built) {
            const ArrangementBuiltEdge* record = BuiltRecord(e);
            reaches.push_back(record ? record->builtReach : Widened(e->box, kReachMargin));
        }
    }

    // The tree of the reaches (as the reach index builds it), made when
    // first counted against.
    void MakeTree() {
        if (!nodes.empty()) return;
        size = 1;
        while (size < reaches.size()) size *= 2;
        const FixedRect none{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        nodes.assign(2 * size, none);
        for (size_t i = 0; i < reaches.size(); ++i) nodes[size + i] = reaches[i];
        for (size_t k = size - 1; k >= 1; --k) nodes[k] = Union(nodes[2 * k], nodes[2 * k + 1]);
    }

    // How many reaches at position from or later overlap box, searched from
    // the leaf of from upwards as ArrangementReachIndex::Collect lists them.
    // The leaves past the last reach are never counted.
    int64_t CountFrom(size_t from, const FixedRect& box) const {
        if (from >= reaches.size() || !BoxesOverlap(nodes[1], box)) return 0;
        int64_t count = 0;
        ForEachTreeLeafFrom(nodes.data(), size, from, box, [&](size_t i) {
            count += i < reaches.size() ? 1 : 0;
            return true;
        });
        return count;
    }
};

// Boxes in order under a binary tree of their unions (as the reach index
// holds built edges): the boxes that overlap a box are visited in order
// without testing every one (a resolved operand can hold tens of thousands
// of loops, a result as many contours). Absent boxes are never visited.
struct OrderedBoxTree {
    std::vector<FixedRect> nodes;
    std::vector<uint8_t> present;  // by leaf
    size_t count = 0;
    size_t size = 1;

    // The nodes above no present box hold an empty box (lowest corner above
    // the highest), which only a box spanning the whole plane overlaps; the
    // leaves say whether their box is present, so such a box finds none
    // there either.
    void Build(const std::vector<FixedRect>& boxes, const std::vector<uint8_t>& isPresent) {
        count = boxes.size();
        size = 1;
        while (size < count) size *= 2;
        nodes.assign(2 * size, FixedRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN});
        present.assign(count, 0);
        for (size_t i = 0; i < count; ++i) {
            if (!isPresent[i]) continue;
            nodes[size + i] = boxes[i];
            present[i] = 1;
        }
        for (size_t k = size - 1; k >= 1; --k) nodes[k] = Union(nodes[2 * k], nodes[2 * k + 1]);
    }

    // Calls f(j) for each present box j >= from that overlaps box, in
    // ascending order, searched from the leaf of from upwards (as in
    // ArrangementReachIndex::Collect), which pays where the tree is searched
    // once for each of its boxes.
    template <typename F>
    void ForEachFrom(size_t from, const FixedRect& box, const F& f) const {
        if (from >= count || !BoxesOverlap(nodes[1], box)) return;
        ForEachTreeLeafFrom(nodes.data(), size, from, box, [&](size_t i) {
            if (i < count && present[i]) f(i);
            return true;
        });
    }
};

// The boxes that overlap a present box, from it on (or after it), in
// order: the pairs (i, j) of loops to pair, in order of i, then of j. The
// boxes go under a binary tree of their unions in the order of their
// centres along a Z curve, so that the boxes under a node lie near one
// another: a search then descends only near the boxes it overlaps. (In list
// order the loops of a resolved operand lie all over the plane, and the
// unions of neighbours in the list span most of it, so that a search in
// list order descends nearly everywhere.) Each box's partners are found
// with one search of the tree, then put in order; they are not kept, as
// loops that all overlap one another make pairs by the million.
// The plain search tests every box after it instead, the reference.
struct OverlappingBoxPairs {
    std::vector<FixedRect> boxes;
    std::vector<uint8_t> present;
    std::vector<uint32_t> placed;  // the present boxes in Z-curve order
    std::vector<FixedRect> nodes;
    size_t size = 1;

    void Build(std::vector<FixedRect> allBoxes, std::vector<uint8_t> isPresent) {
        boxes = std::move(allBoxes);
        present = std::move(isPresent);
        const size_t count = boxes.size();
        // The present boxes by the Z-curve place of their centres, the bits
        // of x and y (offset to unsigned) interleaved.
        const auto spread = [](uint64_t v) {
            v &= 0xFFFFFFFF;
            v = (v | (v << 16)) & 0x0000FFFF0000FFFF;
            v = (v | (v << 8)) & 0x00FF00FF00FF00FF;
            v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0F;
            v = (v | (v << 2)) & 0x3333333333333333;
            v = (v | (v << 1)) & 0x5555555555555555;
            return v;
        };
        std::vector<std::pair<uint64_t, uint32_t>> keyed;
        keyed.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            if (!present[i]) continue;
            const FixedRect& b = boxes[i];
            const uint64_t cx = static_cast<uint64_t>(((int64_t{b.x0} + b.x1) >> 1) - INT32_MIN);
            const uint64_t cy = static_cast<uint64_t>(((int64_t{b.y0} + b.y1) >> 1) - INT32_MIN);
            keyed.emplace_back(spread(cx) | (spread(cy) << 1), static_cast<uint32_t>(i));
        }
        std::sort(keyed.begin(), keyed.end());
        placed.resize(keyed.size());
        for (size_t k = 0; k < keyed.size(); ++k) placed[k] = keyed[k].second;
        size = 1;
        while (size < placed.size()) size *= 2;
        nodes.assign(2 * size, FixedRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN});
        for (size_t k = 0; k < placed.size(); ++k) nodes[size + k] = boxes[placed[k]];
        for (size_t k = size - 1; k >= 1; --k) nodes[k] = Union(nodes[2 * k], nodes[2 * k + 1]);
    }

    // The present boxes from `from` on that overlap box i, in order, into
    // out: one search of the whole tree, whose leaves past the boxes hold
    // empty boxes (see ForEachTreeLeafFrom).
    void Partners(size_t i, size_t from, std::vector<uint32_t>& out) const {
        out.clear();
        const FixedRect& box = boxes[i];
        if (gArrangementPlainSearch) {
            for (size_t j = from; j < boxes.size(); ++j) {
                if (present[j] && BoxesOverlap(boxes[j], box)) out.push_back(static_cast<uint32_t>(j));
            }
            return;
        }
        if (placed.empty()) return;
        ForEachTreeLeafFrom(nodes.data(), size, 0, box, [&](size_t k) {
            if (k < placed.size() && placed[k] >= from) out.push_back(placed[k]);
            return true;
        });
        if (out.size() > 1) std::sort(out.begin(), out.end());
    }
};

}  // namespace

void PathBooleanSetPlainSearch(bool plain) { gArrangementPlainSearch = plain; }

int64_t PathBooleanSelfPassesSkipped() {
    const int64_t skipped = gSelfPassesSkipped;
    gSelfPassesSkipped = 0;
    return skipped;
}

PathSelfWalks PathBooleanSelfPassesWalked() {
    const PathSelfWalks walks = gSelfPassesWalked;
    gSelfPassesWalked = PathSelfWalks{};
    return walks;
}

void PathBooleanSetSelfWalkMarginForTesting(int64_t margin) { gSelfWalkMargin = margin; }

void PathBooleanSetSplitWorkForTesting(int64_t startWork, size_t apartKept) {
    gSplitStartWork = startWork;
    gSplitApartKept = apartKept;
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

namespace {

void GrowPieceRun(ArrangementBuiltEdge& o, ArrangementEdge* e) {
    if (!o.piecesChanged) o.pieces->Grow(e->runAt, e->box);
}

void NotePieceAdded(ArrangementBuiltEdge& o) {
    ArrangementPieceIndex* index = o.pieces;
    if (index && ++index->added > 2 * index->items.size()) o.piecesChanged = true;
}

}  // namespace

namespace {

// What SelfPassChangesNothing works on: the loop's boxes in list order and
// its monotone chains.
struct SelfPassScratch {
    // A run of edges in list order whose boxes follow one another along the
    // axis, each of nonzero extent and ending where the next begins or
    // before (rising) or the other way round: the boxes of two edges of one
    // chain that are not neighbours are apart along the axis. Where
    // acrossKnown, both ends of the boxes across the axis only rise or only
    // fall along the chain (or stay), so that the edges of a chain that meet
    // a box lie in one run of it, found by halving.
    struct Chain {
        size_t start;
        size_t length;
        bool rising;
        bool acrossRising;  // across the axis, taken along the axis
        bool acrossKnown;   // whether the chain was split where it turns across the axis
        FixedRect box;      // the union of its edges' boxes
    };
    std::vector<FixedRect> boxes;
    std::vector<Chain> chains;
};

// Whether no two edges of a loop of n edges (boxes in list order) that are
// not neighbours in the list have overlapping boxes. Settled through the
// loop's chains along x (or y, where x makes too many): two edges of one
// chain overlap only as neighbours, and two of different chains only
// where the chains' boxes do, within the common part of those boxes; the
// edges of both that meet it, in order along the axis, are merged like
// sorted lists. False too where the chains or the pairs the merge meets
// come to more than a few for each edge (the plain pass answers those).
// Out of line, as the start of the walk below: each runs once a loop, and
// inlined they would crowd the pairing's inner loops out of the inliner's
// reach.
template <bool kAlongY>
__attribute__((noinline)) bool OnlyNeighboursOverlapAlong(SelfPassScratch& s) {
    const std::vector<FixedRect>& boxes = s.boxes;
    const size_t n = boxes.size();
    const auto lo = [](const FixedRect& b) { return kAlongY ? b.y0 : b.x0; };
    const auto hi = [](const FixedRect& b) { return kAlongY ? b.y1 : b.x1; };
    const auto acrossLo = [](const FixedRect& b) { return kAlongY ? b.x0 : b.y0; };
    const auto acrossHi = [](const FixedRect& b) { return kAlongY ? b.x1 : b.y1; };
    const size_t chainsMost = 8 * n + 256;  // bounds the squared count
    // The chains, split where the boxes turn across the axis too (acrossToo)
    // or not; false where they come to too many.
    const auto makeChains = [&](bool acrossToo) {
        s.chains.clear();
        for (size_t k = 0; k < n;) {
            size_t end = k + 1;
            int way = 0;     // 1 rising, -1 falling, 0 one edge so far
            int across = 0;  // the same across the axis, in list order; 0 while level
            Fixed aLo = lo(boxes[k]);
            Fixed aHi = hi(boxes[k]);
            Fixed aAcrossLo = acrossLo(boxes[k]);
            Fixed aAcrossHi = acrossHi(boxes[k]);
            if (aLo < aHi) {
                for (; end < n; ++end) {
                    const FixedRect& b = boxes[end];
                    const Fixed bLo = lo(b);
                    const Fixed bHi = hi(b);
                    if (!(bLo < bHi)) break;
                    const int link = aHi <= bLo ? 1 : bHi <= aLo ? -1 : 0;
                    if (link == 0 || (way != 0 && link != way)) break;
                    const Fixed bAcrossLo = acrossLo(b);
                    const Fixed bAcrossHi = acrossHi(b);
                    if (acrossToo) {
                        const bool up = bAcrossLo >= aAcrossLo && bAcrossHi >= aAcrossHi;
                        const bool down = bAcrossLo <= aAcrossLo && bAcrossHi <= aAcrossHi;
                        const int step = up && down ? 0 : up ? 1 : down ? -1 : 2;
                        if (step == 2 || (step != 0 && across != 0 && step != across)) break;
                        if (step != 0) across = step;
                    }
                    way = link;
                    aLo = bLo;
                    aHi = bHi;
                    aAcrossLo = bAcrossLo;
                    aAcrossHi = bAcrossHi;
                }
            }
            SelfPassScratch::Chain c{k, end - k, way >= 0, (across >= 0) == (way >= 0), acrossToo, boxes[k]};
            if (acrossToo) {
                // Both ends of the boxes only rise or only fall along the
                // chain, along the axis and across it: the first and the
                // last box hold the extremes.
                c.box = Union(c.box, boxes[end - 1]);
            } else {
                for (size_t m = k + 1; m < end; ++m) c.box = Union(c.box, boxes[m]);
            }
            s.chains.push_back(c);
            if (s.chains.size() * s.chains.size() > chainsMost) return false;
            k = end;
        }
        return true;
    };
    // Splitting across too makes the common parts of the chains' boxes
    // small (the four quarters of a circle meet at their ends), but makes
    // many chains of a zigzag along the axis.
    if (!makeChains(true) && !makeChains(false)) return false;
    // The position in the list of the t-th edge of chain c along the axis:
    // both ends of the boxes grow strictly with t.
    const auto at = [](const SelfPassScratch::Chain& c, size_t t) { return c.rising ? c.start + t : c.start + c.length - 1 - t; };
    const auto neighbours = [n](size_t p, size_t q) { return (p + 1) % n == q || (q + 1) % n == p; };
    // The run of chain c's edges (from, to) in order along the axis whose
    // boxes may meet box m: those reaching m along the axis and across it.
    const auto runMeeting = [&](const SelfPassScratch::Chain& c, const FixedRect& m, size_t& from, size_t& to) {
        // The first t for which keep(t) holds, keep holding from there on.
        const auto firstFrom = [&](auto keep) {
            size_t first = 0;
            for (size_t count = c.length; count > 0;) {
                const size_t half = count / 2;
                if (keep(first + half)) {
                    count = half;
                } else {
                    first += half + 1;
                    count -= half + 1;
                }
            }
            return first;
        };
        const auto box = [&](size_t t) -> const FixedRect& { return boxes[at(c, t)]; };
        from = firstFrom([&](size_t t) { return hi(box(t)) >= lo(m); });
        to = firstFrom([&](size_t t) { return lo(box(t)) > hi(m); });
        if (!c.acrossKnown) return;
        if (c.acrossRising) {
            from = std::max(from, firstFrom([&](size_t t) { return acrossHi(box(t)) >= acrossLo(m); }));
            to = std::min(to, firstFrom([&](size_t t) { return acrossLo(box(t)) > acrossHi(m); }));
        } else {
            from = std::max(from, firstFrom([&](size_t t) { return acrossLo(box(t)) <= acrossHi(m); }));
            to = std::min(to, firstFrom([&](size_t t) { return acrossHi(box(t)) < acrossLo(m); }));
        }
    };
    size_t scanned = 0;
    const size_t scannedMost = 4 * n + 256;
    for (size_t ca = 0; ca < s.chains.size(); ++ca) {
        const SelfPassScratch::Chain& a = s.chains[ca];
        for (size_t cb = ca + 1; cb < s.chains.size(); ++cb) {
            const SelfPassScratch::Chain& b = s.chains[cb];
            if (!BoxesOverlap(a.box, b.box)) continue;
            const FixedRect common{std::max(a.box.x0, b.box.x0), std::max(a.box.y0, b.box.y0), std::min(a.box.x1, b.box.x1),
                                   std::min(a.box.y1, b.box.y1)};
            size_t aFrom, aTo, bFrom, bTo;
            runMeeting(a, common, aFrom, aTo);
            runMeeting(b, common, bFrom, bTo);
            // The edges of b from j0 on reach up to x's start along the
            // axis or beyond; x's successors start no sooner.
            size_t j0 = bFrom;
            for (size_t t = aFrom; t < aTo; ++t) {
                const size_t p = at(a, t);
                const FixedRect& x = boxes[p];
                while (j0 < bTo && hi(boxes[at(b, j0)]) < lo(x)) ++j0;
                for (size_t j = j0; j < bTo; ++j) {
                    const size_t q = at(b, j);
                    const FixedRect& y = boxes[q];
                    if (lo(y) > hi(x)) break;
                    if (++scanned > scannedMost) return false;
                    if (BoxesOverlap(x, y) && !neighbours(p, q)) return false;
                }
            }
        }
    }
    return true;
}

bool OnlyNeighboursOverlap(SelfPassScratch& s, bool alongY) {
    return alongY ? OnlyNeighboursOverlapAlong<true>(s) : OnlyNeighboursOverlapAlong<false>(s);
}

// Whether pairing the loop of index with itself would change nothing and
// take no step of work, so that the pass may be left out. It pairs each
// edge q with every edge r after it whose box overlaps q's (at most: it
// skips more), each pair as it stands then, until a pair changes
// something. Here the loop stands as built (no piece split off any of its
// edges yet), it has 3 edges or more, no two edges that are not
// neighbours in the list have overlapping boxes, and each pair of
// neighbours (the first and the last edge among them) is collapsed, or
// keeps its far ends beyond the snapping distance of each other and, taken
// as lines, only touches at the common end with each far end behind it or
// off the other's line (StraightSharingEndTouch answers 1): SharedEndTouch
// then answers that the two only touch without a step of the search, and
// neither far end lies near the inside of the other edge, so that
// JoinEndOnEdge answers no both ways (the common end is an end of both).
// EdgePairProcess returns with nothing changed, having only looked at the
// bounds (BeforeSearch, Exceeded). So does every pair the pass would pair,
// whatever its order. paired tells whether it would pair any (and so look
// at the bounds): the first such look decides, since the pairs change
// neither the work left nor the live edges, and the bounds only widen.
bool SelfPassChangesNothing(const ArrangementReachIndex& index, SelfPassScratch& s, bool& paired) {
    paired = false;
    const std::span<ArrangementEdge* const> built = index.built;
    const size_t n = built.size();
    if (n < 3) return false;
    s.boxes.resize(n);
    for (size_t k = 0; k < n; ++k) {
        ArrangementEdge* e = built[k];
        if (e->next != built[k + 1 < n ? k + 1 : 0]) return false;  // split
        s.boxes[k] = e->box;
        // The pass pairs the edge at k with the next, and the first edge
        // with the last.
        ArrangementEdge* q = k + 1 < n ? e : built[0];
        ArrangementEdge* r = k + 1 < n ? e->next : e;
        if (q->collapsed || r->collapsed || !BoxesOverlap(q->box, r->box)) continue;
        paired = true;
        if (PointsNear(q->seg.p3, r->seg.p3, 3 * kBooleanTol)) return false;
        if (StraightSharingEndTouch(q->seg, r->seg) != 1) return false;
    }
    return OnlyNeighboursOverlap(s, false) || OnlyNeighboursOverlap(s, true);
}

// A loop's pairing with itself, where each edge can meet only the edges a
// few built edges ahead or behind it along the list (an outline divided
// finely, most of whose pairings snap the ends of short edges): each edge
// is paired with the edges that follow it up to a few built edges ahead,
// and those of the first stretch with the last stretch's, instead of the
// loop's crossing index being searched.
// bounds holds, for each built edge, the boxes of its pieces when the pass
// began, widened by kMove; the built edges are taken in stretches of
// `stretch` along the list, and the boxes of two stretches that are not
// next to each other around the loop are apart. While every piece stays
// within its bounds (KeepInReach notes when one leaves), pieces can meet
// only in the same or the next stretch, and there only up to the last
// built edge whose bounds meet the stretch's box (lastNear): the search
// would pair no other. A piece leaving its bounds hands the rest of the
// pass to the search.
// The search pairs the pieces of a built edge whose boxes meet the edge's
// only where its line comes near the edge's box (see the crossing search's
// nearLine): every bounds' diagonal stays below kReachMargin, less a
// margin far above the rounding of that test, so that a piece's box, lying
// within kReachMargin of the line wherever the line holds, comes within 2
// kReachMargin of it at every point: a box meeting that piece's comes near
// the line too, and the walk pairs as the search would.
struct NeighbourPass {
    // A snap moves a vertex by less than this along each axis: pieces as
    // they stood, moved once, stay in their bounds.
    static constexpr int64_t kMove = 3 * int64_t{kBooleanTol};
    // Loops of fewer built edges are searched.
    static constexpr size_t kFewest = 64;
    // Past this many built edges the arrays are given back after the split
    // (see Release); below it they are kept for the next one, so that a
    // large loop's bounds and tree are not cleared and paged in afresh by
    // every split.
    static constexpr size_t kKeptEdges = size_t{1} << 20;
    // The arrays only grow: their first count (bounds) and 2 size (nodes)
    // and stretches (lastNear) entries are the loop's.
    std::vector<FixedRect> bounds;
    std::vector<FixedRect> nodes;  // a tree of the stretches' boxes in list order
    std::vector<size_t> lastNear;  // by stretch
    size_t size = 1;
    size_t count = 0;  // the loop's built edges
    size_t stretch = 0;
    int stretchShift = 0;  // stretch is 1 << stretchShift
    size_t stretches = 0;
    size_t wrapFirst = 0;  // the first built edge of the last stretch whose bounds meet the first stretch's box
    size_t tested = 0;     // pairs of tree nodes tested, against a budget

    // Whether loop l (its built edges those of index) can be paired with
    // itself this way; if so, l's pieces are held to their bounds from here
    // on (until Stop).
    __attribute__((noinline)) bool Start(const ArrangementReachIndex& index, ArrangementLoop* l) {
        const std::span<ArrangementEdge* const> built = index.built;
        count = built.size();
        if (count < kFewest) return false;
        const FixedRect none{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        constexpr int64_t kDiagonal = kReachMargin - 64;
        const int64_t margin = gSelfWalkMargin > 0 ? gSelfWalkMargin : kMove;
        // A built edge without a record stands as built, one piece whose box
        // the index kept: most loops are paired with themselves before
        // anything moved them, and their bounds are read from that array
        // without walking the list. The pieces of the others follow them in
        // the list up to the next built edge.
        const bool kept = index.boxes.size() == count;
        if (bounds.size() < count) {
            ReserveWritten(bounds, count);
            bounds.resize(count);
        }
        // The stretches of 4 are gathered as their bounds are made.
        stretch = 4;
        stretchShift = 2;
        stretches = (count + stretch - 1) / stretch;
        size = 1;
        while (size < stretches) size *= 2;
        if (nodes.size() < 2 * size) {
            ReserveWritten(nodes, 2 * size);
            nodes.resize(2 * size);
        }
        FixedRect* const leaves = nodes.data() + size;
        // The arrays' places, read once (the stores below could change them
        // as far as the compiler can tell).
        ArrangementBuiltEdge* const* const records = index.records.of.data();
        const FixedRect* const keptBoxes = index.boxes.data();
        FixedRect* const out = bounds.data();
        ArrangementEdge* const* const builtAt = built.data();
        const ArrangementEdge* const stop = l->first;
        // A box widened by margin is each of its lanes (see LanesOf)
        // less margin, held at INT32_MIN (Widened): a lane below lowest
        // would pass it. Margins of 2^30 or more (set by tests) are
        // widened one side at a time.
        const bool laneWiden = margin < (int64_t{1} << 30);
        const BoxLanes by = BoxLanes{1, 1, 1, 1} * static_cast<int32_t>(laneWiden ? margin : 0);
        const BoxLanes lowest = BoxLanes{1, 1, 1, 1} * static_cast<int32_t>(INT32_MIN + (laneWiden ? margin : 0));
        const BoxLanes floor = BoxLanes{1, 1, 1, 1} * INT32_MIN;
        // A box whose width and height, each widened by 2 margin in full,
        // come below kDiagonal / sqrt(2) has a shorter diagonal (holding
        // the sides at the limits only narrows it): the others are
        // measured as Widened leaves them.
        constexpr int64_t kShortSide = 3665;
        static_assert(2 * kShortSide * kShortSide < kDiagonal * kDiagonal);
        const int64_t shortLimit = kShortSide - 1 - 2 * margin;
        const bool shortTest = shortLimit >= 0;
        const BoxBits shortSide = BoxBits{1, 1, 1, 1} * static_cast<uint32_t>(shortTest ? shortLimit : 0);
        // The box of built edge k's pieces as they stand.
        const auto boxOf = [&](size_t k) {
            if (kept && !records[k]) [[likely]] return LanesOf(keptBoxes[k]);
            const ArrangementEdge* e = builtAt[k];
            BoxLanes v = LanesOf(e->box);
            for (e = e->next; e != stop && !e->isBuilt; e = e->next) {
                const BoxLanes piece = LanesOf(e->box);
                v = piece < v ? piece : v;
            }
            return v;
        };
        // Each stretch is read in one pass: each box's lanes less margin,
        // modulo 2^32, into out, with the union of the boxes and whether
        // each is short enough to pass the test of its diagonal below. Where
        // all are and the union lies far enough from INT32_MIN for no lane
        // to be held there, those are the bounds, and the union less margin
        // is the stretch's box (the least of the lanes less margin is the
        // least lane less margin). The others, and once one was (a loop of
        // long edges), all after it, are made box by box, as below, each box
        // read back from out (margin added back, modulo 2^32).
        const BoxBits byBits = reinterpret_cast<BoxBits>(by);
        bool quick = laneWiden && shortTest;
        for (size_t g = 0, k = 0; g < stretches; ++g) {
            const size_t from = k;
            const size_t end = std::min(count, k + stretch);
            const bool read = quick;
            if (quick) [[likely]] {
                BoxLanes all = LanesOf(none);
                BoxLanes shortAll = BoxLanes{-1, -1, -1, -1};
                for (; k < end; ++k) {
                    const BoxLanes v = boxOf(k);
                    const BoxBits u = reinterpret_cast<BoxBits>(v);
                    out[k] = RectOfLanes(reinterpret_cast<BoxLanes>(u - byBits));
                    all = v < all ? v : all;
                    const BoxBits extent = ~(u + __builtin_shufflevector(u, u, 2, 3, 0, 1));
                    shortAll &= extent <= shortSide;
                }
                const BoxLanes fits = shortAll & (all >= lowest);
                uint64_t fitsAll[2];
                std::memcpy(fitsAll, &fits, sizeof fitsAll);
                if ((fitsAll[0] & fitsAll[1]) == ~uint64_t{0}) [[likely]] {
                    leaves[g] = RectOfLanes(all - by);
                    continue;
                }
                quick = false;
                k = from;
            }
            BoxLanes stretchBox = LanesOf(none);
            for (; k < end; ++k) {
                BoxLanes v;
                if (read) v = reinterpret_cast<BoxLanes>(reinterpret_cast<BoxBits>(LanesOf(out[k])) + byBits);
                else v = boxOf(k);
                // x1 - x0, y1 - y0, x1 - x0, y1 - y0 (modulo 2^32: a box
                // wider than that is measured below).
                const BoxBits u = reinterpret_cast<BoxBits>(v);
                const BoxBits extent = ~(u + __builtin_shufflevector(u, u, 2, 3, 0, 1));
                const BoxLanes fits = extent <= shortSide;
                uint64_t fitsBoth;
                std::memcpy(&fitsBoth, &fits, sizeof fitsBoth);
                if (!shortTest || fitsBoth != ~uint64_t{0}) [[unlikely]] {
                    const FixedRect b = Widened(RectOfLanes(v), margin);
                    const int64_t w = int64_t{b.x1} - b.x0;
                    const int64_t h = int64_t{b.y1} - b.y0;
                    // A side as long as the limit settles it, and keeps the
                    // squares of boxes up to 2^32 wide from overflowing.
                    if (w >= kDiagonal || h >= kDiagonal || w * w + h * h >= kDiagonal * kDiagonal) return false;
                }
                BoxLanes b;
                if (laneWiden) [[likely]] {
                    const BoxLanes less = reinterpret_cast<BoxLanes>(u - reinterpret_cast<BoxBits>(by));
                    b = v < lowest ? floor : less;
                } else {
                    b = LanesOf(Widened(RectOfLanes(v), margin));
                }
                out[k] = RectOfLanes(b);
                stretchBox = b < stretchBox ? b : stretchBox;
            }
            leaves[g] = RectOfLanes(stretchBox);
        }
        // Stretches of 4, then of 8 and 16, whose trees are those of 4
        // without their lowest levels.
        std::fill(leaves + stretches, leaves + size, none);
        {
            FixedRect* const tree = nodes.data();
            for (size_t k = size - 1; k >= 1; --k) {
                const BoxLanes a = LanesOf(tree[2 * k]);
                const BoxLanes b = LanesOf(tree[2 * k + 1]);
                tree[k] = RectOfLanes(a < b ? a : b);
            }
        }
        for (;;) {
            if (Stretches()) {
                l->walkBounds = bounds.data();
                l->walkLeft = false;
                ++gSelfPassesWalked.walked;
                return true;
            }
            if (stretch == 16) return false;
            stretch *= 2;
            ++stretchShift;
            stretches = (count + stretch - 1) / stretch;
            size /= 2;
        }
    }

    // Gives back arrays grown past kKeptEdges built edges.
    void Release() {
        if (bounds.size() > kKeptEdges) {
            std::vector<FixedRect>().swap(bounds);
            std::vector<FixedRect>().swap(nodes);
            std::vector<size_t>().swap(lastNear);
        }
    }

    static void Stop(ArrangementLoop* l) {
        if (l->walkLeft) ++gSelfPassesWalked.handedOver;
        l->walkBounds = nullptr;
        l->walkLeft = false;
    }

    // The last built edge that the edges of built edge at pair with along
    // the list, and the first of those they pair with across the list's
    // end (count if none).
    size_t NearLast(size_t at) const { return lastNear[at >> stretchShift]; }
    size_t WrapFirst(size_t at) const { return at < stretch ? wrapFirst : count; }

    // Whether the stretches, their boxes the leaves of the tree (at size),
    // are apart but for those next to each other; if so, where each
    // stretch's edges pair up to.
    bool Stretches() {
        const size_t s = stretch;
        tested = 0;
        if (!Within()) return false;
        if (lastNear.size() < stretches) lastNear.resize(stretches);
        for (size_t g = 0; g < stretches; ++g) {
            const FixedRect& box = nodes[size + g];
            size_t last = std::min(count, (g + 2) * s) - 1;
            while (!BoxesOverlap(bounds[last], box)) --last;  // stops within g
            lastNear[g] = last;
        }
        wrapFirst = count;
        for (size_t k = (stretches - 1) * s; k < count; ++k) {
            if (BoxesOverlap(bounds[k], nodes[size])) {
                wrapFirst = k;
                break;
            }
        }
        return true;
    }

    // Whether no two stretches that are not next to each other around the
    // loop have overlapping boxes: for each node of the tree over more than
    // two stretches, its two halves are Apart. Where they are, every node
    // is tested, so the test count (against its budget) does not hang on
    // the order in which the nodes are taken: level by level.
    bool Within() {
        for (size_t span = size, first = 1; span > 2; span /= 2, first *= 2) {
            for (size_t k = first, lo = 0; k < 2 * first && lo < stretches; ++k, lo += span) {
                if (!Apart(2 * k, lo, lo + span / 2, 2 * k + 1, lo + span / 2, lo + span)) return false;
            }
        }
        return true;
    }

    // The same for every stretch below node a (stretches alo to ahi) and
    // every one below node b (blo to bhi, all after a's): where two nodes'
    // boxes overlap, the wider one's halves are tested in turn, depth
    // first, from a stack of the pairs still to test. Gives up (false) past
    // a budget of a few tests for each stretch.
    bool Apart(size_t a, size_t alo, size_t ahi, size_t b, size_t blo, size_t bhi) {
        struct Pair {
            size_t a, alo, ahi, b, blo, bhi;
        };
        // Each pair on the stack halves one node of the pair below it:
        // there are fewer than 2 * 64.
        Pair stack[128];
        size_t depth = 0;
        const FixedRect* const tree = nodes.data();
        const size_t budget = 8 * stretches + 1024;
        for (;;) {
            if (blo < stretches) {
                const size_t bLast = std::min(bhi, stretches) - 1;
                // Next to each other: along the list, or the first and the last.
                if (!(bLast - alo <= 1 || (ahi - alo == 1 && alo == 0 && blo == stretches - 1))) {
                    if (++tested > budget) return false;
                    if (BoxesOverlap(tree[a], tree[b])) {
                        if (ahi - alo >= bhi - blo && ahi - alo > 1) {
                            const size_t mid = (alo + ahi) / 2;
                            stack[depth++] = Pair{2 * a + 1, mid, ahi, b, blo, bhi};
                            a = 2 * a;
                            ahi = mid;
                            continue;
                        }
                        if (bhi - blo <= 1) return false;
                        const size_t mid = (blo + bhi) / 2;
                        stack[depth++] = Pair{a, alo, ahi, 2 * b + 1, mid, bhi};
                        b = 2 * b;
                        bhi = mid;
                        continue;
                    }
                }
            }
            if (depth == 0) return true;
            const Pair& p = stack[--depth];
            a = p.a;
            alo = p.alo;
            ahi = p.ahi;
            b = p.b;
            blo = p.blo;
            bhi = p.bhi;
        }
    }
};

// Kept from one split to the next, up to NeighbourPass::kKeptEdges built
// edges: a large loop's arrays are not paged in afresh by every split.
NeighbourPass& TheNeighbourPass() {
    static NeighbourPass pass;
    return pass;
}

SelfPassScratch& TheSelfPassScratch() {
    static SelfPassScratch scratch;
    return scratch;
}

void ArrangementSplit(ArrangementRoot* root, bool selfCrossings) {
    std::vector<ArrangementLoop*> loops;
    ForEachLoop(root, [&](ArrangementLoop* l) { loops.push_back(l); });
    const int32_t edges = PathState().liveEdges;
    // Every pair of edges whose boxes overlap is paired, in the order of a
    // walk of both lists: for each edge q of loop a (pieces split off q
    // included), the edges r of loop b from its start (or, within one loop,
    // those after q), pieces inserted by splits included. The reach index
    // of b skips the built edges none of whose pieces can overlap q.
    std::vector<ArrangementReachIndex> index;
    ReserveWritten(index, loops.size());
    index.resize(loops.size());
    std::vector<std::unique_ptr<ArrangementPieceIndex>> pieceIndexes;
    std::vector<size_t> candidates;  // the reaches overlapping the current q
    ArrangementBuiltLists builtLists;
    builtLists.Reserve(static_cast<size_t>(std::max(edges, 0)));
    for (size_t i = 0; i < loops.size(); ++i) {
        if (loops[i]->first) index[i].Build(loops[i], builtLists);
    }
    for (size_t i = 0; i < loops.size(); ++i) {
        if (loops[i]->first) index[i].Place(builtLists);
    }
    // The bounds grow with the work the input asks for: the pairs of built
    // edges whose boxes overlap are the only ones that can cross, each at
    // most 9 times (two cubics), adding 2 edges a crossing. Degenerate
    // input (curves along one another) that keeps splitting beyond that, or
    // beyond the subdivision budget, raises 47.
    // The pairs of loops with edges whose boxes overlap, in order of i, then
    // of j.
    // Loop boxes stay as built while the arrangement is split.
    OverlappingBoxPairs loopPairs;
    {
        std::vector<FixedRect> boxes;
        std::vector<uint8_t> present;
        for (const ArrangementLoop* l : loops) {
            boxes.push_back(l->box);
            present.push_back(l->first ? 1 : 0);
        }
        loopPairs.Build(std::move(boxes), std::move(present));
    }
    const auto forEachLoopPair = [&](const auto& f) {
        std::vector<uint32_t> partners;
        for (size_t i = 0; i < loops.size(); ++i) {
            if (!loops[i]->first) continue;
            loopPairs.Partners(i, selfCrossings ? i : i + 1, partners);
            for (const uint32_t j : partners) f(i, size_t{j});
        }
    };
    // The bounds without the pairs hold until the splitting comes near
    // them (work below one pair's subdivision budget, or more live edges):
    // only then are the pairs counted and the bounds widened, so that they
    // end as they would have been with the pairs counted first.
    std::vector<ArrangementReachSnapshot> asBuilt(loops.size());
    const int64_t baseEdgeBound = 16 * int64_t{edges} + 4096;
    SplitLimits limits{gSplitStartWork ? gSplitStartWork : 1000000 + int64_t{1000} * edges, static_cast<int32_t>(std::min<int64_t>(baseEdgeBound, INT32_MAX)), {}};
    limits.widen = [&]() {
        for (size_t i = 0; i < loops.size(); ++i) asBuilt[i].Take(index[i]);
        int64_t pairs = 0;
        forEachLoopPair([&](size_t i, size_t j) {
            asBuilt[j].MakeTree();
            const ArrangementReachSnapshot& a = asBuilt[i];
            for (size_t k = 0; k < a.reaches.size(); ++k) pairs += asBuilt[j].CountFrom(i == j ? k + 1 : 0, a.reaches[k]);
        });
        const int64_t edgeBound = std::max<int64_t>(baseEdgeBound, edges + 18 * pairs);
        limits.work += int64_t{1000} * pairs;
        limits.maxEdges = static_cast<int32_t>(std::min<int64_t>(edgeBound, INT32_MAX));
    };
    SelfPassScratch& selfScratch = TheSelfPassScratch();
    NeighbourPass& neighbours = TheNeighbourPass();
    forEachLoopPair([&](size_t i, size_t j) {
        if (i == j && !gArrangementPlainSearch) {
            bool paired = false;
            if (SelfPassChangesNothing(index[i], selfScratch, paired)) {
                ++gSelfPassesSkipped;
                if (paired) {
                    // The bounds, as the pass's first pair would look at them.
                    limits.BeforeSearch();
                    if (limits.Exceeded()) PHandleRaise(err::kRunaway);
                }
                return;
            }
        }
        {
            ArrangementLoop* a = loops[i];
            ArrangementLoop* b = loops[j];
            ArrangementReachIndex& bIndex = index[j];
            if (!bIndex.treesMade) bIndex.MakeTrees(b);
            ArrangementEdge* const stop = b->first;
            // Pairs q with r and with the pieces that follow r up to the next
            // built edge (or the end of b's list), in list order; pieces
            // whose boxes miss q's are skipped through the built edge's
            // piece index, made again whenever a pairing changed a piece
            // (the plain search walks them all).
            // The tests of each piece walked are all pure, the box first:
            // most pieces walked miss q's box.
            // Stop is b's first edge, a built edge: the walks along b's list
            // end at the next built edge, which they test for alone.
            const auto pairRun = [&](ArrangementEdge* q, ArrangementEdge* r) {
                ArrangementEdge* const built = bIndex.built[r->builtAt];
                ArrangementBuiltEdge* const record = bIndex.records.of[r->builtAt];
                if (!record || record->pieceCount <= kPieceWalkLimit || gArrangementPlainSearch) {
                    do {
                        if (BoxesOverlap(q->box, r->box) && r != q && !r->collapsed) PairEdges(q, r, limits);
                        r = r->next;
                    } while (!r->isBuilt);
                    return;
                }
                // From r to the end of its run, then from run to run
                // through the index (made again first when it fell behind).
                // It is made before the first run is walked: a built edge
                // without an index is one run from its start to the next
                // built edge.
                // The index stands between most runs: only the making is
                // called out of line.
                const auto make = [&] {
                    if (!record->pieces) {
                        pieceIndexes.push_back(std::make_unique<ArrangementPieceIndex>());
                        record->pieces = pieceIndexes.back().get();
                    }
                    record->pieces->Build(built, stop);
                    record->piecesChanged = false;
                };
                if (!record->pieces || record->piecesChanged) make();
                for (;;) {
                    do {
                        if (BoxesOverlap(q->box, r->box) && r != q && !r->collapsed) PairEdges(q, r, limits);
                        r = r->next;
                    } while (!r->isBuilt && !r->runHead);
                    if (r->isBuilt) break;
                    if (record->piecesChanged) make();
                    r = record->pieces->FirstFrom(r->runAt, q->box);
                    if (!r) break;
                }
            };
            // Within one loop walked along its list (see NeighbourPass):
            // pairs q with the edges from r on, in list order, up to the
            // built edge at last (or the list's end). False where q
            // collapsed (its pairings do nothing from then on), or, with
            // from the built edge the search goes on from, where a piece
            // left its bounds: the pieces left of the built edge being
            // walked are paired first, as the search would have paired them
            // after finding that built edge (see pairRun).
            const bool walking = a == b && !gArrangementPlainSearch && neighbours.Start(bIndex, b);
            const size_t builtCount = bIndex.built.size();
            // (The box tested first, as in pairRun.)
            // The list holds the built edges in order, each followed by its
            // pieces (pieces are inserted after the edge they are split
            // from, and nothing is unlinked while splitting), from stop on:
            // from an edge at or before built edge last, the edges up to
            // last's pieces are those before the next built edge, or before
            // stop where last is the last one (end). The walk runs up to
            // end, read once.
            const auto walkTo = [&](ArrangementEdge* q, ArrangementEdge* r, size_t last, ArrangementEdge* end, size_t& from) {
                if (r == stop || r->builtAt > last) return true;
                while (r != end) {
                    if (BoxesOverlap(q->box, r->box) && !r->collapsed) {
                        PairEdges(q, r, limits);
                        if (q->collapsed) {
                            from = builtCount;
                            return false;
                        }
                        if (b->walkLeft) {
                            for (r = r->next; r != stop && !r->isBuilt; r = r->next) {
                                if (BoxesOverlap(q->box, r->box) && !r->collapsed) PairEdges(q, r, limits);
                            }
                            from = r == stop ? builtCount : r->builtAt;
                            return false;
                        }
                    }
                    r = r->next;
                }
                return true;
            };
            // Pairs q with the edges after it that the walk along the list
            // reaches; whether the search is to pair it with the built
            // edges from `from` on.
            const auto searchFrom = [&](ArrangementEdge* q, size_t& from) {
                if (a != b) return true;
                if (walking && !b->walkLeft) {
                    // A collapsed edge is paired with nothing (see
                    // EdgePairProcess).
                    if (q->collapsed) return false;
                    const size_t nearLast = neighbours.NearLast(q->builtAt);
                    ArrangementEdge* const nearEnd = nearLast + 1 < builtCount ? bIndex.built[nearLast + 1] : stop;
                    if (!walkTo(q, q->next, nearLast, nearEnd, from)) return !q->collapsed;
                    // Those of the last stretch, from the first stretch.
                    const size_t farFirst = std::max(nearLast + 1, neighbours.WrapFirst(q->builtAt));
                    if (farFirst < builtCount && !walkTo(q, bIndex.built[farFirst], builtCount, stop, from)) return !q->collapsed;
                    return false;
                }
                // The pieces after q of q's own built edge come first.
                ArrangementEdge* r = q->next;
                if (r != stop && !r->isBuilt) pairRun(q, r);
                from = q->builtAt + 1;
                return true;
            };
            ArrangementEdge* q = a->first;
            do {
                size_t from = 0;
                if (BoxesOverlap(q->box, b->box) && searchFrom(q, from)) {
                    // The built edges whose reaches overlap q's box, in list
                    // order, but for those whose pieces all lie along a line
                    // that q's box stays clear of, and those not split yet
                    // whose own box misses q's (pairing them would do
                    // nothing: a built edge without pieces is its whole
                    // run).
                    // Whether pairing q with built edge o would do nothing
                    // for want of pieces: o is still whole (one piece) and
                    // is q itself, collapsed or clear of q's box.
                    const auto wholeAndApart = [q](const ArrangementEdge* o, const ArrangementBuiltEdge* record) {
                        return !gArrangementPlainSearch && (!record || record->pieceCount == 1) &&
                               (o == q || o->collapsed || !BoxesOverlap(q->box, o->box));
                    };
                    const auto nearOwnLine = [&](const ArrangementEdge* built) { return !wholeAndApart(built, BuiltRecord(built)); };
                    const auto nearLine = [q, &wholeAndApart](const ArrangementEdge* built) {
                        ArrangementBuiltEdge* record = BuiltRecord(built);
                        if (wholeAndApart(built, record)) return false;
                        // A box holding an end of a built edge that stands
                        // as built holds a point of its line: it comes
                        // within any distance of it, rounding being far
                        // below 2 kReachMargin (as for the pieces either
                        // side of a vertex).
                        if (!gArrangementPlainSearch && !record &&
                            (PointInBox(built->seg.p0, q->box) || PointInBox(built->seg.p3, q->box))) {
                            return true;
                        }
                        const ArrangementBuiltLine line = record ? RecordLine(*record) : BuiltLineOf(built->seg);
                        return !line.holds || BoxNearBuiltLine(line, q->box);
                    };
                    // A small box asks the band grid for the banded edges
                    // near it (made again when the box moves out of wanted)
                    // and the reach index for the rest; the earlier of the
                    // two that the exact test takes comes next.
                    // The reaches that overlap wanted (q's box as it was
                    // when listed) are listed once and listed again only
                    // when the tree is refreshed or q's box leaves wanted;
                    // whether nearLine takes one is asked when it comes up,
                    // since pairing can change it. Every reach that meets
                    // q's box meets wanted, which holds it.
                    const auto wantedOf = [q] { return gArrangementPlainSearch ? Widened(q->box, kReachMargin) : q->box; };
                    FixedRect wanted = wantedOf();
                    bool banded = false;
                    bool nearFound = false;
                    std::span<const uint32_t> near;  // the band grid's answer for wanted
                    size_t nearAt = 0;  // the place in near that the band pass reads on from
                    bool listed = false;
                    size_t candidateAt = 0;
                    for (;;) {
                        if (b->reachGrew) {
                            bIndex.Refresh(b);
                            listed = false;
                        }
                        if (b->coverGrew) {
                            // Listed again only when more leaves grew than
                            // were noted.
                            if (listed) listed = bIndex.TakeGrown(banded, from, wanted, candidates, candidateAt);
                            bIndex.records.ClearGrown();
                            b->coverGrew = false;
                        }
                        if (!nearFound) {
                            banded = bIndex.Banded(wanted);
                            if (banded) near = bIndex.band.Find(wanted);
                            nearAt = 0;
                            nearFound = true;
                            listed = false;
                        }
                        if (!listed) {
                            bIndex.Overlapping(banded, from, wanted, candidates);
                            candidateAt = 0;
                            listed = true;
                        }
                        while (candidateAt < candidates.size() && candidates[candidateAt] < from) ++candidateAt;
                        int64_t k = -1;
                        for (size_t c = candidateAt; c < candidates.size(); ++c) {
                            if (nearLine(bIndex.built[candidates[c]])) {
                                k = static_cast<int64_t>(candidates[c]);
                                break;
                            }
                        }
                        if (banded) {
                            // From never falls back, so the grid's answer is
                            // read on from where the last pass stopped (the
                            // edges passed over lie before from now). An edge
                            // still banded whose line q's box stays clear of
                            // is passed over on the grid's copy of its line.
                            const size_t until = k < 0 ? SIZE_MAX : static_cast<size_t>(k);
                            const ArrangementBandGrid::BandLine* lines = bIndex.band.lines.data();
                            const size_t count = near.size();
                            // Within one loop the search starts after q's
                            // own built edge, well into the answer.
                            while (nearAt + 8 <= count && near[nearAt + 7] < from) nearAt += 8;
                            while (nearAt < count && near[nearAt] < from) ++nearAt;
                            for (; nearAt < count && near[nearAt] < until; ++nearAt) {
                                const size_t at = near[nearAt];
                                const ArrangementBandGrid::BandLine& line = lines[at];
                                if (line.live) {
                                    // The record's line, which holds: nearLine
                                    // would test it again.
                                    if (!BoxNearBuiltLine(ArrangementBuiltLine{true, line.nx, line.ny, line.c}, q->box)) continue;
                                    const ArrangementEdge* c = bIndex.built[at];
                                    if (BoxesOverlap(BuiltRecord(c)->reach, wanted) && nearOwnLine(c)) {
                                        k = static_cast<int64_t>(at);
                                        break;
                                    }
                                    continue;
                                }
                                const ArrangementEdge* c = bIndex.built[at];
                                if (BoxesOverlap(ReachOf(c), wanted) && nearLine(c)) {
                                    k = static_cast<int64_t>(at);
                                    break;
                                }
                            }
                        }
                        if (k < 0) break;
                        ArrangementEdge* const built = bIndex.built[static_cast<size_t>(k)];
                        pairRun(q, built);
                        from = static_cast<size_t>(k) + 1;
                        if (!BoxInside(q->box, wanted)) {
                            wanted = wantedOf();
                            nearFound = false;
                        }
                    }
                }
                q = q->next;
            } while (q != a->first);
            if (walking) NeighbourPass::Stop(b);
        }
    });
    neighbours.Release();
    if (selfScratch.boxes.capacity() > NeighbourPass::kKeptEdges) selfScratch = SelfPassScratch{};
    // The loops are no longer being split (see Splitting).
    for (ArrangementLoop* l : loops) {
        l->records = nullptr;
        l->walkBounds = nullptr;
        l->coverTree = nullptr;
        l->looseTree = nullptr;
    }
    // The join reads every loop before it changes anything: where it then
    // moved no end, the loops' boxes (the unions of their edges' boxes) and
    // the collapsed edges it read stand, and the lists, which can be far
    // larger than the caches, are not walked again (most inputs).
    std::vector<FixedRect> madeBoxes(loops.size());
    std::vector<ArrangementEdge*> collapsed;
    const bool joinRead = ArrangementJoinVertices(loops, &madeBoxes, &collapsed);
    // Unlinking moves vertices, which may collapse further edges. An edge
    // marked when a move shrank it may have grown again since (a later move
    // of its other end, or the unlinking of its neighbours): it is unlinked
    // only while it still lies within the snapping distance of its end, or
    // each unlinking would carry the vertex before it on along a run of
    // short edges (a finely divided outline) and cut the outline short.
    // The loops' boxes are made again from their edges' boxes (each edge's
    // box is made from its segment whenever the segment changes) by each
    // walk that finds the collapsed edges: the boxes of the last, which
    // finds none, stand. Each union is taken as the least of four lanes
    // (see LanesOf), as the build joins its edges' boxes.
    // With changedOnly, the walk takes the loops marked unlinkChanged
    // alone (and clears the marks): the others keep their boxes and hold
    // no marked edge (see below). A walk of every loop leaves the marks;
    // a loop marked still is only walked once more than it need be.
    const auto boxLoops = [&](std::vector<ArrangementEdge*>& marked, bool changedOnly) {
        for (size_t i = 0; i < loops.size(); ++i) {
            ArrangementLoop* l = loops[i];
            if (changedOnly) {
                if (!l->unlinkChanged) continue;
                l->unlinkChanged = false;
            }
            if (!l->first) continue;
            BoxLanes joined = LanesOf(l->first->box);
            ForEachEdge(l, [&](ArrangementEdge* e) {
                const BoxLanes made = LanesOf(e->box);
                joined = made < joined ? made : joined;
                if (e->collapsed) marked.push_back(e);
            });
            madeBoxes[i] = RectOfLanes(joined);
        }
    };
    const auto keepBoxes = [&] {
        bool first = true;
        for (size_t i = 0; i < loops.size(); ++i) {
            ArrangementLoop* l = loops[i];
            if (!l->first) continue;
            l->box = madeBoxes[i];
            root->box = first ? l->box : Union(root->box, l->box);
            first = false;
        }
    };
    if (!joinRead) boxLoops(collapsed, false);
    // Whether a marked edge still lies within the snapping distance of its
    // end is read off its box (see EdgeCollapsed), which every change of
    // its segment made anew: large inputs mark tens of thousands. The
    // plain search tests the points themselves, the reference.
    //
    // Once a walk of every loop has listed the marked edges, a round of
    // unlinking changes only the loops of the edges it unlinks and those
    // of the edges it moves: an unlinking moves its predecessor's end, and
    // with it (see MoveVertex) the edges of that vertex's ring and the
    // edges after them, and marks only edges among those. Every other loop
    // keeps its edges, so its box, and holds no marked edge (each marked
    // edge was listed, and the round unmarked or unlinked it): the walk
    // after the round takes the loops so noted alone, in the same order,
    // instead of every list again (large inputs: hundreds of thousands of
    // edges, for a few hundred unlinked). The plain search walks every
    // loop, the reference.
    const bool plain = gArrangementPlainSearch;
    // Loops are marked only for such a walk, and no longer once every
    // live loop is (a few large loops: every unlinking would walk a ring
    // for nothing).
    bool listedAll = !joinRead;  // whether collapsed holds every marked edge
    while (!collapsed.empty()) {
        const bool changedOnly = listedAll && !plain;
        size_t unmarked = 0;  // live loops not marked yet
        if (changedOnly) {
            for (const ArrangementLoop* l : loops) unmarked += l->first ? 1 : 0;
        }
        const auto mark = [&unmarked](ArrangementLoop* l) {
            if (l->unlinkChanged) return;
            l->unlinkChanged = true;
            --unmarked;
        };
        for (ArrangementEdge* e : collapsed) {
            if (!(plain ? Collapsed(e->seg) : EdgeCollapsed(e))) {
                e->collapsed = false;
                continue;
            }
            if (unmarked > 0) {
                mark(e->loop);
                ArrangementEdge* const pred = e->prev;
                ArrangementEdge* m = pred;
                do {
                    mark(m->loop);
                    mark(m->next->loop);
                    m = m->vertexRing;
                } while (m != pred);
            }
            if (plain) {
                UnlinkCollapsed(e);
            } else {
                UnlinkCollapsedAfterSplit(e);
            }
        }
        collapsed.clear();
        boxLoops(collapsed, changedOnly);
        listedAll = true;
    }
    keepBoxes();
}

// Whether PathResolve may answer inputs of one lone loop directly (see
// Engine::ResolveLoneLoop), and how many it answered so, and whether the
// booleans build their arrangement from the operands without concatenating
// them first (ArrangementBuildPair), and whether traced contours are stored
// in one run each (StoreSegments); tests turn it off to compare with the
// general path.
struct ResolveShortcutState {
    bool enabled = true;
    int64_t answered = 0;
};

ResolveShortcutState& TheResolveShortcutState() {
    static ResolveShortcutState state;
    return state;
}

// EdgesCoincide, first asking whether the edges share both ends (either way
// round), which coinciding segments always do: the walks and the
// classification ask this of many pairs that share one end at most, and the
// ends alone answer those.
__attribute__((always_inline)) inline bool Coincide(const ArrangementEdge* a, const ArrangementEdge* b) {
    const CubicSegment& x = a->seg;
    const CubicSegment& y = b->seg;
    const bool ends = (PointsEqual(x.p0, y.p0) && PointsEqual(x.p3, y.p3)) ||
                      (PointsEqual(x.p0, y.p3) && PointsEqual(x.p3, y.p0));
    return ends && EdgesCoincide(a, b);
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

// Where the side count of a straight edge may be taken over from the edge
// before it in its loop (Engine::Separates, and ProbeFilledSide along a
// traced contour).
//
// StraightSides counts the faces beside a straight edge on a line across
// its middle M (a third to a half of its length from where the count
// starts, within a raw unit of the midpoint). Let p run from A to V and e
// from V to B, both straight, V reached by no other edge. The faces beside
// p at M_p and beside e at M_e are the same, with the same side on the
// right, when no other segment of the winding index meets the path M_p, V,
// M_e: walking along either side of it crosses nothing. The count of p then
// carries over to e, exactly. Two checks tell that the path is clear:
//
// First, cheaply: a segment of the index that is a straight edge as built
// meets the path only if it crosses p or e away from V (or passes through
// V), which the split rules out for two edges as built: it paired them in
// the shapes they keep, and either found no crossing or cut one of them.
// Two edges of one loop do not cross where the loops are simple
// (Engine::shareChains). So the path is clear where p and e are as built
// and the box of no other segment that is not, or is curved, meets the box
// of the path: those segments are the suspects. An edge is not as built
// where the split cut it or moved one of its ends (kReshaped), which can
// leave it crossing an edge paired before the move, or where the index
// stores it otherwise (kNotStored). A curve's crossings are placed by the
// winding count's subdivision within a few raw units of its hull, so its
// box is widened by a tolerance; a straight segment's count is exact. The
// split finds crossings along long edges only to within a fraction of
// their length (see Long), so those are suspects too. The cells of a
// square grid over the suspects' common box that their boxes meet are
// marked in a bitmap, the cells about twice as large as a typical edge (a
// path meets one to four) and no smaller than a typical suspect; a path
// meeting no marked cell meets no suspect. Where the suspects are few,
// their boxes are looked at one by one instead.
//
// Where that cannot tell (p or e not as built, a suspect near), the path is
// checked itself (Witness), which needs nothing of the split: every
// segment of the index near it, found through the cells of a second grid
// holding all of them, must stay off p from a quarter of its length on and
// off e up to three quarters (which holds M_p and M_e), exactly in
// integers, and a curve's widened box off the path's box. Pieces next to a
// crossing, most of what the first check leaves, carry the count on where
// no other edge comes near them. Otherwise the count is asked.
//
// Where other edges reach V (a crossing), the faces beside e follow from
// those beside p all the same (Through): the same check, passing over the
// edges at V (straight segments from V that meet p and e only there; one
// along p or e is refused unless it coincides with it), tells that nothing
// lies between the counts but V's edges, and turning about V from p's side
// to e's crosses each edge at V in that turn once, changing the winding by
// one, up or down by the edge's direction. The windings of e's sides are
// then p's plus those changes, exactly.
class ChainGuard {
public:
    // Edge flag: the winding index holds the edge as something other than
    // one straight segment from its start to its end.
    static constexpr uint8_t kNotStored = 128;

    // The crossing search places points of a segment to within its longer
    // extent over 2^16, plus a few units: along an edge of 2^20 raw units
    // or more, that comes to more than the tolerance within which the split
    // joins an end to an edge it nearly meets, and two such edges as built
    // may still cross near an end. Those are suspects, their boxes widened
    // by four times that (LongMargin), and along them a count carries over
    // only where the path is checked itself.
    static int64_t Extent(const CubicSegment& s) {
        return std::max(std::llabs(int64_t{s.p3.x} - s.p0.x), std::llabs(int64_t{s.p3.y} - s.p0.y));
    }
    static bool Long(const CubicSegment& s) {
        // |d| >= 2^20 for either extent, without the absolute values.
        constexpr int64_t kLong = int64_t{1} << 20;
        const auto big = [](int64_t d) { return static_cast<uint64_t>(d + kLong - 1) > static_cast<uint64_t>(2 * kLong - 2); };
        return big(int64_t{s.p3.x} - s.p0.x) || big(int64_t{s.p3.y} - s.p0.y);
    }
    static int64_t LongMargin(const CubicSegment& s) { return 4 * ((Extent(s) >> 16) + 2) + kBooleanTol; }

    // found: the suspects' boxes; others: the index's segments of the
    // edges marked kNotStored; edges: all edges, as listed; reshaped: how
    // many of them are marked kReshaped.
    void Build(std::vector<FixedRect>&& found, std::vector<CubicSegment>&& others, const std::vector<ArrangementEdge*>& edges,
               size_t reshaped) {
        refused_ = false;
        witnessNear_ = false;
        cells_.clear();
        segmentsMade_ = false;
        apart_.clear();
        others_ = std::move(others);
        edges_ = &edges;
        // A path beside a reshaped edge is always checked itself: where
        // those edges alone would ask more than the counts the second grid
        // is worth, it is made at the first ask.
        witnessAsked_ = reshaped > SegmentCount() / kWitnessEdges ? SegmentCount() / kWitnessEdges : 0;
        suspects_ = std::move(found);
        if (suspects_.empty()) return;
        all_ = suspects_[0];
        for (const FixedRect& r : suspects_) all_ = Union(all_, r);
        if (suspects_.size() <= kFewSuspects) return;
        // The paths Holds asks about run through vertices no other edge
        // reaches, one for each edge ending at such a vertex at most. Where
        // those are few for the suspects (most edges cut at crossings), the
        // grid would cost more than checking each of them itself: it is not
        // made, and NearSuspects checks each path that comes near. The
        // edges are counted only until there are enough.
        size_t lone = 0;
        for (auto it = edges.begin(); it != edges.end() && lone * kLonePathsPerSuspect < suspects_.size(); ++it) {
            lone += RingAlone(*it) ? 1 : 0;
        }
        witnessNear_ = lone * kLonePathsPerSuspect < suspects_.size();
        if (witnessNear_) return;
        // The cell side: a power of two at least twice the median of the
        // larger extents of kSampledEdges edges spread over the list, and at
        // least the median of the suspects' larger extents.
        std::vector<int64_t> extents;
        for (const FixedRect& r : suspects_) extents.push_back(std::max(int64_t{r.x1} - r.x0, int64_t{r.y1} - r.y0));
        const int64_t side = std::max(SampledDoubleExtent(edges.size(), [&edges](size_t i) -> const CubicSegment& { return edges[i]->seg; }),
                                      Median(extents));
        shift_ = std::bit_width(static_cast<uint64_t>(std::max<int64_t>(side, 1)));
        // A bit for each cell of the suspects' common box, the cells
        // doubled while there would be more than kMostCells.
        const auto span = [this](int64_t lo, int64_t hi) { return (hi >> shift_) - (lo >> shift_) + 1; };
        while (span(all_.x0, all_.x1) * span(all_.y0, all_.y1) > kMostCells) ++shift_;
        cx0_ = int64_t{all_.x0} >> shift_;
        cy0_ = int64_t{all_.y0} >> shift_;
        cols_ = span(all_.x0, all_.x1);
        rows_ = span(all_.y0, all_.y1);
        cells_.assign(static_cast<size_t>((cols_ * rows_ + 63) / 64), 0);
        for (const FixedRect& r : suspects_) {
            for (int64_t y = (int64_t{r.y0} >> shift_) - cy0_; y <= (int64_t{r.y1} >> shift_) - cy0_; ++y) {
                for (int64_t x = (int64_t{r.x0} >> shift_) - cx0_; x <= (int64_t{r.x1} >> shift_) - cx0_; ++x) {
                    const int64_t bit = y * cols_ + x;
                    cells_[static_cast<size_t>(bit >> 6)] |= uint64_t{1} << (bit & 63);
                }
            }
        }
    }

    // Whether the counts of p carry over to e, which follows it through a
    // vertex V that other edges reach, and by how much the windings on the
    // right and on the left change there (see the class comment).
    __attribute__((noinline)) bool Through(const ArrangementEdge* p, const ArrangementEdge* e, int& dRight, int& dLeft) const {
        // Every point Through reads is an end of a segment of the index
        // (edges marked kNotStored are refused): where the second grid tells
        // that their coordinates differ by less than 2^31 (narrow_), the
        // products of the signs below fit in 64 bits.
        if (segmentsMade_ && narrow_) return ThroughIn<int64_t>(p, e, dRight, dLeft);
        return ThroughIn<Wide>(p, e, dRight, dLeft);
    }

private:
    using Wide = __int128;

    // Through, the products of coordinate differences taken in Int.
    template <class Int>
    bool ThroughIn(const ArrangementEdge* p, const ArrangementEdge* e, int& dRight, int& dLeft) const {
        const FixedPoint v = p->seg.p3;
        if (refused_ || ((p->flags | e->flags) & kNotStored) || !PointsEqual(e->seg.p0, v)) return false;
        const auto from = [&v](const FixedPoint& q) { return std::pair<int64_t, int64_t>{int64_t{q.x} - v.x, int64_t{q.y} - v.y}; };
        // Plain names rather than structured bindings, which the lambda
        // below captures (clang before 16 cannot capture a binding).
        const std::pair<int64_t, int64_t> a = from(p->seg.p0);
        const std::pair<int64_t, int64_t> b = from(e->seg.p3);
        const int64_t ax = a.first, ay = a.second, bx = b.first, by = b.second;
        const int ab = CrossSignOf<Int>(ax, ay, bx, by);
        // e running back along p leaves no side between them.
        if (ab == 0 && Int{ax} * bx + Int{ay} * by > 0) return false;
        // Whether ray r lies off the lines of p and e at V and, if so, in the
        // turn from p's ray counterclockwise (y up) to e's: the side right of
        // travel.
        const auto side = [&](int64_t rx, int64_t ry, bool& right) {
            const int ar = CrossSignOf<Int>(ax, ay, rx, ry);
            const int rb = CrossSignOf<Int>(rx, ry, bx, by);
            if ((ar == 0 && Int{ax} * rx + Int{ay} * ry >= 0) || (rb == 0 && Int{bx} * rx + Int{by} * ry >= 0)) return false;
            if (ab > 0) right = ar > 0 && rb > 0;
            else if (ab < 0) right = !(CrossSignOf<Int>(bx, by, rx, ry) > 0 && CrossSignOf<Int>(rx, ry, ax, ay) > 0);
            else right = ar > 0;
            return true;
        };
        const ArrangementEdge* atV[2 * kMostThrough];
        size_t count = 0;
        int right = 0;
        int left = 0;
        // The winding on an edge's right is one more than on its left.
        // Turning counterclockwise about V, from p's right to e's right, an
        // edge arriving at V is crossed from its left to its right (+1) and
        // one leaving it the other way (-1); turning clockwise, from p's
        // left to e's left, the other way round.
        //
        // An edge at V along p's or e's line is passed over where it
        // coincides with that edge (its far end is p's start or e's end):
        // it lies on the bounds of both turns, which cross it nowhere, and
        // the walks along p's and e's sides, just off their line, do not
        // cross it either. The count of e then holds the same faces: its
        // crossing of the line across e's middle is e's own, and the
        // windings counted beside it are those just before and just after
        // all the crossings there. Any other edge along those lines is
        // refused.
        const auto ray = [&](const ArrangementEdge* x, const FixedPoint& far, bool arriving) {
            if ((x->flags & kNotStored) || count == 2 * kMostThrough || !PointsEqual(arriving ? x->seg.p3 : x->seg.p0, v)) return false;
            atV[count++] = x;
            const auto [rx, ry] = from(far);
            bool onRight = false;
            if (!side(rx, ry, onRight)) {
                return !PointsEqual(far, v) && (PointsEqual(far, p->seg.p0) || PointsEqual(far, e->seg.p3));
            }
            const int step = arriving ? 1 : -1;
            if (onRight) right += step;
            else left -= step;
            return true;
        };
        const ArrangementEdge* m = p;
        do {
            if (m != p && !ray(m, m->seg.p0, true)) return false;
            if (m->next != e && !ray(m->next, m->next->seg.p3, false)) return false;
            m = m->vertexRing;
        } while (m != p);
        if (!SegmentsReady()) return false;
        // The edges at V meet p and e only there: off their lines, they are
        // straight segments from V.
        const auto skip = [&](const ArrangementEdge* x) {
            if (x == p || x == e) return true;
            for (size_t k = 0; k < count; ++k) {
                if (atV[k] == x) return true;
            }
            return false;
        };
        if (!PathClear<true>(p, e, skip, atV, count)) return false;
        dRight = right;
        dLeft = left;
        return true;
    }

public:
    // What Holds reads of one edge, worked out once where each edge of a
    // run takes the count of the one before it (Engine::Classify): whether
    // the edge is as built, stored as it stands and not long, and its
    // midpoint. The midpoints, halved toward minus infinity, are within a
    // unit of the points counted.
    struct Link {
        bool plain = false;
        int64_t mx = 0;
        int64_t my = 0;
    };
    static Link LinkOf(const ArrangementEdge* e) {
        const CubicSegment& s = e->seg;
        return Link{!(e->flags & (kNotStored | kReshaped)) && !Long(s), (int64_t{s.p0.x} + s.p3.x) >> 1,
                    (int64_t{s.p0.y} + s.p3.y) >> 1};
    }

    // What HoldsPlain reads of the guard itself, copied by a caller that
    // asks along many edges: the edge flags it writes between the asks may
    // alias anything, and the guard would be read again at each.
    struct Plain {
        bool open = false;  // not refused
        bool anySuspect = false;
        FixedRect all{};
    };
    Plain PlainView() const { return Plain{!refused_, !suspects_.empty(), all_}; }

    // Whether the count of p carries over to e, which follows it through a
    // vertex no other edge reaches. Most paths, along edges as built and
    // away from every suspect, are told here; those near one by NearSuspects.
    __attribute__((always_inline)) bool Holds(const ArrangementEdge* p, const ArrangementEdge* e) const {
        if (refused_ || ((p->flags | e->flags) & kNotStored)) return false;
        if (((p->flags | e->flags) & kReshaped) || Long(p->seg) || Long(e->seg)) return Witness(p, e);
        return HoldsPlain(p, e, LinkOf(p), LinkOf(e), PlainView());
    }

    // Holds where both links are plain: the path runs along edges as built,
    // and two units round the midpoints and V bound it.
    __attribute__((always_inline)) bool HoldsPlain(const ArrangementEdge* p, const ArrangementEdge* e, const Link& lp,
                                                   const Link& le, const Plain& view) const {
        if (!view.open) return false;
        if (!view.anySuspect) return true;
        const FixedPoint& v = p->seg.p3;
        const PathBox q{std::min({lp.mx, le.mx, int64_t{v.x}}) - 2, std::min({lp.my, le.my, int64_t{v.y}}) - 2,
                        std::max({lp.mx, le.mx, int64_t{v.x}}) + 2, std::max({lp.my, le.my, int64_t{v.y}}) + 2};
        return !q.Meets(view.all) || NearSuspects(p, e, q);
    }

    // A segment in the straight form of an edge as built: both control
    // points at its end.
    static bool StraightForm(const CubicSegment& s) { return PointsEqual(s.c1, s.p3) && PointsEqual(s.c2, s.p3); }

private:

    // The box round a path Holds checks, in 64 bits (it may reach past the
    // coordinate range).
    struct PathBox {
        int64_t x0;
        int64_t y0;
        int64_t x1;
        int64_t y1;
        bool Meets(const FixedRect& r) const { return x0 <= r.x1 && r.x0 <= x1 && y0 <= r.y1 && r.y0 <= y1; }
    };

    // Holds for a path whose box q meets the suspects' common box: the
    // suspects near it, found through the first grid's cells (or one by
    // one), or else the path itself (Witness).
    __attribute__((noinline)) bool NearSuspects(const ArrangementEdge* p, const ArrangementEdge* e, const PathBox& q) const {
        if (witnessNear_) return Witness(p, e);
        if (cells_.empty()) {
            return std::none_of(suspects_.begin(), suspects_.end(), [&q](const FixedRect& r) { return q.Meets(r); }) || Witness(p, e);
        }
        // The path's cells within the common box.
        const int64_t cx0 = std::max<int64_t>((q.x0 >> shift_) - cx0_, 0);
        const int64_t cy0 = std::max<int64_t>((q.y0 >> shift_) - cy0_, 0);
        const int64_t cx1 = std::min<int64_t>((q.x1 >> shift_) - cx0_, cols_ - 1);
        const int64_t cy1 = std::min<int64_t>((q.y1 >> shift_) - cy0_, rows_ - 1);
        // A path over many cells (an edge far longer than the suspects) is
        // not looked at cell by cell.
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMostQueryCells) return Witness(p, e);
        for (int64_t y = cy0; y <= cy1; ++y) {
            for (int64_t x = cx0; x <= cx1; ++x) {
                const int64_t bit = y * cols_ + x;
                if ((cells_[static_cast<size_t>(bit >> 6)] >> (bit & 63)) & 1) return Witness(p, e);
            }
        }
        return true;
    }

    // The sign of the cross product of u and v: 1 where v turns
    // counterclockwise from u (y up). Int holds each product.
    template <class Int>
    static int CrossSignOf(int64_t ux, int64_t uy, int64_t vx, int64_t vy) {
        const Int l = Int{ux} * vy;
        const Int r = Int{uy} * vx;
        return (l > r) - (l < r);
    }

    // The middle value of v (reordered).
    static int64_t Median(std::vector<int64_t>& v) {
        const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
        std::nth_element(v.begin(), middle, v.end());
        return *middle;
    }

    // The median of twice the larger extents of kSampledEdges of count
    // segments spread over their order (segmentAt(i) gives the i-th).
    template <class SegmentAtFn>
    static int64_t SampledDoubleExtent(size_t count, SegmentAtFn segmentAt) {
        std::vector<int64_t> extents;
        const size_t step = std::max<size_t>(count / kSampledEdges, 1);
        for (size_t i = 0; i < count; i += step) extents.push_back(2 * Extent(segmentAt(i)));
        return Median(extents);
    }

    // A straight segment as MeetsPart reads it: its start and its extent.
    struct Leg {
        int64_t x0;
        int64_t y0;
        int64_t dx;
        int64_t dy;
    };
    static Leg LegOf(const CubicSegment& s) {
        return Leg{s.p0.x, s.p0.y, int64_t{s.p3.x} - s.p0.x, int64_t{s.p3.y} - s.p0.y};
    }

    // What StaysOffMet reads of the index and of the path, worked out once
    // for each path: the edges as listed, p and e, V, and p's and e's legs.
    struct PathView {
        const ArrangementEdge* const* listed;
        size_t listedCount;
        const ArrangementEdge* p;
        const ArrangementEdge* e;
        FixedPoint v;
        Leg a;
        Leg b;
    };

    // Whether straight x meets s between the fractions lo / 4 and hi / 4 of
    // its length from its start, exactly. The products are taken in Int:
    // 64 bits hold them where every coordinate difference is below 2^31
    // (narrow_), which the second grid's common box tells.
    template <class Int>
    static bool MeetsPart(const CubicSegment& x, const Leg& s, int lo, int hi) {
        const int64_t dx = s.dx;
        const int64_t dy = s.dy;
        const int64_t fx = int64_t{x.p3.x} - x.p0.x;
        const int64_t fy = int64_t{x.p3.y} - x.p0.y;
        const int64_t wx = int64_t{x.p0.x} - s.x0;
        const int64_t wy = int64_t{x.p0.y} - s.y0;
        Int den = Int{dx} * fy - Int{dy} * fx;
        Int on = Int{wx} * dy - Int{wy} * dx;  // x's fraction times den
        if (den == 0) {
            if (on != 0) return false;
            // On one line: the fractions of x's ends along s.
            const Wide dd = Wide{dx} * dx + Wide{dy} * dy;
            const Wide t0 = Wide{wx} * dx + Wide{wy} * dy;
            const Wide t3 = Wide{int64_t{x.p3.x} - s.x0} * dx + Wide{int64_t{x.p3.y} - s.y0} * dy;
            return 4 * std::max(t0, t3) >= lo * dd && 4 * std::min(t0, t3) <= hi * dd;
        }
        // Most segments near the path cross s's line beyond their ends, if
        // at all: that is told before s's own fraction is worked out.
        if (den < 0 ? (on > 0 || on < den) : (on < 0 || on > den)) return false;
        Int along = Int{wx} * fy - Int{wy} * fx;  // s's fraction times den
        if (den < 0) {
            den = -den;
            along = -along;
        }
        return 4 * Wide{along} >= lo * Wide{den} && 4 * Wide{along} <= hi * Wide{den};
    }

    // The segments of the index by position: the edges as listed (those
    // held otherwise left out), then others_.
    size_t SegmentCount() const { return edges_->size() + others_.size(); }
    const CubicSegment& SegmentAt(size_t i) const {
        return i < edges_->size() ? (*edges_)[i]->seg : others_[i - edges_->size()];
    }
    static FixedRect BoxOf(const CubicSegment& s) {
        if (!StraightForm(s)) return Widened(SegmentHullBox(s), kBooleanTol);
        return FixedRect{std::min(s.p0.x, s.p3.x), std::min(s.p0.y, s.p3.y), std::max(s.p0.x, s.p3.x), std::max(s.p0.y, s.p3.y)};
    }

    // The second grid: every segment of the index by the cells its box
    // (a curve's widened) meets, over the common box of those boxes, cell
    // k's segments being entries_[cellStarts_[k]] up to
    // entries_[cellStarts_[k + 1]]; segments meeting more than
    // kMostSegmentCells cells are listed apart and always checked. The
    // cells are doubled while there would be more than kCellsPerSegment
    // for each segment.
    //
    // Where the cells hold kBlockedCell segments or more on average, each
    // cell counted once for each segment in it (the paths near a segment
    // read its cell), they hold their segments four to a block instead
    // (blocked_), cell k
    // in blocks_[cellStarts_[k]] up to blocks_[cellStarts_[k + 1]], the
    // last block's lanes past them empty: a path's box is tested against
    // a block's four boxes at once.
    //
    // Where the cells hold blocks, each listed edge's position is written
    // to its runAt (free once the split is done), so that BlocksClear tells
    // the edges it passes over by their positions alone.
    __attribute__((noinline)) void BuildSegmentCells() const {
        segmentsMade_ = true;
        const size_t count = SegmentCount();
        const size_t listed = edges_->size();
        const int64_t side = SampledDoubleExtent(count, [this](size_t i) -> const CubicSegment& { return SegmentAt(i); });
        segmentShift_ = std::bit_width(static_cast<uint64_t>(std::max<int64_t>(side, 1)));
        boxes_.resize(count);
        // Each segment's cells: its first (lowest) cell, and its columns
        // and rows less one in the low and high byte of its shape;
        // kNoCells for those not in the grid.
        constexpr uint16_t kNoCells = 0xFFFF;
        std::vector<uint16_t> shape(count, 0);
        std::vector<uint32_t> first(count);
        bool any = false;
        FixedRect common{};
        for (size_t i = 0; i < count; ++i) {
            if (i < listed) {
                // An edge the index holds as it stands is straight: its box
                // is its ends'.
                const ArrangementEdge* edge = (*edges_)[i];
                if (edge->flags & kNotStored) {
                    shape[i] = kNoCells;
                    continue;
                }
                boxes_[i] = edge->box;
            } else {
                boxes_[i] = BoxOf(others_[i - listed]);
            }
            common = any ? Union(common, boxes_[i]) : boxes_[i];
            any = true;
        }
        const auto span = [this](int64_t lo, int64_t hi) { return (hi >> segmentShift_) - (lo >> segmentShift_) + 1; };
        const int64_t most = std::max<int64_t>(kCellsPerSegment * static_cast<int64_t>(count), 64);
        while (span(common.x0, common.x1) * span(common.y0, common.y1) > most) ++segmentShift_;
        narrow_ = int64_t{common.x1} - common.x0 < (int64_t{1} << 31) && int64_t{common.y1} - common.y0 < (int64_t{1} << 31);
        gridX0_ = int64_t{common.x0} >> segmentShift_;
        gridY0_ = int64_t{common.y0} >> segmentShift_;
        gridCols_ = span(common.x0, common.x1);
        gridRows_ = span(common.y0, common.y1);
        ReserveWritten(cellStarts_, static_cast<size_t>(gridCols_ * gridRows_) + 1);
        cellStarts_.assign(static_cast<size_t>(gridCols_ * gridRows_) + 1, 0);
        // Counted, then placed: most segments lie in one cell.
        const auto eachCell = [this](uint32_t from, uint16_t cells, auto&& each) {
            const uint32_t cols = (cells & 0xFF) + 1u;
            const uint32_t rows = (cells >> 8) + 1u;
            for (uint32_t y = 0; y < rows; ++y, from += static_cast<uint32_t>(gridCols_)) {
                for (uint32_t x = 0; x < cols; ++x) each(from + x);
            }
        };
        // A straight segment over more cells than kMostSegmentCells is
        // placed in the cells along it (some kLineCellsPerSegment for each
        // segment at most, together), a curve or what the room leaves out
        // listed apart.
        std::vector<uint32_t> lined;
        // A straight segment whose box meets two columns and two rows or
        // more is placed in the cells it passes through alone.
        std::vector<uint32_t> walked;
        int64_t lineRoom = kLineCellsPerSegment * static_cast<int64_t>(count);
        for (size_t i = 0; i < count; ++i) {
            if (shape[i] == kNoCells) continue;
            const FixedRect& r = boxes_[i];
            const int64_t x0 = (int64_t{r.x0} >> segmentShift_) - gridX0_;
            const int64_t y0 = (int64_t{r.y0} >> segmentShift_) - gridY0_;
            const int64_t cols = (int64_t{r.x1} >> segmentShift_) - gridX0_ - x0 + 1;
            const int64_t rows = (int64_t{r.y1} >> segmentShift_) - gridY0_ - y0 + 1;
            if (cols * rows > kMostSegmentCells) {
                shape[i] = kNoCells;
                const CubicSegment& x = SegmentAt(i);
                if (i < listed || StraightForm(x)) {
                    int64_t cells = 0;
                    EachLineCell(x, [&cells](size_t) { ++cells; });
                    if (cells <= lineRoom) {
                        lineRoom -= cells;
                        lined.push_back(static_cast<uint32_t>(i));
                        EachLineCell(x, [this](size_t cell) { ++cellStarts_[cell + 1]; });
                        continue;
                    }
                }
                apart_.push_back(static_cast<uint32_t>(i));
                continue;
            }
            if (cols > 1 && rows > 1 && (i < listed || StraightForm(SegmentAt(i)))) {
                shape[i] = kNoCells;
                walked.push_back(static_cast<uint32_t>(i));
                EachWalkedCell(SegmentAt(i), [this](size_t cell) { ++cellStarts_[cell + 1]; });
                continue;
            }
            first[i] = static_cast<uint32_t>(y0 * gridCols_ + x0);
            shape[i] = static_cast<uint16_t>((cols - 1) | ((rows - 1) << 8));
            if (shape[i] == 0) ++cellStarts_[first[i] + 1];
            else eachCell(first[i], shape[i], [this](uint32_t cell) { ++cellStarts_[cell + 1]; });
        }
        uint64_t placed = 0;
        uint64_t met = 0;  // the sum of each segment's cell count
        for (size_t k = 1; k < cellStarts_.size(); ++k) {
            placed += cellStarts_[k];
            met += uint64_t{cellStarts_[k]} * cellStarts_[k];
        }
        blocked_ = met >= kBlockedCell * placed;
        blocks_.clear();
        entries_.clear();
        if (!blocked_) {
            for (size_t k = 1; k < cellStarts_.size(); ++k) cellStarts_[k] += cellStarts_[k - 1];
            ReserveWritten(entries_, cellStarts_.back());
            entries_.resize(cellStarts_.back());
            std::vector<uint32_t> fill(cellStarts_.begin(), cellStarts_.end() - 1);
            for (size_t i = 0; i < count; ++i) {
                const CellEntry entry{boxes_[i], static_cast<uint32_t>(i)};
                if (shape[i] == 0) entries_[fill[first[i]]++] = entry;
                else if (shape[i] != kNoCells) eachCell(first[i], shape[i], [&](uint32_t cell) { entries_[fill[cell]++] = entry; });
            }
            for (const uint32_t i : walked) {
                const CellEntry entry{boxes_[i], i};
                EachWalkedCell(SegmentAt(i), [&](size_t cell) { entries_[fill[cell]++] = entry; });
            }
            for (const uint32_t i : lined) {
                const CellEntry entry{boxes_[i], i};
                EachLineCell(SegmentAt(i), [&](size_t cell) { entries_[fill[cell]++] = entry; });
            }
            return;
        }
        // The counts become the cells' first blocks; fill holds the lane
        // the cell's next segment goes to, counted over all blocks.
        std::vector<uint32_t> fill(cellStarts_.size() - 1);
        for (size_t k = 1; k < cellStarts_.size(); ++k) {
            fill[k - 1] = 4 * cellStarts_[k - 1];
            cellStarts_[k] = cellStarts_[k - 1] + (cellStarts_[k] + 3) / 4;
        }
        blocks_.assign(cellStarts_.back(), kEmptyBlock);
        const auto place = [this](uint32_t lane, const FixedRect& r, uint32_t i) {
            EntryBlock& block = blocks_[lane / 4];
            const uint32_t j = lane % 4;
            block.x0[j] = r.x0;
            block.y0[j] = r.y0;
            block.x1[j] = r.x1;
            block.y1[j] = r.y1;
            block.at[j] = i;
        };
        for (size_t i = 0; i < count; ++i) {
            const uint32_t at = static_cast<uint32_t>(i);
            if (i < listed) (*edges_)[i]->runAt = at & 0x7FFFFFFF;
            if (shape[i] == 0) place(fill[first[i]]++, boxes_[i], at);
            else if (shape[i] != kNoCells) eachCell(first[i], shape[i], [&](uint32_t cell) { place(fill[cell]++, boxes_[i], at); });
        }
        for (const uint32_t i : walked) {
            EachWalkedCell(SegmentAt(i), [&](size_t cell) { place(fill[cell]++, boxes_[i], i); });
        }
        for (const uint32_t i : lined) {
            EachLineCell(SegmentAt(i), [&](size_t cell) { place(fill[cell]++, boxes_[i], i); });
        }
        // With segments apart, PathClear never reads the marks.
        if (!apart_.empty()) return;
        if (narrow_) MarkNoded<int64_t>();
        else MarkNoded<Wide>();
    }

    // Whether an edge ending at a point (or starting there, for edge->prev)
    // and another edge are in one vertex ring there: ring is the first
    // edge's (an edge ending at the point), other the second's.
    static bool SameRing(const ArrangementEdge* ring, const ArrangementEdge* other) {
        const ArrangementEdge* m = ring;
        do {
            if (m == other) return true;
            m = m->vertexRing;
        } while (m != ring);
        return false;
    }

    // Whether segments i and j, straight, whose boxes meet, meet at most
    // at an end of both where they are edges of one vertex ring (the
    // edges Through passes over at that vertex), and are not along one
    // line beyond it. Exact, in Int; false where unsure.
    template <class Int>
    __attribute__((always_inline)) bool MeetOnlyAtVertex(size_t i, size_t j) const {
        const size_t listed = edges_->size();
        const CubicSegment& a = SegmentAt(i);
        const CubicSegment& b = SegmentAt(j);
        if ((i >= listed && !StraightForm(a)) || (j >= listed && !StraightForm(b))) return false;
        const bool s00 = PointsEqual(a.p0, b.p0);
        const bool s03 = PointsEqual(a.p0, b.p3);
        const bool s30 = PointsEqual(a.p3, b.p0);
        const bool s33 = PointsEqual(a.p3, b.p3);
        const int64_t ax = int64_t{a.p3.x} - a.p0.x;
        const int64_t ay = int64_t{a.p3.y} - a.p0.y;
        const int64_t bx = int64_t{b.p3.x} - b.p0.x;
        const int64_t by = int64_t{b.p3.y} - b.p0.y;
        if (!(s00 | s03 | s30 | s33)) {
            // No shared end: they must lie apart, one wholly on one side of
            // the other's line.
            const Int o0 = Int{ax} * (int64_t{b.p0.y} - a.p0.y) - Int{ay} * (int64_t{b.p0.x} - a.p0.x);
            const Int o3 = Int{ax} * (int64_t{b.p3.y} - a.p0.y) - Int{ay} * (int64_t{b.p3.x} - a.p0.x);
            if ((o0 > 0 && o3 > 0) || (o0 < 0 && o3 < 0)) return true;
            const Int q0 = Int{bx} * (int64_t{a.p0.y} - b.p0.y) - Int{by} * (int64_t{a.p0.x} - b.p0.x);
            const Int q3 = Int{bx} * (int64_t{a.p3.y} - b.p0.y) - Int{by} * (int64_t{a.p3.x} - b.p0.x);
            return (q0 > 0 && q3 > 0) || (q0 < 0 && q3 < 0);
        }
        // One shared end, both edges: off one line they meet there alone;
        // along one line, where they leave it in opposite directions.
        if (s00 + s03 + s30 + s33 != 1 || i >= listed || j >= listed) return false;
        const int64_t ux = s00 || s03 ? -ax : ax;  // a from the shared end
        const int64_t uy = s00 || s03 ? -ay : ay;
        const int64_t vx = s00 || s30 ? -bx : bx;  // b from the shared end
        const int64_t vy = s00 || s30 ? -by : by;
        if (Int{ux} * vy == Int{uy} * vx && !(Wide{ux} * vx + Wide{uy} * vy < 0)) return false;
        // The ring at the shared end: the edge ending there, or the one
        // before the edge starting there.
        const ArrangementEdge* ea = (*edges_)[i];
        const ArrangementEdge* eb = (*edges_)[j];
        return SameRing(s00 || s03 ? ea->prev : ea, s00 || s30 ? eb->prev : eb);
    }

    // What the pass over the cells reads of a segment (MarkNoded): the
    // numbers of the vertex rings at its ends and its extent. A listed
    // edge's end is in the ring of the edges ending there, numbered by the
    // position of its first listed edge; its start in the ring of the edge
    // before it. A segment of others_, or a listed edge whose start is in
    // a ring of no listed edge, is given numbers of its own (count and
    // more), which no other segment's match.
    struct RingEnds {
        uint32_t start;
        uint32_t end;
        int64_t dx;
        int64_t dy;
    };

    // Fills rings_. A ring whose edges do not all end at one point V (nor
    // the edges after them start there), whose number would then not tell
    // a shared point, has those edges unmarked, as has an edge of no
    // length: the pairs of segments with one ring in common at one end are
    // then two edges at one vertex, which MeetOnlyAtVertex would ask only
    // whether they leave it along one line in one direction (MarkNoded).
    void MarkRings() const {
        const size_t count = SegmentCount();
        const size_t listed = edges_->size();
        const ArrangementEdge* const* list = edges_->data();
        const auto at = [list, listed](const ArrangementEdge* x) {
            const uint32_t k = x->runAt;
            return k < listed && list[k] == x ? k : kEmptyLane;
        };
        rings_.resize(count);
        for (size_t i = 0; i < listed; ++i) rings_[i].end = kEmptyLane;
        for (size_t i = 0; i < listed; ++i) {
            if (rings_[i].end != kEmptyLane) continue;
            const ArrangementEdge* first = list[i];
            const FixedPoint v = first->seg.p3;
            bool sound = true;
            const ArrangementEdge* m = first;
            do {
                if (const uint32_t k = at(m); k != kEmptyLane) rings_[k].end = static_cast<uint32_t>(i);
                sound &= PointsEqual(m->seg.p3, v) & PointsEqual(m->next->seg.p0, v);
                m = m->vertexRing;
            } while (m != first);
            if (sound) continue;
            do {
                if (const uint32_t k = at(m); k != kEmptyLane) noded_[k] = 0;
                if (const uint32_t k = at(m->next); k != kEmptyLane) noded_[k] = 0;
                m = m->vertexRing;
            } while (m != first);
        }
        for (size_t i = 0; i < listed; ++i) {
            const ArrangementEdge* x = list[i];
            const uint32_t k = at(x->prev);
            RingEnds& r = rings_[i];
            r.start = k != kEmptyLane ? rings_[k].end : static_cast<uint32_t>(count + i);
            r.dx = int64_t{x->seg.p3.x} - x->seg.p0.x;
            r.dy = int64_t{x->seg.p3.y} - x->seg.p0.y;
            if ((r.dx | r.dy) == 0) noded_[i] = 0;
        }
        for (size_t j = listed; j < count; ++j) rings_[j] = RingEnds{static_cast<uint32_t>(count + j), static_cast<uint32_t>(count + j), 0, 0};
    }

    // Where the cells hold blocks and no segment is apart: marks in noded_
    // the segments that every other segment in their cells meets at most
    // at a vertex of both, the two edges of one vertex ring there
    // (MeetOnlyAtVertex). A path through V along two such edges p and e
    // meets no segment but the edges at V (those of V's ring and the edges
    // after them), which Through and Witness pass over, p and e meeting
    // others only at their ends: every segment that meets one of them lies
    // in one of its cells with it (the cells of a segment's box or, along a
    // straight segment over many, those it passes through).
    //
    // Most pairs whose boxes meet are two edges at one vertex (four edges
    // at each crossing), which fail only where they leave it along one line
    // in one direction: such a pair is told from the numbers of the rings
    // at its ends and its extents (MarkRings), without reading the edges.
    template <class Int>
    __attribute__((noinline)) void MarkNoded() const {
        noded_.assign(SegmentCount(), 1);
        MarkRings();
        const auto pair = [this](uint32_t i, uint32_t j) {
            if (i == kEmptyLane || j == kEmptyLane) return;
            // The ends of i and j in one ring: once, two edges at one vertex
            // V, which meet elsewhere only along one line, leaving V in one
            // direction (their extents from V, each its own or turned about
            // where it ends at V); more, two edges between the same
            // vertices, or one that begins and ends in one ring.
            const RingEnds& ri = rings_[i];
            const RingEnds& rj = rings_[j];
            const bool ss = ri.start == rj.start;
            const bool se = ri.start == rj.end;
            const bool es = ri.end == rj.start;
            const bool ee = ri.end == rj.end;
            const int shared = ss + se + es + ee;
            bool fails;
            if (shared == 1) {
                if (Int{ri.dx} * rj.dy != Int{ri.dy} * rj.dx) return;
                const Wide dot = Wide{ri.dx} * rj.dx + Wide{ri.dy} * rj.dy;
                fails = ss || ee ? !(dot < 0) : !(dot > 0);
            } else {
                fails = shared != 0 || !MeetOnlyAtVertex<Int>(i, j);
            }
            if (fails) {
                noded_[i] = 0;
                noded_[j] = 0;
            }
        };
        // Block u's lanes against block w's turned by r lanes (lane k
        // against lane k + r, modulo 4), for the lanes of mask.
        const auto blocks = [&pair](const EntryBlock& u, const EntryBlock& w, auto r, auto lanes) {
            constexpr int kR = decltype(r)::value;
            constexpr unsigned mask = decltype(lanes)::value;
            const Lanes miss = (Rotated<kR>(w.x0) > u.x1) | (u.x0 > Rotated<kR>(w.x1)) | (Rotated<kR>(w.y0) > u.y1) |
                               (u.y0 > Rotated<kR>(w.y1));
            for (unsigned met = ~LaneSigns(miss) & mask; met != 0; met &= met - 1) {
                const int k = std::countr_zero(met);
                pair(u.at[k], w.at[(k + kR) & 3]);
            }
        };
        using R0 = std::integral_constant<int, 0>;
        using R1 = std::integral_constant<int, 1>;
        using R2 = std::integral_constant<int, 2>;
        using R3 = std::integral_constant<int, 3>;
        using All = std::integral_constant<unsigned, 0xFu>;
        using FirstTwo = std::integral_constant<unsigned, 0x3u>;
        // Each two segments of a cell once: within a block, lane k against
        // k + 1 (all four) and k + 2 (the first two); two blocks, each
        // lane against each.
        const size_t cells = cellStarts_.size() - 1;
        for (size_t k = 0; k < cells; ++k) {
            const EntryBlock* const end = blocks_.data() + cellStarts_[k + 1];
            for (const EntryBlock* u = blocks_.data() + cellStarts_[k]; u != end; ++u) {
                blocks(*u, *u, R1{}, All{});
                blocks(*u, *u, R2{}, FirstTwo{});
                for (const EntryBlock* w = u + 1; w != end; ++w) {
                    blocks(*u, *w, R0{}, All{});
                    blocks(*u, *w, R1{}, All{});
                    blocks(*u, *w, R2{}, All{});
                    blocks(*u, *w, R3{}, All{});
                }
            }
        }
    }

    // Calls each(cell) for the cells of the second grid that straight
    // segment s passes through, exactly: a cell holds the points whose
    // coordinates, rounded down, fall in it. From the cell of s's left end,
    // the side of the cell's corner ahead (right, and above or below as s
    // rises or falls) to s's line tells where s leaves the cell: through
    // its right side where the line passes on the far side of the corner
    // (below it, rising; above it or through it, falling), through the top
    // or bottom where it passes on the near side, and into the cell beyond
    // the corner where it passes through it, rising (at the corner, a point
    // of s lies in that cell, and none in the two beside it).
    template <class EachFn>
    void EachWalkedCell(const CubicSegment& s, EachFn&& each) const {
        FixedPoint a = s.p0;
        FixedPoint b = s.p3;
        if (a.x > b.x) std::swap(a, b);
        const int shift = segmentShift_;
        const int64_t unit = int64_t{1} << shift;
        int64_t c = (int64_t{a.x} >> shift) - gridX0_;
        int64_t r = (int64_t{a.y} >> shift) - gridY0_;
        const int64_t cEnd = (int64_t{b.x} >> shift) - gridX0_;
        const int64_t rEnd = (int64_t{b.y} >> shift) - gridY0_;
        const bool up = b.y >= a.y;
        const Wide dx = int64_t{b.x} - a.x;
        const Wide dy = int64_t{b.y} - a.y;
        for (;;) {
            each(static_cast<size_t>(r * gridCols_ + c));
            if (c == cEnd) {
                if (r == rEnd) return;
                r += up ? 1 : -1;
                continue;
            }
            if (r == rEnd) {
                ++c;
                continue;
            }
            // The corner ahead, and its side to the line (positive where it
            // lies to the left, counterclockwise with y up: the line passes
            // below it).
            const int64_t cx = (c + gridX0_ + 1) * unit;
            const int64_t cy = (r + gridY0_ + (up ? 1 : 0)) * unit;
            const Wide side = dx * (cy - a.y) - dy * (cx - a.x);
            if (up) {
                if (side >= 0) ++c;
                if (side <= 0) ++r;
            } else if (side > 0) {
                --r;
            } else {
                ++c;
            }
        }
    }

    // Calls each(cell) for the cells of the second grid that straight
    // segment s may pass through: in each column it spans, the rows
    // between the heights of its line at the column's sides (a unit
    // wider each way, which covers the rounding of the doubles many times
    // over), within the rows of its ends.
    template <class EachFn>
    void EachLineCell(const CubicSegment& s, EachFn&& each) const {
        FixedPoint a = s.p0;
        FixedPoint b = s.p3;
        if (a.x > b.x) std::swap(a, b);
        const int shift = segmentShift_;
        const int64_t c0 = (int64_t{a.x} >> shift) - gridX0_;
        const int64_t c1 = (int64_t{b.x} >> shift) - gridX0_;
        const int64_t rLo = (int64_t{std::min(a.y, b.y)} >> shift) - gridY0_;
        const int64_t rHi = (int64_t{std::max(a.y, b.y)} >> shift) - gridY0_;
        const double slope = a.x == b.x ? 0.0 : static_cast<double>(int64_t{b.y} - a.y) / static_cast<double>(int64_t{b.x} - a.x);
        const auto rowAt = [&](double y) { return (static_cast<int64_t>(std::floor(y)) >> shift) - gridY0_; };
        for (int64_t c = c0; c <= c1; ++c) {
            int64_t r0 = rLo;
            int64_t r1 = rHi;
            if (c0 != c1) {
                const int64_t left = std::max<int64_t>(a.x, (c + gridX0_) * (int64_t{1} << shift));
                const int64_t right = std::min<int64_t>(b.x, (c + gridX0_ + 1) * (int64_t{1} << shift));
                const double yl = static_cast<double>(a.y) + static_cast<double>(left - a.x) * slope;
                const double yr = static_cast<double>(a.y) + static_cast<double>(right - a.x) * slope;
                r0 = std::max(rLo, rowAt(std::min(yl, yr) - 1.0));
                r1 = std::min(rHi, rowAt(std::max(yl, yr) + 1.0));
            }
            for (int64_t r = r0; r <= r1; ++r) each(static_cast<size_t>(r * gridCols_ + c));
        }
    }

    // Whether segment i, other than p and e, stays off the path (see the
    // class comment). An edge the index holds as it stands is the straight
    // segment between its ends, whichever straight form the edge keeps (an
    // edge as built often has its control points at its ends); MeetsPart
    // reads only the ends.
    // The edges skip(edge) names (p and e at least) are passed over.
    template <bool kAtVertex, class SkipFn>
    bool StaysOff(size_t i, const FixedRect& box, const PathView& path, const FixedRect& pathBox, const SkipFn& skip) const {
        return !BoxesOverlap(box, pathBox) || StaysOffMet<kAtVertex>(i, path, skip);
    }

    // StaysOff for a segment whose box meets the path's. skip names p and e
    // and, with kAtVertex, edges with an end at V (p's end): the others are
    // not looked for among those.
    template <bool kAtVertex, class SkipFn>
    __attribute__((always_inline)) bool StaysOffMet(size_t i, const PathView& path, const SkipFn& skip) const {
        const CubicSegment* x;
        if (i < path.listedCount) {
            const ArrangementEdge* edge = path.listed[i];
            if (edge == path.p || edge == path.e) return true;
            if constexpr (kAtVertex) {
                if ((PointsEqual(edge->seg.p0, path.v) || PointsEqual(edge->seg.p3, path.v)) && skip(edge)) return true;
            }
            x = &edge->seg;
        } else {
            x = &others_[i - path.listedCount];
            if (!StraightForm(*x)) return false;
        }
        if (narrow_) return !MeetsPart<int64_t>(*x, path.a, 1, 4) && !MeetsPart<int64_t>(*x, path.b, 0, 3);
        return !MeetsPart<Wide>(*x, path.a, 1, 4) && !MeetsPart<Wide>(*x, path.b, 0, 3);
    }

    // StaysOffMet for a segment skip does not name.
    __attribute__((always_inline)) bool StaysOffUnskipped(size_t i, const PathView& path) const {
        const CubicSegment* x;
        if (i < path.listedCount) {
            x = &path.listed[i]->seg;
        } else {
            x = &others_[i - path.listedCount];
            if (!StraightForm(*x)) return false;
        }
        if (narrow_) return !MeetsPart<int64_t>(*x, path.a, 1, 4) && !MeetsPart<int64_t>(*x, path.b, 0, 3);
        return !MeetsPart<Wide>(*x, path.a, 1, 4) && !MeetsPart<Wide>(*x, path.b, 0, 3);
    }

    // Whether the second grid is there, making it at this ask if the asks
    // so far have come to what it costs.
    bool SegmentsReady() const {
        if (segmentsMade_) return true;
        // The second grid costs about what kWitnessEdges counts asked
        // cost for each of its edges: the first few paths ask the
        // count instead (unless Build foresaw many). Its entries are
        // 32-bit: beyond kMostGridSegments, the counts are always asked.
        if (++witnessAsked_ <= SegmentCount() / kWitnessEdges || SegmentCount() > kMostGridSegments) return false;
        BuildSegmentCells();
        return true;
    }

    bool Witness(const ArrangementEdge* p, const ArrangementEdge* e) const {
        if (!SegmentsReady()) return false;
        if (blocked_) return PathClear<false>(p, e, [p, e](const ArrangementEdge* x) { return x == p || x == e; }, nullptr, 0);
        return EntriesClearOf(p, e);
    }

    // The box of a path along p from a quarter of its length on and along
    // e up to three quarters (one unit round), and the cells of the second
    // grid it meets, from row ys to ye and column xs to xe (no segment lies
    // outside the grid).
    struct PathCells {
        FixedRect box;
        int64_t ys;
        int64_t ye;
        int64_t xs;
        int64_t xe;
    };
    // False where the path meets more than kMostQueryCells cells: it is not
    // looked at cell by cell.
    __attribute__((always_inline)) bool PathCellsOf(const CubicSegment& a, const CubicSegment& b, PathCells& out) const {
        const int64_t ax = (3 * int64_t{a.p0.x} + a.p3.x) >> 2;
        const int64_t ay = (3 * int64_t{a.p0.y} + a.p3.y) >> 2;
        const int64_t bx = (int64_t{b.p0.x} + 3 * int64_t{b.p3.x}) >> 2;
        const int64_t by = (int64_t{b.p0.y} + 3 * int64_t{b.p3.y}) >> 2;
        const int64_t x0 = std::min({ax, bx, int64_t{a.p3.x}}) - 1;
        const int64_t y0 = std::min({ay, by, int64_t{a.p3.y}}) - 1;
        const int64_t x1 = std::max({ax, bx, int64_t{a.p3.x}}) + 1;
        const int64_t y1 = std::max({ay, by, int64_t{a.p3.y}}) + 1;
        const int64_t cx0 = x0 >> segmentShift_;
        const int64_t cy0 = y0 >> segmentShift_;
        const int64_t cx1 = x1 >> segmentShift_;
        const int64_t cy1 = y1 >> segmentShift_;
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMostQueryCells) return false;
        const auto clamp = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        out.box = FixedRect{clamp(x0), clamp(y0), clamp(x1), clamp(y1)};
        out.ys = std::max(cy0 - gridY0_, int64_t{0});
        out.ye = std::min(cy1 - gridY0_, gridRows_ - 1);
        out.xs = std::max(cx0 - gridX0_, int64_t{0});
        out.xe = std::min(cx1 - gridX0_, gridCols_ - 1);
        return true;
    }

    // PathClear for Witness (skipping p and e) where the cells hold their
    // segments one by one: the few segments of most of its paths are
    // looked at without working out what PathView holds first.
    bool EntriesClearOf(const ArrangementEdge* p, const ArrangementEdge* e) const {
        const CubicSegment& a = p->seg;
        const CubicSegment& b = e->seg;
        PathCells cells;
        if (!PathCellsOf(a, b, cells)) return false;
        const FixedRect& path = cells.box;
        const auto staysOff = [&](size_t i, const FixedRect& box) {
            if (!BoxesOverlap(box, path)) return true;
            if (i < edges_->size() && ((*edges_)[i] == p || (*edges_)[i] == e)) return true;
            const CubicSegment& x = SegmentAt(i);
            if (i >= edges_->size() && !StraightForm(x)) return false;
            if (narrow_) return !MeetsPart<int64_t>(x, LegOf(a), 1, 4) && !MeetsPart<int64_t>(x, LegOf(b), 0, 3);
            return !MeetsPart<Wide>(x, LegOf(a), 1, 4) && !MeetsPart<Wide>(x, LegOf(b), 0, 3);
        };
        for (const uint32_t i : apart_) {
            if (!staysOff(i, boxes_[i])) return false;
        }
        // A row's cells from column xs to xe hold their segments one after
        // another.
        for (int64_t y = cells.ys; y <= cells.ye; ++y) {
            const size_t row = static_cast<size_t>(y * gridCols_);
            const size_t end = cellStarts_[row + static_cast<size_t>(cells.xe) + 1];
            for (size_t k = cellStarts_[row + static_cast<size_t>(cells.xs)]; k < end; ++k) {
                if (!staysOff(entries_[k].at, entries_[k].box)) return false;
            }
        }
        return true;
    }

    // The most edges at a vertex Through looks at, each way.
    static constexpr size_t kMostThrough = 8;

    // Four 32-bit lanes.
    using Lanes = int32_t __attribute__((vector_size(16)));

    // The positions of the segments PathClear passes over, each in four
    // lanes: p's, e's and (through a vertex) those of the edges at V; where
    // fewer than four, the lanes up to four hold -1 (no position), so that
    // the first four are compared without counting.
    struct SkippedLanes {
        Lanes at[2 + 2 * kMostThrough];
        size_t count;
    };

    // Whether every segment of the index but those skip names stays off p
    // from a quarter of its length on and off e up to three quarters. skip
    // names p, e and the count edges at (with kAtVertex, the edges at V).
    template <bool kAtVertex, class SkipFn>
    bool PathClear(const ArrangementEdge* p, const ArrangementEdge* e, const SkipFn& skip, const ArrangementEdge* const* at,
                   size_t count) const {
        if (blocked_ && apart_.empty() && NodedPair<kAtVertex>(p, e, at, count)) return true;
        const CubicSegment& a = p->seg;
        const CubicSegment& b = e->seg;
        PathCells cells;
        if (!PathCellsOf(a, b, cells)) return false;
        const FixedRect& box = cells.box;
        const PathView path{edges_->data(), edges_->size(), p, e, a.p3, LegOf(a), LegOf(b)};
        for (const uint32_t i : apart_) {
            if (!StaysOff<kAtVertex>(i, boxes_[i], path, box, skip)) return false;
        }
        if (!blocked_) return EntriesClear<kAtVertex>(path, box, cells.ys, cells.ye, cells.xs, cells.xe, skip);
        // The positions of the segments skip names, in lanes (see
        // BlocksClear): p's, e's and those of the edges at. p and e are
        // listed (the edges classified, and the edge before one or a
        // counted one); an edge at V whose position does not lead back to
        // it is not listed (nor in the grid), and the path is refused
        // rather than another edge passed over.
        SkippedLanes skipped;
        skipped.count = count + 2;
        skipped.at[0] = Lanes{} + static_cast<int32_t>(p->runAt);
        skipped.at[1] = Lanes{} + static_cast<int32_t>(e->runAt);
        skipped.at[2] = Lanes{} - 1;
        skipped.at[3] = Lanes{} - 1;
        for (size_t k = 0; k < count; ++k) {
            const uint32_t i = at[k]->runAt;
            if (i >= path.listedCount || path.listed[i] != at[k]) return false;
            skipped.at[k + 2] = Lanes{} + static_cast<int32_t>(i);
        }
        return BlocksClear(path, box, cells.ys, cells.ye, cells.xs, cells.xe, skipped);
    }

    // PathClear told from the marks of MarkNoded: p and e are marked, so a
    // segment meeting them meets them only at an end they share with it,
    // where it is an edge of the same vertex ring. On the path, that end is
    // V, and the edges of V's ring and those after them are the edges skip
    // names: with kAtVertex, those of p's ring and the edges after them,
    // e's start being in it (Through); without, p alone at V and e after
    // it (Witness, for a vertex no other edge reaches). The edges at are
    // listed, which PathClear asks of them.
    template <bool kAtVertex>
    bool NodedPair(const ArrangementEdge* p, const ArrangementEdge* e, const ArrangementEdge* const* at, size_t count) const {
        const size_t listed = edges_->size();
        const ArrangementEdge* const* list = edges_->data();
        const uint32_t pAt = p->runAt;
        const uint32_t eAt = e->runAt;
        if (pAt >= listed || eAt >= listed || list[pAt] != p || list[eAt] != e || !noded_[pAt] || !noded_[eAt]) return false;
        if constexpr (kAtVertex) {
            if (e->prev != p && !SameRing(p, e->prev)) return false;
        } else {
            if (e->prev != p || p->next != e || !RingAlone(p)) return false;
        }
        for (size_t k = 0; k < count; ++k) {
            const uint32_t i = at[k]->runAt;
            if (i >= listed || list[i] != at[k]) return false;
        }
        return true;
    }

    // PathClear's look at the path's cells, from row ys to ye and column xs
    // to xe, where the cells hold their segments one by one.
    template <bool kAtVertex, class SkipFn>
    __attribute__((noinline)) bool EntriesClear(const PathView& path, const FixedRect& box, int64_t ys, int64_t ye, int64_t xs,
                                                int64_t xe, const SkipFn& skip) const {
        // A row's cells from column xs to xe hold their segments one after
        // another.
        for (int64_t y = ys; y <= ye; ++y) {
            const size_t row = static_cast<size_t>(y * gridCols_);
            const size_t end = cellStarts_[row + static_cast<size_t>(xe) + 1];
            for (size_t k = cellStarts_[row + static_cast<size_t>(xs)]; k < end; ++k) {
                if (!StaysOff<kAtVertex>(entries_[k].at, entries_[k].box, path, box, skip)) return false;
            }
        }
        return true;
    }

    // PathClear's look at the path's cells, from row ys to ye and column xs
    // to xe, where the cells hold their segments in blocks (blocked_),
    // passing over the segments skipped names. Those are listed edges, and
    // every listed edge holds its position (runAt): a block's positions are
    // compared with theirs four at a time, and the segments left are
    // looked at without reading the edge list to tell them apart.
    __attribute__((noinline)) bool BlocksClear(const PathView& path, const FixedRect& box, int64_t ys, int64_t ye, int64_t xs,
                                               int64_t xe, const SkippedLanes& skipped) const {
        // The boxes of a block's four segments are tested at once: a lane
        // misses where its box lies off the path's on one side.
        const Lanes px0 = Lanes{} + box.x0;
        const Lanes py0 = Lanes{} + box.y0;
        const Lanes px1 = Lanes{} + box.x1;
        const Lanes py1 = Lanes{} + box.y1;
        // A row's cells from column xs to xe hold their blocks one after
        // another.
        const EntryBlock* const blocks = blocks_.data();
        for (int64_t y = ys; y <= ye; ++y) {
            const size_t row = static_cast<size_t>(y * gridCols_);
            const EntryBlock* const end = blocks + cellStarts_[row + static_cast<size_t>(xe) + 1];
            for (const EntryBlock* next = blocks + cellStarts_[row + static_cast<size_t>(xs)]; next != end; ++next) {
                const EntryBlock& block = *next;
                const Lanes miss = (block.x0 > px1) | (px0 > block.x1) | (block.y0 > py1) | (py0 > block.y1);
                unsigned met = ~LaneSigns(miss) & 0xFu;
                if (met == 0) continue;
                Lanes at;
                std::memcpy(&at, block.at, sizeof at);
                Lanes same = (at == skipped.at[0]) | (at == skipped.at[1]) | (at == skipped.at[2]) | (at == skipped.at[3]);
                for (size_t j = 4; j < skipped.count; ++j) same |= at == skipped.at[j];
                for (met &= ~LaneSigns(same); met != 0; met &= met - 1) {
                    const uint32_t i = block.at[std::countr_zero(met)];
                    if (i != kEmptyLane && !StaysOffUnskipped(i, path)) return false;
                }
            }
        }
        return true;
    }

    // The sign bits of v's lanes, lane j's as bit j.
    static unsigned LaneSigns(const Lanes& v) {
#if defined(__SSE2__)
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<const __m128i&>(v))));
#else
        return static_cast<unsigned>((v[0] < 0) | ((v[1] < 0) << 1) | ((v[2] < 0) << 2) | ((v[3] < 0) << 3));
#endif
    }

    // v's lanes turned by r: lane k holds v's lane k + r, modulo 4.
    template <int r>
    static Lanes Rotated(const Lanes& v) {
        if constexpr (r == 0) {
            return v;
        } else {
            return __builtin_shufflevector(v, v, r, (r + 1) % 4, (r + 2) % 4, (r + 3) % 4);
        }
    }

    static constexpr int64_t kMostSegmentCells = 64;
    static constexpr int64_t kLineCellsPerSegment = 4;
    // A cell's blocks leave up to three lanes empty, and there are no more
    // cells than segments (kCellsPerSegment): the lanes, counted in 32
    // bits, come to kMostSegmentCells + kLineCellsPerSegment + 3 for each
    // segment at most.
    static constexpr size_t kMostGridSegments = UINT32_MAX / (kMostSegmentCells + kLineCellsPerSegment + 3);
    static constexpr int64_t kCellsPerSegment = 1;
    static constexpr size_t kWitnessEdges = 128;

    static constexpr size_t kFewSuspects = 8;
    // A path checked itself costs some ten times what marking the cells of
    // a suspect does: below one path through a lone vertex for each
    // kLonePathsPerSuspect suspects, the first grid is not made.
    static constexpr size_t kLonePathsPerSuspect = 8;
    static constexpr size_t kSampledEdges = 64;
    static constexpr int64_t kMostCells = int64_t{1} << 22;
    static constexpr int64_t kMostQueryCells = 16;
    // Below this many segments to a cell, a block's four lanes are mostly
    // empty ones, and the cells are read one segment at a time.
    static constexpr uint64_t kBlockedCell = 12;
    // Until built, no chain holds: where the index was made from a copy of
    // the loops, its segments were not checked against the edges.
    bool refused_ = true;
    const std::vector<ArrangementEdge*>* edges_ = nullptr;
    std::vector<CubicSegment> others_;
    // The second grid, made when first wanted.
    mutable bool segmentsMade_ = false;
    mutable size_t witnessAsked_ = 0;
    mutable int segmentShift_ = 1;
    mutable bool narrow_ = false;
    mutable int64_t gridX0_ = 0;
    mutable int64_t gridY0_ = 0;
    mutable int64_t gridCols_ = 0;
    mutable int64_t gridRows_ = 0;
    mutable std::vector<uint32_t> cellStarts_;
    // Four segments of a cell, their boxes' sides lane by lane (lane j's
    // box is x0[j], y0[j], x1[j], y1[j]) and their positions. An empty
    // lane's box, from the greatest x and y to the least, meets a path's
    // only where that box covers every coordinate: it is marked kEmptyLane.
    static constexpr uint32_t kEmptyLane = UINT32_MAX;
    struct EntryBlock {
        Lanes x0;
        Lanes y0;
        Lanes x1;
        Lanes y1;
        uint32_t at[4];
    };
    static constexpr EntryBlock kEmptyBlock{Lanes{} + INT32_MAX, Lanes{} + INT32_MAX, Lanes{} + INT32_MIN, Lanes{} + INT32_MIN,
                                            {kEmptyLane, kEmptyLane, kEmptyLane, kEmptyLane}};
    mutable std::vector<EntryBlock> blocks_;
    mutable bool blocked_ = false;
    // Where the cells hold blocks: by position, whether a segment meets the
    // others only at vertices (MarkNoded).
    mutable std::vector<uint8_t> noded_;
    // While MarkNoded runs: the numbers of the rings at each segment's ends
    // (see MarkRings).
    mutable std::vector<RingEnds> rings_;
    // A segment in a cell, with its box: the boxes of a cell's segments
    // are read one after another.
    struct CellEntry {
        FixedRect box;
        uint32_t at;
    };
    mutable std::vector<CellEntry> entries_;
    mutable std::vector<FixedRect> boxes_;
    mutable std::vector<uint32_t> apart_;
    std::vector<FixedRect> suspects_;
    FixedRect all_{};
    // Whether NearSuspects checks every path near all_ itself, the first
    // grid not made.
    bool witnessNear_ = false;
    // The first grid: a bit for each cell of all_, row by row.
    std::vector<uint64_t> cells_;
    int shift_ = 1;
    int64_t cx0_ = 0;
    int64_t cy0_ = 0;
    int64_t cols_ = 0;
    int64_t rows_ = 0;
};

// Appends segments to ph's current contour: in one run (PHandleCurveToRun)
// or, with the shortcuts off, one PHandleCurveTo at a time, which stores the
// same nodes.
void StoreSegments(PHandle* ph, const std::vector<CubicSegment>& segments) {
    if (TheResolveShortcutState().enabled) {
        PHandleCurveToRun(ph, segments.data(), segments.size());
        return;
    }
    for (const CubicSegment& s : segments) PHandleCurveTo(ph, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p3.x, s.p3.y);
}

// The closed contours of the arrangement's loops, each from its first edge.
PHandle* ArrangementToPHandle(const ListedEdges& edges) {
    PHandle* src = PHandleNew();
    std::vector<CubicSegment> segments;
    for (size_t l = 0; l < edges.Loops(); ++l) {
        const ArrangementEdge* first = *edges.Begin(l);
        PHandleMoveTo(src, first->seg.p0.x, first->seg.p0.y);
        segments.clear();
        for (auto it = edges.Begin(l); it != edges.End(l); ++it) segments.push_back((*it)->seg);
        StoreSegments(src, segments);
    }
    return src;
}

// PHandleCurveToSegments under the current clean-up switch, the straight
// segments (most edges) answered in line.
inline int StoredForm(const CubicSegment& s, const FixedPoint& head, CubicSegment out[2]) {
    return PHandleStoredForm(s, head, PathState().cleanupEnabled, out);
}

// The winding index of ArrangementToPHandle's copy, made without the copy:
// each edge is taken as the copy's append stores it (rewritten, dropped, or
// split in two; see PHandleCurveToSegments), the copy's contours being the
// loops newest first, each bounded by its first point and its stored
// segments' control points and ends. False (index untouched) where a loop
// would keep no segment: the copy's next contour would then take its place.
// An edge the index does not hold as it stands, a straight segment from the
// edge's start to its end, is marked ChainGuard::kNotStored and its stored
// segments go to others; the boxes of those, of the edges the split
// reshaped and of long ones go to suspects (see ChainGuard), and the
// reshaped edges are counted.
bool IndexListedEdges(const ListedEdges& edges, std::unique_ptr<WindingIndex>& index, std::vector<FixedRect>& suspects,
                      std::vector<CubicSegment>& others, size_t& reshaped) {
    // Each edge is stored as at most two segments; room that stays unused
    // is never touched. The segments go straight into the index, which
    // copying them through an array of their own cost as much again.
    WindingIndex built(2 * edges.all.size(), edges.Loops());
    for (size_t l = edges.Loops(); l-- > 0;) {
        bool kept = false;
        const FixedPoint head = (*edges.Begin(l))->seg.p0;
        FixedPoint at = head;
        FixedRect box{head.x, head.y, head.x, head.y};
        for (auto it = edges.Begin(l); it != edges.End(l); ++it) {
            const CubicSegment& seg = (*it)->seg;
            CubicSegment stored[2];
            const int count = StoredForm(CubicSegment{at, seg.c1, seg.c2, seg.p3}, head, stored);
            const bool asItStands = count == 1 && PointsEqual(stored[0].p0, seg.p0) && PointsEqual(stored[0].p3, seg.p3) &&
                                    ChainGuard::StraightForm(stored[0]);
            if (!asItStands) (*it)->flags |= ChainGuard::kNotStored;
            if ((*it)->flags & kReshaped) ++reshaped;
            for (int k = 0; k < count; ++k) {
                // A straight form's control points are its end.
                const bool curved = !ChainGuard::StraightForm(stored[k]);
                if (curved) {
                    FixedRectExtend(box, stored[k].c1);
                    FixedRectExtend(box, stored[k].c2);
                }
                FixedRectExtend(box, stored[k].p3);
                built.AddSegment(stored[k]);
                if (!asItStands) others.push_back(stored[k]);
                if (curved) suspects.push_back(Widened(SegmentHullBox(stored[k]), kBooleanTol));
                else if (ChainGuard::Long(stored[k])) suspects.push_back(Widened(SegmentHullBox(stored[k]), ChainGuard::LongMargin(stored[k])));
                else if (!asItStands || ((*it)->flags & kReshaped)) suspects.push_back(SegmentHullBox(stored[k]));
            }
            if (count > 0) {
                at = stored[count - 1].p3;
                kept = true;
            }
        }
        if (!kept) return false;
        built.CloseContour(box);
    }
    index = std::make_unique<WindingIndex>(std::move(built));
    return true;
}

struct Engine {
    int mode = 0;
    int touchRule = 0;
    PHandle* source = nullptr;
    std::unique_ptr<WindingIndex> sourceIndex;  // answers the many winding queries on source
    PHandle* result = nullptr;
    int32_t groupCounter = 0;
    // The holes Group found, in address order (IsHole).
    std::vector<const PContour*> holes;
    // Answers may be taken over where they are the same (ResolveLoneLoop,
    // Separates); off only to compare with the general path.
    bool shortcuts = true;
    // No loop crosses itself: edges meet only at vertices.
    bool shareChains = false;
    // Where a straight edge takes over the count of the one before it.
    ChainGuard chainGuard;
    ListedEdges edges;

    int16_t SourceWinding(const FixedPoint& p) const { return sourceIndex->Winding(p.x, p.y); }

    bool Filled(const FixedPoint& p) const { return FillMode(SourceWinding(p), mode); }

    // 1: the edge separates filled from unfilled area there; 0: it does not;
    // -1: the sides cannot be told apart.
    int SideTest(const ArrangementEdge* e, Fixed t, Fixed distance) const {
        FixedPoint a;
        FixedPoint b;
        if (!SegmentSidePoints(e->seg, t, distance, a, b)) return -1;
        return Filled(a) != Filled(b) ? 1 : 0;
    }

    // A segment as the winding count sees it: straight in either form, the
    // line form (SegmentIsLineForm) or one SegmentToLineForm turns into it
    // (both control points at one end), told without the copy, each point
    // compared as one 64-bit word.
    static bool Straight(const CubicSegment& s) {
        return (PointsEqual(s.c2, s.p3) && (PointsEqual(s.c1, s.p0) || PointsEqual(s.c1, s.c2))) ||
               (PointsEqual(s.c1, s.c2) && PointsEqual(s.c1, s.p0));
    }

    // A probe just beside the edge (half a tolerance out) that finds the
    // sides different keeps it. On a straight edge, whose winding count is
    // exact, one that finds them alike while their windings differ has seen
    // the edge between them, and the edge is dropped: a probe farther out
    // can cross a neighbouring edge that leaves the same vertex at a small
    // angle and report the winding beyond it. Otherwise (the same winding on
    // both sides: near a curve the probe may fall within the error of the
    // winding count) one a tolerance out decides, clear of that error. Only
    // where neither can tell the sides apart is a probe 10 tolerances out
    // asked. That far probe can land beyond a
    // neighbouring edge and report a separation the edge does not make, and
    // a kept edge that separates nothing leaves the trace at a dead end.
    // The last straight edge whose sides were counted exactly, and its
    // answer.
    struct CountedEdge {
        const ArrangementEdge* edge = nullptr;
        bool separates = false;
        // The windings on its right and on its left.
        int16_t right = 0;
        int16_t left = 0;
    };

    // Whether the winding count tells a straight segment's sides exactly:
    // it spans 2 raw units or more along its longer extent.
    static bool CountedExactly(const CubicSegment& s) {
        return std::max(std::llabs(int64_t{s.p3.x} - s.p0.x), std::llabs(int64_t{s.p3.y} - s.p0.y)) >= 2;
    }

    // Edge flags of the engine's own, beside kSide1, kSide2 and kRemoved:
    // the edge's sides were counted exactly from its start to its end while
    // it was classified (WindingIndex::StraightSides answered, or the count
    // of the edge before it carried over, see ChainGuard), and whether
    // the faces on its right and on its left are filled. The contours
    // traced along it take those answers over (see StoredSides).
    static constexpr uint8_t kCounted = 8;
    static constexpr uint8_t kFilledRight = 16;
    static constexpr uint8_t kFilledLeft = 32;

    // The windings beside e where it continues the last edge counted
    // through a vertex other edges reach, nothing else lies between the two
    // counts, and the edges at the vertex tell how the windings change
    // (see ChainGuard::Through).
    __attribute__((noinline)) bool CountThrough(const ArrangementEdge* e, const CountedEdge& last, int16_t& right, int16_t& left) const {
        int dRight = 0;
        int dLeft = 0;
        if (!chainGuard.Through(e->prev, e, dRight, dLeft)) return false;
        right = static_cast<int16_t>(last.right + dRight);
        left = static_cast<int16_t>(last.left + dLeft);
        return true;
    }

    // straight: Straight(e->seg).
    bool Separates(ArrangementEdge* e, CountedEdge& last, bool straight) const {
        // A straight edge's sides are counted exactly, however thin the
        // faces beside it: probes at any distance can land beyond a
        // neighbouring edge (vertices within a tolerance of one another
        // leave slivers thinner than that).
        if (straight && shareChains && last.edge == e->prev && RingAlone(e->prev) && CountedExactly(e->seg) &&
            chainGuard.Holds(e->prev, e)) {
            return CarriedOver(e, last);
        }
        return SeparatesCounted(e, last, straight);
    }

    // The edge continues the last one counted through a vertex no other
    // edge reaches, and nothing lies between the two counts (see
    // ChainGuard): the same faces lie on its two sides, and its exact count
    // is the same.
    static bool CarriedOver(ArrangementEdge* e, CountedEdge& last) {
        e->flags |= last.edge->flags & (kCounted | kFilledRight | kFilledLeft);
        last.edge = e;
        return last.separates;
    }

    // The windings beside e where its start is reached by an edge of
    // another loop, or of its own classified earlier, whose sides were
    // counted for itself: the count of the first such edge that Through
    // carries to e. A loop's first edge, which no count of its own loop
    // comes before, mostly starts at a crossing of loops classified before
    // it. An edge counted whose start other edges reach was counted for
    // itself: a count carries over (CarriedOver) only through a vertex no
    // other edge reaches.
    __attribute__((noinline)) bool CountThroughRing(const ArrangementEdge* e, int16_t& right, int16_t& left) const {
        const ArrangementEdge* p = e->prev;
        for (const ArrangementEdge* m = p->vertexRing; m != p; m = m->vertexRing) {
            if (!(m->flags & kCounted) || RingAlone(m->prev)) continue;
            int dRight = 0;
            int dLeft = 0;
            if (!chainGuard.Through(m, e, dRight, dLeft)) continue;
            right = static_cast<int16_t>(m->counted.right + dRight);
            left = static_cast<int16_t>(m->counted.left + dLeft);
            return true;
        }
        return false;
    }

    // Separates where the count of the edge before does not carry over.
    bool SeparatesCounted(ArrangementEdge* e, CountedEdge& last, bool straight) const {
        int16_t right = 0;
        int16_t left = 0;
        const bool through = straight && shareChains && !RingAlone(e->prev) && CountedExactly(e->seg);
        if ((through && (last.edge == e->prev ? CountThrough(e, last, right, left) : CountThroughRing(e, right, left))) ||
            (straight && sourceIndex->StraightSides(e->seg.p0, e->seg.p3, right, left))) {
            const bool filledRight = FillMode(right, mode);
            const bool filledLeft = FillMode(left, mode);
            e->flags |= kCounted | (filledRight ? kFilledRight : 0) | (filledLeft ? kFilledLeft : 0);
            e->counted.right = right;
            e->counted.left = left;
            last.edge = e;
            last.separates = filledRight != filledLeft;
            last.right = right;
            last.left = left;
            return last.separates;
        }
        FixedPoint nearA;
        FixedPoint nearB;
        const bool nearOk = SegmentSidePoints(e->seg, 21845, kBooleanTol / 2, nearA, nearB);
        const int16_t windingA = nearOk ? SourceWinding(nearA) : 0;
        const int16_t windingB = nearOk ? SourceWinding(nearB) : 0;
        const int first = !nearOk ? -1 : (FillMode(windingA, mode) != FillMode(windingB, mode) ? 1 : 0);
        if (first == 1) return true;
        if (first == 0 && windingA != windingB && SegmentIsLineForm(e->seg)) return false;
        const int second = SideTest(e, 0x8000, kBooleanTol);
        if (second != -1) return second == 1;
        if (first == 0) return false;
        return SideTest(e, 0x8000, 10 * kBooleanTol) != 0;
    }

    // Without shared chains no count carries from one edge to the next:
    // Classify asks the index for the sides of every straight edge it looks
    // at (those of the loops other edges meet), about one query an edge,
    // and the index is told how many along each axis so that it lists its
    // strips for them at once rather than finding out as they come.
    void ExpectSideQueries() const {
        int64_t counts[2] = {0, 0};
        for (size_t l = 0; l < edges.Loops(); ++l) {
            bool met = false;
            int64_t loopCounts[2] = {0, 0};
            for (auto it = edges.Begin(l); it != edges.End(l); ++it) {
                const ArrangementEdge* e = *it;
                met |= !RingAlone(e);
                if (Removed(e) || !Straight(e->seg) || !CountedExactly(e->seg)) continue;
                ++loopCounts[WindingIndex::SidesAlongY(e->seg.p0, e->seg.p3) ? 1 : 0];
            }
            if (!met) continue;
            counts[0] += loopCounts[0];
            counts[1] += loopCounts[1];
        }
        sourceIndex->ExpectSideQueries(counts[1], counts[0]);
    }

    void Classify() {
        // The kept edges next to a removed one: only those can be dead ends.
        std::vector<ArrangementEdge*> nearRemoved;
        std::vector<size_t> touching;
        for (size_t l = 0; l < edges.Loops(); ++l) {
            PathPollAbort();
            if (std::all_of(edges.Begin(l), edges.End(l), [](const ArrangementEdge* e) { return RingAlone(e); })) continue;
            touching.push_back(l);
            ClassifyLoop(edges.Begin(l), edges.End(l));
        }
        for (size_t l : touching) {
            for (auto it = edges.Begin(l); it != edges.End(l); ++it) {
                ArrangementEdge* e = *it;
                if (!Removed(e)) continue;
                ArrangementEdge* p = e->prev;
                ArrangementEdge* n = e->next;
                const bool keptP = !Removed(p);
                const bool keptN = !Removed(n);
                if ((keptP && RingAlone(p)) || (keptN && RingAlone(e))) {
                    e->flags &= ~kRemoved;
                    if (!keptP || !keptN) nearRemoved.push_back(e);
                    continue;
                }
                // Edges are only put back from here on: an edge kept now
                // stays kept, and one put back later is listed then.
                if (keptP) nearRemoved.push_back(p);
                if (keptN) nearRemoved.push_back(n);
            }
        }
        if (!shortcuts) {
            // Every kept edge is looked at, to compare.
            nearRemoved.clear();
            for (size_t l : touching) {
                std::copy_if(edges.Begin(l), edges.End(l), std::back_inserter(nearRemoved), [](const ArrangementEdge* e) { return !Removed(e); });
            }
        }
        RemoveDeadEnds(std::move(nearRemoved));
    }

    // Classifies the edges of one loop (those not removed already), in list
    // order, removing those that separate nothing and, beside each edge
    // kept, those that coincide with it.
    //
    // Along a run of straight edges each meeting the next alone, the count
    // of the first carries over from edge to edge (Separates); what the
    // guard reads of each edge is worked out once, for the path to it and
    // the path from it, and the carry is told here without going through
    // Separates where both edges are plain (see ChainGuard::Link).
    void ClassifyLoop(ArrangementEdge* const* begin, ArrangementEdge* const* end) {
        CountedEdge last;
        // The link of last.edge where it is the edge before this one, plain,
        // and its end is reached by no other edge: the carry needs nothing
        // more of it.
        bool chainFrom = false;
        ChainGuard::Link from;
        const bool share = shareChains;
        const ChainGuard::Plain view = chainGuard.PlainView();
        for (auto it = begin; it != end; ++it) {
            ArrangementEdge* e = *it;
            if (Removed(e)) {
                chainFrom = false;
                continue;
            }
            const CubicSegment& s = e->seg;
            const bool straight = Straight(s);
            // The link is worked out only where a carry may use it: to this
            // edge, or from it (it was counted, and it ends alone).
            ChainGuard::Link link;
            bool separates;
            if (chainFrom && straight && CountedExactly(s) && (link = ChainGuard::LinkOf(e)).plain) {
                separates = chainGuard.HoldsPlain(last.edge, e, from, link, view) ? CarriedOver(e, last) : SeparatesCounted(e, last, true);
            } else {
                separates = Separates(e, last, straight);
                if (share && last.edge == e && RingAlone(e) && CountedExactly(s)) link = ChainGuard::LinkOf(e);
            }
            chainFrom = link.plain && last.edge == e && RingAlone(e);
            from = link;
            if (!separates) {
                e->flags |= kRemoved;
                continue;
            }
            ArrangementEdge* m = e->vertexRing;
            while (m != e) {
                if (!Removed(m) && Coincide(e, m)) m->flags |= kRemoved;
                ArrangementEdge* f = m->next;
                if (f != e && !Removed(f) && Coincide(e, f)) f->flags |= kRemoved;
                m = m->vertexRing;
            }
            ArrangementEdge* following = e->next;
            if (following != e && !Removed(following) && Coincide(e, following)) {
                following->flags |= kRemoved;
                if (RingAlone(e)) e->flags |= kRemoved;
            }
        }
    }

    // The kept edges at the vertex where e ends (or, with atStart, where it
    // starts), e counted in: those ending there and those starting there.
    static int KeptAt(ArrangementEdge* e, bool atStart) {
        ArrangementEdge* ringEdge = atStart ? e->prev : e;
        int count = 0;
        ArrangementEdge* m = ringEdge;
        do {
            if (!Removed(m)) ++count;
            if (!Removed(m->next)) ++count;
            m = m->vertexRing;
        } while (m != ringEdge);
        return count;
    }

    // A kept edge with no other kept edge at one of its ends bounds no face:
    // a boundary runs on through every vertex it reaches. Such dead ends
    // come from edges judged coincident (one of two nearly equal curves kept
    // beside the thin crescent between them) and left the trace walking
    // into them and stopping there, the edge unused; they are removed, and
    // so, in turn, are the edges their removal leaves dangling.
    //
    // pending: every kept edge that may be a dead end. A kept edge whose
    // neighbours in its loop are kept has another kept edge at each end,
    // so the kept edges next to a removed one are enough; the edges left
    // are the same whichever order they are looked at in.
    static void RemoveDeadEnds(std::vector<ArrangementEdge*>&& pending) {
        while (!pending.empty()) {
            ArrangementEdge* e = pending.back();
            pending.pop_back();
            if (Removed(e) || (KeptAt(e, false) > 1 && KeptAt(e, true) > 1)) continue;
            e->flags |= kRemoved;
            for (ArrangementEdge* ringEdge : {e, e->prev}) {
                ArrangementEdge* m = ringEdge;
                do {
                    if (!Removed(m)) pending.push_back(m);
                    if (!Removed(m->next)) pending.push_back(m->next);
                    m = m->vertexRing;
                } while (m != ringEdge);
            }
        }
    }

    // Whether appending s at the point `from` stores it as it stands: s is
    // straight (in the stored or the line form) and starts at `from`, and
    // its end lies a tolerance or more from its start along x or y, so the
    // clean-up keeps it whether on or off. It then becomes one node whose
    // anchor and control points are its end, and a contour of such segments
    // has their ends for anchors, each segment long enough to be counted
    // exactly (CountedExactly).
    static bool StoredAsItStands(const CubicSegment& s, const FixedPoint& from) {
        const auto far = [](int64_t d) { return d >= kPathTolerance || d <= -kPathTolerance; };
        return PointsEqual(s.p0, from) && PointsEqual(s.c2, s.p3) && (PointsEqual(s.c1, s.p3) || PointsEqual(s.c1, s.p0)) &&
               (far(int64_t{s.p3.x} - s.p0.x) || far(int64_t{s.p3.y} - s.p0.y));
    }

    struct Continuation {
        ArrangementEdge* edge = nullptr;
        bool forward = true;
        bool single = true;
    };

    static CubicSegment Arriving(const ArrangementEdge* e, bool forward) {
        return forward ? e->seg : SegmentReversed(e->seg);
    }

    // What ChooseTurn's first pass reads at one vertex: the shortest of the
    // kept edges there (SegmentApproxLength, the same either way along an
    // edge), and the point near the vertex on each of them at the first
    // pass's distance, which follows from that length. Every walk through
    // the vertex meets the same kept edges there, arriving along one and
    // choosing among the others, so these are the same for each.
    struct TurnFirstPass {
        int64_t shortest = 0;
        // nears[k]: the point near the vertex on the leaving segment
        // leaving[k] of ChooseTurn (counted back from its start), and on
        // the incoming segment (counted back from its end) at the end.
        const FixedPoint* nears = nullptr;
    };

    // The first pass's distance from the vertex, doubled on each pass after.
    static int64_t FirstTurnDistance(int64_t shortest) {
        return std::min<int64_t>(std::max<int64_t>(shortest / 10, 4 * kBooleanTol) * 2, INT32_MAX);
    }

    // The segment of candidate c leaving the vertex, and the same segment
    // arriving at it (counted back from its end).
    static CubicSegment Leaving(const Continuation& c) { return c.forward ? c.edge->seg : SegmentReversed(c.edge->seg); }
    static CubicSegment ArrivingBack(const Continuation& c) { return c.forward ? SegmentReversed(c.edge->seg) : c.edge->seg; }

    // Which of the candidates (each leaving the vertex where incoming ends)
    // the walk turns to; -1 when none can be told. Their segments are made
    // only on a pass that is not given (see TurnFirstPass).
    static int ChooseTurn(const CubicSegment& incoming, const std::vector<Continuation>& leaving, bool turnSide,
                          const TurnFirstPass* first = nullptr) {
        int64_t shortest = 0;
        if (first) {
            shortest = first->shortest;
        } else {
            shortest = SegmentApproxLength(incoming);
            for (const Continuation& c : leaving) shortest = std::min<int64_t>(shortest, SegmentApproxLength(Leaving(c)));
        }
        int64_t dist = std::max<int64_t>(shortest / 10, 4 * kBooleanTol);
        const FixedPoint v = incoming.p3;
        int best = -1;
        for (int pass = 0; pass < 8; ++pass) {
            dist = std::min<int64_t>(dist * 2, INT32_MAX);
            const bool given = first && pass == 0;
            const FixedPoint pin = given ? first->nears[leaving.size()] : PointNearEnd(incoming, static_cast<int32_t>(dist));
            const double dx = static_cast<double>(v.x) - pin.x;
            const double dy = static_cast<double>(v.y) - pin.y;
            bool ambiguous = false;
            best = -1;
            int bestClass = 0;
            double bx = 0;
            double by = 0;
            for (size_t i = 0; i < leaving.size(); ++i) {
                const FixedPoint pc =
                    given ? first->nears[i] : PointNearEnd(ArrivingBack(leaving[i]), static_cast<int32_t>(dist));
                const double cx = static_cast<double>(pc.x) - v.x;
                const double cy = static_cast<double>(pc.y) - v.y;
                const int g = CrossSign(dx, dy, cx, cy);
                const int h = CrossSign(dy, -dx, cx, cy);
                if (g == 0 && h == 1) ambiguous = true;
                const int cls = h == 1 ? 2 * g : g;
                bool take = best < 0;
                if (!take) {
                    if (cls != bestClass) {
                        take = turnSide ? cls < bestClass : cls > bestClass;
                    } else {
                        const int s = CrossSign(bx, by, cx, cy);
                        if (s == 0) ambiguous = true;
                        take = turnSide ? s != 1 : s == 1;
                    }
                }
                if (take) {
                    best = static_cast<int>(i);
                    bestClass = cls;
                    bx = cx;
                    by = cy;
                }
            }
            if (!ambiguous) break;
        }
        return best;
    }

    // The first-pass values of the vertices where the trace had a choice,
    // worked out at the first walk through each (see TurnFirstPass): the
    // vertex's entry (by the lowest address in its ring of edges) gives the
    // shortest kept edge and where its points begin in turnNears, one for
    // each kept edge end there, by edge and direction leaving the vertex.
    struct TurnVertex {
        int64_t shortest = 0;
        size_t from = 0;
        size_t count = 0;
    };
    struct TurnNear {
        const ArrangementEdge* edge = nullptr;
        bool forward = true;
        FixedPoint near{};
    };
    std::unordered_map<const ArrangementEdge*, TurnVertex> turnVertices;
    std::vector<TurnNear> turnNears;
    // Scratch of NextEdgeAt: the points of the current choice.
    std::vector<FixedPoint> turnPoints;

    // The first pass's values at the vertex of the ring with the lowest
    // address key, where the walk arrived along edge (forward or not) and
    // has the candidates and their leaving segments; false when a
    // candidate is missing from the vertex's entry.
    bool FirstPassAt(const ArrangementEdge* key, const ArrangementEdge* edge, bool forward, TurnFirstPass& first) {
        auto [it, fresh] = turnVertices.try_emplace(key);
        TurnVertex& at = it->second;
        if (fresh) {
            // The kept edge ends here: the candidates and, leaving the
            // other way, the edge arrived along.
            at.from = turnNears.size();
            at.shortest = SegmentApproxLength(edge->seg);
            for (const Continuation& c : candidates) at.shortest = std::min<int64_t>(at.shortest, SegmentApproxLength(c.edge->seg));
            const int32_t dist = static_cast<int32_t>(FirstTurnDistance(at.shortest));
            for (const Continuation& c : candidates) {
                turnNears.push_back(TurnNear{c.edge, c.forward, PointNearEnd(c.forward ? SegmentReversed(c.edge->seg) : c.edge->seg, dist)});
            }
            turnNears.push_back(TurnNear{edge, !forward, PointNearEnd(Arriving(edge, forward), dist)});
            at.count = turnNears.size() - at.from;
        }
        turnPoints.clear();
        const TurnNear* const begin = turnNears.data() + at.from;
        const TurnNear* const end = begin + at.count;
        const auto find = [&](const ArrangementEdge* e, bool fwd) {
            const TurnNear* n = std::find_if(begin, end, [&](const TurnNear& t) { return t.edge == e && t.forward == fwd; });
            if (n == end) return false;
            turnPoints.push_back(n->near);
            return true;
        };
        for (const Continuation& c : candidates) {
            if (!find(c.edge, c.forward)) return false;
        }
        if (!find(edge, !forward)) return false;
        first.shortest = at.shortest;
        first.nears = turnPoints.data();
        return true;
    }

    // Scratch of NextEdgeAt, kept from step to step of the trace.
    std::vector<Continuation> candidates;

    Continuation NextEdgeAt(bool turnSide, bool forward, ArrangementEdge* edge) {
        if (Removed(edge)) return Continuation{forward ? edge->next : edge->prev, forward, true};
        ArrangementEdge* ringEdge = forward ? edge : edge->prev;
        if (RingAlone(ringEdge)) {
            // No other edge reaches the vertex: the loop runs on through it,
            // the one candidate the ring below would find (or none when that
            // edge is removed).
            ArrangementEdge* on = forward ? edge->next : edge->prev;
            if (Removed(on) || on == edge) return Continuation{nullptr, true, true};
            return Continuation{on, forward, true};
        }
        candidates.clear();
        auto add = [&](ArrangementEdge* e, bool fwd) {
            if (Removed(e) || e == edge) return;
            for (const Continuation& c : candidates) {
                if (c.edge == e && c.forward == fwd) return;
            }
            candidates.push_back(Continuation{e, fwd, true});
        };
        ArrangementEdge* m = ringEdge;
        const ArrangementEdge* key = m;
        do {
            add(m, false);
            add(m->next, true);
            key = std::min(key, static_cast<const ArrangementEdge*>(m), std::less<>());
            m = m->vertexRing;
        } while (m != ringEdge);
        if (candidates.empty()) return Continuation{nullptr, true, true};
        if (candidates.size() == 1) return candidates[0];
        TurnFirstPass first;
        const bool known = shortcuts && FirstPassAt(key, edge, forward, first);
        const int pick = ChooseTurn(Arriving(edge, forward), candidates, turnSide, known ? &first : nullptr);
        if (pick < 0) return Continuation{nullptr, true, false};
        Continuation chosen = candidates[static_cast<size_t>(pick)];
        chosen.single = false;
        return chosen;
    }

    // One traced contour: the face it bounds lies on its left (turn side 1)
    // or on its right, and a walk that never had a choice of continuation
    // runs round a whole loop that touches nothing (it bounds the faces on
    // both its sides at once).
    struct TracedWalk {
        PContour* contour = nullptr;
        bool faceOnLeft = false;
        bool simple = true;
        // The contour was turned round after the walk (SelectAndOrient).
        bool reversed = false;
        // The edges it ran along, in order: [edgeFrom, edgeEnd) of walkEdges.
        size_t edgeFrom = 0;
        size_t edgeEnd = 0;
        // The filled point next to the contour that its side probes found
        // when it was selected (ProbeFilledSide), before any turn round.
        FixedPoint inside{};
        bool haveInside = false;
    };
    std::vector<TracedWalk> walks;
    // The edges of all walks, one after another (one array rather than one
    // per walk: a trace makes thousands of walks).
    std::vector<ArrangementEdge*> walkEdges;

    std::span<ArrangementEdge* const> EdgesOf(const TracedWalk& walk) const {
        return {walkEdges.data() + walk.edgeFrom, walk.edgeEnd - walk.edgeFrom};
    }
    // Scratch of Walk: the segments of the contour being traced.
    std::vector<CubicSegment> walkSegments;

    // The contour is stored once the walk ends (PHandleCurveToRun): finding
    // the way reads only the arrangement, so its nodes take the same pool
    // blocks in the same order as when each was appended at its step.
    void Walk(ArrangementEdge* start, bool turnSide, uint8_t flagForward, uint8_t flagBackward, bool singleRule) {
        start->flags |= flagForward;
        PHandleMoveTo(result, start->seg.p0.x, start->seg.p0.y);
        walkSegments.clear();
        walkSegments.push_back(start->seg);
        TracedWalk walk;
        walk.contour = result->contours;
        walk.faceOnLeft = turnSide;
        walk.edgeFrom = walkEdges.size();
        walkEdges.push_back(start);
        ArrangementEdge* cur = start;
        bool forward = true;
        int32_t steps = 0;
        for (;;) {
            const Continuation next = NextEdgeAt(turnSide, forward, cur);
            if (!next.single) walk.simple = false;
            if (singleRule && next.single) cur->flags |= kSide1 | kSide2;
            if (!next.edge || Removed(next.edge)) break;
            if (next.edge == start || Coincide(next.edge, start)) break;
            if (++steps > PathState().liveEdges) PHandleRaise(err::kRunaway);
            const CubicSegment& s = next.edge->seg;
            if (next.forward) {
                walkSegments.push_back(s);
                next.edge->flags |= flagForward;
            } else {
                walkSegments.push_back(CubicSegment{s.p3, s.c2, s.c1, s.p0});
                next.edge->flags |= flagBackward;
            }
            walkEdges.push_back(next.edge);
            cur = next.edge;
            forward = next.forward;
        }
        StoreSegments(result, walkSegments);
        walk.edgeEnd = walkEdges.size();
        walks.push_back(walk);
    }

    // A whole arrangement that is one loop touching nothing after its own
    // crossings were split (selfCrossings on) bounds one face, and under the
    // nonzero and even-odd rules that face is filled and the outside is not.
    // The general path traces the loop into one contour from its first edge,
    // and when every segment is straight and long enough to be counted
    // exactly (2 raw units along its longer extent), every side count finds
    // the filled area on the same side: the side the contour's signed area
    // gives. The contour is then turned to have it on its right and becomes
    // the single outer contour of group 1. This answers such a loop without
    // indexing the windings of the whole input and probing every segment;
    // anything else (curves, short segments, an open or flat contour, a
    // direction the winding count would not call positive) returns false
    // with nothing changed, and the general path runs.
    bool ResolveLoneLoop(ArrangementRoot* root) {
        ArrangementLoop* loop = nullptr;
        bool several = false;
        ForEachLoop(root, [&](ArrangementLoop* l) {
            if (!l->first) return;
            several = several || loop != nullptr;
            loop = l;
        });
        if (!loop || several || (mode != kFillNonZero && mode != kFillEvenOdd)) return false;
        ArrangementEdge* start = loop->first;
        // One pass over the loop checks that it touches nothing (up to the
        // first edge that does), gathers its segments, and, while every
        // segment is stored as it stands, adds up the area the stored
        // anchors will enclose.
        bool asWalked = true;
        __int128 edgeArea = 0;
        walkSegments.clear();
        walkSegments.reserve(static_cast<size_t>(std::max(PathState().liveEdges, 0)));
        FixedPoint at = start->seg.p0;
        const ArrangementEdge* e = start;
        do {
            if (Removed(e) || !RingAlone(e) || (e != start && Coincide(e, start))) return false;
            const CubicSegment& s = e->seg;
            walkSegments.push_back(s);
            asWalked = asWalked && StoredAsItStands(s, at);
            at = s.p3;
            edgeArea += static_cast<__int128>(int64_t{s.p0.y} * s.p3.x) - static_cast<__int128>(int64_t{s.p0.x} * s.p3.y);
            e = e->next;
        } while (e != start);
        PathPollAbort();
        PHandle* traced = PHandleNew();
        PHandleMoveTo(traced, start->seg.p0.x, start->seg.p0.y);
        StoreSegments(traced, walkSegments);
        PContour* c = traced->contours;
        bool exact = c && !c->next && ContourIsClosed(c);
        // Twice the signed area of the polygon through the anchors, exactly:
        // positive when the filled area lies on the right of travel. Stored
        // as they stand, the anchors are the segments' ends, every segment
        // straight and long enough to be counted exactly.
        __int128 area = asWalked ? edgeArea : 0;
        for (const PNode* prev = exact && !asWalked ? c->head : nullptr; prev && prev->next && exact; prev = prev->next) {
            const PNode* node = prev->next;
            const CubicSegment s{prev->anchor, node->c1, node->c2, node->anchor};
            const int64_t dx = int64_t{s.p3.x} - s.p0.x;
            const int64_t dy = int64_t{s.p3.y} - s.p0.y;
            exact = Straight(s) && std::max(std::llabs(dx), std::llabs(dy)) >= 2;
            area += static_cast<__int128>(int64_t{s.p0.y} * s.p3.x) - static_cast<__int128>(int64_t{s.p0.x} * s.p3.y);
        }
        if (exact && area != 0) {
            if (area < 0) ContourReverse(c);
            // Stored as they stand, the segments walked give the contour's
            // nodes, and its direction is read from them.
            exact = (asWalked ? StraightLoopDirection(c, walkSegments.data(), walkSegments.size(), area < 0) : ContourDirection(c)) ==
                    kOrientPositive;
        }
        if (!exact || area == 0) {
            PHandleFree(traced);
            return false;
        }
        c->group = ++groupCounter;
        traced->overlapFree = 1;
        result = traced;
        return true;
    }

    void Trace() {
        for (ArrangementEdge* e : edges.all) {
            if (Removed(e)) continue;
            if (!(e->flags & kSide1)) Walk(e, true, kSide1, kSide2, true);
            if (!(e->flags & kSide2)) Walk(e, false, kSide2, kSide1, false);
        }
    }

    bool IsHole(const PContour* c) const { return std::binary_search(holes.begin(), holes.end(), c); }

    // Removes the result's contours listed in drop (which it sorts).
    void RemoveContoursIn(std::vector<PContour*>& drop) {
        if (drop.empty()) return;
        std::sort(drop.begin(), drop.end());
        RemoveContoursIf([&drop](PContour* c) { return std::binary_search(drop.begin(), drop.end(), c); });
    }

    void RemoveContoursIf(const std::function<bool(PContour*)>& drop) {
        PContour** link = &result->contours;
        while (PContour* c = *link) {
            if (drop(c)) {
                *link = c->next;
                --result->contourCount;
                for (PNode* n = c->head; n;) {
                    PNode* following = n->next;
                    PathPoolFree(n);
                    n = following;
                }
                PathPoolFree(c);
            } else {
                link = &c->next;
            }
        }
    }

    // Which side of a contour the filled area lies on, from side probes at
    // the middle of each segment: a probe counts when exactly one side is
    // filled and a second probe farther out agrees. Probes of short segments
    // that cannot be confirmed count only when no segment confirms.
    struct FilledSide {
        int right = 0;  // probes with the filled area on the right of travel
        int left = 0;
        FixedPoint inside{};  // a filled point next to the contour
        bool haveInside = false;
    };

    // A segment of a traced contour: the edge it runs along, and whether
    // from the edge's start to its end.
    struct SegmentEdge {
        ArrangementEdge* edge = nullptr;
        bool forward = true;
    };

    // The edges a walk traced, one per segment of its contour in the
    // contour's order (the walk's, or the reverse once the contour was
    // turned round), or none when the contour's segments are not exactly
    // those edges (the contour's clean-up dropped or split one).
    static bool WalkSegments(const PContour* c, const TracedWalk& walk, std::span<ArrangementEdge* const> edges,
                             std::vector<SegmentEdge>& out) {
        out.clear();
        const size_t n = edges.size();
        if (c->nodeCount < 1 || static_cast<size_t>(c->nodeCount - 1) != n) return false;
        size_t k = 0;
        for (const PNode* prev = c->head; prev && prev->next; prev = prev->next, ++k) {
            ArrangementEdge* edge = edges[walk.reversed ? n - 1 - k : k];
            const CubicSegment& e = edge->seg;
            const FixedPoint& p = prev->anchor;
            const FixedPoint& q = prev->next->anchor;
            if (PointsEqual(e.p0, e.p3)) return false;
            if (PointsEqual(p, e.p0) && PointsEqual(q, e.p3)) {
                out.push_back(SegmentEdge{edge, true});
            } else if (PointsEqual(p, e.p3) && PointsEqual(q, e.p0)) {
                out.push_back(SegmentEdge{edge, false});
            } else {
                return false;
            }
        }
        return k == n;
    }

    // The filled sides of a straight contour segment s along the edge
    // counted while it was classified. Running along the edge, the count
    // asked is the edge's own. Running against it, the count crosses the
    // segment on the line halfway along its longer extent, which is the
    // edge's line too when that extent is even; the crossings along it are
    // then the same, and only which side is right changes. Where that
    // extent is odd, the segment's line lies one raw unit past the edge's,
    // toward the edge's end: both cross the edge between a third and two
    // thirds of its length, and the faces beside the edge are the same on
    // both where no other segment of the index comes onto the edge between
    // them (AlongClear). False where the count has to be asked.
    bool StoredSides(const SegmentEdge& at, const CubicSegment& s, bool& filledRight, bool& filledLeft) const {
        const uint8_t flags = at.edge->flags;
        if (!(flags & kCounted)) return false;
        bool right = (flags & kFilledRight) != 0;
        bool left = (flags & kFilledLeft) != 0;
        if (!at.forward) {
            const int64_t dx = int64_t{s.p3.x} - s.p0.x;
            const int64_t dy = int64_t{s.p3.y} - s.p0.y;
            const int64_t span = std::llabs(dy) >= std::llabs(dx) ? dy : dx;
            if (span % 2 != 0 && !AlongClear(at.edge)) return false;
            std::swap(right, left);
        }
        filledRight = right;
        filledLeft = left;
        return true;
    }

    // Whether no segment of the index but e's own (and edges that coincide
    // with it) meets straight edge e between a quarter and three quarters
    // of its length: walking along either side of e there crosses nothing,
    // and every line across e there finds the same faces beside it. The
    // guard tells it for the path from e's middle through its end to the
    // middle of the edge after it (e from a quarter of its length on), or
    // from the middle of the edge before it through e's start to e's
    // middle (e up to three quarters), whichever it clears (see
    // ChainGuard::Through; without shared chains the guard holds nothing).
    bool AlongClear(const ArrangementEdge* e) const {
        if (!shareChains) return false;
        int dRight = 0;
        int dLeft = 0;
        return chainGuard.Through(e, e->next, dRight, dLeft) || chainGuard.Through(e->prev, e, dRight, dLeft);
    }

    // Scratch of ProbeFilledSide.
    mutable std::vector<SegmentEdge> segmentEdges;

    // With the walk that traced the contour, a straight segment takes over
    // the count of its edge (StoredSides), and one that continues the
    // segment before it along their loop, through a vertex no other edge
    // reaches, has the same faces on its two sides (see Separates) and
    // shares its exact count. With insideOnly, only the filled point next
    // to the contour is wanted: the probes stop at the first confirmed one.
    FilledSide ProbeFilledSide(const PContour* c, const TracedWalk* walk, bool insideOnly) const {
        FilledSide confirmed;
        FilledSide unconfirmed;
        const bool mapped = shortcuts && walk && WalkSegments(c, *walk, EdgesOf(*walk), segmentEdges);
        const bool chains = mapped && shareChains;
        bool lastCounted = false;
        bool lastRight = false;
        bool lastLeft = false;
        size_t k = 0;
        for (const PNode* prev = c->head; prev && prev->next; prev = prev->next, ++k) {
            const CubicSegment s = ContourSegment(prev, prev->next);
            FixedPoint a;
            FixedPoint b;
            int16_t right = 0;
            int16_t left = 0;
            const bool straight = Straight(s);
            bool counted = false;
            bool fr = false;
            bool fl = false;
            if (straight && mapped) counted = StoredSides(segmentEdges[k], s, fr, fl);
            if (!counted && straight && chains && lastCounted && CountedExactly(s)) {
                const ArrangementEdge* before = segmentEdges[k - 1].edge;
                const ArrangementEdge* at = segmentEdges[k].edge;
                const bool fwd = segmentEdges[k].forward;
                counted = fwd == segmentEdges[k - 1].forward &&
                          (fwd ? at == before->next && RingAlone(before) && chainGuard.Holds(before, at)
                               : at == before->prev && RingAlone(at) && chainGuard.Holds(at, before));
                fr = lastRight;
                fl = lastLeft;
            }
            if (!counted && straight && sourceIndex->StraightSides(s.p0, s.p3, right, left)) {
                counted = true;
                fr = FillMode(right, mode);
                fl = FillMode(left, mode);
            }
            lastCounted = counted;
            lastRight = fr;
            lastLeft = fl;
            if (counted) {
                // Counted exactly (see Separates): confirmed.
                if (fr == fl) continue;
                (fr ? confirmed.right : confirmed.left) += 1;
                if (!confirmed.haveInside && SegmentSidePoints(s, 0x8000, 2 * kBooleanTol, a, b)) {
                    confirmed.inside = fr ? a : b;
                    confirmed.haveInside = true;
                    // Confirmed probes only add to the counts from here.
                    if (insideOnly) return confirmed;
                }
                continue;
            }
            if (!SegmentSidePoints(s, 0x8000, 2 * kBooleanTol, a, b)) continue;
            const bool fa = Filled(a);
            if (fa == Filled(b)) continue;
            FixedPoint farA;
            FixedPoint farB;
            FilledSide* tally = &unconfirmed;
            if (SegmentSidePoints(s, 0x8000, 10 * kBooleanTol, farA, farB) && Filled(farA) == fa && Filled(farB) != fa) {
                tally = &confirmed;
            }
            (fa ? tally->right : tally->left) += 1;
            if (!tally->haveInside) {
                tally->inside = fa ? a : b;
                tally->haveInside = true;
                if (insideOnly && tally == &confirmed) return confirmed;
            }
        }
        return confirmed.right + confirmed.left > 0 ? confirmed : unconfirmed;
    }

    // Every kept edge separates filled from unfilled area, so the faces on
    // its two sides are one filled and one unfilled. Taking, of the walks
    // that had a choice somewhere, either all those round filled faces or
    // all those round unfilled ones (together with the walks round loops
    // that touch nothing) uses every kept edge exactly once; each contour is
    // then turned so that the filled area lies on its right, and the winding
    // of the result is 1 in filled area and 0 elsewhere. Round filled faces,
    // areas that meet only at points keep contours of their own; round
    // unfilled faces, one outline runs round them (touchRule 0).
    // Returns false when the outcome cannot be vouched for (an edge used
    // other than once, a contour with the filled area on both sides).
    bool SelectAndOrient() {
        bool sound = true;
        std::vector<PContour*> drop;
        std::vector<TracedWalk> kept;
        for (TracedWalk& w : walks) {
            PContour* c = w.contour;
            if (!ContourIsClosed(c)) {
                // A loop that touches nothing and comes back open (the
                // clean-up dropped its segments: it runs there and back and
                // encloses nothing) is accounted for when none of its edges
                // separates anything.
                drop.push_back(c);
                if (w.simple && std::ranges::none_of(EdgesOf(w), [this](const ArrangementEdge* e) {
                        return SideTest(e, 0x8000, 2 * kBooleanTol) == 1;
                    })) {
                    for (ArrangementEdge* e : EdgesOf(w)) e->idle = true;
                }
                continue;
            }
            const FilledSide side = ProbeFilledSide(c, &w, false);
            if (side.right + side.left == 0) {
                // Nothing filled on either side. A loop that touches nothing
                // is never classified, and one that separates nothing (inside
                // filled area, or outside all of it) goes here; its edges are
                // accounted for.
                drop.push_back(c);
                if (w.simple) {
                    for (ArrangementEdge* e : EdgesOf(w)) e->idle = true;
                }
                continue;
            }
            if (side.right != 0 && side.left != 0) sound = false;
            const bool filledRight = side.right >= side.left;
            const bool faceFilled = w.faceOnLeft != filledRight;
            if (!w.simple && faceFilled != (touchRule == 1)) {
                drop.push_back(c);
                continue;
            }
            if (!filledRight) {
                ContourReverse(c);
                w.reversed = true;
            }
            for (ArrangementEdge* e : EdgesOf(w)) e->uses = static_cast<uint8_t>(std::min(e->uses + 1, 2));
            w.inside = side.inside;
            w.haveInside = side.haveInside;
            kept.push_back(w);
        }
        walks = std::move(kept);
        // Every kept edge once: an edge left out belongs to a walk that broke
        // off or was dropped.
        for (const ArrangementEdge* e : edges.all) {
            if (Removed(e) || e->idle) continue;
            if (e->uses != 1) sound = false;
        }
        RemoveContoursIn(drop);
        return sound;
    }

    // The direction of a contour whose side probes disagree (parts thinner
    // than the probe distance, where a probe lands beyond a neighbouring
    // part): its own winding either side of each straight segment, counted
    // exactly, decides; every segment that tells must agree, and a curved
    // segment still tells by its side probes.
    static int ExactDirection(const PContour* c) {
        const WindingIndex own(c);
        int sum = 0;
        int count = 0;
        for (const PNode* prev = c->head; prev && prev->next; prev = prev->next) {
            const CubicSegment s = ContourSegment(prev, prev->next);
            int16_t right = 0;
            int16_t left = 0;
            int r = 0;
            if (Straight(s)) {
                if (!own.StraightSides(s.p0, s.p3, right, left)) continue;
                r = right != 0 && left == 0 ? 1 : (right == 0 && left != 0 ? -1 : 0);
            } else {
                FixedPoint a;
                FixedPoint b;
                if (!SegmentSidePoints(s, 0x8000, 0, a, b)) continue;
                const int16_t wa = own.Winding(a.x, a.y);
                const int16_t wb = own.Winding(b.x, b.y);
                r = wa != 0 && wb == 0 ? 1 : (wa == 0 && wb != 0 ? -1 : 0);
            }
            if (r == 0) continue;
            sum += r;
            ++count;
        }
        if (count == 0 || std::abs(sum) != count) return kOrientUndetermined;
        return sum > 0 ? kOrientPositive : kOrientNegative;
    }

    // Filled outer contours each start a group, in result order; a hole
    // joins the group of the smallest outer contour around the filled area
    // next to it. Contours whose direction cannot be told are dropped.
    // The walks kept by SelectAndOrient give the holes' probes their edges'
    // counts; the arrangement is still there.
    bool Group() {
        bool sound = true;
        std::vector<PContour*> outer;
        std::vector<std::pair<PContour*, const TracedWalk*>> holeWalks;
        std::vector<PContour*> drop;
        // The kept walk that made each contour of the result: the newest
        // kept walk whose contour it is (every contour of the result is
        // made by a walk, and nothing adds one between tracing and here).
        // The result lists the kept walks' contours newest first, and they
        // are taken in turn; but a walk's contour can be gone (the clean-up
        // left nothing of it) and its block made a later walk's contour.
        // From the first contour that is not the next walk's on, each is
        // looked up by address among the kept walks (sorted by contour, the
        // newest first), so that such a walk leaves the others found.
        size_t walkAt = walks.size();
        std::vector<std::pair<const PContour*, size_t>> byContour;
        bool inTurn = true;
        for (PContour* c = result->contours; c; c = c->next) {
            const TracedWalk* walk = nullptr;
            if (inTurn && walkAt > 0 && walks[walkAt - 1].contour == c) {
                walk = &walks[--walkAt];
            } else if (!walks.empty()) {
                if (inTurn) {
                    inTurn = false;
                    byContour.reserve(walks.size());
                    for (size_t i = 0; i < walks.size(); ++i) byContour.emplace_back(walks[i].contour, walks.size() - 1 - i);
                    std::sort(byContour.begin(), byContour.end());
                }
                const auto found = std::lower_bound(byContour.begin(), byContour.end(), std::pair<const PContour*, size_t>{c, 0});
                if (found != byContour.end() && found->first == c) walk = &walks[walks.size() - 1 - found->second];
            }
            int d = ContourDirection(c);
            if (d == kOrientUndetermined) d = ExactDirection(c);
            if (d == kOrientPositive) {
                outer.push_back(c);
            } else if (d == kOrientNegative) {
                holeWalks.emplace_back(c, walk);
                holes.push_back(c);
            } else {
                drop.push_back(c);
                sound = false;
            }
        }
        std::sort(holes.begin(), holes.end());
        // The list is newest first; groups follow the order of tracing.
        for (auto it = outer.rbegin(); it != outer.rend(); ++it) (*it)->group = ++groupCounter;
        // The outer contours' areas, worked out when a hole first needs one
        // (negative: not yet).
        std::vector<double> areas(holeWalks.empty() ? 0 : outer.size(), -1.0);
        const auto areaOf = [&](size_t i) {
            if (areas[i] < 0) areas[i] = std::fabs(ContourArea(outer[i]));
            return areas[i];
        };
        // The outer contours whose bounds hold a point, in order.
        OrderedBoxTree outerBounds;
        {
            std::vector<FixedRect> bounds;
            for (const PContour* c : outer) bounds.push_back(c->bounds);
            outerBounds.Build(bounds, std::vector<uint8_t>(outer.size(), 1));
        }
        // An outer contour asked about more than kIndexAfter holes answers
        // through an index of its own, which gives ContourWinding's
        // windings without walking the whole contour for each hole (one
        // outline round thousands of holes is common).
        constexpr int32_t kIndexAfter = 8;
        std::vector<int32_t> asked(shortcuts ? outer.size() : 0, 0);
        std::vector<std::unique_ptr<WindingIndex>> outerIndex(asked.size());
        const auto windingOf = [&](size_t i, const FixedPoint& p) -> int16_t {
            if (shortcuts && !outerIndex[i] && ++asked[i] > kIndexAfter) outerIndex[i] = std::make_unique<WindingIndex>(outer[i]);
            return shortcuts && outerIndex[i] ? outerIndex[i]->Winding(p.x, p.y) : ContourWinding(outer[i], p.x, p.y);
        };
        for (const auto& [h, walk] : holeWalks) {
            // A contour left as traced has the filled point its selection
            // found: probing it again for that point alone stops where the
            // full probe found it.
            FilledSide side;
            if (shortcuts && walk && !walk->reversed) {
                side.inside = walk->inside;
                side.haveInside = walk->haveInside;
            } else {
                side = ProbeFilledSide(h, walk, true);
            }
            const PContour* best = nullptr;
            double bestArea = 0;
            if (!side.haveInside) {
                sound = false;
                continue;
            }
            const FixedRect at{side.inside.x, side.inside.y, side.inside.x, side.inside.y};
            outerBounds.ForEachFrom(0, at, [&](size_t i) {
                const PContour* o = outer[i];
                // Only a smaller area than the best so far could change it.
                if (best && areas[i] >= 0 && areas[i] >= bestArea) return;
                if (windingOf(i, side.inside) == 0) return;
                const double area = areaOf(i);
                if (!best || area < bestArea) {
                    best = o;
                    bestArea = area;
                }
            });
            if (best) {
                h->group = best->group;
            } else {
                sound = false;
            }
        }
        RemoveContoursIn(drop);
        return sound;
    }

    // The area a contour encloses (positive for positive contours), exact
    // for cubic segments: the integrand of Green's formula is a polynomial
    // of degree five, which three-point Gauss-Legendre integrates exactly.
    static double ContourArea(const PContour* c) {
        static constexpr double kNodes[3] = {0.1127016653792583, 0.5, 0.8872983346207417};
        static constexpr double kWeights[3] = {5.0 / 18.0, 8.0 / 18.0, 5.0 / 18.0};
        double area = 0;
        for (const PNode* prev = c->head; prev && prev->next; prev = prev->next) {
            const CubicSegment s = ContourSegment(prev, prev->next);
            const double x[4] = {FixedToDouble(s.p0.x), FixedToDouble(s.c1.x), FixedToDouble(s.c2.x),
                                 FixedToDouble(s.p3.x)};
            const double y[4] = {FixedToDouble(s.p0.y), FixedToDouble(s.c1.y), FixedToDouble(s.c2.y),
                                 FixedToDouble(s.p3.y)};
            for (int k = 0; k < 3; ++k) {
                const double t = kNodes[k];
                const double u = 1 - t;
                const double b[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
                const double d[4] = {-3 * u * u, 3 * u * u - 6 * u * t, 6 * u * t - 3 * t * t, 3 * t * t};
                double px = 0, py = 0, dx = 0, dy = 0;
                for (int i = 0; i < 4; ++i) {
                    px += b[i] * x[i];
                    py += b[i] * y[i];
                    dx += d[i] * x[i];
                    dy += d[i] * y[i];
                }
                // Clockwise with y upwards is positive.
                area += kWeights[k] * (py * dx - px * dy) / 2;
            }
        }
        return area;
    }

    void SortByGroup() {
        // Each contour with whether it is a hole, looked up once.
        std::vector<std::pair<PContour*, bool>> list;
        for (PContour* c = result->contours; c; c = c->next) list.emplace_back(c, IsHole(c));
        // Within a group the outer contour comes first, then its holes.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            if (a.first->group != b.first->group) return a.first->group < b.first->group;
            return a.second < b.second;
        });
        PContour* head = nullptr;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            it->first->next = head;
            head = it->first;
        }
        result->contours = head;
    }
};

bool HasClosedContour(const PHandle* ph) {
    for (const PContour* c = ph->contours; c; c = c->next) {
        if (ContourIsClosed(c)) return true;
    }
    return false;
}

// The arrangement of the closed contours PHandleConcat(a, b) would hold, in
// the same order and with the same segments, built without making that copy:
// the copy lists b's contours, then a's, each list turned round (every
// appended contour goes first), and stores every segment as PHandleCurveTo
// does (see ContourStoredReader). The root's box is the union of its
// loops' boxes (ArrangementSplit works it out again). Null, with nothing
// built, when no contour would be closed.
//
// A contour whose last anchor is its first stays closed in the copy as
// long as it keeps a segment: the clean-up drops no segment that ends on
// the first anchor unless the contour already stood there, and a split
// keeps a segment's end. Its edges are made as its stored segments are
// read, the root and the loop with the first of them, in the order the
// copy would take their blocks. Other contours are read whole first, to
// see whether the copy closes them.
ArrangementRoot* ArrangementBuildPair(PHandle* a, PHandle* b) {
    std::vector<const PContour*> order;
    for (PHandle* ph : {b, a}) {
        if (!ph) continue;
        PHandleCheckLive(ph);
        const size_t from = order.size();
        for (const PContour* c = ph->contours; c; c = c->next) order.push_back(c);
        std::reverse(order.begin() + static_cast<std::ptrdiff_t>(from), order.end());
    }
    PathLibraryState& st = PathState();
    ArrangementRoot* root = nullptr;
    std::vector<CubicSegment> segments;
    for (const PContour* c : order) {
        ArrangementLoop* loop = nullptr;
        LoopBox box;
        const auto startLoop = [&] {
            if (!root) {
                root = PathPoolNew<ArrangementRoot>();
                st.arrangement = root;
            }
            loop = PathPoolNew<ArrangementLoop>();
            ++st.liveLoops;
        };
        if (c->head && ContourIsClosed(c)) {
            // The segments ContourStoredReader would read, each made an edge
            // as it is read: a straight one (most) from its end alone.
            const FixedPoint head = c->head->anchor;
            StraightRun run(head);
            for (const PNode* node = c->head->next; node; node = node->next) {
                const CubicSegment s{run.At(), node->c1, node->c2, node->anchor};
                if (PHandleStoredStraight(s, s.p0)) {
                    if (PathState().cleanupEnabled && PHandleCleanupDropsStraight(s.p0, s.p3, head)) continue;
                    if (!loop) startLoop();
                    run.Add(loop, s.p3, box);
                    continue;
                }
                CubicSegment stored[2];
                const int count = PHandleCurveToSegments(s, head, stored);
                if (count > 0 && !loop) startLoop();
                for (int k = 0; k < count; ++k) run.Link(loop, stored[k], box);
            }
            if (!loop) continue;
            run.Flush(loop, box);
        } else {
            segments.clear();
            if (!ContourStoredSegments(c, segments)) continue;
            startLoop();
            LinkNewEdges(loop, segments.data(), segments.size(), box);
        }
        box.Store(loop);
        AppendLoop(root, loop);
        root->box = root->first == loop ? loop->box : Union(root->box, loop->box);
    }
    return root;
}

// Frees edges in the order they are added, a batch at a time
// (PathPoolFreeBlocks), as freeing each at once would; Flush frees those
// still held. An edge's links may be read until the batch is freed: a free
// leaves a block's contents alone, and nothing is allocated meanwhile.
struct EdgeFreeBatch {
    static constexpr size_t kBatch = 64;
    void* blocks[kBatch];
    size_t count = 0;

    void Add(ArrangementEdge* e) {
        blocks[count++] = e;
        if (count == kBatch) Flush();
    }
    void Flush() {
        const size_t n = count;
        count = 0;
        PathPoolFreeBlocks(blocks, n);
    }
};

// ArrangementFree with the arrangement's edges as listed, which nothing
// changed since: the same blocks freed in the same order, the edges read
// from the array.
void ArrangementFreeListed(const ListedEdges& edges) {
    PathLibraryState& st = PathState();
    ArrangementRoot* root = st.arrangement;
    if (!root) return;
    size_t listed = 0;
    EdgeFreeBatch batch;
    ForEachLoop(root, [&](ArrangementLoop* l) {
        if (l->first) {
            std::for_each(edges.Begin(listed), edges.End(listed), [&](ArrangementEdge* e) { batch.Add(e); });
            batch.Flush();
            ++listed;
        }
        PathPoolFree(l);
    });
    PathPoolFree(root);
    st.arrangement = nullptr;
    st.liveEdges = 0;
    st.liveLoops = 0;
}

// The engine on a built arrangement. With simpleLoops, no loop crosses
// itself once split: each was split at its own crossings (selfCrossings) or
// comes out of a sound resolve.
PHandle* ResolveArrangement(ArrangementRoot* root, int mode, int touchRule, bool selfCrossings, bool simpleLoops) {
    Engine engine;
    engine.mode = mode;
    engine.touchRule = touchRule;
    engine.shortcuts = TheResolveShortcutState().enabled;
    engine.shareChains = engine.shortcuts && simpleLoops;
    ArrangementSplit(root, selfCrossings);
    if (selfCrossings && engine.shortcuts && engine.ResolveLoneLoop(root)) {
        ++TheResolveShortcutState().answered;
        ArrangementFree();
        return engine.result;
    }
    engine.edges.List(root);
    // The copy of the loops is made only where its index cannot be made
    // from the edges (and always with the shortcuts off, to compare).
    std::vector<FixedRect> suspects;
    std::vector<CubicSegment> others;
    size_t reshaped = 0;
    if (engine.shortcuts && IndexListedEdges(engine.edges, engine.sourceIndex, suspects, others, reshaped)) {
        if (engine.shareChains) engine.chainGuard.Build(std::move(suspects), std::move(others), engine.edges.all, reshaped);
    } else {
        ++PathState().loopCopies;
        engine.source = ArrangementToPHandle(engine.edges);
        engine.sourceIndex = std::make_unique<WindingIndex>(engine.source);
    }
    if (!engine.shareChains) engine.ExpectSideQueries();
    engine.Classify();
    engine.result = PHandleNew();
    // A walk runs along at most all edges, and the walks together run along
    // most edges once.
    engine.walkSegments.reserve(engine.edges.all.size() + 1);
    engine.walkEdges.reserve(engine.edges.all.size() + 1);
    engine.Trace();
    bool sound = engine.SelectAndOrient();
    sound = engine.Group() && sound;
    ArrangementFreeListed(engine.edges);
    engine.result->overlapFree = sound ? 1 : 0;
    engine.SortByGroup();
    PHandleFree(engine.source);
    return engine.result;
}

PHandle* ResolveLoops(PHandle* ph, int mode, int touchRule, bool selfCrossings, bool simpleLoops) {
    if (!ph) return nullptr;
    PHandleCheckLive(ph);
    if (!HasClosedContour(ph)) return nullptr;
    ArrangementFree();
    ContainTreeFree();
    return ResolveArrangement(ArrangementBuild(ph, selfCrossings), mode, touchRule, selfCrossings, simpleLoops);
}

PHandle* ResolveOperand(PHandle* ph, int touchRule, PHandle*& temporary) {
    if (!ph) return nullptr;
    PHandleCheckLive(ph);
    if (ph->overlapFree) return ph;
    temporary = PathResolve(ph, ph->nonZeroWinding ? kFillNonZero : kFillEvenOdd, touchRule, 1);
    return temporary;
}

PHandle* BooleanCore(PHandle* a, PHandle* b, int mode, int touchRule, bool reverseFirst) {
    PHandle* tempA = nullptr;
    PHandle* tempB = nullptr;
    PHandle* ra = ResolveOperand(a, touchRule, tempA);
    PHandle* rb = ResolveOperand(b, touchRule, tempB);
    // Operands resolved here, soundly, have no loop crossing itself.
    const bool simpleLoops = (!ra || (tempA && tempA->overlapFree)) && (!rb || (tempB && tempB->overlapFree));
    if (reverseFirst && ra) {
        // The caller's record stays as it was: a copy is reversed.
        if (!tempA) {
            tempA = PHandleDuplicate(ra);
            ra = tempA;
        }
        PHandleReverse(ra);
    }
    PHandle* result = nullptr;
    if (TheResolveShortcutState().enabled) {
        // The arrangement is built from the operands themselves, as from
        // their concatenation.
        ArrangementFree();
        ContainTreeFree();
        if (ArrangementRoot* root = ArrangementBuildPair(ra, rb)) {
            result = ResolveArrangement(root, mode, touchRule, false, simpleLoops);
        }
    } else {
        PHandle* both = PHandleConcat(ra, rb);
        result = ResolveLoops(both, mode, touchRule, false, simpleLoops);
        PHandleFree(both);
    }
    PHandleFree(tempA);
    PHandleFree(tempB);
    return result;
}

}  // namespace

bool FillMode(int16_t w, int mode) {
    switch (mode) {
        case kFillNonZero:
            return w != 0;
        case kFillEvenOdd:
            return (w & 1) != 0;
        case kFillTwice:
            return w > 1;
        case kFillPositive:
            return w > 0;
        case kFillOnce:
            return w == 1;
        default:
            return false;
    }
}

void ArrangementFree() {
    PathLibraryState& st = PathState();
    ArrangementRoot* root = st.arrangement;
    if (!root) return;
    // Each circular list is visited once, its next link read before the
    // item is freed.
    EdgeFreeBatch batch;
    ForEachLoop(root, [&](ArrangementLoop* l) {
        ForEachEdge(l, [&](ArrangementEdge* e) { batch.Add(e); });
        batch.Flush();
        PathPoolFree(l);
    });
    PathPoolFree(root);
    st.arrangement = nullptr;
    st.liveEdges = 0;
    st.liveLoops = 0;
}



int64_t PathResolveShortcuts(bool enabled) {
    ResolveShortcutState& state = TheResolveShortcutState();
    state.enabled = enabled;
    const int64_t answered = state.answered;
    state.answered = 0;
    return answered;
}

void ContainTreeFree() {
    PathLibraryState& st = PathState();
    ContainTreeNodeFree(st.containTree);
    st.containTree = nullptr;
}

PHandle* PathResolve(PHandle* ph, int mode, int touchRule, int selfCrossings) {
    return ResolveLoops(ph, mode, touchRule, selfCrossings != 0, selfCrossings != 0);
}

PHandle* PHandleRemoveOverlap(PHandle* ph, int touchRule) {
    if (!ph) return nullptr;
    PHandleCheckLive(ph);
    PHandle* result = PathResolve(ph, ph->nonZeroWinding ? kFillNonZero : kFillEvenOdd, touchRule, 1);
    if (result) result->userWord = ph->userWord;
    return result;
}

PHandle* PHandleInsetCleanup(PHandle* ph) {
    if (!ph) return nullptr;
    PHandleCheckLive(ph);
    PHandle* result = PathResolve(ph, kFillPositive, 1, 1);
    if (result) result->userWord = ph->userWord;
    return result;
}

PHandle* PHandleConcat(PHandle* a, PHandle* b) {
    PHandle* both = PHandleNew();
    for (PHandle* ph : {a, b}) {
        if (!ph) continue;
        PHandleCheckLive(ph);
        for (const PContour* c = ph->contours; c; c = c->next) PHandleAppendContour(both, c);
    }
    return both;
}

PHandle* PHandleBoolean(PHandle* a, PHandle* b, int mode, int touchRule) {
    return BooleanCore(a, b, mode, touchRule, false);
}

PHandle* PHandleIntersect(PHandle* a, PHandle* b, int touchRule) { return PHandleBoolean(a, b, kFillTwice, touchRule); }

PHandle* PHandleUnion(PHandle* a, PHandle* b, int touchRule) { return PHandleBoolean(a, b, kFillPositive, touchRule); }

PHandle* PHandleCombine(PHandle* a, PHandle* b, int touchRule) { return BooleanCore(a, b, kFillOnce, touchRule, true); }

}  // namespace iw
