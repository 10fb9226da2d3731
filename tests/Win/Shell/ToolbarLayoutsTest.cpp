// The program's toolbar layouts on Qt's offscreen platform: every toolbar
// saved into application folder 9 under its name, and the next start-up
// bringing each back where it was left (a floating main toolbar at its
// place, the status toolbar docked at the left, the toolbox in the right
// bar); Reset putting saved controls back; the named save of a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/EnvelopePresetFile.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Resources/AppFolders.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/ShortcutsPage.h"
#include "Win/Shell/EnvelopeToolbarControls.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/MainToolbar.h"
#include "Win/Shell/EnvelopeCombo.h"
#include "Win/Shell/Toolbars.h"
#include "panel-library/ControlBar.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"
#include "platform/qt/testing.h"
#include "tools/CommandPalette.h"
#include "tests/Win/Shell/AppHarness.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

// Runs the whole application against a scratch settings folder and checks its toolbars before and
// after a second start. The folder `dir` outlives a Restart, so what one run saves is what the
// next one loads. `started` is replaced by each Start; toolbar pointers and window ids taken
// before a Restart belong to the closed application and must be looked up again with Bar.
class ToolbarLayouts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        // The scratch folder has to be in place before Start, because the application reads its
        // settings and saved layouts while it comes up.
        dir = apptest::MakeScratchSettings("iw-toolbar-layouts");
        Start();
    }
    void TearDown() override {
        // Teardown goes from the inside out: documents first, then the application that holds
        // them, and the settings folder last, when the application that uses it has closed.
        apptest::CloseAllDocuments(started.app);
        apptest::CloseApplication(started);
        apptest::RemoveScratchSettings(dir);
    }
    // Brings the application up with its frame shown at a fixed 1400 by 950 before the start-up
    // panels appear. Both runs of a test thus lay out their toolbars in a frame of the same size,
    // which lets window positions from before and after a Restart be compared.
    void Start() {
        started = apptest::StartFreshApplication();
        plat::show(started.frame, plat::SW_SHOW);
        plat::setPos(started.frame, 0, {0, 0, 1400, 950}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        started.aide->ShowDeferredFrame();
        started.aide->ShowStartupPanels();
    }
    // Ends one run and begins another without touching `dir`. Going through TearDown and SetUp
    // instead would remove the folder, and the saved layouts with it.
    void Restart() {
        apptest::CloseAllDocuments(started.app);
        apptest::CloseApplication(started);
        Start();
    }
    static CToolBar* Bar(uint32_t command) { return CToolBar::GetObjectPtr(ToolbarWindow(command)); }
    // Lists the control ids in child order, cut to 16 bits. Comparing two such lists shows a
    // control that is missing, added or moved, and repeated ids keep their places.
    static std::vector<uint16_t> Ids(const CToolBar* bar) {
        std::vector<uint16_t> out;
        for (plat::WindowId c : bar->Children())
            out.push_back(uint16_t(plat::windowLong(c, plat::GWL_ID)));
        return out;
    }
    // Floats a docked toolbar with its container at r (screen).
    static void Float(CToolBar* bar, const plat::Rect& r) {
        // The bar at the side is fetched before the docked flag is cleared and the toolbar gets
        // its new container, since that side must still be told to drop the toolbar afterwards. A
        // toolbar that has no side skips that step.
        CControlBar* side = bar->GetControlBar();
        bar->SetDocked(0);
        bar->Reparent(0, r);
        if (side) {
            side->RemoveToolBar(*bar);
            side->Update();
        }
        bar->Update();
    }
    // Moves a toolbar to the given side from wherever it is. A docked one is first floated at its
    // present screen place, so that its old side removes it before the new side inserts it;
    // otherwise two sides could hold the same toolbar.
    static void DockAt(CToolBar* bar, CControlBar::SNAP_SIDE where) {
        if (bar->IsDocked())
            Float(bar, plat::windowRect(bar->GetContainer()));
        CControlBar* side = CControlBar::GetControlBar(where);
        plat::Rect r;
        bar->GetRect(r, side->IsHorizontal() ? CToolBar::DOCKED_HORIZONTAL : CToolBar::DOCKED_VERTICAL);
        // Just the size for the side's direction matters here, so the rectangle is moved to the
        // origin: {12, 40, 52, 340} would become {0, 0, 40, 300}.
        r = {0, 0, r.width(), r.height()};
        bar->SetDocked(1);
        side->InsertToolBar(*bar, &r, 1);
    }
    fs::path dir;
    apptest::StartedApp started;
};

