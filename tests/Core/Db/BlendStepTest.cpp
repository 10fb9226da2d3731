// Step interpolation between key paths, the placement walk along a path,
// the leftmost-point rule and the clean-up of traced outlines.

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathBlendStep.h"
#include "Core/Db/PathWalker.h"
#include "Core/Object/MList.h"
#include "Core/Geometry/PHandle.h"

namespace iw::test {
namespace {

class BlendStepTest : public ElementTest {};

Path* Closed(std::initializer_list<std::pair<double, double>> points) {
    return Polyline(points, true);
}

TEST_F(BlendStepTest, StepTakesTheSmallerCountAndSwitchesFlagsAtOneHalf) {
    OPtr<Path> a(Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    OPtr<Path> b(Closed({{100, 0}, {110, 0}, {120, 5}, {110, 10}, {100, 10}, {95, 5}}));
    a->SetEvenOdd(false);
    b->SetEvenOdd(true);
    OPtr<BasicFill> fa(Fill(0, 0, 0, 0)), fb(Fill(0, 0, 0, 65535));
    a->SetAttr(PropKey(Key::kFill), fa.get());
    b->SetAttr(PropKey(Key::kFill), fb.get());
    struct Case {
        Fixed f;
        bool evenOdd;
        double x1;  // point 1's x
    };
    for (const Case& c : {Case{0, false, 10}, Case{0x7FFF, false, 59.9985}, Case{0x8000, true, 60}, Case{kFixedOne, true, 110}}) {
        Path* made = Path::NewBlendStep(a.get(), b.get(), c.f, nullptr);
        OPtr<Path> step(made);
        made->Release();
        EXPECT_EQ(step->GetPointCount(), 4) << c.f;
        EXPECT_TRUE(step->IsClosed());
        EXPECT_EQ(step->IsEvenOdd(), c.evenOdd) << c.f;
        PathPoint p;
        step->AccessPoint(1, &p, true);
        EXPECT_NEAR(p.anchor.x / 65536.0, c.x1, 1e-3) << c.f;
        EXPECT_EQ(p.handleModes, 0x09);
        EXPECT_EQ(p.marks, 0);
    }
    // With a matrix the points are placed; an open first key makes an open step.
    OPtr<Path> open(Polyline({{0, 0}, {10, 0}}));
    open->SetAttr(PropKey(Key::kFill), fa.get());
    FixedMatrix shift;
    MtxSetTranslate(shift, F(5), F(7));
    Path* made = Path::NewBlendStep(open.get(), a.get(), 0, &shift);
    OPtr<Path> placed(made);
    made->Release();
    EXPECT_FALSE(placed->IsClosed());
    EXPECT_EQ(placed->GetPointCount(), 2);
    PathPoint p;
    placed->AccessPoint(1, &p, true);
    EXPECT_EQ(p.anchor.x, F(15));
    EXPECT_EQ(p.anchor.y, F(7));
}

TEST_F(BlendStepTest, NearAxisEdgesAreStraightened) {
    struct Case {
        const char* label;
        std::pair<double, double> a, b;
        double tolerance;
        std::pair<double, double> wantA, wantB;
    };
    for (const Case& c : {
             Case{"nearly vertical", {10, 0}, {10.5, 100}, 1, {10.25, 0}, {10.25, 100}},
             Case{"beyond the tolerance, nearly horizontal", {0, 50}, {100, 53}, 1, {0, 51.5}, {100, 51.5}},
             Case{"too steep for either", {0, 0}, {30, 40}, 1, {0, 0}, {30, 40}},
             Case{"already vertical", {10, 0}, {10, 100}, 1, {10, 0}, {10, 100}},
         }) {
        OPtr<Path> path(Polyline({c.a, c.b}));
        Path::StraightenNearAxis(path.get(), F(c.tolerance));
        PathPoint p, q;
        path->AccessPoint(0, &p, true);
        path->AccessPoint(1, &q, true);
        EXPECT_NEAR(p.anchor.x / 65536.0, c.wantA.first, 1e-4) << c.label;
        EXPECT_NEAR(p.anchor.y / 65536.0, c.wantA.second, 1e-4) << c.label;
        EXPECT_NEAR(q.anchor.x / 65536.0, c.wantB.first, 1e-4) << c.label;
        EXPECT_NEAR(q.anchor.y / 65536.0, c.wantB.second, 1e-4) << c.label;
        EXPECT_EQ(p.out, p.anchor) << "retracted handles move with their anchor";
    }
}

TEST_F(BlendStepTest, OffsetPointsMovesCornersAlongTheirNormals) {
    // A counter-clockwise square: the left normal of every corner points
    // inwards, so the square shrinks by 1 along the diagonal at each corner.
    OPtr<Path> square(Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    Path::OffsetPoints(square.get(), F(1), nullptr);
    PathPoint p;
    square->AccessPoint(0, &p, true);
    EXPECT_NEAR(p.anchor.x / 65536.0, std::sqrt(0.5), 1e-3);
    EXPECT_NEAR(p.anchor.y / 65536.0, std::sqrt(0.5), 1e-3);
    // Only points strictly inside the rectangle move.
    OPtr<Path> other(Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    const FixedRect around = R(5, -1, 11, 1);
    Path::OffsetPoints(other.get(), F(1), &around);
    other->AccessPoint(0, &p, true);
    EXPECT_EQ(p.anchor.x, 0);
    other->AccessPoint(1, &p, true);
    EXPECT_NE(p.anchor.x, F(10));
}

TEST_F(BlendStepTest, IntegerPointsSkipTheFirstAndClose) {
    const int16_t block[] = {99, 99, 0, 0, 20, 0, 20, 10};
    Path* made = Path::FromIntegerPoints(block, 4, nullptr);
    OPtr<Path> path(made);
    made->Release();
    EXPECT_EQ(path->GetPointCount(), 3);
    EXPECT_TRUE(path->IsClosed());
    EXPECT_TRUE(path->IsEvenOdd());
    PathPoint p;
    path->AccessPoint(1, &p, true);
    EXPECT_EQ(p.anchor.x, F(20));
    EXPECT_EQ(p.handleModes & 0x07, 0x01);
}

TEST_F(BlendStepTest, TracedBlackRingBecomesOneEvenOddPath) {
    OPtr<Path> outer(RectPath(0, 0, 100, 100)), inner(RectPath(30, 30, 70, 70));
    OPtr<BasicFill> black(Fill(0, 0, 0, 65535)), white(Fill(0, 0, 0, 0));
    outer->SetAttr(PropKey(Key::kFill), black.get());
    inner->SetAttr(PropKey(Key::kFill), white.get());
    OPtr<MList> traced(NewMList()), target(NewMList());
    traced->Append(outer.get());
    traced->Append(inner.get());
    MergeWhiteHoles(traced.get(), target.get());
    ASSERT_EQ(target->Count(), 1);
    auto* ring = ObjectCast<Element>(target->At(0));
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->IsEvenOdd());
    EXPECT_EQ(ring->GetAttr(PropKey(Key::kFill)), black.get()) << "the outer shape's attributes";
    FixedRect box;
    ring->GetBBox(0, &box);
    EXPECT_EQ(box.x1 - box.x0, F(100));
    // An empty list does nothing; one path goes to the target unchanged.
    OPtr<MList> none(NewMList()), one(NewMList()), out(NewMList());
    MergeWhiteHoles(none.get(), out.get());
    EXPECT_EQ(out->Count(), 0);
    one->Append(inner.get());
    MergeWhiteHoles(one.get(), out.get());
    ASSERT_EQ(out->Count(), 1);
    EXPECT_EQ(out->At(0), inner.get());
}

TEST_F(BlendStepTest, UnfilledFollowersJoinTheFilledPathBeforeThem) {
    OPtr<Path> a(RectPath(0, 0, 50, 50)), hole(RectPath(10, 10, 20, 20)), lone(RectPath(200, 0, 210, 10));
    OPtr<BasicFill> black(Fill(0, 0, 0, 65535));
    a->SetAttr(PropKey(Key::kFill), black.get());
    OPtr<MList> list(NewMList());
    list->Append(lone.get());  // unfilled, follows nothing filled: dropped
    list->Append(a.get());
    list->Append(hole.get());
    CombineUnfilledFollowers(list.get());
    ASSERT_EQ(list->Count(), 1);
    auto* merged = ObjectCast<Element>(list->At(0));
    EXPECT_TRUE(merged->IsEvenOdd());
    EXPECT_EQ(merged->GetAttr(PropKey(Key::kFill)), nullptr);
    // Every path filled: nothing changes.
    OPtr<Path> b(RectPath(0, 0, 5, 5)), c(RectPath(9, 9, 12, 12));
    b->SetAttr(PropKey(Key::kFill), black.get());
    c->SetAttr(PropKey(Key::kFill), black.get());
    OPtr<MList> filled(NewMList());
    filled->Append(b.get());
    filled->Append(c.get());
    CombineUnfilledFollowers(filled.get());
    EXPECT_EQ(filled->Count(), 2);
    EXPECT_EQ(filled->At(0), b.get());
}

TEST_F(BlendStepTest, NeighbouringShapesFuseAcrossAGapBelowTwoPoints) {
    OPtr<Path> left(RectPath(0, 0, 10, 10)), right(RectPath(11, 0, 21, 10)), far(RectPath(50, 0, 60, 10));
    OPtr<BasicFill> black(Fill(0, 0, 0, 65535));
    left->SetAttr(PropKey(Key::kFill), black.get());
    OPtr<MList> list(NewMList());
    list->Append(left.get());
    list->Append(right.get());
    list->Append(far.get());
    FuseTracedShapes(list.get());
    ASSERT_EQ(list->Count(), 2) << "the two neighbours fuse, the far square stays apart";
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* e = ObjectCast<Element>(list->At(i));
        EXPECT_EQ(e->GetAttr(PropKey(Key::kFill)), black.get());
        EXPECT_FALSE(e->IsEvenOdd());
    }
    FixedRect box;
    ObjectCast<Element>(list->At(0))->GetBBox(0, &box);
    const double width = (box.x1 - box.x0) / 65536.0;
    EXPECT_TRUE(std::abs(width - 21) < 0.1 || std::abs(width - 10) < 0.1) << width;
}

TEST_F(BlendStepTest, LeftmostPointRule) {
    struct Case {
        const char* label;
        std::initializer_list<std::pair<double, double>> points;
        int32_t want;
    };
    for (const Case& c : {
             Case{"smallest x", {{5, 0}, {0, 3}, {2, 9}}, 1},
             Case{"near-vertical neighbour: smaller y wins", {{0, 10}, {0.5, 0}, {8, 5}}, 1},
             Case{"x difference beyond a quarter of y: x decides", {{0, 10}, {3, 0}, {8, 5}}, 0},
             Case{"ties keep the first", {{0, 0}, {0, 0}, {4, 4}}, 0},
         }) {
        OPtr<Path> p(Polyline(c.points, true));
        EXPECT_EQ(PathLeftmostPoint(p.get()), c.want) << c.label;
    }
}

TEST_F(BlendStepTest, PlacementWalkContinuesFromItsStateAndMatchesAFreshWalk) {
    // A seeded zigzag polyline; increasing distances walked on from the
    // state agree with placements from a fresh walk, and a distance before
    // the state restarts from the first point.
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> coord(-300, 300);
    OPtr<Path> zigzag(NewObjectWith<Path>([&](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
        for (int i = 0; i < 40; ++i)
            p.AppendPoint(MakeCornerPoint(F(coord(rng)), F(coord(rng))));
    }));
    PathWalker walker = BuildPathWalker(zigzag.get());
    PathWalkerReset(walker);
    std::uniform_int_distribution<int> turn(0, 3);
    for (int k = 0; k <= 50; ++k) {
        const Fixed d = static_cast<Fixed>(int64_t{walker.total} * k / 50);
        const int16_t orientation = static_cast<int16_t>(turn(rng));
        FixedMatrix walked, fresh;
        PathPlacementMatrix(walker, d, &walked, orientation);
        PathWalkerPointAt(walker, d, &fresh, orientation);
        EXPECT_TRUE(MtxEqual(walked, fresh)) << k;
    }
    FixedMatrix back, fresh;
    PathPlacementMatrix(walker, walker.total / 7, &back, kPlaceUpright);
    PathWalkerPointAt(walker, walker.total / 7, &fresh, kPlaceUpright);
    EXPECT_TRUE(MtxEqual(back, fresh));
}

}  // namespace
}  // namespace iw::test
