#include "Core/Geometry/PHandle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PathGeometryUtil.h"
#include "Core/Geometry/PathState.h"
#include "Core/Geometry/Segment.h"

namespace iw {

namespace {

constexpr Fixed kPHandleTol = kPathTolerance;
constexpr Fixed kCoarseLimit = 10922;
constexpr FixedRect kEmptyBounds{kEmptyBoundsMin, kEmptyBoundsMin, kEmptyBoundsMax, kEmptyBoundsMax};

inline void ExtendByNode(FixedRect& r, const PNode* n) {
    FixedRectExtend(r, n->c1);
    FixedRectExtend(r, n->c2);
    FixedRectExtend(r, n->anchor);
}

inline void ExtendByRect(FixedRect& r, const FixedRect& b) {
    r.x0 = std::min(r.x0, b.x0);
    r.y0 = std::min(r.y0, b.y0);
    r.x1 = std::max(r.x1, b.x1);
    r.y1 = std::max(r.y1, b.y1);
}


// Every field is written once, rather than cleared first.
PNode* NewNode(const FixedPoint& c1, const FixedPoint& c2, const FixedPoint& anchor, Fixed width) {
    return new (PathPoolAllocRun(sizeof(PNode))) PNode{nullptr, c1, c2, anchor, width};
}


inline bool Within(const CubicSegment& s, Fixed limit) {
    auto near = [&](const FixedPoint& p) {
        const int64_t dx = int64_t{p.x} - s.p0.x;
        const int64_t dy = int64_t{p.y} - s.p0.y;
        return dx < limit && -dx < limit && dy < limit && -dy < limit;
    };
    return near(s.c1) && near(s.c2) && near(s.p3);
}

// Sign of the cross product of (b - a) and (d - c) in the convention of
// CrossSign, from 64-bit differences.
int SignOf(const FixedPoint& ua, const FixedPoint& ub, const FixedPoint& va, const FixedPoint& vb) {
    return CrossSign(static_cast<double>(int64_t{ub.x} - ua.x), static_cast<double>(int64_t{ub.y} - ua.y),
                     static_cast<double>(int64_t{vb.x} - va.x), static_cast<double>(int64_t{vb.y} - va.y));
}

bool InTriangle(const FixedPoint& a, const FixedPoint& b, const FixedPoint& c, const FixedPoint& d) {
    static constexpr int kInside[14] = {1, 1, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 1, 1};
    const int s1 = SignOf(a, c, a, d);
    const int s2 = SignOf(c, b, c, d);
    const int s3 = SignOf(b, a, b, d);
    return kInside[std::abs(9 * s1 + 3 * s2 + s3)] != 0;
}

// The point the fraction f (0 to 1.0) of the way from a to b. The
// difference is taken wide: two coordinates more than 32,767 units apart
// differ by more than a Fixed holds, while the point itself always fits.
Fixed PHandleTowardCoord(Fixed a, Fixed b, Fixed f) {
    const int64_t p = (int64_t{b} - a) * f;
    return static_cast<Fixed>(a + ((p + 0x8000 - (p < 0 ? 1 : 0)) >> 16));
}

FixedPoint PHandleToward(const FixedPoint& a, const FixedPoint& b, Fixed f) {
    return FixedPoint{PHandleTowardCoord(a.x, b.x, f), PHandleTowardCoord(a.y, b.y, f)};
}

bool LoopCorner(const FixedPoint& p0, const FixedPoint& p1, const FixedPoint& p2, const FixedPoint& p3) {
    if (!InTriangle(p0, p1, p2, p3)) return false;
    return InTriangle(p1, p2, PHandleToward(p1, p0, 0x4000), p3) ||
           InTriangle(p1, p0, PHandleToward(p1, p2, 0x4000), p3) ||
           InTriangle(p1, PHandleToward(p1, p2, 0xC000), PHandleToward(p1, p0, 0x8000), p3) ||
           InTriangle(p1, PHandleToward(p1, p2, 0x8000), PHandleToward(p1, p0, 0xC000), p3);
}

double LoopArea(const FixedPoint& a, const FixedPoint& b, const FixedPoint& c, double e) {
    const double ax = FixedToDouble(a.x), ay = FixedToDouble(a.y);
    const double v = std::fabs((FixedToDouble(b.y) - ay) * (FixedToDouble(c.x) - ax) -
                               0.5 * (FixedToDouble(b.x) - ax) * (FixedToDouble(c.y) - ay));
    if (e == 0) return v;
    const double r = std::sqrt(v) + e;
    return r * r;
}

int64_t Manhattan(const FixedPoint& a, const FixedPoint& b) {
    return std::llabs(int64_t{a.x} - b.x) + std::llabs(int64_t{a.y} - b.y);
}

enum class AppendMode { Clean, Plain, Coarse, Weighted };

// Whether the clean-up drops the segment s (in the form it is stored, s.p0
// the contour's current point, head its first anchor): one that closes on
// itself within ten tolerances, or a tiny one, kept only when it ends
// exactly on the first anchor so that the contour closes exactly.
bool CleanupDrops(const CubicSegment& s, const FixedPoint& head) {
    const bool closedOnItself = PointsEqual(s.p3, s.p0);
    if (closedOnItself && Within(s, 10 * kPHandleTol)) return true;
    return Within(s, kPHandleTol) && (closedOnItself || !PointsEqual(s.p3, head));
}


// Whether a split at t leaves two segments worth keeping (see
// ContourSplitSegmentAt).
inline bool SplitParamUsable(Fixed t) { return t > 131 && t < 65405; }

// What appending s (s.p0 the contour's current point, head its first anchor)
// in the given mode does to it: false when it is dropped; otherwise s is
// rewritten as it is stored, and split tells whether its loop is split at
// splitAt.
bool PrepareAppend(CubicSegment& s, const FixedPoint& head, AppendMode mode, bool& split, Fixed& splitAt) {
    split = false;
    const bool clean = (mode == AppendMode::Clean && PathState().cleanupEnabled) || mode == AppendMode::Weighted;
    if (mode == AppendMode::Coarse) {
        if (Within(s, kCoarseLimit)) return false;
    } else if (mode != AppendMode::Weighted && !(PointsEqual(s.c1, s.p3) && PointsEqual(s.c2, s.p3))) {
        // A segment already in straight form stays as it is.
        NormalizeSegment(s);
    }
    if (clean && CleanupDrops(s, head)) return false;
    // A segment whose second control point is its end has no loop (the
    // loop test's first rule): straight segments skip the test.
    if (mode != AppendMode::Weighted && (clean || mode == AppendMode::Coarse) && !PointsEqual(s.c2, s.p3) &&
        SegmentHasLoop(s)) {
        split = true;
        splitAt = SegmentLoopSplitParam(s);
    }
    return true;
}

void AppendSegment(PHandle* ph, FixedPoint c1, FixedPoint c2, FixedPoint p3, AppendMode mode,
                   Fixed width = 0) {
    if (!ph || ph->tag != kPHandleLiveTag) PHandleRaise(err::kBadPath);
    PContour* c = ph->contours;
    if (!c) PHandleRaise(err::kBadPath);
    PNode* prevTail = c->tail;
    CubicSegment s{prevTail->anchor, c1, c2, p3};
    bool split = false;
    Fixed splitAt = 0;
    if (!PrepareAppend(s, c->head->anchor, mode, split, splitAt)) return;
    PNode* node = NewNode(s.c1, s.c2, s.p3, mode == AppendMode::Weighted ? width : ph->currentWidth);
    prevTail->next = node;
    c->tail = node;
    ++c->nodeCount;
    if (split) ContourSplitSegmentAt(c, prevTail, node, splitAt);
    // The new node, or the two halves of a split one, extend both bounds:
    // their box is worked out once.
    FixedRect box{node->anchor.x, node->anchor.y, node->anchor.x, node->anchor.y};
    for (const PNode* n = prevTail->next; n; n = n->next) ExtendByNode(box, n);
    ExtendByRect(c->bounds, box);
    ExtendByRect(ph->bounds, box);
}

}  // namespace

void ContourFree(PContour* c) {
    // The nodes go back in list order, as freeing them one at a time
    // would, a batch at a time; each node's link is read before its block
    // is freed.
    constexpr size_t kBatch = 64;
    void* batch[kBatch];
    size_t count = 0;
    for (PNode* n = c->head; n;) {
        PNode* next = n->next;
        batch[count++] = n;
        if (count == kBatch) {
            PathPoolFreeBlocks(batch, count);
            count = 0;
        }
        n = next;
    }
    PathPoolFreeBlocks(batch, count);
    PathPoolFree(c);
}

constinit PathLibraryState gPathLibraryState;

void PathPollAbortCallback() {
    if (PathState().abortProc()) PHandleRaise(err::kPathCancel);
}

void PathDiscardScratch() {
    PathLibraryState& st = PathState();
    st.arrangement = nullptr;
    st.containTree = nullptr;
    st.nestTree = nullptr;
    st.liveEdges = 0;
    st.liveLoops = 0;
    st.liveTreeNodes = 0;
    st.fitSamples = nullptr;
    st.fitCapacity = 0;
    st.envelope = nullptr;
}

void PHandleCheckLive(const PHandle* ph) {
    if (!ph || ph->tag != kPHandleLiveTag) PHandleRaise(err::kBadPath);
}

void PHandleRaise(int32_t code) { Raise(code == err::kPathCancel ? err::kCancel : code, 0); }

int32_t PHandleLastError() { return 0; }

void NormalizeSegment(CubicSegment& s) {
    if (PointsEqual(s.c1, s.c2)) {
        if (PointsEqual(s.c2, s.p3)) return;
        if (PointsEqual(s.c1, s.p0)) {
            s.c1 = s.c2 = s.p3;
            return;
        }
    }
    if (PointsEqual(s.c1, s.p0) && PointsEqual(s.c2, s.p3)) {
        s.c1 = s.c2 = s.p3;
        return;
    }
    if (PointsEqual(s.c2, s.p0) && PointsEqual(s.c1, s.p3)) return;
    if (PointsEqual(s.p0, s.p3)) return;
    const double cx = static_cast<double>(s.p3.x) - s.p0.x;
    const double cy = static_cast<double>(s.p3.y) - s.p0.y;
    const double limit = kPHandleTol * std::sqrt(cx * cx + cy * cy);
    auto nearChord = [&](const FixedPoint& p) {
        const double px = static_cast<double>(p.x) - s.p0.x;
        const double py = static_cast<double>(p.y) - s.p0.y;
        return std::fabs(cx * py - cy * px) <= limit;
    };
    if (nearChord(s.c1) && nearChord(s.c2)) s.c1 = s.c2 = s.p3;
}

bool SegmentHasLoop(const CubicSegment& s) {
    if (Manhattan(s.c1, s.p0) < kPHandleTol || Manhattan(s.c2, s.p3) < kPHandleTol) return false;
    const int a1 = SignOf(s.p3, s.c2, s.p3, s.p0);
    const int a2 = SignOf(s.p3, s.c2, s.p3, s.c1);
    const int b1 = SignOf(s.p0, s.c1, s.p0, s.p3);
    const int b2 = SignOf(s.p0, s.c1, s.p0, s.c2);
    const bool legsCross = a1 != 0 && a2 != 0 && a1 != a2 && b1 != 0 && b2 != 0 && b1 != b2;
    if (legsCross && LoopArea(s.p3, s.p0, s.c1, 0) <= LoopArea(s.p3, s.c2, s.c1, FixedToDouble(kPHandleTol))) return true;
    return LoopCorner(s.p0, s.c1, s.c2, s.p3) || LoopCorner(s.p3, s.c2, s.c1, s.p0);
}

Fixed SegmentLoopSplitParam(const CubicSegment& s) {
    double q[5];
    SegmentSpeedQuartic(s, q);
    const double q4 = q[4];
    const double q3 = q[3];
    const double q2 = q[2];
    const double q1 = q[1];
    const double q0 = q[0];
    Fixed roots[3];
    const int n = SolveCubic(4 * q4, 3 * q3, 2 * q2, q1, roots);
    // The roots inside (0, 1), in ascending order.
    Fixed kept[3];
    int count = 0;
    for (int i = 0; i < n && i < 3; ++i) {
        const Fixed r = roots[i];
        if (r <= 0 || r >= 0x10000) continue;
        int at = count++;
        while (at > 0 && kept[at - 1] > r) {
            kept[at] = kept[at - 1];
            --at;
        }
        kept[at] = r;
    }
    if (count == 0) return 0x8000;
    Fixed best = kept[0];
    double bestSpeed = 0;
    for (int i = 0; i < count; ++i) {
        const double t = FixedToDouble(kept[i]);
        const double speed = (((q4 * t + q3) * t + q2) * t + q1) * t + q0;
        if (i == 0 || speed < bestSpeed) {
            best = kept[i];
            bestSpeed = speed;
        }
    }
    return best;
}

bool ContourIsClosed(const PContour* c) {
    return c->nodeCount > 1 && PointsEqual(c->head->anchor, c->tail->anchor);
}

void ContourInsertSplit(PContour* c, PNode* prev, PNode* node, const CubicSegment& first, const CubicSegment& second,
                        Fixed t) {
    PNode* added = NewNode(second.c1, second.c2, second.p3, node->width);
    added->next = node->next;
    node->next = added;
    const Fixed w = node->width;
    const Fixed wPrev = prev ? prev->width : 0;
    node->c1 = first.c1;
    node->c2 = first.c2;
    node->anchor = first.p3;
    node->width = (w != 0 && wPrev != 0) ? FixedMul(wPrev, 0x10000 - t) + FixedMul(w, t) : 0;
    ++c->nodeCount;
    if (c->tail == node) c->tail = added;
    ExtendByNode(c->bounds, node);
    ExtendByNode(c->bounds, added);
}

void ContourSplitSegmentAt(PContour* c, PNode* prev, PNode* node, Fixed t) {
    if (!SplitParamUsable(t) || !prev) return;
    CubicSegment first;
    CubicSegment second;
    SegmentSplit(t, ContourSegment(prev, node), first, second);
    ContourInsertSplit(c, prev, node, first, second, t);
}

void ContourSplitLineAtMiddle(PContour* c, PNode* prev, PNode* node) {
    if (!prev) return;
    const FixedPoint m{static_cast<Fixed>((int64_t{prev->anchor.x} + node->anchor.x + 1) >> 1),
                       static_cast<Fixed>((int64_t{prev->anchor.y} + node->anchor.y + 1) >> 1)};
    ContourInsertSplit(c, prev, node, CubicSegment{prev->anchor, m, m, m},
                       CubicSegment{m, node->anchor, node->anchor, node->anchor}, 0x8000);
}

void ContourReverse(PContour* c) {
    PNode* prev = nullptr;
    PNode* cur = c->head;
    while (cur) {
        PNode* next = cur->next;
        if (next) {
            if (PointsEqual(next->c1, next->c2) && PointsEqual(next->c2, next->anchor)) {
                cur->c1 = cur->c2 = cur->anchor;
            } else {
                const FixedPoint c1 = next->c2;
                cur->c2 = next->c1;
                cur->c1 = c1;
            }
        } else {
            cur->c1 = cur->c2 = cur->anchor;
        }
        cur->next = prev;
        prev = cur;
        cur = next;
    }
    std::swap(c->head, c->tail);
}

PHandle* PHandleNew() {
    PHandle* ph = PathPoolNew<PHandle>();
    ph->bounds = kEmptyBounds;
    PathLibraryState& st = PathState();
    ph->next = st.live;
    if (st.live) st.live->prev = ph;
    st.live = ph;
    return ph;
}

void PHandleFree(PHandle* ph) {
    if (!ph) return;
    // Only records found on the live list are touched: a pointer handed in
    // from outside may not be ours at all.
    PathLibraryState& st = PathState();
    PHandle* found = st.live;
    while (found && found != ph) found = found->next;
    if (!found || ph->tag != kPHandleLiveTag) return;
    ph->tag = kPHandleFreedTag;
    for (PContour* c = ph->contours; c;) {
        PContour* next = c->next;
        ContourFree(c);
        c = next;
    }
    ph->contours = nullptr;
    if (ph->prev) ph->prev->next = ph->next;
    else st.live = ph->next;
    if (ph->next) ph->next->prev = ph->prev;
    PathPoolFree(ph);
}

void PHandleFreeAll() {
    PathLibraryState& st = PathState();
    for (PHandle* ph = st.live; ph; ph = ph->next) ph->tag = kPHandleFreedTag;
    st.live = nullptr;
    PathDiscardScratch();
    PathPoolFreeAll();
}

void PathLibraryReset() {
    PHandleFreeAll();
    PathLibraryState& st = PathState();
    st.abortProc = nullptr;
    st.abortEnabled = true;
    st.cleanupEnabled = true;
}

PHandle* PHandleDuplicate(PHandle* ph) {
    PHandleCheckLive(ph);
    PHandle* dup = PHandleNew();
    dup->currentWidth = ph->currentWidth;
    dup->userWord = ph->userWord;
    for (const PContour* c = ph->contours; c; c = c->next) PHandleAppendContour(dup, c);
    return dup;
}

void PHandleMoveTo(PHandle* ph, Fixed x, Fixed y) {
    PHandleCheckLive(ph);
    const FixedPoint p{x, y};
    PContour* c = ph->contours;
    if (c && c->nodeCount == 1) {
        c->head->c1 = c->head->c2 = c->head->anchor = p;
        c->bounds = FixedRect{x, y, x, y};
    } else {
        PNode* node = NewNode(p, p, p, ph->currentWidth);
        c = PathPoolNew<PContour>();
        c->bounds = FixedRect{x, y, x, y};
        c->nodeCount = 1;
        c->head = c->tail = node;
        c->next = ph->contours;
        ph->contours = c;
        ++ph->contourCount;
    }
    FixedRectExtend(ph->bounds, p);
}

void PHandleCurveTo(PHandle* ph, Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
    AppendSegment(ph, {c1x, c1y}, {c2x, c2y}, {x, y}, AppendMode::Clean);
}

namespace {

// The straight nodes of a run add the boxes of their anchors to this box,
// which joins the contour's and the record's bounds once (min and max give
// the same bounds in any order), before a segment that takes the general
// path and when the run ends, by an error too.
struct PendingBounds {
    PHandle* ph = nullptr;
    PContour* contour = nullptr;
    FixedRect box{};
    bool any = false;

