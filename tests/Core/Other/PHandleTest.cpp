#include "Core/Other/PHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Other/PathPool.h"
#include "Core/Other/PathState.h"
#include "Core/Other/UserAbort.h"
#include "PathTestUtil.h"

namespace iw::test {
namespace {

class PHandleTest : public PathLibraryTest {};

int32_t CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 12345;  // nothing thrown
}

bool SamePoint(const FixedPoint& a, const FixedPoint& b) { return a.x == b.x && a.y == b.y; }

TEST_F(PHandleTest, Constants) {
    EXPECT_EQ(kPathTolerance, 328);
    EXPECT_EQ(kPHandleLiveTag, 0xF00DCAFEu);
    EXPECT_EQ(kPHandleFreedTag, 0xFFFFFFFFu);
    EXPECT_EQ(kEmptyBoundsMin, 0x7D000000);
    EXPECT_EQ(static_cast<uint32_t>(kEmptyBoundsMax), 0x83000000u);
    EXPECT_EQ(kPoolMagicInUse, 0xBEEFDEADu);
    EXPECT_EQ(kPoolMagicFree, 0x2B2BD000u);
}

TEST_F(PHandleTest, NewRecord) {
    PHandle* ph = PHandleNew();
    EXPECT_EQ(ph->tag, kPHandleLiveTag);
    EXPECT_EQ(ph->bounds.x0, 32000 << 16);
    EXPECT_EQ(ph->bounds.x1, -(32000 << 16));
    EXPECT_EQ(ph->contourCount, 0);
    EXPECT_EQ(ph->nonZeroWinding, 1);
    EXPECT_EQ(ph->overlapFree, 0);
    EXPECT_EQ(PathState().live, ph);
    PHandle* second = PHandleNew();
    EXPECT_EQ(PathState().live, second);  // inserted at the head
    EXPECT_EQ(second->next, ph);
}

TEST_F(PHandleTest, FreeIgnoresWhatIsNotALiveRecord) {
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, 0, 0);
    PHandleLineTo(ph, F(1), F(1));
    PHandleFree(ph);
    EXPECT_EQ(PathState().live, nullptr);
    PHandleFree(ph);  // a second free is harmless
    PHandleFree(nullptr);
    // A foreign record with the live tag that is not on the live list is
    // left alone (its memory is never written).
    PHandle foreign;
    foreign.tag = kPHandleLiveTag;
    PHandleFree(&foreign);
    EXPECT_EQ(foreign.tag, kPHandleLiveTag);
    std::vector<unsigned char> junk(256, 0xAB);
    PHandleFree(reinterpret_cast<PHandle*>(junk.data() + 16));
    // Operations other than free raise 8200 on a dead record.
    EXPECT_EQ(CodeOf([&] { PHandleMoveTo(&foreign, 0, 0); }), 12345);
    foreign.tag = kPHandleFreedTag;
    EXPECT_EQ(CodeOf([&] { PHandleMoveTo(&foreign, 0, 0); }), err::kBadPath);
}

TEST_F(PHandleTest, SegmentWithoutContourRaises8200) {
    PHandle* ph = PHandleNew();
    EXPECT_EQ(CodeOf([&] { PHandleLineTo(ph, 0, 0); }), err::kBadPath);
}

TEST_F(PHandleTest, SecondMoveToMovesTheLoneNode) {
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, F(1), F(2));
    PHandleMoveTo(ph, F(5), F(6));
    EXPECT_EQ(ph->contourCount, 1);
    ASSERT_EQ(ph->contours->nodeCount, 1);
    EXPECT_TRUE(SamePoint(ph->contours->head->anchor, FixedPoint{F(5), F(6)}));
    EXPECT_EQ(ph->contours->bounds.x0, F(5));
    EXPECT_EQ(ph->bounds.x0, F(1));  // the record's bounds only grow
    EXPECT_EQ(ph->bounds.x1, F(5));
}

