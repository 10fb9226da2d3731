/*
 * Checks how a document inserts, removes, exchanges and locks elements and layers, and how the
 * selection and its summary follow. Most cases start from a new DocMan with rectangles on its
 * default layer, make a change through the document or its OrderList, and read back the answer,
 * the lists and the record in Changes(). Edits leave marks such as changed elements, redraw areas
 * and stale bits. The cases that read the selection summary call PublishChanges first, so that it
 * describes the selection just made.
 */
#include <gtest/gtest.h>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/SelectManager.h"
#include "Core/Db/Watcher.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "DocManTestUtil.h"

namespace iw {
namespace {

using test::AddLayer;
using test::PlaceRect;

class DocManPlacement : public test::ElementTest {};

// Even an append, which shifts no other entry, must fail once the list is full. The refusal comes
// as an ExceptionRec with code -108 and leaves the count at the limit.
TEST_F(DocManPlacement, AFullBlockListRefusesInsertion) {
    DocMan doc;
    MList* colors = doc.AccessBlock()->GetColorList();
    // A new block already holds its standard colours.
    for (int i = colors->Count(); i < kBlockListLimit; ++i) {
        OPtr<MString> s(NewMString(std::to_string(i)));
        colors->Append(s.get());
    }
    OPtr<Object> color(test::Cmyk(1, 2, 3, 4));
    try {
        doc.AddToBlockList(colors, color.get(), kAppendIndex);
        ADD_FAILURE() << "inserted into a full list";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -108);
    }
    EXPECT_EQ(colors->Count(), kBlockListLimit);
}

// A list given to AddToBlockList is spread out entry by entry, not nested as one entry. The 3
// standard colours and 4 appended ones make 7; three more at index 2 make 10, with the new ones at
// 2, 3 and 4. Removing the middle one answers its index 3 and leaves 9.
TEST_F(DocManPlacement, AListOfColoursKeepsItsOrderAtTheIndex) {
    DocMan doc;
    MList* colors = doc.AccessBlock()->GetColorList();
    const int32_t standard = colors->Count();  // white, black, registration
    for (uint16_t i = 0; i < 4; ++i) {
        OPtr<Object> c(test::Cmyk(i, 0, 0, 0));
        colors->Append(c.get());
    }
    OPtr<MList> three(NewMList(classid::kColor6));
    for (uint16_t i = 0; i < 3; ++i) {
        OPtr<Object> c(test::Cmyk(0, 0, i, 1000));
        three->Append(c.get());
    }
    doc.AddToBlockList(colors, three.get(), 2);
    ASSERT_EQ(colors->Count(), standard + 7);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(colors->At(2 + i), three->At(i));
    EXPECT_EQ(doc.Changes().colorList.get(), colors);
    EXPECT_EQ(doc.RemoveFromBlockList(colors, three->At(1)), 3);
    EXPECT_EQ(colors->Count(), standard + 6);
}

// A new document has one layer, so the added one lands at index 1. Layers answer a null parent
// although the layer list holds them; InsertElement with a null parent therefore takes the index
// as a place in that list.
TEST_F(DocManPlacement, LayersGoIntoTheLayerListWithoutParent) {
    DocMan doc;
    Layer* top = AddLayer(doc, kLayerVisible | kLayerForeground);
    MList* layers = doc.GetLayers();
    ASSERT_EQ(layers->Count(), 2);
    EXPECT_EQ(layers->At(1), top);
    EXPECT_EQ(top->GetParent(), nullptr);
    OPtr<Layer> bottom(NewLayer(kLayerVisible, nullptr));
    doc.InsertElement(bottom.get(), nullptr, 0);
    EXPECT_EQ(layers->At(0), bottom.get());
    EXPECT_EQ(doc.RemoveElement(bottom.get(), true, true), 0);
    EXPECT_EQ(layers->Count(), 2);
}

// RemoveElement answers the index the element had in its parent. A path that was never placed has
// none and gives kAppendIndex, while the first of two rectangles gives 0.
TEST_F(DocManPlacement, RemovingAnElementWithoutParentAnswersTheEndIndex) {
    DocMan doc;
    OPtr<Path> loose(test::RectPath(0, 0, 1, 1));
    EXPECT_EQ(doc.RemoveElement(loose.get(), true, true), kAppendIndex);
    Path* placed = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 5, 5);
    PlaceRect(doc, doc.GetDefaultLayer(), 1, 1, 5, 5);
    EXPECT_NE(placed->GetSerial(), 0);
    OPtr<Path> hold(placed);
    EXPECT_EQ(doc.RemoveElement(placed, true, true), 0);
    EXPECT_EQ(doc.GetDefaultLayer()->GetCount(), 1);
}