    void Add(PContour* c, const FixedRect& r) {
        if (c != contour) {
            Flush();
            contour = c;
        }
        box = any ? FixedRect{std::min(box.x0, r.x0), std::min(box.y0, r.y0), std::max(box.x1, r.x1), std::max(box.y1, r.y1)}
                  : r;
        any = true;
    }
    void Flush() {
        if (!any) return;
        ExtendByRect(contour->bounds, box);
        ExtendByRect(ph->bounds, box);
        any = false;
    }
    PendingBounds(PHandle* record) : ph(record) {}
    PendingBounds(const PendingBounds&) = delete;
    PendingBounds& operator=(const PendingBounds&) = delete;
    ~PendingBounds() { Flush(); }
};

}  // namespace

void PHandleCurveToRun(PHandle* ph, const CubicSegment* segments, size_t count) {
    if (count == 0) return;
    PHandleCheckLive(ph);
    PendingBounds pending(ph);
    // A stretch of straight segments is looked at first, up to kStretch at
    // a time: which of them the clean-up drops follows from the points
    // alone, so their nodes' blocks are taken in a row and then filled.
    // Nothing else is allocated meanwhile, so they are the blocks appending
    // one at a time takes, in the same order; a raise while taking them
    // comes where it would, after the nodes before it were linked.
    constexpr size_t kStretch = 64;
    FixedPoint kept[kStretch];  // the ends of the segments kept
    void* blocks[kStretch];
    size_t i = 0;
    while (i < count) {
        PContour* c = ph->contours;
        if (!c || !PHandleStoredStraight(segments[i], c->tail->anchor)) {
            pending.Flush();
            const CubicSegment& s = segments[i++];
            AppendSegment(ph, s.c1, s.c2, s.p3, AppendMode::Clean);
            continue;
        }
        // An abort callback polled between two appends may change the
        // switches: it is polled before each segment is looked at.
        const PathLibraryState& st = PathState();
        const size_t stretch = st.abortProc && st.abortEnabled ? 1 : kStretch;
        const bool cleanup = st.cleanupEnabled;
        const FixedPoint head = c->head->anchor;
        FixedPoint at = c->tail->anchor;
        size_t keptCount = 0;
        // Most segments are as the engine writes them, both control points
        // at the end, and end farther than the tolerance from the point
        // before them along some axis: straight, and kept by the clean-up
        // (which drops only an end within the tolerance in both). Those are
        // taken in a run of their own; the loop after it looks at the rest
        // and goes on with the run. The distances are taken in both lanes at
        // once, modulo 2^32: an end within the tolerance in both stays so,
        // and one far off that wraps into it is only left to that loop.
        if (cleanup && stretch == kStretch) {
            using PointBits = uint32_t __attribute__((vector_size(8)));
            const PointBits reach = PointBits{1, 1} * static_cast<uint32_t>(kPathTolerance - 1);
            const PointBits width = PointBits{1, 1} * static_cast<uint32_t>(2 * kPathTolerance - 1);
            const size_t last = std::min(count, i + kStretch);
            for (; i < last; ++i) {
                const CubicSegment& s = segments[i];
                if (!PointsEqual(s.c1, s.p3) || !PointsEqual(s.c2, s.p3)) break;
                const PointBits d = std::bit_cast<PointBits>(s.p3) - std::bit_cast<PointBits>(at) + reach;
                if (std::bit_cast<uint64_t>(d < width) == ~uint64_t{0}) break;
                kept[keptCount++] = s.p3;
                at = s.p3;
            }
        }
        for (; i < count && keptCount < stretch && PHandleStoredStraight(segments[i], at); ++i) {
            const FixedPoint& end = segments[i].p3;
            if (cleanup && PHandleCleanupDropsStraight(at, end, head)) continue;
            kept[keptCount++] = end;
            at = end;
        }
        const Fixed width = ph->currentWidth;
        PNode* tail = c->tail;
        for (size_t k = 0; k < keptCount;) {
            size_t got = PathPoolAllocRunBlocks(sizeof(PNode), blocks, keptCount - k);
            if (got == 0) {
                blocks[0] = PathPoolAllocRun(sizeof(PNode));
                got = 1;
            }
            const FixedPoint* const ends = kept + k;
            for (size_t b = 0; b < got; ++b) {
                const FixedPoint end = ends[b];
                PNode* node = new (blocks[b]) PNode{nullptr, end, end, end, width};
                tail->next = node;
                tail = node;
            }
            c->tail = tail;
            c->nodeCount += static_cast<int32_t>(got);
            // The batch's anchors are joined here, in a pass of their own
            // over the ends, then to the pending bounds, before another
            // block is taken (which may raise).
            Fixed x0 = ends[0].x;
            Fixed y0 = ends[0].y;
            Fixed x1 = x0;
            Fixed y1 = y0;
            for (size_t b = 1; b < got; ++b) {
                x0 = std::min(x0, ends[b].x);
                y0 = std::min(y0, ends[b].y);
                x1 = std::max(x1, ends[b].x);
                y1 = std::max(y1, ends[b].y);
            }
            k += got;
            pending.Add(c, FixedRect{x0, y0, x1, y1});
        }
    }
}

namespace {

// PHandleCurveToSegments for a segment that is not stored straight.
int CurvedStoredSegments(const CubicSegment& s, const FixedPoint& head, CubicSegment out[2]) {
    CubicSegment kept = s;
    bool split = false;
    Fixed splitAt = 0;
    if (!PrepareAppend(kept, head, AppendMode::Clean, split, splitAt)) return 0;
    if (!split || !SplitParamUsable(splitAt)) {
        out[0] = kept;
        return 1;
    }
    // As ContourInsertSplit stores them: the first half ends at the new
    // anchor, the second runs on from it to the segment's end.
    CubicSegment first;
    CubicSegment second;
    SegmentSplit(splitAt, kept, first, second);
    out[0] = CubicSegment{kept.p0, first.c1, first.c2, first.p3};
    out[1] = CubicSegment{first.p3, second.c1, second.c2, second.p3};
    return 2;
}

// PHandleCurveToSegments, the straight segments (most of them) answered
// in line.
inline int StoredSegments(const CubicSegment& s, const FixedPoint& head, CubicSegment out[2]) {
    if (!PHandleStoredStraight(s, s.p0)) return CurvedStoredSegments(s, head, out);
    return PHandleStoredForm(s, head, PathState().cleanupEnabled, out);
}

}  // namespace

int PHandleCurveToSegments(const CubicSegment& s, const FixedPoint& head, CubicSegment out[2]) {
    return StoredSegments(s, head, out);
}

ContourStoredReader::ContourStoredReader(const PContour* contour) {
    if (!contour || !contour->head) return;
    node_ = contour->head->next;
    head_ = at_ = contour->head->anchor;
}

size_t ContourStoredReader::Read(CubicSegment* out, size_t capacity) {
    size_t n = 0;
    for (; node_ && n + 2 <= capacity; node_ = node_->next) {
        const int count = StoredSegments(CubicSegment{at_, node_->c1, node_->c2, node_->anchor}, head_, out + n);
        n += static_cast<size_t>(count);
        if (count > 0) at_ = out[n - 1].p3;
    }
    return n;
}

bool ContourStoredSegments(const PContour* contour, std::vector<CubicSegment>& out) {
    if (!contour || !contour->head) return false;
    const size_t from = out.size();
    out.reserve(from + static_cast<size_t>(std::max(contour->nodeCount, 1)));
    const FixedPoint head = contour->head->anchor;
    FixedPoint at = head;
    for (const PNode* n = contour->head->next; n; n = n->next) {
        CubicSegment stored[2];
        const int count = StoredSegments(CubicSegment{at, n->c1, n->c2, n->anchor}, head, stored);
        for (int k = 0; k < count; ++k) out.push_back(stored[k]);
        if (count > 0) at = stored[count - 1].p3;
    }
    return out.size() > from && PointsEqual(at, head);
}

void PHandleLineTo(PHandle* ph, Fixed x, Fixed y) { PHandleCurveTo(ph, x, y, x, y, x, y); }

void PHandleAppendCurve(PHandle* ph, Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
    AppendSegment(ph, {c1x, c1y}, {c2x, c2y}, {x, y}, AppendMode::Plain);
}

void PHandleAppendLine(PHandle* ph, Fixed x, Fixed y) { PHandleAppendCurve(ph, x, y, x, y, x, y); }

void PHandleCurveToCoarse(PHandle* ph, Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
    AppendSegment(ph, {c1x, c1y}, {c2x, c2y}, {x, y}, AppendMode::Coarse);
}

void PHandleCurveToWidth(PHandle* ph, Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y, Fixed width) {
    AppendSegment(ph, {c1x, c1y}, {c2x, c2y}, {x, y}, AppendMode::Weighted, width);
}

void PHandleClosePath(PHandle* ph) {
    PHandleCheckLive(ph);
    PContour* c = ph->contours;
    if (!c) return;
    if (c->nodeCount < 2) {
        ph->contours = c->next;
        --ph->contourCount;
        ContourFree(c);
        return;
    }
    if (!PointsEqual(c->tail->anchor, c->head->anchor)) PHandleLineTo(ph, c->head->anchor.x, c->head->anchor.y);
}

void PHandleAppendContour(PHandle* ph, const PContour* contour) {
    PHandleCheckLive(ph);
    if (!contour || !contour->head) return;
    const Fixed saved = ph->currentWidth;
    const PNode* n = contour->head;
    ph->currentWidth = std::abs(n->width);
    PHandleMoveTo(ph, n->anchor.x, n->anchor.y);
    for (n = n->next; n; n = n->next) {
        ph->currentWidth = std::abs(n->width);
        PHandleCurveTo(ph, n->c1.x, n->c1.y, n->c2.x, n->c2.y, n->anchor.x, n->anchor.y);
    }
    ph->currentWidth = saved;
}

void PHandleGetBounds(PHandle* ph, FixedPoint& minPoint, FixedPoint& maxPoint) {
    PHandleCheckLive(ph);
    minPoint = FixedPoint{ph->bounds.x0, ph->bounds.y0};
    maxPoint = FixedPoint{ph->bounds.x1, ph->bounds.y1};
}

void PHandleUpdateBounds(PHandle* ph) {
    PHandleCheckLive(ph);
    FixedRect b = kEmptyBounds;
    for (const PContour* c = ph->contours; c; c = c->next) {
        b.x0 = std::min(b.x0, c->bounds.x0);
        b.y0 = std::min(b.y0, c->bounds.y0);
        b.x1 = std::max(b.x1, c->bounds.x1);
        b.y1 = std::max(b.y1, c->bounds.y1);
    }
    ph->bounds = b;
}

int32_t PHandleCountContours(PHandle* ph, int32_t* open, int32_t* closed) {
    if (open) *open = 0;
    if (closed) *closed = 0;
    if (!ph) return 0;
    PHandleCheckLive(ph);
    for (const PContour* c = ph->contours; c; c = c->next) {
        if (ContourIsClosed(c)) {
            if (closed) ++*closed;
        } else if (open) {
            ++*open;
        }
    }
    return ph->contourCount;
}

int32_t PHandleCountNodes(PHandle* ph) {
    PHandleCheckLive(ph);
    int32_t total = 0;
    for (const PContour* c = ph->contours; c; c = c->next) total += c->nodeCount;
    return total;
}

void PHandleReverse(PHandle* ph) {
    PHandleCheckLive(ph);
    for (PContour* c = ph->contours; c; c = c->next) ContourReverse(c);
}

void PHandleSetWidth(PHandle* ph, Fixed width) {
    PHandleCheckLive(ph);
    ph->currentWidth = width == INT32_MIN ? INT32_MAX : std::abs(width);
}

void PHandleSetWinding(PHandle* ph, bool nonZero) {
    PHandleCheckLive(ph);
    ph->nonZeroWinding = nonZero ? 1 : 0;
}

void PHandleSetUserWord(PHandle* ph, int32_t word) {
    PHandleCheckLive(ph);
    ph->userWord = word;
}

int32_t PHandleGetUserWord(PHandle* ph) {
    PHandleCheckLive(ph);
    return ph->userWord;
}

void PHandleForAll(PHandle* ph, const PHandleWalker& w) {
    PHandleCheckLive(ph);
    if (!ph->contours) return;
    int32_t group = ph->contours->group;
    for (const PContour* c = ph->contours; c; c = c->next) {
        if (c->group != group && w.groupChange) w.groupChange();
        group = c->group;
        const PNode* first = c->head;
        if (w.moveTo) w.moveTo(first->anchor.x, first->anchor.y);
        const PNode* prev = first;
        for (const PNode* n = first->next; n; prev = n, n = n->next) {
            const bool straight =
                PointsEqual(n->c2, n->anchor) && (PointsEqual(n->c1, n->c2) || PointsEqual(n->c1, prev->anchor));
            if (straight && w.lineTo) {
                w.lineTo(n->anchor.x, n->anchor.y);
            } else if (w.curveTo) {
                w.curveTo(n->c1.x, n->c1.y, n->c2.x, n->c2.y, n->anchor.x, n->anchor.y);
            }
        }
        if (ContourIsClosed(c) && w.close) w.close();
    }
}

void PHandleSetAbortProc(PHandleAbortProc proc) { PathState().abortProc = proc; }
void PHandleEnableAbort(bool on) { PathState().abortEnabled = on; }
void PHandleEnableCleanup(bool on) { PathState().cleanupEnabled = on; }

}  // namespace iw
