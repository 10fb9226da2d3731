#include "Core/Geometry/PathBoolean.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Core/Geometry/PathBooleanChainGuard.h"
#include "Core/Geometry/PathBooleanEngine.h"
#include "Core/Object/ExceptionRec.h"

namespace iw::boolean_engine {

namespace {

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

    // The way out of a vertex: along edge from its start (forward) or back
    // from its end.
    struct TurnDart {
        ArrangementEdge* edge = nullptr;
        bool forward = true;
        // The direction it leaves the vertex in, at the order's first
        // distance (see TurnOrderAt).
        int64_t dx = 0;
        int64_t dy = 0;
    };

    // The first distance from the vertex at which the ways out are told
    // apart, from the shortest kept edge there; doubled on each level after.
    static int64_t FirstTurnDistance(int64_t shortest) {
        return std::min<int64_t>(std::max<int64_t>(shortest / 10, 4 * kBooleanTol) * 2, INT32_MAX);
    }
    static constexpr int kTurnLevels = 8;

    // The segment of a way out, arriving at the vertex (counted back from
    // its end): PointNearEnd measures along it from the vertex.
    static CubicSegment ArrivingAlong(const TurnDart& d) { return d.forward ? SegmentReversed(d.edge->seg) : d.edge->seg; }

    // 0 for directions in [0, 180) degrees, 1 for [180, 360), 2 for none.
    static int TurnHalf(int64_t x, int64_t y) {
        if (x == 0 && y == 0) return 2;
        return (y < 0 || (y == 0 && x < 0)) ? 1 : 0;
    }
    // Whether direction a comes before b counterclockwise from the positive
    // x axis (exactly: the coordinates are raw fixed-point differences).
    static bool TurnBefore(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
        const int ha = TurnHalf(ax, ay);
        const int hb = TurnHalf(bx, by);
        if (ha != hb) return ha < hb;
        if (ha == 2) return false;
        return static_cast<__int128>(ax) * by > static_cast<__int128>(ay) * bx;
    }

    // The direction of a way out at a level: the point near the vertex at
    // that level's distance, or at the first farther level where that point
    // differs from the vertex, or else the other end of the edge.
    static std::pair<int64_t, int64_t> TurnDirection(const TurnDart& d, const FixedPoint& v, int64_t firstDist, int level) {
        const CubicSegment s = ArrivingAlong(d);
        int64_t dist = firstDist;
        for (int k = 0; k < level; ++k) dist = std::min<int64_t>(dist * 2, INT32_MAX);
        for (int k = level; k < kTurnLevels; ++k) {
            const FixedPoint p = PointNearEnd(s, static_cast<int32_t>(dist));
            if (!PointsEqual(p, v)) return {int64_t{p.x} - v.x, int64_t{p.y} - v.y};
            dist = std::min<int64_t>(dist * 2, INT32_MAX);
        }
        return {int64_t{s.p0.x} - v.x, int64_t{s.p0.y} - v.y};
    }

    // Ways out in one direction at every level lie along one another (one
    // edge ending on the other where the split left them side by side).
    // They are ordered as if each edge bowed a little to the left of its
    // own direction, the more the longer it is: leaving from its start such
    // an edge turns counterclockwise of the line, leaving from its end
    // clockwise, and a shorter edge lying along a longer one stays inside
    // its bow at both of the vertices they share, so the faces between them
    // close at each end alike. The key: the squared length of the edge's
    // chord, negative from its end.
    static __int128 TurnBulge(const TurnDart& d) {
        const __int128 dx = int64_t{d.edge->seg.p3.x} - d.edge->seg.p0.x;
        const __int128 dy = int64_t{d.edge->seg.p3.y} - d.edge->seg.p0.y;
        const __int128 length = dx * dx + dy * dy;
        return d.forward ? length : -length;
    }

    // The kept ways out of each vertex where the trace has a choice, in one
    // counterclockwise order (turnDarts[from, from + count)), worked out at
    // the first walk through the vertex, by the ring edge of the lowest
    // address. Every walk through the vertex reads the same order, so the
    // turns taken there form one permutation of the ways in and out: each
    // walk comes back to where it began, and the walk tracing a face on its
    // left and the one tracing it on its right run round the same cycle.
    struct TurnOrder {
        size_t from = 0;
        size_t count = 0;
    };
    std::unordered_map<const ArrangementEdge*, TurnOrder> turnOrders;
    std::vector<TurnDart> turnDarts;

