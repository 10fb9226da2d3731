// Selection by rectangle through the document: which elements a region
// takes, what it leaves, and the document's hit tests over a rectangle.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "DocManTestUtil.h"
#include "ElemTestUtil.h"

namespace iw {
namespace {

using test::F;
using test::R;

class SelectInRectTest : public test::PortTest {
protected:
    // A square placed on the layer (the document's default layer by
    // default): a path, or a rectangle shape when asked.
    Element* Square(DocMan& doc, double x, double y, double size, bool shape = false, Element* layer = nullptr) {
        // This reference ends with the method, so the raw pointer handed back stays valid through
        // the layer that took the element in, not through the caller.
        OPtr<Element> e;
        {
            // The element is made while doc is the current context, and the scope closes before
            // the insertion. A test that needs an element of another document gets one by passing
            // that document here.
            CurrentDocContextScope scope(&doc);
            if (shape)
                e = NewRectFigure(nullptr, nullptr, 0, 0, R(x, y, x + size, y + size), nullptr);
            else
                e = test::RectPath(x, y, x + size, y + size);
        }
        doc.InsertElement(e.get(), layer ? layer : doc.GetDefaultLayer(), kAppendIndex);
        return e.get();
    }
    // Copies the selection in list order. A missing list reads as an empty selection, since the
    // loop tests the pointer before asking for the count.
    static std::vector<Element*> Selected(DocMan& doc) {
        std::vector<Element*> out;
        List* list = doc.GetOrderList()->GetSelectionList();
        for (int32_t i = 0; list && i < list->Count(); ++i)
            out.push_back(ObjectCast<Element>(list->At(i)));
        return out;
    }
    static bool Has(const std::vector<Element*>& v, Element* e) { return std::find(v.begin(), v.end(), e) != v.end(); }
    // In these tests kind 5 selects by containment and 7 by overlap. The element and selectedOnly
    // fields keep their defaults, so a test that needs them sets them afterwards.
    static SelectionRequest Request(int16_t kind, const FixedRect& rect, int32_t flags = 0) {
        SelectionRequest r;
        r.kind = kind;
        r.rect = rect;
        r.tolerance = F(1);
        r.flags = flags;
        return r;
    }
};

TEST_F(SelectInRectTest, ARegionTakesWhatItHoldsOrMeetsAndNothingHiddenOrForeign) {
    // The two regions ending at x = 80 differ in kind alone, so the pair isolates the rule for
    // shapes: the one at 70..90 crosses the edge, is left by kind 5 and taken by kind 7. The path
    // at 45..65 crosses the edge of the region ending at 55; its corners at x = 45 are inside and
    // those at 65 outside, which is enough for kind 5.
    struct Case {
        const char* label;
        int16_t kind;
        FixedRect rect;
        bool inner, straddling, shape;
    };
    // inner: a path wholly inside (10..20); straddling: a path with two
    // corners inside (45..65); shape: a rectangle shape half inside
    // (70..90, the region's right edge at 80).
    const Case cases[] = {
        {"containment takes the inner path and the straddling path's corners", 5, R(0, 0, 55, 100), true, true, false},
        {"containment leaves a shape it does not hold", 5, R(0, 0, 80, 100), true, true, false},
        {"overlap takes the shape it meets", 7, R(0, 0, 80, 100), true, true, true},
        {"a region meeting nothing takes nothing", 5, R(200, 200, 300, 300), false, false, false},
    };
    for (const Case& c : cases) {
        DocMan doc;
        DocMan other;
        Element* inner = Square(doc, 10, 10, 10);
        Element* straddling = Square(doc, 45, 10, 20);
        Element* shape = Square(doc, 70, 10, 20, true);
        // At 25..30 this square lies inside the first three regions, so for them its hidden flag
        // is what keeps it out of the selection.
        Element* hidden = Square(doc, 25, 10, 5);
        hidden->SetHidden(true);
        Element* foreign = Square(other, 30, 30, 5);
        OPtr<Element> hold(foreign);
        doc.InsertElement(foreign, doc.GetDefaultLayer(), kAppendIndex);
        SelectionRequest request = Request(c.kind, c.rect);
        const int32_t answer = doc.SelectInRect(request);
        const std::vector<Element*> selected = Selected(doc);
        EXPECT_EQ(Has(selected, inner), c.inner) << c.label;
        EXPECT_EQ(Has(selected, straddling), c.straddling) << c.label;
        EXPECT_EQ(Has(selected, shape), c.shape) << c.label;
        EXPECT_FALSE(Has(selected, hidden)) << c.label << ": hidden";
        EXPECT_FALSE(Has(selected, foreign)) << c.label << ": another document's";
        EXPECT_EQ(answer != 0, c.inner || c.straddling || c.shape) << c.label;
        // Every newly selected element is in the changed-selection list.
        for (Element* e : selected)
            EXPECT_GE(doc.GetChangedSelection()->IndexOf(e), 0) << c.label;
        EXPECT_TRUE(doc.SelectionChanged()) << c.label;
        // Locals are destroyed in reverse order, so other goes before doc. Without this removal
        // doc's layer would still list an element of a document that is already gone.
        doc.GetDefaultLayer()->RemoveElem(foreign);
    }
}

// All three squares lie wholly inside the region, so the state of their layers is what tells them
// apart.
TEST_F(SelectInRectTest, LockedAndHiddenLayersAreNotSearched) {
    DocMan doc;
    OPtr<Layer> locked(NewLayer(kLayerVisible | kLayerForeground, nullptr));
    OPtr<Layer> hidden(NewLayer(kLayerForeground, nullptr));
    doc.InsertElement(locked.get(), nullptr, kAppendIndex);
    doc.InsertElement(hidden.get(), nullptr, kAppendIndex);
    locked->SetLocked(true);
    Element* onLocked = Square(doc, 10, 10, 10, false, locked.get());
    Element* onHidden = Square(doc, 30, 10, 10, false, hidden.get());
    Element* plain = Square(doc, 50, 10, 10);
    SelectionRequest request = Request(5, R(0, 0, 100, 100));
    doc.SelectInRect(request);
    const std::vector<Element*> selected = Selected(doc);
    EXPECT_FALSE(Has(selected, onLocked));
    EXPECT_FALSE(Has(selected, onHidden));
    EXPECT_TRUE(Has(selected, plain));
    // The marquee's hit test sees every layer, the top-level one only the
    // visible, unlocked ones.
    OPtr<List> all(doc.HitTest(R(0, 0, 100, 100), false, false, false, nullptr));
    OPtr<List> top(doc.HitTestTop(R(0, 0, 100, 100), false, false));
    ASSERT_TRUE(all && top);
    EXPECT_GE(all->IndexOf(onHidden), 0);
    EXPECT_LT(top->IndexOf(onHidden), 0);
    EXPECT_LT(top->IndexOf(onLocked), 0);
    EXPECT_GE(top->IndexOf(plain), 0);
}

// The clip path goes in first, at index 0, and the region of -10..110 holds its whole outline at
// 0..100. Geometry would allow it, so its role in the group has to keep it out.
TEST_F(SelectInRectTest, EnteringGroupsNeverTakesTheClipPath) {
    DocMan doc;
    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<Path> clipPath(test::RectPath(0, 0, 100, 100));
    OPtr<Path> member(test::RectPath(10, 10, 20, 20));
    clip->InsertElem(clipPath.get(), kAppendIndex);
    clip->InsertElem(member.get(), kAppendIndex);
    doc.InsertElement(clip.get(), doc.GetDefaultLayer(), kAppendIndex);
    SelectionRequest request = Request(5, R(-10, -10, 110, 110), SelectionRequest::kEnterGroups);
    doc.SelectInRect(request);
    std::vector<Element*> selected = Selected(doc);
    EXPECT_FALSE(Has(selected, clipPath.get())) << "entering";
    // Without entering, the clip group is taken as a whole.
    doc.SetSelection(nullptr, true);
    // The selection was emptied before this second search, so the group found below is its result
    // and not a leftover.
    SelectionRequest whole = Request(5, R(-10, -10, 110, 110));
    doc.SelectInRect(whole);
    selected = Selected(doc);
    EXPECT_TRUE(Has(selected, clip.get()));
    EXPECT_FALSE(Has(selected, clipPath.get()));
}

// The region 15..30 overlaps the near member at 10..20 and misses the far one at 200..220, so one
// member is enough. With no flags set the group is selected and the member is not.
TEST_F(SelectInRectTest, OverlapTakesAGroupThroughAMemberItMeets) {
    DocMan doc;
    OPtr<Group> group(NewGroup());
    OPtr<Path> near(test::RectPath(10, 10, 20, 20));
    OPtr<Path> far(test::RectPath(200, 200, 220, 220));
    group->InsertElem(near.get(), kAppendIndex);
    group->InsertElem(far.get(), kAppendIndex);
    doc.InsertElement(group.get(), doc.GetDefaultLayer(), kAppendIndex);
    SelectionRequest request = Request(7, R(15, 15, 30, 30));
    EXPECT_NE(doc.SelectInRect(request), 0);
    const std::vector<Element*> selected = Selected(doc);
    EXPECT_TRUE(Has(selected, group.get()));
    EXPECT_FALSE(Has(selected, near.get()));
}

// Both elements start selected and lie wholly inside the region, so the different outcome comes
// from their type. The dropped shape is recorded as changed, just as a newly selected element is.
TEST_F(SelectInRectTest, KindEightLetsGoOfASelectedShapeButNotOfAPath) {
    DocMan doc;
    Element* shape = Square(doc, 10, 10, 10, true);
    Element* path = Square(doc, 40, 10, 10);
    doc.GetOrderList()->SetSelected(shape, true);
    doc.GetOrderList()->SetSelected(path, true);
    SelectionRequest request = Request(8, R(0, 0, 100, 100));
    doc.SelectInRect(request);
    const std::vector<Element*> selected = Selected(doc);
    EXPECT_FALSE(Has(selected, shape));
    EXPECT_TRUE(Has(selected, path));
    EXPECT_GE(doc.GetChangedSelection()->IndexOf(shape), 0);
}

TEST_F(SelectInRectTest, SelectedOnlyAsksTheSelectionFromTheLast) {
    DocMan doc;
    Element* below = Square(doc, 10, 10, 10, true);
    Element* above = Square(doc, 12, 12, 10, true);
    Element* unselected = Square(doc, 11, 11, 10, true);
    Element* locked = Square(doc, 13, 13, 10, true);
    // The order of this loop is the order of the selection. Searched from its end it gives locked,
    // which is passed over, then above, which is the answer even though below meets the region
    // too.
    for (Element* e : {below, above, locked})
        doc.GetOrderList()->SetSelected(e, true);
    locked->SetLocked(true);
    doc.SnapshotSelection(true, false);
    SelectionRequest request = Request(7, R(0, 0, 100, 100));
    request.selectedOnly = true;
    EXPECT_NE(doc.SelectInRect(request), 0);
    EXPECT_EQ(request.element, above) << "the last selected, unlocked element";
    EXPECT_FALSE(Has(Selected(doc), unselected)) << "nothing is selected by the search";
    // A fresh request is used because a search writes its find into the element field; after a
    // miss that field is null.
    SelectionRequest miss = Request(7, R(500, 500, 600, 600));
    miss.selectedOnly = true;
    EXPECT_EQ(doc.SelectInRect(miss), 0);
    EXPECT_EQ(miss.element, nullptr);
}

// Here the element field is an input and names the one element to test. With the same region both
// times, kind 5 adds it to the selection and kind 1 takes it out again.
TEST_F(SelectInRectTest, OneElementTestedAloneJoinsOrLeavesTheSelection) {
    DocMan doc;
    Element* shape = Square(doc, 10, 10, 10, true);
    SelectionRequest request = Request(5, R(0, 0, 100, 100));
    request.element = shape;
    EXPECT_NE(doc.SelectElementInRect(request), 0);
    EXPECT_TRUE(Has(Selected(doc), shape));
    EXPECT_GE(doc.GetChangedSelection()->IndexOf(shape), 0);
    // The first call already put the shape in this list, so it is reset to let the last check
    // speak for the second call.
    doc.ResetChangedSelection(0);
    request.kind = 1;
    doc.SelectElementInRect(request);
    EXPECT_FALSE(Has(Selected(doc), shape));
    EXPECT_GE(doc.GetChangedSelection()->IndexOf(shape), 0);
}

}  // namespace
}  // namespace iw
