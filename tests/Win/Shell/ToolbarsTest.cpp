// The program's toolbars on Qt's offscreen platform: the nine toolbars made
// at start-up, their visibility by checks and preferences, commands and
// tooltips, the document fields typed into and chosen from, the states by
// document and tool, the plug-in buttons following the component registry,
// the Window-menu panel commands and the splash's timer callback.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Resources/CommandIcons.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Import.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Win/Panels/AlignPanel.h"
#include "Win/Panels/InspectorRules.h"
#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Object/MList.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Resources/LanguageStrings.h"
#include "Core/Object/UnitHandler.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MWindow.h"
#include "platform/sys.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/StatusText.h"
#include "Win/Framework/WindowPlacementPrefs.h"
#include "Win/Shell/AppServices.h"
#include "Win/Shell/DocFields.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/MainToolbar.h"
#include "Win/Shell/PluginButtons.h"
#include "Win/Shell/ServerLock.h"
#include "Win/Shell/SplashWindows.h"
#include "Win/Shell/ToolbarStates.h"
#include "Win/Shell/Toolbars.h"
#include "Win/View/GrafView.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tools/ToolMgr.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

// Starts a fresh application on scratch settings before each fixture test, drives it by commands,
// typed text, list choices and window events, and reads the results back from control text,
// enabled states, menu checks and preferences. The helpers reach a control in two steps, from a
// toolbar's command to its window and from there to the child with the wanted id. State lives in
// the fixture and also in process-wide objects such as the component registry. The teardown
// therefore empties the registry first, then closes the documents and the application, and removes
// the settings folder last. The pure conversion rules of the document fields are checked without
// an application.
class Toolbars : public ::testing::Test {
protected:
    // The platform is brought up once for the suite, while the application on top of it is started
    // anew for each test. A failed init is a fatal failure here, before any window is asked for.
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        // The scratch settings come before the start, so that the application begins with them and
        // a preference changed by one test is not carried into the next.
        dir = apptest::MakeScratchSettings("iw-toolbars");
        started = apptest::StartFreshApplication();
        aide = started.aide;
        frame = started.frame;
        app = started.app;
        plat::show(frame, plat::SW_SHOW);
        plat::setPos(frame, 0, {0, 0, 1400, 950}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        // The deferred frame and the start-up panels are shown by hand, in this order, because the
        // tests run no start-up loop of their own; several of them take a visible main toolbar,
        // toolbox and status toolbar as their starting point.
        aide->ShowDeferredFrame();
        aide->ShowStartupPanels();
    }
    void TearDown() override {
        // The callback is taken off before the registry is cleared. The other way round, clearing
        // would report a change to toolbar code while the test is being taken down.
        GetComponentRegistry().SetChangeCallback(nullptr);
        GetComponentRegistry().Clear();
        apptest::CloseAllDocuments(app);
        // Documents are closed before the application that owns their windows, and the settings
        // folder goes only after the application is closed.
        apptest::CloseApplication(started);
        apptest::RemoveScratchSettings(dir);
    }
    // Gives 0 both when the toolbar has no object and when no child has the id: a missing toolbar
    // is replaced by an empty list, so the loop simply does not run. Callers that go on to use the
    // control assert on 0 first.
    static plat::WindowId Control(uint32_t toolbarCommand, uint32_t id) {
        CToolBar* bar = CToolBar::GetObjectPtr(ToolbarWindow(toolbarCommand));
        for (plat::WindowId c : bar ? bar->Children() : std::vector<plat::WindowId>{})
            if (uint32_t(plat::windowLong(c, plat::GWL_ID) & 0xFFFF) == id)
                return c;
        return 0;
    }
    // Finds the edit inside a combo box by its class name, or gives 0 for a control without one.
    static plat::WindowId EditOf(plat::WindowId combo) {
        for (plat::WindowId c : plat::children(combo))
            if (plat::className(c) == "Edit")
                return c;
        return 0;
    }
    static std::string FieldText(uint32_t id) {
        const plat::WindowId combo = Control(kStatusToolbarCommand, id);
        const plat::WindowId edit = EditOf(combo);
        // A field that can be typed into shows its text in the inner edit; for one without an edit
        // the combo's own text is read instead.
        return plat::text(edit ? edit : combo);
    }
    // Types the text into the field's edit and ends it with the key.
    static void Type(uint32_t id, const std::string& text, uint32_t key = plat::VK_RETURN) {
        const plat::WindowId edit = EditOf(Control(kStatusToolbarCommand, id));
        // A fatal assertion returns from this helper only. The calling test goes on, so its later
        // expectations fail as well when the field is missing.
        ASSERT_NE(edit, 0u) << id;
        // The focus arrives while the edit still holds its old text, and only then is the text
        // replaced. The tests of Escape and of refused entries expect that old text back, so the
        // order has to stay.
        plat::send(edit, plat::Ev::SetFocus, 0, 0, 0);
        plat::setText(edit, text);
        // The key goes in both the code and the wparam of the event. Return ends the typing by
        // applying it, Escape by giving it up.
        plat::send(edit, plat::Ev::KeyDown, uint32_t(key), key, 0);
    }
    // Picks a list entry in two steps: the selection is set by message, then the notification of a
    // finished choice is built by hand and given straight to HandleDocFieldCommand. The frame's
    // own routing of commands is not exercised here. The index counts from 0.
    static void Choose(uint32_t id, int32_t index) {
        const plat::WindowId combo = Control(kStatusToolbarCommand, id);
        ASSERT_NE(combo, 0u) << id;
        plat::send(combo, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(index), 0);
        plat::Event e;
        e.window = combo;
        e.kind = plat::Ev::Command;
        e.code = id;
        // The low word carries the control id and the high word the notification, and the lparam
        // carries the combo itself, the usual layout of a control's command.
        e.wparam = plat::makeWparam(id, plat::CBN_SELENDOK);
        e.lparam = intptr_t(combo);
        HandleDocFieldCommand(combo, e);
    }
    // Runs the command and then asks for the current document, so the result may be null when no
    // document became current; tests that use the pointer assert on it.
    DocMan* NewDocument() {
        aide->NewDocument();
        return GetCurrentDocMan();
    }
    // Zoom is 16.16 fixed point: Fixed(2) << 16 is 200 %. A result of 0 means that no document
    // view is active.
    Fixed Zoom() const {
        GrafView* view = ActiveDocView();
        return view ? view->GetZoom() : 0;
    }
    // A floating toolbar of buttons with the ids, made under the frame.
    plat::WindowId ButtonBar(const std::vector<uint32_t>& ids) {
        // Counts the buttons made so far across the calls of the callback. With two ids, the first
        // two calls each make a button and return 1, and the third returns 0 and leaves the
        // control untouched. Counter and ids are captured by reference, so the callback must not
        // be called after this function has returned.
        size_t made = 0;
        return CToolBar::CreateDynamicToolBar(
            frame, "Extra", [&](void*, plat::WindowId bar, plat::WindowId* control) -> int32_t {
                if (made >= ids.size())
                    return 0;
                plat::CreateSpec s;
                s.cls = "BUTTON";
                s.style = plat::WS_CHILD | plat::WS_VISIBLE;
                s.parent = bar;
                s.id = ids[made];
                s.rect = {0, 0, 20, 20};
                *control = plat::create(s);
                ++made;
                return 1;
            },
            nullptr);
    }

    // Kept for the teardown, which removes the folder after the application has closed.
    fs::path dir;
    apptest::StartedApp started;
    // The three pointers and ids below are copies out of the started record, held for shorter test
    // code. The teardown closes the application through the record, not through them.
    IwAppAide* aide = nullptr;
    IwApp* app = nullptr;
    plat::WindowId frame = 0;
};

