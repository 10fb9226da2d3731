// The layers panel in the running application on Qt's offscreen platform:
// Window > Layers opens LayerMgr's sheet; its rows show the layers top
// first; new, duplicate, rename, reorder, remove, merge and move-selection
// are each one undoable step whose undo gives the container bytes back;
// clicks and drags on the row columns show, hide and lock layers. Also the
// list panel base's names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Command/LayerCmd.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Panels/LayersPanel.h"
#include "Core/Db/Symbols.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/MasterPageDocMan.h"
#include "platform/menu.h"
#include "panel-library/kui32.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Panels/ListPanel.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "tests/Core/Object/StreamTestSupport.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/WindowPixels.h"

namespace layerspanel_test {

using namespace iw;
namespace fs = std::filesystem;

constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// ---- names (no application needed)

TEST(ListPanelNames, CopyAndUniqueNames) {
    // The predicate holds this list by reference, so assigning a case's names to it changes what
    // counts as taken without building a new predicate.
    std::vector<std::string> taken;
    auto isTaken = [&taken](const std::string& s) {
        for (const std::string& t : taken)
            if (t == s)
                return true;
        return false;
    };
    struct Case {
        const char* label;
        std::vector<std::string> present;
        std::string name;
        std::string expected;
    };
    const std::string longName(300, 'x');
    // The expected names follow from a limit of 259 bytes. The prefix "Copy of " takes 8, which
    // leaves 251 for the name, and "(2)" takes 3 more, which leaves 248. In the last case the
    // prefix and the 250 letters make 258 bytes; the next character needs two bytes and one is
    // left, so it is dropped whole.
    const Case copies[] = {
        {"first copy", {"Blue"}, "Blue", "Copy of Blue"},
        {"second copy", {"Blue", "Copy of Blue"}, "Blue", "Copy of Blue(2)"},
        {"third copy", {"Blue", "Copy of Blue", "Copy of Blue(2)"}, "Blue", "Copy of Blue(3)"},
        {"long name", {}, longName, "Copy of " + std::string(259 - 8, 'x')},
        {"long name again", {"Copy of " + std::string(251, 'x')}, longName,
         "Copy of " + std::string(259 - 8 - 3, 'x') + "(2)"},
        {"utf-8 not cut inside a character", {}, std::string(250, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9",
         "Copy of " + std::string(250, 'a')},
    };
    for (const Case& c : copies) {
        taken = c.present;
        const std::string got = MakeCopyNameAmong("Copy of ", c.name, isTaken);
        EXPECT_EQ(got, c.expected) << c.label;
        EXPECT_LE(got.size(), 259u) << c.label;
    }
    // Numbering starts at 1 and takes the first free number, not one past the highest: with
    // Color-1 and Color-3 present the answer is Color-2. The bare base name being present does not
    // use up a number.
    const Case uniques[] = {
        {"none taken", {}, "Color", "Color-1"},
        {"first taken", {"Color-1"}, "Color", "Color-2"},
        {"gap", {"Color-1", "Color-3"}, "Color", "Color-2"},
        {"base itself taken", {"Color"}, "Color", "Color-1"},
    };
    for (const Case& c : uniques) {
        taken = c.present;
        EXPECT_EQ(MakeUniqueNameAmong(c.name, isTaken), c.expected) << c.label;
    }
}

// ---- the panel in the application

class LayersPanelTest : public apptest::AppDocumentTest {
protected:

    void SetUp() override {
        // A fatal assertion in a helper returns from that helper alone, so without this wrapper
        // SetUp would go on with no document or application behind the pointers used below.
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-layers"));
        ListPanelPrompts prompts;
        // The prompts are answered from the fixture's fields, so no message box waits for a user.
        // They are in place before the panel opens and before a test can cause a question.
        prompts.warning = [this](int32_t code, const std::string& text) { warnings.push_back({code, text}); };
        prompts.yesNo = [this](int32_t, const std::string&) { return yes; };
        prompts.three = [this](int32_t) { return three; };
        SetListPanelPromptsForTesting(prompts);
        ASSERT_TRUE(aide->DoCommand(346, nullptr, false, 0)) << "Window > Layers";
        // Each step is asserted before the next uses its result: manager, then its aide, then the
        // aide's list view. The test bodies use the three pointers without checking them again.
        mgr = ObjectCast<LayerMgr>(app->FindPanel(classid::kLayerMgr));
        ASSERT_NE(mgr, nullptr);
        la = ObjectCast<LayerMgrAide>(mgr->PeekAide());
        ASSERT_NE(la, nullptr);
        view = la->GetListView();
        ASSERT_NE(view, nullptr);
    }

    // The prompt callbacks capture this fixture, so they must be gone before it is destroyed. The
    // preference goes back to "Yes" because one test sets it to "No", and the value would
    // otherwise carry over to later tests.
    void TearDown() override {
        SetListPanelPromptsForTesting({});
        SetPrefByName("LayerClickMovesSelection", "Yes");
        AppDocumentTest::TearDown();
    }

    Element* AddRect(Layer* layer, double x = 100, double y = 100) { return apptest::AddRectPath(doc, x, y, 50, 40, layer); }
    void Select(std::vector<Element*> elements) { apptest::SelectAndPublish(doc, elements); }
    // The row names, top first.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (int32_t r = 0; r < view->GetRowCount(); ++r) {
            ListElement* e = view->GetRow(r);
            // A row without an element still adds an entry, so an index into the result is the
            // same as the row number. RowNamed depends on that.
            out.push_back(e ? ItemNameText(e->GetObject()) : "?");
        }
        return out;
    }
    // Tests take this before an action and compare afterwards: start + 1 means one undoable step,
    // an unchanged value means no step was made.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    // Gives an empty string when the stack is empty or the top command has no name, so a
    // comparison fails with a message where a null pointer would crash the run.
    std::string TopName() {
        iw::Command* top = doc->GetCommandStack()->Top();
        return top && top->GetName() ? std::string(top->GetName()->GetText()) : std::string();
    }
    // The expected text is looked up by the command's item number, so the tests check which
    // command was made and do not repeat its wording.
    static std::string UndoText(int32_t item) { return std::string(CommandName(item)->GetText()); }
    // The whole document as bytes. Comparing it before an action and after the undo also catches
    // leftovers that the panel's rows would not show.
    std::vector<uint8_t> Bytes() { return apptest::DocumentBytes(doc); }
    // Where two container images part (for the failure message).
    static std::string Diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        // The loop stops at the first unequal byte or at the end of the shorter image. For {1, 2}
        // and {1, 2, 3} it reports sizes 2 and 3 and a first difference at 2, so an offset equal
        // to the smaller size means one image merely continues past the other.
        size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i])
            ++i;
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
               std::to_string(i);
    }
    // The change notice is sent here as well, because tests read the panel's rows straight after
    // an undo.
    void Undo() {
        doc->UndoCommand();
        doc->NotifyChanges(true);
    }
    // Searches from the top and gives the first match, or -1 when no row has the name. Use this,
    // not Named, to check that a layer is gone.
    int32_t RowNamed(const std::string& name) {
        std::vector<std::string> rows = Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == name)
                return int32_t(i);
        return -1;
    }
    // LayerAtRow brings a row outside the list to the nearest end, as the first test shows with
    // row -5. A name that is not in the list therefore cannot be expected to give null here; the
    // name has to exist.
    Layer* Named(const std::string& name) { return mgr->LayerAtRow(RowNamed(name)); }
    // A mouse message on a row at x (list coordinates), with MK_ flags.
    void Mouse(plat::Ev kind, int32_t row, int32_t x, uint32_t keys = 0, uint32_t button = plat::VK_LBUTTON) {
        // The event is aimed at the vertical middle of the row, so a test chooses just the row and
        // the column. The row's rectangle is asked for each time, since rows move when layers are
        // added or removed.
        plat::Rect r;
        view->GetRowRect(row, &r);
        plat::Event e;
        e.window = view->GetWindow();
        e.kind = kind;
        e.code = button;
        e.wparam = keys;
        e.lparam = plat::makeLparam(x, (r.top + r.bottom) / 2);
        plat::dispatch(e);
    }
    void Click(int32_t row, int32_t x, uint32_t keys = 0) {
        // As with Windows mouse messages, the press counts the left button among the keys held
        // down and the release no longer does. Extra flags such as Ctrl go with both.
        Mouse(plat::Ev::ButtonDown, row, x, keys | plat::MK_LBUTTON);
        Mouse(plat::Ev::ButtonUp, row, x, keys);
    }
    // Goes through the panel's command, as a user would, and then sends the change notice, so that
    // the rows are up to date when the caller looks at them. Tests that call the manager directly
    // send the notice themselves.
    void NewLayer() {
        la->RunCommand(kLayerNewCommand);
        doc->NotifyChanges(true);
    }

    // These three are borrowed, not owned, and looked up afresh by SetUp for each test. The test
    // that closes the panel asks the application for the manager again and does not touch them
    // afterwards.
    LayerMgr* mgr = nullptr;
    LayerMgrAide* la = nullptr;
    ListView* view = nullptr;
    // The code and text of each warning, in order. The list is not cleared between actions in one
    // test, so a test that counts warnings after some preparation has to clear it first.
    std::vector<std::pair<int32_t, std::string>> warnings;
    // The answer to yes/no questions; it is read when the question is asked, so a test can change
    // it between two actions.
    bool yes = true;
    // The answer to the three-way question. With 1 a layer that holds objects is removed along
    // with them; with 3 such a layer is kept.
    int32_t three = 1;
};

