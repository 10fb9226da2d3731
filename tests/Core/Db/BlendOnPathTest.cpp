// Blends on a path: the polyline measure and its placements, keys and steps
// spaced along the path, drawing with the path before or after, the bounds
// and their step-box cache, attaching a blend to a path and taking it off.

#include <cmath>

#include <gtest/gtest.h>

#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/PathWalker.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/MList.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Props/Prefs.h"

namespace iw::test {
namespace {

constexpr double kTol = 0.02;

double D(Fixed v) {
    return FixedToDouble(v);
}

// A quarter circle of radius 100 as one cubic from (0, 0) to (100, 100).
constexpr double kKappa = 55.228474983;
Path* QuarterArc() {
    return NewObjectWith<Path>([](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
        PathPoint a = MakeCornerPoint(0, 0);
        a.out = {F(kKappa), 0};
        PathPoint b = MakeCornerPoint(F(100), F(100));
        b.in = {F(100), F(100 - kKappa)};
        p.AppendPoint(a);
        p.AppendPoint(b);
    });
}

// The arc length of that cubic by Simpson's rule on its speed.
double ReferenceArcLength() {
    const double px[4] = {0, kKappa, 100, 100}, py[4] = {0, 0, 100 - kKappa, 100};
    const auto speed = [&](double t) {
        const double u = 1 - t;
        const double dx = 3 * (u * u * (px[1] - px[0]) + 2 * u * t * (px[2] - px[1]) + t * t * (px[3] - px[2]));
        const double dy = 3 * (u * u * (py[1] - py[0]) + 2 * u * t * (py[2] - py[1]) + t * t * (py[3] - py[2]));
        return std::hypot(dx, dy);
    };
    const int n = 20000;
    double sum = speed(0) + speed(1);
    for (int i = 1; i < n; ++i)
        sum += speed(static_cast<double>(i) / n) * (i % 2 ? 4 : 2);
    return sum / (3.0 * n);
}

TEST(PathWalkerTest, LengthsAndPlacements) {
    OPtr<Path> line(Polyline({{0, 0}, {100, 0}, {100, 50}}));
    const PathWalker w = BuildPathWalker(line.get());
    EXPECT_NEAR(D(w.total), 150, kTol);
    struct Case {
        const char* label;
        double at;
        int16_t orientation;
        double a, b, c, d, tx, ty;
    };
    for (const Case& c : {
             Case{"on the first leg, turned", 40, kPlaceTurned, 1, 0, 0, 1, 40, 0},
             Case{"on the second leg, turned a quarter", 120, kPlaceTurned, 0, 1, -1, 0, 100, 20},
             Case{"on the second leg, upright", 120, kPlaceUpright, 1, 0, 0, 1, 100, 20},
             Case{"before the start: kept at the start of an open path", -30, kPlaceUpright, 1, 0, 0, 1, 0, 0},
             Case{"past the end: kept at the end", 400, kPlaceUpright, 1, 0, 0, 1, 100, 50},
         }) {
        FixedMatrix m;
        PathWalkerPointAt(w, F(c.at), &m, c.orientation);
        EXPECT_NEAR(D(m.a), c.a, kTol) << c.label;
        EXPECT_NEAR(D(m.b), c.b, kTol) << c.label;
        EXPECT_NEAR(D(m.c), c.c, kTol) << c.label;
        EXPECT_NEAR(D(m.d), c.d, kTol) << c.label;
        EXPECT_NEAR(D(m.tx), c.tx, kTol) << c.label;
        EXPECT_NEAR(D(m.ty), c.ty, kTol) << c.label;
    }
    // A closed square of side 10 wraps negative distances once round.
    OPtr<Path> square(RectPath(0, 0, 10, 10));
    const PathWalker sw = BuildPathWalker(square.get());
    EXPECT_NEAR(D(sw.total), 40, kTol);
    FixedMatrix back, forth;
    PathWalkerPointAt(sw, F(-5), &back, kPlaceUpright);
    PathWalkerPointAt(sw, F(35), &forth, kPlaceUpright);
    EXPECT_EQ(back.tx, forth.tx);
    EXPECT_EQ(back.ty, forth.ty);
}

TEST(PathWalkerTest, CurveLengthMatchesTheIntegral) {
    OPtr<Path> arc(QuarterArc());
    const PathWalker w = BuildPathWalker(arc.get());
    EXPECT_NEAR(D(w.total), ReferenceArcLength(), 0.05);
    // Half way along the arc lies near 45 degrees on the circle, turned by 45.
    FixedMatrix m;
    PathWalkerPointAt(w, w.total / 2, &m, kPlaceTurned);
    EXPECT_NEAR(D(m.tx), 100 * std::sin(M_PI / 4), 0.2);
    EXPECT_NEAR(D(m.ty), 100 - 100 * std::cos(M_PI / 4), 0.2);
    EXPECT_NEAR(D(m.a), std::cos(M_PI / 4), 0.01);
    EXPECT_NEAR(D(m.b), std::sin(M_PI / 4), 0.01);
}

class BlendOnPathTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        RegisterPrefs();
    }
    // A blend of two 10 x 10 squares far off the origin, 3 steps evenly
    // spaced; its copy attached to a horizontal path of length 200.
    static OPtr<MultiBlend> Source(int16_t mode = 0, int16_t order = 0) {
        OPtr<Path> a(RectPath(500, 500, 510, 510)), b(RectPath(700, 500, 710, 510));
        OPtr<MultiBlend> blend(NewMultiBlend());
        OPtr<MList> keys(NewMList());
        keys->Append(a.get());
        keys->Append(b.get());
        blend->InitFromList(keys.get(), nullptr);
        blend->SetShortProp(PropName(Prop::kBlendMode), 0, mode);
        blend->SetShortProp(PropName(Prop::kBlendOrder), 0, order);
        blend->SetShortProp(PropName(Prop::kSteps), 0, 3);
        blend->SetIntProp(PropName(Prop::kStart), 0, 25 * kFixedOne);
        blend->SetIntProp(PropName(Prop::kFinish), 0, 75 * kFixedOne);
        blend->SetupStartPoints(nullptr);
        blend->Rebuild();
        return blend;
    }
    static OPtr<MultiBlend> OnPath(Path* path, bool turned = true) {
        OPtr<MultiBlend> source = Source(0, 1);
        OPtr<MultiBlend> blend(NewMultiBlend());
        blend->Init(source.get(), path, nullptr);
        blend->SetShortProp(PropName(Prop::kRotate), 0, turned ? 1 : 0);
        blend->SetupStartPoints(nullptr);
        blend->Rebuild();
        return blend;
    }
    static FixedPoint Centre(Element* e) {
        FixedRect r = kEmptyUnionBox;
        e->GetBBox(0, &r);
        return {r.x0 / 2 + r.x1 / 2, r.y0 / 2 + r.y1 / 2};
    }
};

