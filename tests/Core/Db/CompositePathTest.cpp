#include <gtest/gtest.h>

#include <vector>

#include "Core/Props/PropertyNames.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/LensFill.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LensEffects.h"
#include "ElemTestUtil.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"

namespace iw {
namespace {

using test::ElementTest;
using test::F;

class CompositePathTest : public test::PortTest {
protected:
    // Two overlapping squares, even-odd.
    CompositePath* TwoSquares() {
        CompositePath* c = NewCompositePath();
        for (double at : {0.0, 50.0}) {
            OPtr<Path> p(test::RectPath(at, at, at + 100, at + 100));
            p->SetEvenOdd(true);
            c->InsertElem(p.get(), kAppendIndex);
        }
        return c;
    }
};

TEST_F(CompositePathTest, OneSubpathsFillSpreadsToAll) {
    OPtr<CompositePath> c(TwoSquares());
    OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
    // As the plug-in interface does: change one child, then report it.
    test::SetFill(c->GetElem(1), red.get());
    c->ChildChanged(c->GetElem(1));
    EXPECT_EQ(c->GetAttr(PropKey(Key::kFill)), red.get());
    EXPECT_EQ(c->GetElem(0)->GetAttr(PropKey(Key::kFill)), red.get());
    // Setting the composite's stroke reaches every child.
    OPtr<BasicLine> stroke(test::Stroke(3));
    c->SetAttr(PropKey(Key::kStroke), stroke.get());
    EXPECT_EQ(c->GetElem(0)->GetAttr(PropKey(Key::kStroke)), stroke.get());
    EXPECT_EQ(c->GetAttr(PropKey(Key::kStroke)), stroke.get());
}

// The layer a composite was grouped from is its own: the paint its children
// share with it spreads both ways without that name, and the name keeps its
// place in the composite's list (which is filed in its order), so that the
// paint copied back gives back the list as it was.
TEST_F(CompositePathTest, PaintSpreadsWithoutTheLayerNameOfTheGroupedComposite) {
    OPtr<CompositePath> c(TwoSquares());
    MName* layerKey = PropKey(Key::kOldLayerName);
    OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
    test::SetFill(c.get(), red.get());
    OPtr<MString> layer(NewMString("Top"));
    c->Element::SetAttr(layerKey, layer.get());
    const auto keys = [](Element* e) {
        std::vector<Object*> out;
        PropLst* list = e->GetAttrList();
        for (int32_t i = 0; list && i < list->Count(); ++i) {
            Object* key = nullptr;
            list->GetAt(i, &key, nullptr);
            out.push_back(key);
        }
        return out;
    };
    const std::vector<Object*> before = keys(c.get());
    // A stroke given to one child, then taken back, as an undo does.
    OPtr<BasicLine> stroke(test::Stroke(2));
    Element* child = c->GetElem(1);
    test::SetStroke(child, stroke.get());
    c->ChildChanged(child);
    EXPECT_EQ(c->GetAttr(PropKey(Key::kStroke)), stroke.get());
    EXPECT_EQ(c->GetAttr(layerKey), layer.get()) << "a child's change keeps the composite's name";
    EXPECT_EQ(c->GetElem(0)->GetAttr(layerKey), nullptr);
    const std::vector<Object*> spread = keys(c.get());
    ASSERT_GT(spread.size(), 1u);
    EXPECT_EQ(spread[1], layerKey) << "in its place";
    child->Element::RemoveAttr(PropKey(Key::kStroke));
    c->ChildChanged(child);
    EXPECT_EQ(keys(c.get()), before);
    // A change of the composite's own paint reaches the children, its name
    // does not.
    OPtr<BasicFill> blue(test::Fill(65535, 0, 0, 0));
    test::SetFill(c.get(), blue.get());
    c->AttrChanged(PropKey(Key::kFill), nullptr);
    for (int16_t i = 0; i < 2; ++i) {
        EXPECT_EQ(c->GetElem(i)->GetAttr(PropKey(Key::kFill)), blue.get()) << i;
        EXPECT_EQ(c->GetElem(i)->GetAttr(layerKey), nullptr) << i;
    }
    EXPECT_EQ(c->GetAttr(layerKey), layer.get());
}

// A stroke that spreads from one child to the others widens their boxes too:
// the boxes measured before are not kept.
TEST_F(CompositePathTest, ASpreadStrokeWidensTheSiblingsBoxes) {
    OPtr<CompositePath> c(TwoSquares());
    Element* other = c->GetElem(1);
    // Both boxes measured, and kept until a change drops them.
    FixedRect before, unstroked;
    other->GetBBox(3, &before);
    c->GetBBox(3, &unstroked);
    OPtr<BasicLine> stroke(test::Stroke(4));
    test::SetStroke(c->GetElem(0), stroke.get());
    c->ChildChanged(c->GetElem(0));
    ASSERT_EQ(other->GetAttr(PropKey(Key::kStroke)), stroke.get());
    FixedRect after;
    other->GetBBox(3, &after);
    EXPECT_EQ(after.x0, before.x0 - F(2));
    EXPECT_EQ(after.y1, before.y1 + F(2));
    c->GetBBox(3, &after);
    EXPECT_EQ(after.x1, F(152)) << "the composite's box reached " << FixedToDouble(unstroked.x1) << " before";
}

TEST_F(CompositePathTest, EvenOddHolesAndClipDepth) {
    OPtr<CompositePath> c(TwoSquares());
    EXPECT_TRUE(c->IsEvenOdd());
    EXPECT_EQ(c->ClipDepth(), 1);
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    c->SetAttr(PropKey(Key::kFill), fill.get());
    HitRequest inOverlap = MakeHitRequest(F(75), F(75), F(1));
    EXPECT_EQ(c->HitsPoint(inOverlap), 0);  // a hole
    HitRequest inOne = MakeHitRequest(F(25), F(25), F(1));
    EXPECT_EQ(c->HitsPoint(inOne), 2);
    DrawInfo info;
    port.ClearLog();
    c->Draw(info);
    EXPECT_EQ(port.Count("eofill"), 1);  // drawn once as one figure
    EXPECT_EQ(port.Count("moveto 0 0"), 1);
    EXPECT_EQ(port.Count("moveto 50 50"), 1);
    c->SetEvenOdd(false);
    EXPECT_FALSE(c->GetElem(1)->IsEvenOdd());
    EXPECT_EQ(c->ClipDepth(), 0);
}

TEST_F(CompositePathTest, GlobalPointIndex) {
    OPtr<CompositePath> c(TwoSquares());
    EXPECT_EQ(c->GetPointCount(), 8);
    PathPoint p;
    c->AccessPoint(4, &p, true);  // point 0 of the second child
    EXPECT_EQ(p.anchor, (FixedPoint{F(50), F(50)}));
    c->AccessPoint(3, &p, true);
    EXPECT_EQ(p.anchor, (FixedPoint{0, F(100)}));
    c->DeletePoint(4);
    EXPECT_EQ(c->GetElem(1)->GetPointCount(), 3);
    c->DeletePoint(99);  // past the last point: nothing
    EXPECT_EQ(c->GetPointCount(), 7);
}

TEST_F(CompositePathTest, TooManyPointsIsError22) {
    OPtr<CompositePath> c(NewCompositePath());
    OPtr<Path> big(NewPath());
    big->SetupTrack(nullptr, nullptr, nullptr, false, 31950, nullptr);
    c->InsertElem(big.get(), kAppendIndex);
    OPtr<Path> more(test::Polyline({}));
    for (int i = 0; i < 100; ++i)
        more->AppendPoint(MakeCornerPoint(F(i), 0));
    try {
        c->InsertElem(more.get(), kAppendIndex);
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kCompositeTooBig);
    }
    EXPECT_EQ(c->GetCount(), 1);
}

TEST_F(CompositePathTest, DeepClicksPickTheSubpath) {
    OPtr<CompositePath> c(TwoSquares());
    OPtr<BasicLine> stroke(test::Stroke(2));
    c->SetAttr(PropKey(Key::kStroke), stroke.get());
    HitRequest onSecond = MakeHitRequest(F(150), F(120), F(1));
    int16_t status = 0;
    EXPECT_EQ(c->FindHit(onSecond, false, 2, nullptr, &status), c.get());
    EXPECT_EQ(c->FindHit(onSecond, true, 2, nullptr, &status), c->GetElem(1));
    HitRequest outside = MakeHitRequest(F(500), F(500), F(1));
    EXPECT_EQ(c->FindHit(outside, true, 2, nullptr, &status), nullptr);
}

TEST_F(CompositePathTest, TransformsMoveTheChildrenOnce) {
    OPtr<CompositePath> c(TwoSquares());
    TransformRecord move;
    MtxSetTranslate(move.matrix, F(10), F(20));
    c->Transform(move, kPartWhole, 0);
    PathPoint p;
    c->AccessPoint(0, &p, true);
    EXPECT_EQ(p.anchor, (FixedPoint{F(10), F(20)}));
    FixedRect box;
    c->GetBBox(0, &box);
    EXPECT_EQ(box.x1, F(160));
}

// A lens fill shown about a centre point of the page (yellow, invert).
OPtr<LensFill> CentreLens(double cx, double cy, uint16_t flags = kLensCenterPoint) {
    OPtr<LensFill> lens(NewLensFill());
    OPtr<Color6> color(NewColor6());
    color->SetCMYK(0, 0, 65535, 0);
    lens->InitNew(kLensInvert, color.get(), 0, F(cx), F(cy), flags, false);
    return lens;
}

// Dragging the lens centre handle through the transform of the selection
// moves the centre of the lens and nothing else.
TEST_F(CompositePathTest, DraggingTheLensCentreMovesOnlyTheCentre) {
    OPtr<CompositePath> c(TwoSquares());
    OPtr<LensFill> lens = CentreLens(40, 40);
    c->SetAttr(PropKey(Key::kFill), lens.get());
    ASSERT_EQ(c->HitTest(F(40), F(41), F(1), nullptr, nullptr), kPartContents) << "the centre handle";
    FixedRect before;
    c->GetBBox(0, &before);

    OPtr<AssocCmd> cmd(NewAssocCmd(nullptr));
    OPtr<MList> selection(NewMList());
    selection->Append(c.get());
    TransformRecord drag;
    MtxSetTranslate(drag.matrix, F(10), F(-5));
    TransformElements(cmd.get(), selection.get(), drag, kPartContents, 0);
    cmd->Do();

    auto* moved = ObjectCast<LensFill>(c->GetFill());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetCenter(), (FixedPoint{F(50), F(35)}));
    EXPECT_EQ(lens->GetCenter(), (FixedPoint{F(40), F(40)})) << "the shared lens is left alone";
    for (int16_t i = 0; i < c->GetCount(); ++i)
        EXPECT_EQ(c->GetElem(i)->GetFill(), moved) << "the subpaths share the moved lens";
    FixedRect after;
    c->GetBBox(0, &after);
    EXPECT_TRUE(after.x0 == before.x0 && after.y0 == before.y0 && after.x1 == before.x1 && after.y1 == before.y1)
        << "the subpaths stay";
    cmd->Undo();
    EXPECT_EQ(ObjectCast<LensFill>(c->GetFill())->GetCenter(), (FixedPoint{F(40), F(40)}));
}

