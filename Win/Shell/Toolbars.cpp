/*
 * Makes the frame's toolbars, keeps their windows, and ties them to their menu marks, preferences
 * and layout files. CreateToolbars runs CreateToolbar for each row of kToolbarRows and stores the
 * windows in the shared ToolbarState; later calls find a toolbar again by its command through that
 * state. The menu marks record which toolbars are wanted, and ShowAllToolbars turns marks into
 * visible windows, so marks must be set before it runs. Events from toolbar controls enter through
 * HandleToolbarCommand, which sends them to the text, field, preset or plug-in handlers or passes
 * them to the frame as plain commands.
 */
#include "Win/Shell/Toolbars.h"
#include "tools/CommandPalette.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Db/Import.h"
#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/StatusText.h"
#include "Win/Panels/UnitsDialog.h"
#include "Win/Shell/AppServices.h"
#include "Win/Shell/DocFields.h"
#include "Win/Shell/EnvelopeToolbarControls.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/MainToolbar.h"
#include "Win/Shell/PluginButtons.h"
#include "Win/Shell/TextToolbar.h"
#include "Win/Shell/ToolbarStates.h"
#include "Win/View/TabletInput.h"
#include "panel-library/ControlBar.h"
#include "panel-library/ToolBarLayout.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "tools/ToolMgr.h"