TEST_F(Toolbars, NineToolbarsAreMadeInOrderTitledMarkedAndListed) {
    const struct {
        uint32_t command;
        const char* title;
    } rows[] = {{554, "Main"},     {555, "Text"},       {333, "Toolbox"},         {649, "Status"},     {650, "Info"},
                {700, "Envelope"}, {816, "Controller"}, {690, "Xtra Operations"}, {691, "Xtra Tools"}};
    // Guards the loop below: it indexes both tables by the same i, so a toolbar added to the
    // program without a row here stops the test instead of reading past the end.
    ASSERT_EQ(std::size(rows), kToolbarCount);
    for (size_t i = 0; i < kToolbarCount; ++i) {
        EXPECT_EQ(kToolbarRows[i].commandId, rows[i].command) << i;
        const plat::WindowId w = ToolbarWindow(rows[i].command);
        ASSERT_NE(w, 0u) << rows[i].title;
        EXPECT_EQ(plat::text(w), rows[i].title);
        // The way back is checked too: a window marked with its toolbar's command must give that
        // command again.
        EXPECT_EQ(ToolbarCommandOf(w), rows[i].command) << rows[i].title;
        EXPECT_TRUE(IsAppDialog(w)) << rows[i].title << " is in the window list";
    }
    // The toolbox's container has no title; the main toolbar is the one the
    // status line writes into.
    CToolBar* toolbox = CToolBar::GetObjectPtr(ToolbarWindow(kToolboxCommand));
    EXPECT_EQ(plat::text(toolbox->GetContainer()), "");
    EXPECT_EQ(ToolbarWindow(kMainToolbarCommand), MainToolbar());
    // The main toolbar carries the fill and stroke wells.
    int wells = 0;
    for (plat::WindowId c : CToolBar::GetObjectPtr(MainToolbar())->Children())
        wells += plat::className(c) == "CORV_PopupColorWellWrapper";
    EXPECT_EQ(wells, 2);
    // A second call makes nothing new.
    const size_t count = CToolBar::Registry().size();
    CreateToolbars();
    EXPECT_EQ(CToolBar::Registry().size(), count);
}

