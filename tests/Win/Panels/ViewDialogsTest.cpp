// The constrain and grid dialogs through the document view's commands 545
// and 535: each opens on the document's values, OK stores what was typed,
// Cancel leaves the document alone and a value that is no number (or a
// zero grid) keeps the dialog open.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Db/Block.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MApp.h"
#include "Win/Panels/DocumentDialogs.h"
#include "Win/Panels/ViewDialogs.h"
#include "Win/Shell/IwApp.h"
#include "Win/View/GrafView.h"
#include "Win/View/ViewCommands.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/MemoryDocView.h"

namespace fwtest::view_dialogs_test {
namespace {

using namespace iw;

// Runs the modal constrain, grid and new-view dialogs from inside their own message loops and
// checks what reaches the document. SetUp builds a document with a memory view, the view's command
// object and a grid of 9 points. A test then obeys a command that blocks while its dialog is open,
// and a driver callback meanwhile finds the window by its title, fills it and posts the button
// presses. The current document and the application board are global settings, so TearDown
// withdraws them before releasing the objects. The plain tests check the name and ratio helpers
// without any window.
class ViewDialogsTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        bar = NewIWMenu();
        bar->MakeCurrent();
        appBoard = NewBlackBoard();
        SetAppBoard(appBoard.get());
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView"})
            appBoard->Declare(AppKey(key), nullptr);
        doc = std::make_unique<DocMan>();
        test::AttachMemoryView(doc.get(), link, view);
        // Holds a plain pointer to the view, so the commands must be destroyed before the view is;
        // TearDown keeps that order.
        commands = std::make_unique<ViewCommands>(view.get(), nullptr);
        SetCurrentDocMan(doc.get());
        InstallDocumentDialogs();
        SetCurrentAide(app);
        OPtr<UnitHandler> points(NewUnitHandler());
        points->SetUnits(kUnitPoints);
        // The ratio 9/1 is a grid of 9 points, the value the grid tests expect to find again after
        // a cancelled or refused entry.
        points->SetGrid(9, 1);
        doc->SetCurrent("Units", points.get());
    }
    void TearDown() override {
        // The global pointers go first, while their targets still exist; then each object goes
        // before the one it points to: commands, view, link, document.
        SetCurrentAide(nullptr);
        SetCurrentDocMan(nullptr);
        commands.reset();
        // The link is owned by this fixture, so the view is detached from it first and keeps no
        // pointer to a destroyed object.
        view->SetAideLink(nullptr);
        view.reset();
        link.reset();
        doc->SetValue("PageList", nullptr);
        doc->SetValue("CurrentPage", nullptr);
        doc.reset();
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView"})
            appBoard->Declare(AppKey(key), nullptr);
        SetAppBoard(nullptr);
        appBoard.reset();
        bar.reset();
        // The rotation is set through a free function and outlives the fixture's objects; an angle
        // stored by one test would otherwise carry over into the next.
        SetConstrainRotation(0);
        LanguageFrameworkTest::TearDown();
    }

    // Runs the command; once the dialog titled `title` shows, act() fills it
    // and the buttons are pressed in order (a refused OK leaves the dialog
    // for the next). What the field showed on opening.
    std::string Run(int32_t command, const char* title, const std::function<void(plat::WindowId)>& act,
                    std::vector<uint32_t> buttons) {
        bool shown = false;
        std::string opened;
        // The second callback blocks in the modal dialog until a button closes it, so the filling
        // and the presses have to come from the first one, which runs meanwhile.
        RunWithDialogDriver(
            "ViewDialogsTestDriver",
            [&] {
                // The driver can be called again while the dialog is still open. Without this
                // guard a refused OK would have the dialog filled and its buttons pressed a second
                // time.
                if (shown)
                    return;
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == title) {
                        shown = true;
                        // Read before act() replaces the text, as this is the value the dialog
                        // opened with.
                        opened = GetDlgItemText260(w, kViewDialogField);
                        act(w);
                        // Posted, not sent: the presses wait in the queue until this callback
                        // returns. With OK then Cancel, the refused OK is handled first and Cancel
                        // finds the dialog still open.
                        for (uint32_t b : buttons)
                            plat::post(w, plat::Ev::Command, b, b, intptr_t(plat::dlgItem(w, b)));
                        return;
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                commands->ObeyCommand(command, nullptr, false, 0);
            });
        // EXPECT and not ASSERT, since a function that returns a value cannot use the fatal form.
        EXPECT_TRUE(shown) << title;
        return opened;
    }

    // Gives -1 when no unit handler is stored, which no case expects as a grid size.
    double Grid() const {
        auto* units = ObjectCast<UnitHandler>(doc->GetValue("Units"));
        return units ? units->GridAsDouble() : -1;
    }
    // An absent value reads as an empty string; the grid cases use that to tell an untouched flag
    // from a stored "No".
    std::string Text(std::string_view key) const {
        auto* text = ObjectCast<MString>(doc->GetValue(key));
        return text ? text->GetString() : std::string();
    }