TEST_F(PHandleTest, CleanUpOfAppendedSegments) {
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, 0, 0);
    PHandleLineTo(ph, 0, 0);  // zero length: dropped
    EXPECT_EQ(ph->contours->nodeCount, 1);
    PHandleLineTo(ph, F(10), 0);
    EXPECT_EQ(ph->contours->nodeCount, 2);
    // A curve whose handles lie within the tolerance of the chord is stored
    // straight (c1 = c2 = end).
    PHandleCurveTo(ph, F(12), 100, F(15), -200, F(20), 0);
    const PNode* n = ph->contours->tail;
    EXPECT_TRUE(SamePoint(n->c1, n->anchor));
    EXPECT_TRUE(SamePoint(n->c2, n->anchor));
    // A tiny segment that does not end on the first anchor is dropped...
    PHandleLineTo(ph, F(20) + 100, 50);
    EXPECT_EQ(ph->contours->nodeCount, 3);
    // ...one that closes the contour exactly is kept.
    PHandle* tri = PHandleNew();
    PHandleMoveTo(tri, 0, 0);
    PHandleLineTo(tri, F(5), 0);
    PHandleLineTo(tri, F(5), F(5));
    PHandleLineTo(tri, 100, 100);
    PHandleLineTo(tri, 0, 0);
    EXPECT_EQ(tri->contours->nodeCount, 5);
    EXPECT_TRUE(ContourIsClosed(tri->contours));
    // Without clean-up nothing is dropped.
    PHandleEnableCleanup(false);
    PHandleLineTo(ph, F(20), 0);
    EXPECT_EQ(ph->contours->nodeCount, 4);
}

TEST_F(PHandleTest, NormalizeSegmentCases) {
    struct Case {
        const char* label;
        CubicSegment in;
        bool straight;
    };
    const FixedPoint a{0, 0}, b{F(10), 0}, up{F(3), F(4)}, up2{F(7), F(4)};
    const Case cases[] = {
        {"line form", {a, a, b, b}, true},
        {"controls at the start", {a, a, a, b}, true},
        {"controls at the end", {a, b, b, b}, true},
        {"swapped ends kept", {a, b, a, b}, false},
        {"near the chord", {a, {F(3), 100}, {F(7), -100}, b}, true},
        {"a real curve", {a, up, up2, b}, false},
        {"equal controls off the chord", {a, up, up, b}, false},
    };
    for (const Case& c : cases) {
        CubicSegment s = c.in;
        NormalizeSegment(s);
        EXPECT_EQ(SamePoint(s.c1, s.p3) && SamePoint(s.c2, s.p3), c.straight) << c.label;
    }
}

TEST_F(PHandleTest, LoopsAreSplitAtLeastSpeed) {
    // Control legs that cross: a loop.
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, 0, 0);
    PHandleCurveTo(ph, F(30), F(30), F(-20), F(30), F(10), 0);
    EXPECT_EQ(ph->contours->nodeCount, 3);
    const CubicSegment loop{{0, 0}, {F(30), F(30)}, {F(-20), F(30)}, {F(10), 0}};
    EXPECT_TRUE(SegmentHasLoop(loop));
    const Fixed t = SegmentLoopSplitParam(loop);
    EXPECT_GT(t, 131);
    EXPECT_LT(t, 65405);
    // An ordinary arc has no loop.
    EXPECT_FALSE(SegmentHasLoop(CubicSegment{{0, 0}, {0, F(5)}, {F(5), F(10)}, {F(10), F(10)}}));
    // A split parameter within 131 raw of an end is not split.
    PContour* c = ph->contours;
    const int32_t before = c->nodeCount;
    PNode* prev = c->head;
    ContourSplitSegmentAt(c, prev, prev->next, 131);
    ContourSplitSegmentAt(c, prev, prev->next, 65405);
    EXPECT_EQ(c->nodeCount, before);
    ContourSplitSegmentAt(c, prev, prev->next, 132);
    EXPECT_EQ(c->nodeCount, before + 1);
}