// The default passes to the top layer, not to the neighbour that moves down into index 0. The
// layer list is recorded as changed along with it.
TEST_F(DocManPlacement, RemovingTheDefaultLayerMakesTheTopLayerDefault) {
    DocMan doc;
    Layer* first = doc.GetDefaultLayer();
    AddLayer(doc, kLayerVisible);
    Layer* top = AddLayer(doc, kLayerVisible | kLayerForeground);
    OPtr<Layer> hold(first);
    EXPECT_EQ(doc.RemoveFromBlockList(doc.GetLayers(), first), 0);
    EXPECT_EQ(doc.GetDefaultLayer(), top);
    EXPECT_EQ(doc.Changes().layerList.get(), doc.GetLayers());
}

// Of the layers added, the second is not visible, the third carries kLayerGuides and the fourth is
// already locked, so only the first can take over, whichever way the search runs. The default
// layer and the board value CurrentLayer change at once, without a publication.
TEST_F(DocManPlacement, LockingTheDefaultLayerMovesTheCurrentLayer) {
    DocMan doc;
    Layer* base = doc.GetDefaultLayer();
    Layer* ordinary = AddLayer(doc, kLayerVisible | kLayerForeground);
    AddLayer(doc, kLayerForeground);                                    // hidden
    AddLayer(doc, kLayerVisible | kLayerForeground | kLayerGuides);     // guides
    Layer* locked = AddLayer(doc, kLayerVisible | kLayerForeground);
    locked->SetLocked(true);
    doc.SetLayersLocked(base, true);
    EXPECT_TRUE(base->IsLocked());
    EXPECT_EQ(doc.GetDefaultLayer(), ordinary);
    EXPECT_EQ(doc.GetValue("CurrentLayer"), ordinary);
    EXPECT_EQ(doc.Changes().currentLayer.get(), ordinary);
    EXPECT_TRUE(doc.IsModified());
    // With no other candidate the current layer stays.
    DocMan lone;
    // Code that takes the default layer can therefore not assume that it is unlocked.
    lone.SetLayersLocked(lone.GetDefaultLayer(), true);
    EXPECT_EQ(lone.GetDefaultLayer(), lone.AccessBlock()->GetLayerList()->At(0));
}

TEST_F(DocManPlacement, MovingALayerAboveThePagesLayerMakesItForeground) {
    DocMan doc;
    Layer* below = doc.GetDefaultLayer();
    below->SetLayerFlags(kLayerVisible);
    Layer* pages = AddLayer(doc, kLayerVisible | kLayerPages);
    Layer* above = AddLayer(doc, kLayerVisible | kLayerForeground);
    EXPECT_FALSE(below->IsForeground());
    // The target index counts in the finished list: below, pages, above becomes pages, above,
    // below. Having passed the pages layer, below gains the foreground flag that was cleared at
    // the start.
    doc.MoveInBlockList(doc.GetLayers(), 0, 2);
    EXPECT_EQ(doc.GetLayers()->At(2), below);
    EXPECT_TRUE(below->IsForeground());
    EXPECT_TRUE(above->IsForeground());
    EXPECT_FALSE(pages->IsForeground());
}