TEST_F(ToolbarLayouts, EveryToolbarIsSavedUnderItsNameAndComesBackWhereItWasLeft) {
    CToolBar* main = Bar(kMainToolbarCommand);
    CToolBar* status = Bar(kStatusToolbarCommand);
    CToolBar* toolbox = Bar(kToolboxCommand);
    ASSERT_TRUE(main && status && toolbox);
    ASSERT_EQ(main->IsDocked(), 1) << "the main toolbar starts along the top";
    const std::vector<uint16_t> mainIds = Ids(main), statusIds = Ids(status);
    Float(main, {300, 400, 300 + 500, 400 + 90});
    // The place is read back from the container instead of reusing the rectangle passed to Float,
    // so the later comparison is with where the window really ended up.
    const plat::Rect mainPlace = plat::windowRect(main->GetContainer());
    DockAt(status, CControlBar::SNAP_LEFT);
    DockAt(toolbox, CControlBar::SNAP_RIGHT);
    ASSERT_EQ(status->GetControlBar(), CControlBar::GetControlBar(CControlBar::SNAP_LEFT));

    SaveToolbarLayouts();
    const fs::path folder = GetAppFolderPath(9);
    for (const ToolbarRow& row : kToolbarRows) {
        // A row whose toolbar has no window in this run is skipped, as no file is expected for it.
        if (!ToolbarWindow(row.commandId))
            continue;
        const std::string name = ToolbarName(row.nameItem, 0);
        EXPECT_TRUE(fs::exists(folder / (name + ".set"))) << name;
    }

    Restart();
    // The three pointers are fetched anew because the old toolbars went away with the first run.
    main = Bar(kMainToolbarCommand);
    status = Bar(kStatusToolbarCommand);
    toolbox = Bar(kToolboxCommand);
    ASSERT_TRUE(main && status && toolbox);
    EXPECT_EQ(MainToolbar(), main->GetHandle()) << "the loaded toolbar is the main toolbar";
    EXPECT_EQ(main->IsDocked(), 0) << "floating as it was left";
    EXPECT_EQ(plat::windowRect(main->GetContainer()).left, mainPlace.left);
    EXPECT_EQ(plat::windowRect(main->GetContainer()).top, mainPlace.top);
    EXPECT_EQ(Ids(main), mainIds);
    EXPECT_EQ(status->IsDocked(), 1);
    EXPECT_EQ(status->GetControlBar(), CControlBar::GetControlBar(CControlBar::SNAP_LEFT));
    EXPECT_EQ(Ids(status), statusIds);
    EXPECT_EQ(toolbox->GetControlBar(), CControlBar::GetControlBar(CControlBar::SNAP_RIGHT));
    EXPECT_EQ(plat::prop(main->GetHandle(), kToolbarCommandProperty), intptr_t(kMainToolbarCommand));
    // The loaded toolbars' controls are the program's again: the status
    // field reads the zoom.
    bool zoomField = false;
    // The mask leaves the low 16 bits, so the control id alone is compared with 432.
    for (plat::WindowId c : status->Children())
        zoomField = zoomField || (plat::windowLong(c, plat::GWL_ID) & 0xFFFF) == 432;
    EXPECT_TRUE(zoomField);
}

// Start-up docks the toolbox at the left by default, so a saved floating state has to win over
// that docking. A floating toolbar reports no control bar, which is why null is expected after the
// Restart.
TEST_F(ToolbarLayouts, AToolboxSavedFloatingComesBackFloating) {
    CToolBar* toolbox = Bar(kToolboxCommand);
    ASSERT_NE(toolbox, nullptr);
    ASSERT_EQ(toolbox->IsDocked(), 1) << "the tool manager docks it at the left";
    Float(toolbox, {500, 300, 500 + 80, 300 + 400});
    const plat::Rect place = plat::windowRect(toolbox->GetContainer());
    SaveToolbarLayouts();
    Restart();
    toolbox = Bar(kToolboxCommand);
    ASSERT_NE(toolbox, nullptr);
    EXPECT_EQ(toolbox->IsDocked(), 0);
    EXPECT_EQ(toolbox->GetControlBar(), nullptr);
    EXPECT_EQ(plat::windowRect(toolbox->GetContainer()).left, place.left);
    EXPECT_EQ(plat::windowRect(toolbox->GetContainer()).top, place.top);
}

TEST_F(ToolbarLayouts, ResetPutsTheSavedControlsBack) {
    CToolBar* main = Bar(kMainToolbarCommand);
    ASSERT_NE(main, nullptr);
    const std::vector<uint16_t> ids = Ids(main);
    // With two or more controls, the toolbar still has one left after the first is taken out
    // below.
    ASSERT_GE(ids.size(), 2u);
    SaveToolbarLayouts();
    plat::WindowId first = main->Children().front();
    // The control is taken off the toolbar's own list before its window is destroyed, so the
    // toolbar does not keep an id of a dead window. The check that follows proves the list did
    // change; without it, a Reset that did nothing could pass.
    main->RemoveWindow(first, 1);
    plat::destroy(first);
    ASSERT_NE(Ids(main), ids);
    ResetToolbarLayouts();
    EXPECT_EQ(Ids(main), ids);
    EXPECT_EQ(main->IsDocked(), 1) << "the docking place stays";
}

