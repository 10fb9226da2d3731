#include "Core/Geometry/PHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathPool.h"
#include "Core/Geometry/PathState.h"
#include "Core/Object/UserAbort.h"
#include "Core/Geometry/Winding.h"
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

// Seeded contours for the building shortcuts: random and self-crossing
// polygons, collinear runs that double back over themselves, repeated
// points and steps below the tolerance, curves (some with loops, some
// within the tolerance of their chord), contours that close exactly on
// their first anchor, all at small and at extreme coordinates.
struct BuildStep {
    bool curve;
    FixedPoint c1, c2, p;
};
struct BuildContour {
    FixedPoint start;
    std::vector<BuildStep> steps;
    Fixed width;
    bool close;
};

std::vector<BuildContour> SeededContours(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<BuildContour> out;
    for (const double range : {100.0, 32000.0}) {
        std::uniform_real_distribution<double> coord(-range, range);
        std::uniform_int_distribution<int> kind(0, 5);
        auto pt = [&] { return FixedPoint{F(coord(rng)), F(coord(rng))}; };
        for (int c = 0; c < 12; ++c) {
            BuildContour bc{pt(), {}, F(std::uniform_real_distribution<double>(0, 5)(rng)), c % 3 != 0};
            FixedPoint at = bc.start;
            const int steps = std::uniform_int_distribution<int>(1, 40)(rng);
            for (int i = 0; i < steps; ++i) {
                BuildStep st{false, {}, {}, {}};
                switch (kind(rng)) {
                    case 0:  // a repeated point
                        st.p = at;
                        break;
                    case 1:  // a step below the tolerance
                        st.p = FixedPoint{at.x + std::uniform_int_distribution<Fixed>(-300, 300)(rng), at.y};
                        break;
                    case 2: {  // back towards the start, along the line from it
                        const auto back = [](Fixed from, Fixed to) {
                            return static_cast<Fixed>(from - (int64_t{from} - to) * 2 / 3);
                        };
                        st.p = FixedPoint{back(at.x, bc.start.x), back(at.y, bc.start.y)};
                        break;
                    }
                    case 3:  // a curve with controls anywhere (loops included)
                        st = BuildStep{true, pt(), pt(), pt()};
                        break;
                    case 4:  // a curve with controls on the chord
                    {
                        const FixedPoint p = pt();
                        const auto along = [](Fixed from, Fixed to, int thirds) {
                            return static_cast<Fixed>(from + (int64_t{to} - from) * thirds / 3);
                        };
                        st = BuildStep{true, FixedPoint{along(at.x, p.x, 1), along(at.y, p.y, 1)},
                                       FixedPoint{along(at.x, p.x, 2), along(at.y, p.y, 2)}, p};
                        break;
                    }
                    default:
                        st.p = pt();
                        break;
                }
                if (!st.curve) st.c1 = st.c2 = st.p;
                bc.steps.push_back(st);
                at = st.p;
            }
            if (c % 4 == 1) bc.steps.push_back(BuildStep{false, bc.start, bc.start, bc.start});
            out.push_back(bc);
        }
    }
    return out;
}

// Builds the contours into a new record.
PHandle* BuildContours(const std::vector<BuildContour>& contours) {
    PHandle* ph = PHandleNew();
    for (const BuildContour& bc : contours) {
        PHandleSetWidth(ph, bc.width);
        PHandleMoveTo(ph, bc.start.x, bc.start.y);
        for (const BuildStep& st : bc.steps) PHandleCurveTo(ph, st.c1.x, st.c1.y, st.c2.x, st.c2.y, st.p.x, st.p.y);
        if (bc.close) PHandleClosePath(ph);
    }
    return ph;
}

void ExpectSameRecords(const PHandle* a, const PHandle* b) {
    ASSERT_EQ(a->contourCount, b->contourCount);
    EXPECT_EQ(std::memcmp(&a->bounds, &b->bounds, sizeof(FixedRect)), 0);
    for (const PContour *ca = a->contours, *cb = b->contours; ca || cb; ca = ca->next, cb = cb->next) {
        ASSERT_TRUE(ca && cb);
        ASSERT_EQ(ca->nodeCount, cb->nodeCount);
        EXPECT_EQ(std::memcmp(&ca->bounds, &cb->bounds, sizeof(FixedRect)), 0);
        for (const PNode *na = ca->head, *nb = cb->head; na || nb; na = na->next, nb = nb->next) {
            ASSERT_TRUE(na && nb);
            EXPECT_TRUE(SamePoint(na->c1, nb->c1) && SamePoint(na->c2, nb->c2) && SamePoint(na->anchor, nb->anchor));
            EXPECT_EQ(na->width, nb->width);
        }
    }
}

// The bounds of a record and of each contour hold exactly the points of
// their nodes.
void ExpectBoundsOfNodes(const PHandle* ph) {
    FixedRect all{kEmptyBoundsMin, kEmptyBoundsMin, kEmptyBoundsMax, kEmptyBoundsMax};
    for (const PContour* c = ph->contours; c; c = c->next) {
        const FixedPoint h = c->head->anchor;
        FixedRect box{h.x, h.y, h.x, h.y};
        for (const PNode* n = c->head; n; n = n->next) {
            for (const FixedPoint& p : {n->c1, n->c2, n->anchor}) {
                box = FixedRect{std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
            }
        }
        EXPECT_EQ(std::memcmp(&c->bounds, &box, sizeof(FixedRect)), 0);
        all = FixedRect{std::min(all.x0, box.x0), std::min(all.y0, box.y0), std::max(all.x1, box.x1), std::max(all.y1, box.y1)};
    }
    EXPECT_EQ(std::memcmp(&ph->bounds, &all, sizeof(FixedRect)), 0);
}

// Appending works out each new node's box once and extends both bounds
// with it: the bounds hold exactly the points of the nodes, with and
// without clean-up (loop splits included), and a duplicate (contours
// appended whole) matches the same segments appended one by one.
TEST_F(PHandleTest, SeededBuildsKeepBoundsOfTheirNodes) {
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        const std::vector<BuildContour> contours = SeededContours(seed);
        for (const bool cleanup : {true, false}) {
            PHandleEnableCleanup(cleanup);
            PHandle* built = BuildContours(contours);
            ExpectBoundsOfNodes(built);
            PHandle* dup = PHandleDuplicate(built);
            ExpectBoundsOfNodes(dup);
            PHandle* byHand = PHandleNew();
            for (const PContour* c = built->contours; c; c = c->next) {
                PHandleSetWidth(byHand, c->head->width);
                PHandleMoveTo(byHand, c->head->anchor.x, c->head->anchor.y);
                for (const PNode* n = c->head->next; n; n = n->next) {
                    PHandleSetWidth(byHand, n->width);
                    PHandleCurveTo(byHand, n->c1.x, n->c1.y, n->c2.x, n->c2.y, n->anchor.x, n->anchor.y);
                }
            }
            ExpectSameRecords(byHand, dup);
            PHandleFreeAll();
        }
        PHandleEnableCleanup(true);
    }
}