TEST_F(LayersPanelTest, RowsShowTheTopLayerFirstAndRowsMapToLayers) {
    MList* layers = doc->GetLayers();
    ASSERT_NE(layers, nullptr);
    const int32_t n = layers->Count();
    ASSERT_EQ(view->GetRowCount(), n) << ::testing::PrintToString(Rows());
    // The document lists its layers from bottom to top and the panel shows them from top to
    // bottom, so row r holds index n - r - 1. With five layers, row 0 is index 4 and row 4 is
    // index 0.
    for (int32_t r = 0; r < n; ++r)
        EXPECT_EQ(view->GetRow(r)->GetObject(), layers->At(n - r - 1)) << r;
    struct Case {
        int32_t row;
        int32_t listIndex;
    };
    // Rows outside the list go to the nearest end: -5 gives the top layer and 100 the bottom one.
    // Row 9 gives the bottom layer as long as the document has at most ten layers. The first entry
    // has to name Case, because bare braces alone would not tell the compiler the list's type.
    for (Case c : {Case{-5, n - 1}, {0, n - 1}, {1, n - 2}, {n - 1, 0}, {9, 0}, {100, 0}})
        EXPECT_EQ(mgr->LayerAtRow(c.row), layers->At(c.listIndex)) << c.row;
    for (int32_t i = 0; i < n; ++i)
        EXPECT_EQ(mgr->RowOfLayer(layers->At(i)), n - i - 1);
    // A layer that does not belong to the document. This direction does not settle for the nearest
    // layer: an unknown one gives -1.
    OPtr<Layer> stranger(Layer::Create(3, nullptr));
    EXPECT_EQ(mgr->RowOfLayer(stranger.get()), -1);
    // The special layers' rows can be dragged only; the others everything.
    for (int32_t r = 0; r < n; ++r) {
        auto* layer = ObjectCast<Layer>(view->GetRow(r)->GetObject());
        const bool special = layer->IsPagesLayer() || layer->IsGuidesLayer();
        // The mask keeps the four low bits, so any higher flags on the row do not matter to the
        // comparison.
        EXPECT_EQ(view->GetRow(r)->GetFlags() & 15, special ? 4 : 15) << r;
    }
}

