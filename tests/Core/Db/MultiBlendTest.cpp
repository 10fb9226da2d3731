// Blends of keys with several subpaths: matching order, unmatched subpaths
// (points, fans, lone partners), step containers, the fast-preview step
// increment, the step fraction, failed interpolation, the subpath table read
// from files, and older blends read as NewBlend.

#include <gtest/gtest.h>

#include <vector>

#include "Core/Db/CompositePath.h"
#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "ContainerRoundTrip.h"
#include "Core/Db/NewBlend.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/MList.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Props/Prefs.h"

namespace iw::test {
namespace {

// Builds blends of plain squares and small polygons, so that each expected box, count or index can
// be worked out by hand.
class MultiBlendTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        RegisterPrefs();
    }
    // A composite path of squares of side 10 at the given left edges (in
    // child order), the first one lower than the others.
    static CompositePath* Squares(std::initializer_list<double> lefts, double top = 0) {
        // Each square spans x to x + 10 and top to top + 10, so Squares({0, 40}) has a box 50
        // wide. The new path is returned as a plain pointer, and every caller here wraps it in an
        // OPtr.
        CompositePath* c = NewCompositePath();
        for (double x : lefts) {
            OPtr<Path> p(RectPath(x, top, x + 10, top + 10));
            c->InsertElem(p.get(), kAppendIndex);
        }
        return c;
    }
    // Steps run from 25% to 75% of the way between the keys, so with the default of 3 they sit at
    // t 0.25, 0.5 and 0.75. Mode, order and steps are set before SetupStartPoints and Rebuild, so
    // that start points and pairs are worked out from the values under test.
    static OPtr<MultiBlend> Blend(Element* a, Element* b, int16_t mode, int16_t order, int16_t steps = 3) {
        OPtr<MultiBlend> blend(NewMultiBlend());
        OPtr<MList> keys(NewMList());
        keys->Append(a);
        keys->Append(b);
        blend->InitFromList(keys.get(), nullptr);
        blend->SetShortProp(PropName(Prop::kBlendMode), 0, mode);
        blend->SetShortProp(PropName(Prop::kBlendOrder), 0, order);
        blend->SetShortProp(PropName(Prop::kSteps), 0, steps);
        blend->SetIntProp(PropName(Prop::kStart), 0, 25 * kFixedOne);
        blend->SetIntProp(PropName(Prop::kFinish), 0, 75 * kFixedOne);
        blend->SetupStartPoints(nullptr);
        blend->Rebuild();
        return blend;
    }
    static FixedRect Box(Element* e) {
        FixedRect r = kEmptyUnionBox;
        e->GetBBox(0, &r);
        return r;
    }
};

TEST_F(MultiBlendTest, CompositeKeysGiveCompositeStepsMatchedByLeftEdge) {
    // Key A: children at x 0 and 40; key B: children in child order at x 60
    // and 20. Geometric order pairs 0 with 20 and 40 with 60.
    OPtr<CompositePath> a(Squares({0, 40})), b(Squares({60, 20}, 100));
    // At step 1 the first pair is halfway from x 0 to x 20, which is 10, and the second halfway
    // from 40 to 60, which is 50.
    OPtr<MultiBlend> blend = Blend(a.get(), b.get(), 0, 0);
    ASSERT_FALSE(blend->GetBlendFlags() & kBlendInvalid);
    EXPECT_EQ(blend->Records()[0].pairEnd, 2);
    OPtr<Element> step = blend->MakeStep(0, 1);  // t = 0.5
    ASSERT_TRUE(step);
    ASSERT_TRUE(step->IsKindOf(classid::kCompositePath));
    ASSERT_EQ(step->GetCount(), 2);
    EXPECT_NEAR(Box(step->GetElem(0)).x0, F(10), 2);
    EXPECT_NEAR(Box(step->GetElem(1)).x0, F(50), 2);

    // Child order pairs 0 with 60 and 40 with 20.
    OPtr<MultiBlend> byChild = Blend(a.get(), b.get(), 0, 1);
    OPtr<Element> s2 = byChild->MakeStep(0, 1);
    ASSERT_EQ(s2->GetCount(), 2);
    // Both pairs now meet at the same left edge: (0 + 60) / 2 and (40 + 20) / 2 are both 30, where
    // matching by left edge gave 10 and 50.
    EXPECT_NEAR(Box(s2->GetElem(0)).x0, F(30), 2);
    EXPECT_NEAR(Box(s2->GetElem(1)).x0, F(30), 2);
}

