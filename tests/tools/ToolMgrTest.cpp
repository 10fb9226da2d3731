// The toolbox's tool manager: the 24 tools in toolbox order and their
// indices; when choosing a tool republishes "SelectedTool" (never for the
// chosen tool again, except the text tool picking up a changed
// "StickyText", always with the temporary pointer held); the toolbox
// highlight following "ActiveTool" (Space's hand at 23, a drag tool at
// none); the tool option commands 709 to 716; the end of in-place text
// editing; the toolbox buttons as the user clicks them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Object/BoardMessage.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/ViewCommands.h"
#include "panel-library/LibraryFrame.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/controls.h"
#include "platform/qt/testing.h"
#include "support/DialogDriver.h"
#include "platform/dialog.h"
#include "tools/PrintAreaTool.h"
#include "tools/ToolMgr.h"
#include "tools/TextTool.h"
#include "tools/ToolOptionDialogs.h"
#include "tools/ToolTestSupport.h"

namespace iw::tooltest {
namespace {

// Records every value "SelectedTool" is set to.
class SelectedRecorder : public VeltoManager {
public:
    // Stores the bare pointer without taking a reference; the tests only count entries and compare
    // them by identity.
    void Notify(Object*, Object* value) override { values.push_back(value); }
    std::vector<Object*> values;
};

// Puts a fresh application board under the tool manager for each test and listens on it from
// outside. The recorder shows what the manager publishes, while writes to "ActiveTool" show how
// the manager reacts to the board.
class ToolMgrTest : public ToolTest {
protected:
    // The order matters: the keys are declared and the board installed before the manager is made,
    // because making it already publishes the pointer as "ActiveTool".
    void SetUp() override {
        ToolTest::SetUp();
        // The application board the manager and the tools publish on.
        boardHold = NewBlackBoard();
        board = boardHold.get();
        for (const char* key : kKeys)
            board->Declare(MNameIntern(key), nullptr);
        SetAppBoard(board);
        InstallToolMgrServices();
        mgr = CreateToolMgr();
        ASSERT_NE(mgr, nullptr);
        // Subscribed after the manager exists, so nothing published while it is made gets into the
        // record.
        recorder = OPtr<SelectedRecorder>(new SelectedRecorder);
        recorder->InitWithBoard(classid::kVeltoManager, board);
        recorder->Subscribe(MNameIntern("SelectedTool"), selector::kNotify, false);
    }
    // Undoes SetUp from the outside in: first the listener, then the toolbox, then the values on
    // the board, and the board itself last.
    void TearDown() override {
        recorder->Unsubscribe(nullptr);
        recorder.reset();
        if (mgr)
            mgr->Hide();
        // Declaring a key again with null takes away the tool stored under it. Otherwise the board
        // would still hold tools while the base fixture shuts down.
        for (const char* key : kKeys)
            board->Declare(MNameIntern(key), nullptr);
        // The fixture does not own the manager, so it only forgets the pointer.
        mgr = nullptr;
        ToolTest::TearDown();
        // The global pointer is cleared before the last owner lets go, so it never names a freed
        // board.
        SetAppBoard(nullptr);
        boardHold.reset();
    }
    // A running total since the last clear; a test that wants the effect of one step takes the
    // difference of two calls.
    size_t Publishes() const { return recorder->values.size(); }
    Object* Selected() const { return board->Lookup(MNameIntern("SelectedTool")); }
    // Writes to the board directly and not through the manager, so a reaction in the toolbox must
    // have come through the manager's subscription.
    void SetActive(Object* tool) { board->Set(MNameIntern("ActiveTool"), tool); }

    // The toolbox buttons drawn pressed.
    std::vector<int32_t> CheckedButtons() const {
        std::vector<int32_t> out;
        // Without a toolbox aide the cast gives null and the loop ends at once, so the result is
        // empty. An empty result therefore means "nothing pressed" only after the test has checked
        // the aide.
        auto* aide = dynamic_cast<ToolMgrAide*>(mgr->PeekAide());
        for (int32_t i = 0; aide && i < kToolboxCount; ++i)
            if (plat::windowLong(aide->ButtonAt(i), plat::GWL_USERDATA) != 0)
                out.push_back(i);
        return out;
    }