// Two effects are told apart: noting the element as changed and adding to the redraw area. Mode 4
// does neither, modes 2 and 3 do both, modes 1 and 5 only invalidate.
TEST_F(DocManPlacement, ExchangeModesDecideNotingAndInvalidating) {
    struct Case {
        int32_t mode;
        bool noted;
        bool invalidated;
    };
    // Every mode but 4 also clears the old area before the swap.
    for (const Case& c : {Case{4, false, false}, Case{2, true, true}, Case{3, true, true},
                          Case{1, false, true}, Case{5, false, true}}) {
        DocMan doc;
        Path* e = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 10, 10);
        OrderList* order = doc.GetOrderList();
        // Placing the rectangle can leave marks of its own, so both records are emptied and later
        // finds come from the exchange.
        order->GetChangedElements()->RemoveAll();
        order->ClearRedrawArea();
        OPtr<Path> replacement(test::RectPath(20, 20, 40, 40));
        doc.ExchangeElement(e, replacement.get(), true, c.mode, 0);
        EXPECT_EQ(order->GetChangedElements()->IndexOf(e) >= 0, c.noted) << c.mode;
        EXPECT_EQ(!order->GetRedrawArea().empty(), c.invalidated) << c.mode;
        // The element kept its place and took the replacement's contents.
        EXPECT_EQ(doc.GetDefaultLayer()->GetElem(0), e);
        FixedRect box;
        e->GetBBox(0, &box);
        EXPECT_EQ(box.x0, test::F(20));
    }
}

TEST_F(DocManPlacement, ExchangeContentsDropsEffectState) {
    DocMan doc;
    OPtr<Group> group(NewGroup());
    doc.InsertElement(group.get(), doc.GetDefaultLayer(), kAppendIndex);
    PlaceRect(doc, group.get(), 0, 0, 5, 5);
    OPtr<MString> saved(NewMString("saved"));
    group->SetAttr(PropKey(Key::kSavedObj), saved.get());
    group->SetAttr(MNameIntern("IWXCD_WarpSave"), saved.get());
    // The clone is taken after both attributes are set, so anything it carries over must be
    // dropped too, not just what group held before.
    OPtr<Group> other(static_cast<Group*>(group->Clone()));
    doc.ExchangeContents(group.get(), other.get(), 0, true);
    Object* value = nullptr;
    EXPECT_FALSE(group->HasAttr(PropKey(Key::kSavedObj), &value));
    EXPECT_FALSE(group->HasAttr(MNameIntern("IWXCD_WarpSave"), &value));
    EXPECT_EQ(group->GetParent(), doc.GetDefaultLayer());
    EXPECT_GE(doc.GetOrderList()->GetChangedElements()->IndexOf(group.get()), 0);
}

TEST_F(DocManPlacement, ChangesOfElementsOutsideAnyDocumentAreIgnored) {
    DocMan doc;
    DocumentContext clipboard;
    OPtr<Path> stray;
    {
        // The clipboard context is current for this block only, so the path made here belongs to
        // no document.
        CurrentDocContextScope scope(&clipboard);
        stray = test::RectPath(0, 0, 1, 1);
    }
    doc.GetOrderList()->GetChangedElements()->RemoveAll();
    doc.ElementChanged(stray.get(), 0, false);
    doc.ElementChanged(stray.get(), 0, true);
    EXPECT_EQ(doc.GetOrderList()->GetChangedElements()->Count(), 0);
    EXPECT_TRUE(doc.GetOrderList()->GetRedrawArea().empty());
    // An element of another document goes to that document.
    DocMan other;
    Path* there = nullptr;
    {
        CurrentDocContextScope scope(&other);
        there = PlaceRect(other, other.GetDefaultLayer(), 0, 0, 3, 3);
    }
    other.GetOrderList()->GetChangedElements()->RemoveAll();
    // The call is made on doc, yet other notes the element: ElementChanged goes by the document
    // the element belongs to, not by the one asked.
    doc.ElementChanged(there, 0, false);
    EXPECT_EQ(other.GetOrderList()->GetChangedElements()->IndexOf(there), 0);
}