// A lens below another lens is gathered with a frozen lens of its own, which
// names the composite it was copied from; the composite keeps its live lens.
TEST_F(CompositePathTest, AGatheredLensCompositeKeepsWhatItShows) {
    OPtr<CompositePath> below(TwoSquares());
    OPtr<LensFill> live = CentreLens(0, 0, 0);
    below->SetAttr(PropKey(Key::kFill), live.get());
    OPtr<LensFill> above = CentreLens(0, 0, 0);
    OPtr<Path> top(test::RectPath(20, 20, 120, 120));
    top->SetAttr(PropKey(Key::kFill), above.get());

    OPtr<Group> gathered = above->CollectObjectsUnder(top.get(), nullptr, below.get());
    ASSERT_EQ(gathered->GetCount(), 1);
    Element* copy = gathered->GetElem(0);
    EXPECT_EQ(copy->GetParentElement(), gathered.get());
    auto* frozen = ObjectCast<LensFill>(copy->GetFill());
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->GetLensFlags() & kLensSnapshot);
    EXPECT_NE(frozen->GetSnapshot(), nullptr);
    TagValue original;
    copy->GetTag(kOriginalLensTag, &original);
    EXPECT_EQ(original.AsObject(), below.get());
    EXPECT_EQ(below->GetFill(), live.get());
    EXPECT_FALSE(live->GetLensFlags() & kLensSnapshot);
    // Moved with the request: the lens area's centre (70, 70) is the origin.
    FixedRect box;
    copy->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(-70));
    ClearTransformedContentsCache();
}