TEST_F(Toolbars, NamesComeFromTheLanguageListsAndPluginToolbarsKeepTheFirst) {
    // Item counts from 1 in toolbar order, and mode picks the form of the name: item 1 is "Main"
    // in mode 0 and "Main Bar" in mode 1. Items 6 and 7 give the same plain name in modes 2 and 4,
    // and item 10, one past the nine toolbars, gives an empty name.
    const struct {
        int32_t item, mode;
        const char* name;
    } cases[] = {{1, 0, "Main"},       {1, 1, "Main Bar"},  {4, 3, "Status Bar"},     {6, 0, "Xtra Operations"},
                 {6, 2, "Xtra Operations"}, {7, 4, "Xtra Tools"}, {9, 1, "Controller Bar"}, {10, 0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ToolbarName(c.item, c.mode), c.name) << c.item << " in mode " << c.mode;
}

TEST_F(Toolbars, TheMonitorListensOnTheDefaultDocumentBoard) {
    ASSERT_NE(GetToolbarMonitor(), nullptr);
    // Compares identity, not content: the monitor must hang on the very board that the application
    // keeps under this key, or changes of the current document would not reach it.
    EXPECT_EQ(ToolbarMonitorBoard(), app->GetValue(AppKey("DefaultDocBB")));
    EXPECT_EQ(GetToolbarMonitor()->GetClassId(), 488);
    EXPECT_STREQ(GetToolbarMonitor()->GetClassName(), "TBarMonitor");
    // Comparing as vectors checks the order and the number of the keys along with their names.
    const std::vector<std::string> keys(std::begin(kToolbarMonitorKeys), std::end(kToolbarMonitorKeys));
    EXPECT_EQ(keys, (std::vector<std::string>{"CurrentPage", "Units", "DocMan", "CurrentDocMan", "TextAttrsCur",
                                             "ActiveTool", "SelectedTool", "CurrentSelection"}));
    // A new current document refills the page field and clears 657 and 654.
    SetToolbarStatusText("old");
    SetStatusText654("X: 1");
    NewDocument();
    EXPECT_EQ(plat::text(Control(kMainToolbarCommand, 657)), "");
    EXPECT_EQ(plat::text(Control(kMainToolbarCommand, 654)), "");
    // A new document has one page, hence one entry in the page list.
    EXPECT_EQ(plat::send(Control(kStatusToolbarCommand, kPageField), plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), 1);
}

TEST_F(Toolbars, AllToolbarsOffHidesEveryToolbarAndPrefsKeepEachCheck) {
    // The hiding below proves something only if a toolbar was visible to begin with.
    ASSERT_TRUE(plat::isVisible(ToolbarWindow(kStatusToolbarCommand)));
    SetPrefByName("ShowToolbars", "No");
    // Setting the preference alone is not relied on to move any window; this call brings the
    // checks and the toolbars in line with it.
    SyncToolbarMenuChecks();
    for (const ToolbarRow& row : kToolbarRows)
        EXPECT_FALSE(plat::isVisible(ToolbarWindow(row.commandId))) << row.pref;
    // Saving writes each toolbar's own check and not its momentary visibility. The windows are all
    // hidden at this point, yet the main, status and toolbox preferences stay on and the text
    // toolbar's stays off.
    SaveToolbarPrefs();
    EXPECT_TRUE(GetPrefBool("ShowMainToolbar"));
    EXPECT_TRUE(GetPrefBool("ShowStatusToolBar"));
    EXPECT_TRUE(GetPrefBool("ToolMgrVis"));
    EXPECT_FALSE(GetPrefBool("ShowTextToolbar"));
    EXPECT_FALSE(GetPrefBool("ShowToolbars"));
    // A toolbar command brings the toolbars back by their checks, with 568.
    aide->ObeyCommand(kTextToolbarCommand, nullptr, false, 0);
    EXPECT_EQ(GetMenuItemState(kAllToolbarsCommand), 1);
    EXPECT_TRUE(plat::isVisible(ToolbarWindow(kTextToolbarCommand)));
    EXPECT_TRUE(plat::isVisible(ToolbarWindow(kStatusToolbarCommand)));
    EXPECT_FALSE(plat::isVisible(ToolbarWindow(kInfoToolbarCommand)));
}

TEST_F(Toolbars, ViewToolbarsCommandsToggleEachToolbarAndItsCheck) {
    const struct {
        uint32_t command;
        bool shownFirst;
    } cases[] = {{554, true}, {555, false}, {333, true}, {649, true}, {650, false}, {700, false}, {816, false},
                 {690, false}, {691, false}};
    // Each toolbar is toggled twice and so ends as it began. The rows stay independent of each
    // other, and the command for all toolbars below starts from the original checks.
    for (const auto& c : cases) {
        const plat::WindowId w = ToolbarWindow(c.command);
        // Window and menu item are checked side by side at each step, since the two must not drift
        // apart: a visible toolbar goes with state 1, a hidden one with 0.
        EXPECT_EQ(plat::isVisible(w), c.shownFirst) << c.command;
        EXPECT_EQ(GetMenuItemState(int32_t(c.command)), c.shownFirst ? 1 : 0) << c.command;
        aide->ObeyCommand(int32_t(c.command), nullptr, false, 0);
        EXPECT_EQ(plat::isVisible(w), !c.shownFirst) << c.command;
        EXPECT_EQ(GetMenuItemState(int32_t(c.command)), c.shownFirst ? 0 : 1) << c.command;
        aide->ObeyCommand(int32_t(c.command), nullptr, false, 0);
        EXPECT_EQ(plat::isVisible(w), c.shownFirst) << c.command;
    }
    // 568 hides all, then shows them by their checks.
    aide->ObeyCommand(kAllToolbarsCommand, nullptr, false, 0);
    // The first call hides the main toolbar although its own check is on. The second shows it
    // again and leaves the unticked text toolbar hidden, so the single checks survive the round
    // trip.
    EXPECT_FALSE(plat::isVisible(ToolbarWindow(kMainToolbarCommand)));
    aide->ObeyCommand(kAllToolbarsCommand, nullptr, false, 0);
    EXPECT_TRUE(plat::isVisible(ToolbarWindow(kMainToolbarCommand)));
    EXPECT_FALSE(plat::isVisible(ToolbarWindow(kTextToolbarCommand)));
    // Command 0 belongs to none of the toolbars, and the result 0 reports that nothing was
    // toggled.
    EXPECT_EQ(ToggleToolbar(0), 0);
}

TEST_F(Toolbars, ControlsOfOneIdInTwoToolbarsAreEnabledCheckedAndFilledTogether) {
    // 654 lies in the main and the information toolbars; a second status
    // toolbar has its own 432.
    const plat::WindowId a = Control(kMainToolbarCommand, 654), b = Control(kInfoToolbarCommand, 654);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // The call names an id and no toolbar, so it has to reach the control in both of them.
    CToolBar::EnableCtrl(654, 0);
    EXPECT_FALSE(plat::isEnabled(a));
    EXPECT_FALSE(plat::isEnabled(b));
    CToolBar::EnableCtrl(654, 1);
    EXPECT_TRUE(plat::isEnabled(a) && plat::isEnabled(b));
    CheckToolbarCtrl(654, true);
    // The checked state of a control is read from its user data, where 1 means checked.
    EXPECT_EQ(plat::windowLong(a, plat::GWL_USERDATA), 1);
    EXPECT_EQ(plat::windowLong(b, plat::GWL_USERDATA), 1);
    // Makes a second toolbar with its own magnification field, so that filling by id has two
    // controls to reach.
    CToolBar* copy =
        CToolBar::GetObjectPtr(CToolBar::CreateToolBar(GetLanguageModule(), frame, plat::ResId(2349u)));
    ASSERT_NE(copy, nullptr);
    FillToolbarCombo(kMagnificationField, kMagnificationList);
    // The count goes in as the room in the array and comes out as the number of controls found. It
    // must be set again before another call, because the call overwrites it.
    uint32_t n = 8;
    plat::WindowId found[8];
    ASSERT_EQ(CToolBar::GetCtrlsWithId(kMagnificationField, found, &n), 1);
    ASSERT_EQ(n, 2u);
    // Both combos hold the full list, which shows that the filling did not stop at the first
    // control with the id.
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(plat::send(found[i], plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), kMagnificationEntries) << i;
}

TEST_F(Toolbars, AButtonsCommandReachesTheFrameAsAMenuCommand) {
    EXPECT_EQ(OpenDocuments().size(), 0u);
    const plat::WindowId newButton = Control(kMainToolbarCommand, 293);
    ASSERT_NE(newButton, 0u);
    // A high word of 0 is the notification of a click, and only that one becomes the menu command.
    // The second event differs from it just in the 5, and the number of documents stays at 1.
    plat::send(frame, plat::Ev::Command, 293, plat::makeWparam(293, 0), intptr_t(newButton));
    EXPECT_EQ(OpenDocuments().size(), 1u);
    // Another notification of a button is no command.
    plat::send(frame, plat::Ev::Command, 293, plat::makeWparam(293, 5), intptr_t(newButton));
    EXPECT_EQ(OpenDocuments().size(), 1u);
}

TEST_F(Toolbars, TooltipsFollowThePreferenceAndTheCommandsLastName) {
    CComponent plug;
    plug.itemIid = kIID_IPexIwButtonItem;
    // Longer than a tooltip may be: of the 200 letters the first 120 are expected back.
    plug.name = std::string(200, 'p');
    const int32_t plugId = GetComponentRegistry().Add(plug)->commandId;
    // Makes controls for two ids, the plug-in's and 682, so that a tooltip can be asked for each
    // without depending on what the other toolbars carry.
    ASSERT_NE(ButtonBar({uint32_t(plugId), 682}), 0u);
    uint32_t n = 4;
    plat::WindowId buttons[4];
    CToolBar::GetCtrlsWithId(uint16_t(plugId), buttons, &n);
    ASSERT_GE(n, 1u);
    // Set again because the call above has replaced the room in the array by the number found.
    n = 4;
    plat::WindowId layer[4];
    CToolBar::GetCtrlsWithId(682, layer, &n);
    ASSERT_EQ(n, 1u);
    // A null tip stands for the shortened plug-in name, which the loop builds as 120 letters. The
    // two status texts 657 and 655 are no buttons and give an empty tooltip.
    const struct {
        plat::WindowId control;
        const char* tip;
    } cases[] = {{Control(kMainToolbarCommand, 293), "New"},
                 {Control(kMainToolbarCommand, 301), "Print"},
                 {Control(kMainToolbarCommand, 657), ""},
                 {Control(kStatusToolbarCommand, 655), ""},
                 {layer[0], "Select on the active layer only"},
                 {buttons[0], nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(ToolbarTooltipText(c.control), c.tip ? std::string(c.tip) : std::string(120, 'p'));
    // The toolbox command's last name, once relabelled.
    EXPECT_EQ(TooltipOfCommandString(MenuItemPath(333)), "Toolbox");
    // The tooltip is what follows the last backslash of a menu path. A string with no backslash
    // gives nothing, even if it is a name such as "Toolbox", and so does one that ends in a
    // backslash.
    const struct {
        const char* command;
        const char* tip;
    } strings[] = {{"\\View\\Toolbars\\Toolbox", "Toolbox"}, {"Toolbox", ""}, {"", ""}, {"\\Edit\\", ""},
                   {"a\\b\\c", "c"}};
    for (const auto& c : strings)
        EXPECT_EQ(TooltipOfCommandString(c.command), c.tip) << c.command;
    // None at all while tooltips are off.
    SetPrefByName("ShowToolTips", "No");
    for (const auto& c : cases)
        EXPECT_EQ(ToolbarTooltipText(c.control), "");
    // The request record gets the text.
    SetPrefByName("ShowToolTips", "Yes");
    plat::TtDispInfo info;
    // The request names the control by its window id in the second field of the header, and the
    // text comes back in the same record. The event carries the record's address, so the record
    // has to live until the handler returns.
    info.hdr = {0, uintptr_t(Control(kMainToolbarCommand, 301)), kTooltipTextRequest};
    bool handled = false;
    plat::Event e;
    e.kind = plat::Ev::Notify;
    e.lparam = reinterpret_cast<intptr_t>(&info);
    HandleToolbarCommand(frame, e, &handled);
    EXPECT_TRUE(handled);
    EXPECT_STREQ(info.text, "Print");
}

TEST_F(Toolbars, ToolHelpTopicsByKindAndPenPreferences) {
    // Kinds 0 to 6 map to 200 plus the kind, and from 7 on to 202 plus the kind, because 207 and
    // 208 are taken by the two pen variants of kind 6: kind 15 gives 217. Kinds outside the range,
    // -1 and 100 here, share topic 218 with kind 16.
    const struct {
        int32_t kind;
        const char* calligraphic;
        const char* variable;
        int32_t topic;
    } cases[] = {{0, "No", "No", 200},  {5, "No", "No", 205},   {6, "Yes", "Yes", 207}, {6, "No", "Yes", 208},
                 {6, "No", "No", 206},  {7, "Yes", "No", 209},  {15, "No", "No", 217},  {16, "No", "No", 218},
                 {-1, "No", "No", 218}, {100, "No", "No", 218}};
    std::vector<int32_t> shown;
    // The hook's lambda captures nothing, so it reaches the local vector through a static pointer.
    // The pointer is set on each run before the hooks are installed.
    static std::vector<int32_t>* sink = nullptr;
    sink = &shown;
    ToolHelpHooks hooks;
    hooks.isActive = [] { return true; };
    hooks.showTopic = [](int32_t topic) { sink->push_back(topic); };
    SetToolHelpHooks(hooks);
    for (const auto& c : cases) {
        SetPrefByName("IWToolCalligraphic", c.calligraphic);
        SetPrefByName("IWToolVariableWidth", c.variable);
        // For kind 6 the calligraphic preference wins over the variable width: both on gives 207,
        // the width alone 208, neither 206. Kind 7 gives 209 with the calligraphic pen on, so the
        // preferences count for kind 6 only.
        EXPECT_EQ(ToolHelpTopic(c.kind), c.topic) << c.kind;
        shown.clear();
        ShowToolHelp(c.kind);
        EXPECT_EQ(shown, std::vector<int32_t>{c.topic}) << c.kind;
    }
    // Without active context help nothing is shown.
    hooks.isActive = [] { return false; };
    SetToolHelpHooks(hooks);
    shown.clear();
    ShowToolHelp(3);
    EXPECT_TRUE(shown.empty());
    // The hooks are taken off before the vector goes out of scope; a later help request would
    // otherwise write through the static pointer into a dead object.
    SetToolHelpHooks({});
}

// Needs no application, only the conversion functions, so it is a plain test outside the fixture.
TEST(DocFieldRules, TypedMagnificationsModesUnitsAndPages) {
    // An x after the number makes it a factor: "1.5X" is 150 %. A bare number or one with a
    // percent sign is taken as it stands, and -1 means that no number was read. The parser does
    // not judge the range, so 5 and 25601 come through here and are refused by the field itself.
    const struct {
        const char* text;
        double percent;
    } typed[] = {{"2x", 200}, {"5", 5}, {"25600", 25600}, {"25601", 25601}, {"150%", 150}, {"1.5X", 150},
                 {"", -1},    {"abc", -1}, {" 12.5", 12.5}, {"x2", 200 * 0 - 1}};
    for (const auto& c : typed)
        EXPECT_DOUBLE_EQ(TypedMagnificationPercent(c.text), c.percent) << '"' << c.text << '"';
    // Percent is shown up to a zoom of exactly 64, and a factor above it: one unit of 1/65536 more
    // turns "6400%" into "64x". The text is rounded: 3932 / 65536 is 5.9998 % and shows as "6%".
    const struct {
        Fixed zoom;
        const char* text;
    } shown[] = {{Fixed(64) << 16, "6400%"}, {Fixed(100) << 16, "100x"}, {Fixed(1) << 16, "100%"},
                 {(Fixed(64) << 16) + 1, "64x"}, {Fixed(1) << 15, "50%"}, {Fixed(3932), "6%"}};
    for (const auto& c : shown)
        EXPECT_EQ(MagnificationText(c.zoom), c.text) << c.zoom;
    const int32_t modes[] = {kDrawPreview, kDrawFastPreview, kDrawKeyline, kDrawFastKeyline, kDrawWeb};
    // The table is checked in both directions, so that choosing an entry and showing a mode agree.
    // Entry 5 and mode 3 lie outside it and give -1.
    for (int32_t entry = 0; entry < 5; ++entry) {
        EXPECT_EQ(DisplayModeOfEntry(entry), modes[entry]) << entry;
        EXPECT_EQ(EntryOfDisplayMode(modes[entry]), entry) << entry;
    }
    EXPECT_EQ(DisplayModeOfEntry(5), -1);
    EXPECT_EQ(EntryOfDisplayMode(3), -1);
    // The order of the units when the second argument is 1: entry 0 is unit 4, entry 2 is unit 0,
    // and from entry 6 on the two orders agree. With 0 the entry is the unit code itself.
    const int32_t japanese[] = {4, 5, 0, 1, 2, 3, 6, 7};
    for (int32_t entry = 0; entry < 8; ++entry) {
        EXPECT_EQ(UnitCodeOfEntry(entry, 0), entry);
        EXPECT_EQ(UnitCodeOfEntry(entry, 1), japanese[entry]);
        EXPECT_EQ(EntryOfUnitCode(japanese[entry], 1), entry);
    }
    EXPECT_EQ(UnitCodeOfEntry(8, 0), -1);
    // Pages are typed from 1 and indexed from 0, so "12" is index 11. The largest 32-bit number
    // still passes as 2147483646; one more would overflow and gives -1, as do zero, negative
    // numbers and text without a number.
    const struct {
        const char* text;
        int32_t index;
    } pages[] = {{"1", 0}, {"12", 11}, {"0", -1}, {"", -1}, {"abc", -1}, {"-3", -1},
                 {"2147483647", 2147483646}, {"2147483648", -1}, {"99999999999999999999", -1}};
    for (const auto& c : pages)
        EXPECT_EQ(TypedPageIndex(c.text), c.index) << '"' << c.text << '"';
}

TEST_F(Toolbars, TheMagnificationFieldTakesTypedZoomsAndRefusesOthers) {
    ASSERT_NE(NewDocument(), nullptr);
    ASSERT_NE(ActiveDocView(), nullptr);
    Type(kMagnificationField, "2x");
    EXPECT_EQ(Zoom(), Fixed(2) << 16);
    EXPECT_EQ(FieldText(kMagnificationField), "200%");
    // Read as 5 %, which the field does not accept: the zoom stays at 2 and the text goes back to
    // that of the zoom in force.
    Type(kMagnificationField, "5");
    EXPECT_EQ(Zoom(), Fixed(2) << 16);
    EXPECT_EQ(FieldText(kMagnificationField), "200%") << "the old text returns";
    Type(kMagnificationField, "25601");
    EXPECT_EQ(FieldText(kMagnificationField), "200%");
    Type(kMagnificationField, "25600");
    // Compared with the text of the view's own zoom and not with a fixed string, so the field has
    // to show what the view really took.
    EXPECT_EQ(FieldText(kMagnificationField), MagnificationText(Zoom()));
    // An entry of the list runs its command: 100% is the 100 % command.
    Type(kMagnificationField, "100%");
    EXPECT_EQ(Zoom(), Fixed(1) << 16);
    EXPECT_EQ(FieldText(kMagnificationField), "100%");
    // Escape puts the text back.
    Type(kMagnificationField, "300", plat::VK_ESCAPE);
    EXPECT_EQ(FieldText(kMagnificationField), "100%");
    EXPECT_EQ(Zoom(), Fixed(1) << 16);
    // Choosing the 400% entry.
    Choose(kMagnificationField, 9);
    EXPECT_EQ(Zoom(), Fixed(4) << 16);
}

TEST_F(Toolbars, ThePageFieldRestoresTheNumberForNoPage) {
    ASSERT_NE(NewDocument(), nullptr);
    EXPECT_EQ(FieldText(kPageField), "1");
    // "2" is a proper number, but the new document has one page, so it is refused like the rest.
    // The long number overflows, and the empty text must not leave the field blank.
    for (const char* text : {"0", "abc", "2", "99999999999", ""}) {
        Type(kPageField, text);
        EXPECT_EQ(FieldText(kPageField), "1") << text;
    }
    // Typing the page already shown is accepted and leaves the field as it is.
    Type(kPageField, "1");
    EXPECT_EQ(FieldText(kPageField), "1");
    // One page: the page buttons rest.
    EXPECT_FALSE(plat::isEnabled(Control(kStatusToolbarCommand, kPreviousPageButton)));
    EXPECT_FALSE(plat::isEnabled(Control(kStatusToolbarCommand, kNextPageButton)));
}

TEST_F(Toolbars, ViewModeEntriesSetTheModeAndTheChecks) {
    ASSERT_NE(NewDocument(), nullptr);
    // The five modes are shown by three menu items: 577 for fast, 311 for keyline and 702 for web.
    // Fast keyline ticks two of them. The rows run on one view, so the step from entry 3 to entry
    // 4 also proves that both ticks are taken off again.
    const struct {
        int32_t entry, mode;
        int32_t fast, keyline, web;
    } cases[] = {{0, kDrawPreview, 0, 0, 0},
                 {1, kDrawFastPreview, 1, 0, 0},
                 {2, kDrawKeyline, 0, 1, 0},
                 {3, kDrawFastKeyline, 1, 1, 0},
                 {4, kDrawWeb, 0, 0, 1}};
    for (const auto& c : cases) {
        Choose(kViewModeField, c.entry);
        EXPECT_EQ(ActiveDocView()->ComputeDrawMode(), c.mode) << c.entry;
        EXPECT_EQ(GetMenuItemState(577), c.fast) << c.entry;
        EXPECT_EQ(GetMenuItemState(311), c.keyline) << c.entry;
        EXPECT_EQ(GetMenuItemState(702), c.web) << c.entry;
        // The field must still show the chosen entry after the view has changed its mode; a
        // refresh that picked another entry would be seen here.
        EXPECT_EQ(plat::send(Control(kStatusToolbarCommand, kViewModeField), plat::Ev::Control, plat::CB_GETCURSEL, 0,
                             0),
                  c.entry);
    }
}

TEST_F(Toolbars, TheUnitsFieldSetsTheDocumentsUnits) {
    DocMan* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    // Entry and unit code are the same number in this order of the list, so the entry can be
    // compared directly. Going from 4 to 2, 0 and 7 makes each choice a real change.
    for (int32_t entry : {4, 2, 0, 7}) {
        Choose(kUnitsField, entry);
        // Fetched again after each choice, so the check does not depend on whether the document
        // changes its unit object or puts another in its place.
        auto* units = ObjectCast<UnitHandler>(doc->GetValue("Units"));
        ASSERT_NE(units, nullptr);
        EXPECT_EQ(units->GetUnits(), entry);
    }
}

TEST_F(Toolbars, OneStatusTextSetTwiceUpdatesOnceAndLineBreaksBecomeBlanks) {
    // Only the differences of the counter count, since the start-up may have updated the status
    // text already.
    const int32_t before = StatusTextUpdateCount();
    SetToolbarStatusText("Click to place\r\nthe text");
    const int32_t once = StatusTextUpdateCount();
    EXPECT_GT(once, before);
    SetToolbarStatusText("Click to place\r\nthe text");
    EXPECT_EQ(StatusTextUpdateCount(), once);
    // Carriage return and line feed become one blank each, which leaves two blanks between the
    // words.
    EXPECT_EQ(plat::text(Control(kMainToolbarCommand, 657)), "Click to place  the text");
    SetStatusText655("Placed: a.tif");
    EXPECT_EQ(plat::text(Control(kStatusToolbarCommand, 655)), "Placed: a.tif");
    // A null text changes nothing: the control keeps what it showed.
    SetStatusText655(nullptr);
    EXPECT_EQ(plat::text(Control(kStatusToolbarCommand, 655)), "Placed: a.tif");
}

TEST_F(Toolbars, StatesFollowTheDocument) {
    // Gives these ids controls on a toolbar of their own, so that their states can be read
    // whatever the built toolbars carry.
    const plat::WindowId extra = ButtonBar({334, 482, 483, 488, 489, 586, 589, 656, 621, 639, 640});
    ASSERT_NE(extra, 0u);
    CComponent shadow;
    shadow.classId = {0xCB38BAA0, 0xB7E9, 0x11D0, {0xAF, 0xF4, 0x00, 0xC0, 0x4F, 0xD7, 0x45, 0x3D}};
    shadow.itemIid = kIID_IPexIwButtonItem;
    shadow.name = "Shadow";
    GetComponentRegistry().Add(shadow);
    // Shows the operations toolbar, which is off at the start, before the plug-in's button is
    // looked up by its class.
    aide->ObeyCommand(kPluginOperationsToolbarCommand, nullptr, false, 0);
    ASSERT_EQ(PluginButtonsOfClass(shadow.classId).size(), 1u);
    // Called by hand once, for the state without a document. After the new document below no such
    // call is made, so the states there must follow from the document's arrival.
    UpdateToolbarStates();
    // True only if at least one control has the id and all of those found are enabled. An id
    // without a control counts as not enabled, so the true results also prove that the control
    // exists.
    auto enabled = [](uint16_t id) {
        uint32_t n = 8;
        plat::WindowId found[8];
        CToolBar::GetCtrlsWithId(id, found, &n);
        bool all = n > 0;
        for (uint32_t i = 0; i < n; ++i)
            all = all && plat::isEnabled(found[i]);
        return all;
    };
    for (uint16_t id : {334, 482, 483, 488, 489, 586, 589})
        EXPECT_TRUE(enabled(id)) << id << " always";
    // The casts give the list one element type, that of the field constant; without them the
    // braced list would mix types and not compile.
    for (uint16_t id : {uint16_t(621), uint16_t(627), uint16_t(639), uint16_t(656), kMagnificationField})
        EXPECT_FALSE(enabled(id)) << id << " without a document";
    EXPECT_FALSE(plat::isEnabled(PluginButtonsOfClass(shadow.classId).front()));
    NewDocument();
    for (uint16_t id : {uint16_t(621), uint16_t(627), uint16_t(639), uint16_t(640), kMagnificationField, uint16_t(334)})
        EXPECT_TRUE(enabled(id)) << id << " with a document";
    // A document enables the other ids here, while 656 stays off with or without one.
    EXPECT_FALSE(enabled(656)) << "the busy indicator is never enabled";
    EXPECT_TRUE(plat::isEnabled(PluginButtonsOfClass(shadow.classId).front()));
}

TEST_F(Toolbars, PluginButtonsFollowTheRegistry) {
    aide->ObeyCommand(kPluginOperationsToolbarCommand, nullptr, false, 0);
    CToolBar* ops = CToolBar::GetObjectPtr(ToolbarWindow(kPluginOperationsToolbarCommand));
    ASSERT_NE(ops, nullptr);
    const PexGuid mirror{0xA3A381B2, 0xBBD3, 0x11D0, {0xB9, 0xCF, 0x00, 0x05, 0x02, 0xE8, 0xB8, 0x6F}};
    // Static because the click function captures nothing. It outlives a run of the test and is
    // emptied first.
    static std::vector<int32_t> clicks;
    clicks.clear();
    CComponent a;
    a.classId = mirror;
    a.itemIid = kIID_IPexIwButtonItem;
    a.name = "Mirror";
    a.click = [](int32_t arg) { clicks.push_back(arg); };
    a.icon = plat::Bitmap::create(16, 16, 32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            a.icon.setPixelValue(x, y, 0x0000FFu);
    // Copied from the first, so both share class, icon and click function and differ by name. One
    // class with two buttons is what the checks below need.
    CComponent b = a;
    b.name = "Mirror Twice";
    // The returned pointers are read after further components are added, so the registry has to
    // keep the addresses of its entries.
    CComponent* first = GetComponentRegistry().Add(a);
    CComponent* second = GetComponentRegistry().Add(b);
    // After the components the started system gave (the path operations'
    // buttons), in order.
    EXPECT_GE(first->commandId, kFirstPluginButtonId);
    EXPECT_EQ(second->commandId, first->commandId + 1);
    // The toolbar was open before the components came, and no refresh is called here: the
    // additions alone must bring the buttons.
    EXPECT_EQ(ops->HasCtrl(uint32_t(first->commandId)), 1);
    EXPECT_EQ(ops->HasCtrl(uint32_t(second->commandId)), 1);
    // One class, one entry with both buttons: disabling reaches both.
    const std::vector<plat::WindowId> both = PluginButtonsOfClass(mirror);
    ASSERT_EQ(both.size(), 2u);
    EnablePluginButtons(mirror, false);
    EXPECT_FALSE(plat::isEnabled(both[0]) || plat::isEnabled(both[1]));
    EnablePluginButtons(mirror, true);
    // Ctrl held runs the item with 1, else 0; the item is noted.
    RunPluginButtonWith(both[0], true);
    RunPluginButtonWith(both[0], false);
    EXPECT_EQ(clicks, (std::vector<int32_t>{1, 0}));
    // The number noted is the command id of the first component, so both[0] is that component's
    // button and the list by class keeps the order of adding.
    EXPECT_EQ(LastPluginItem(), first->commandId);
    // Unmarked: its button goes at the next change; marked: it comes back.
    GetComponentRegistry().SetInToolbar("Mirror", false);
    EXPECT_EQ(ops->HasCtrl(uint32_t(first->commandId)), 0);
    EXPECT_EQ(ops->HasCtrl(uint32_t(second->commandId)), 1);
    EXPECT_EQ(PluginButtonsOfClass(mirror).size(), 1u);
    GetComponentRegistry().SetInToolbar("Mirror", true);
    EXPECT_EQ(ops->HasCtrl(uint32_t(first->commandId)), 1);
    EXPECT_EQ(PluginButtonsOfClass(mirror).size(), 2u);
    // A button of an id without a component does nothing.
    clicks.clear();
    // A button whose id no component has; running it must find nothing to run.
    const plat::WindowId stray = ButtonBar({10999});
    ASSERT_NE(stray, 0u);
    RunPluginButtonWith(CToolBar::GetObjectPtr(stray)->Children().front(), true);
    EXPECT_TRUE(clicks.empty());
    // The image: transparent, the icon from (4, 5).
    const plat::Bitmap image = PluginButtonImage(a.icon, 24, 24);
    EXPECT_EQ(image.pixelValue(3, 5), 0u);
    EXPECT_EQ(image.pixelValue(4, 4), 0u);
    EXPECT_EQ(image.pixelValue(4, 5), 0x0000FFu);
    EXPECT_EQ(image.pixelValue(19, 20), 0x0000FFu);
    EXPECT_EQ(image.pixelValue(20, 20), 0u);
    // The icon's alpha comes along: a clear pixel stays clear, an opaque one
    // opaque.
    plat::Bitmap clear = plat::Bitmap::create(2, 1, 32);
    clear.row(0)[3] = 0xFF;
    clear.row(0)[2] = 0x80;
    clear.row(0)[7] = 0x00;
    const plat::Bitmap withAlpha = PluginButtonImage(clear, 8, 8);
    // Row 5, pixel 4 is where the icon's first pixel lands: byte 4 * 4 + 3 is its alpha, and the
    // clear second pixel follows at 5 * 4 + 3.
    EXPECT_EQ(withAlpha.row(5)[4 * 4 + 3], 0xFF);
    EXPECT_EQ(withAlpha.row(5)[4 * 4 + 2], 0x80);
    EXPECT_EQ(withAlpha.row(5)[5 * 4 + 3], 0x00);
    EXPECT_EQ(withAlpha.row(0)[3], 0x00) << "clear around the icon";
}

// A button without an icon shows its name: its cell is as wide as the name,
// and no two buttons of the toolbar overlap, whether the toolbar is built
// with the buttons or they come later; a button with an icon keeps the
// square cell.
TEST_F(Toolbars, PluginButtonsWithoutIconsAreAsWideAsTheirNamesAndDoNotOverlap) {
    // Opened before the components are added, so its buttons come one at a time, whereas the
    // toolbar made further down is built with all of them present.
    aide->ObeyCommand(kPluginOperationsToolbarCommand, nullptr, false, 0);
    CToolBar* ops = CToolBar::GetObjectPtr(ToolbarWindow(kPluginOperationsToolbarCommand));
    ASSERT_NE(ops, nullptr);
    CComponent labelled;
    labelled.itemIid = kIID_IPexIwButtonItem;
    labelled.name = "Sample Operation";
    CComponent shortName = labelled;
    shortName.name = "Op";
    CComponent iconed = labelled;
    iconed.name = "Iconed Operation";
    iconed.icon = plat::Bitmap::create(16, 16, 32);
    // Kept in the order of the expected widths below, which the loop reads by the same index.
    std::vector<CComponent*> added;
    for (const CComponent* c : {&labelled, &shortName, &iconed})
        added.push_back(GetComponentRegistry().Add(*c));
    // Measured in the toolbar's control font, as the cells are.
    auto dc = plat::DC::screenInfo();
    ASSERT_NE(dc, nullptr);
    // The font has to be chosen before the texts are measured, or the widths would be those of
    // another font. A toolbar without a font of its own falls back to the default interface font.
    dc->setFont(ops->GetControlFont().empty() ? plat::stockFont(plat::DEFAULT_GUI_FONT) : ops->GetControlFont());
    const int32_t cell = CToolBar::ToolbarWidth();
    // A cell is never narrower than the toolbar's standard width: a short name keeps the square, a
    // longer one gets its text width plus the label margin. The component with an icon gets the
    // square although its name is long.
    const int32_t expected[] = {std::max(cell, dc->textExtent("Sample Operation").cx + kTBLabelMargin),
                                std::max(cell, dc->textExtent("Op").cx + kTBLabelMargin), cell};
    // Makes sure that the long name really needs more than a square cell; otherwise the widths
    // could agree without any widening.
    ASSERT_GT(expected[0], cell);
    const plat::WindowId built = CreatePluginToolbar("Operations Again", kPluginOperationsToolbarCommand,
                                                     kIID_IPexIwButtonItem);
    ASSERT_NE(built, 0u);
    for (CToolBar* bar : {ops, CToolBar::GetObjectPtr(built)}) {
        ASSERT_NE(bar, nullptr);
        const std::vector<plat::WindowId> children = bar->Children();
        for (size_t i = 0; i < added.size(); ++i) {
            plat::WindowId button = 0;
            for (plat::WindowId w : children)
                if ((plat::windowLong(w, plat::GWL_ID) & 0xFFFF) == added[i]->commandId)
                    button = w;
            ASSERT_NE(button, 0u) << added[i]->name;
            EXPECT_EQ(plat::windowRect(button).width(), expected[i]) << added[i]->name;
        }
        for (size_t i = 0; i < children.size(); ++i)
            for (size_t j = i + 1; j < children.size(); ++j) {
                const plat::Rect a = plat::windowRect(children[i]), b = plat::windowRect(children[j]);
                // Two rectangles are apart when one ends at or before the start of the other on
                // either axis. Touching edges count as apart: a button ending at 20 and the next
                // starting at 20 do not overlap.
                const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
                EXPECT_TRUE(apart) << plat::text(children[i]) << " over " << plat::text(children[j]);
            }
    }
    // This toolbar was made by the test, not by the start-up, so the test destroys it itself.
    plat::destroy(built);
}

TEST_F(Toolbars, APluginToolBecomingActiveChecksItsButton) {
    aide->ObeyCommand(kPluginToolsToolbarCommand, nullptr, false, 0);
    CComponent t1, t2;
    t1.itemIid = t2.itemIid = kIID_IPexIwToolItem;
    t1.name = "Warp";
    t2.name = "Twirl";
    CComponent* a = GetComponentRegistry().Add(t1);
    CComponent* b = GetComponentRegistry().Add(t2);
    CToolBar* tools = CToolBar::GetObjectPtr(ToolbarWindow(kPluginToolsToolbarCommand));
    ASSERT_EQ(tools->HasCtrl(uint32_t(a->commandId)), 1);
    uint32_t n = 2;
    plat::WindowId button[2];
    CToolBar::GetCtrlsWithId(uint16_t(a->commandId), button, &n);
    // Running the button of a tool component makes its tool active and must check the button
    // without a further call.
    RunPluginButtonWith(button[0], false);
    EXPECT_EQ(IWIGetActiveModletTool(), a->entry);
    EXPECT_TRUE(IsToolbarCtrlChecked(uint16_t(a->commandId)));
    // The tool is changed behind the toolbar's back here, so UpdateToolButtons is called to bring
    // the checks in line: the old button is released and the new one pressed.
    IWISetActiveTool(b->entry);
    UpdateToolButtons(false);
    EXPECT_FALSE(IsToolbarCtrlChecked(uint16_t(a->commandId)));
    EXPECT_TRUE(IsToolbarCtrlChecked(uint16_t(b->commandId)));
    // A built-in tool: no plug-in tool is active.
    IWISetActiveTool(0);
    UpdateToolButtons(false);
    EXPECT_FALSE(IsToolbarCtrlChecked(uint16_t(b->commandId)));
}

// The pen button's icon follows the pen preferences: the icon theme's
// calligraphic, brush and freehand pictures where the theme has them, else
// the script's drawings (the plain pen black, the calligraphic one blue,
// the variable-width one red).
TEST_F(Toolbars, ThePenButtonsIconFollowsThePenPreferences) {
    const plat::WindowId pen = Control(kToolboxCommand, 627);
    ASSERT_NE(pen, 0u);
    // Each row sets both preferences, so no row depends on the one before. The last leaves both
    // off and expects the plain pen.
    const struct {
        const char* calligraphic;
        const char* variable;
        int32_t icon;
        plat::Color colour;
    } cases[] = {{"Yes", "No", 30193, plat::rgb(0x10, 0x40, 0xA0)},
                 {"No", "Yes", 30194, plat::rgb(0xA0, 0x20, 0x20)},
                 {"No", "No", 627, plat::rgb(0, 0, 0)}};
    for (const auto& c : cases) {
        SetPrefByName("IWToolCalligraphic", c.calligraphic);
        SetPrefByName("IWToolVariableWidth", c.variable);
        SetPenToolIcon();
        // Whether the icon theme has the picture depends on the machine. If it does, the button's
        // image is compared by its theme name and the search for a colour is skipped, since that
        // applies to the drawn pictures only.
        if (CommandIcon(c.icon, kToolbarIconSize)) {
            const auto shown = plat::IconId(plat::send(pen, plat::Ev::Control, plat::BM_GETIMAGE, plat::IMAGE_ICON, 0));
            EXPECT_EQ(plat::themeIconName(shown), CommandIconName(c.icon)) << c.calligraphic << c.variable;
            continue;
        }
        // The button is painted first, so that its window holds the current picture when the
        // pixels are read.
        plat::send(pen, plat::Ev::Paint, 0, 0, 0);
        auto dc = plat::DC::window(pen);
        const plat::Rect r = plat::clientRect(pen);
        // One pixel of exactly the row's colour is enough, and both loops stop at the first one
        // found.
        bool seen = false;
        for (int32_t y = 0; y < r.height() && !seen; ++y)
            for (int32_t x = 0; x < r.width() && !seen; ++x)
                seen = dc->getPixel({x, y}) == c.colour;
        EXPECT_TRUE(seen) << c.calligraphic << c.variable;
    }
}

TEST_F(Toolbars, HideAllPanelsAndTheAlignCommand) {
    // Item states: Align shown, then hidden by hide-all. The program's run
    // ticks 292 as the frame shows.
    SetMenuItemState(292, 1);
    EXPECT_EQ(GetMenuItemState(292), 1);
    aide->ToggleAlignPanel();
    EXPECT_EQ(GetMenuItemState(269), 1);
    auto* align = dynamic_cast<AlignMgr*>(app->FindPanel(24));
    ASSERT_NE(align, nullptr);
    // Looks the panel's aide and window up anew at each call and counts a missing one as not
    // shown, so it can be used before and after hiding.
    auto shown = [&] {
        auto* panel = ObjectCast<AlignMgrAide>(align->PeekAide());
        return panel && panel->Window() && plat::isVisible(panel->Window());
    };
    EXPECT_TRUE(shown());
    aide->ObeyCommand(292, nullptr, false, 0);
    EXPECT_EQ(GetMenuItemState(292), 0);
    // State 2 tells a panel hidden by hide-all from one that is off, which is 0. It is how a panel
    // shown before is known when the panels come back; Spelling, not shown before, keeps its 0.
    EXPECT_EQ(GetMenuItemState(269), 2);
    EXPECT_FALSE(shown());
    // The toolbox is never hidden by hide-all.
    EXPECT_TRUE(GetToolMgr()->IsShown());
    EXPECT_TRUE(plat::isVisible(ToolbarWindow(kToolboxCommand)));
    // Spelling was never shown: its item stays 0.
    EXPECT_EQ(GetMenuItemState(323), 0);
    // Align while all are hidden: every hidden panel comes back, 292 is
    // ticked, and Align shows.
    aide->ToggleAlignPanel();
    EXPECT_EQ(GetMenuItemState(292), 1);
    EXPECT_EQ(GetMenuItemState(269), 1);
    EXPECT_TRUE(shown());
    // The Align item is live now that the panel is built.
    EXPECT_TRUE(aide->CanObeyCommand(269, false, 0));
    EXPECT_TRUE(aide->CanObeyCommand(338, false, 0));
    // Align again hides it.
    aide->ToggleAlignPanel();
    // An ordinary hide gives 0 and not 2, since the panels as a whole are still shown.
    EXPECT_EQ(GetMenuItemState(269), 0);
    EXPECT_FALSE(shown());
}

TEST_F(Toolbars, InspectorAndTransformPagesShowTheirPanels) {
    const struct {
        int32_t command, panel;
    } cases[] = {{560, 202}, {562, 120}, {563, 96}, {559, 147}, {539, 453}, {543, 453}};
    for (const auto& c : cases) {
        // Commands 539 to 543 go through the normal command path, the others through the call for
        // inspector pages. 539 and 543 lead to the same panel, 453, which holds several pages.
        if (c.command >= 539 && c.command <= 543)
            aide->ObeyCommand(c.command, nullptr, false, 0);
        else
            aide->ShowInspectorPage(c.command);
        VeltoPanel* panel = app->FindPanel(c.panel);
        EXPECT_NE(panel, nullptr) << c.command;
    }
}

TEST_F(Toolbars, StartupPanelsReopenInTheTableOrder) {
    // Writes an open record for each row of the table, as if all these panels had been open at the
    // last exit, before the reopening reads the records.
    for (const auto& [command, panel] : kHideAllPanels)
        WriteWindowPlacementPref(panel, {}, true, false, kPlacementOpen);
    aide->ReopenStartupPanels();
    auto* list = ObjectCast<MList>(app->GetValue(AppKey("AppPanels")));
    ASSERT_NE(list, nullptr);
    // Collects the class ids in the order in which the panels stand in the application's list.
    // Panels of other classes are passed over, so only the order of these five among themselves
    // counts.
    std::vector<int32_t> order;
    for (int32_t i = 0; i < list->Count(); ++i)
        for (int32_t id : {150, 24, 453, 378, 370})
            if (list->At(i)->GetClassId() == id ||
                false)
                order.push_back(id);
    // The table's order; only panels whose placement records have keys
    // (150, the align panel 24, 453, the spelling panel 378 and the find
    // panel 370) keep an open flag, so only they come back.
    std::vector<int32_t> table;
    for (const auto& [command, panel] : kHideAllPanels)
        table.push_back(panel);
    EXPECT_EQ(table, (std::vector<int32_t>{426, 150, 24, 453, 378, 370}));
    EXPECT_EQ(order, (std::vector<int32_t>{150, 24, 453, 378, 370}));
}

TEST_F(Toolbars, QuitPostsTheFramesCloseInAServerLock) {
    NewDocument();
    // Two counters are used: the locks taken so far, which must grow by one, and those held now,
    // which must be back at 0. Together they show that the lock was taken and let go again.
    const int32_t locks = ServerLocksTaken();
    aide->QuitCommand();
    EXPECT_EQ(ServerLocksTaken(), locks + 1);
    EXPECT_EQ(ServerLockCount(), 0);
    plat::Event e;
    bool posted = false;
    // Each peek takes the event out of the queue, which is what ends the loop. It also keeps the
    // close request from being handled later in the teardown. The frame's close is known by a
    // wparam of 1.
    while (plat::peekEvent(e, frame, plat::Ev::Close, plat::Ev::Close, true))
        posted = posted || e.wparam == 1;
    EXPECT_TRUE(posted);
}

TEST_F(Toolbars, TimerToWindowSendsTheTimerId) {
    // Static because the window procedure below captures nothing; emptied at the start for a
    // repeated run.
    static std::vector<uintptr_t> ids;
    ids.clear();
    plat::CreateSpec s;
    s.cls = "STATIC";
    s.style = plat::WS_POPUP;
    const plat::WindowId w = plat::create(s);
    ASSERT_NE(w, 0u);
    plat::setProc(w, [](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::Timer)
            ids.push_back(e.wparam);
        return plat::defaultProc(e);
    });
    // The third argument is the timer's id, and it alone arrives at the window. The ids are
    // checked without running an event loop, so the event has to be sent and not posted. Window 0
    // is passed over: the 8 appears nowhere.
    TimerToWindow(w, 0x113, 1003, 5);
    TimerToWindow(w, 0x113, 7, 5);
    TimerToWindow(0, 0x113, 8, 5);
    EXPECT_EQ(ids, (std::vector<uintptr_t>{1003, 7}));
    plat::destroy(w);
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// Over the selection's text, a single placed file whose file is not known
// gives item 1 of list 25103; another selection no tooltip.
TEST_F(Toolbars, TheSelectionTextNamesAPlacedFile) {
    DocMan* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    const plat::WindowId text = Control(kStatusToolbarCommand, kSelectionTextControl);
    ASSERT_NE(text, 0u);
    // An empty selection gives no tooltip, just as two elements do further down; exactly one
    // placed file is needed.
    EXPECT_EQ(ToolbarTooltipText(text), "");
    // Put into the selection without being inserted in the document, and without a file, which is
    // the case that yields the text from the list.
    OPtr<Import> placed(NewObject<Import>());
    doc->GetSelection()->Append(placed.get());
    EXPECT_EQ(ToolbarTooltipText(text), "Placed file (no file)");
    OPtr<Import> second(NewObject<Import>());
    doc->GetSelection()->Append(second.get());
    EXPECT_EQ(ToolbarTooltipText(text), "") << "two elements";
    // The selection is emptied while both elements are still held by the local pointers.
    doc->GetSelection()->RemoveAll();
}

// Pages added while the first page goes on being current (as a new
// document's wizard adds them, then shows the first page): the page field
// lists every page once it shows the current page again.
TEST_F(Toolbars, ThePageFieldListsPagesAddedWhileThePageStayedCurrent) {
    DocMan* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    // Remembered before pages are added, because adding may move the current page; it is set back
    // below.
    Object* first = doc->GetValue("CurrentPage");
    ActiveDocView()->AddPageLikeCurrent();
    ActiveDocView()->AddPageLikeCurrent();
    doc->SetCurrent("CurrentPage", first);
    // The current page is the same object as at the start, so a field that compared only the page
    // would see no change. The list must be refilled all the same: three pages, with the first
    // selected.
    ShowCurrentPage();
    const plat::WindowId field = Control(kStatusToolbarCommand, kPageField);
    EXPECT_EQ(plat::send(field, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(plat::send(field, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0), 0);
}

// The page buttons need two pages, and rest while the toolbars are
// customised.
TEST_F(Toolbars, PageButtonsNeedTwoPagesAndRestWhileCustomising) {
    ASSERT_NE(NewDocument(), nullptr);
    const plat::WindowId previous = Control(kStatusToolbarCommand, kPreviousPageButton);
    const plat::WindowId next = Control(kStatusToolbarCommand, kNextPageButton);
    // With one page neither button has anywhere to go.
    EXPECT_FALSE(plat::isEnabled(previous) || plat::isEnabled(next));
    ActiveDocView()->AddPageLikeCurrent();
    ShowCurrentPage();
    EXPECT_TRUE(plat::isEnabled(previous) && plat::isEnabled(next));
    EXPECT_EQ(plat::send(Control(kStatusToolbarCommand, kPageField), plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), 2);
    // Typing 2 goes to the second page; 3 names no page.
    Type(kPageField, "2");
    EXPECT_EQ(FieldText(kPageField), "2");
    Type(kPageField, "3");
    EXPECT_EQ(FieldText(kPageField), "2");
    SetToolbarCustomizing(true);
    // Next is switched off by hand although two pages would enable it. If the update ignored the
    // customising state, it would turn the button on again and the check would fail.
    CToolBar::EnableCtrl(kNextPageButton, 0);
    UpdatePageButtons();
    EXPECT_FALSE(plat::isEnabled(next)) << "left alone while customising";
    SetToolbarCustomizing(false);
    // After customising, the same call enables the button again, which shows that the state and
    // not the number of pages held it back.
    UpdatePageButtons();
    EXPECT_TRUE(plat::isEnabled(next));
}

// A ticked panel command whose panel is rolled up unrolls it and stays
// ticked.
TEST_F(Toolbars, ARolledUpPanelUnrollsInsteadOfHiding) {
    aide->ObeyCommand(338, nullptr, false, 0);
    ASSERT_EQ(GetMenuItemState(338), 1);
    const plat::WindowId window = aide->FindPanelWindow(kXformSwitchPanel);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(plat::isVisible(window));
    // Rolls the panel up the way its title bar would, by the minimise command. The panel stays
    // visible, and only the style bit tells that it is rolled up.
    plat::send(window, plat::Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    ASSERT_TRUE(plat::style(window) & 0x10000) << "rolled up";
    // The item is ticked, so the command would normally hide the panel. Rolled up, it is opened
    // instead, and the tick must not be lost on the way.
    aide->ObeyCommand(338, nullptr, false, 0);
    EXPECT_EQ(GetMenuItemState(338), 1);
    EXPECT_TRUE(plat::isVisible(window));
    EXPECT_FALSE(plat::style(window) & 0x10000) << "unrolled";
    // Not rolled up: the command hides it.
    aide->ObeyCommand(338, nullptr, false, 0);
    EXPECT_EQ(GetMenuItemState(338), 0);
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// The document's listed units follow the fixed entries; a unit shown that
// the document no longer has gives entry 0 and the document unit code 0.
TEST_F(Toolbars, AVanishedDocumentUnitSelectsTheFirstEntry) {
    DocMan* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    // A list with one unit of the document's own, put into the header to stand after the fixed
    // entries in the field.
    OPtr<MList> units(NewMList(classid::kUnitHandler));
    OPtr<UnitHandler> cubit(NewUnitHandler());
    CustomUnit record;
    std::snprintf(record.name, sizeof record.name, "%s", "Cubits");
    // Numerator and denominator are 16.16 numbers, both 1.0 here.
    record.num = Fixed(1) << 16;
    record.den = Fixed(1) << 16;
    record.flag = 1;
    cubit->SetCustomUnit(record);
    units->Append(cubit.get());
    doc->GetHeader()->SetUnitHandlers(units.get());
    // Setting the header's list is not relied on to change the field; the refresh rebuilds its
    // entries.
    RefreshUnitsList();
    const plat::WindowId combo = Control(kStatusToolbarCommand, kUnitsField);
    ASSERT_EQ(plat::send(combo, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), kFixedUnitEntries + 1);
    // Entries count from 0, so the index equal to the number of fixed entries is the first one
    // after them, the document's own unit.
    Choose(kUnitsField, kFixedUnitEntries);
    auto* current = ObjectCast<UnitHandler>(doc->GetValue("Units"));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetUnits(), kUnitCustom);
    // Showing the units again must find the custom unit's entry from the document and not fall
    // back to a fixed one.
    ShowUnits();
    EXPECT_EQ(plat::send(combo, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0), kFixedUnitEntries);
    // The unit goes from the document.
    OPtr<MList> none(NewMList(classid::kUnitHandler));
    // The header gets an empty list while the document still measures in the removed unit. The
    // refresh has to notice this, take the entry out and put both the field and the document on
    // entry 0.
    doc->GetHeader()->SetUnitHandlers(none.get());
    RefreshUnitsList();
    EXPECT_EQ(plat::send(combo, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), kFixedUnitEntries);
    EXPECT_EQ(plat::send(combo, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0), 0);
    current = ObjectCast<UnitHandler>(doc->GetValue("Units"));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetUnits(), UnitCodeOfEntry(0, 0));
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// The status toolbar describes the current selection: 655 shows the
// selection's caption and 689 is enabled while every selected element is
// locked; the monitor updates both when the selection changes.
TEST_F(Toolbars, TheStatusToolbarDescribesTheSelection) {
    DocMan* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    // Declared outside the block so that the paths outlive the context scope in which they are
    // made.
    OPtr<Path> a;
    OPtr<Path> b;
    {
        // Makes this document the current context while the paths are created; the scope ends
        // before they are inserted.
        CurrentDocContextScope scope(doc);
        a = NewRectPath(FixedRect{0, 0, 100 << 16, 50 << 16});
        b = NewRectPath(FixedRect{200 << 16, 0, 300 << 16, 50 << 16});
    }
    doc->InsertElement(a.get(), doc->GetDefaultLayer(), kAppendIndex);
    doc->InsertElement(b.get(), doc->GetDefaultLayer(), kAppendIndex);
    const plat::WindowId text = Control(kStatusToolbarCommand, kSelectionTextControl);
    const plat::WindowId lock = Control(kInfoToolbarCommand, 689);
    ASSERT_NE(text, 0u);
    ASSERT_NE(lock, 0u);
    // The rows hold plain pointers to the two paths, which the owning pointers above keep alive
    // for the whole loop.
    struct Case {
        const char* label;
        std::vector<Element*> selected;
        bool locked;
    } cases[] = {
        {"one path", {a.get()}, false},
        {"two paths", {a.get(), b.get()}, false},
        {"nothing", {}, false},
        {"two locked paths", {a.get(), b.get()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The locks are set before the selection, so that the caption and button are worked out
        // from the final state. They are set in each row, which also undoes the row before.
        a->SetLocked(c.locked);
        b->SetLocked(c.locked);
        OPtr<MList> list(NewMList(classid::kElement));
        for (Element* e : c.selected)
            list->Append(e);
        doc->SetSelection(list.get(), false);
        // Tells the monitor of the change directly, with the key under which it listens, instead
        // of waiting for the document to report it.
        GetToolbarMonitor()->NotifyChange(MNameIntern("CurrentSelection"), doc->GetSelection());
        // Starts as false and is filled by the caption function. An empty selection must give
        // false too: with no element selected there is nothing to unlock and the button rests.
        bool locked = false;
        const std::string caption = SelectionCaption(doc, &locked);
        EXPECT_EQ(plat::text(text), caption);
        EXPECT_EQ(plat::text(text).empty(), c.selected.empty()) << plat::text(text);
        EXPECT_EQ(locked, c.locked);
        EXPECT_EQ(plat::isEnabled(lock), c.locked);
    }
    // Unlocked and deselected again, so the document is closed in an ordinary state.
    a->SetLocked(false);
    b->SetLocked(false);
    doc->SelectAllOrNone(false);
}

// The view's layer-only selection command presses its toolbar button, and
// releases it again.
TEST_F(Toolbars, TheLayerOnlySelectionCommandPressesItsButton) {
    // Gives the command a button of its own, whose pressed state is then compared with the menu
    // item's.
    const plat::WindowId extra = ButtonBar({682});
    ASSERT_NE(extra, 0u);
    NewDocument();
    GrafView* view = ActiveDocView();
    ASSERT_NE(view, nullptr);
    // Room for one control, so the address of a single variable serves as the array.
    uint32_t n = 1;
    plat::WindowId button = 0;
    CToolBar::GetCtrlsWithId(682, &button, &n);
    ASSERT_EQ(n, 1u);
    // The starting state is read and not assumed. The checks ask for its opposite after the first
    // dispatch and for the state itself after the second.
    const bool before = GetMenuItemState(682) == 1;
    ASSERT_TRUE(aide->DispatchCommand(nullptr, 682, nullptr, 682, false));
    EXPECT_EQ(GetMenuItemState(682) == 1, !before);
    EXPECT_EQ(plat::send(button, plat::Ev::Control, plat::BM_GETCHECK, 0, 0) != 0, !before);
    ASSERT_TRUE(aide->DispatchCommand(nullptr, 682, nullptr, 682, false));
    EXPECT_EQ(plat::send(button, plat::Ev::Control, plat::BM_GETCHECK, 0, 0) != 0, before);
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// F1 over the frame or a document window shows the program's first help
// topic (a panel or dialog in front shows its own).
TEST_F(Toolbars, F1OverTheFrameOrADocumentWindowShowsTheFirstTopic) {
    CreateHelp(frame);  // as the run does once the frame shows
    IWHelp* help = GetHelp();
    ASSERT_NE(help, nullptr);
    // Topic 0 gets a file of its own, so that the page opened can be told by its name.
    help->SetMap({{0, "contents.htm"}});
    std::vector<std::string> opened;
    // Catches the file instead of opening it and reports success. The hook writes into a local
    // vector, so it is taken off at the end of the test.
    plat::testing::setOpenFileHook([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    // No panel or dialog may count as being in front, since help would then go to its topic
    // instead of the first one.
    SetActiveModelessWindow(0);
    plat::send(frame, plat::Ev::User, kShowWindowHelpMessage, 0, 0);
    ASSERT_EQ(opened.size(), 1u) << "the frame";
    // Only the file name is compared, as the folder in which help is looked for is not at issue
    // here.
    EXPECT_EQ(fs::path(opened[0]).filename(), "contents.htm");
    DocMan* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    MWindow* window = GetActiveWindowAide();
    ASSERT_NE(window, nullptr);
    // The same message to the document's window must open one more file, the same first topic, and
    // not a topic of the document's own.
    plat::send(window->GetHWND(), plat::Ev::User, kShowWindowHelpMessage, 0, 0);
    ASSERT_EQ(opened.size(), 2u) << "the document window";
    EXPECT_EQ(fs::path(opened[1]).filename(), "contents.htm");
    plat::testing::setOpenFileHook({});
    ReleaseHelp();
}

}  // namespace
}  // namespace iw