// Counts what the watcher hooks hear.
class CountingWatcher : public Watcher {
    IW_OBJECT_CLASS(CountingWatcher, classid::kWatcher)
public:
    int inserted = 0;
    int removed = 0;
    int changed = 0;
    // Selector 18 is the hook for an insertion, selector 19 the one for a removal.
    void OnSelector18(Object*, Word) override { ++inserted; }
    void OnSelector19(Object*, Word) override { ++removed; }
    void ElementChanged(Element*, int32_t) override { ++changed; }
};

TEST_F(DocManPlacement, WatchersHearInsertionsRemovalsAndChanges) {
    DocMan doc;
    OPtr<CountingWatcher> watcher(NewObject<CountingWatcher>());
    ObjectCast<MList>(doc.GetValue("Watchers"))->Append(watcher.get());
    Path* p = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    doc.ElementChanged(p, 0, true);
    OPtr<Path> hold(p);
    // The last argument decides whether watchers hear the removal: false stays silent here, true
    // is counted below, hence 1 removal from two calls. The 2 insertions come from PlaceRect and
    // InsertElement, and the 1 change from the explicit call, so inserting does not count as a
    // change.
    doc.RemoveElement(p, true, false);
    doc.InsertElement(p, doc.GetDefaultLayer(), kAppendIndex);
    doc.RemoveElement(p, true, true);
    EXPECT_EQ(watcher->inserted, 2);
    EXPECT_EQ(watcher->removed, 1);
    EXPECT_EQ(watcher->changed, 1);
}

TEST_F(DocManPlacement, LockingAnUnselectedElementKeepsTheSnapshotValid) {
    DocMan doc;
    Path* a = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    Path* b = PlaceRect(doc, doc.GetDefaultLayer(), 2, 2, 3, 3);
    doc.PublishChanges(false);
    OPtr<List> only(NewList());
    only->Append(a);
    doc.SetSelection(only.get(), false);
    doc.PublishChanges(false);
    // The publication above clears the stale bits left by setting the selection. The unselected b
    // has to be locked first: once a is locked the bit is set and could no longer show that b left
    // it alone.
    doc.SetElementsLocked(b, true);
    EXPECT_EQ(doc.GetStaleBits() & kStaleSelection, 0);
    doc.SetElementsLocked(a, true);
    EXPECT_NE(doc.GetStaleBits() & kStaleSelection, 0);
}

// The first record, made with accumulation off, still leaves 10 as the base. With it on, the
// second adds 10 and gives 20, while the last transform stays the single step of 10.
TEST_F(DocManPlacement, TransformMemoryAccumulates) {
    DocMan doc;
    TransformRecord move;
    move.matrix = kIdentityMatrix;
    move.matrix.tx = test::F(10);
    move.options = 3;
    doc.RecordTransform(move, false);
    doc.SetAccumulateTransform(true);
    doc.RecordTransform(move, false);
    TransformRecord acc;
    TransformRecord last;
    EXPECT_TRUE(doc.GetTransformMemory(&acc, &last));
    EXPECT_EQ(last.matrix.tx, test::F(10));
    EXPECT_EQ(acc.matrix.tx, test::F(20));
    // With true as second argument the accumulation starts over: tx returns to 0 and the options
    // become 8, not the 3 passed in.
    doc.RecordTransform(move, true);
    doc.GetTransformMemory(&acc, &last);
    EXPECT_EQ(acc.options, 8);
    EXPECT_EQ(acc.matrix.tx, 0);
}

// --- Selection

class DocManSelection : public test::ElementTest {};