TEST_F(MultiBlendTest, UnmatchedSubpathsByMode) {
    OPtr<CompositePath> three(Squares({0, 20, 40})), one(Squares({100}));
    struct Case {
        const char* label;
        int16_t mode;
    };
    for (const Case& c : {Case{"points", 0}, Case{"fan", 1}, Case{"lone partner", 3}}) {
        SCOPED_TRACE(c.label);
        OPtr<MultiBlend> blend = Blend(three.get(), one.get(), c.mode, 0);
        ASSERT_FALSE(blend->GetBlendFlags() & kBlendInvalid);
        EXPECT_EQ(blend->Records()[0].pairEnd, 3) << "one pair per subpath of the larger key";
        EXPECT_EQ(blend->GetFromList()->Count(), 3);
        OPtr<Element> step = blend->MakeStep(0, 0);
        ASSERT_TRUE(step);
        EXPECT_EQ(step->GetCount(), 3);
    }
    // In mode 0 the unmatched subpaths shrink to points in the other key:
    // the end of their pairs is (within matching's rounding) one point, at
    // the subpath centre's relative place in the other key's box.
    OPtr<MultiBlend> points = Blend(three.get(), one.get(), 0, 0);
    // Entry 1 belongs to the middle square, at x 20, since order 0 goes by left edge; the lone
    // square of key B is not its partner.
    const FixedRect end = Box(ObjectCast<Element>(points->GetToList()->At(1)));
    EXPECT_NEAR(end.x1 - end.x0, 0, kFixedOne / 20);
    EXPECT_NEAR(end.y1 - end.y0, 0, kFixedOne / 20);
    // The centre of the square at x 20..30 lies at half of key A's 0..50.
    EXPECT_NEAR(end.x0, F(105), kFixedOne / 10);
}

TEST_F(MultiBlendTest, ModeSetsTheFanAngleAndRotationAddsToIt) {
    OPtr<CompositePath> a(Squares({0, 20})), b(Squares({100}));
    OPtr<MultiBlend> blend = Blend(a.get(), b.get(), 1, 0);
    EXPECT_EQ(blend->GetAngle(), 90);
    // Setting the mode property puts the angle back to that mode's own value, 90 for mode 1 and 0
    // for mode 2, and marks the blend as needing a rebuild.
    blend->SetShortProp(PropName(Prop::kBlendMode), 0, 2);
    EXPECT_EQ(blend->GetAngle(), 0);
    EXPECT_TRUE(blend->GetBlendFlags() & kBlendDirty);
    TransformRecord rotate;
    MtxSetRotate(rotate.matrix, 30 * kFixedOne);
    blend->Transform(rotate, kPartWhole, 0);
    // Mode 2 left the angle at 0, so the sum is the rotation alone. The expected angle is taken
    // from the matrix because a fixed-point sine and cosine may not give back exactly 30.
    EXPECT_EQ(blend->GetAngle(), MatrixAngle(rotate.matrix));
    EXPECT_NEAR(blend->GetAngle(), 30, 1);
}

TEST_F(MultiBlendTest, GroupKeyMakesGroupSteps) {
    OPtr<Group> g(NewGroup());
    g->InsertElem(RectPath(0, 0, 10, 10), kAppendIndex);
    g->InsertElem(RectPath(20, 0, 30, 10), kAppendIndex);
    OPtr<CompositePath> c(Squares({100, 120}));
    OPtr<MultiBlend> blend = Blend(g.get(), c.get(), 0, 0);
    OPtr<Element> step = blend->MakeStep(0, 0);
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->IsKindOf(classid::kGroup));
}

TEST_F(MultiBlendTest, FastPreviewDrawsEveryNthStep) {
    OPtr<Path> a(RectPath(0, 0, 10, 10)), b(RectPath(100, 0, 110, 10));
    OPtr<MultiBlend> blend = Blend(a.get(), b.get(), 0, 0, 25);
    // 25 / 10 is 2 in whole numbers, so steps 0, 2, 4 up to 24 are drawn, which makes 13. Mode 0
    // has an increment of 1 and draws all 25.
    EXPECT_EQ(blend->StepIncrement(1), 2) << "25 steps / modifier 10";
    EXPECT_EQ(blend->StepIncrement(9), 2);
    EXPECT_EQ(blend->StepIncrement(0), 1);
    EXPECT_EQ(blend->DrawnSteps(1).size(), 13u);
    EXPECT_EQ(blend->DrawnSteps(0).size(), 25u);
    // 25 / 30 is 0 in whole numbers, and stepping by 0 would never move on, so the increment stays
    // at 1.
    SetPrefByName("FastPreviewBlendModifier", "30");
    EXPECT_EQ(blend->StepIncrement(1), 1) << "a modifier not below the steps";
}