TEST_F(LayersPanelTest, NewLayersTakeTheFirstFreeNumberLandOnTopAndUndoGivesTheBytesBack) {
    const std::vector<uint8_t> before = Bytes();
    const int32_t start = Position();
    NewLayer();
    EXPECT_EQ(Rows().front(), "Layer 1");
    EXPECT_EQ(TopName(), UndoText(kUndoNewLayer));
    NewLayer();
    EXPECT_EQ(Rows().front(), "Layer 2");
    EXPECT_EQ(Position(), start + 2) << "one undo step each";
    EXPECT_EQ(doc->GetValue("CurrentLayer"), mgr->LayerAtRow(0)) << "the new layer is current";
    EXPECT_EQ(mgr->GetPendingLayer(), nullptr) << "cleared once current";
    EXPECT_EQ(doc->AccessBlock()->GetDefaultLayer(), mgr->LayerAtRow(0)) << "the block's default layer follows";
    // A freed number is taken again.
    mgr->RenameItem(RowNamed("Layer 1"), "Other");
    doc->NotifyChanges(true);
    NewLayer();
    // Once "Layer 1" is called "Other", the number 1 is free while "Layer 2" is still taken, so
    // the new layer gets 1 and not 3.
    EXPECT_EQ(Rows().front(), "Layer 1");
    // Four undos for four steps, last one first: the third new layer, the rename, then the two
    // layers made at the start.
    Undo();
    Undo();
    Undo();
    Undo();
    { const auto now = Bytes(); EXPECT_TRUE(now == before) << Diff(now, before); }
    EXPECT_EQ(RowNamed("Layer 1"), -1);
}

TEST_F(LayersPanelTest, RenameChecks) {
    NewLayer();
    NewLayer();
    const int32_t start = Position();
    const int32_t row = RowNamed("Layer 2");
    // Renaming does not reorder the rows, so the row number found above stays good for all three
    // attempts and for the check of the new name.
    mgr->RenameItem(row, "Layer 2");
    EXPECT_EQ(Position(), start) << "the present name makes no command";
    mgr->RenameItem(row, "Layer 1");
    EXPECT_EQ(Position(), start) << "another layer's name makes none";
    // A count of one also shows that giving a layer its present name raised no warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].first, 5);
    EXPECT_EQ(warnings[0].second, "Layer 1");
    const std::vector<uint8_t> before = Bytes();
    mgr->RenameItem(row, "Trees");
    doc->NotifyChanges(true);
    EXPECT_EQ(Position(), start + 1);
    EXPECT_EQ(TopName(), UndoText(kUndoRenameLayer));
    EXPECT_EQ(Rows()[size_t(row)], "Trees");
    Undo();
    { const auto now = Bytes(); EXPECT_TRUE(now == before) << Diff(now, before); }
}

TEST_F(LayersPanelTest, RemovingTheOnlyNormalLayerWarnsAndChangesNothing) {
    // Leave one normal layer.
    MList* layers = doc->GetLayers();
    // Collected in the document's own order, so normal[0] is the lowest normal layer. It is the
    // one kept.
    std::vector<Layer*> normal;
    for (int32_t i = 0; i < layers->Count(); ++i)
        if (auto* l = ObjectCast<Layer>(layers->At(i)); !l->IsPagesLayer() && !l->IsGuidesLayer())
            normal.push_back(l);
    if (normal.size() > 1) {
        OPtr<MList> extra(NewMList(classid::kLayer));
        for (size_t i = 1; i < normal.size(); ++i)
            extra->Append(normal[i]);
        mgr->RemoveItems(extra.get());
        doc->NotifyChanges(true);
    }
    // The normal layer that was kept, plus the pages layer and the guides layer. The refusal
    // tested next depends on no other normal layer being there to remain.
    ASSERT_EQ(doc->GetLayers()->Count(), 3);
    const std::vector<uint8_t> before = Bytes();
    const int32_t start = Position();
    // The preparation above may have raised warnings of its own, and the count below must be about
    // the refused removal alone.
    warnings.clear();
    OPtr<MList> only(NewMList(classid::kLayer));
    only->Append(normal[0]);
    mgr->RemoveItems(only.get());
    EXPECT_EQ(Position(), start);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].first, 1);
    { const auto now = Bytes(); EXPECT_TRUE(now == before) << Diff(now, before); }
}