// Whether a segment loops does not depend on its size: the same segments
// at 1/16 and at full size, where control points lie more than 32,767 units
// apart (differences a Fixed cannot hold), get the same answer.
TEST_F(PHandleTest, LoopTestHoldsAcrossTheCoordinateRange) {
    struct Case {
        const char* name;
        double p0x, p0y, c1x, c1y, c2x, c2y, p3x, p3y;
        bool loops;
    };
    const Case cases[] = {
        {"crossing legs", -10000, 0, 30000, 30000, -30000, 30000, 10000, 0, true},
        {"end inside the control triangle", 0, -30000, -30000, 30000, 30000, 30000, 0, 0, false},
        {"arc", -32000, -32000, -32000, 32000, 32000, 32000, 32000, -32000, false},
        {"corner loop", -30000, -30000, 31000, 31000, -31000, 31000, 30000, -30000, true},
    };
    for (const Case& c : cases) {
        for (const double scale : {1.0 / 16, 1.0}) {
            const CubicSegment s{{F(c.p0x * scale), F(c.p0y * scale)},
                                 {F(c.c1x * scale), F(c.c1y * scale)},
                                 {F(c.c2x * scale), F(c.c2y * scale)},
                                 {F(c.p3x * scale), F(c.p3y * scale)}};
            EXPECT_EQ(SegmentHasLoop(s), c.loops) << c.name << " at scale " << scale;
        }
    }
}

TEST_F(PHandleTest, WidthsAreCopiedAndInterpolatedOnSplits) {
    PHandle* ph = PHandleNew();
    PHandleSetWidth(ph, -F(2));
    EXPECT_EQ(ph->currentWidth, F(2));
    PHandleMoveTo(ph, 0, 0);
    PHandleSetWidth(ph, F(4));
    PHandleLineTo(ph, F(10), 0);
    PContour* c = ph->contours;
    ContourSplitLineAtMiddle(c, c->head, c->tail);
    EXPECT_EQ(c->nodeCount, 3);
    EXPECT_EQ(c->head->next->width, F(3));
    EXPECT_EQ(c->head->next->anchor.x, F(5));
    EXPECT_EQ(c->tail->width, F(4));
}

TEST_F(PHandleTest, ClosePath) {
    PHandle* ph = PHandleNew();
    PHandleClosePath(ph);  // nothing to close
    PHandleMoveTo(ph, 0, 0);
    PHandleClosePath(ph);  // a bare start point is removed
    EXPECT_EQ(ph->contourCount, 0);
    EXPECT_EQ(ph->contours, nullptr);
    AddPolygon(ph, Square(0, 0, 10));
    EXPECT_EQ(ph->contours->nodeCount, 5);
    PHandleClosePath(ph);  // already closed: nothing added
    EXPECT_EQ(ph->contours->nodeCount, 5);
    int32_t open = -1;
    int32_t closed = -1;
    PHandleMoveTo(ph, F(20), F(20));
    PHandleLineTo(ph, F(30), F(20));
    EXPECT_EQ(PHandleCountContours(ph, &open, &closed), 2);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(PHandleCountNodes(ph), 7);
    EXPECT_EQ(PHandleCountContours(nullptr, &open, &closed), 0);
    EXPECT_EQ(open, 0);
}

TEST_F(PHandleTest, DuplicateReversesContourOrderAndResetsFlags) {
    PHandle* ph = PathOf({Square(0, 0, 10), Square(20, 0, 5)});
    ph->nonZeroWinding = 0;
    ph->overlapFree = 1;
    ph->userWord = 42;
    PHandle* dup = PHandleDuplicate(ph);
    EXPECT_EQ(dup->userWord, 42);
    EXPECT_EQ(dup->nonZeroWinding, 1);
    EXPECT_EQ(dup->overlapFree, 0);
    ASSERT_EQ(dup->contourCount, 2);
    EXPECT_EQ(dup->contours->head->anchor.x, 0);  // the first contour of ph is now last... and first in list
    EXPECT_EQ(dup->contours->next->head->anchor.x, F(20));
}

