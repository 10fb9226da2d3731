// The application aide's Window-menu, panel and application commands: the
// panels' menu states and the hide-all pass, the inspector and transform
// pages, the About box, the customisation sheet, the tools dialog, quitting
// and the help movies.

#include <filesystem>
#include <string>

#include "Core/Db/AppShell.h"
#include "Win/Shell/HelpMovie.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Object/MList.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/MenuIds.h"
#include "Win/Framework/PanelSheets.h"
#include "Win/Framework/WindowPlacementPrefs.h"
#include "Win/Framework/WindowStateHelpers.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/XformPanels.h"
#include "Win/Shell/AppServices.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/ServerLock.h"
#include "Win/Shell/SplashWindows.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

namespace panelcommands_detail {

// Despite the name, state 1 of this command means that the panels are shown; ToggleAllPanels sets
// it to 0 when it hides them.
constexpr int32_t kHideAllCommand = 292;
constexpr int32_t kHelpMovieList = 25409;
constexpr int32_t kHelpMovieFolder = 15;
constexpr int32_t kTextInspectorPanel = 433, kFontPanel = 154, kMixerPanel = 460, kTintsPanel = 423;
// Window style bit of a rolled-up panel.
constexpr uint32_t kRolledUpStyle = 0x10000;

// The text inspector's page buttons of the commands.
int32_t TextPageButton(int32_t command) {
    // Commands 484 and 489 share a button, as do 486 and 487. Command 485 has none because it
    // opens panel 202 instead of the text inspector.
    switch (command) {
        case 482: return 30026;
        case 483: return 30027;
        case 484:
        case 489: return 30014;
        case 486:
        case 487: return 30012;
        case 488: return 30013;
        default: return 0;
    }
}

}  // namespace panelcommands_detail

using namespace panelcommands_detail;

bool IsPanelBuilt(int32_t panelId) {
    // The cases are compared with the id after MapTransformPage, so a new case must use the mapped
    // id.
    switch (MapTransformPage(panelId)) {
        case classid::kAlignMgr:
        case kToolMgrPanel:
        case kXformSwitchPanel:
        case kMixerPanel:
        case 176:
        case 120:
        case 147:
        case 202:
        case 192:
        case 77:
        case 370:
        case 378:
        case 433:
        case 150:
        case 504:
        case 383:
        case kTintsPanel:
            return true;
        default:
            return false;
    }
}

int32_t InspectorPagePanel(int32_t command) {
    // Commands 559..563 are second numbers for inspector pages and are translated first: 561
    // becomes 487 and so answers the text inspector, 433. ShowInspectorPage holds the same table,
    // and the two must agree.
    switch (command) {
        case 559: command = 480; break;
        case 560: command = 485; break;
        case 561: command = 487; break;
        case 562: command = 481; break;
        case 563: command = 479; break;
        default: break;
    }
    switch (command) {
        case 479: return 96;
        case 480: return 147;
        case 481: return 120;
        case 485: return 202;
        default: return command >= 482 && command <= 489 ? kTextInspectorPanel : 0;
    }
}

int32_t GetMenuItemState(int32_t command) {
    // An aide of another type, or none, answers 0, which a caller cannot tell from a real state of
    // 0.
    auto* aide = dynamic_cast<IwAppAide*>(GetCurrentAide());
    return aide ? aide->GetMenuItemState(command) : 0;
}

int32_t SetMenuItemState(int32_t command, int32_t state) {
    auto* aide = dynamic_cast<IwAppAide*>(GetCurrentAide());
    return aide ? aide->SetMenuItemState(command, state) : 0;
}

int32_t IwAppAide::GetMenuItemState(int32_t command) {
    MMenu* menu = GetMenu();
    if (!menu)
        return 0;
    // SetMenuItemState cuts the path to the same 120 characters; with different limits the two
    // could look for different items.
    const std::string path = MenuItemPath(command).substr(0, 120);
    if (path.empty()) {
        // Without the language strings the item is found by its id.
        const MMItem* item = menu->FindItem(command);
        return item ? int32_t(item->GetData()) : 0;
    }
    return int32_t(menu->GetItemData(path, command));
}