TEST_F(BlendOnPathTest, InitCentresTheKeysAndTakesThePath) {
    OPtr<MultiBlend> source = Source(2, 1);
    OPtr<Path> path(Polyline({{0, 0}, {200, 0}}));
    path->SetPathFlags(static_cast<uint16_t>(path->GetPathFlags() | kPathFillOpen));
    OPtr<MultiBlend> blend(NewMultiBlend());
    blend->Init(source.get(), path.get(), nullptr);
    EXPECT_EQ(blend->GetBlendFlags(), kBlendDirty | kBlendOnPath);
    EXPECT_EQ(blend->KeyCount(), 2);
    EXPECT_EQ(blend->GetKeys()->Count(), 3);
    EXPECT_EQ(blend->GetKeys()->At(2), path.get()) << "the path is the last entry";
    EXPECT_FALSE(path->GetPathFlags() & kPathFillOpen) << "an open path loses its fill-open flag";
    EXPECT_EQ(path->GetParentElement(), blend.get());
    EXPECT_EQ(blend->GetSteps(), 3);
    EXPECT_EQ(blend->GetIntProp(PropName(Prop::kFinish), 0), 75 * kFixedOne);
    int16_t mode = 0, order = 0;
    blend->GetModeAndOrder(&mode, &order);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(order, 1);
    TagValue pending;
    blend->GetTag(tag::kChangePending, &pending);
    EXPECT_EQ(pending.AsInt(), 1);
    // The stored keys sit centred on the origin; their boxes show them placed.
    FixedRect own = kEmptyUnionBox;
    blend->KeyAt(1)->GetBBoxXformed(false, nullptr, &own);
    EXPECT_NEAR(D(own.x0), -5, kTol);
    EXPECT_NEAR(D(own.y1), 5, kTol);
    EXPECT_NEAR(D(Centre(blend->KeyAt(1)).x), 200, kTol);
    // A source of one key only attaches the blend.
    OPtr<MultiBlend> lone(NewMultiBlend()), empty(NewMultiBlend());
    OPtr<Path> other(Polyline({{0, 0}, {1, 0}}));
    lone->Init(empty.get(), other.get(), nullptr);
    EXPECT_EQ(lone->GetKeys(), nullptr);
    EXPECT_FALSE(lone->IsOnPath());
}