namespace iw {

namespace toolbars_detail {

// One instance for the program, held by Runtime and reached through TbSt.
struct ToolbarState : RuntimeState {
    // Indexed like kToolbarRows; 0 marks a toolbar that was not made. A stored handle can outlive
    // its window, so ToolbarWindow checks it before giving it out.
    std::array<plat::WindowId, kToolbarCount> windows{};
    bool created = false;
    // True while FillToolbarCombo refills lists, so that handlers can ask IsComboFilling and tell
    // a refill from a user's choice.
    bool comboFilling = false;
    // Set at the first ShowToolHelp, whether or not a tablet context was opened, so the attempt is
    // made once.
    bool tabletOpened = false;
    // Owns the characters that the last tooltip answer points to; see SetToolbarTooltip.
    std::string tipText;
    ToolHelpHooks help;
    InfoBarNotifier infoNotifier = nullptr;
};

ToolbarState& TbSt() {
    return Runtime::Get().State<ToolbarState>();
}

plat::WindowId TbFrame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// Gives an index valid for both kToolbarRows and ToolbarState::windows, or -1 for a command that
// is no toolbar's; callers must test the sign before using it.
int32_t TbRowIndex(uint32_t commandId) {
    for (size_t i = 0; i < kToolbarCount; ++i)
        if (kToolbarRows[i].commandId == commandId)
            return int32_t(i);
    return -1;
}

// Keeps the low 16 bits, the width in which control ids are compared here and carried in a command
// event.
uint16_t TbIdOf(plat::WindowId control) {
    return uint16_t(plat::windowLong(control, plat::GWL_ID) & 0xFFFF);
}

// Null both when there is no tool manager and when its aide is of another type.
ToolMgrAide* ToolboxAide() {
    ToolMgr* mgr = GetToolMgr();
    return mgr ? dynamic_cast<ToolMgrAide*>(mgr->PeekAide()) : nullptr;
}

// Where a toolbar docks when it is made: the side of the frame and the row
// (main, text, envelope and controller along the top; status and
// information along the bottom; the plug-in toolbars float).
struct DockPlace {
    CControlBar::SNAP_SIDE side;
    // Counted from 0; TbDock multiplies it by the side's step to get the offset.
    int32_t row;
};
// For a command without a place it returns false and leaves the output untouched, which makes
// TbDock leave that toolbar where it is.
bool DockPlaceOf(uint32_t commandId, DockPlace* out) {
    switch (commandId) {
        case kMainToolbarCommand: *out = {CControlBar::SNAP_TOP, 0}; return true;
        case kTextToolbarCommand: *out = {CControlBar::SNAP_TOP, 1}; return true;
        case kEnvelopeToolbarCommand: *out = {CControlBar::SNAP_TOP, 2}; return true;
        case kControllerToolbarCommand: *out = {CControlBar::SNAP_TOP, 3}; return true;
        case kStatusToolbarCommand: *out = {CControlBar::SNAP_BOTTOM, 0}; return true;
        case kInfoToolbarCommand: *out = {CControlBar::SNAP_BOTTOM, 1}; return true;
        default: return false;
    }
}

void TbDock(plat::WindowId toolbar, uint32_t commandId) {
    DockPlace place;
    CToolBar* bar = CToolBar::GetObjectPtr(toolbar);
    // A bar that is already docked keeps its place.
    if (!bar || bar->IsDocked() || !DockPlaceOf(commandId, &place))
        return;
    CControlBar* side = CControlBar::GetControlBar(place.side);
    const plat::WindowId frame = TbFrame();
    // The control bar found for the side must be a child of the current frame; otherwise the
    // toolbar would be inserted into another window's bar.
    if (!side || !frame || plat::parent(side->GetHandle()) != frame)
        return;
    plat::Rect r;
    bar->GetRect(r, side->IsHorizontal() ? CToolBar::DOCKED_HORIZONTAL : CToolBar::DOCKED_VERTICAL);
    // The shift is vertical, which fits because DockPlaceOf names top and bottom sides only. With
    // a step of 30, row 2 moves a rectangle from 0..28 to 60..88.
    const int32_t across = place.row * side->Step();
    r = {r.left, r.top + across, r.right, r.bottom + across};
    side->InsertToolBar(*bar, &r, 1);
}

// Application folder 9 as the layout files' folder string (ending in a
// separator); empty when the folder is not known.
std::string TbLayoutFolder() {
    const std::filesystem::path folder = GetAppFolderPath(9);
    if (folder.empty())
        return {};
    std::string s = folder.string();
    if (s.back() != '/')
        s += '/';
    return s;
}

// The toolbox is the tool manager's own toolbar (its buttons choose tools
// through its procedure): its saved layout is put into it instead of
// making a second toolbar from the file, its controls by Reset and its
// place (docked side or floating rectangle) from the file's header.
bool TbApplyToolboxLayout(plat::WindowId toolbox, const std::string& folder, const std::string& name) {
    CToolBar* bar = toolbox ? CToolBar::GetObjectPtr(toolbox) : nullptr;
    // False is returned only here and when the file can't be opened, both before the toolbox is
    // changed. From Reset on the answer is true, which tells CreateToolbar not to dock the bar by
    // default.
    if (!bar || folder.empty())
        return false;
    CToolBar::LayoutFile file;
    if (!CToolBar::_OpenFile(ToolBarLayoutPath(folder, name), &file))
        return false;
    // Copied out because the header is still needed after the file is closed.
    const ToolBarLayout layout = file.layout;
    CToolBar::_CloseFile(file);
    bar->Reset(folder, name.c_str());
    // A layout without a header restores the controls alone and says nothing about the place.
    if (!layout.hasHeader)
        return true;
    const ToolBarLayoutHeader& h = layout.header;
    // The side number comes from a file, so its range is tested before it is cast to SNAP_SIDE. A
    // value outside the range means the toolbox was saved floating.
    if (h.side >= CControlBar::SNAP_LEFT && h.side <= CControlBar::SNAP_BOTTOM) {
        CControlBar* side = CControlBar::GetControlBar(CControlBar::SNAP_SIDE(h.side));
        const plat::WindowId frame = TbFrame();
        if (side && frame && plat::parent(side->GetHandle()) == frame) {
            // The container gets its floating rectangle even though the bar ends up docked; a
            // rectangle without width is skipped.
            if (bar->GetContainer() && h.floating.width() > 0)
                plat::setPos(bar->GetContainer(), 0, h.floating, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
            bar->SetDocked(1);
            side->InsertToolBar(*bar, &h.docked, 0);
            return true;
        }
    }
    // Without a container or with an empty rectangle there is nowhere to float to, so the toolbox
    // stays where it is with its restored controls.
    if (!bar->GetContainer() || h.floating.width() <= 0 || h.floating.height() <= 0)
        return true;
    if (bar->IsDocked()) {
        // Saved floating: it leaves the bar the tool manager docked it in.
        CControlBar* side = bar->GetControlBar();
        bar->SetDocked(0);
        bar->Reparent(0, h.floating);
        if (side) {
            side->RemoveToolBar(*bar);
            side->Update();
        }
    } else {
        plat::setPos(bar->GetContainer(), 0, h.floating, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    }
    bar->Update();
    return true;
}

// The row of a toolbar window (by its command property), or -1.
int32_t TbRowOfWindow(plat::WindowId toolbar) {
    // The stored windows are searched first, then the command property, which also finds a toolbar
    // whose slot is not filled yet. The handle must not be 0, because an empty slot holds 0 and
    // would match.
    for (size_t i = 0; i < kToolbarCount; ++i)
        if (TbSt().windows[i] == toolbar)
            return int32_t(i);
    return TbRowIndex(ToolbarCommandOf(toolbar));
}

// The envelope preset list (729): the preset list fills every copy of it
// through the installed controls; a choice made in one copy is selected in
// all of them (the separator entry skipped), becomes the current preset and
// the delete control follows.
void InitEnvelopePresetList() {
    FillPresetCombo();
}

void ChooseEnvelopePreset(plat::WindowId list) {
    // A negative index means that nothing is selected, and the current preset then stays.
    const intptr_t index = plat::send(list, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
    if (index >= 0)
        EnvelopePresetComboSelected(int32_t(index));
}

}  // namespace toolbars_detail

using namespace toolbars_detail;

std::string ToolbarName(int32_t nameItem, int32_t languageMode) {
    // Items 6 and 7, the plug-in toolbars, take their names from kToolbarNameList in each language
    // mode; the other items switch lists when the mode is not 0.
    const bool plugin = nameItem == 6 || nameItem == 7;
    const int32_t list = languageMode == 0 || plugin ? kToolbarNameList : kToolbarNameListDoubleByte;
    try {
        return LoadListString(list, nameItem);
    } catch (const ExceptionRec&) {
        // A name that can't be loaded becomes an empty string, so one missing entry doesn't stop
        // the creation of the other toolbars.
        return {};
    }
}

const ToolbarRow* ToolbarRowOf(uint32_t commandId) {
    const int32_t i = TbRowIndex(commandId);
    return i >= 0 ? &kToolbarRows[i] : nullptr;
}

plat::WindowId ToolbarWindow(uint32_t commandId) {
    const int32_t i = TbRowIndex(commandId);
    if (i < 0)
        return 0;
    // The handle counts only while it is a live window that still has a CToolBar object; otherwise
    // the caller gets 0, as for a toolbar never made.
    const plat::WindowId w = TbSt().windows[size_t(i)];
    return w && plat::isWindow(w) && CToolBar::GetObjectPtr(w) ? w : 0;
}

uint32_t ToolbarCommandOf(plat::WindowId toolbar) {
    // Reads the property that CreateToolbar sets; 0 stands for no window or a window without that
    // property.
    return toolbar && plat::isWindow(toolbar) ? uint32_t(plat::prop(toolbar, kToolbarCommandProperty)) : 0;
}

void ForgetToolbars() {
    // Only the handles are dropped, no window is destroyed. Clearing the created flag as well lets
    // CreateToolbars run again.
    TbSt().windows.fill(0);
    TbSt().created = false;
}

// Tries the saved layout first, then a builder or the template, and gives the result its title,
// command property and dialog registration. Returns 0 when no way yields a toolbar object, for
// example with no layout file and a template id of 0.
plat::WindowId CreateToolbar(const std::string& name, uint32_t commandId, uint32_t templateId) {
    const plat::WindowId frame = TbFrame();
    const std::string folder = TbLayoutFolder();
    plat::WindowId w = 0;
    // A toolbar saved at the last quit comes back from its layout file where
    // it was left; without a file it is made from its template or builder.
    bool loaded = false;
    // Registered before the toolbar is loaded or built, because both ways create controls of these
    // classes.
    if (commandId == kMainToolbarCommand)
        RegisterMainToolbarClasses();
    if (commandId == kToolboxCommand && GetToolMgr()) {
        // The tool manager owns the toolbox: its toolbar is this row's.
        if (IwApp* app = PeekIwApp())
            app->ShowPanel(kToolMgrPanel, true, true, true);
        if (ToolMgrAide* aide = ToolboxAide())
            w = aide->GetToolbar();
        if (w)
            plat::setText(w, name);
        loaded = TbApplyToolboxLayout(w, folder, name);
    } else if (!folder.empty()) {
        const std::string path = ToolBarLayoutPath(folder, name);
        // An empty path means that no file can be named for this toolbar, and it is then built
        // afresh.
        w = path.empty() ? 0 : CToolBar::Load(path, GetLanguageModule(), frame);
        loaded = w != 0;
        if (loaded && commandId == kMainToolbarCommand)
            AdoptMainToolbar(w);
    }
    if (!w) {
        if (commandId == kPluginOperationsToolbarCommand || commandId == kPluginToolsToolbarCommand)
            w = CreatePluginToolbar(name, commandId,
                                    commandId == kPluginOperationsToolbarCommand ? kIID_IPexIwButtonItem
                                                                                 : kIID_IPexIwToolItem);
        else if (commandId == kMainToolbarCommand)
            w = CreateMainToolbar(frame);
        else if (templateId != 0)
            w = CToolBar::CreateToolBar(GetLanguageModule(), frame, plat::ResId(templateId));
    }
    CToolBar* bar = w ? CToolBar::GetObjectPtr(w) : nullptr;
    if (!bar)
        return 0;
    plat::setText(w, name);
    // The toolbox's floating frame is left out here; CreateToolbars gives it an empty caption.
    if (commandId != kToolboxCommand && bar->GetContainer())
        plat::setText(bar->GetContainer(), name);
    // ToolbarCommandOf reads this back, and through it ShowToolbarWindow recognises the toolbox
    // and the information bar.
    plat::setProp(w, kToolbarCommandProperty, intptr_t(commandId));
    RegisterAppDialog(w);
    // A toolbar restored from its layout already has its saved place, which default docking would
    // override.
    if (!loaded)
        TbDock(w, commandId);
    UpdateToolbarStates();
    return w;
}

void CreateToolbars() {
    ToolbarState& st = TbSt();
    if (st.created)
        return;
    // Set before the work starts, so a call that comes in while the toolbars are being made
    // returns at once.
    st.created = true;
    // The title texts of every toolbar in the shared normal dialog font.
    CToolBar::SetToolbarFont(GetDialogFont(1));
    // Comes before the loop because the preset list is filled through these controls as soon as
    // one is placed on a toolbar.
    InstallEnvelopeToolbarControls();
    // The Customize sheet's commands page: the toolbar layouts it saves as
    // it opens and resets to, and the control states it recomputes.
    SetCommandPaletteHooks({&SaveToolbarLayouts, &ResetToolbarLayouts, &UpdateToolbarStates});
    const int32_t mode = GetLanguageMode();
    for (size_t i = 0; i < kToolbarCount; ++i) {
        const ToolbarRow& row = kToolbarRows[i];
        st.windows[i] = CreateToolbar(ToolbarName(row.nameItem, mode), row.commandId, row.templateId);
        if (row.commandId == kToolboxCommand && st.windows[i])
            if (CToolBar* bar = CToolBar::GetObjectPtr(st.windows[i]); bar && bar->GetContainer())
                plat::setText(bar->GetContainer(), "");
    }
    // The callback covers later changes of the registry, the direct call after it covers the
    // components registered so far.
    GetComponentRegistry().SetChangeCallback([] { RefreshPluginButtons(); });
    RefreshPluginButtons();
    UpdateToolButtons(false);
    // Needs the finished window table: it shows and hides toolbars by looking them up there, so it
    // must stay after the loop.
    SyncToolbarMenuChecks();
    // The units dialog's change of the document's units reaches the field.
    SetUnitsMenuRefresher(&RefreshUnitsList);
    SubscribeToolbarMonitor();
}

namespace {

// Every toolbar's layout file written (reset false) or read back (true):
// under the toolbar's own name in a named language mode, else under its
// template's.
void SaveOrResetToolbarLayouts(bool reset) {
    const std::string folder = TbLayoutFolder();
    if (folder.empty())
        return;
    const bool named = GetLanguageMode() != 0;
    for (size_t i = 0; i < kToolbarCount; ++i) {
        // Toolbars that were not made or whose windows are gone are skipped, and their layout
        // files stay as they are.
        const plat::WindowId w = ToolbarWindow(kToolbarRows[i].commandId);
        if (!w)
            continue;
        if (named)
            SaveOrResetNamedToolbar(w, folder, reset);
        else if (CToolBar* bar = CToolBar::GetObjectPtr(w); bar && reset)
            bar->Reset(folder, nullptr);
        else if (bar)
            bar->Save(folder, nullptr);
    }
}

}  // namespace

void SaveToolbarLayouts() {
    SaveOrResetToolbarLayouts(false);
    // The layouts hold controls and places; which toolbars are wanted is kept apart, in the
    // preferences.
    SaveToolbarPrefs();
}

void ResetToolbarLayouts() {
    SaveOrResetToolbarLayouts(true);
    // Runs after the resets so that it works on the controls that the layout files put back.
    RefreshPluginButtons();
}

void SaveOrResetNamedToolbar(plat::WindowId toolbar, const std::string& folder, bool reset) {
    CToolBar* bar = toolbar ? CToolBar::GetObjectPtr(toolbar) : nullptr;
    const int32_t row = bar ? TbRowOfWindow(toolbar) : -1;
    // Does nothing for a window that belongs to no toolbar row, since the file is named after the
    // row's name item.
    if (!bar || folder.empty() || row < 0)
        return;
    const int32_t nameItem = kToolbarRows[size_t(row)].nameItem;
    std::string name;
    try {
        name = LoadListString(GetLanguageMode() == 0 ? kToolbarNameList : kToolbarNameListDoubleByte, nameItem);
    } catch (const ExceptionRec&) {
        return;
    }
    if (name.empty())
        return;
    if (reset)
        bar->Reset(folder, name.c_str());
    else
        bar->Save(folder, name.c_str());
}

void SaveToolbarPrefs() {
    // Saves the menu marks, not the visibility: while all toolbars are hidden, a toolbar marked 1
    // is still saved as Yes and comes back when they are shown again.
    for (const ToolbarRow& row : kToolbarRows)
        SetPrefByName(row.pref, GetMenuItemState(int32_t(row.commandId)) == 1 ? "Yes" : "No");
    SetPrefByName(kAllToolbarsPref, GetMenuItemState(int32_t(kAllToolbarsCommand)) == 1 ? "Yes" : "No");
}

void NotifyInfoBarVisibility() {
    DocMan* doc = GetCurrentDocMan();
    InfoBarNotifier notify = TbSt().infoNotifier;
    if (!doc || !notify)
        return;
    const plat::WindowId info = ToolbarWindow(kInfoToolbarCommand);
    notify(doc, info && plat::isVisible(info), 0, 2);
}

void SetInfoBarNotifier(InfoBarNotifier notifier) {
    // Null switches the notice off, because NotifyInfoBarVisibility returns early without a
    // notifier.
    TbSt().infoNotifier = notifier;
}

void ShowToolbarWindow(plat::WindowId toolbar, bool show) {
    CToolBar* bar = toolbar ? CToolBar::GetObjectPtr(toolbar) : nullptr;
    if (!bar)
        return;
    if (ToolbarCommandOf(toolbar) == kInfoToolbarCommand)
        NotifyInfoBarVisibility();
    // The toolbox follows its tool manager, which keeps its own shown flag.
    if (ToolbarCommandOf(toolbar) == kToolboxCommand)
        if (ToolMgrAide* aide = ToolboxAide(); aide && aide->GetToolbar() == toolbar) {
            ToolMgr* mgr = GetToolMgr();
            // Show and Hide are called only when the manager's flag differs from the wanted state,
            // so repeated requests change nothing.
            if (show && !mgr->IsShown())
                mgr->Show();
            else if (!show && mgr->IsShown())
                mgr->Hide();
            // The manager has handled its own window, so the general call below must not act on it
            // too. A toolbox window that the aide doesn't own still goes on to that call.
            return;
        }
    CToolBar::ShowToolBar(toolbar, show ? 1 : 0);
}

int32_t ToggleToolbar(plat::WindowId toolbar) {
    if (!toolbar || !CToolBar::GetObjectPtr(toolbar))
        return 0;
    // Goes by what is on the screen, not by the menu mark, and returns the new mark: 1 after
    // showing, 0 after hiding or when the handle is no toolbar.
    const bool shown = plat::isVisible(toolbar);
    ShowToolbarWindow(toolbar, !shown);
    return shown ? 0 : 1;
}

// Reads the toolbars' marks and never changes them. With marks 1, 0, 1 a call with false shows the
// first and third; a call with true hides all three, and the next call with false brings back the
// same two.
void ShowAllToolbars(bool hideAll) {
    for (size_t i = 0; i < kToolbarCount; ++i)
        if (const plat::WindowId w = ToolbarWindow(kToolbarRows[i].commandId))
            ShowToolbarWindow(w, !hideAll && GetMenuItemState(int32_t(kToolbarRows[i].commandId)) == 1);
    SetPrefByName(kAllToolbarsPref, hideAll ? "No" : "Yes");
}

void SyncToolbarMenuChecks() {
    // The marks are filled from the preferences first, because ShowAllToolbars decides by them.
    for (const ToolbarRow& row : kToolbarRows)
        SetMenuItemState(int32_t(row.commandId), GetPrefBool(row.pref) ? 1 : 0);
    const bool all = GetPrefBool(kAllToolbarsPref);
    SetMenuItemState(int32_t(kAllToolbarsCommand), all ? 1 : 0);
    ShowAllToolbars(!all);
}

void ToolbarMenuCommand(uint32_t commandId) {
    // Read before any mark changes; the branch without a window needs the old value to flip it.
    const bool checked = GetMenuItemState(int32_t(commandId)) == 1;
    if (const plat::WindowId w = ToolbarWindow(commandId)) {
        // The mark follows the toolbar's new state: while every toolbar is
        // hidden, the command shows its own toolbar (and the others by their
        // marks) rather than hiding it unseen.
        SetMenuItemState(int32_t(commandId), ToggleToolbar(w));
    } else {
        // Without a window there is no visibility to follow, so the mark itself is flipped. For
        // the toolbox the panel is then shown or hidden to match.
        SetMenuItemState(int32_t(commandId), checked ? 0 : 1);
        if (commandId == kToolboxCommand)
            if (IwApp* app = PeekIwApp())
                app->ShowPanel(kToolMgrPanel, !checked, true, true);
    }
    // Every toolbar then follows its own command's mark, and all toolbars
    // count as shown.
    SetMenuItemState(int32_t(kAllToolbarsCommand), 1);
    ShowAllToolbars(false);
}

void AllToolbarsMenuCommand() {
    const bool shown = GetMenuItemState(int32_t(kAllToolbarsCommand)) == 1;
    SetMenuItemState(int32_t(kAllToolbarsCommand), shown ? 0 : 1);
    // The old mark serves as the hideAll argument: a mark of 1 becomes 0 and the toolbars are
    // hidden, a mark of 0 becomes 1 and they are shown by their own marks.
    ShowAllToolbars(shown);
}

void FillToolbarCombo(uint16_t controlId, int32_t list) {
    ToolbarState& st = TbSt();
    // The former value is put back at the end instead of false, so a refill inside another one
    // doesn't end the outer one's guard early.
    const bool was = st.comboFilling;
    st.comboFilling = true;
    const plat::Font font = GetDialogFont(1);
    std::vector<std::string> items;
    // Items are read from 1 up to the first that is missing or empty, so a gap cuts the list
    // short: with items 1, 2 and 4 present, two entries are added.
    for (int32_t item = 1;; ++item) {
        std::string text;
        try {
            text = LoadListString(list, item);
        } catch (const ExceptionRec&) {
        }
        if (text.empty())
            break;
        items.push_back(std::move(text));
    }
    // A control can stand on several toolbars; each copy is emptied and given the same entries in
    // the same order, so an index means the same in all of them.
    for (plat::WindowId combo : CToolBar::CtrlsWithId(controlId)) {
        plat::send(combo, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
        plat::send(combo, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 0);
        for (const std::string& text : items)
            plat::send(combo, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    }
    st.comboFilling = was;
}

bool IsComboFilling() {
    return TbSt().comboFilling;
}

void CheckToolbarCtrl(uint16_t controlId, bool on) {
    for (plat::WindowId c : CToolBar::CtrlsWithId(controlId)) {
        // The checked state lives in the control's user data. Copies already in the wanted state
        // are skipped, which avoids needless repainting when the states are updated often.
        if ((plat::windowLong(c, plat::GWL_USERDATA) != 0) == on)
            continue;
        plat::setWindowLong(c, plat::GWL_USERDATA, on ? 1 : 0);
        plat::invalidate(c, static_cast<const plat::Rect*>(nullptr), true);
    }
}

bool IsToolbarCtrlChecked(uint16_t controlId) {
    const std::vector<plat::WindowId> found = CToolBar::CtrlsWithId(controlId);
    // The first copy answers for the rest, as CheckToolbarCtrl sets them alike; a control on no
    // toolbar counts as unchecked.
    return !found.empty() && plat::windowLong(found.front(), plat::GWL_USERDATA) != 0;
}

void InitToolbarControl(plat::WindowId control) {
    if (!control || !plat::isWindow(control))
        return;
    const uint16_t id = TbIdOf(control);
    // Reached when a control has been placed on a toolbar. Some cases set up this one window,
    // while others, such as the preset list, refresh every copy of the control.
    switch (id) {
        case kMagnificationField: InitMagnificationField(control); return;
        case kPageField: InitPageField(control); return;
        case kViewModeField: InitViewModeField(); return;
        case kUnitsField: InitUnitsField(); return;
        case 654:
        case 655:
        case kStatusTextControl: InitStatusText(control, id); return;
        case 729: InitEnvelopePresetList(); return;
        case kWindowComboControl: CToolBar::SendCtrlMessage(kWindowComboControl, kRefreshMessage, 0, 0); return;
        default:
            if ((id >= 621 && id <= 641) || (id >= 801 && id <= 803))
                UpdateToolButtons(false);
            else if (IsTextToolbarControl(id))
                InitTextToolbarControl(control);
            return;
    }
}

// Sets handled to true only for events of toolbar controls; with false the caller must go on
// processing the event. The return value matters only when handled is true.
intptr_t HandleToolbarCommand(plat::WindowId frame, plat::Event& e, bool* handled) {
    *handled = false;
    if (e.kind == plat::Ev::Notify && e.lparam) {
        // The control's window arrives in different fields: a tooltip request carries it in id, a
        // placed control in from. In a double click the low word of id is the command number, and
        // numbers above 828 belong to plug-ins.
        auto* header = reinterpret_cast<plat::NotifyHeader*>(e.lparam);
        if (header->code == kTooltipTextRequest && CToolBar::FindCtrlsToolBar(plat::WindowId(header->id))) {
            SetToolbarTooltip(reinterpret_cast<plat::TtDispInfo*>(e.lparam));
            *handled = true;
        } else if (header->code == kTBNControlPlaced && header->from && CToolBar::FindCtrlsToolBar(header->from)) {
            InitToolbarControl(header->from);
            *handled = true;
        } else if (header->code == kTBNDoubleClick && int32_t(header->id & 0xFFFF) > 828 &&
                   ShowPluginToolOptions(int32_t(header->id & 0xFFFF))) {
            *handled = true;
        }
        return 0;
    }
    // A command without a control window comes from a menu or accelerator and is left to the
    // frame. The command sent on further down has no window either, so it passes through here
    // unhandled and doesn't loop.
    if (e.kind != plat::Ev::Command || !e.lparam)
        return 0;
    const auto control = plat::WindowId(e.lparam);
    // The parent is tried as well, since the sender may be a child inside a toolbar control.
    if (!CToolBar::FindCtrlsToolBar(control) && !CToolBar::FindCtrlsToolBar(plat::parent(control)))
        return 0;
    *handled = true;
    const uint16_t id = uint16_t(plat::loWord(e.wparam));
    const uint16_t notification = uint16_t(plat::hiWord(e.wparam));
    if (IsTextToolbarControl(id)) {
        HandleTextToolbarCommand(frame, control, id, notification, ActiveDocView());
        return 0;
    }
    if (id == kMagnificationField || (id >= kPageField && id <= kUnitsField))
        return HandleDocFieldCommand(control, e);
    if (id == 729) {
        // Only a confirmed choice counts; other notifications of the list are taken as handled and
        // ignored.
        if (notification == plat::CBN_SELENDOK)
            ChooseEnvelopePreset(control);
        return 0;
    }
    if (id > 828) {
        // Notification 0 is a click.
        if (notification == 0)
            RunPluginButton(control);
        return 0;
    }
    // The remaining controls act as buttons, and only their clicks become frame commands.
    if (notification != 0)
        return 0;
    const intptr_t answer = plat::send(frame, plat::Ev::Command, id, id, 0);
    // The command may have closed the frame, so it is tested before focus is taken from the
    // toolbar and given back to it.
    if (plat::isWindow(frame)) {
        plat::activate(frame);
        plat::setFocus(frame);
    }
    return answer;
}

std::string TooltipOfCommandString(const std::string& command) {
    // The menu path's last part is the tip: "File\Save" gives "Save", and a string without a
    // backslash gives no tip.
    const size_t slash = command.rfind('\\');
    return slash == std::string::npos ? std::string() : command.substr(slash + 1);
}

std::string ToolbarTooltipText(plat::WindowId control) {
    if (!GetPrefBool("ShowToolTips") || !control || !plat::isWindow(control))
        return {};
    const uint16_t id = TbIdOf(control);
    std::string text;
    if (id == kSelectionTextControl) {
        DocMan* doc = GetCurrentDocMan();
        List* selection = doc ? doc->GetSelection() : nullptr;
        // Exactly one selected object that is an Import gets a tip of its own: its linked file's
        // name, or a fixed text when no file is linked. Otherwise the text stays empty and the
        // common fallback below applies.
        if (selection && selection->Count() == 1)
            if (auto* placed = ObjectCast<Import>(selection->At(0))) {
                if (MFile* file = placed->GetLinkedFile())
                    file->GetName(text);
                else
                    text = LoadListString(kPlacedFileTipList, 1);
            }
    }
    if (id > 828)
        if (CComponent* c = GetComponentRegistry().FindByKey(id))
            text = c->name.substr(0, kMaxComponentNameChars);
    // Also reached by plug-in ids that the registry doesn't know; what is left takes its tip from
    // the menu item with the same id.
    if (text.empty()) {
        if (id == kLayerOnlyControl)
            return LoadListString(kLayerOnlyTipList, 1);
        return TooltipOfCommandString(MenuItemPath(id));
    }
    return text;
}

void SetToolbarTooltip(plat::TtDispInfo* info) {
    if (!info)
        return;
    ToolbarState& st = TbSt();
    st.tipText.clear();
    // The short built-in buffer is emptied and the text pointer used instead, so the tip's length
    // is not bound by the buffer.
    info->buffer[0] = '\0';
    try {
        st.tipText = ToolbarTooltipText(plat::WindowId(info->hdr.id));
    } catch (const ExceptionRec&) {
        // A string that fails to load gives an empty tip; the exception must not leave the
        // notification handler.
        st.tipText.clear();
    }
    // The pointer refers to the shared state's string, because a local one would be gone when the
    // tip is drawn. It holds until the next tooltip request.
    info->text = st.tipText.c_str();
}

int32_t ToolHelpTopic(int32_t toolKind) {
    if (toolKind >= 0 && toolKind <= 5)
        return kFirstToolHelpTopic + toolKind;
    // Kind 6 has three topics chosen by preference, and the calligraphic one wins when both
    // preferences are set.
    if (toolKind == 6)
        return GetPrefBool("IWToolCalligraphic") ? 207 : GetPrefBool("IWToolVariableWidth") ? 208 : 206;
    if (toolKind >= 7 && toolKind <= 15)
        return 202 + toolKind;
    return kOtherToolHelpTopic;
}

void ShowToolHelp(int32_t toolKind) {
    ToolbarState& st = TbSt();
    if (!st.tabletOpened) {
        // Set before the tablet is looked at, so a tablet that isn't loaded now is not tried again
        // by later calls.
        st.tabletOpened = true;
        if (TabletLoaded() && !TabletContextOpen())
            OpenTabletContext();
    }
    // Both hooks must be set, and help must be active at this moment, before a topic is shown.
    if (st.help.isActive && st.help.isActive() && st.help.showTopic)
        st.help.showTopic(ToolHelpTopic(toolKind));
}

void ToolHelpSelect(ToolMgr* manager, int32_t index) {
    ToolbarState& st = TbSt();
    // A pending selection of 1 is cleared before the tool is chosen; other values are left alone.
    // This happens even without a manager.
    if (st.help.pendingSelection && *st.help.pendingSelection == 1)
        *st.help.pendingSelection = 0;
    if (manager)
        manager->SelectToolByIndex(index);
}

void SetToolHelpHooks(const ToolHelpHooks& hooks) {
    // Replaces all hooks at once; hooks left empty in the new set are skipped by the callers
    // above.
    TbSt().help = hooks;
}

}  // namespace iw