int32_t IwAppAide::SetMenuItemState(int32_t command, int32_t state) {
    MMenu* menu = GetMenu();
    if (!menu)
        return 0;
    // Read before anything is written, because the method returns the state the item had on entry.
    const int32_t previous = GetMenuItemState(command);
    const std::string path = MenuItemPath(command).substr(0, 120);
    if (!path.empty()) {
        menu->CheckItem(path, state, command);
    } else if (MMItem* item = menu->FindItem(command)) {
        plat::checkMenuItem(menu->GetHMENU(), uint32_t(command),
                            plat::MF_BYCOMMAND | (state ? plat::MF_CHECKED : plat::MF_UNCHECKED));
        // The check mark only tells zero from nonzero, so 1 and 2 look alike here. The item data
        // keeps the exact value, which the hide-all pass needs to tell a shown panel from one it
        // has hidden.
        item->SetData(state);
    }
    if (auto* bar = dynamic_cast<IWMenu*>(menu)) {
        bar->MarkChanged(true);
        bar->FlushChanges();
    }
    if (const plat::WindowId frame = GetFrameWindow())
        plat::drawMenuBar(frame);
    return previous;
}

VeltoPanel* IwAppAide::FindPanelObject(int32_t panelId) {
    IwApp* app = PeekIwApp();
    return app ? app->FindPanel(MapPanelId(panelId)) : nullptr;
}

plat::WindowId IwAppAide::FindPanelWindow(int32_t panelId) {
    VeltoPanel* panel = FindPanelObject(panelId);
    // The transform panel keeps its switch panel window itself.
    if (auto* xform = dynamic_cast<XformSwitch*>(panel))
        return xform->GetPanelWindow();
    // Follows the chain from panel to aide, sheet and tabbed panel. A missing link gives 0, and
    // the sheet must pass KUISheetIsLive before it is asked for its tabbed panel.
    auto* aide = panel ? dynamic_cast<DialogAide*>(panel->PeekAide()) : nullptr;
    KUISheet* sheet = aide ? aide->GetSheet() : nullptr;
    KUITabPanel* tabs = sheet && KUISheetIsLive(sheet) ? sheet->GetKUITabPanel() : nullptr;
    return tabs ? tabs->GetHandle() : 0;
}

bool IwAppAide::TogglePanelByMenu(int32_t panelId, int32_t* state) {
    // The state is 0 for a closed panel, 1 for a shown one and 2 for one put away by the hide-all
    // pass. Both 0 and 2 become 1 here, and the result true tells the caller to show the panel.
    if (*state == 0 || *state == 2) {
        *state = 1;
        // The flag makes ShowHideAllPanels include the plugin panels. It is cleared on an
        // exception too, or later passes would include them as well.
        singlePanelPass_ = true;
        try {
            ShowHideAllPanels(true);
        } catch (...) {
            singlePanelPass_ = false;
            throw;
        }
        singlePanelPass_ = false;
        // Opening one panel also brings back the panels that were hidden together, so the hide-all
        // command must count as showing again.
        SetMenuItemState(kHideAllCommand, 1);
        return true;
    }
    // The mixer and the tints share the mixer's window.
    const plat::WindowId window =
        FindPanelWindow(panelId == kMixerPanel || panelId == kTintsPanel ? kMixerPanel : panelId);
    if (window && window != GetFrameWindow() && (plat::style(window) & kRolledUpStyle)) {
        // A rolled-up panel is sent the maximize command instead of being closed. Its state stays
        // 1 and the answer is true, so choosing the command again is needed to put it away.
        plat::send(window, plat::Ev::SysCommand, plat::SC_MAXIMIZE, plat::SC_MAXIMIZE, 0);
        return true;
    }
    *state = 0;
    return false;
}

