/*
 * Checks the editing of a document's perspective grids at two levels. The first tests call
 * DefineGridState directly: it edits a working list, and only Apply puts that list into the block,
 * as one command that can be undone. The later tests send platform messages to the dialog
 * procedure without a user and compare the controls, the state and the document. A state dropped
 * without Apply stands for Cancel, so many checks compare list and grid pointers, not just values.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Command/GridCmd.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/CommandStack.h"
#include "tests/support/FrameworkSupport.h"
#include "Win/Framework/DialogAide.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Panels/PerspectiveGridDialog.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {
namespace {

// Converts to 16.16 fixed point. Adding one half before the truncating cast rounds to nearest,
// which holds for values from zero up. P(250.5) is 250.5 * 65536 = 16416768.
constexpr Fixed P(double v) {
    return static_cast<Fixed>(v * 65536.0 + 0.5);
}

// Resets the shared runtime around each test, so that no test sees objects of the one before. The
// grid line cache lives outside the runtime and is emptied separately, before the reset.
class DefineGridStateTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override {
        FreeGridLineCache();
        Runtime::Get().Reset();
    }
};

TEST_F(DefineGridStateTest, DeleteIsOfferedOnlyWithMoreThanOneGrid) {
    DocMan doc;
    DefineGridState state(&doc);
    EXPECT_EQ(state.GetWorkingList()->Count(), 1);
    EXPECT_FALSE(state.CanDelete());
    // Called although CanDelete says no: the state itself must keep the last grid, not just the
    // dialog's disabled button.
    state.DeleteGrid();
    EXPECT_EQ(state.GetWorkingList()->Count(), 1);
    state.NewGrid();
    EXPECT_TRUE(state.CanDelete());
    EXPECT_EQ(state.GetSelected(), 1);
    // The new grid at index 1 was selected. With it gone the selection must move to a grid that
    // still exists, index 0.
    state.DeleteGrid();
    EXPECT_EQ(state.GetSelected(), 0);
    state.DuplicateGrid();
    EXPECT_EQ(state.GetWorkingList()->Count(), 2);
    // The duplicate is selected and must have a name of its own, since two grids may not share
    // one.
    EXPECT_STRNE(state.GetSelectedGrid()->GetName(),
                 ObjectCast<PerspectiveGrid>(state.GetWorkingList()->At(0))->GetName());
}

// Rename answers 0 when it takes the name. A non-zero answer leaves the old name in place.
TEST_F(DefineGridStateTest, RenamingRefusesBadAndDuplicateNames) {
    DocMan doc;
    DefineGridState state(&doc);
    state.NewGrid();
    const std::string first = ObjectCast<PerspectiveGrid>(state.GetWorkingList()->At(0))->GetName();
    const std::string second = state.GetSelectedGrid()->GetName();
    struct Case {
        std::string name;
        int32_t answer;
        std::string kept;
    };
    // The rows run in order on the same grid, so the refused names come first, while the grid
    // still has the name stored in second. The first grid's name gets an answer of its own, 26,
    // and a name of 60 characters is accepted but cut to 50.
    const Case cases[] = {
        {"", 1, second},
        {"-dash", 1, second},
        {"back\\slash", 1, second},
        {first, 26, second},
        {"Street", 0, "Street"},
        {std::string(60, 'x'), 0, std::string(50, 'x')},
    };
    for (const Case& c : cases) {
        // Index 1 is the grid NewGrid added and selected, so GetSelectedGrid reads back the grid
        // just renamed.
        EXPECT_EQ(state.Rename(1, c.name), c.answer) << c.name;
        EXPECT_EQ(std::string(state.GetSelectedGrid()->GetName()), c.kept) << c.name;
    }
}

TEST_F(DefineGridStateTest, CellSizesAreKeptInRange) {
    DocMan doc;
    DefineGridState state(&doc);
    struct Case {
        double in, out;
    };
    // Sizes outside 10 to 720 are moved to the nearer limit rather than refused: 5 becomes 10 and
    // 1000 becomes 720. Both limits are themselves allowed, and a fraction such as 250.5 survives.
    for (const Case c : {Case{5, 10}, Case{10, 10}, Case{250.5, 250.5}, Case{720, 720}, Case{1000, 720}}) {
        state.SetCell(P(c.in));
        EXPECT_EQ(state.GetSelectedGrid()->GetCell(), P(c.out)) << c.in;
    }
}

TEST_F(DefineGridStateTest, OneToTwoPointsMovesTheFirstVanishingPoint) {
    DocMan doc;
    DefineGridState state(&doc);
    PerspectiveGrid* grid = state.GetSelectedGrid();
    ASSERT_EQ(grid->GetCount(), 1);
    state.SetVanishingPoints(2);
    EXPECT_EQ(grid->GetCount(), 2);
    // vp1x is 16.16 fixed point, so it is divided by 65536 before the comparison with 581.4 / 19,
    // which is 30.6. The tolerance absorbs the rounding.
    EXPECT_NEAR(grid->vp1x / 65536.0, 581.4 / 19, 0.01);
    EXPECT_EQ(grid->leftFootX, grid->rightFootX);
    // Only the step from one point to two moves the first vanishing point. Going on to three must
    // leave it where it is.
    const Fixed vp1 = grid->vp1x;
    state.SetVanishingPoints(3);
    EXPECT_EQ(grid->vp1x, vp1);
    // The three channels are copied, because the pointer from GetColor could show the new values
    // after SetColor.
    const uint16_t before[3] = {grid->GetColor(2)[0], grid->GetColor(2)[1], grid->GetColor(2)[2]};
    // Channels come in as 8 bits and are stored as 16, multiplied by 257 so that full stays full:
    // 255 becomes 65535 and 1 becomes 257.
    state.SetColor(2, 255, 0, 1);
    EXPECT_EQ(grid->GetColor(2)[0], 65535);
    EXPECT_EQ(grid->GetColor(2)[2], 257);
    // Makes sure the channel was not at 65535 beforehand, in which case the check above would
    // prove nothing.
    EXPECT_NE(grid->GetColor(2)[0], before[0]);
}

TEST_F(DefineGridStateTest, CancelChangesNothingAndOkIsOneUndoableCommand) {
    DocMan doc;
    Block* block = doc.AccessBlock();
    // The list and its first grid are remembered by address. Cancel and undo must bring back these
    // same objects, not equal copies.
    MList* original = block->GetPerspectiveGrids(&doc);
    PerspectiveGrid* originalFirst = block->GetFirstPerspectiveGrid(&doc);
    const Fixed cell = originalFirst->GetCell();
    {
        // This state goes out of scope without Apply, as on Cancel, so its new cell size and extra
        // grid must be lost.
        DefineGridState state(&doc);
        state.SetCell(P(50));
        state.NewGrid();
    }
    EXPECT_EQ(block->GetPerspectiveGridList(), original);
    EXPECT_EQ(original->Count(), 1);
    EXPECT_EQ(originalFirst->GetCell(), cell);

    DefineGridState state(&doc);
    state.NewGrid();
    state.SetCell(P(50));
    EXPECT_EQ(state.Apply(), 1);
    // Apply hands the working list itself to the block, and the grid selected in the dialog
    // becomes the block's first grid, although it is at index 1 of the list.
    EXPECT_EQ(block->GetPerspectiveGridList(), state.GetWorkingList());
    EXPECT_EQ(block->GetFirstPerspectiveGrid(), state.GetSelectedGrid());
    EXPECT_EQ(block->GetFirstPerspectiveGrid()->GetCell(), P(50));
    // The active grid is the working copy of the grid first when opened.
    EXPECT_EQ(block->GetActivePerspectiveGrid(), state.GetWorkingList()->At(0));
    Command* top = doc.GetCommandStack()->Top();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsKindOf(classid::kGridCmd));
    // A single undo must take back both the added grid and the changed cell size.
    doc.UndoCommand();
    EXPECT_EQ(block->GetPerspectiveGridList(), original);
    EXPECT_EQ(block->GetFirstPerspectiveGrid(), originalFirst);
}

// OK runs a command only when the dialog changed something: the grids, or
// which grid is current. Edits taken back before OK change nothing.
TEST_F(DefineGridStateTest, OkWithNothingChangedRunsNoCommand) {
    DocMan doc;
    Block* block = doc.AccessBlock();
    MList* original = block->GetPerspectiveGrids(&doc);
    {
        // A second grid, so that another one can be chosen.
        DefineGridState state(&doc);
        state.NewGrid();
        state.Select(0);
        ASSERT_EQ(state.Apply(), 1);
    }
    // Fetched again, because the Apply above replaced the block's list. The rows below are
    // compared with this one.
    original = block->GetPerspectiveGridList();
    ASSERT_EQ(original->Count(), 2);
    // The setup has already put a command on the stack, so the rows are measured from this
    // position and not from zero.
    const int32_t position = doc.GetCommandStack()->GetPosition();
    // The edit is a plain function pointer. The lambdas in the table convert to it because they
    // capture nothing and get the state as their argument.
    struct Case {
        const char* label;
        void (*edit)(DefineGridState&);
        bool changes;
    };
    const Case cases[] = {
        {"nothing", [](DefineGridState&) {}, false},
        {"the same grid chosen again", [](DefineGridState& s) { s.Select(0); }, false},
        {"the cell set to its size", [](DefineGridState& s) { s.SetCell(s.GetSelectedGrid()->GetCell()); }, false},
        {"a grid added and deleted again",
         [](DefineGridState& s) {
             // NewGrid selects the new grid, so DeleteGrid removes that one. Select(0) is then
             // needed, because the choice of current grid counts as a change too and the deletion
             // can leave another one selected.
             s.NewGrid();
             s.DeleteGrid();
             s.Select(0);
         },
         false},
        {"a grid renamed and named back",
         [](DefineGridState& s) {
             // Kept as a string of its own, because the first Rename replaces the name it is read
             // from.
             const std::string name = s.GetSelectedGrid()->GetName();
             s.Rename(0, "Elsewhere");
             s.Rename(0, name);
         },
         false},
        {"another grid chosen", [](DefineGridState& s) { s.Select(1); }, true},
        {"a cell size changed", [](DefineGridState& s) { s.SetCell(s.GetSelectedGrid()->GetCell() + P(1)); }, true},
        {"a grid renamed", [](DefineGridState& s) { s.Rename(0, "Elsewhere"); }, true},
        {"a colour changed", [](DefineGridState& s) { s.SetColor(2, 1, 2, 3); }, true},
        {"a vanishing point added", [](DefineGridState& s) { s.SetVanishingPoints(2); }, true},
        {"a grid deleted", [](DefineGridState& s) { s.DeleteGrid(); }, true},
    };
    for (const Case& c : cases) {
        // Each row opens a new state on the same document, with the first of the two grids
        // selected.
        DefineGridState state(&doc);
        c.edit(state);
        EXPECT_EQ(state.Apply(), c.changes ? 1 : 0) << c.label;
        EXPECT_EQ(doc.GetCommandStack()->GetPosition(), position + (c.changes ? 1 : 0)) << c.label;
        // Unchanged means that the block still holds the very same list object. A command always
        // brings in another one.
        EXPECT_EQ(block->GetPerspectiveGridList() == original, !c.changes) << c.label;
        // Undo only where a command ran. After a row without changes it would take back the setup
        // command instead, and the second grid would be missing for the rows that follow.
        if (c.changes)
            doc.UndoCommand();
        EXPECT_EQ(block->GetPerspectiveGridList(), original) << c.label;
        EXPECT_EQ(block->GetFirstPerspectiveGrid(), original->At(0)) << c.label;
    }
}

// No language module for its lifetime, whatever earlier tests loaded: the
// resources point at an empty folder (GetLanguageModule would otherwise
// open the default module on first use) and the installed module is
// dropped. The resources variable is put back and the module dropped again
// at the end.
class NoLanguageModule {
public:
    NoLanguageModule() {
        // The value is copied before setenv, which may invalidate the pointer from getenv. The
        // optional keeps a variable that was not set apart from one set to an empty text.
        if (const char* value = std::getenv("IW_RESOURCES"))
            saved_ = value;
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = std::filesystem::temp_directory_path() / ("iw-no-resources-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        setenv("IW_RESOURCES", folder_.c_str(), 1);
        SetLanguageModule(nullptr);
    }
    ~NoLanguageModule() {
        SetLanguageModule(nullptr);
        if (saved_)
            setenv("IW_RESOURCES", saved_->c_str(), 1);
        else
            unsetenv("IW_RESOURCES");
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // A copy would restore the variable and delete the folder a second time.
    NoLanguageModule(const NoLanguageModule&) = delete;
    NoLanguageModule& operator=(const NoLanguageModule&) = delete;

private:
    std::filesystem::path folder_;
    std::optional<std::string> saved_;
};

// Ends every modal dialog that opens while it lives and counts it, so that
// a dialog nobody drives fails the test instead of waiting for input.
class ModalGuard {
public:
    // The result given to dialogs the guard ends. It differs from the 0 the test expects, so such
    // a dialog shows in the return value as well as in the count.
    static constexpr intptr_t kEnded = -2;
    ModalGuard() {
        // The callback holds its own shares of the counter and the flag, so it can still run after
        // the guard is gone. Returning true ends the repetition.
        plat::testing::repeatUntil([ended = ended_, done = done_] {
            if (*done)
                return true;
            for (plat::WindowId w : plat::topLevels())
                if (plat::isVisible(w) && plat::endDialog(w, kEnded))
                    ++*ended;
            return false;
        });
    }
    // Only raises the flag. The callback sees it at its next turn and stops before it touches
    // another dialog.
    ~ModalGuard() { *done_ = true; }
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;
    int Ended() const { return *ended_; }

private:
    std::shared_ptr<int> ended_ = std::make_shared<int>(0);
    std::shared_ptr<bool> done_ = std::make_shared<bool>(false);
};

// The platform is up, so a dialog whose template is found opens; without
// the language module there is no template and nothing runs.
TEST_F(DefineGridStateTest, WithoutTemplateTheDialogDoesNotRun) {
    ASSERT_TRUE(plat::init(0, nullptr));
    NoLanguageModule none;
    ASSERT_EQ(GetLanguageModule(), nullptr);
    // Set up before the calls, since a modal dialog that did open would not return by itself.
    ModalGuard guard;
    DocMan doc;
    EXPECT_EQ(RunDefineGridDialog(&doc, 0), 0);
    EXPECT_EQ(RunDefineGridDialog(nullptr, 0), 0);
    EXPECT_EQ(guard.Ended(), 0);
    EXPECT_EQ(doc.GetCommandStack()->Top(), nullptr);
}

}  // namespace
}  // namespace iw

namespace fwtest {
namespace {

// The dialog of the language module driven headless: its controls follow
// the working list, and OK runs the grid command.
class DefineGridDialogTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
    }
    // The language libraries are loaded after the framework's setup and freed after its teardown,
    // so they are still there while the framework takes its windows down.
    void TearDown() override {
        iw::FreeGridLineCache();
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
    }
    // Sends a control message straight to a child of the dialog and returns its answer, such as a
    // count or a selected index.
    static intptr_t Item(plat::WindowId dlg, uint32_t id, uint32_t message, uintptr_t wparam = 0) {
        return plat::send(plat::dlgItem(dlg, id), plat::Ev::Control, message, wparam, 0);
    }
    // Imitates the notification a control sends its parent: the id in the low 16 bits, the
    // notification code above it and the control's window as the last argument. Id 106 with code 1
    // gives 65536 + 106 = 65642.
    static void Command(plat::WindowId dlg, uint32_t id, uint32_t note = 0) {
        plat::send(dlg, plat::Ev::Command, id, uintptr_t(id) | (uintptr_t(note) << 16),
                   intptr_t(plat::dlgItem(dlg, id)));
    }
};

TEST_F(DefineGridDialogTest, ControlsFollowTheWorkingListAndOkAppliesIt) {
    iw::DocMan doc;
    iw::DefineGridState state(&doc);
    // The dialog is created without being given the state. The scope provides it to the dialog
    // procedure, so it is set up first and must last as long as the dialog.
    iw::DefineGridRunScope scope(&state);
    plat::WindowId dlg = iw::CreateResourceDialog(iw::kDefineGridDialog, frame, 0, iw::DefineGridDialogProc);
    ASSERT_NE(dlg, 0u);
    EXPECT_EQ(Item(dlg, 101, plat::LB_GETCOUNT), 1);
    EXPECT_EQ(Item(dlg, 102, plat::CB_GETCOUNT), 3);
    // The list index is the number of vanishing points less one: a grid with one point shows index
    // 0, and choosing index 1 below gives two.
    EXPECT_EQ(Item(dlg, 102, plat::CB_GETCURSEL), 0);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dlg, 104)));
    Command(dlg, 105);  // New
    EXPECT_EQ(Item(dlg, 101, plat::LB_GETCOUNT), 2);
    EXPECT_EQ(Item(dlg, 101, plat::LB_GETCURSEL), 1);
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(dlg, 104)));
    plat::setDlgItemText(dlg, 106, "5");
    // Setting the text is not enough. The field is taken over when it loses the focus, and the 5
    // is then raised to the minimum.
    Command(dlg, 106, plat::EN_KILLFOCUS);
    EXPECT_EQ(state.GetSelectedGrid()->GetCell(), iw::kGridCellMin);
    Item(dlg, 102, plat::CB_SETCURSEL, 1);
    // Setting the selection by message does not notify the parent, so the notification is sent by
    // hand.
    Command(dlg, 102, plat::CBN_SELCHANGE);
    EXPECT_EQ(state.GetSelectedGrid()->GetCount(), 2);
    plat::setDlgItemText(dlg, 110, "-refused");
    Command(dlg, 110, plat::EN_KILLFOCUS);
    EXPECT_NE(std::string(state.GetSelectedGrid()->GetName()), "-refused");
    plat::setDlgItemText(dlg, 110, "Street");
    Command(dlg, 110, plat::EN_KILLFOCUS);
    EXPECT_EQ(std::string(state.GetSelectedGrid()->GetName()), "Street");
    // Nothing reached the document before OK.
    EXPECT_EQ(doc.AccessBlock()->GetPerspectiveGridList()->Count(), 1);
    Command(dlg, plat::IDOK);
    EXPECT_EQ(doc.AccessBlock()->GetPerspectiveGridList()->Count(), 2);
    EXPECT_EQ(std::string(doc.AccessBlock()->GetFirstPerspectiveGrid()->GetName()), "Street");
    // OK may already have destroyed the window, so it is destroyed here only if it still exists.
    if (plat::isWindow(dlg))
        plat::destroy(dlg);
}

// The three colour swatches are owner-drawn: each button shows the
// selected grid's colour inside its face (inset by 4 pixels), framed by the
// edges; pressed, the outer edge is sunken; a focused swatch has a black
// frame.
TEST_F(DefineGridDialogTest, TheSwatchesShowTheSelectedGridsColours) {
    iw::DocMan doc;
    iw::DefineGridState state(&doc);
    iw::DefineGridRunScope scope(&state);
    plat::WindowId dlg = iw::CreateResourceDialog(iw::kDefineGridDialog, frame, 0, iw::DefineGridDialogProc);
    ASSERT_NE(dlg, 0u);
    // Each colour is strong in a different channel, so swapped swatches or swapped channels would
    // be noticed.
    state.SetColor(0, 200, 10, 20);
    state.SetColor(1, 10, 200, 20);
    state.SetColor(2, 10, 20, 200);
    for (uint32_t id = 107; id <= 109; ++id) {
        plat::Bitmap bits = plat::Bitmap::create(64, 24, 32);
        auto dc = plat::DC::onBitmap(bits);
        ASSERT_TRUE(dc);
        // Sends the dialog the request a button makes when it needs painting, aimed at the bitmap
        // instead of the screen so that pixels can be read back.
        auto draw = [&](uint32_t action, uint32_t itemState) {
            plat::DrawItemStruct item;
            item.ctlType = plat::ODT_BUTTON;
            item.ctlId = id;
            item.itemAction = action;
            item.itemState = itemState;
            item.item = plat::dlgItem(dlg, id);
            item.dc = dc.get();
            item.rect = {0, 0, 64, 24};
            return plat::send(dlg, plat::Ev::DrawItem, id, 0, intptr_t(&item));
        };
        draw(plat::ODA_DRAWENTIRE, 0);
        // Buttons 107 to 109 show colours 0 to 2. The stored channels have 16 bits, and the shift
        // brings back the 8-bit value: 200 is stored as 51400, and 51400 >> 8 is 200.
        const uint16_t* want = state.GetSelectedGrid()->GetColor(static_cast<int32_t>(id - 107));
        const plat::Color inside = dc->getPixel({32, 12});
        EXPECT_EQ(plat::redOf(inside), want[0] >> 8) << id;
        EXPECT_EQ(plat::greenOf(inside), want[1] >> 8) << id;
        EXPECT_EQ(plat::blueOf(inside), want[2] >> 8) << id;
        // Outside the inner box: the button face and its edges, not the colour.
        EXPECT_NE(dc->getPixel({2, 12}), inside) << id;
        // Focus: a black frame on the outermost pixels.
        draw(plat::ODA_FOCUS, plat::ODS_FOCUS);
        // The mask drops the top byte, so only red, green and blue are compared with black.
        EXPECT_EQ(dc->getPixel({0, 12}) & 0xFFFFFF, 0u) << id;
        EXPECT_EQ(dc->getPixel({32, 12}), inside) << "the colour stays";
    }
    // Other owner-drawn items are not the dialog's.
    plat::DrawItemStruct other;
    // 101 is the list of grids. The answer 0 means that the message was not handled.
    other.ctlId = 101;
    EXPECT_EQ(plat::send(dlg, plat::Ev::DrawItem, 101, 0, intptr_t(&other)), 0);
    if (plat::isWindow(dlg))
        plat::destroy(dlg);
}

// While a swatch has the keyboard focus OK loses its default-button look;
// when the focus goes on to a field OK has it again, and a push button
// taking the focus takes the look itself.
TEST_F(DefineGridDialogTest, OkLosesItsDefaultLookWhileASwatchHasTheFocus) {
    iw::DocMan doc;
    iw::DefineGridState state(&doc);
    iw::DefineGridRunScope scope(&state);
    plat::WindowId dlg = iw::CreateResourceDialog(iw::kDefineGridDialog, frame, 0, iw::DefineGridDialogProc);
    ASSERT_NE(dlg, 0u);
    plat::show(dlg, plat::SW_SHOW);
    // The low four bits of a button's style hold its type, which is where the default look and
    // owner drawing are recorded.
    auto kindOf = [&](uint32_t id) { return plat::style(plat::dlgItem(dlg, id)) & 0x0F; };
    ASSERT_TRUE(plat::gotoDlgCtl(dlg, plat::dlgItem(dlg, 106)));
    EXPECT_EQ(kindOf(plat::IDOK), uint32_t(plat::BS_DEFPUSHBUTTON));
    for (uint32_t swatch = 107; swatch <= 109; ++swatch) {
        ASSERT_TRUE(plat::gotoDlgCtl(dlg, plat::dlgItem(dlg, swatch)));
        EXPECT_EQ(plat::focus(), plat::dlgItem(dlg, swatch));
        EXPECT_EQ(kindOf(plat::IDOK), uint32_t(plat::BS_PUSHBUTTON)) << swatch;
        EXPECT_EQ(kindOf(swatch), uint32_t(plat::BS_OWNERDRAW)) << "the swatch stays owner-drawn";
        // A repaint of the focused swatch keeps OK plain.
        plat::invalidate(plat::dlgItem(dlg, swatch), static_cast<const plat::Rect*>(nullptr), false);
        // Makes the pending repaint happen now, so the next check sees what painting did to OK.
        plat::update(plat::dlgItem(dlg, swatch));
        EXPECT_EQ(kindOf(plat::IDOK), uint32_t(plat::BS_PUSHBUTTON)) << swatch;
        // Back to a field before the next swatch, so that each round starts with OK as the default
        // button.
        ASSERT_TRUE(plat::gotoDlgCtl(dlg, plat::dlgItem(dlg, 106)));
        EXPECT_EQ(kindOf(plat::IDOK), uint32_t(plat::BS_DEFPUSHBUTTON)) << swatch;
    }
    // Goes from a swatch straight to Cancel: OK is already plain then and must stay so, while
    // Cancel takes the default look.
    ASSERT_TRUE(plat::gotoDlgCtl(dlg, plat::dlgItem(dlg, 108)));
    ASSERT_TRUE(plat::gotoDlgCtl(dlg, plat::dlgItem(dlg, plat::IDCANCEL)));
    EXPECT_EQ(kindOf(plat::IDCANCEL), uint32_t(plat::BS_DEFPUSHBUTTON));
    EXPECT_EQ(kindOf(plat::IDOK), uint32_t(plat::BS_PUSHBUTTON));
    ASSERT_TRUE(plat::gotoDlgCtl(dlg, plat::dlgItem(dlg, 106)));
    EXPECT_EQ(kindOf(plat::IDOK), uint32_t(plat::BS_DEFPUSHBUTTON));
    EXPECT_EQ(kindOf(plat::IDCANCEL), uint32_t(plat::BS_PUSHBUTTON));
    if (plat::isWindow(dlg))
        plat::destroy(dlg);
}

}  // namespace
}  // namespace fwtest