TEST_F(MultiBlendTest, DrawingMakesTheKeysAndEveryDrawnStep) {
    OPtr<Path> a(RectPath(0, 0, 10, 10)), b(RectPath(100, 0, 110, 10));
    OPtr<MultiBlend> blend = Blend(a.get(), b.get(), 0, 0, 25);
    struct Case {
        const char* label;
        int16_t mode;
        int32_t drawn;
    };
    // The counts include the two keys: 25 + 2 = 27 for the picture and 13 + 2 = 15 for the fast
    // preview.
    for (const Case& c : {Case{"picture: every step", kDrawPicture, 27}, Case{"fast preview: every 2nd", 1, 15}}) {
        DrawInfo info;
        info.drawMode = c.mode;
        blend->Draw(info);
        EXPECT_EQ(info.drawnCount, c.drawn) << c.label;
    }
    // Only what meets the update area is drawn: the area around the first key.
    DrawInfo part;
    const FixedRect area = R(-1, -1, 12, 12);
    // The DrawInfo gets the address of area, so the rectangle has to live until Draw returns. Key
    // a covers x 0..10, and the first step, at 25%, begins at x 25, past the area's right edge at
    // 12.
    part.updateRects = &area;
    part.updateRectCount = 1;
    blend->Draw(part);
    EXPECT_LT(part.drawnCount, 5);
    EXPECT_GE(part.drawnCount, 1);
}

TEST_F(MultiBlendTest, StepFractions) {
    OPtr<Path> a(RectPath(0, 0, 10, 10)), b(RectPath(100, 0, 110, 10));
    OPtr<MultiBlend> blend = Blend(a.get(), b.get(), 0, 0, 3);
    // The steps divide the span from start to finish evenly: 25 + i * (75 - 25) / (3 - 1) gives
    // 25, 50 and 75 percent.
    EXPECT_EQ(blend->StepFraction(0), 25 * kFixedOne / 100);
    EXPECT_EQ(blend->StepFraction(1), kFixedHalf);
    EXPECT_EQ(blend->StepFraction(2), 75 * kFixedOne / 100);
    // With one step that division would be by steps - 1 = 0, so a single step has a rule of its
    // own.
    blend->SetShortProp(PropName(Prop::kSteps), 0, 1);
    EXPECT_EQ(blend->StepFraction(0), 75 * kFixedOne / 100) << "one step sits at finish / 100";
    // Single paths blend directly into paths.
    OPtr<Element> step = blend->MakeStep(0, 0);
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->IsKindOf(classid::kPath));
    EXPECT_NEAR(Box(step.get()).x0, F(75), 2);
}

TEST_F(MultiBlendTest, FailedInterpolationMarksTheBlendInvalid) {
    OPtr<Path> a(RectPath(0, 0, 10, 10)), b(RectPath(100, 0, 110, 10));
    OPtr<BasicFill> fill(Fill(0, 0, 0, 65535));
    // A stroke put in the place of a fill on purpose: the two keys then hold attributes of
    // different kinds, which cannot be interpolated.
    OPtr<BasicLine> notAFill(Stroke(1));
    SetFill(a.get(), fill.get());
    SetFill(b.get(), notAFill.get());
    const int32_t before = WarningCount(kBlendWarning);
    OPtr<MultiBlend> blend = Blend(a.get(), b.get(), 0, 0);
    EXPECT_TRUE(blend->GetBlendFlags() & kBlendInvalid);
    EXPECT_EQ(WarningCount(kBlendWarning), before + 1);
    EXPECT_FALSE(blend->MakeStep(0, 0)) << "an invalid blend makes no steps";
    // Blending again once the keys match, and failing again as before: the
    // prepared paths of the rebuild between do not stay.
    SetFill(b.get(), fill.get());
    // With matching fills the rebuild clears the invalid flag and fills the lists again, so a
    // failure is not permanent.
    blend->Rebuild();
    ASSERT_FALSE(blend->GetBlendFlags() & kBlendInvalid);
    ASSERT_EQ(blend->GetFromList()->Count(), 1);
    SetFill(b.get(), notAFill.get());
    blend->Rebuild();
    EXPECT_TRUE(blend->GetBlendFlags() & kBlendInvalid);
    EXPECT_EQ(blend->GetFromList()->Count(), 0);
    EXPECT_EQ(blend->GetToList()->Count(), 0);
}