TEST_F(DocManSelection, SelectAllTwiceReportsNoChangeTheSecondTime) {
    DocMan doc;
    PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    PlaceRect(doc, doc.GetDefaultLayer(), 2, 2, 3, 3);
    EXPECT_TRUE(doc.SelectAllOrNone(true));
    EXPECT_EQ(doc.GetSelection()->Count(), 2);
    EXPECT_FALSE(doc.SelectAllOrNone(true));
    EXPECT_TRUE(doc.SelectAllOrNone(false));
    EXPECT_FALSE(doc.SelectAllOrNone(false));
}

// The answer of SelectAll covers the selection before the call as well as the one after it. It is
// false when both are empty, yet true in the last call, where one element was selected and none is
// left.
TEST_F(DocManSelection, NothingIsSelectedOnALockedOrHiddenLayer) {
    DocMan doc;
    PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    doc.GetDefaultLayer()->SetLocked(true);
    OrderList* order = doc.GetOrderList();
    EXPECT_FALSE(order->SelectAll(true));
    EXPECT_EQ(order->GetSelectionList()->Count(), 0);
    doc.GetDefaultLayer()->SetLocked(false);
    EXPECT_TRUE(order->SelectAll(true));
    doc.GetDefaultLayer()->SetLocked(true);
    EXPECT_TRUE(order->SelectAll(true));  // something was selected before
    EXPECT_EQ(order->GetSelectionList()->Count(), 0);
}

TEST_F(DocManSelection, RebuildDropsAndReportsElementsOfHiddenLayers) {
    DocMan doc;
    Layer* hidden = AddLayer(doc, kLayerVisible | kLayerForeground);
    Path* b = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    Path* h = PlaceRect(doc, hidden, 0, 0, 1, 1);
    Path* a = PlaceRect(doc, doc.GetDefaultLayer(), 2, 2, 3, 3);
    OrderList* order = doc.GetOrderList();
    order->SetSelected(h, true);
    order->SetSelected(a, true);
    order->SetSelected(b, true);
    // This takes visibility away on the layer itself; the selection still holds h until Rebuild is
    // called.
    hidden->SetLayerFlags(kLayerForeground);
    OPtr<MList> dropped(NewMList());
    // The elements were selected in the order h, a, b. Rebuild sorts those that stay into paint
    // order and hands h to the list passed in; a second call finds nothing to change and answers
    // false.
    EXPECT_TRUE(order->Rebuild(dropped.get()));
    ASSERT_EQ(order->GetSelectionList()->Count(), 2);
    EXPECT_EQ(order->GetSelectionList()->At(0), b);  // paint order
    EXPECT_EQ(order->GetSelectionList()->At(1), a);
    ASSERT_EQ(dropped->Count(), 1);
    EXPECT_EQ(dropped->At(0), h);
    EXPECT_FALSE(order->Rebuild(dropped.get()));
}

TEST_F(DocManSelection, SelectRangeSplitsAroundThePivot) {
    DocMan doc;
    Layer* layer = doc.GetDefaultLayer();
    Path* e[4];
    for (int i = 0; i < 4; ++i)
        e[i] = PlaceRect(doc, layer, i, i, i + 1, i + 1);
    OrderList* order = doc.GetOrderList();
    for (Path* p : e)
        order->SetSelected(p, true);
    List* lower = nullptr;
    List* upper = nullptr;
    // The child at the pivot goes to the lower part: pivot 1 gives children 0 and 1 below, 2 and 3
    // above. The caller owns both lists, so l and u take them before the next call overwrites the
    // raw pointers.
    order->SelectRange(layer, 1, &lower, &upper);
    OPtr<List> l(lower), u(upper);
    EXPECT_EQ(lower->Count(), 2);
    EXPECT_EQ(upper->Count(), 2);
    // With the pivot drawn back to child 3, the upper part is an empty list and not a null
    // pointer.
    order->SelectRange(layer, 99, &lower, &upper);  // past the end: the last child
    OPtr<List> l2(lower), u2(upper);
    EXPECT_EQ(lower->Count(), 4);
    EXPECT_EQ(upper->Count(), 0);
}

