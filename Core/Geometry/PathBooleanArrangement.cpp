// The arrangement's edges: building them from a path's closed contours (or
// from two operands at once), and freeing them.
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathBooleanEngine.h"

namespace iw::boolean_engine {

namespace {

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


}  // namespace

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

}  // namespace iw::boolean_engine

namespace iw {

void ArrangementFree() {
    using namespace boolean_engine;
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

}  // namespace iw