TEST_F(BlendOnPathTest, StepsSitEvenlyAlongThePath) {
    struct Case {
        const char* label;
        bool vertical;
        bool turned;
        double width;  // box width of a step
    };
    for (const Case& c : {Case{"horizontal, turned", false, true, 10}, Case{"vertical, turned", true, true, 10},
                          Case{"vertical, upright", true, false, 10}}) {
        OPtr<Path> path(c.vertical ? Polyline({{0, 0}, {0, 200}}) : Polyline({{0, 0}, {200, 0}}));
        OPtr<MultiBlend> blend = OnPath(path.get(), c.turned);
        ASSERT_FALSE(blend->GetBlendFlags() & kBlendInvalid) << c.label;
        EXPECT_EQ(blend->KeySpacing(), F(200)) << c.label;
        EXPECT_EQ(blend->StepSpacing(), F(50)) << c.label;
        for (int32_t j = 0; j < 3; ++j) {
            OPtr<Element> step = blend->MakeStep(0, j);
            ASSERT_TRUE(step) << c.label;
            const FixedPoint at = Centre(step.get());
            const double along = 50.0 * (j + 1);
            EXPECT_NEAR(D(c.vertical ? at.y : at.x), along, kTol) << c.label << " step " << j;
            EXPECT_NEAR(D(c.vertical ? at.x : at.y), 0, kTol) << c.label << " step " << j;
            EXPECT_EQ(step->GetParentElement(), blend.get());
        }
    }
}

TEST_F(BlendOnPathTest, DrawingPlacesKeysAndStepsAndThePathBeforeOrAfter) {
    OPtr<Path> path(Polyline({{0, 0}, {200, 0}}));
    OPtr<MultiBlend> blend = OnPath(path.get());
    struct Case {
        const char* label;
        int16_t showPath;
        bool behind;
        int16_t mode;
        int32_t drawn;
    };
    for (const Case& c : {
             Case{"picture without the path: keys and steps", 0, false, kDrawPicture, 5},
             Case{"picture with the path after", 1, false, kDrawPicture, 6},
             Case{"picture with the path behind", 1, true, kDrawPicture, 6},
             Case{"outlines always show the path", 0, false, 0, 6},
         }) {
        blend->SetShortProp(PropName(Prop::kShowPath), 0, c.showPath);
        uint16_t flags = static_cast<uint16_t>(blend->GetBlendFlags() & ~kBlendPathBehind);
        blend->SetBlendFlags(c.behind ? static_cast<uint16_t>(flags | kBlendPathBehind) : flags);
        DrawInfo info;
        info.drawMode = c.mode;
        blend->Draw(info);
        EXPECT_EQ(info.drawnCount, c.drawn) << c.label;
    }
    // Only what meets the update area is drawn: around the last key at 200.
    blend->SetShortProp(PropName(Prop::kShowPath), 0, 0);
    DrawInfo part;
    const FixedRect area = R(190, -6, 210, 6);
    part.updateRects = &area;
    part.updateRectCount = 1;
    blend->Draw(part);
    EXPECT_EQ(part.drawnCount, 1);
    // The stored keys are never moved by drawing.
    FixedRect own = kEmptyUnionBox;
    blend->KeyAt(0)->GetBBoxXformed(false, nullptr, &own);
    EXPECT_NEAR(D(own.x0), -5, kTol);
}