TEST_F(DocManSelection, MarqueeHitsByOverlapOrContainment) {
    DocMan doc;
    Path* inside = PlaceRect(doc, doc.GetDefaultLayer(), 10, 10, 20, 20);
    Path* across = PlaceRect(doc, doc.GetDefaultLayer(), 25, 10, 45, 20);
    PlaceRect(doc, doc.GetDefaultLayer(), 100, 100, 120, 120);
    // Clear of the marquee by more than its stroke.
    Path* touching = PlaceRect(doc, doc.GetDefaultLayer(), 32, 32, 40, 40);
    // The marquee ends at 30: inside spans 10 to 20 and lies within it, across spans 25 to 45 and
    // merely overlaps. The later placed across lies on top and so comes first in the result.
    const FixedRect marquee = test::R(0, 0, 30, 30);
    struct Case {
        bool contain;
        std::vector<Element*> expected;  // top first
    };
    for (const Case& c : {Case{true, {inside}}, Case{false, {across, inside}}}) {
        OPtr<List> found(doc.GetOrderList()->HitTest(marquee, c.contain, false, true, false, false, nullptr));
        ASSERT_EQ(found->Count(), static_cast<int32_t>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(found->At(static_cast<int32_t>(i)), c.expected[i]);
        EXPECT_LT(found->IndexOf(touching), 0);
    }
}

// The rectangles share a fill but have strokes of width 1 and 4. An equal value comes through as
// itself, a differing one as MultiValuedMarker; the width is a number and cannot hold the marker,
// so it becomes -kFixedOne.
TEST_F(DocManSelection, SummaryMergesFillsAndStrokes) {
    DocMan doc;
    OPtr<BasicFill> fill(test::Fill(0, 65535, 0, 0));
    OPtr<BasicLine> thin(test::Stroke(1));
    OPtr<BasicLine> thick(test::Stroke(4));
    Path* a = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    Path* b = PlaceRect(doc, doc.GetDefaultLayer(), 2, 2, 3, 3);
    a->SetAttr(PropKey(Key::kFill), fill.get());
    b->SetAttr(PropKey(Key::kFill), fill.get());
    a->SetAttr(PropKey(Key::kStroke), thin.get());
    b->SetAttr(PropKey(Key::kStroke), thick.get());
    doc.SelectAllOrNone(true);
    doc.PublishChanges(false);
    SelectionSummary s;
    doc.GetSelectionInfo(&s);
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.fill.get(), a->GetAttr(PropKey(Key::kFill)));
    EXPECT_EQ(s.stroke.get(), MultiValuedMarker());
    EXPECT_EQ(s.strokeWidth, -kFixedOne);
    EXPECT_NE(s.flags & selflag::kHasFill, 0u);
    EXPECT_NE(s.flags & selflag::kOnlyClosed, 0u);
    EXPECT_EQ(doc.GetValue("FillProc"), s.fill.get());
    EXPECT_EQ(doc.GetValue("StrokeProc"), MultiValuedMarker());
    EXPECT_EQ(doc.GetValue("SelectionInfo"), doc.GetSelectManager());
    // The copy holds its own references: it outlives the selection.
    List* summarised = s.selection.get();
    doc.SelectAllOrNone(false);
    doc.PublishChanges(false);
    EXPECT_EQ(summarised->Count(), 2);
    SelectionSummary none;
    doc.GetSelectionInfo(&none);
    EXPECT_EQ(none.count, 0);
}