// The segments PHandleCurveToSegments reports for a contour's steps are
// the nodes appending those steps stores, with and without clean-up: for
// the seeded raw steps (tiny steps dropped, loops split, chords
// normalised) and again for the nodes of the built records (appending
// what clean-up already stored), and ContourStoredSegments lists what
// appending a whole contour stores after what the list held.
TEST_F(PHandleTest, CurveToSegmentsAreTheNodesAppendingStores) {
    // The segments of a contour's nodes, from its first anchor.
    const auto nodeSegments = [](const PContour* c) {
        std::vector<CubicSegment> out;
        for (const PNode* n = c->head; n && n->next; n = n->next) out.push_back(ContourSegment(n, n->next));
        return out;
    };
    // The segments the steps from start store, as reported.
    int64_t splits = 0;
    int64_t drops = 0;
    const auto reported = [&](const FixedPoint& start, const std::vector<CubicSegment>& steps) {
        std::vector<CubicSegment> out;
        FixedPoint at = start;
        for (const CubicSegment& st : steps) {
            CubicSegment stored[2];
            const int count = PHandleCurveToSegments(CubicSegment{at, st.c1, st.c2, st.p3}, start, stored);
            EXPECT_TRUE(count >= 0 && count <= 2);
            splits += count == 2 ? 1 : 0;
            drops += count == 0 ? 1 : 0;
            for (int k = 0; k < count; ++k) {
                EXPECT_TRUE(SamePoint(stored[k].p0, at));
                out.push_back(stored[k]);
                at = stored[k].p3;
            }
        }
        return out;
    };
    const auto expectSame = [](const std::vector<CubicSegment>& got, const std::vector<CubicSegment>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(SamePoint(got[i].p0, want[i].p0) && SamePoint(got[i].c1, want[i].c1) &&
                        SamePoint(got[i].c2, want[i].c2) && SamePoint(got[i].p3, want[i].p3))
                << "segment " << i;
        }
    };
    for (const uint32_t seed : {5u, 6u, 7u}) {
        const std::vector<BuildContour> contours = SeededContours(seed);
        for (const bool cleanup : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " cleanup " << cleanup);
            PHandleEnableCleanup(cleanup);
            for (const BuildContour& bc : contours) {
                PHandle* built = BuildContours({bc});
                std::vector<CubicSegment> steps;
                for (const BuildStep& st : bc.steps) steps.push_back(CubicSegment{{}, st.c1, st.c2, st.p});
                if (bc.close) {
                    // PHandleClosePath appends a line back to the start when
                    // the contour has a segment and ends elsewhere.
                    const std::vector<CubicSegment> open = reported(bc.start, steps);
                    if (!open.empty() && !SamePoint(open.back().p3, bc.start)) {
                        steps.push_back(CubicSegment{{}, bc.start, bc.start, bc.start});
                    }
                }
                if (built->contours) {
                    const std::vector<CubicSegment> stored = nodeSegments(built->contours);
                    expectSame(reported(bc.start, steps), stored);
                    // Appending the stored nodes again.
                    PHandle* dup = PHandleDuplicate(built);
                    expectSame(reported(bc.start, stored), nodeSegments(dup->contours));
                    // The same for the whole contour at once.
                    std::vector<CubicSegment> listed(1);
                    const bool closed = ContourStoredSegments(built->contours, listed);
                    EXPECT_EQ(closed, ContourIsClosed(dup->contours));
                    listed.erase(listed.begin());
                    expectSame(listed, nodeSegments(dup->contours));
                }
                PHandleFreeAll();
            }
        }
        PHandleEnableCleanup(true);
    }
    // The table reaches both rewrites.
    EXPECT_GT(splits, 0);
    EXPECT_GT(drops, 0);
}

// Straight segments skip normalisation and the loop test; both are
// no-ops there: normalisation leaves the straight form as it is, and no
// segment whose second control point is its end has a loop.
TEST_F(PHandleTest, StraightSegmentsNeedNoNormalisationOrLoopTest) {
    std::mt19937 rng(43);
    for (const double range : {1.0, 100.0, 32767.0}) {
        std::uniform_real_distribution<double> coord(-range, range);
        auto pt = [&] { return FixedPoint{F(coord(rng)), F(coord(rng))}; };
        for (int i = 0; i < 2000; ++i) {
            const FixedPoint p0 = pt();
            FixedPoint p3 = i % 7 == 0 ? p0 : pt();
            if (i % 11 == 0) p3 = FixedPoint{p0.x + 1, p0.y};
            CubicSegment line{p0, p3, p3, p3};
            NormalizeSegment(line);
            EXPECT_TRUE(SamePoint(line.c1, p3) && SamePoint(line.c2, p3) && SamePoint(line.p0, p0));
            EXPECT_FALSE(SegmentHasLoop(line));
            EXPECT_FALSE(SegmentHasLoop(CubicSegment{p0, pt(), p3, p3}));
        }
    }
}

// The direction of a contour as told by probes across its segments, each
// probe's two side points counted by ContourWinding on its own: the plain
// form ContourDirection gives its answers in. restarted tells whether the
// far-apart probes could not tell and every segment was probed.
int PlainContourDirection(const PContour* c, bool& restarted) {
    restarted = false;
    if (!c || c->nodeCount <= 1) return kOrientUndetermined;
    std::vector<const PNode*> nodes;
    for (const PNode* n = c->head; n; n = n->next) nodes.push_back(n);
    const int n = static_cast<int>(nodes.size());
    const auto probe = [&](int i) {
        FixedPoint a;
        FixedPoint b;
        if (!SegmentSidePoints(ContourSegment(nodes[i - 1], nodes[i]), 0x8000, 0, a, b)) return 0;
        const int wa = ContourWinding(c, a.x, a.y);
        const int wb = ContourWinding(c, b.x, b.y);
        return wa != 0 && wb == 0 ? 1 : (wa == 0 && wb != 0 ? -1 : 0);
    };
    const int stride = std::max(1, n / 2);
    int sum = 0;
    int count = 0;
    bool restart = false;
    for (int i = stride; i < n && !restart; i += stride) {
        while (i < n && SamePoint(nodes[i - 1]->anchor, nodes[i]->anchor)) ++i;
        if (i >= n) break;
        const int r = probe(i);
        if (r == 0) {
            restart = stride > 1;
            continue;
        }
        sum += r;
        ++count;
    }
    if (restart) {
        restarted = true;
        sum = count = 0;
        for (int i = 1; i < n; ++i) {
            const int r = probe(i);
            sum += r;
            count += r != 0 ? 1 : 0;
        }
    }
    if (count == 0 || std::abs(sum) != count) return kOrientUndetermined;
    return sum > 0 ? kOrientPositive : kOrientNegative;
}