TEST_F(BlendOnPathTest, VisualBoundsKeepABoxPerStep) {
    OPtr<Path> path(Polyline({{0, 0}, {200, 0}}));
    OPtr<MultiBlend> blend = OnPath(path.get());
    EXPECT_FALSE(blend->HasStepBoxes());
    FixedRect box = kEmptyUnionBox;
    blend->GetBBox(0, &box);
    EXPECT_NEAR(D(box.x0), -5, kTol);
    EXPECT_NEAR(D(box.x1), 205, kTol);
    EXPECT_NEAR(D(box.y1), 5, kTol);
    ASSERT_TRUE(blend->HasStepBoxes()) << "computing the visual box records the steps' boxes";
    for (int32_t j = 0; j < 3; ++j) {
        const FixedRect* cached = blend->CachedStepBox(0, j);
        ASSERT_NE(cached, nullptr);
        EXPECT_NEAR(D(cached->x0 / 2 + cached->x1 / 2), 50.0 * (j + 1), kTol) << "step " << j;
    }
    EXPECT_EQ(blend->CachedStepBox(0, 3), nullptr);
    EXPECT_EQ(blend->CachedStepBox(1, 0), nullptr);
    // With the cache, a draw of the area around step 1 makes only that step.
    DrawInfo part;
    const FixedRect area = R(95, -6, 105, 6);
    part.updateRects = &area;
    part.updateRectCount = 1;
    blend->Draw(part);
    EXPECT_EQ(part.drawnCount, 1);
    // A changed key or turning drops the cache.
    blend->ChildChanged(blend->KeyAt(0));
    EXPECT_FALSE(blend->HasStepBoxes());
    blend->GetBBox(0, &box);
    blend->InvalidateBBox();
    blend->GetBBox(0, &box);
    ASSERT_TRUE(blend->HasStepBoxes());
    blend->SetShortProp(PropName(Prop::kRotate), 0, 0);
    EXPECT_FALSE(blend->HasStepBoxes());
    EXPECT_EQ(blend->GetOrientation(), kPlaceUpright);
}

TEST_F(BlendOnPathTest, TransformMovesThePathAndTheStepsFollow) {
    OPtr<Path> path(Polyline({{0, 0}, {200, 0}}));
    OPtr<MultiBlend> blend = OnPath(path.get());
    TransformRecord move;
    MtxSetTranslate(move.matrix, F(0), F(100));
    blend->Transform(move, kPartWhole, 0);
    OPtr<Element> step = blend->MakeStep(0, 0);
    EXPECT_NEAR(D(Centre(step.get()).y), 100, kTol);
    EXPECT_NEAR(D(Centre(blend->KeyAt(1)).y), 100, kTol);
    FixedRect own = kEmptyUnionBox;
    blend->KeyAt(1)->GetBBoxXformed(false, nullptr, &own);
    EXPECT_NEAR(D(own.y0), -5, kTol) << "keys stay centred on the origin";
}