    OPtr<IWMenu> bar;
    OPtr<BlackBoard> appBoard;
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
    std::unique_ptr<ViewCommands> commands;
};

TEST_F(ViewDialogsTest, ConstrainShowsStoresAndRefuses) {
    OPtr<MString> start(NewMString("15"));
    doc->SetCurrent("ConstrainAngle", start.get());
    const struct {
        const char* typed;
        std::vector<uint32_t> buttons;
        Fixed stored;
    } cases[] = {
        {"30", {plat::IDOK}, 30 * kFixedOne},
        {"30", {plat::IDCANCEL}, 15 * kFixedOne},
        {"abc", {plat::IDOK, plat::IDCANCEL}, 15 * kFixedOne},   // refused, then cancelled
        {"400", {plat::IDOK}, 40 * kFixedOne},                    // reduced into a turn
        {"22.5", {plat::IDOK}, DoubleToFixed(22.5)},
    };
    for (const auto& c : cases) {
        // Each row starts again from 15, so a cancelled or refused row expects 15 whatever the row
        // before it stored. The typed 400 becomes 400 - 360 = 40.
        doc->SetCurrent("ConstrainAngle", start.get());
        const std::string opened = Run(545, "Constrain", [&](plat::WindowId w) {
            plat::setDlgItemText(w, kViewDialogField, c.typed);
        }, c.buttons);
        EXPECT_EQ(opened, "15") << c.typed;
        EXPECT_EQ(ConstrainAngleOf(doc->GetValue("ConstrainAngle")), c.stored) << c.typed;
    }
}

TEST_F(ViewDialogsTest, GridStoresTheAbsoluteSizeAndTheRelativeFlag) {
    const struct {
        const char* typed;
        bool relative;
        std::vector<uint32_t> buttons;
        double grid;
        const char* relativeText;
    } cases[] = {
        {"-12", true, {plat::IDOK}, 12.0, "Yes"},
        {"24", false, {plat::IDOK}, 24.0, "No"},
        {"24", true, {plat::IDCANCEL}, 9.0, ""},
        {"0", true, {plat::IDOK, plat::IDCANCEL}, 9.0, ""},       // no grid of size 0
        {"grid", true, {plat::IDOK, plat::IDCANCEL}, 9.0, ""},
    };
    for (const auto& c : cases) {
        // A new handler for each row keeps the later check on `points` about the very object this
        // dialog opened on.
        OPtr<UnitHandler> points(NewUnitHandler());
        points->SetUnits(kUnitPoints);
        points->SetGrid(9, 1);
        doc->SetCurrent("Units", points.get());
        // With the flag removed, "Yes" or "No" afterwards can only come from this run's OK.
        doc->SetValue("RelativeGrid", nullptr);
        const std::string opened = Run(535, "Edit Grid", [&](plat::WindowId w) {
            plat::setDlgItemText(w, kViewDialogField, c.typed);
            plat::checkDlgButton(w, kRelativeGridBox, c.relative ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        }, c.buttons);
        // Looks for the digit alone, so the check does not depend on how the field formats the
        // number.
        EXPECT_NE(opened.find('9'), std::string::npos) << opened;
        EXPECT_NEAR(Grid(), c.grid, 1e-6) << c.typed;
        EXPECT_EQ(Text("RelativeGrid"), c.relativeText) << c.typed;
        // The stored handler is a copy: the one the dialog read is unchanged.
        EXPECT_NEAR(points->GridAsDouble(), 9.0, 1e-9);
    }
}

TEST_F(ViewDialogsTest, CustomViewDefaultSkipsTakenNames) {
    // Three views made without asking: "View 1" to "View 3".
    DocumentDialogHooks hooks = GetDocumentDialogHooks();
    DocumentDialogHooks silent = hooks;
    // With no function to ask for a name, command 664 takes the default name and opens no dialog.
    // The saved hooks must be back before the second half, which needs the dialog.
    silent.askCustomViewName = nullptr;
    SetDocumentDialogHooks(silent);
    for (int i = 0; i < 3; ++i)
        commands->ObeyCommand(664, nullptr, false, 0);
    SetDocumentDialogHooks(hooks);
    ASSERT_EQ(doc->AccessBlock()->GetCustomViews()->Count(), 3);
    // The second argument is the number of names to pass over: 0 starts at "View 1" and moves past
    // the three taken names to 4, while 5 starts at the free "View 6".
    EXPECT_EQ(DefaultCustomViewName(doc.get(), 0), "View 4");
    EXPECT_EQ(DefaultCustomViewName(doc.get(), 5), "View 6");

    // Through command 664: the dialog offers "View 4"; a refused name leaves
    // the dialog (Cancel then makes nothing); a new name makes the view.
    std::string opened;
    // The rows share one document, so the counts build up: the first four leave 3 views, and the
    // row that adds one has to come last.
    const struct {
        const char* typed;
        std::vector<uint32_t> buttons;
        int32_t views;
    } cases[] = {
        {"-minus", {plat::IDOK, plat::IDCANCEL}, 3},
        {"back\\slash", {plat::IDOK, plat::IDCANCEL}, 3},
        {"", {plat::IDOK, plat::IDCANCEL}, 3},
        {"Close up", {plat::IDCANCEL}, 3},
        {"Close up", {plat::IDOK}, 4},
    };
    for (const auto& c : cases) {
        bool shown = false;
        // The same scheme as Run, repeated here because this dialog's text sits in another field.
        RunWithDialogDriver(
            "CustomViewTestDriver",
            [&] {
                if (shown)
                    return;
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "New View") {
                        shown = true;
                        opened = GetDlgItemText260(w, kCustomViewNameField);
                        plat::setDlgItemText(w, kCustomViewNameField, c.typed);
                        for (uint32_t b : c.buttons)
                            plat::post(w, plat::Ev::Command, b, b, intptr_t(plat::dlgItem(w, b)));
                        return;
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                commands->ObeyCommand(664, nullptr, false, 0);
            });
        EXPECT_TRUE(shown);
        EXPECT_EQ(opened, "View 4") << c.typed;
        EXPECT_EQ(doc->AccessBlock()->GetCustomViews()->Count(), c.views) << c.typed;
    }
    auto* current = ObjectCast<MString>(doc->GetValue("CurrentCustomView"));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetText(), "Close up");
}

