// The symbol editing window in the running application on Qt's offscreen
// platform: the view's Edit Symbol opens a window of class
// "SYMBOLCONTAINER" with its bar ("SYMBOLBAR", 28 pixels) and check box
// 1003 above the document window; the check box switches auto-update each
// time; an edit there with auto-update on changes every instance in the
// main document at once, and after closing one Undo there takes it back.
// Placement cascades by a caption-button height + 4 pixels and starts again
// at the top-left corner when it would leave the client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Command/SymbolLibraryCmds.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/BaseDocMan.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Symbols.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Object/ExceptionRec.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Shell/DocFields.h"
#include "Win/View/GrafView.h"
#include "Win/View/SymbolWindow.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/DocumentEditing.h"
#include "symbols/SymbolEditDocs.h"
#include "Core/Object/DocContext.h"

namespace iw::symbol_window_test {
namespace {

// Runs the symbol window through a live application document: the fixture builds a symbol with two
// instances, opens its edit document through the active view, and reaches the container, bar and
// check box through the window's aide. MakeSymbolWithTwoInstances has to come before EditSelected,
// which works on the selection and symbol pointer it leaves behind. The tests then compare window
// rectangles, instance boxes and command stack positions before and after each action. The
// placement test stands apart and feeds plain rectangles to CascadeSymbolWindow.
FixedRect Box(Element* e) {
    FixedRect r{};
    e->GetBBox(0, &r);
    return r;
}

class SymbolWindowTest : public apptest::AppDocumentTest {
protected:
    // Two rectangles made into a symbol (the instance replaces them) and a
    // second instance 200 points to the right; the first instance
    // selected.
    void MakeSymbolWithTwoInstances() {
        Path* a = apptest::AddRectPath(doc, 100, 100, 40, 40);
        Path* b = apptest::AddRectPath(doc, 180, 100, 40, 40);
        apptest::SelectAndPublish(doc, {a, b});
        ASSERT_TRUE(RunSymbolLibraryCommand(doc, 790));
        Layer* layer = doc->GetDefaultLayer();
        // A count of one shows that the instance took the place of both paths, so index 0 below
        // must be it. A failed ASSERT only leaves this helper; the calling test carries on with
        // the pointers still null.
        ASSERT_EQ(layer->GetCount(), 1);
        first = ObjectCast<SymbolInstance>(layer->GetElem(0));
        ASSERT_NE(first, nullptr);
        symbol = first->GetSymbol();
        OPtr<SymbolInstance> other(NewSymbolInstance(symbol));
        // Starting from the first instance's matrix and changing only tx makes the two placements
        // differ by a pure horizontal shift.
        FixedMatrix m = first->GetInstanceMatrix();
        m.tx += 200 * kFixedOne;
        other->SetInstanceMatrix(m);
        doc->InsertElement(other.get(), layer, 0x7FFF);
        // This raw pointer outlives the local OPtr, so it relies on the document keeping the
        // inserted element.
        second = other.get();
        apptest::SelectAndPublish(doc, {first});
    }
    // Returns null when there is no symbol or no edit document. EXPECT does not stop the function,
    // hence the separate check of the view.
    SymbolDocMan* EditSelected() {
        GrafView* view = ActiveDocView();
        EXPECT_NE(view, nullptr);
        if (view)
            view->EditSelectedSymbols();
        return dynamic_cast<SymbolDocMan*>(symbol ? symbol->CurrentEditDocMan() : nullptr);
    }
    // Null passes through each step, so a test can skip checking the edit document and assert the
    // aide alone before using either.
    SymbolWindowAide* AideOf(SymbolDocMan* edit) {
        auto* window = dynamic_cast<SymbolWindow*>(edit ? edit->GetEditWindow() : nullptr);
        return window ? ObjectCast<SymbolWindowAide>(window->PeekAide()) : nullptr;
    }
    // Sends the bar the notification a click would produce, without touching the check box itself.
    // Its check mark therefore changes only if the handler updates it.
    void ClickCheckBox(SymbolWindowAide* aide) {
        plat::send(aide->GetBar(), plat::Ev::Command, 0,
                   plat::makeWparam(kAutoUpdateCheckBox, plat::BN_CLICKED), intptr_t(aide->GetCheckBox()));
    }