TEST_F(LayersPanelTest, RemovingASelectionRemovesOnlyTheNormalUnlockedLayersAsOneStep) {
    NewLayer();
    NewLayer();
    NewLayer();
    Layer* locked = Named("Layer 3");
    // Set directly on the layer and before the bytes are taken, so the lock is part of the state
    // that undo has to restore.
    locked->SetLocked(true);
    // Gives one of the layers some contents, so that the removal has to deal with a layer that is
    // not empty. The same rectangle matters again in the second half, after the undo.
    AddRect(Named("Layer 1"));
    const std::vector<uint8_t> before = Bytes();
    const int32_t start = Position();
    OPtr<MList> chosen(NewMList(classid::kLayer));
    // Two removable layers are mixed with a locked one and the guides layer, and the loop below
    // adds the pages layer. The removal has to sort them out itself and still make a single step.
    for (Layer* l : {Named("Layer 1"), Named("Layer 2"), locked, doc->GetGuidesLayer()})
        chosen->Append(l);
    for (int32_t i = 0; i < doc->GetLayers()->Count(); ++i)
        if (auto* l = ObjectCast<Layer>(doc->GetLayers()->At(i)); l->IsPagesLayer())
            chosen->Append(l);
    yes = true;
    mgr->RemoveItems(chosen.get());
    doc->NotifyChanges(true);
    EXPECT_EQ(RowNamed("Layer 1"), -1);
    EXPECT_EQ(RowNamed("Layer 2"), -1);
    EXPECT_GE(RowNamed("Layer 3"), 0) << "locked layers stay";
    EXPECT_NE(mgr->RowOfLayer(doc->GetGuidesLayer()), -1);
    EXPECT_EQ(Position(), start + 1) << "one undo step";
    EXPECT_EQ(TopName(), UndoText(kUndoRemoveLayer));
    Undo();
    { const auto now = Bytes(); EXPECT_TRUE(now == before) << Diff(now, before); }
    // Refusing the removal with contents keeps the layer with objects.
    three = 3;
    // The layers are looked up again after the undo. With the answer 3, "Layer 1" is kept for its
    // rectangle and the empty "Layer 2" still goes. RemoveItems also takes the removed layer out
    // of the list it was given, so the caller sees what was left.
    OPtr<MList> again(NewMList(classid::kLayer));
    again->Append(Named("Layer 1"));
    again->Append(Named("Layer 2"));
    mgr->RemoveItems(again.get());
    doc->NotifyChanges(true);
    EXPECT_GE(RowNamed("Layer 1"), 0);
    EXPECT_EQ(RowNamed("Layer 2"), -1);
    EXPECT_EQ(again->Count(), 1) << "the kept layer stays listed";
}

TEST_F(LayersPanelTest, MoveDuplicateAndMoveSelectionAreOneStepEach) {
    NewLayer();
    NewLayer();
    Element* rect = AddRect(Named("Layer 1"));
    // Taken after the rectangle is added, because the undos below take back the panel's actions
    // and must leave the rectangle where it is.
    std::vector<uint8_t> before = Bytes();
    int32_t start = Position();
    // Drag "Layer 2" (row 0) below "Layer 1".
    mgr->MoveItem(0, 1);
    doc->NotifyChanges(true);
    EXPECT_EQ(Rows()[0], "Layer 1");
    EXPECT_EQ(Rows()[1], "Layer 2");
    EXPECT_EQ(TopName(), UndoText(kUndoMoveLayer));
    Undo();
    { const auto now = Bytes(); EXPECT_TRUE(now == before) << Diff(now, before); }
    EXPECT_EQ(Rows()[0], "Layer 2");
    // Duplicate the current layer with its contents.
    doc->SetCurrent("CurrentLayer", Named("Layer 1"));
    // Taken again because the current layer has just been changed; the comparison after the undo
    // should be about the duplicate alone.
    before = Bytes();
    la->RunCommand(kLayerDuplicateCommand);
    doc->NotifyChanges(true);
    EXPECT_EQ(Rows()[0], "Copy of Layer 1");
    EXPECT_EQ(Named("Copy of Layer 1")->GetCount(), 1);
    EXPECT_NE(Named("Copy of Layer 1")->GetElem(0), rect) << "a copy of the contents";
    EXPECT_EQ(Named("Layer 1")->GetCount(), 1);
    EXPECT_EQ(TopName(), UndoText(kUndoDuplicateLayer));
    // The earlier move was undone, so the stack was back at start, and the duplicate with its
    // contents counts as one step.
    EXPECT_EQ(Position(), start + 1);
    Undo();
    { const auto now = Bytes(); EXPECT_TRUE(now == before) << Diff(now, before); }
    // Move the selection onto "Layer 2".
    Select({rect});
    before = Bytes();
    start = Position();
    mgr->MoveSelectionToLayer(Named("Layer 2"));
    doc->NotifyChanges(true);
    EXPECT_EQ(ObjectCast<Layer>(rect->GetParent()), Named("Layer 2"));
    EXPECT_EQ(Position(), start + 1);
    EXPECT_EQ(TopName(), UndoText(kUndoMoveToLayer));
    Undo();
    EXPECT_EQ(ObjectCast<Layer>(rect->GetParent()), Named("Layer 1"));
    // A page first in the selection: nothing happens.
    Element* page = nullptr;
    // Stops at the first page found. The size check matters because the first element is asked for
    // straight away.
    for (int32_t i = 0; i < doc->GetLayers()->Count() && !page; ++i)
        if (auto* l = ObjectCast<Layer>(doc->GetLayers()->At(i)); l->IsPagesLayer() && l->GetCount() > 0)
            page = l->GetElem(0);
    ASSERT_NE(page, nullptr);
    Select({page, rect});
    // Selection order decides here: the page comes first, so the rectangle behind it stays put as
    // well, although by itself it was moved a moment ago.
    start = Position();
    mgr->MoveSelectionToLayer(Named("Layer 2"));
    EXPECT_EQ(Position(), start);
    EXPECT_EQ(ObjectCast<Layer>(rect->GetParent()), Named("Layer 1"));
}