TEST_F(PHandleTest, ReverseSwapsControlsAndKeepsStraightSegmentsStraight) {
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, 0, 0);
    PHandleCurveTo(ph, 0, F(5), F(5), F(10), F(10), F(10));
    PHandleLineTo(ph, F(20), F(10));
    PHandleReverse(ph);
    const PContour* c = ph->contours;
    const PNode* n0 = c->head;
    const PNode* n1 = n0->next;
    const PNode* n2 = n1->next;
    EXPECT_TRUE(SamePoint(n0->anchor, FixedPoint{F(20), F(10)}));
    EXPECT_TRUE(SamePoint(n1->c1, n1->anchor));  // straight stays straight
    EXPECT_TRUE(SamePoint(n1->c2, n1->anchor));
    EXPECT_TRUE(SamePoint(n2->c1, FixedPoint{F(5), F(10)}));
    EXPECT_TRUE(SamePoint(n2->c2, FixedPoint{0, F(5)}));
    EXPECT_EQ(c->tail, n2);
}

TEST_F(PHandleTest, WalkerReportsSegmentsClosesAndGroups) {
    PHandle* ph = PathOf({Square(0, 0, 10)});
    PHandleMoveTo(ph, F(20), 0);
    PHandleCurveTo(ph, F(20), F(5), F(25), F(5), F(25), 0);
    ph->contours->group = 1;
    std::string log;
    PHandleWalker w;
    w.moveTo = [&](Fixed, Fixed) { log += "M"; };
    w.lineTo = [&](Fixed, Fixed) { log += "L"; };
    w.curveTo = [&](Fixed, Fixed, Fixed, Fixed, Fixed, Fixed) { log += "C"; };
    w.close = [&] { log += "Z"; };
    w.groupChange = [&] { log += "|"; };
    PHandleForAll(ph, w);
    EXPECT_EQ(log, "MC|MLLLLZ");
    // Without lineTo, straight segments go to curveTo.
    log.clear();
    w.lineTo = nullptr;
    w.groupChange = nullptr;
    PHandleForAll(ph, w);
    EXPECT_EQ(log, "MCMCCCCZ");
}

TEST_F(PHandleTest, BoundsAndSettings) {
    PHandle* ph = PathOf({Square(-5, 2, 10)});
    FixedPoint lo;
    FixedPoint hi;
    PHandleGetBounds(ph, lo, hi);
    EXPECT_TRUE(SamePoint(lo, FixedPoint{F(-5), F(2)}));
    EXPECT_TRUE(SamePoint(hi, FixedPoint{F(5), F(12)}));
    ph->contours->bounds.x0 = F(-1);
    PHandleUpdateBounds(ph);
    EXPECT_EQ(ph->bounds.x0, F(-1));
    PHandleSetUserWord(ph, -7);
    EXPECT_EQ(PHandleGetUserWord(ph), -7);
    PHandleSetWinding(ph, false);
    EXPECT_EQ(ph->nonZeroWinding, 0);
    EXPECT_EQ(PHandleLastError(), 0);
}

TEST_F(PHandleTest, CoarseAppendDropsSmallSteps) {
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, 0, 0);
    PHandleCurveToCoarse(ph, 100, 100, 5000, 5000, 10000, -10000);
    EXPECT_EQ(ph->contours->nodeCount, 1);
    PHandleCurveToCoarse(ph, 100, 100, 5000, 5000, 10922, 0);
    EXPECT_EQ(ph->contours->nodeCount, 2);
    // Appending keeps everything (normalisation only).
    PHandleAppendLine(ph, 10922, 0);
    EXPECT_EQ(ph->contours->nodeCount, 3);
}

TEST_F(PHandleTest, AppendContourReproducesWidths) {
    PHandle* src = PHandleNew();
    PHandleSetWidth(src, F(1));
    PHandleMoveTo(src, 0, 0);
    PHandleSetWidth(src, F(3));
    PHandleLineTo(src, F(5), 0);
    PHandle* dst = PHandleNew();
    PHandleSetWidth(dst, F(9));
    PHandleAppendContour(dst, src->contours);
    EXPECT_EQ(dst->currentWidth, F(9));
    EXPECT_EQ(dst->contours->head->width, F(1));
    EXPECT_EQ(dst->contours->tail->width, F(3));
}

// ---- pools ----