// ContourDirection takes the windings of all its probes in one walk of the
// contour: it answers as the plain form does for the seeded contours
// (self-crossing, doubling back, tiny steps, curves with loops, open and
// closed, small and extreme coordinates), with and without clean-up, for
// contours of one to three nodes, and for contours whose far-apart probes
// cannot tell, which then probe every segment (more points than one walk
// serves).
TEST_F(PHandleTest, ContourDirectionMatchesTheProbesCountedOneByOne) {
    int told = 0;
    int restarts = 0;
    const auto check = [&](PHandle* ph) {
        for (const PContour* c = ph->contours; c; c = c->next) {
            bool restarted = false;
            const int plain = PlainContourDirection(c, restarted);
            EXPECT_EQ(ContourDirection(c), plain) << "contour of " << c->nodeCount << " nodes";
            told += plain != kOrientUndetermined ? 1 : 0;
            restarts += restarted ? 1 : 0;
        }
    };
    for (const uint32_t seed : {21u, 22u, 23u, 24u}) {
        for (const bool cleanup : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " cleanup " << cleanup);
            PHandleEnableCleanup(cleanup);
            check(BuildContours(SeededContours(seed)));
            PHandleFreeAll();
        }
    }
    PHandleEnableCleanup(true);
    // Short contours: a lone point, one segment, a segment there and back,
    // a triangle either way round, a curve closing on itself.
    PHandle* shortOnes = PHandleNew();
    PHandleMoveTo(shortOnes, F(1), F(1));
    PHandleMoveTo(shortOnes, F(0), F(0));
    PHandleLineTo(shortOnes, F(10), F(0));
    PHandleMoveTo(shortOnes, F(0), F(0));
    PHandleLineTo(shortOnes, F(10), F(5));
    PHandleLineTo(shortOnes, F(0), F(0));
    AddPolygon(shortOnes, {{0, 0}, {0, 10}, {10, 0}});
    AddPolygon(shortOnes, {{0, 0}, {10, 0}, {0, 10}});
    PHandleMoveTo(shortOnes, F(0), F(0));
    PHandleCurveTo(shortOnes, F(20), F(20), F(-20), F(20), F(0), F(0));
    PHandleMoveTo(shortOnes, F(0), F(0));
    PHandleCurveTo(shortOnes, F(0), F(30), F(30), F(30), F(30), F(0));
    PHandleClosePath(shortOnes);
    check(shortOnes);
    // Figure eights, whose lobes turn opposite ways, and circles traced
    // twice, the second time inside the first: the probes on the inner
    // turn find both sides filled and cannot tell, so every segment is
    // probed, more points than one walk serves.
    for (const int n : {6, 9, 24, 41}) {
        PHandle* shapes = PHandleNew();
        Polygon eight;
        Polygon twice;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * M_PI * i / n;
            eight.push_back({100 * std::sin(t), 60 * std::sin(2 * t)});
            twice.push_back({100 * std::cos(t), 100 * std::sin(t)});
        }
        for (int i = 0; i < n; ++i) {
            const double t = 2 * M_PI * i / n;
            twice.push_back({50 * std::cos(t), 50 * std::sin(t)});
        }
        AddPolygon(shapes, eight);
        AddPolygon(shapes, twice);
        check(shapes);
        PHandleFreeAll();
    }
    EXPECT_GT(told, 20);
    EXPECT_GT(restarts, 0);
}

// A closed loop of straight segments stored as they stand (each a
// tolerance or more long along x or y, each starting where the one before
// ends), the way the boolean engine stores a lone loop: read from the
// segments, its direction is ContourDirection's, turned round or not. The
// seeded loops: stars and wavy rings of a few to thousands of segments,
// either way round, at small and extreme coordinates; loops whose probes
// land beyond a part thinner than the probe distance (slits and spikes, so
// that the far-apart probes cannot tell and every segment is probed);
// figure eights; staircases on a grid of half units, whose side probes lie
// at the y of other anchors; loops of segments too short for a side probe;
// and a loop
// whose nodes miss a segment (the contour is then read from its nodes).
TEST_F(PHandleTest, StraightLoopDirectionMatchesContourDirection) {
    std::mt19937 rng(0x5EED0441);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int told[3] = {0, 0, 0};
    int restarts = 0;
    int cases = 0;
    // The anchors as raw points; steps shorter than a tolerance along both
    // axes are dropped, as the clean-up would drop them.
    const auto check = [&](std::vector<FixedPoint> anchors, const char* label) {
        std::vector<FixedPoint> kept{anchors[0]};
        for (size_t i = 1; i < anchors.size(); ++i) {
            const FixedPoint& a = kept.back();
            const FixedPoint& b = anchors[i];
            if (std::llabs(int64_t{b.x} - a.x) >= kPathTolerance || std::llabs(int64_t{b.y} - a.y) >= kPathTolerance) kept.push_back(b);
        }
        while (kept.size() > 1 && std::llabs(int64_t{kept.back().x} - kept[0].x) < kPathTolerance &&
               std::llabs(int64_t{kept.back().y} - kept[0].y) < kPathTolerance) {
            kept.pop_back();
        }
        if (kept.size() < 2) return;
        kept.push_back(kept[0]);
        std::vector<CubicSegment> segments;
        for (size_t i = 1; i < kept.size(); ++i) segments.push_back(CubicSegment{kept[i - 1], kept[i], kept[i], kept[i]});
        for (const bool reversed : {false, true}) {
            PHandle* ph = PHandleNew();
            PHandleMoveTo(ph, kept[0].x, kept[0].y);
            PHandleCurveToRun(ph, segments.data(), segments.size());
            PContour* c = ph->contours;
            ASSERT_EQ(c->nodeCount, static_cast<int32_t>(segments.size() + 1)) << label;
            if (reversed) ContourReverse(c);
            bool restarted = false;
            const int plain = PlainContourDirection(c, restarted);
            const int expected = ContourDirection(c);
            EXPECT_EQ(expected, plain) << label;
            EXPECT_EQ(StraightLoopDirection(c, segments.data(), segments.size(), reversed), expected)
                << label << ", " << segments.size() << " segments, " << (reversed ? "turned round" : "as stored");
            ++told[expected];
            restarts += restarted ? 1 : 0;
            ++cases;
            PHandleFree(ph);
        }
    };
    const auto ring = [&](double cx, double cy, double r, double a, int waves, int n, bool clockwise) {
        std::vector<FixedPoint> pts;
        for (int i = 0; i < n; ++i) {
            const double t = (clockwise ? -2 : 2) * M_PI * i / n;
            const double rr = r + a * std::sin(waves * t);
            pts.push_back(FixedPoint{F(cx + rr * std::cos(t)), F(cy + rr * std::sin(t))});
        }
        return pts;
    };
    for (int i = 0; i < 60; ++i) {
        // Stars and wavy rings, from a few units across to the edge of the
        // coordinate range.
        const double r = std::pow(10.0, 0.3 + 4.2 * unit(rng));
        const double room = std::max(0.0, 32000.0 - 1.3 * r);
        const int n = 3 + static_cast<int>(unit(rng) * (i % 4 == 0 ? 4000 : 120));
        const double a = r * (i % 3 == 0 ? 0.0 : 0.3 * unit(rng));
        check(ring((2 * unit(rng) - 1) * room, (2 * unit(rng) - 1) * room, r, a, 1 + static_cast<int>(unit(rng) * 40), n, i % 2 == 0),
              "ring");
    }
    for (int i = 0; i < 60; ++i) {
        // A ring with a slit or a spike thinner than the probe distance
        // (half a unit) cut in at a node near the probed one, or a notch
        // just beside it.
        const int n = 6 + static_cast<int>(unit(rng) * 60);
        std::vector<FixedPoint> pts = ring(0, 0, 20 + 200 * unit(rng), 0, 0, n, i % 2 == 0);
        const size_t at = (pts.size() + 1) / 2 - 1 + static_cast<size_t>(unit(rng) * 3);
        const FixedPoint p = pts[at % pts.size()];
        const double depth = (i % 3 == 0 ? -1 : 1) * (2 + 10 * unit(rng));
        const double width = (i % 4 == 3 ? 0.8 : 0.05 + 0.3 * unit(rng));
        const double len = std::hypot(FixedToDouble(p.x), FixedToDouble(p.y));
        const double ux = FixedToDouble(p.x) / len;
        const double uy = FixedToDouble(p.y) / len;
        const auto off = [&](double along, double across) {
            return FixedPoint{F(FixedToDouble(p.x) + along * ux - across * uy), F(FixedToDouble(p.y) + along * uy + across * ux)};
        };
        const std::vector<FixedPoint> cut{off(0, -width), off(-depth, -width / 2), off(-depth, width / 2), off(0, width)};
        pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(at % pts.size()) + 1, cut.begin(), cut.end());
        check(pts, "slit or spike");
    }
    for (const int n : {6, 9, 24, 41, 300}) {
        // Figure eights: their lobes turn opposite ways.
        std::vector<FixedPoint> eight;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * M_PI * i / n;
            eight.push_back(FixedPoint{F(100 * std::sin(t)), F(60 * std::sin(2 * t))});
        }
        check(eight, "figure eight");
    }
    for (int i = 0; i < 20; ++i) {
        // Segments of one to four tolerances: too short for a side probe.
        const int n = 3 + static_cast<int>(unit(rng) * 30);
        const Fixed step = static_cast<Fixed>(kPathTolerance * (1 + 3 * unit(rng)));
        std::vector<FixedPoint> pts;
        FixedPoint at{F(30000 * (2 * unit(rng) - 1)), F(30000 * (2 * unit(rng) - 1))};
        for (int k = 0; k < n; ++k) pts.push_back(FixedPoint{at.x + k * step, at.y});
        for (int k = n; k > 0; --k) pts.push_back(FixedPoint{at.x + k * step, at.y + step});
        check(pts, "short steps");
    }
    for (int i = 0; i < 200; ++i) {
        // Staircases on a grid of half units: side probes half a unit off a
        // level segment lie at the y of other anchors, where a segment
        // ending there counts half.
        const int n = 2 + static_cast<int>(unit(rng) * 12);
        const double step = i % 4 == 0 ? 1.0 : 0.5;
        const double x0 = std::floor((2 * unit(rng) - 1) * 1000) * step;
        const double y0 = std::floor((2 * unit(rng) - 1) * 1000) * step;
        std::vector<FixedPoint> pts{FixedPoint{F(x0), F(y0)}};
        for (int k = 0; k < n; ++k) {
            const double h = y0 + step * (1 + std::floor(unit(rng) * 3));
            pts.push_back(FixedPoint{F(x0 + k * step), F(h)});
            pts.push_back(FixedPoint{F(x0 + (k + 1) * step), F(h)});
        }
        pts.push_back(FixedPoint{F(x0 + n * step), F(y0)});
        if (i % 4 < 2) std::reverse(pts.begin(), pts.end());
        check(pts, "staircase");
    }
    // Contours whose nodes do not follow the segments as given are read
    // from their nodes.
    {
        const std::vector<FixedPoint> square{{0, 0}, {0, F(10)}, {F(10), F(10)}, {F(10), 0}, {0, 0}};
        std::vector<CubicSegment> segments;
        for (size_t i = 1; i < square.size(); ++i) segments.push_back(CubicSegment{square[i - 1], square[i], square[i], square[i]});
        PHandle* ph = PHandleNew();
        PHandleMoveTo(ph, 0, 0);
        PHandleCurveToRun(ph, segments.data(), segments.size());
        EXPECT_EQ(StraightLoopDirection(ph->contours, segments.data(), segments.size() - 1, false), ContourDirection(ph->contours));
        EXPECT_EQ(StraightLoopDirection(nullptr, segments.data(), segments.size(), false), kOrientUndetermined);
        PHandleFree(ph);
    }
    EXPECT_GT(cases, 600);
    EXPECT_GT(told[kOrientPositive], 50);
    EXPECT_GT(told[kOrientNegative], 50);
    EXPECT_GT(told[kOrientUndetermined], 10);
    EXPECT_GT(restarts, 10);
}