TEST_F(LayersPanelTest, MergingFoldsIntoTheLowestLayer) {
    NewLayer();
    NewLayer();
    NewLayer();
    Element* a = AddRect(Named("Layer 1"));
    Element* b = AddRect(Named("Layer 2"));
    Element* c = AddRect(Named("Layer 3"));
    const int32_t start = Position();
    OPtr<MList> one(NewMList(classid::kLayer));
    one->Append(Named("Layer 2"));
    la->RunCommand(0);  // nothing
    // One selected layer: the merge does nothing.
    view->SetCurrentRow(-1, false);
    // Row -1 is set first to drop any earlier selection, so "Layer 2" ends up as the single
    // selected row.
    view->SetCurrentRow(RowNamed("Layer 2"), false);
    la->RunCommand(kLayerMergeSelectedCommand);
    EXPECT_EQ(Position(), start);
    // Three selected layers: the lowest keeps all.
    view->ToggleRowSelection(RowNamed("Layer 1"));
    // Each toggle adds a row to the one already selected, which makes three. "Layer 2" was
    // selected first, yet "Layer 1" survives the merge: the position in the stack decides, not the
    // order of selection.
    view->ToggleRowSelection(RowNamed("Layer 3"));
    ASSERT_EQ(view->GetSelectionCount(), 3);
    const std::vector<uint8_t> before = Bytes();
    la->RunCommand(kLayerMergeSelectedCommand);
    doc->NotifyChanges(true);
    EXPECT_EQ(RowNamed("Layer 2"), -1);
    EXPECT_EQ(RowNamed("Layer 3"), -1);
    Layer* lowest = Named("Layer 1");
    ASSERT_NE(lowest, nullptr);
    for (Element* e : {a, b, c})
        EXPECT_EQ(ObjectCast<Layer>(e->GetParent()), lowest);
    EXPECT_EQ(lowest->GetCount(), 3);
    EXPECT_EQ(Position(), start + 1);
    EXPECT_EQ(TopName(), UndoText(kUndoMergeLayers));
    Undo();
    // The merge moves the elements themselves and makes no copies, so the pointers taken at the
    // start can still be asked for their layer. The counts then show that no element is left
    // behind or listed twice.
    EXPECT_EQ(ObjectCast<Layer>(b->GetParent()), Named("Layer 2"));
    EXPECT_EQ(ObjectCast<Layer>(c->GetParent()), Named("Layer 3"));
    EXPECT_EQ(Named("Layer 1")->GetCount(), 1);
    EXPECT_EQ(Named("Layer 2")->GetCount(), 1);
    EXPECT_EQ(Named("Layer 3")->GetCount(), 1);
    { const auto now = Bytes(); EXPECT_TRUE(now == before) << Diff(now, before); }
}

TEST_F(LayersPanelTest, ColourDropsReachOnlyNormalLayers) {
    NewLayer();
    OPtr<Color6> red(NewColor6());
    red->SetRGB(65535, 0, 0);
    for (Layer* special : {doc->GetGuidesLayer()}) {
        // The colour is compared by pointer: a special layer must keep the very object it had
        // before the drop.
        Object* colour = special->GetEditColor();
        mgr->SetLayerColor(mgr->RowOfLayer(special), red.get());
        EXPECT_EQ(special->GetEditColor(), colour);
    }
    // A lambda called on the spot, so that the row can be const and a missing pages layer shows up
    // as -1 in the assertion below.
    const int32_t pagesRow = [&] {
        for (int32_t r = 0; r < view->GetRowCount(); ++r)
            if (mgr->LayerAtRow(r)->IsPagesLayer())
                return r;
        return -1;
    }();
    ASSERT_GE(pagesRow, 0);
    Object* pagesColour = mgr->LayerAtRow(pagesRow)->GetEditColor();
    la->DropOnRow(pagesRow, 60, 0, red.get());
    EXPECT_EQ(mgr->LayerAtRow(pagesRow)->GetEditColor(), pagesColour);
    plat::Rect r;
    view->GetRowRect(0, &r);
    la->DropOnRow(0, 60, (r.top + r.bottom) / 2, red.get());
    // The top layer, a normal one, now holds the dropped colour object itself, not an equal one.
    EXPECT_EQ(mgr->LayerAtRow(0)->GetEditColor(), red.get());
}

TEST_F(LayersPanelTest, EyeColumnClicksHideAndShow) {
    NewLayer();
    NewLayer();
    const int32_t start = Position();
    // Makes the window paint whatever is pending before the picture is taken. Without this here
    // and before the second picture, an old image could be compared.
    plat::update(view->GetWindow());
    fwtest::WindowPixels shown = fwtest::SnapshotWindow(view->GetWindow());
    Click(0, 5);
    EXPECT_FALSE(mgr->LayerAtRow(0)->IsVisible());
    EXPECT_TRUE(mgr->LayerAtRow(1)->IsVisible());
    plat::update(view->GetWindow());
    fwtest::WindowPixels hidden = fwtest::SnapshotWindow(view->GetWindow());
    plat::Rect r;
    view->GetRowRect(0, &r);
    int32_t changed = 0;
    // Counts changed pixels in columns 1 to 10 of the top row alone, so a repaint elsewhere in the
    // panel cannot make the check pass.
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = 1; x <= 10; ++x)
            changed += shown.pixel(x, y) != hidden.pixel(x, y);
    EXPECT_GT(changed, 0) << "the eye goes";
    EXPECT_EQ(Position(), start) << "not on the undo stack";
    EXPECT_TRUE(doc->IsModified());
    // Ctrl on a hidden layer's eye shows all; on a visible one hides all.
    Click(0, 5, plat::MK_CONTROL);
    for (int32_t row = 0; row < view->GetRowCount(); ++row) {
        // The pages layer is left out of the comparison, here and in the loop below.
        if (!mgr->LayerAtRow(row)->IsPagesLayer()) {
            EXPECT_TRUE(mgr->LayerAtRow(row)->IsVisible()) << row;
        }
    }
    // The previous click left this layer visible, so the same gesture now works the other way and
    // hides the layers.
    Click(1, 5, plat::MK_CONTROL);
    for (int32_t row = 0; row < view->GetRowCount(); ++row) {
        if (!mgr->LayerAtRow(row)->IsPagesLayer()) {
            EXPECT_FALSE(mgr->LayerAtRow(row)->IsVisible()) << row;
        }
    }
}