// A transform that is more than a move scales each key by what it does to
// the key's placement: along and across the path. The keys (10 x 10) of a
// turned blend on a horizontal and on a vertical path, under a scale of 2
// in x and 3 in y and under a quarter turn; the path itself is transformed
// too, so the keys lie at its transformed ends.
TEST_F(BlendOnPathTest, ATransformBeyondAMoveScalesTheKeysAlongAndAcrossThePath) {
    struct Case {
        const char* label;
        bool vertical;
        double sx, sy;         // a scale, or with turn a quarter turn
        bool turn;
        double width, height;  // the key's own box afterwards
    };
    for (const Case& c : {
             Case{"horizontal path, scale 2 x 3", false, 2, 3, false, 20, 30},
             // On a vertical path the key's own x runs along the path (y on
             // the page): the page's y scale lengthens it.
             Case{"vertical path, scale 2 x 3", true, 2, 3, false, 30, 20},
             Case{"horizontal path, a quarter turn", false, 1, 1, true, 10, 10},
         }) {
        OPtr<Path> path(c.vertical ? Polyline({{0, 0}, {0, 200}}) : Polyline({{0, 0}, {200, 0}}));
        OPtr<MultiBlend> blend = OnPath(path.get(), true);
        ASSERT_FALSE(blend->GetBlendFlags() & kBlendInvalid) << c.label;
        TransformRecord t;
        if (c.turn)
            MtxSetRotate(t.matrix, F(90));
        else
            MtxSetScale(t.matrix, F(c.sx), F(c.sy));
        const FixedPoint pathEnd = c.vertical ? FixedPoint{0, F(200)} : FixedPoint{F(200), 0};
        const FixedPoint wantEnd = MtxTransformPoint(t.matrix, pathEnd.x, pathEnd.y);
        blend->Transform(t, kPartWhole, 0);
        for (int32_t k = 0; k < 2; ++k) {
            FixedRect own = kEmptyUnionBox;
            blend->KeyAt(k)->GetBBoxXformed(false, nullptr, &own);
            EXPECT_NEAR(D(own.x1 - own.x0), c.width, kTol) << c.label << " key " << k;
            EXPECT_NEAR(D(own.y1 - own.y0), c.height, kTol) << c.label << " key " << k;
            EXPECT_NEAR(D(own.x0 + own.x1) / 2, 0, kTol) << c.label << " stays centred";
        }
        // The last key sits at the transformed end of the path.
        const FixedPoint end = Centre(blend->KeyAt(1));
        EXPECT_NEAR(D(end.x), D(wantEnd.x), kTol) << c.label;
        EXPECT_NEAR(D(end.y), D(wantEnd.y), kTol) << c.label;
        EXPECT_NEAR(std::hypot(D(wantEnd.x), D(wantEnd.y)), c.turn ? 200 : (c.vertical ? 600 : 400), kTol);
        EXPECT_FALSE(blend->GetBlendFlags() & kBlendDirty) << c.label;
    }
}

TEST_F(BlendOnPathTest, SplitTakesTheBlendOffItsPath) {
    OPtr<MultiBlend> offPath = Source();
    EXPECT_EQ(offPath->SplitAtSelection(), nullptr);

    OPtr<Path> path(Polyline({{0, 0}, {200, 0}}));
    OPtr<MultiBlend> source = Source(2, 1);
    OPtr<MultiBlend> blend(NewMultiBlend());
    blend->Init(source.get(), path.get(), nullptr);
    blend->SetupStartPoints(nullptr);
    blend->Rebuild();
    OPtr<MList> pieces(static_cast<MList*>(blend->SplitAtSelection()));
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->Count(), 2);
    auto* loose = ObjectCast<MultiBlend>(pieces->At(0));
    ASSERT_NE(loose, nullptr) << "the pieces are made as multi-path blends";
    EXPECT_FALSE(loose->IsOnPath());
    int16_t mode = 0, order = 0;
    loose->GetModeAndOrder(&mode, &order);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(loose->GetSteps(), 3);
    ASSERT_EQ(loose->KeyCount(), 2);
    EXPECT_NEAR(D(Centre(loose->KeyAt(0)).x), 0, kTol);
    EXPECT_NEAR(D(Centre(loose->KeyAt(1)).x), 200, kTol);
    OPtr<Element> middle = loose->MakeStep(0, 1);
    ASSERT_TRUE(middle);
    EXPECT_NEAR(D(Centre(middle.get()).x), 100, kTol);
    auto* pathCopy = ObjectCast<Path>(pieces->At(1));
    ASSERT_NE(pathCopy, nullptr);
    EXPECT_NE(pathCopy, path.get());
    EXPECT_EQ(pathCopy->GetPointCount(), 2);

    // With its steps suppressed, the placed keys themselves come out.
    blend->SetBlendFlags(static_cast<uint16_t>(blend->GetBlendFlags() | kBlendInvalid));
    OPtr<MList> bare(static_cast<MList*>(blend->SplitAtSelection()));
    ASSERT_EQ(bare->Count(), 3);
    EXPECT_TRUE(bare->At(0)->IsKindOf(classid::kPath));
    EXPECT_NEAR(D(Centre(static_cast<Element*>(bare->At(1))).x), 200, kTol);
}

}  // namespace
}  // namespace iw::test