TEST_F(ToolbarLayouts, ANamedSaveUsesItsRowsNameAndRefusesOthers) {
    const fs::path folder = GetAppFolderPath(9);
    const std::string f = folder.string() + "/";
    // Any file left from before is removed, so finding it after the call proves that this call
    // wrote it.
    fs::remove(folder / (ToolbarName(5, 0) + ".set"));
    SaveOrResetNamedToolbar(ToolbarWindow(kInfoToolbarCommand), f, false);
    EXPECT_TRUE(fs::exists(folder / (ToolbarName(5, 0) + ".set")));
    // No folder, no toolbar, a window that is no row's toolbar: nothing.
    const auto count = [&folder] {
        // Counts the folder's entries, so a refused save shows as an unchanged number.
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };
    const auto before = count();
    SaveOrResetNamedToolbar(ToolbarWindow(kInfoToolbarCommand), "", false);
    SaveOrResetNamedToolbar(0, f, false);
    SaveOrResetNamedToolbar(started.frame, f, false);
    EXPECT_EQ(count(), before);
}

TEST_F(ToolbarLayouts, TheEnvelopePresetListShowsThePresetsAndAChoiceBecomesCurrent) {
    const std::vector<plat::WindowId> lists = CToolBar::CtrlsWithId(kEnvelopePresetCombo);
    ASSERT_FALSE(lists.empty());
    // Two user presets and a built-in one (the separator entry between).
    for (const char* name : {"Arc", "Bulge"}) {
        auto preset = std::make_unique<EnvelopePreset>();
        preset->name = name;
        preset->points.resize(4);
        preset->right = 100 << 16;
        preset->bottom = 100 << 16;
        AddEnvelopePreset(std::move(preset));
    }
    // The list is filled again after the presets are added, so that its count and selection can be
    // compared with the preset store.
    FillPresetCombo();
    const plat::WindowId list = lists.front();
    EXPECT_EQ(plat::send(list, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), EnvelopePresetCount());
    EXPECT_EQ(plat::send(list, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0), CurrentEnvelopePresetIndex());
    // Choosing the first entry through the toolbar makes it current.
    plat::send(list, plat::Ev::Control, plat::CB_SETCURSEL, 0, 0);
    bool handled = false;
    plat::Event e;
    e.window = started.frame;
    e.kind = plat::Ev::Command;
    e.code = kEnvelopePresetCombo;
    // Setting the selection by message sends no notification, so the test builds the command a
    // user's choice would cause. The id goes in the low word and the notification in the high
    // word: 729 with 9 gives 9 * 65536 + 729 = 590553.
    e.wparam = plat::makeWparam(kEnvelopePresetCombo, plat::CBN_SELENDOK);
    e.lparam = intptr_t(list);
    HandleToolbarCommand(started.frame, e, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(CurrentEnvelopePresetIndex(), 0);
    EXPECT_TRUE(CurrentPresetIsUser());
}

// The preset list is an "EnvelopeCombo": the preset list fills its inner
// list box, opening the list shows the preview of the highlighted preset
// beside it, closing it hides the preview, and the inner box's choice
// reaches the toolbar's owner as the command of 729.
TEST_F(ToolbarLayouts, ThePresetListIsAnEnvelopeComboWithAPreview) {
    const std::vector<plat::WindowId> lists = CToolBar::CtrlsWithId(kEnvelopePresetCombo);
    ASSERT_FALSE(lists.empty());
    const plat::WindowId list = lists.front();
    EXPECT_EQ(plat::className(list), kEnvelopeComboClass);
    auto* control = dynamic_cast<CEnvelopeCombo*>(CustomControl::FromWindow(list));
    ASSERT_NE(control, nullptr);
    const plat::WindowId inner = control->GetComboBox();
    EXPECT_EQ(plat::windowLong(inner, plat::GWL_ID), intptr_t(kEnvelopeComboBoxId));
    for (const char* name : {"Arc", "Bulge"}) {
        auto preset = std::make_unique<EnvelopePreset>();
        preset->name = name;
        preset->points.resize(4);
        // The anchors are 16.16 fixed point, so 100 << 16 is 100 units. With the first point left
        // at its default, the four corners run round a square of side 100.
        preset->points[1].anchor = {100 << 16, 0};
        preset->points[2].anchor = {100 << 16, 100 << 16};
        preset->points[3].anchor = {0, 100 << 16};
        preset->right = 100 << 16;
        preset->bottom = 100 << 16;
        AddEnvelopePreset(std::move(preset));
    }
    FillPresetCombo();
    EXPECT_EQ(plat::send(inner, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), EnvelopePresetCount());
    // The selection is set on the outer control and read from the inner box, which shows that the
    // outer one passes list messages on.
    plat::send(list, plat::Ev::Control, plat::CB_SETCURSEL, 0, 0);
    EXPECT_EQ(plat::send(inner, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0), 0);
    // The inner box opens and closes its list.
    auto notify = [&](uint16_t code) {
        plat::send(list, plat::Ev::Command, kEnvelopeComboBoxId, plat::makeWparam(kEnvelopeComboBoxId, code),
                   intptr_t(inner));
    };
    notify(plat::CBN_DROPDOWN);
    const plat::WindowId preview = CEnvelopeCombo::PreviewWindow();
    ASSERT_NE(preview, 0u);
    EXPECT_TRUE(plat::isVisible(preview));
    // The preview may overlap the box's right edge by one pixel.
    EXPECT_GE(plat::windowRect(preview).left, plat::windowRect(inner).right - 1) << "beside the list";
    notify(plat::CBN_CLOSEUP);
    EXPECT_FALSE(plat::isVisible(preview));
    // A choice goes up as the command of 729 with notification 9.
    plat::send(list, plat::Ev::Control, plat::CB_SETCURSEL, 1, 0);
    notify(plat::CBN_SELENDOK);
    EXPECT_EQ(CurrentEnvelopePresetIndex(), 1);
    // The preview's outline: the square fills 5/6 of the area, centred.
    const std::vector<plat::Point> run = EnvelopePreviewPoints(*GetEnvelopePreset(0), 60, 60);
    ASSERT_EQ(run.size(), 13u);
    EXPECT_EQ(run[0].x, 5);
    EXPECT_EQ(run[0].y, 55);
    EXPECT_EQ(run[6].x, 54);
    EXPECT_EQ(run[6].y, 6);
}

// The Customize sheet's toolbar page, run as the user runs it: the layouts
// are kept as it opens, the toolbars customise while it shows, Reset
// returns to the opening layout, and OK ends customising and keeps the
// layouts.
TEST_F(ToolbarLayouts, TheToolbarPageKeepsTheLayoutsCustomisesAndResetsToThem) {
    CToolBar* main = Bar(kMainToolbarCommand);
    ASSERT_NE(main, nullptr);
    const std::vector<uint16_t> ids = Ids(main);
    const fs::path file = GetAppFolderPath(9) / (ToolbarName(1, 0) + ".set");
    // Removed so that the file seen in step 0 must come from the page's opening.
    fs::remove(file);
    bool keptAtOpening = false, customising = false, allEnabled = true, resetBack = false;
    int step = 0;
    {
        plat::testing::ExpectModalRuns driven;
        // RunCustomizeSheet does not return until the sheet closes, so this callback has to be set
        // up first and drives the sheet from within. It is called again while it returns false,
        // and `step` moves on only once the page exists and customising is on. Results go into
        // flags that are checked after the sheet has closed.
        plat::testing::repeatUntil([&]() {
            const CommandPaletteView v = CommandPaletteState();
            if (!v.page || !IsToolbarCustomizing())
                return false;
            switch (step++) {
            case 0:
                keptAtOpening = fs::exists(file);
                customising = main->IsCustomizing() == 1;
                for (plat::WindowId c : main->Children())
                    allEnabled = allEnabled && plat::isEnabled(c);
                return false;
            case 1: {
                // The user takes a control out; Reset brings the opening
                // layout back.
                plat::WindowId first = main->Children().front();
                main->RemoveWindow(first, 1);
                plat::destroy(first);
                plat::send(v.page, plat::Ev::Command, 1015, plat::makeWparam(1015, 0), 0);
                resetBack = Ids(main) == ids;
                // Removed a second time, so that its presence at the end of the test must come
                // from OK and not from the opening save.
                fs::remove(file);
                return false;
            }
            default:
                // OK is a button of the sheet, so its command 1 goes to the page's parent, while
                // Reset above goes to the page itself. Returning true ends the callback, and the
                // sheet's result is then 1.
                plat::send(plat::parent(v.page), plat::Ev::Command, 1, plat::makeWparam(1, 0), 0);
                return true;
            }
        });
        EXPECT_EQ(RunCustomizeSheet(554), 1);
    }
    EXPECT_TRUE(keptAtOpening) << "the layouts as the page opens";
    EXPECT_TRUE(customising);
    EXPECT_TRUE(allEnabled);
    EXPECT_TRUE(resetBack);
    EXPECT_FALSE(IsToolbarCustomizing());
    EXPECT_EQ(main->IsCustomizing(), 0);
    EXPECT_TRUE(fs::exists(file)) << "OK keeps the layouts";
}

}  // namespace
}  // namespace iw