// Ctrl-clicks in the lock and keyline columns set every layer to the
// opposite of the clicked layer's state, without an undo step.
TEST_F(LayersPanelTest, ControlClicksInTheLockAndKeylineColumnsSetEveryLayer) {
    NewLayer();
    NewLayer();
    const int32_t start = Position();
    struct Case {
        const char* label;
        int32_t x;
        // A pointer to the state's getter lets the same loop check both columns; it is called on
        // the layer with the ->* operator.
        bool (Element::*state)();
    };
    const Case cases[] = {
        {"lock", kLayerLockColumn + 4, &Element::IsLocked},
        {"keyline", kLayerKeylineColumn + 4, &Element::IsKeyline},
    };
    for (const Case& c : cases) {
        // The second pass starts from what the first one left, so each column is switched both on
        // and off whatever the layers' state was at first.
        for (int pass = 0; pass < 2; ++pass) {
            // Read from the row about to be clicked, and before the click, since the click changes
            // it. The other rows may start in a different state and must still end in this one.
            const bool wanted = !(mgr->LayerAtRow(1)->*c.state)();
            Click(1, c.x, plat::MK_CONTROL);
            doc->NotifyChanges(true);
            for (int32_t row = 0; row < view->GetRowCount(); ++row) {
                Layer* layer = mgr->LayerAtRow(row);
                if (!layer->IsPagesLayer()) {
                    EXPECT_EQ((layer->*c.state)(), wanted) << c.label << " pass " << pass << " row " << row;
                }
            }
        }
    }
    EXPECT_EQ(Position(), start) << "no undo entry";
}

TEST_F(LayersPanelTest, DraggingDownTheLockColumnUnlocksEveryRowPassedWithoutAnUndoStep) {
    NewLayer();
    NewLayer();
    NewLayer();
    for (int32_t row = 0; row < 3; ++row)
        mgr->LayerAtRow(row)->SetLocked(true);
    // Clears the modified mark that the new layers caused, so that IsModified() at the end speaks
    // for the drag alone.
    doc->MarkSaved();
    const int32_t start = Position();
    Mouse(plat::Ev::ButtonDown, 0, 28, plat::MK_LBUTTON);
    EXPECT_FALSE(mgr->LayerAtRow(0)->IsLocked()) << "the pressed row at once";
    EXPECT_TRUE(la->IsTracking());
    // The pointer jumps from row 0 to row 2 with no event on row 1, as a quick mouse movement
    // does. The row in between must be unlocked all the same.
    Mouse(plat::Ev::MouseMove, 2, 28, plat::MK_LBUTTON);
    EXPECT_FALSE(mgr->LayerAtRow(1)->IsLocked()) << "a row passed over";
    EXPECT_FALSE(mgr->LayerAtRow(2)->IsLocked());
    Mouse(plat::Ev::ButtonUp, 2, 28);
    EXPECT_FALSE(la->IsTracking());
    for (int32_t row = 0; row < 3; ++row) {
        EXPECT_FALSE(mgr->LayerAtRow(row)->IsLocked()) << row;
        // Checked after the release: by then no layer may keep a transient state from the drag.
        EXPECT_EQ(mgr->LayerAtRow(row)->GetTransient(), 0) << "committed";
    }
    EXPECT_EQ(Position(), start) << "no undo entry";
    EXPECT_TRUE(doc->IsModified()) << "closing asks to save";
}

TEST_F(LayersPanelTest, NameEditsStartOnlyOnTheCurrentNormalRow) {
    NewLayer();
    NewLayer();
    const int32_t current = view->GetCurrentRow();
    ASSERT_EQ(current, 0);
    // A double-click sent without a click before it, so nothing has made row 1 current first.
    Mouse(plat::Ev::ButtonDblClk, 1, 70);
    EXPECT_FALSE(la->IsEditingName()) << "not the current row";
    Mouse(plat::Ev::ButtonDblClk, mgr->RowOfLayer(doc->GetGuidesLayer()), 70);
    EXPECT_FALSE(la->IsEditingName()) << "the guides layer";
    Mouse(plat::Ev::ButtonDblClk, 0, 70);
    ASSERT_TRUE(la->IsEditingName());
    plat::setText(la->GetNameEditor(), "Sky");
    // This command message to the list window ends the edit and accepts the text: the editor is
    // gone and the rename is a normal undoable command.
    plat::send(view->GetWindow(), plat::Ev::Command, 1, 1, 0);
    doc->NotifyChanges(true);
    EXPECT_FALSE(la->IsEditingName());
    EXPECT_EQ(Rows()[0], "Sky");
    EXPECT_EQ(TopName(), UndoText(kUndoRenameLayer));
}