void IwAppAide::ShowHideAllPanels(bool show) {
    // Plugin panels take part only while ToggleAllPanels or TogglePanelByMenu has its flag set; a
    // direct call leaves them alone.
    if (allPanelsPass_ || singlePanelPass_)
        ShowHidePluginPanels(show);
    IwApp* app = PeekIwApp();
    for (const auto& [command, panel] : kHideAllPanels) {
        // The entry of command 333 is left out: this loop neither moves its panel nor changes its
        // state.
        if (command == 333)
            continue;
        const int32_t state = GetMenuItemState(command);
        // Hiding turns state 1 into 2, and showing turns 2 back into 1. A panel with state 0
        // matches neither branch, so one the user had closed stays closed when the others return.
        if (show && state == 2) {
            if (app)
                app->ShowPanel(panel, true, true, true);
            SetMenuItemState(command, 1);
        } else if (!show && state == 1) {
            if (app)
                app->ShowPanel(panel, false, false, true);
            SetMenuItemState(command, 2);
        }
    }
    ShowAllPanelGroups(show);
}

void IwAppAide::ToggleAllPanels() {
    // The old state decides the direction and must be read before the next line flips it: 1 stores
    // 0 and hides, 0 stores 1 and shows.
    const int32_t s = GetMenuItemState(kHideAllCommand);
    SetMenuItemState(kHideAllCommand, s ? 0 : 1);
    allPanelsPass_ = true;
    try {
        ShowHideAllPanels(s == 0);
    } catch (...) {
        allPanelsPass_ = false;
        throw;
    }
    allPanelsPass_ = false;
    if (const plat::WindowId frame = GetFrameWindow())
        plat::activate(frame);
}

void IwAppAide::ReopenStartupPanels() {
    IwApp* app = PeekIwApp();
    if (!app)
        return;
    for (const auto& [command, panel] : kHideAllPanels) {
        (void)command;
        // Only panels whose stored placement is marked open are shown. Unlike in the hide-all
        // pass, the entry of command 333 is included.
        if (ReadWindowPlacementPref(panel, kPlacementOpen, nullptr))
            app->ShowPanel(panel, embeddingMode_ == 0, true, true);
    }
}

void IwAppAide::RequestIdleFlag() {
    RequestIdleUpdate();
}

namespace panelcommands_detail {

// The menu-state commands: the state goes through TogglePanelByMenu, is
// written back, and the panel shows or hides by the answer.
void MenuPanelCommand(IwAppAide& aide, int32_t command, int32_t panelId) {
    int32_t state = aide.GetMenuItemState(command);
    const bool show = aide.TogglePanelByMenu(panelId, &state);
    // TogglePanelByMenu changes only the local copy of this state, while its hide-all pass may
    // write the menu's own, so the copy is stored after it. For example, 0 becomes 1 and the panel
    // shows; 1 becomes 0 and it hides, unless it was rolled up.
    aide.SetMenuItemState(command, state);
    if (IwApp* app = PeekIwApp())
        app->ShowPanel(panelId, show, show, true);
}

}  // namespace panelcommands_detail

// MenuPanelCommand takes the command first and then the panel; TogglePanelCommand takes the panel
// first. Swapping the two numbers would still compile.
void IwAppAide::ToggleAlignPanel() { MenuPanelCommand(*this, 269, 24); }
void IwAppAide::ToggleSpellingPanel() { MenuPanelCommand(*this, 323, 378); }
void IwAppAide::ToggleFindTextPanel() { MenuPanelCommand(*this, 503, 370); }
void IwAppAide::OpenFindTextPanel() {
    // Edit > Find & Replace opens the panel (or brings it forward); it
    // never puts it away.
    if (GetMenuItemState(503) == 1) {
        // With state 1 the toggle could close the panel, so it is shown directly and the state is
        // left as it is.
        if (IwApp* app = PeekIwApp())
            app->ShowPanel(370, true, true, true);
        return;
    }
    // For states 0 and 2 TogglePanelByMenu answers true, so the toggle opens the panel here.
    ToggleFindTextPanel();
}
void IwAppAide::ToggleTransformPanel() { MenuPanelCommand(*this, 338, kXformSwitchPanel); }