TEST_F(CompositePathTest, DuplicateCopiesTheAttributesDown) {
    OPtr<CompositePath> c(TwoSquares());
    OPtr<BasicFill> fill(test::Fill(0, 0, 65535, 0));
    c->SetAttr(PropKey(Key::kFill), fill.get());
    OPtr<Object> copy(c->Duplicate(nullptr, nullptr, nullptr, nullptr));
    auto* dup = ObjectCast<CompositePath>(copy.get());
    ASSERT_EQ(dup->GetCount(), 2);
    EXPECT_EQ(dup->GetElem(1)->GetAttr(PropKey(Key::kFill)), fill.get());
    EXPECT_NE(dup->GetElem(1)->GetAttrList(), c->GetElem(1)->GetAttrList());
}

TEST_F(CompositePathTest, SelectionAndSplitting) {
    OPtr<CompositePath> c(TwoSquares());
    EXPECT_EQ(c->CopyMinusSelectedPoints(), nullptr);
    static_cast<Path*>(c->GetElem(1))->SelectAllPoints(true);
    EXPECT_TRUE(HasSelectedPoints(c.get()));
    OPtr<Element> rest(c->CopyMinusSelectedPoints());
    ASSERT_NE(rest.get(), nullptr);
    EXPECT_EQ(rest->GetCount(), 1);
    OPtr<Object> pieces(c->SplitAtSelection());
    EXPECT_EQ(ObjectCast<MList>(pieces.get())->Count(), 2);
    EXPECT_TRUE(c->IsClosed());
    OPtr<CompositePath> empty(NewCompositePath());
    EXPECT_TRUE(empty->IsClosed());
    EXPECT_FALSE(empty->IsEvenOdd());
    EXPECT_EQ(empty->GetPointCount(), 0);
}

}  // namespace
}  // namespace iw