TEST_F(LayersPanelTest, ClicksOnNamesMakeCurrentAndMayMoveTheSelection) {
    NewLayer();
    NewLayer();
    Layer* one = Named("Layer 1");
    Layer* two = Named("Layer 2");
    Element* rect = AddRect(two);
    Select({rect});
    // Locks the layer that will be clicked while the selected rectangle sits on the other one, so
    // both effects of a click can be seen to be refused.
    one->SetLocked(true);
    doc->SetCurrent("CurrentLayer", two);
    int32_t start = Position();
    SetPrefByName("LayerClickMovesSelection", "Yes");
    Click(RowNamed("Layer 1"), 80);
    EXPECT_EQ(doc->GetValue("CurrentLayer"), two) << "a locked layer does not become current";
    EXPECT_EQ(ObjectCast<Layer>(rect->GetParent()), two) << "nor takes the selection";
    EXPECT_EQ(view->GetCurrentRow(), RowNamed("Layer 2"));
    EXPECT_EQ(Position(), start);
    one->SetLocked(false);
    // The same click as before with the lock off. It now does two things, yet the change of
    // current layer adds no step of its own: the position rises by one, for the moved rectangle.
    Click(RowNamed("Layer 1"), 80);
    EXPECT_EQ(doc->GetValue("CurrentLayer"), one);
    EXPECT_EQ(ObjectCast<Layer>(rect->GetParent()), one);
    EXPECT_EQ(Position(), start + 1) << "one undo step";
    EXPECT_EQ(TopName(), UndoText(kUndoMoveToLayer));
    SetPrefByName("LayerClickMovesSelection", "No");
    // The rectangle is still selected and now lies on "Layer 1", so this click would move it back
    // if the preference were still on.
    Click(RowNamed("Layer 2"), 80);
    EXPECT_EQ(doc->GetValue("CurrentLayer"), two);
    EXPECT_EQ(ObjectCast<Layer>(rect->GetParent()), one) << "without the preference the selection stays";
}

// A click on the guides layer's name turns the selected paths into guides
// of the current page as one undo step; undo gives the bytes back. With
// nothing selected, or only locked paths, it makes no step.
TEST_F(LayersPanelTest, AClickOnTheGuidesLayerTurnsTheSelectionIntoGuides) {
    NewLayer();
    Layer* layer = Named("Layer 1");
    Element* a = AddRect(layer);
    Element* b = AddRect(layer, 200, 200);
    Element* locked = AddRect(layer, 300, 300);
    // This path serves twice: selected alone it shows that a locked path makes no step, and later
    // it is the one element left on the layer.
    locked->SetLocked(true);
    const int32_t guides = mgr->RowOfLayer(doc->GetGuidesLayer());
    ASSERT_GE(guides, 0);
    // Remembered now and compared after the clicks, because a click on a normal layer's name would
    // have changed it.
    Object* current = doc->GetValue("CurrentLayer");
    int32_t start = Position();
    Select({});
    Click(guides, 80);
    EXPECT_EQ(Position(), start) << "nothing selected";
    Select({locked});
    Click(guides, 80);
    EXPECT_EQ(Position(), start) << "a locked path stays";
    EXPECT_FALSE(locked->IsGuide());
    Select({a, b});
    const std::vector<uint8_t> before = Bytes();
    Click(guides, 80);
    doc->NotifyChanges(true);
    EXPECT_EQ(Position(), start + 1) << "one undo step";
    EXPECT_EQ(TopName(), UndoText(kUndoMakeGuides));
    // The new guides are looked for in the current page's guide group, not among the members of
    // the guides layer.
    auto* holder = ObjectCast<Element>(PageGetGuideGroup(doc->GetValue("CurrentPage")));
    ASSERT_NE(holder, nullptr);
    int32_t guideCount = 0;
    // Counts the members that are guides and not the size of the group, so any other kind of
    // member would not be mistaken for one.
    for (int16_t i = 0; i < holder->GetCount(); ++i)
        guideCount += holder->GetElem(i)->IsGuide() ? 1 : 0;
    EXPECT_EQ(guideCount, 2) << "both paths are guides of the page";
    EXPECT_EQ(layer->GetCount(), 1) << "only the locked path is left on the layer";
    EXPECT_EQ(doc->GetValue("CurrentLayer"), current) << "the guides layer never becomes current";
    Undo();
    // The two converted paths are back beside the locked one.
    EXPECT_EQ(layer->GetCount(), 3);
    { const auto now = Bytes(); EXPECT_TRUE(now == before) << Diff(now, before); }
}

TEST_F(LayersPanelTest, APanelWithoutADocumentIsDisabledAndIgnoresEdits) {
    apptest::CloseAllDocuments(app);
    EXPECT_EQ(mgr->GetDocument(), nullptr);
    // The panel stays open after the last document closes, so its manager can still be called.
    // Each of these calls has to return without a document to work on; the test would crash if one
    // relied on it.
    mgr->NewItem();
    mgr->MoveItem(0, 1);
    mgr->RenameItem(0, "x");
    mgr->SelectItem(0);
    EXPECT_EQ(view->GetRowCount(), 0);
    plat::WindowId button = plat::dlgItem(la->GetDialogWindow(), kLayersMenuButton);
    ASSERT_NE(button, 0u);
    EXPECT_FALSE(plat::isEnabled(button));
}

// Moving elements onto a layer keeps them in its member list, and undo
// puts them back where they were.
TEST_F(LayersPanelTest, MovedElementsStayInTheTargetLayersMembers) {
    NewLayer();
    NewLayer();
    Element* a = AddRect(Named("Layer 2"));
    Element* b = AddRect(Named("Layer 2"), 200, 200);
    Layer* l1 = Named("Layer 1");
    Layer* l2 = Named("Layer 2");
    // The upper of the two elements is moved, so the remaining one must still be at index 0 and
    // the undo has a definite place, index 1, to return to.
    Select({b});
    mgr->MoveSelectionToLayer(l1);
    EXPECT_EQ(l1->GetCount(), 1);
    EXPECT_EQ(l2->GetCount(), 1);
    EXPECT_EQ(l2->GetElem(0), a);
    Undo();
    ASSERT_EQ(l2->GetCount(), 2);
    EXPECT_EQ(l2->GetElem(1), b) << "back at its place";
    EXPECT_EQ(l1->GetCount(), 0);
}