TEST_F(PHandleTest, SixtyFirstPoolRaisesMemoryError) {
    // Requests too large to share a pool: each takes a pool of its own.
    // Each request is the size of the pool made for it, so it fills that
    // pool and the next one cannot use it.
    size_t request = kPathPoolMinBytes;
    for (int i = 0; i < kMaxPathPools; ++i) {
        PathPoolAlloc(request);
        EXPECT_EQ(PathPoolCount(), i + 1);
        if (i < kPathPoolDoublings) request *= 2;
    }
    EXPECT_EQ(PathPoolCount(), kMaxPathPools);
    EXPECT_EQ(CodeOf([&] { PathPoolAlloc(request * 4); }), err::kMemory);
    EXPECT_EQ(PathPoolCount(), kMaxPathPools);
    PHandleFreeAll();
    EXPECT_EQ(PathPoolCount(), 0);
}

TEST_F(PHandleTest, BlocksAreReusedSplitAndChecked) {
    void* a = PathPoolAlloc(100);
    void* b = PathPoolAlloc(100);
    std::memset(a, 0x5A, 100);
    PathPoolFree(a);
    EXPECT_EQ(PathPoolAlloc(100), a);  // taken whole from the free list
    PathPoolFree(a);
    void* small = PathPoolAlloc(8);
    EXPECT_EQ(small, a);  // a large free block is split, its front handed out
    void* rest = PathPoolAlloc(40);
    EXPECT_GT(static_cast<char*>(rest), static_cast<char*>(small));
    EXPECT_LT(static_cast<char*>(rest), static_cast<char*>(b));
    // Growing keeps the contents.
    auto* bytes = static_cast<unsigned char*>(PathPoolAlloc(16));
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i);
    auto* grown = static_cast<unsigned char*>(PathPoolRealloc(bytes, 64));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], i);
    // A block freed twice, or a pointer into the middle of one, has the
    // wrong magic.
    PathPoolFree(b);
    EXPECT_EQ(CodeOf([&] { PathPoolFree(b); }), err::kBadPoolBlock);
    EXPECT_EQ(CodeOf([&] { PathPoolFree(reinterpret_cast<char*>(grown) + 24); }), err::kBadPoolBlock);
    // A pointer outside every pool is refused before anything is read.
    int outside = 0;
    EXPECT_EQ(CodeOf([&] { PathPoolFree(&outside); }), err::kBadPoolBlock);
    EXPECT_EQ(CodeOf([&] { PathPoolFree(nullptr); }), err::kBadPoolBlock);
    // A damaged block header is caught when the pool is next used.
    static_cast<PoolBlockHeader*>(static_cast<void*>(reinterpret_cast<char*>(grown) - sizeof(PoolBlockHeader)))->magic = 0;
    EXPECT_EQ(CodeOf([&] { PathPoolFree(grown); }), err::kBadPoolBlock);
}

TEST_F(PHandleTest, OversizedRequestRaisesMemoryError) {
    EXPECT_EQ(CodeOf([] { PathPoolAlloc(size_t{1} << 40); }), err::kMemory);
}

TEST_F(PHandleTest, CancelSurfacesAsZeroAndFreeAllCleansUp) {
    PHandle* ph = PathOf({Square(0, 0, 10)});
    (void)ph;
    PHandleSetAbortProc(ForwardUserAbortCheck);
    LatchUserAbort();
    EXPECT_EQ(CodeOf([] { PHandleNew(); }), 0);
    PHandleEnableAbort(false);
    EXPECT_NE(PHandleNew(), nullptr);
    PHandleEnableAbort(true);
    ResetUserAbort();
    EXPECT_NE(PHandleNew(), nullptr);
    EXPECT_EQ(CodeOf([] { PHandleRaise(err::kPathCancel); }), 0);
    EXPECT_EQ(CodeOf([] { PHandleRaise(err::kRunaway); }), err::kRunaway);
    PHandleFreeAll();
    EXPECT_EQ(PathState().live, nullptr);
    EXPECT_EQ(PathPoolCount(), 0);
}

}  // namespace
}  // namespace iw::test