    // SetUp and TearDown share this list, so a key added here is both declared and cleared.
    static constexpr const char* kKeys[] = {"ActiveTool", "SelectedTool", "CurrentTool", "StickyText",
                                            "IWToolVariableWidth", "IWToolCalligraphic", "FreeToolPushPull"};
    OPtr<BlackBoard> boardHold;
    // The same object as boardHold, kept as a plain pointer for the calls; it is valid only while
    // boardHold is set.
    BlackBoard* board = nullptr;
    ToolMgr* mgr = nullptr;
    OPtr<SelectedRecorder> recorder;
};

// Pins the numbering the other tests here rely on, such as 2 for the rectangle, 4 for the oval and
// 23 for the hand.
TEST_F(ToolMgrTest, TheListHoldsTheTwentyFourToolsInToolboxOrder) {
    const int32_t expected[kToolboxCount] = {
        classid::kSelectTool, classid::kTextTool,     classid::kRectTool,    classid::kNGonTool,
        classid::kOvalTool,   classid::kLineTool,     classid::kInkwrightTool, classid::kBezierTool,
        classid::kKnifeTool,  classid::kPointTool,    classid::kFreeTool,    classid::kCropTool,
        classid::kRotateTool, classid::kReflectTool,  classid::kScaleTool,   classid::kSkewTool,
        classid::kTraceTool,  classid::kMagnifyTool,  classid::kLassoTool,   classid::kPageTool,
        classid::kGridTool,   classid::kPrintAreaTool, classid::kSubSelectTool, classid::kHandTool};
    // Asserted before the loop, since the loop takes the expected length for granted.
    ASSERT_EQ(mgr->GetToolList()->Count(), kToolboxCount);
    for (int32_t i = 0; i < kToolboxCount; ++i) {
        SCOPED_TRACE(i);
        Tool* tool = mgr->ToolAt(i);
        ASSERT_NE(tool, nullptr);
        EXPECT_TRUE(tool->IsKindOf(expected[i]));
        // IsKindOf would also accept a subclass or a second instance; this demands the very object
        // that the class lookup hands out, so that comparing tools by pointer works across the
        // program.
        EXPECT_EQ(tool, GetToolOfClass(expected[i])) << "the class's shared tool";
        EXPECT_EQ(mgr->ToolIndex(tool), uint32_t(i));
    }
    EXPECT_EQ(mgr->ToolAt(0), GetPointerTool());
    EXPECT_EQ(board->Lookup(MNameIntern("ActiveTool")), GetPointerTool()) << "made, the pointer is active";
    EXPECT_EQ(GetToolMgr(), mgr);
    EXPECT_EQ(CreateToolMgr(), mgr) << "one per run";
    // A plain PointerTool counts as the pointer; a drag tool is no tool of
    // the list.
    OPtr<ToolStandIn> plainPointer(new ToolStandIn(classid::kPointerTool));
    EXPECT_EQ(mgr->ToolIndex(plainPointer.get()), 0u);
    EXPECT_EQ(mgr->ToolIndex(GetToolOfClass(classid::kDragPartTool)), uint32_t(kNoToolIndex));
    EXPECT_EQ(mgr->ToolIndex(nullptr), uint32_t(kNoToolIndex));
    // The valid indices are 0 to 23. One step past either end gives null and not a neighbouring
    // tool.
    EXPECT_EQ(mgr->ToolAt(24), nullptr);
    EXPECT_EQ(mgr->ToolAt(-1), nullptr);
    // The print-area tool was taken without recording a tool to return to.
    auto* printArea = dynamic_cast<PrintAreaTool*>(mgr->ToolAt(21));
    ASSERT_NE(printArea, nullptr);
    // Making the manager hands out all the tools, and that must not count as choosing the
    // print-area tool.
    EXPECT_EQ(printArea->GetPreviousTool(), nullptr);
}

// Chosen from the toolbox, the print-area tool records the tool chosen
// before it, so that Escape and printing can give the selection back.
TEST_F(ToolMgrTest, ThePrintAreaToolChosenInTheToolboxRemembersTheToolBefore) {
    auto* printArea = dynamic_cast<PrintAreaTool*>(mgr->ToolAt(21));
    ASSERT_NE(printArea, nullptr);
    mgr->SelectToolByIndex(2);
    mgr->SelectToolByIndex(21);
    EXPECT_EQ(Selected(), printArea);
    EXPECT_EQ(printArea->GetPreviousTool(), mgr->ToolAt(2));
    // Chosen again while it is chosen: the rectangle stays the tool before.
    mgr->SelectToolByIndex(21);
    // If the second choice recorded its predecessor too, the tool would name itself here and
    // giving the selection back would lead nowhere.
    EXPECT_EQ(printArea->GetPreviousTool(), mgr->ToolAt(2));
}

TEST_F(ToolMgrTest, ChoosingTheChosenToolAgainRepublishesOnlyWhereItMust) {
    // Gives the preference a known start, so that the later step to "No" is a real change.
    SetPrefByName("StickyText", "Yes");
    struct Step {
        const char* label;
        int32_t index;
        uint16_t keys;         // the raw key word while choosing
        const char* sticky;    // "StickyText" before the step (null: unchanged)
        size_t publishes;      // "SelectedTool" sets the step causes
    };
    // The rows run in order and each starts from the tool the row before left chosen. The second
    // row publishes nothing only because the first chose the rectangle, and the row after "No"
    // publishes nothing because that change has been picked up already.
    const Step steps[] = {
        {"the rectangle", 2, 0, nullptr, 1},
        {"the rectangle again", 2, 0, nullptr, 0},
        {"the rectangle with Ctrl held", 2, kModCtrl, nullptr, 1},
        {"the text tool", 1, 0, nullptr, 1},
        {"the text tool again, StickyText unchanged", 1, 0, nullptr, 0},
        {"the text tool again after StickyText changed", 1, 0, "No", 1},
        {"the text tool again, No unchanged", 1, 0, nullptr, 0},
        {"the oval", 4, 0, nullptr, 1},
        {"outside the list", 99, 0, nullptr, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        // Done before the count is taken, so only the choice itself can add to the difference.
        if (s.sticky)
            SetPrefByName("StickyText", s.sticky);
        const size_t before = Publishes();
        // The key word is set just for this one choice and cleared right after it; a Ctrl left
        // behind would make the later "again" rows publish.
        app->keyWord = s.keys;
        mgr->SelectToolByIndex(s.index);
        app->keyWord = 0;
        EXPECT_EQ(Publishes() - before, s.publishes);
        // For index 99 ToolAt gives null, so this and the next check require that a choice outside
        // the list leaves no tool selected or chosen.
        EXPECT_EQ(Selected(), mgr->ToolAt(s.index));
        EXPECT_EQ(mgr->GetChosenTool(), mgr->ToolAt(s.index));
    }
    // The text tool's sticky flag follows the preference when it is chosen.
    auto* text = dynamic_cast<TextTool*>(mgr->ToolAt(1));
    ASSERT_NE(text, nullptr);
    // The last time the text tool was chosen the preference was "No"; choosing the oval and then
    // no tool has not touched the flag.
    EXPECT_FALSE(text->IsSticky());
    SetPrefByName("StickyText", "Yes");
    mgr->SelectToolByIndex(1);
    EXPECT_TRUE(text->IsSticky());
}

TEST_F(ToolMgrTest, TheToolboxHighlightFollowsTheActiveTool) {
    // The buttons exist only once the toolbox is shown, and a hidden toolbox does not follow the
    // board.
    mgr->Show();
    auto* aide = dynamic_cast<ToolMgrAide*>(mgr->PeekAide());
    ASSERT_NE(aide, nullptr);
    ASSERT_NE(aide->GetToolbar(), 0u);
    for (int32_t i = 0; i < kToolboxCount; ++i)
        EXPECT_NE(aide->ButtonAt(i), 0u) << i;
    struct Case {
        const char* label;
        Tool* tool;
        uint16_t shown;
    };
    // Each case starts from the highlight of the one before, so it also checks that the old button
    // is let go: after 23 comes 2, and the pressed list must then be exactly {2}.
    const Case cases[] = {
        {"Space's hand", GetToolOfClass(classid::kHandTool), 23},
        {"back to the rectangle", GetToolOfClass(classid::kRectTool), 2},
        {"a drag tool", GetToolOfClass(classid::kDragPartTool), kNoToolIndex},
        {"the temporary pointer", GetPointerTool(), 0},
        {"the grid tool", GetToolOfClass(classid::kGridTool), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetActive(c.tool);
        EXPECT_EQ(ToolboxShownIndex(), c.shown);
        // The chosen tool follows "ActiveTool" even for the drag tool, which has no index and no
        // button.
        EXPECT_EQ(mgr->GetChosenTool(), c.tool);
        const std::vector<int32_t> pressed = CheckedButtons();
        // A tool outside the list must leave all the buttons up and not keep the last one pressed.
        // Otherwise exactly one button is down, which the comparison with a one-element list
        // demands.
        if (c.shown == kNoToolIndex)
            EXPECT_TRUE(pressed.empty());
        else
            EXPECT_EQ(pressed, std::vector<int32_t>{c.shown});
    }
    // The same value again changes nothing (no second update).
    SetActive(GetToolOfClass(classid::kGridTool));
    EXPECT_EQ(ToolboxShownIndex(), 20);
    // Other subscribed keys do not move the highlight.
    board->Set(MNameIntern("StickyText"), GetToolOfClass(classid::kHandTool));
    // The value is the hand on purpose: a handler that looked only at the value and not at the key
    // would jump to 23.
    EXPECT_EQ(ToolboxShownIndex(), 20);
    // Hidden, the toolbox no longer follows.
    mgr->Hide();
    SetActive(GetToolOfClass(classid::kHandTool));
    // The hand would be 23, so the unchanged 20 shows that the hidden toolbox did not react.
    EXPECT_EQ(ToolboxShownIndex(), 20);
}

TEST_F(ToolMgrTest, TheToolboxOpensAtItsRememberedPlaceAndKeepsIt) {
    // The first two numbers are the left and top edges in screen coordinates; the test does not
    // pin how the rest is used.
    SetPrefByName("ToolMgrPos", "240 130 500 200");
    mgr->Show();
    auto* aide = dynamic_cast<ToolMgrAide*>(mgr->PeekAide());
    ASSERT_NE(aide, nullptr);
    CToolBar* bar = CToolBar::GetObjectPtr(aide->GetToolbar());
    ASSERT_NE(bar, nullptr);
    const plat::Rect r = plat::windowRect(bar->GetContainer());
    EXPECT_EQ(r.left, 240);
    EXPECT_EQ(r.top, 130);
    // Moves the window but keeps its size, as a user dragging it would.
    plat::setPos(bar->GetContainer(), 0, {300, 150, 300 + r.width(), 150 + r.height()},
                 plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    // Hiding is what writes the new place to the preference.
    mgr->Hide();
    MString* stored = GetPrefValue("ToolMgrPos");
    ASSERT_NE(stored, nullptr);
    // Compares the first eight characters, "300 150 ". The closing blank makes sure that the
    // second number ends there, so 1500 would not pass.
    EXPECT_EQ(stored->GetString().substr(0, 8), "300 150 ");
    mgr->Show();
    // Uses the toolbar pointer fetched before hiding: Hide keeps the window and the second Show
    // brings the same one back.
    EXPECT_TRUE(plat::isVisible(bar->GetContainer()));
    EXPECT_EQ(plat::windowRect(bar->GetContainer()).left, 300);
}

TEST_F(ToolMgrTest, AClickOnAToolboxButtonChoosesItsTool) {
    mgr->Show();
    auto* aide = dynamic_cast<ToolMgrAide*>(mgr->PeekAide());
    ASSERT_NE(aide, nullptr);
    // The pointer is active at the start, so it comes last; as the first click it would prove
    // nothing.
    for (int32_t index : {2, 19, 23, 0}) {
        SCOPED_TRACE(index);
        const plat::WindowId button = aide->ButtonAt(index);
        // Press and release over the button, as the user clicks it.
        plat::send(button, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(4, 4));
        plat::send(button, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(4, 4));
        EXPECT_EQ(Selected(), mgr->ToolAt(index));
        EXPECT_EQ(mgr->ChosenIndex(), uint32_t(index));
    }
}

TEST_F(ToolMgrTest, ADoubleClickOnTheRectangleButtonOpensItsDialogAndKeepsTheRectangle) {
    mgr->Show();
    auto* aide = dynamic_cast<ToolMgrAide*>(mgr->PeekAide());
    ASSERT_NE(aide, nullptr);
    // Stands for the first click of a double click, which has already chosen the rectangle by the
    // time the notice arrives.
    mgr->SelectToolByIndex(2);
    bool shown = false;
    // The opening call blocks in the dialog's own loop, so the first function has to find and
    // close the dialog from inside that loop while the second one opens it.
    fwtest::RunWithDialogDriver(
        "ToolboxDoubleClickDriver",
        [&] {
            for (plat::WindowId w : plat::topLevels())
                if (!shown && plat::isDialog(w) && plat::text(w) == "Rectangle") {
                    shown = true;
                    // Posted and not sent, so the dialog takes the Cancel from its own queue after
                    // the driver has returned.
                    plat::post(w, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL,
                               intptr_t(plat::dlgItem(w, plat::IDCANCEL)));
                }
        },
        [&] {
            plat::testing::ExpectModalRuns driven;
            // Sends the toolbar's own double-click notice, so the test does not depend on the
            // timing of two clicks.
            kui::SendNotification(aide->GetToolbar(), aide->ButtonAt(2), kTBNDoubleClick);
        });
    EXPECT_TRUE(shown) << "the rectangle dialog opened";
    EXPECT_EQ(Selected(), mgr->ToolAt(2));
    EXPECT_EQ(mgr->ChosenIndex(), 2u);
}

TEST_F(ToolMgrTest, ToolOptionCommandsShowTheirToolsOptionsAndKeepTheChosenTool) {
    ViewCommands commands(view.get(), nullptr);
    struct Row {
        int32_t id;
        int32_t index;
        const char* dialog;  // the options dialog that opens (null: none yet)
    };
    // The indices do not follow the command numbers: 710 leads to 3, but 711 to 6 and 713 to 8.
    // None of them is 4, so the two values recorded per row always differ.
    const Row rows[] = {{709, 2, "Rectangle"},     {710, 3, "Polygon Tool"}, {711, 6, "Pencil Tool"},
                        {712, 10, "Freeform Tool"}, {713, 8, "Knife Tool"},   {714, 18, "Lasso Tool"},
                        {715, 0, "Pointer Tool"},   {716, 16, "Trace Tool"}};
    mgr->SelectToolByIndex(4);  // the oval is chosen throughout
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Drops the earlier values, including the choice of the oval, so that each row can expect
        // exactly two.
        recorder->values.clear();
        bool shown = false;
        auto run = [&] { EXPECT_TRUE(commands.ObeyCommand(row.id, nullptr, false, 0)); };
        if (row.dialog) {
            fwtest::RunWithDialogDriver(
                "ToolOptionCommandDriver",
                [&] {
                    // The title decides which dialog is meant; a command that opened another
                    // tool's options would leave shown false.
                    for (plat::WindowId w : plat::topLevels())
                        if (!shown && plat::isDialog(w) && plat::text(w) == row.dialog) {
                            shown = true;
                            plat::post(w, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL,
                                       intptr_t(plat::dlgItem(w, plat::IDCANCEL)));
                        }
                },
                [&] {
                    plat::testing::ExpectModalRuns driven;
                    run();
                });
            EXPECT_TRUE(shown) << row.dialog;
        } else {
            run();
        }
        // The tool's options make it selected, then the chosen tool is
        // chosen again.
        ASSERT_EQ(recorder->values.size(), 2u);
        // The order counts: the options tool comes first and the oval last, because the last value
        // is the tool the user is left with.
        EXPECT_EQ(recorder->values[0], mgr->ToolAt(row.index));
        EXPECT_EQ(recorder->values[1], mgr->ToolAt(4));
        EXPECT_EQ(mgr->ChosenIndex(), 4u);
    }
    // Without a tool manager the commands do nothing.
    ViewToolHooks hooks = GetViewToolHooks();
    // The commands reach the manager through this hook, so clearing it in the copy and installing
    // the copy leaves them without one.
    hooks.toolOptionCommand = nullptr;
    SetViewToolHooks(hooks);
    recorder->values.clear();
    EXPECT_FALSE(commands.HasCommand(710, false, 0));
    // Called although HasCommand already says no: the command itself must also cope with the empty
    // hook.
    commands.ObeyCommand(710, nullptr, false, 0);
    EXPECT_TRUE(recorder->values.empty());
}

TEST_F(ToolMgrTest, EndingInPlaceTextEditingReturnsToThePointerOnlyWithStickyText) {
    struct Case {
        const char* sticky;
        uint32_t after;
    };
    // With "Yes" the end of editing goes from index 1 back to 0; with "No" it stays at 1.
    for (const Case& c : {Case{"Yes", 0u}, Case{"No", 1u}}) {
        SCOPED_TRACE(c.sticky);
        SetPrefByName("StickyText", c.sticky);
        mgr->SelectToolByIndex(1);
        ASSERT_EQ(mgr->ChosenIndex(), 1u);
        ASSERT_NE(EnsureTextManager(view.get()), nullptr);
        // Releasing the manager that the line above made sure of is what ends the editing and
        // triggers the return to the pointer.
        ReleaseOnscreenMgr(view.get());
        EXPECT_EQ(mgr->ChosenIndex(), c.after);
        EXPECT_EQ(Selected(), mgr->ToolAt(int32_t(c.after)));
        // Leaves the text tool, so that the next case chooses it afresh under its own preference.
        mgr->SelectToolByIndex(0);
    }
    // With another tool chosen, the end of editing changes nothing.
    SetPrefByName("StickyText", "Yes");
    mgr->SelectToolByIndex(2);
    EnsureTextManager(view.get());
    ReleaseOnscreenMgr(view.get());
    // "Yes" would send the text tool to 0; the rectangle stays at 2 because the return applies
    // only while the text tool is chosen.
    EXPECT_EQ(mgr->ChosenIndex(), 2u);
}

}  // namespace
}  // namespace iw::tooltest