    // Borrowed pointers, null until MakeSymbolWithTwoInstances has filled them.
    SymbolInstance* first = nullptr;
    SymbolInstance* second = nullptr;
    SymbolClass* symbol = nullptr;
};

TEST_F(SymbolWindowTest, EditSymbolOpensTheContainerWithItsBarAndTheSymbolsArtwork) {
    StartWithDocument("symbol-window-open");
    MakeSymbolWithTwoInstances();
    SymbolDocMan* edit = EditSelected();
    ASSERT_NE(edit, nullptr);
    SymbolWindowAide* aide = AideOf(edit);
    ASSERT_NE(aide, nullptr);
    EXPECT_EQ(plat::className(aide->GetContainer()), "SYMBOLCONTAINER");
    EXPECT_EQ(plat::className(aide->GetBar()), "SYMBOLBAR");
    EXPECT_EQ(plat::className(aide->GetHWND()), "MDOCUMENT");
    EXPECT_EQ(plat::parent(aide->GetHWND()), aide->GetContainer());
    EXPECT_EQ(plat::child(aide->GetBar(), kAutoUpdateCheckBox), aide->GetCheckBox());
    EXPECT_EQ(plat::clientRect(aide->GetBar()).height(), kSymbolBarHeight);
    const plat::Rect inside = plat::clientRect(aide->GetContainer());
    const plat::Rect document = plat::windowRect(aide->GetHWND());
    EXPECT_EQ(document.height(), inside.height() - kSymbolBarHeight);
    EXPECT_EQ(edit->GetDefaultLayer()->GetCount(), 2) << "the symbol's two rectangles";
    Object* name = GetTagObject(symbol, tag::kName);
    ASSERT_NE(ObjectCast<UString>(name), nullptr);
    EXPECT_NE(plat::text(aide->GetContainer()).find(ObjectCast<UString>(name)->GetString()), std::string::npos)
        << "titled with the symbol's name: " << plat::text(aide->GetContainer());
    // Asking again brings the same window forward.
    EditSelected();
    // The same aide pointer means that no second window was created.
    EXPECT_EQ(AideOf(edit), aide);
    // Resizing the container resizes both children.
    plat::setPos(aide->GetContainer(), plat::kZTop, plat::Rect{0, 0, 500, 400}, plat::SWP_NOZORDER | plat::SWP_NOMOVE);
    // The client area is measured again because 500 by 400 is the container's outer size, frame
    // included.
    const plat::Rect resized = plat::clientRect(aide->GetContainer());
    EXPECT_EQ(plat::clientRect(aide->GetBar()).width(), resized.width());
    EXPECT_EQ(plat::windowRect(aide->GetHWND()).height(), resized.height() - kSymbolBarHeight);
}

TEST_F(SymbolWindowTest, TheCheckBoxSwitchesAutoUpdateEachTimeAndEditsThenReachEveryInstance) {
    StartWithDocument("symbol-window-update");
    MakeSymbolWithTwoInstances();
    // Taken after the symbol and its instances exist, so the later comparison counts only what the
    // edit adds.
    const int32_t position = doc->GetCommandStack()->GetPosition();
    const FixedRect firstBefore = Box(first), secondBefore = Box(second);
    SymbolDocMan* edit = EditSelected();
    SymbolWindowAide* aide = AideOf(edit);
    ASSERT_NE(aide, nullptr);
    const bool start = aide->GetAutoUpdate();
    EXPECT_EQ(start, edit->GetAutoUpdate());
    for (int i = 1; i <= 3; ++i) {
        ClickCheckBox(aide);
        // The starting state is not assumed. From off, clicks 1, 2 and 3 give on, off, on; from on
        // they give off, on, off.
        EXPECT_EQ(aide->GetAutoUpdate(), (i % 2 == 1) != start) << i;
        EXPECT_EQ(edit->GetAutoUpdate(), aide->GetAutoUpdate()) << i;
        EXPECT_EQ(plat::send(aide->GetCheckBox(), plat::Ev::Control, plat::BM_GETCHECK, 0, 0) == plat::BST_CHECKED,
                  aide->GetAutoUpdate())
            << i;
    }
    // Three clicks leave the opposite of the starting state, so one more may be needed to turn
    // auto-update on.
    if (!edit->GetAutoUpdate())
        ClickCheckBox(aide);
    ASSERT_TRUE(edit->GetAutoUpdate());
    // One rectangle of the symbol moves right: both instances widen at once.
    Layer* own = edit->GetDefaultLayer();
    // The last element is taken as the right-hand rectangle, added second; moving the left one to
    // the right would not widen the box.
    apptest::SelectAndPublish(edit, {own->GetElem(own->GetCount() - 1)});
    NudgeSelection(CommandName(1), edit, 30 * kFixedOne, 0);
    EXPECT_EQ(Box(first).x1 - Box(first).x0, firstBefore.x1 - firstBefore.x0 + 30 * kFixedOne);
    EXPECT_EQ(Box(second).x1 - Box(second).x0, secondBefore.x1 - secondBefore.x0 + 30 * kFixedOne);
    plat::send(aide->GetContainer(), plat::Ev::Close, 0, 0, 0);
    EXPECT_EQ(symbol->CurrentEditDocMan(), nullptr) << "closed with its window";
    // The main document's stack grows by exactly one entry, which is why a single undo is enough
    // below.
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position + 1);
    doc->UndoCommand();
    EXPECT_EQ(Box(second).x1, secondBefore.x1);
}

TEST(SymbolWindowPlacement, CascadesByOneStepAndStartsAgainAtTheTopLeft) {
    const plat::Rect client{0, 0, 1000, 700};
    struct Case {
        const char* label;
        plat::Rect active;
        plat::Rect expected;
    };
    // With a step of 22, the second case would end at 980 + 22 = 1002, past 1000, and the third at
    // 690 + 22 = 712, past 700; both restart at the corner with their size kept. The last leaves
    // only 40 by 20 spare, so it still moves to 22, 22 and its bottom, 702, is cut to 700.
    const Case cases[] = {
        {"one step right and down", {10, 10, 510, 410}, {32, 32, 532, 432}},
        {"reaching past the right edge: top-left", {480, 10, 980, 410}, {0, 0, 500, 400}},
        {"reaching past the bottom: top-left", {10, 290, 510, 690}, {0, 0, 500, 400}},
        {"little slack: cut at the edges", {0, 0, 960, 680}, {22, 22, 982, 700}},
    };
    for (const Case& c : cases) {
        const plat::Rect got = CascadeSymbolWindow(c.active, client, 22);
        EXPECT_EQ(got.left, c.expected.left) << c.label;
        EXPECT_EQ(got.top, c.expected.top) << c.label;
        EXPECT_EQ(got.right, c.expected.right) << c.label;
        EXPECT_EQ(got.bottom, c.expected.bottom) << c.label;
    }
}

TEST_F(SymbolWindowTest, ASecondSymbolOpenedWhileTheFirstIsActiveCascades) {
    StartWithDocument("symbol-window-cascade");
    MakeSymbolWithTwoInstances();
    SymbolDocMan* edit = EditSelected();
    SymbolWindowAide* aide = AideOf(edit);
    ASSERT_NE(aide, nullptr);
    // A small window near the corner leaves room for the step; a restart at the top left would
    // break the differences checked below.
    plat::setPos(aide->GetContainer(), plat::kZTop, plat::Rect{10, 10, 410, 310}, plat::SWP_NOZORDER);
    // A second symbol, opened from the main document while the first
    // symbol's window is the active one.
    Path* c = apptest::AddRectPath(doc, 400, 400, 20, 20);
    apptest::SelectAndPublish(doc, {c});
    SymbolClass* other = NewSymbolFromSelection(doc, true, nullptr);
    ASSERT_NE(other, nullptr);
    // Has to come before the second symbol is opened, because the new window is placed relative to
    // the active one.
    aide->Select();
    const plat::Rect firstRect = plat::windowRect(aide->GetContainer());
    // Hides the fixture's member of the same name, which is an instance rather than a document.
    SymbolDocMan* second = nullptr;
    {
        // Makes the main document the current context for this one call, although the first
        // symbol's window is active.
        CurrentDocContextScope scope(doc);
        second = dynamic_cast<SymbolDocMan*>(GetEditDocMan(other, 0));
    }
    SymbolWindowAide* secondAide = AideOf(second);
    ASSERT_NE(secondAide, nullptr);
    const plat::Rect secondRect = plat::windowRect(secondAide->GetContainer());
    // Computed from the system metric rather than fixed; a button height of 18, for example, gives
    // the 22 used in the placement test.
    const int32_t step = plat::sysMetric(plat::SM_CYSIZE) + 4;
    EXPECT_EQ(secondRect.left - firstRect.left, step);
    EXPECT_EQ(secondRect.top - firstRect.top, step);
}

}  // namespace
}  // namespace iw::symbol_window_test