void IwAppAide::ShowTextPanels() {
    int32_t state = GetMenuItemState(345);
    TogglePanelByMenu(kFontPanel, &state);
    SetMenuItemState(345, state);
    if (IwApp* app = PeekIwApp()) {
        app->ShowPanel(kFontPanel, true, true, true);
        app->ShowPanel(kTextInspectorPanel, true, true, true);
    }
}

void IwAppAide::ToggleColorPanel() { TogglePanelCommand(77, 267, true); }
void IwAppAide::ToggleColorMixer() {
    // The mixer is its own manager: no panel object, its sheet in its
    // group's tabbed panel. Shown and in front, it is put away; otherwise
    // it is made or brought forward.
    plat::WindowId sheet = ColorMixerWindow();
    KUITabPanel* tabs = sheet ? FindSheetTabPanel(kMixerPanel) : nullptr;
    // The mixer is put away only when its sheet is the selected one in a visible tabbed panel that
    // is not minimized. If another tab covers it, the code below brings it forward instead.
    if (tabs && tabs->GetHandle() && plat::isVisible(tabs->GetHandle()) && !tabs->IsPanelMinimized() &&
        tabs->GetCurrentSheet() && tabs->GetCurrentSheet()->GetHandle() == sheet) {
        tabs->Show(false);
        return;
    }
    if (!sheet) {
        // Without a sheet window there is nothing to select yet, so the mixer is made and the
        // method ends.
        NewColorMixerSwitcher();
        return;
    }
    if (!tabs)
        return;
    if (!plat::isVisible(tabs->GetHandle())) {
        // The panel groups are shown first, then the mixer's own tabbed panel. Restoring and
        // selecting follow as separate steps, since a visible panel may still be minimized or have
        // another tab in front.
        ShowAllPanelGroups(true);
        tabs->Show(true);
    }
    if (tabs->IsPanelMinimized())
        tabs->OnSysCommand(plat::SC_RESTORE, 0);
    if (KUISheet* mixer = FindGroupSheet(tabs, kMixerPanel); mixer && tabs->GetCurrentSheet() != mixer)
        tabs->SelectSheet(mixer);
}
void IwAppAide::ToggleFindPanel() { TogglePanelCommand(150, 533, true); }
void IwAppAide::ToggleHalftonePanel() { TogglePanelCommand(176, 274, true); }
void IwAppAide::ToggleLayersPanel() { TogglePanelCommand(192, 346, true); }
void IwAppAide::ToggleSymbolLibraryPanel() { TogglePanelCommand(504, 792, true); }
void IwAppAide::ToggleStylesPanel() { TogglePanelCommand(383, 322, true); }
void IwAppAide::ToggleTintsPanel() { TogglePanelCommand(kTintsPanel, 334, true); }

void IwAppAide::ShowTransformPage(int32_t command) {
    int32_t panel = 0;
    // Each command names one transform page to show. Repeating it does not close the page, and a
    // number outside 539..543 does nothing.
    switch (command) {
        case 539: panel = 365; break;
        case 540: panel = 254; break;
        case 541: panel = 355; break;
        case 542: panel = 352; break;
        case 543: panel = 375; break;
        default: return;
    }
    if (IwApp* app = PeekIwApp())
        app->ShowPanel(panel, true, false, true);
}