// Only a leading minus is refused, so "De-tail" passes. In the last row the bytes are read singly
// and the second one, 0x5C, counts as a backslash.
TEST(CustomViewNames, RefusedNamesAndDoubleByteTrailBytes) {
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {{"Detail", true}, {"", false}, {"-Detail", false}, {"De-tail", true},
                 {"a\\b", false}, {"\x81\x5C", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CustomViewNameAccepted(c.name), c.accepted) << c.name;
}

TEST(CustomViewNames, ADoubleByteTrailOfBackslashIsNoBackslash) {
    // Both settings are global, so they are saved here and put back at the end for the tests that
    // follow.
    const int edition = GetEditionCode();
    const int charset = GetSystemCharset();
    SetEditionCode(1);
    SetSystemCharset(128);
    ASSERT_TRUE(IsLeadByte(0x81));
    EXPECT_TRUE(CustomViewNameAccepted("\x81\x5C"));
    // The literal is split because a hex escape takes in every hex digit after it: written
    // together, \x5C1 would be read as one escape.
    EXPECT_TRUE(CustomViewNameAccepted("View\x83\x5C" "1"));
    // The first two bytes form one character; the third stands alone and is a real backslash.
    EXPECT_FALSE(CustomViewNameAccepted("\x81\x5C\\"));
    SetEditionCode(edition);
    SetSystemCharset(charset);
}

TEST_F(ViewDialogsTest, TheGridReachesTheHeaderTheGridIsDrawnFrom) {
    // The drawn grid reads the header's terms: a typed size must arrive
    // there, not overflow its 16.16 whole numbers.
    for (const char* typed : {"36", "-12", "0.5", "12.37", "1000"}) {
        Run(535, "Edit Grid", [&](plat::WindowId w) { plat::setDlgItemText(w, kViewDialogField, typed); },
            {plat::IDOK});
        Fixed num = 0, den = 0;
        // Both terms come back as 16.16 values, so the size is their quotient; the sign typed in
        // "-12" is gone, hence the comparison with the absolute value.
        doc->GetGridSpacing(&num, &den);
        ASSERT_GT(den, 0) << typed;
        EXPECT_NEAR(FixedToDouble(num) / FixedToDouble(den), std::fabs(std::stod(typed)), 1e-4) << typed;
    }
}

TEST(GridSizeRatios, CloseFractionsWithSmallTerms) {
    // The sizes cover whole numbers, short and endless fractions, 5 mm in points (about 14.17),
    // and values near both ends of the range.
    const double sizes[] = {6.0, 36.0, 0.5, 12.37, 1.0 / 3.0, 72.0 / 25.4 * 5, 32000.0, 1e-4};
    for (double size : sizes) {
        int32_t num = 0, den = 0;
        GridSizeRatio(size, &num, &den);
        EXPECT_GT(num, 0) << size;
        EXPECT_GT(den, 0) << size;
        // 32767 is the largest whole number a signed 16.16 value holds, so both terms can be
        // turned into Fixed without overflow.
        EXPECT_LE(num, 32767) << size;
        EXPECT_LE(den, 32767) << size;
        // Below 0.01 only the sign and range of the terms are checked, not how close the fraction
        // comes.
        if (size >= 0.01) {
            EXPECT_NEAR(double(num) / den, size, size * 1e-6 + 1e-7) << size;
        }
    }
}

// No dialog driver runs here, so a dialog that did open would have nobody to close it; both calls
// must return 0 at once.
TEST_F(ViewDialogsTest, WithoutADocumentNothingRuns) {
    SetCurrentDocMan(nullptr);
    EXPECT_EQ(RunConstrainDialog(), 0);
    EXPECT_EQ(RunGridDialog(), 0);
}

}  // namespace
}  // namespace fwtest::view_dialogs_test