// The guides layer's eye and lock columns set View > Guides > Show and
// Lock in the menu bar.
TEST_F(LayersPanelTest, TheGuidesRowChecksTheViewMenusGuideItems) {
    IWMenu* bar = GetCurrentMenuBar();
    ASSERT_NE(bar, nullptr);
    int32_t guides = -1;
    for (int32_t row = 0; row < view->GetRowCount(); ++row)
        if (mgr->LayerAtRow(row)->IsGuidesLayer())
            guides = row;
    ASSERT_GE(guides, 0);
    Layer* layer = mgr->LayerAtRow(guides);
    // Looks the item up by its command number, so its place in the menu does not matter, and keeps
    // just the check mark out of the state flags.
    auto checked = [bar](uint32_t id) {
        return (plat::menuState(bar->GetHMENU(), id, plat::MF_BYCOMMAND) & plat::MF_CHECKED) != 0;
    };
    // Each click flips its column, so over two passes each menu item is seen both checked and
    // unchecked. The menu is compared with the layer's state after the change notice, not with a
    // fixed value.
    for (int pass = 0; pass < 2; ++pass) {
        Click(guides, 5);
        doc->NotifyChanges(true);
        EXPECT_EQ(checked(277), layer->IsVisible()) << pass;
        Click(guides, 28);
        doc->NotifyChanges(true);
        EXPECT_EQ(checked(289), layer->IsLocked()) << pass;
    }
}

TEST_F(LayersPanelTest, ClosingThePanelClosesItsManager) {
    KUITabPanel* panel = FindSheetTabPanel(classid::kLayerMgr);
    ASSERT_NE(panel, nullptr);
    // The same system command that a window's close box sends, so the panel goes through its
    // ordinary closing path and not through a direct call to the manager.
    plat::send(panel->GetHandle(), plat::Ev::SysCommand, plat::SC_CLOSE, plat::SC_CLOSE, 0);
    EXPECT_EQ(app->FindPanel(classid::kLayerMgr), nullptr);
    // Running the menu command again must bring the manager back, which shows that closing left
    // nothing behind that blocks a second opening.
    ASSERT_TRUE(aide->DoCommand(346, nullptr, false, 0));
    EXPECT_NE(app->FindPanel(classid::kLayerMgr), nullptr);
}

// A duplicated layer drops the master pages' layer instances and gives the
// copies of a master page's own artwork to that master page's artwork of
// the copy.
TEST_F(LayersPanelTest, DuplicatedMasterPageArtworkJoinsTheCopysLayerArtwork) {
    Layer* layer = mgr->LayerAtRow(0);
    ASSERT_TRUE(layer && !layer->IsGuidesLayer() && !layer->IsPagesLayer());
    OPtr<MasterPageDocMan> master(MasterPageDocMan::Create(doc, nullptr, nullptr));
    Element* own = AddRect(layer);
    Element* mastered = AddRect(layer, 300, 300);
    // Clone hands back a base pointer, hence the cast, and the holder takes over the new object.
    OPtr<Layer> copy(static_cast<Layer*>(layer->Clone()));
    // The copy's members as the copy service leaves them: one of them the
    // master page's, and a layer instance of a page.
    OPtr<MList> members(NewMList(classid::kElement));
    OPtr<Element> a(static_cast<Element*>(own->Clone()));
    OPtr<Element> b(static_cast<Element*>(mastered->Clone()));
    // This is what tells the two copies apart: b now belongs to the master page's context, while a
    // stays as it was cloned.
    b->SetDocContext(master.get());
    // The symbol is asked for on behalf of the original layer and serves to build an instance of
    // the kind that must not survive in a copy.
    SymbolClass* symbol = master->GetLayerSymbol(layer, true);
    ASSERT_NE(symbol, nullptr);
    FixedMatrix identity;
    MtxSetIdentity(identity);
    OPtr<MasterPageLayerInstance> instance(NewMasterPageLayerInstance(symbol, identity, nullptr));
    // The cloned members are replaced by a known list: the instance, then a, then b. Three go in,
    // and the call below should leave two.
    copy->GetElems()->RemoveAll();
    copy->GetElems()->Append(instance.get());
    copy->GetElems()->Append(a.get());
    copy->GetElems()->Append(b.get());
    mgr->PrepareDuplicatedLayer(copy.get());
    ASSERT_EQ(copy->GetElems()->Count(), 2) << "the instance goes";
    MasterPageLayerElement* artwork = nullptr;
    // Asked for the copy and not for the original layer; the artwork comes back through the last
    // argument.
    master->GetLayerSymbol(copy.get(), false, &artwork);
    ASSERT_NE(artwork, nullptr);
    ASSERT_NE(artwork->GetChildren(), nullptr);
    EXPECT_EQ(artwork->GetChildren()->Count(), 1);
    // The same object, not another clone. It is listed in the artwork while the count above shows
    // two members still in the copy's own list.
    EXPECT_EQ(artwork->GetChildren()->At(0), b.get());
    // Closed while the document it was created from is still open, since TearDown runs later.
    master->Close();
}

}  // namespace layerspanel_test