// The clean-up of a straight segment at the edges of the tolerance: steps
// of 0 and 1 raw unit, just under, at and just over the tolerance and of
// ten tolerances, either way and along either axis or both, from far away and from beside the first
// anchor, ending on it or not, in the stored and in the line form, at
// extreme coordinates. PHandleCurveToSegments and PHandleCurveToRun store
// what PHandleCurveTo stores.
TEST_F(PHandleTest, StraightCleanUpAtTheToleranceMatchesSingleAppends) {
    const Fixed steps[] = {0, 1, -1, kPathTolerance - 1, -(kPathTolerance - 1), kPathTolerance, -kPathTolerance,
                           kPathTolerance + 1, 10 * kPathTolerance, -10 * kPathTolerance};
    const Fixed far = F(32000);
    int dropped = 0;
    int kept = 0;
    for (const FixedPoint head : {FixedPoint{0, 0}, FixedPoint{far, -far}, FixedPoint{-far, far}}) {
        for (const bool fromHead : {true, false}) {
            // The current point: the first anchor itself, or a point a
            // little off it (within the tolerance, so steps back to the
            // anchor are tiny) after a kept step.
            const FixedPoint from = fromHead ? head : FixedPoint{head.x + kPathTolerance / 2, head.y - kPathTolerance / 3};
            for (const Fixed dx : steps) {
                for (const Fixed dy : steps) {
                    for (const bool lineForm : {false, true}) {
                        const FixedPoint end{static_cast<Fixed>(from.x + dx), static_cast<Fixed>(from.y + dy)};
                        const FixedPoint c1 = lineForm ? from : end;
                        const auto start = [&](PHandle* ph) {
                            PHandleMoveTo(ph, head.x, head.y);
                            if (!fromHead) {
                                PHandleAppendLine(ph, from.x, from.y);
                            }
                        };
                        PHandle* single = PHandleNew();
                        start(single);
                        PHandleCurveTo(single, c1.x, c1.y, end.x, end.y, end.x, end.y);
                        PHandle* run = PHandleNew();
                        start(run);
                        const CubicSegment step{{}, c1, end, end};
                        PHandleCurveToRun(run, &step, 1);
                        ExpectSameRecords(single, run);
                        CubicSegment stored[2];
                        const int count = PHandleCurveToSegments(CubicSegment{from, c1, end, end}, head, stored);
                        const int added = single->contours->nodeCount - (fromHead ? 1 : 2);
                        ASSERT_EQ(count, added) << dx << " " << dy;
                        if (count == 1) {
                            EXPECT_TRUE(SamePoint(stored[0].p0, from) && SamePoint(stored[0].c1, end) &&
                                        SamePoint(stored[0].c2, end) && SamePoint(stored[0].p3, end));
                            EXPECT_TRUE(SamePoint(single->contours->tail->c1, end));
                        }
                        (count == 0 ? dropped : kept) += 1;
                        PHandleFreeAll();
                    }
                }
            }
        }
    }
    EXPECT_GT(dropped, 50);
    EXPECT_GT(kept, 50);
}