    // Orders the ways out of the vertex where ring edge ringEdge ends: by
    // their directions at the first distance, those equal there by their
    // directions farther out, level by level, those equal at every level
    // (edges along one another) by TurnBulge and then by address, so that
    // the order is one total order whichever walk asks first.
    TurnOrder TurnOrderAt(ArrangementEdge* ringEdge, const ArrangementEdge* key) {
        auto [it, fresh] = turnOrders.try_emplace(key);
        if (!fresh) return it->second;
        TurnOrder& order = it->second;
        order.from = turnDarts.size();
        const FixedPoint v = key->seg.p3;
        int64_t shortest = INT64_MAX;
        const auto add = [&](ArrangementEdge* e, bool fwd) {
            if (Removed(e)) return;
            for (size_t i = order.from; i < turnDarts.size(); ++i) {
                if (turnDarts[i].edge == e && turnDarts[i].forward == fwd) return;
            }
            turnDarts.push_back(TurnDart{e, fwd, 0, 0});
            shortest = std::min<int64_t>(shortest, SegmentApproxLength(e->seg));
        };
        ArrangementEdge* m = ringEdge;
        do {
            add(m, false);
            add(m->next, true);
            m = m->vertexRing;
        } while (m != ringEdge);
        order.count = turnDarts.size() - order.from;
        if (order.count < 2) return order;
        const int64_t firstDist = FirstTurnDistance(shortest);
        for (size_t i = order.from; i < turnDarts.size(); ++i) {
            std::tie(turnDarts[i].dx, turnDarts[i].dy) = TurnDirection(turnDarts[i], v, firstDist, 0);
        }
        // An edge that never leaves the vertex (a point) has no direction
        // and bounds nothing: no walk turns into it, and one along it ends.
        turnDarts.erase(std::remove_if(turnDarts.begin() + static_cast<std::ptrdiff_t>(order.from), turnDarts.end(),
                                       [](const TurnDart& d) { return d.dx == 0 && d.dy == 0; }),
                        turnDarts.end());
        order.count = turnDarts.size() - order.from;
        if (order.count < 2) return order;
        const auto begin = turnDarts.begin() + static_cast<std::ptrdiff_t>(order.from);
        const auto end = turnDarts.end();
        std::sort(begin, end, [](const TurnDart& a, const TurnDart& b) { return TurnBefore(a.dx, a.dy, b.dx, b.dy); });
        // Runs of equal directions, refined farther out.
        for (auto run = begin; run != end;) {
            auto runEnd = run + 1;
            while (runEnd != end && !TurnBefore(run->dx, run->dy, runEnd->dx, runEnd->dy)) ++runEnd;
            if (runEnd - run > 1) {
                struct Keyed {
                    TurnDart dart;
                    std::pair<int64_t, int64_t> dirs[kTurnLevels - 1];
                };
                std::vector<Keyed> keyed;
                for (auto d = run; d != runEnd; ++d) {
                    Keyed k{*d, {}};
                    for (int level = 1; level < kTurnLevels; ++level) k.dirs[level - 1] = TurnDirection(*d, v, firstDist, level);
                    keyed.push_back(k);
                }
                std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
                    for (int level = 0; level < kTurnLevels - 1; ++level) {
                        const auto [ax, ay] = a.dirs[level];
                        const auto [bx, by] = b.dirs[level];
                        if (TurnBefore(ax, ay, bx, by)) return true;
                        if (TurnBefore(bx, by, ax, ay)) return false;
                    }
                    const __int128 as = TurnBulge(a.dart);
                    const __int128 bs = TurnBulge(b.dart);
                    if (as != bs) return as < bs;
                    if (a.dart.edge != b.dart.edge) return std::less<>()(a.dart.edge, b.dart.edge);
                    return a.dart.forward < b.dart.forward;
                });
                auto d = run;
                for (const Keyed& k : keyed) *d++ = k.dart;
            }
            run = runEnd;
        }
        return order;
    }

    Continuation NextEdgeAt(bool turnSide, bool forward, ArrangementEdge* edge) {
        if (Removed(edge)) return Continuation{forward ? edge->next : edge->prev, forward, true};
        ArrangementEdge* ringEdge = forward ? edge : edge->prev;
        if (RingAlone(ringEdge)) {
            // No other edge reaches the vertex: the loop runs on through it,
            // the one candidate the order below would give (or none when
            // that edge is removed).
            ArrangementEdge* on = forward ? edge->next : edge->prev;
            if (Removed(on) || on == edge) return Continuation{nullptr, true, true};
            return Continuation{on, forward, true};
        }
        const ArrangementEdge* key = ringEdge;
        for (const ArrangementEdge* m = ringEdge->vertexRing; m != ringEdge; m = m->vertexRing) {
            key = std::min(key, m, std::less<>());
        }
        const TurnOrder order = TurnOrderAt(ringEdge, key);
        // The way back along the edge arrived on.
        const TurnDart* const darts = turnDarts.data() + order.from;
        size_t back = order.count;
        for (size_t i = 0; i < order.count; ++i) {
            if (darts[i].edge == edge && darts[i].forward == !forward) {
                back = i;
                break;
            }
        }
        if (back == order.count || order.count < 2) return Continuation{nullptr, true, true};
        // With the face on the left the walk takes the sharpest left turn:
        // the next way out clockwise from the way back, the one before it in
        // the counterclockwise order; with the face on the right, the one
        // after it.
        const size_t pick = turnSide ? (back + order.count - 1) % order.count : (back + 1) % order.count;
        return Continuation{darts[pick].edge, darts[pick].forward, order.count == 2};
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

// Whether the booleans may take the one-arrangement pass, from how many
// nodes in both operands, and how many it answered since the last call.
bool gOverlayEnabled = true;
int64_t gOverlayMinNodes = 0;
int64_t gOverlayAnswered = 0;

bool HasClosedContour(const PHandle* ph) {
    for (const PContour* c = ph->contours; c; c = c->next) {
        if (ContourIsClosed(c)) return true;
    }
    return false;
}

// Splits the arrangement, then again while a pass moved a vertex or
// changed the edges. A snap moves every edge at its vertex, and a moved
// edge can come to cross edges it was paired with before it moved: one
// pass would leave those crossings unfound, and the trace would then lose
// faces and keep overlapping ones (even-odd polygons whose crossings lie a
// few tolerances apart). A pass that finds nothing more changes nothing.
// kMaxSplitPasses bounds the passes on degenerate input, whose snaps can
// keep moving vertices; the result's overlap check still answers for it.
// Every pair the first pass left unchanged stays paired: a later pass
// pairs only the edges moved (or split) since the pass before, with every
// edge their boxes meet (ArrangementResplitMoved).
// Set by SplitUntilSettled when a pass after the first paired only the
// moved edges, with the pieces it settled on, read by ResolveSettledSoundly.
bool gMovedRepassTaken = false;
int32_t gSettledEdges = 0;

void SplitUntilSettled(ArrangementRoot* root, bool selfCrossings) {
    constexpr int kMaxSplitPasses = 4;
    gMovedRepassTaken = false;
    for (int pass = 0; pass < kMaxSplitPasses; ++pass) {
        const int32_t edgesBefore = PathState().liveEdges;
        // The self-pass statistics (read by tests of the pairing's walks)
        // describe the first pass: a repeat leaves them as it found them.
        const int64_t skippedBefore = gSelfPassesSkipped;
        const PathSelfWalks walkedBefore = gSelfPassesWalked;
        if (pass == 0 || gWholeRepass) {
            ArrangementSplit(root, selfCrossings);
        } else {
            gMovedRepassTaken = true;
            const bool resplit = ArrangementResplitMoved(root, selfCrossings);
            gSettledEdges = PathState().liveEdges;
            if (!resplit) return;
        }
        if (pass > 0) {
            gSelfPassesSkipped = skippedBefore;
            gSelfPassesWalked = walkedBefore;
        }
        // A first pass that moved no vertex left every edge on its line.
        if (gVertexMoves == 0 && (pass == 0 || PathState().liveEdges == edgesBefore)) break;
    }
    gSettledEdges = PathState().liveEdges;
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
    SplitUntilSettled(root, selfCrossings);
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

// The engine on the arrangement build() makes. Pairing only the moved
// edges again settles the split as pairing everything again would, but
// the order in which it finds the crossings decides where near crossings
// snap, and on degenerate input (curves doubled along one another) that
// can leave a sliver face thinner than the side probes, which the trace
// then cannot vouch for. A result not marked overlap-free after such a
// pass is made again from a fresh arrangement whose later passes pair the
// whole arrangement, and that one is taken where it is sound (a repeat
// that runs past the split's bounds leaves the first result). Sound
// results, nearly all of them, cost nothing more. The repeat is made on
// arrangements of at most kRepeatWholeEdges pieces, where it costs
// milliseconds; crossing-rich input of tens of thousands of pieces, whose
// marks the trace's own checks decide either way, is not split twice.
constexpr int32_t kRepeatWholeEdges = 4096;

template <typename Build>
PHandle* ResolveSettledSoundly(const Build& build, int mode, int touchRule, bool selfCrossings, bool simpleLoops) {
    ArrangementRoot* root = build();
    if (!root) return nullptr;
    PHandle* first = ResolveArrangement(root, mode, touchRule, selfCrossings, simpleLoops);
    if (!first || first->overlapFree || !gMovedRepassTaken || gWholeRepass || gSettledEdges > kRepeatWholeEdges) return first;
    PHandle* again = nullptr;
    gWholeRepass = true;
    try {
        ArrangementFree();
        ContainTreeFree();
        if (ArrangementRoot* wholeRoot = build()) again = ResolveArrangement(wholeRoot, mode, touchRule, selfCrossings, simpleLoops);
    } catch (const ExceptionRec&) {
        again = nullptr;
        ArrangementFree();
        ContainTreeFree();
    }
    gWholeRepass = false;
    if (again && again->overlapFree) {
        PHandleFree(first);
        return again;
    }
    PHandleFree(again);
    return first;
}

PHandle* ResolveLoops(PHandle* ph, int mode, int touchRule, bool selfCrossings, bool simpleLoops) {
    if (!ph) return nullptr;
    PHandleCheckLive(ph);
    if (!HasClosedContour(ph)) return nullptr;
    ArrangementFree();
    ContainTreeFree();
    return ResolveSettledSoundly([&] { return ArrangementBuild(ph, selfCrossings); }, mode, touchRule, selfCrossings, simpleLoops);
}

PHandle* ResolveOperand(PHandle* ph, int touchRule, PHandle*& temporary) {
    if (!ph) return nullptr;
    PHandleCheckLive(ph);
    if (ph->overlapFree) return ph;
    temporary = PathResolve(ph, ph->nonZeroWinding ? kFillNonZero : kFillEvenOdd, touchRule, 1);
    return temporary;
}

// Operands of straight segments with enough edges between them go to the
// one-arrangement pass (OverlayStraightOperands); it answers null where
// the general engine must take them.
PHandle* OverlayOperands(PHandle* a, PHandle* b, int mode, int touchRule, bool reverseFirst) {
    if (!gOverlayEnabled || !a || !b) return nullptr;
    PHandleCheckLive(a);
    PHandleCheckLive(b);
    if (!HasClosedContour(a) || !HasClosedContour(b)) return nullptr;
    if (PHandleCountNodes(a) + PHandleCountNodes(b) < gOverlayMinNodes) return nullptr;
    ArrangementFree();
    ContainTreeFree();
    PHandle* result = OverlayStraightOperands(a, b, mode, touchRule, reverseFirst);
    if (result) ++gOverlayAnswered;
    return result;
}

PHandle* BooleanCore(PHandle* a, PHandle* b, int mode, int touchRule, bool reverseFirst) {
    if (PHandle* direct = OverlayOperands(a, b, mode, touchRule, reverseFirst)) return direct;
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
        result = ResolveSettledSoundly([&] { return ArrangementBuildPair(ra, rb); }, mode, touchRule, false, simpleLoops);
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

}  // namespace iw::boolean_engine

namespace iw {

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




int64_t PathResolveShortcuts(bool enabled) {
    boolean_engine::ResolveShortcutState& state = boolean_engine::TheResolveShortcutState();
    state.enabled = enabled;
    const int64_t answered = state.answered;
    state.answered = 0;
    return answered;
}

int64_t PathBooleanSetOverlay(bool enabled, int64_t minNodes) {
    boolean_engine::gOverlayEnabled = enabled;
    boolean_engine::gOverlayMinNodes = minNodes;
    const int64_t answered = boolean_engine::gOverlayAnswered;
    boolean_engine::gOverlayAnswered = 0;
    return answered;
}

void ContainTreeFree() {
    PathLibraryState& st = PathState();
    ContainTreeNodeFree(st.containTree);
    st.containTree = nullptr;
}

PHandle* PathResolve(PHandle* ph, int mode, int touchRule, int selfCrossings) {
    return boolean_engine::ResolveLoops(ph, mode, touchRule, selfCrossings != 0, selfCrossings != 0);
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
    return boolean_engine::BooleanCore(a, b, mode, touchRule, false);
}

PHandle* PHandleIntersect(PHandle* a, PHandle* b, int touchRule) { return PHandleBoolean(a, b, kFillTwice, touchRule); }

PHandle* PHandleUnion(PHandle* a, PHandle* b, int touchRule) { return PHandleBoolean(a, b, kFillPositive, touchRule); }

PHandle* PHandleCombine(PHandle* a, PHandle* b, int touchRule) { return boolean_engine::BooleanCore(a, b, kFillOnce, touchRule, true); }

}  // namespace iw
