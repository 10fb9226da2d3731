// The pairing of edges: each pair whose boxes overlap is searched for
// crossings and split there, near ends snapped together, an end lying on
// the other edge joined to it; the built edges' records keep their reaches
// and lines as their pieces change.
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathBooleanEngine.h"

namespace iw::boolean_engine {

namespace {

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

}  // namespace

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

namespace {

__attribute__((noinline)) ArrangementBuiltEdge& NewBuiltRecordInNewBlock(ArrangementEdge* o, ArrangementBuiltEdge*& record) {
    AddRecordBlock(*o->loop->records);
    return NewBuiltRecord(o, record);
}

__attribute__((noinline)) ArrangementBuiltEdge& WithBuiltLine(ArrangementBuiltEdge& r, const CubicSegment& s) {
    r.line = BuiltLineOf(s);
    return r;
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
    added->moved = e->moved | (gMarkSplitPieces ? 1 : 0);
    if (gMarkSplitPieces) e->moved = 1;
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

}  // namespace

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
        ++gVertexMoves;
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
            m->moved = 1;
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
            f->moved = 1;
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

namespace {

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
        SnapEndWithin(q, r, limits);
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

}  // namespace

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

}  // namespace iw::boolean_engine