TEST_F(MultiBlendTest, SubpathTableFromAFileIsCheckedAgainstTheKeys) {
    OPtr<CompositePath> a(Squares({0, 20})), b(Squares({100, 120}));
    OPtr<MultiBlend> blend = Blend(a.get(), b.get(), 0, 0);
    // Two subpaths in each key make four records, and the order column has to name each child of a
    // key once.
    ASSERT_TRUE(blend->SubpathTableValid());
    // An order column that names a child twice, as a damaged file could.
    blend->Records()[0].order = 1;
    blend->Records()[1].order = 1;
    EXPECT_FALSE(blend->SubpathTableValid());
    bool keep = true;
    // ResolveAfterRead replaces a table that fails the check with a usable one instead of refusing
    // the blend.
    blend->ResolveAfterRead(&keep);
    EXPECT_TRUE(blend->SubpathTableValid());
    // Too few records for the keys.
    ASSERT_TRUE(blend->SetElemCount(2));
    // Two records are left where the keys need four, so the check covers the length of the table
    // as well as its contents.
    EXPECT_FALSE(blend->SubpathTableValid());
    blend->ResolveAfterRead(&keep);
    EXPECT_TRUE(blend->SubpathTableValid());
}

TEST_F(MultiBlendTest, ContainerRoundTripKeepsFieldsAndRecords) {
    OPtr<CompositePath> a(Squares({0, 40})), b(Squares({60, 20}, 100));
    OPtr<MultiBlend> blend = Blend(a.get(), b.get(), 3, 1, 7);
    OPtr<Group> group(NewGroup());
    group->InsertElem(blend.get(), kAppendIndex);
    OPtr<Object> root = ContainerRoundTrip(group.get(), "KVX5");
    auto* back = ObjectCast<MultiBlend>(ObjectCast<Group>(root.get())->GetElem(0));
    ASSERT_NE(back, nullptr);
    int16_t mode = 0, order = 0;
    back->GetModeAndOrder(&mode, &order);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(back->GetSteps(), 7);
    EXPECT_EQ(back->GetSubpathTotal(), 4);
    ASSERT_EQ(back->GetElemCount(), blend->GetElemCount());
    for (int32_t i = 0; i < blend->GetElemCount(); ++i) {
        EXPECT_EQ(back->Records()[i].startPoint, blend->Records()[i].startPoint) << i;
        EXPECT_EQ(back->Records()[i].pairEnd, blend->Records()[i].pairEnd) << i;
        EXPECT_EQ(back->Records()[i].order, blend->Records()[i].order) << i;
    }
    // The reopened blend has its prepared paths without a Rebuild call here, and step 3 of 7 can
    // be made at once: 25 + 3 * 50 / 6 = 50 percent.
    ASSERT_EQ(back->GetFromList()->Count(), 2);
    OPtr<Element> step = back->MakeStep(0, 3);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->GetCount(), 2);
}