// Seeded steps for appending in runs: straight segments in the stored form
// and in the line form from the current point, line forms whose first
// control point is a stale point (not the current one), steps below the
// tolerance, repeated points, exact returns to the first anchor and tiny
// steps beside it, curves anywhere (loops included) and curves whose second
// control point is their end, at small and at extreme coordinates.
// maxCount: the most steps; straightWeight: further weight of plain
// straight steps (kinds 0 and 1), for long stretches of them.
std::vector<CubicSegment> RunAppendSteps(std::mt19937& rng, const FixedPoint& start, double range, int maxCount = 60,
                                         int straightWeight = 0) {
    std::uniform_real_distribution<double> coord(-range, range);
    std::uniform_int_distribution<int> kind(0, 9 + straightWeight);
    std::uniform_int_distribution<Fixed> tiny(-400, 400);
    auto pt = [&] { return FixedPoint{F(coord(rng)), F(coord(rng))}; };
    std::vector<CubicSegment> steps;
    FixedPoint at = start;
    FixedPoint before = start;
    const int count = std::uniform_int_distribution<int>(1, maxCount)(rng);
    for (int i = 0; i < count; ++i) {
        CubicSegment s{};
        const int k = kind(rng);
        switch (k > 9 ? k % 2 : k) {
            case 0: {
                const FixedPoint p = pt();
                s = CubicSegment{{}, p, p, p};
                break;
            }
            case 1: {  // line form from the current point
                const FixedPoint p = pt();
                s = CubicSegment{{}, at, p, p};
                break;
            }
            case 2: {  // line form from a point that is not the current one
                const FixedPoint p = pt();
                s = CubicSegment{{}, before, p, p};
                break;
            }
            case 3: {  // a step below the tolerance, in either form
                const FixedPoint p{at.x + tiny(rng), at.y + tiny(rng)};
                s = i % 2 == 0 ? CubicSegment{{}, p, p, p} : CubicSegment{{}, at, p, p};
                break;
            }
            case 4:
                s = CubicSegment{{}, at, at, at};
                break;
            case 5:
                s = CubicSegment{{}, start, start, start};
                break;
            case 6: {  // a tiny step ending beside the first anchor
                const FixedPoint p{start.x + tiny(rng), start.y};
                s = CubicSegment{{}, p, p, p};
                break;
            }
            case 7:
                s = CubicSegment{{}, pt(), pt(), pt()};
                break;
            case 8: {
                const FixedPoint p = pt();
                s = CubicSegment{{}, pt(), p, p};
                break;
            }
            default: {  // a curve with a loop
                const FixedPoint p = pt();
                s = CubicSegment{{}, FixedPoint{p.x, at.y}, FixedPoint{at.x, p.y}, FixedPoint{at.x, at.y == p.y ? p.y + 1 : at.y}};
                break;
            }
        }
        steps.push_back(s);
        before = at;
        at = s.p3;
    }
    return steps;
}

// What a record holds, and where its blocks lie relative to the record: the
// same pool blocks in the same order give the same offsets.
std::string DescribeRunRecord(const PHandle* ph) {
    std::ostringstream out;
    const auto offset = [ph](const void* p) { return reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(ph); };
    out << ph->contourCount << " bounds " << ph->bounds.x0 << ' ' << ph->bounds.y0 << ' ' << ph->bounds.x1 << ' '
        << ph->bounds.y1 << '\n';
    for (const PContour* c = ph->contours; c; c = c->next) {
        out << " contour @" << offset(c) << " nodes " << c->nodeCount << " tail @" << offset(c->tail) << " bounds "
            << c->bounds.x0 << ' ' << c->bounds.y0 << ' ' << c->bounds.x1 << ' ' << c->bounds.y1 << '\n';
        for (const PNode* n = c->head; n; n = n->next) {
            out << "  @" << offset(n) << ' ' << n->c1.x << ',' << n->c1.y << ' ' << n->c2.x << ',' << n->c2.y << ' '
                << n->anchor.x << ',' << n->anchor.y << " w " << n->width << '\n';
        }
    }
    return out.str();
}

int gRunAppendPollsLeft = -1;
bool RunAppendCancelAfterPolls() { return gRunAppendPollsLeft >= 0 && gRunAppendPollsLeft-- == 0; }

// Appends the steps to a contour started at start in a new record, in one
// run or one PHandleCurveTo at a time; cancelAfter >= 0 cancels at that
// pool allocation of the appends. Returns the record's description and the
// error code (12345: none).
std::pair<std::string, int32_t> RunAppendJob(const FixedPoint& start, const std::vector<CubicSegment>& steps, bool inRun,
                                             Fixed width, int cancelAfter) {
    PHandle* ph = PHandleNew();
    PHandleSetWidth(ph, width);
    PHandleMoveTo(ph, start.x, start.y);
    PHandleSetAbortProc(RunAppendCancelAfterPolls);
    gRunAppendPollsLeft = cancelAfter;
    const int32_t code = CodeOf([&] {
        if (inRun) {
            PHandleCurveToRun(ph, steps.data(), steps.size());
        } else {
            for (const CubicSegment& s : steps) PHandleCurveTo(ph, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p3.x, s.p3.y);
        }
    });
    PHandleSetAbortProc(nullptr);
    gRunAppendPollsLeft = -1;
    std::string described = DescribeRunRecord(ph);
    PHandleFreeAll();
    return {described, code};
}

// Appends steps to ph after its move: in one run, or one PHandleCurveTo a
// step; the description of what was stored, the path library then freed.
std::string AppendedAndDescribed(PHandle* ph, const std::vector<CubicSegment>& steps, bool inRun) {
    if (inRun) {
        PHandleCurveToRun(ph, steps.data(), steps.size());
    } else {
        for (const CubicSegment& s : steps) PHandleCurveTo(ph, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p3.x, s.p3.y);
    }
    std::string described = DescribeRunRecord(ph);
    PHandleFreeAll();
    return described;
}

// A run stores what PHandleCurveTo stores step by step: the same nodes
// (line forms rewritten, tiny steps dropped, loops split), widths, bounds
// and pool blocks, with clean-up on and off, and when a cancel stops it part
// way the same nodes and bounds are left. PHandleCurveToSegments reports
// the stored segments for every step, line forms included.
TEST_F(PHandleTest, RunsOfSegmentsStoreWhatSingleAppendsStore) {
    std::mt19937 rng(2024);
    int64_t straightKept = 0;
    for (const double range : {2.0, 500.0, 32767.0}) {
        for (int trial = 0; trial < 40; ++trial) {
            std::uniform_real_distribution<double> coord(-range, range);
            const FixedPoint start{F(coord(rng)), F(coord(rng))};
            const std::vector<CubicSegment> steps = RunAppendSteps(rng, start, range);
            const Fixed width = trial % 3 == 0 ? 0 : F(1.5);
            for (const bool cleanup : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "range " << range << " trial " << trial << " cleanup " << cleanup);
                PHandleEnableCleanup(cleanup);
                const auto single = RunAppendJob(start, steps, false, width, -1);
                const auto run = RunAppendJob(start, steps, true, width, -1);
                EXPECT_EQ(single.second, 12345);
                EXPECT_EQ(run.second, 12345);
                EXPECT_EQ(run.first, single.first);
                for (const int cancelAt : {0, 1, 5, 17}) {
                    const auto cancelledSingle = RunAppendJob(start, steps, false, width, cancelAt);
                    const auto cancelledRun = RunAppendJob(start, steps, true, width, cancelAt);
                    EXPECT_EQ(cancelledRun.second, cancelledSingle.second) << "cancel at " << cancelAt;
                    EXPECT_EQ(cancelledRun.first, cancelledSingle.first) << "cancel at " << cancelAt;
                }
                // The reported segments are the stored nodes.
                PHandle* ph = PHandleNew();
                PHandleMoveTo(ph, start.x, start.y);
                FixedPoint at = start;
                for (const CubicSegment& s : steps) {
                    CubicSegment stored[2];
                    const int count = PHandleCurveToSegments(CubicSegment{at, s.c1, s.c2, s.p3}, start, stored);
                    const PNode* tail = ph->contours->tail;
                    PHandleCurveTo(ph, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p3.x, s.p3.y);
                    int added = 0;
                    for (const PNode* n = tail; n->next; n = n->next, ++added) {
                        ASSERT_LT(added, count);
                        const CubicSegment got = ContourSegment(n, n->next);
                        EXPECT_TRUE(SamePoint(got.p0, stored[added].p0) && SamePoint(got.c1, stored[added].c1) &&
                                    SamePoint(got.c2, stored[added].c2) && SamePoint(got.p3, stored[added].p3));
                    }
                    EXPECT_EQ(added, count);
                    if (count == 1 && SamePoint(stored[0].c1, stored[0].p3) && SamePoint(stored[0].c2, stored[0].p3)) {
                        ++straightKept;
                    }
                    at = ph->contours->tail->anchor;
                }
                PHandleFreeAll();
            }
        }
    }
    PHandleEnableCleanup(true);
    EXPECT_GT(straightKept, 0);
}