void IwAppAide::ShowInspectorPage(int32_t command) {
    switch (command) {
        // The translation comes before the range test, which would otherwise reject 559..563.
        case 559: command = 480; break;
        case 560: command = 485; break;
        case 561: command = 487; break;
        case 562: command = 481; break;
        case 563: command = 479; break;
        default: break;
    }
    if (command < 479 || command > 489)
        return;
    // These four commands have panels of their own. The rest of 479..489 are pages of the text
    // inspector and go on to the button search, for instance 561 as 487 with button 30012.
    switch (command) {
        case 479: TogglePanelCommand(96, command, true); return;
        case 480: TogglePanelCommand(147, command, true); return;
        case 481: TogglePanelCommand(120, command, true); return;
        case 485: TogglePanelCommand(202, command, true); return;
        default: break;
    }
    const int32_t button = TextPageButton(command);
    // The page buttons are in the panel's sheet inside its tabbed panel.
    auto findButton = [button](plat::WindowId w) -> plat::WindowId {
        if (!w)
            return 0;
        // The button is looked for directly in the window and then one level down, in each child.
        // A button nested deeper would not be found.
        if (plat::WindowId b = plat::child(w, uint32_t(button)))
            return b;
        for (plat::WindowId c : plat::children(w))
            if (plat::WindowId b = plat::child(c, uint32_t(button)))
                return b;
        return 0;
    };
    plat::WindowId window = FindPanelWindow(kTextInspectorPanel);
    const bool wasVisible = window && plat::isVisible(window);
    const plat::WindowId pageButton = findButton(window);
    // Nonzero user data on the page button is taken to mean that its page is the current one.
    const bool onPage = pageButton && plat::windowLong(pageButton, plat::GWL_USERDATA) != 0;
    if (!wasVisible || plat::isIconic(window) || !onPage) {
        TogglePanelCommand(kTextInspectorPanel, command, true);
        // The window is looked up again because the command may just have created it; the handle
        // from before can be 0.
        window = FindPanelWindow(kTextInspectorPanel);
    }
    // The click is sent even when the page was already current. If the button cannot be found,
    // nothing is clicked.
    if (const plat::WindowId b = findButton(window))
        plat::send(b, plat::Ev::Control, plat::BM_CLICK, 0, 0);
}

void IwAppAide::ShowAbout() {
    ShowSplash(2);
}

void IwAppAide::OpenCustomizeSheet(int32_t command) {
    RunCustomizeSheet(uint32_t(command));
}

void IwAppAide::ToolboxCommand() {}

void IwAppAide::QuitCommand() {
    if (!iw::OpenDocuments().empty()) {
        // No document is embedded in a client (the embedding server is not
        // part of the program), so every document is left to the frame's
        // close path; the lock holds the server up meanwhile.
        ServerLock();
        ServerUnlock();
    }
    // The close request is posted, not sent, so this command returns before the frame handles it.
    // Without a frame window nothing happens.
    if (const plat::WindowId frame = GetFrameWindow())
        plat::post(frame, plat::Ev::Close, 0, 1, 0);
}

// A help movie plays in the movie window through the optional movie
// player; without one the window opens and plays nothing.
void IwAppAide::PlayHelpMovie(int32_t command) {
    if (command != 821 && command != 822)
        return;
    std::string name;
    try {
        // Command 821 takes item 3 of the list and 822 item 4. If loading the name throws an
        // ExceptionRec, the command ends quietly.
        name = LoadListString(kHelpMovieList, command == 821 ? 3 : 4);
    } catch (const ExceptionRec&) {
        return;
    }
    const std::filesystem::path folder = GetAppFolderPath(kHelpMovieFolder);
    std::error_code ec;
    // The error_code form of exists reports a failed file check as false instead of throwing, so
    // an unreadable folder counts as a missing movie.
    if (name.empty() || folder.empty() || !std::filesystem::exists(folder / name, ec))
        return;
    PlayHelpMovieFile(command, (folder / name).string(), GetFrameWindow());
}

}  // namespace iw