// Keys of one and of several subpaths, as the Blend command makes them of a
// composite path and two paths: the records hold one start point per
// subpath, and a reopened blend keeps them (and saves the same bytes).
TEST_F(MultiBlendTest, MixedKeysSaveAndReopenWithTheirStartPoints) {
    OPtr<CompositePath> squares(Squares({0, 20}));
    // Closed paths whose leftmost points are 3 and 1.
    OPtr<Path> first(Polyline({{110, 0}, {120, 0}, {120, 10}, {100, 5}}, true));
    OPtr<Path> last(Polyline({{210, 0}, {200, 5}, {220, 0}, {220, 10}}, true));
    OPtr<MultiBlend> blend(NewMultiBlend());
    OPtr<MList> keys(NewMList());
    for (Element* key : {static_cast<Element*>(squares.get()), static_cast<Element*>(first.get()),
                         static_cast<Element*>(last.get())})
        keys->Append(key);
    blend->InitFromList(keys.get(), nullptr);
    blend->SetShortProp(PropName(Prop::kBlendMode), 0, 0);
    blend->SetShortProp(PropName(Prop::kBlendOrder), 0, 1);
    blend->SetupStartPoints(nullptr);
    blend->SetShortProp(PropName(Prop::kSteps), 0, 4);
    blend->Rebuild();
    // Records follow the keys in order: 0 and 1 for the two squares, 2 for first and 3 for last.
    // The leftmost points are (100, 5), which is point 3 of first, and (200, 5), which is point 1
    // of last.
    ASSERT_EQ(blend->GetElemCount(), 4);
    ASSERT_EQ(blend->Records()[2].startPoint, 3);
    ASSERT_EQ(blend->Records()[3].startPoint, 1);
    OPtr<Group> group(NewGroup());
    group->InsertElem(blend.get(), kAppendIndex);
    const std::vector<uint8_t> saved = SaveKVX5(group.get(), 0);
    OPtr<Object> root = OpenContainer(saved);
    auto* back = ObjectCast<MultiBlend>(ObjectCast<Group>(root.get())->GetElem(0));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetElemCount(), blend->GetElemCount());
    for (int32_t i = 0; i < blend->GetElemCount(); ++i) {
        EXPECT_EQ(back->Records()[i].startPoint, blend->Records()[i].startPoint) << i;
        EXPECT_EQ(back->Records()[i].pairEnd, blend->Records()[i].pairEnd) << i;
        EXPECT_EQ(back->Records()[i].order, blend->Records()[i].order) << i;
    }
    EXPECT_EQ(SaveKVX5(root.get(), 0), saved);
}

TEST_F(MultiBlendTest, LeftmostPointRule) {
    // Points: (10, 10), (0, 12), (1, 0), (5, 5): the second is left of the
    // first; the third is mostly above the second (|dx| < |dy| / 4) and
    // higher; the fourth is right of and below the third.
    OPtr<Path> p(Polyline({{10, 10}, {0, 12}, {1, 0}, {5, 5}}, true));
    // Between the second and third points |dx| is 1 and |dy| / 4 is 12 / 4 = 3, so the third wins
    // although its x is larger.
    EXPECT_EQ(LeftmostPointIndex(p.get()), 2);
    OPtr<Path> open(Polyline({{10, 10}, {0, 12}, {1, 0}}));
    EXPECT_EQ(DefaultStartPoint(open.get()), 0);
    PathPoint mid;
    // The last argument chooses the direction: true reads the point into mid, false writes mid
    // back to the path.
    open->AccessPoint(1, &mid, true);
    mid.marks |= kPointSelected;
    open->AccessPoint(1, &mid, false);
    // Point 1 is the middle one of three. Selecting it asks for a start inside an open path, which
    // is refused with an exception instead of falling back to point 0.
    EXPECT_THROW(DefaultStartPoint(open.get()), ExceptionRec) << "an open path starts at an end";
}

TEST_F(MultiBlendTest, OldBlendObjectReadsAsNewBlend) {
    OPtr<BlendObject> old(NewBlendObject());
    old->Attach(nullptr, nullptr);
    // Closed keys whose leftmost points are 3 and 1.
    OPtr<Path> first(Polyline({{10, 0}, {20, 0}, {20, 10}, {0, 5}}, true));
    OPtr<Path> last(Polyline({{110, 0}, {100, 5}, {120, 0}, {120, 10}}, true));
    OPtr<Path> middle(RectPath(50, 0, 60, 10));
    old->InsertElem(first.get(), kAppendIndex);
    old->InsertElem(middle.get(), kAppendIndex);
    old->InsertElem(last.get(), kAppendIndex);
    old->steps = 4;
    // -1 stands for no stored start point; the conversion then works one out for each key, as the
    // anchors checked below show.
    old->startPointA = old->startPointB = -1;
    old->startValue = 20 * kFixedOne;
    old->finishValue = 80 * kFixedOne;
    bool keep = true;
    OPtr<Object> resolved(old->ResolveAfterRead(&keep));
    auto* blend = ObjectCast<NewBlend>(resolved.get());
    ASSERT_NE(blend, nullptr);
    EXPECT_FALSE(blend->IsKindOf(classid::kBlendObject));
    EXPECT_EQ(blend->GetCount(), 2) << "the first and last children are the keys";
    EXPECT_EQ(blend->GetSteps(), 4);
    EXPECT_EQ(blend->GetIntProp(PropName(Prop::kStart), 0), 20 * kFixedOne);
    PathPoint p0;
    blend->KeyAt(0)->AccessPoint(0, &p0, true);
    // The closed key is renumbered, not moved: point 3 of first, at (0, 5), is now point 0. For
    // last it is point 1, at (100, 5).
    EXPECT_EQ(p0.anchor, (FixedPoint{0, F(5)})) << "the first key begins at its leftmost point";
    blend->KeyAt(1)->AccessPoint(0, &p0, true);
    EXPECT_EQ(p0.anchor, (FixedPoint{F(100), F(5)}));
    EXPECT_FALSE(blend->GetBlendFlags() & kBlendInvalid);
    EXPECT_EQ(blend->GetFromList()->Count(), 1);
}