// Long runs of straight steps in the form the engine writes (both control
// points at the end) store what single appends store: steps far longer than
// the tolerance, steps just over and just under it along one axis or both,
// steps of nothing, steps back onto the first anchor, and steps across the
// whole coordinate range whose length, modulo 2^32, comes within the
// tolerance (from near INT32_MIN to near INT32_MAX and back, in x, y or
// both), in runs of every length around the 64 steps a run looks at a time.
TEST_F(PHandleTest, LongRunsOfStraightStepsStoreWhatSingleAppendsStore) {
    std::mt19937 rng(0x51DE);
    const Fixed t = kPathTolerance;
    const std::vector<Fixed> smallSteps = {0, 1, t - 1, -(t - 1), t, -t, t + 1, 10 * t, -10 * t};
    int jobs = 0;
    for (const int length : {1, 63, 64, 65, 130, 300}) {
        for (int trial = 0; trial < 6; ++trial) {
            const bool edgeOfRange = trial >= 3;
            const FixedPoint start = edgeOfRange ? FixedPoint{INT32_MIN + 50, INT32_MIN + 60} : FixedPoint{F(10), F(-20)};
            std::vector<CubicSegment> steps;
            FixedPoint at = start;
            for (int k = 0; k < length; ++k) {
                FixedPoint end;
                const int kind = static_cast<int>(rng() % 10);
                if (edgeOfRange && kind < 3) {
                    // Across the range: the far side of x, y or both, a few raw
                    // units short of where the length wraps to nothing.
                    const auto across = [&](Fixed v) {
                        const int64_t off = static_cast<int64_t>(rng() % (2 * t)) - t;
                        return v < 0 ? static_cast<Fixed>(int64_t{INT32_MAX} - 100 + std::min<int64_t>(off, 100))
                                     : static_cast<Fixed>(int64_t{INT32_MIN} + 100 + std::max<int64_t>(off, -100));
                    };
                    end = FixedPoint{kind != 1 ? across(at.x) : at.x, kind != 0 ? across(at.y) : at.y};
                } else if (kind == 3) {
                    end = start;
                } else {
                    const auto step = [&](Fixed v) {
                        const int64_t moved = int64_t{v} + smallSteps[rng() % smallSteps.size()];
                        return static_cast<Fixed>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
                    };
                    end = FixedPoint{step(at.x), step(at.y)};
                }
                steps.push_back(CubicSegment{at, end, end, end});
                at = end;
            }
            for (const bool cleanup : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "length " << length << " trial " << trial << " cleanup " << cleanup);
                PHandleEnableCleanup(cleanup);
                // No abort callback: a run looks at 64 steps at a time.
                const auto job = [&](bool inRun) {
                    PHandle* ph = PHandleNew();
                    PHandleMoveTo(ph, start.x, start.y);
                    return AppendedAndDescribed(ph, steps, inRun);
                };
                const std::string single = job(false);
                EXPECT_EQ(job(true), single);
                ++jobs;
            }
        }
    }
    PHandleEnableCleanup(true);
    EXPECT_EQ(jobs, 6 * 6 * 2);
}

// A run checks its record as PHandleCurveTo does: 8200 for a record that is
// not alive or has no contour, nothing done for an empty run.
TEST_F(PHandleTest, RunsOfSegmentsRaiseAsSingleAppends) {
    const CubicSegment line{{}, {F(1), F(1)}, {F(1), F(1)}, {F(1), F(1)}};
    PHandle* empty = PHandleNew();
    EXPECT_EQ(CodeOf([&] { PHandleCurveToRun(empty, &line, 1); }), err::kBadPath);
    EXPECT_EQ(CodeOf([&] { PHandleCurveToRun(nullptr, &line, 1); }), err::kBadPath);
    EXPECT_EQ(CodeOf([&] { PHandleCurveToRun(empty, &line, 0); }), 12345);
    PHandle* freed = PHandleNew();
    PHandleMoveTo(freed, 0, 0);
    PHandleFree(freed);
    EXPECT_EQ(CodeOf([&] { PHandleCurveToRun(freed, &line, 1); }), err::kBadPath);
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

namespace iw::test::phandle_batch_test {

// A job as RunAppendJob's, without an abort callback (appends then take
// their nodes' blocks in batches), after a seeded history of node-sized
// blocks made and partly freed, so that freed blocks and part-used runs
// serve the appends.
std::string LongAppendJob(const FixedPoint& start, const std::vector<CubicSegment>& steps, bool inRun, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<void*> history;
    const int made = std::uniform_int_distribution<int>(0, 300)(rng);
    for (int i = 0; i < made; ++i) history.push_back(PathPoolAllocRun(sizeof(PNode)));
    std::shuffle(history.begin(), history.end(), rng);
    history.resize(history.size() / 2);
    for (void* p : history) PathPoolFree(p);
    PHandle* ph = PHandleNew();
    PHandleSetWidth(ph, F(0.75));
    PHandleMoveTo(ph, start.x, start.y);
    return AppendedAndDescribed(ph, steps, inRun);
}

// Long runs, mostly straight with curves, loops, tiny and closing steps
// among them, store what single appends store in the same pool blocks when
// their nodes' blocks are taken in batches: stretches longer than a batch,
// across runs of the pools and over freed blocks, clean-up on and off.
TEST_F(PHandleTest, LongRunsTakeTheBlocksOfSingleAppends) {
    std::mt19937 rng(77);
    for (const double range : {2.0, 500.0, 32767.0}) {
        for (int trial = 0; trial < 12; ++trial) {
            std::uniform_real_distribution<double> coord(-range, range);
            const FixedPoint start{F(coord(rng)), F(coord(rng))};
            const std::vector<CubicSegment> steps = RunAppendSteps(rng, start, range, 400, 30);
            const auto seed = static_cast<uint32_t>(trial + 1);
            for (const bool cleanup : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "range " << range << " trial " << trial << " cleanup " << cleanup);
                PHandleEnableCleanup(cleanup);
                EXPECT_EQ(LongAppendJob(start, steps, true, seed), LongAppendJob(start, steps, false, seed));
            }
        }
    }
    PHandleEnableCleanup(true);
}

// A contour appended as given (PHandleAppendCurve: nothing dropped or
// split) through start and the steps.
PContour* RawContour(PHandle* ph, const FixedPoint& start, const std::vector<CubicSegment>& steps) {
    PHandleMoveTo(ph, start.x, start.y);
    for (const CubicSegment& s : steps) PHandleAppendCurve(ph, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p3.x, s.p3.y);
    return ph->contours;
}

bool SameSegments(const std::vector<CubicSegment>& a, const std::vector<CubicSegment>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!SamePoint(a[i].p0, b[i].p0) || !SamePoint(a[i].c1, b[i].c1) || !SamePoint(a[i].c2, b[i].c2) ||
            !SamePoint(a[i].p3, b[i].p3)) {
            return false;
        }
    }
    return true;
}