// A null fill says that no selected element has one, while the colour still answers the marker for
// mixed values. The marker in fillColor alone is thus no sign that several fills are present.
TEST_F(DocManSelection, NoFillAnywhereGivesANullFillAndMixedColour) {
    DocMan doc;
    Path* a = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    a->SetAttr(PropKey(Key::kFill), nullptr);
    ASSERT_EQ(a->GetAttr(PropKey(Key::kFill)), nullptr);
    doc.SelectAllOrNone(true);
    doc.PublishChanges(false);
    SelectionSummary s;
    doc.GetSelectionInfo(&s);
    EXPECT_EQ(s.fill.get(), nullptr);
    EXPECT_EQ(s.fillColor.get(), MultiValuedMarker());
}

// A page element of the pages layer.
class TestPageElem : public Element {
    IW_OBJECT_CLASS(TestPageElem, classid::kPageElem)
};

TEST_F(DocManSelection, APageElementStopsTheSummary) {
    DocMan doc;
    OPtr<BasicFill> fill(test::Fill(0, 0, 65535, 0));
    Path* before = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    OPtr<TestPageElem> page(NewObject<TestPageElem>());
    page->Attach(nullptr, nullptr);
    doc.InsertElement(page.get(), doc.GetDefaultLayer(), kAppendIndex);
    Path* after = PlaceRect(doc, doc.GetDefaultLayer(), 2, 2, 3, 3);
    after->SetAttr(PropKey(Key::kFill), fill.get());
    OPtr<List> list(NewList());
    list->Append(before);
    list->Append(page.get());
    list->Append(after);
    doc.SetSelection(list.get(), false);
    doc.PublishChanges(false);
    SelectionSummary s;
    doc.GetSelectionInfo(&s);
    // The count takes in all 3 elements, but merging ends at the page element, which stands in the
    // middle. The layer list stays empty although the first path lies on the default layer.
    EXPECT_EQ(s.count, 3);
    EXPECT_NE(s.fill.get(), fill.get());  // the element after the page added nothing
    EXPECT_EQ(s.layers->Count(), 0);
}

TEST_F(DocManSelection, ANewCurrentStyleWithNothingSelectedSetsTheCurrentPaint) {
    DocMan doc;
    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 30000));
    style->PutValue(PropKey(Key::kFill), fill.get());
    doc.SetCurrent("CurrentStyle", style.get());
    EXPECT_EQ(doc.GetValue("FillProc"), style->Get(PropKey(Key::kFill)));
    EXPECT_EQ(doc.GetValue("StrokeProc"), nullptr);
    // With a selection the style change is left to the summary.
    PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    doc.SelectAllOrNone(true);
    doc.PublishChanges(false);
    // Read before the style changes, since other has no fill: if the style were applied despite
    // the selection, FillProc would no longer be this object.
    Object* summarised = doc.GetValue("FillProc");
    OPtr<StylePropLst> other(NewStylePropLst(nullptr));
    doc.SetCurrent("CurrentStyle", other.get());
    EXPECT_EQ(doc.GetValue("FillProc"), summarised);
}

// A selected group of two paths and one path beside it: the figure counts
// with and without the group's members, asked in either order after the
// same recompute, each follow the choice of the call.
TEST_F(DocManSelection, FigureCountsFollowTheChoiceToLookIntoGroups) {
    // The group itself is no figure, so without descending only the path beside it counts, giving
    // 1. Its members raise that to 3, or 2 without the locked one. Rectangles are closed, so the
    // closed filter changes nothing.
    for (const bool descendFirst : {true, false}) {
        SCOPED_TRACE(descendFirst ? "members first" : "top level first");
        DocMan doc;
        OPtr<Group> group(NewGroup());
        doc.InsertElement(group.get(), doc.GetDefaultLayer(), kAppendIndex);
        PlaceRect(doc, group.get(), 0, 0, 10, 10);
        PlaceRect(doc, group.get(), 20, 0, 30, 10)->SetLocked(true);
        PlaceRect(doc, doc.GetDefaultLayer(), 40, 0, 50, 10);
        doc.SelectAllOrNone(true);
        doc.PublishChanges(false);
        SelectManager* info = doc.GetSelectManager();
        ASSERT_EQ(info->Summary().selection->Count(), 2);
        // (closed only, unlocked only) -> with members, without.
        const struct {
            bool closed, unlocked;
            int16_t members, topLevel;
        } counts[] = {{false, false, 3, 1}, {true, false, 3, 1}, {false, true, 2, 1}, {true, true, 2, 1}};
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 1 makes the opposite choice of pass 0 with no publication between them, so an
            // answer remembered from the first must not be given in the second.
            const bool descend = (pass == 0) == descendFirst;
            for (const auto& c : counts)
                EXPECT_EQ(info->CountFigures(c.closed, c.unlocked, descend), descend ? c.members : c.topLevel)
                    << "descend " << descend << " closed " << c.closed << " unlocked " << c.unlocked;
        }
    }
}