TEST_F(MultiBlendTest, OldBlendObjectWalksAndRemovesByItsKeys) {
    OPtr<BlendObject> old(NewBlendObject());
    old->Attach(nullptr, nullptr);
    std::vector<Element*> children;
    for (int i = 0; i < 5; ++i) {
        // Child i has its points at x 20i + 5, 20i + 10 and 20i, so the leftmost is point 2 in
        // every child. The start points checked at the end rely on this.
        OPtr<Path> p(Polyline({{i * 20.0 + 5, 0}, {i * 20.0 + 10, 10}, {i * 20.0, 8}}, true));
        old->InsertElem(p.get(), kAppendIndex);
        children.push_back(p.get());
    }
    for (uint32_t reverse : {0u, kTraverseReverse}) {
        std::vector<Element*> seen;
        // Five children are in the blend, but the walk has to report only the first and last, the
        // keys; the reverse flag swaps their order.
        ElemTraversal t(kTraverseMembers | kTraverseBlendKeys | kTraverseSkipContainers | reverse);
        t.Push(old.get());
        while (t.depth > 0)
            if (t.current->TraverseStep(t))
                seen.push_back(t.current);
        const std::vector<Element*> keys =
            reverse ? std::vector<Element*>{children[4], children[0]} : std::vector<Element*>{children[0], children[4]};
        EXPECT_EQ(seen, keys) << (reverse ? "backwards" : "forwards");
    }
    // The last child is reported as kAppendIndex instead of 4, while a child in between gives its
    // real position. RemoveElem returns its index in the same way.
    EXPECT_EQ(old->IndexOfChild(children[4]), kAppendIndex);
    EXPECT_EQ(old->IndexOfChild(children[2]), 2);
    old->blendFlags = 0x8;
    old->startPointA = old->startPointB = 0;
    // children holds plain pointers, so these two references keep the elements alive once the
    // blend lets go of them.
    OPtr<Element> keepLast(children[4]), keepFirst(children[0]);
    EXPECT_EQ(old->RemoveElem(children[4]), kAppendIndex);
    // With child 4 gone, child 3 is the last key, and the start point must be worked out for it;
    // the stored 0 belonged to the removed key.
    EXPECT_EQ(old->startPointB, LeftmostPointIndex(children[3]));
    EXPECT_EQ(old->RemoveElem(children[0]), 0);
    EXPECT_EQ(old->startPointA, 2) << "the new first key's leftmost point";
}

TEST_F(MultiBlendTest, BlendInsideAnEnvelopeIsDistortedAsItsSteps) {
    OPtr<Path> a(RectPath(0, 0, 10, 10)), b(RectPath(100, 0, 110, 10));
    OPtr<MultiBlend> blend = Blend(a.get(), b.get(), 0, 0, 3);
    OPtr<Envelope> e(NewEnvelope());
    e->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    FixedRect box;
    // The bounds come first, because the default shape is laid around them. The envelope then gets
    // a clone, so blend itself stays outside it.
    EnvelopeContentsBounds(blend.get(), &box);
    e->InitDefaultShape(box);
    e->SetOriginal(static_cast<Element*>(blend->Clone()));
    Element* result = e->GetResult();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->IsKindOf(classid::kGroup));
    EXPECT_EQ(result->GetCount(), 5) << "two keys and three steps";
}

}  // namespace
}  // namespace iw::test