// The reader gives the segments ContourStoredSegments lists, in chunks of
// any size, for contours as given: curves and lines mixed, closing and tiny
// steps, a lone node, contours whose every step the clean-up drops, and
// seeded generated ones, clean-up on and off. A contour whose last anchor
// is its first is closed in the stored form exactly when a segment is
// kept (which the arrangement of a pair relies on).
TEST_F(PHandleTest, StoredReaderGivesTheStoredSegments) {
    const FixedPoint o{0, 0};
    const auto line = [](double x, double y) {
        const FixedPoint p{F(x), F(y)};
        return CubicSegment{{}, p, p, p};
    };
    const auto curve = [](double ax, double ay, double bx, double by, double x, double y) {
        return CubicSegment{{}, {F(ax), F(ay)}, {F(bx), F(by)}, {F(x), F(y)}};
    };
    struct Row {
        const char* label;
        std::vector<CubicSegment> steps;
    };
    std::vector<Row> rows = {
        {"lone node", {}},
        {"square", {line(0, 10), line(10, 10), line(10, 0), line(0, 0)}},
        {"curves and lines", {curve(0, 5, 5, 10, 10, 10), line(10, 0), curve(8, -3, 2, -3, 0, 0)}},
        {"line forms", {CubicSegment{{}, o, {F(0), F(10)}, {F(0), F(10)}}, line(10, 10), line(0, 0)}},
        {"tiny closing step", {line(0, 10), line(10, 10), line(0, 0.003), line(0, 0)}},
        {"open, tiny last step", {line(0, 10), line(10, 10), line(0, 0), line(0.002, 0.001)}},
        {"every step dropped", {line(0, 0), line(0.001, 0), line(0, 0)}},
        {"back on itself", {line(0, 0)}},
        {"loop curve", {curve(10, 0, 0, 10, 0, 0.5), line(0, 0)}},
        {"open", {line(0, 10), curve(3, 12, 6, 12, 10, 10)}},
    };
    std::mt19937 rng(91);
    for (int trial = 0; trial < 60; ++trial) {
        const double range = trial % 3 == 0 ? 2.0 : (trial % 3 == 1 ? 500.0 : 32767.0);
        std::vector<CubicSegment> steps = RunAppendSteps(rng, o, range, 150, trial % 2 == 0 ? 20 : 0);
        if (trial % 4 != 3) steps.push_back(CubicSegment{{}, o, o, o});
        rows.push_back({"generated", std::move(steps)});
    }
    int closedRaw = 0;
    int droppedWhole = 0;
    for (const bool cleanup : {true, false}) {
        PHandleEnableCleanup(cleanup);
        for (size_t r = 0; r < rows.size(); ++r) {
            SCOPED_TRACE(::testing::Message() << rows[r].label << " " << r << " cleanup " << cleanup);
            PHandle* ph = PHandleNew();
            const PContour* c = RawContour(ph, o, rows[r].steps);
            std::vector<CubicSegment> listed;
            const bool closed = ContourStoredSegments(c, listed);
            for (const size_t capacity : {size_t{2}, size_t{3}, size_t{7}, size_t{64}}) {
                ContourStoredReader reader(c);
                std::vector<CubicSegment> read;
                std::vector<CubicSegment> chunk(capacity);
                while (const size_t n = reader.Read(chunk.data(), capacity)) {
                    ASSERT_LE(n, capacity);
                    read.insert(read.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
                    EXPECT_TRUE(SamePoint(reader.At(), read.back().p3));
                }
                EXPECT_TRUE(SameSegments(read, listed)) << "capacity " << capacity;
                EXPECT_EQ(closed, !read.empty() && SamePoint(reader.At(), c->head->anchor));
            }
            if (ContourIsClosed(c)) {
                ++closedRaw;
                if (listed.empty()) ++droppedWhole;
                EXPECT_EQ(closed, !listed.empty());
            }
            PHandleFree(ph);
        }
    }
    PHandleEnableCleanup(true);
    ContourStoredReader none(nullptr);
    CubicSegment chunk[2];
    EXPECT_EQ(none.Read(chunk, 2), 0u);
    EXPECT_GT(closedRaw, 20);
    EXPECT_GT(droppedWhole, 0);
}

// Everything a result record holds but its addresses.
std::string DescribeResult(PHandle* ph) {
    if (!ph) return "none";
    std::ostringstream out;
    out << "contours " << ph->contourCount << " free " << int{ph->overlapFree} << '\n';
    for (const PContour* c = ph->contours; c; c = c->next) {
        out << " group " << c->group << " nodes " << c->nodeCount << '\n';
        for (const PNode* n = c->head; n; n = n->next) {
            out << "  " << n->c1.x << ',' << n->c1.y << ' ' << n->c2.x << ',' << n->c2.y << ' ' << n->anchor.x << ','
                << n->anchor.y << '\n';
        }
    }
    return out.str();
}

// The booleans build their arrangement from both operands' stored forms as
// their concatenation would hold them (shortcuts on) or from that
// concatenation itself (off): the same results node for node, for operands
// whose contours as given are closed, closed but dropped whole by the
// clean-up, open but closed once stored, open, lone nodes, with curves and
// lines mixed, and seeded generated ones.
TEST_F(PHandleTest, PairArrangementFromStoredFormsMatchesTheConcatenation) {
    const auto line = [](double x, double y) {
        const FixedPoint p{F(x), F(y)};
        return CubicSegment{{}, p, p, p};
    };
    const auto curve = [](double ax, double ay, double bx, double by, double x, double y) {
        return CubicSegment{{}, {F(ax), F(ay)}, {F(bx), F(by)}, {F(x), F(y)}};
    };
    struct Contour {
        FixedPoint start;
        std::vector<CubicSegment> steps;
    };
    const auto at = [](double x, double y) { return FixedPoint{F(x), F(y)}; };
    const std::vector<Contour> kinds = {
        {at(0, 0), {line(0, 10), curve(3, 13, 7, 13, 10, 10), line(10, 0), line(0, 0)}},
        {at(5, 5), {line(5, 5.001), line(5, 5)}},                                          // dropped whole
        {at(2, 2), {line(2, 14), line(14, 14), line(14, 2), line(2, 2), line(2.002, 2)}},  // open, closes stored
        {at(-3, 4), {line(20, 4), curve(22, 8, 18, 9, 16, 12)}},                           // open
        {at(7, 7), {}},                                                                    // lone node
        {at(-5, -5), {curve(0, -8, 8, -2, 12, 3), line(12, 12), line(-5, 12), line(-5, -5)}},
    };
    std::mt19937 rng(404);
    std::vector<std::pair<std::vector<Contour>, std::vector<Contour>>> operands;
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<Contour> a;
        std::vector<Contour> b;
        for (int i = 0; i < 4; ++i) {
            const Contour& k = kinds[std::uniform_int_distribution<size_t>(0, kinds.size() - 1)(rng)];
            (i % 2 == 0 ? a : b).push_back(k);
        }
        // A generated closed contour, straight stretches and curves.
        std::uniform_real_distribution<double> coord(-20, 20);
        const FixedPoint start{F(coord(rng)), F(coord(rng))};
        Contour g{start, RunAppendSteps(rng, start, 20, 80, 10)};
        g.steps.push_back(CubicSegment{{}, start, start, start});
        (trial % 2 == 0 ? a : b).push_back(std::move(g));
        operands.emplace_back(std::move(a), std::move(b));
    }
    const auto build = [](const std::vector<Contour>& contours) {
        PHandle* ph = PHandleNew();
        for (const Contour& c : contours) RawContour(ph, c.start, c.steps);
        // Taken as they stand: no overlap removal first.
        ph->overlapFree = 1;
        return ph;
    };
    const auto outcome = [](const std::function<PHandle*()>& f) {
        try {
            return DescribeResult(f());
        } catch (const ExceptionRec& e) {
            return "error " + std::to_string(e.code());
        }
    };
    int results = 0;
    for (size_t t = 0; t < operands.size(); ++t) {
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(::testing::Message() << "trial " << t << " op " << op);
            std::string described[2];
            for (const bool shortcuts : {false, true}) {
                PathResolveShortcuts(shortcuts);
                PHandle* a = build(operands[t].first);
                PHandle* b = build(operands[t].second);
                described[shortcuts ? 1 : 0] = outcome([&] {
                    return op == 0 ? PHandleIntersect(a, b, 0) : (op == 1 ? PHandleUnion(a, b, 1) : PHandleCombine(a, b, 0));
                });
                PHandleFreeAll();
            }
            EXPECT_EQ(described[1], described[0]);
            if (described[0].rfind("contours ", 0) == 0 && described[0].rfind("contours 0", 0) != 0) ++results;
        }
    }
    PathResolveShortcuts(true);
    EXPECT_GT(results, 40);
}