// The rectangle is closed and unlocked, the polyline open and locked. Either filter alone drops
// the polyline, and both together still leave 1.
TEST_F(DocManSelection, BoundsFigureCountsAndSummaryColour) {
    DocMan doc;
    OPtr<BasicFill> fill(test::Fill(0, 65535, 0, 0));
    Path* closed = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 10, 10);
    closed->SetAttr(PropKey(Key::kFill), fill.get());
    OPtr<Path> open(test::Polyline({{20, 20}, {30, 40}}));
    doc.InsertElement(open.get(), doc.GetDefaultLayer(), kAppendIndex);
    open->SetAttr(PropKey(Key::kFill), fill.get());
    open->SetLocked(true);
    doc.SelectAllOrNone(true);
    doc.PublishChanges(false);
    SelectManager* info = doc.GetSelectManager();
    EXPECT_EQ(info->CountFigures(false, false, true), 2);
    EXPECT_EQ(info->CountFigures(true, false, true), 1);
    EXPECT_EQ(info->CountFigures(false, true, true), 1);
    EXPECT_EQ(info->CountFigures(true, true, true), 1);
    FixedRect box;
    info->GetBounds(&box);
    EXPECT_LE(box.x0, 0);
    EXPECT_GE(box.y1, test::F(40));
    const SelectionSummary& s = info->Summary();
    // A mixed selection sets both flags, so neither may be read as the opposite of the other.
    EXPECT_NE(s.flags & selflag::kLocked, 0u);
    EXPECT_NE(s.flags & selflag::kUnlocked, 0u);
    EXPECT_EQ(GetSummaryColor(&doc, true), s.fillColor.get());
    EXPECT_NE(s.fillColor.get(), nullptr);
    // Walks of the ordinary layers, bottom up, stop at the first refusal.
    int visited = 0;
    auto count = [](Element*, void* user) {
        ++*static_cast<int*>(user);
        return true;
    };
    EXPECT_TRUE(doc.GetOrderList()->ForEachElement(count, &visited, nullptr, nullptr, true, true));
    EXPECT_EQ(visited, 2);
    auto stop = [](Element*, void*) { return false; };
    EXPECT_FALSE(doc.GetOrderList()->ForEachElement(stop, nullptr, nullptr, nullptr, false, true));
}

TEST_F(DocManSelection, HidingALayerDropsItsElementsFromTheSelection) {
    DocMan doc;
    Layer* other = AddLayer(doc, kLayerVisible | kLayerForeground);
    PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    PlaceRect(doc, other, 0, 0, 1, 1);
    doc.SelectAllOrNone(true);
    ASSERT_EQ(doc.GetSelection()->Count(), 2);
    // Unlike setting the flags on the layer itself, this call drops the layer's elements from the
    // selection at once, with no Rebuild needed. The layer is also recorded for the next
    // publication.
    doc.SetLayersVisible(other, false);
    EXPECT_FALSE(other->IsVisible());
    EXPECT_EQ(doc.GetSelection()->Count(), 1);
    EXPECT_EQ(doc.Changes().changedLayer.get(), other);
}

}  // namespace
}  // namespace iw