// The pair arrangement takes runs of straight stored segments by their ends,
// a chunk of 64 edges at a time, and any other segment in between: long
// contours whose curves, line forms, repeated points and tiny steps fall on
// both sides of the chunk boundaries and at their very edges, with the
// clean-up on and off, give the same results node for node as the
// concatenation (shortcuts off).
TEST_F(PHandleTest, PairArrangementOfLongStraightRunsMatchesTheConcatenation) {
    const auto polygon = [](double cx, double cy, double r, int sides, const std::vector<int>& curvedAt,
                            const std::vector<int>& oddAt) {
        PHandle* ph = PHandleNew();
        // Clockwise (y up): the filled area on the right of travel.
        const auto point = [&](int i) {
            const double a = -2 * M_PI * i / sides;
            return FixedPoint{F(cx + r * std::cos(a)), F(cy + r * std::sin(a))};
        };
        const FixedPoint start = point(0);
        PHandleMoveTo(ph, start.x, start.y);
        FixedPoint at = start;
        for (int i = 1; i <= sides; ++i) {
            const FixedPoint p = i == sides ? start : point(i);
            if (std::find(curvedAt.begin(), curvedAt.end(), i) != curvedAt.end()) {
                // Bowed off its chord: a curve that is not straight as stored.
                const FixedPoint mid{static_cast<Fixed>((int64_t{at.x} + p.x) / 2 + (p.y - at.y) / 3),
                                     static_cast<Fixed>((int64_t{at.y} + p.y) / 2 - (p.x - at.x) / 3)};
                PHandleAppendCurve(ph, mid.x, mid.y, mid.x, mid.y, p.x, p.y);
            } else if (std::find(oddAt.begin(), oddAt.end(), i) != oddAt.end()) {
                // A line form from the current point to a third of the way,
                // a repeated point, a step below the tolerance off the line
                // (the clean-up drops it, and the next step then starts
                // where it started) and on to the end, appended as given.
                const FixedPoint third{static_cast<Fixed>(at.x + (int64_t{p.x} - at.x) / 3),
                                       static_cast<Fixed>(at.y + (int64_t{p.y} - at.y) / 3)};
                const FixedPoint off{third.x + 200, third.y + 200};
                PHandleAppendCurve(ph, at.x, at.y, third.x, third.y, third.x, third.y);
                PHandleAppendCurve(ph, third.x, third.y, third.x, third.y, third.x, third.y);
                PHandleAppendCurve(ph, off.x, off.y, off.x, off.y, off.x, off.y);
                PHandleAppendCurve(ph, p.x, p.y, p.x, p.y, p.x, p.y);
            } else {
                PHandleAppendCurve(ph, p.x, p.y, p.x, p.y, p.x, p.y);
            }
            at = p;
        }
        ph->overlapFree = 1;
        return ph;
    };
    struct Case {
        const char* label;
        int sidesA;
        std::vector<int> curvedA;
        std::vector<int> oddA;
        int sidesB;
        std::vector<int> curvedB;
        std::vector<int> oddB;
    };
    const std::vector<Case> cases = {
        {"straight runs only", 300, {}, {}, 257, {}, {}},
        {"curves at the chunk edges", 300, {1, 63, 64, 65, 128, 129, 300}, {}, 200, {64, 127, 128}, {}},
        {"odd steps at the chunk edges", 300, {}, {1, 62, 63, 64, 127, 150, 192, 240, 299}, 130, {}, {63, 64, 65, 100}},
        {"both", 400, {2, 64, 66, 130, 400}, {1, 63, 65, 129, 399}, 129, {1, 128}, {64, 129}},
        {"short", 5, {3}, {2}, 64, {}, {64}},
    };
    int results = 0;
    for (const Case& k : cases) {
        for (const bool cleanup : {true, false}) {
            for (int op = 0; op < 3; ++op) {
                SCOPED_TRACE(::testing::Message() << k.label << " cleanup " << cleanup << " op " << op);
                std::string described[2];
                for (const bool shortcuts : {false, true}) {
                    PathResolveShortcuts(shortcuts);
                    PHandleEnableCleanup(cleanup);
                    PHandle* a = polygon(0, 0, 20, k.sidesA, k.curvedA, k.oddA);
                    PHandle* b = polygon(7, 3, 18, k.sidesB, k.curvedB, k.oddB);
                    try {
                        PHandle* r =
                            op == 0 ? PHandleIntersect(a, b, 0) : (op == 1 ? PHandleUnion(a, b, 1) : PHandleCombine(a, b, 0));
                        described[shortcuts ? 1 : 0] = DescribeResult(r);
                    } catch (const ExceptionRec& e) {
                        described[shortcuts ? 1 : 0] = "error " + std::to_string(e.code());
                    }
                    PHandleFreeAll();
                }
                EXPECT_EQ(described[1], described[0]);
                if (described[0].rfind("contours ", 0) == 0 && described[0].rfind("contours 0", 0) != 0) ++results;
            }
        }
    }
    PathResolveShortcuts(true);
    PHandleEnableCleanup(true);
    EXPECT_GE(results, 20);
}

}  // namespace iw::test::phandle_batch_test
