#include "Win/Shell/CollectOutput.h"
#include "Win/Shell/TextToolbar.h"
#include "Win/Shell/OleServer.h"
#include "Win/Shell/IwAppAide.h"

#include "Core/Command/PasteBd.h"
#include "Win/Shell/ModletMenus.h"
#include "Win/Shell/SWFViewer.h"
#include "Win/Shell/MailDocuments.h"
#include "Win/Panels/FontMgr.h"
#include "Win/Panels/TextDialogs.h"
#include "Win/Shell/DocFields.h"
#include "Win/Shell/MainToolbar.h"
#include "Win/Shell/ToolbarStates.h"
#include "Win/Shell/Toolbars.h"
#include "panel-library/ToolBarMessages.h"
#include "panel-library/ControlBar.h"
#include "platform/controls.h"

#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Db/EditHelpers.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Shell/AppServices.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Win/Shell/ClipboardOwner.h"
#include "Win/Shell/ClipboardSpecial.h"
#include "Win/Framework/StatusText.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwPrinter.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Win/Shell/CommandLine.h"
#include "Win/Shell/DocCommands.h"
#include "Core/Render/DrawPort.h"
#include "Core/Db/FontNameList.h"
#include "Win/Framework/ErrorAlerts.h"
#include "import/FileRecognition.h"
#include "Core/Render/UserInterrupt.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Object/UserAbort.h"
#include "Core/Resources/AppUtilities.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/ShortcutSets.h"
#include "Win/Framework/ShortcutsPage.h"
#include "Win/Shell/IwApp.h"
#include "Win/View/IWWindow.h"
#include "Win/View/RunaroundDialog.h"
#include "Win/View/TabletInput.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/MonitorPlacement.h"
#include "Win/Shell/SplashWindows.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Framework/WindowPlacementPrefs.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Panels/ColorLibraries.h"
#include "Win/Panels/ColorListPanel.h"
#include "Win/Shell/LibraryFiles.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/RunaroundDlg.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/clipboard.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/dnd.h"
#include "platform/event.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "Win/Shell/PrefsSheet.h"
#include "Win/Shell/RecoveryOffer.h"
#include "Win/Shell/WelcomeScreens.h"

namespace iw {

namespace {

// The frame's place as stored between runs: the whole window, the window
// manager's title bar and borders included, as placeFrame takes it back.
// Storing the inner rectangle and placing the frame there moved the window
// down by its title bar at every start.
plat::Rect FrameOuterRect(plat::WindowId frame) {
    const plat::Rect r = plat::windowRect(frame), m = plat::frameMargins(frame);
    return {r.left - m.left, r.top - m.top, r.right + m.right, r.bottom + m.bottom};
}

}  // namespace

IW_REGISTER_CLASS(IwAppAide);

namespace aide_detail {

// The colour list's library file (command 209): the chosen file's path.
std::string ChooseColorLibraryPath() {
    OPtr<IWFile> file = ChooseLibraryFile();
    if (!file)
        return {};
    std::string path;
    file->GetPath(path);
    return path;
}

// Shows an error of the main loop (code 0 silently). The alert's own modal
// loop dispatches other waiting messages; an error one of them raises is
// shown after it, so that no error leaves the loop.
void ReportLoopError(int32_t code, int32_t context) {
    std::optional<std::pair<int32_t, int32_t>> pending{{code, context}};
    while (pending) {
        const auto [c, x] = *pending;
        pending.reset();
        try {
            if (c != 0)
                ShowErrorAlert(c, x, nullptr);
        } catch (const ExceptionRec& e) {
            pending = {e.code(), e.context()};
        } catch (const std::bad_alloc&) {
            pending = {err::kMemory, 0};
        }
        // An alert that fails with its own error cannot be shown at all.
        if (pending && pending->first == c)
            pending.reset();
    }
}

struct AideState : RuntimeState {
    bool started = false;
    bool activationRefresh = false;
    bool menuLoop = false;
    // A request to end the program that came while a dialog ran; carried
    // out once the main loop is back.
    bool closeWaiting = false;
    // Documents handed over by later starts of the program while a dialog
    // ran or a menu was open; opened once the main loop is back.
    std::vector<std::string> handOversWaiting;
    bool handOverPosted = false;
    uint16_t lastModifiers = 0;
    OpenDocumentHook open = nullptr;
    NewDocumentHook newDocument = nullptr;
};

AideState& TheAideState() {
    return Runtime::Get().State<AideState>();
}

// A dialog's run disables the frame and an open menu holds the input: what
// the program does on its own (quitting, opening a handed-over document)
// waits for the main loop then, instead of running inside that modal loop.
bool ModalRunHoldsInput(plat::WindowId frame) {
    return TheAideState().menuLoop || (frame && !plat::isEnabled(frame));
}

constexpr int32_t kStatusTextList = 25070, kStatusTextList2 = 25080;
constexpr uint32_t kToggleAllPanelsCommand = 292;
constexpr uint32_t kQuitCommand = 303;
constexpr int32_t kTileHorizontallyCommand = 659;
constexpr int32_t kListedWindowCommand = 347;

// Errors a handler raises are queued for the idle report; the command
// still counts as handled.
template <class Fn>
bool Handled(Fn&& fn) {
    try {
        fn();
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), nullptr);
    } catch (const std::bad_alloc&) {
        PostError(err::kMemory, 0, nullptr);
    }
    return true;
}

void ReportQueuedError(int32_t code, int32_t context, const MString* argument) {
    ShowErrorAlertWithText(code, context, argument);
}

void ShowWarningOfCode(int32_t code) {
    ShowWarningAlert(code, nullptr);
}

void ShowWarningOfCodeWithText(int32_t code, const std::string& text) {
    ShowWarningAlert(code, text.c_str());
}

void RunWarning(int32_t titleItem, int32_t messageItem, const std::string& text) {
    RunWarningDialog(titleItem, messageItem, text);
}

}  // namespace aide_detail

void SetOpenDocumentHookForTesting(OpenDocumentHook hook) { aide_detail::TheAideState().open = hook; }
void SetNewDocumentHookForTesting(NewDocumentHook hook) { aide_detail::TheAideState().newDocument = hook; }
OpenDocumentHook GetOpenDocumentHook() { return aide_detail::TheAideState().open; }
NewDocumentHook GetNewDocumentHook() { return aide_detail::TheAideState().newDocument; }
bool IsAppStarted() { return aide_detail::TheAideState().started; }
bool IsActivationRefreshing() { return aide_detail::TheAideState().activationRefresh; }

std::string FrameTitle(int32_t languageMode) {
    static constexpr const char* kEditions[] = {"10", "10J", "10CT", "10SC", "10K"};
    const int32_t mode = languageMode >= 0 && languageMode <= 4 ? languageMode : 0;
    return std::string("Corvane Inkwright ") + kEditions[mode];
}

std::string MenuItemStatusText(int32_t itemId) {
    try {
        if (itemId <= 346)
            return itemId > 256 ? LoadListString(aide_detail::kStatusTextList, itemId - 256) : std::string();
        if (itemId <= 828)
            return itemId > 387 ? LoadListString(aide_detail::kStatusTextList2, itemId - 387) : std::string();
    } catch (const ExceptionRec&) {
    }
    return {};
}

bool SaveApplicationPreferences() {
    try {
        SavePanelGroups();
    } catch (...) {
        // the groups keep what they stored last; the file is still written
    }
    return SavePrefsFile();
}

IwAppAide* NewAppAide(int showCommand) {
    auto* aide = new IwAppAide();
    try {
        aide->CreateFrameWindow(IwAppAide::kClassId, showCommand);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

IwAppAide::~IwAppAide() {
    if (modalIdleHook_)
        plat::removeHook(std::exchange(modalIdleHook_, 0));
    SetInstalledMenuBar(nullptr);
    if (GetMenuBar() == menuBar_.get())
        SetMenuBar(nullptr);
}

MMenu* IwAppAide::GetMenu() const { return static_cast<MMenu*>(menuBar_.get()); }

MApp* IwAppAide::CreateFrameWindow(int32_t classId, int) {
    menuBar_ = NewIWMenu();
    MApp* result = MApp::CreateFrameWindow(classId, plat::SW_HIDE);
    startupPath_.reset();
    SetNeedsIdle(true);
    // A modal dialog holds the main loop and its idle step while it runs.
    if (!modalIdleHook_)
        modalIdleHook_ = plat::addIdleHook([this](int code) { OnModalIdle(code); });
    RequestIdleUpdate();
    GetMenu()->Install();
    // The Font menu lists the installed families and the document
    // printer's own.
    RefreshFontMenu();
    return result;
}

void IwAppAide::CreateClientWindow(plat::WindowId frame) {
    plat::setText(frame, FrameTitle(GetLanguageMode()));
    plat::mdi::ClientCreateStruct ccs;
    const MMenu* menu = GetMenu();
    ccs.windowMenu = menu ? plat::subMenu(menu->GetHMENU(), kWindowMenuPosition) : 0;
    ccs.firstId = kFirstDocumentWindowId;
    plat::WindowId client = plat::mdi::createClient(
        frame, plat::WS_CLIPSIBLINGS | plat::WS_CLIPCHILDREN | plat::WS_MAXIMIZE | plat::WS_HSCROLL | plat::WS_VSCROLL,
        kMDIClientId, ccs);
    SetMDIClientWindow(client);
    SetClientWindowField(client);
    plat::acceptFiles(frame, true);
}

void IwAppAide::SetStartupFiles(const std::optional<std::string>& path, int32_t printFlag) {
    startupPath_ = path;
    printFlag_ = printFlag;
}


void IwAppAide::CloseActiveWindow() {
    const plat::WindowId client = GetMDIClient();
    if (const plat::WindowId child = client ? plat::mdi::active(client) : 0)
        plat::send(child, plat::Ev::Close, 0, 0, 0);
}

void IwAppAide::CascadeWindows() {
    if (const plat::WindowId client = GetMDIClient())
        plat::mdi::cascade(client, plat::MDITILE_SKIPDISABLED);
}

void IwAppAide::TileWindows(int32_t command) {
    const uint32_t direction =
        command == aide_detail::kTileHorizontallyCommand ? plat::MDITILE_HORIZONTAL : plat::MDITILE_VERTICAL;
    if (const plat::WindowId client = GetMDIClient())
        plat::mdi::tile(client, direction | plat::MDITILE_SKIPDISABLED);
}

void IwAppAide::ArrangeIcons() {
    if (const plat::WindowId client = GetMDIClient())
        plat::mdi::arrangeIcons(client);
}

void IwAppAide::ActivateListedWindow() {
    MMenu* menu = GetMenu();
    IwApp* app = PeekIwApp();
    MName* key = DataTypeItem(kDocumentWindowsKey);
    if (!menu || !app || !key)
        return;
    const int32_t id = aide_detail::kListedWindowCommand;
    // The item is found by its path; kept for shortcuts only, it has no
    // path and its record holds the index.
    const std::string path = MenuItemPath(id);
    const MMItem* record = menu->FindItem(id);
    const intptr_t index = !path.empty() ? menu->GetItemData(path, id) : record ? record->GetData() : 0;
    auto* windows = ObjectCast<MList>(app->GetValue(key));
    if (!windows || index < 0 || index >= windows->Count())
        return;
    auto* window = ObjectCast<MWindow>(windows->At(int32_t(index)));
    const plat::WindowId handle = window ? window->GetHWND() : 0;
    const plat::WindowId client = GetMDIClient();
    if (!handle || !client || plat::mdi::clientOf(handle) != client)
        return;
    // An icon comes back as it is chosen, as from the window menu's entry.
    if (plat::isIconic(handle))
        plat::mdi::restore(client, handle);
    window->Activate();
}

void IwAppAide::TogglePanelCommand(int32_t panelId, int32_t command, bool visible) {
    (void)command;
    IwApp* app = GetIwApp();
    if (!app)
        return;
    VeltoPanel* panel = app->FindPanel(panelId);
    auto* aide = panel ? dynamic_cast<DialogAide*>(panel->PeekAide()) : nullptr;
    KUISheet* sheet = aide ? aide->GetSheet() : nullptr;
    KUITabPanel* tabs = sheet && KUISheetIsLive(sheet) ? sheet->GetKUITabPanel() : nullptr;
    if (!tabs || !tabs->GetHandle()) {
        app->ShowPanel(panelId, visible, true, true);
        return;
    }
    // A hidden or rolled-up panel is brought back and stays open; so does
    // one behind another page of its window, whose page comes forward.
    bool broughtBack = false;
    if (!plat::isVisible(tabs->GetHandle())) {
        ShowAllPanelGroups(true);
        tabs->Show(true);
        broughtBack = true;
    }
    if (tabs->IsPanelMinimized()) {
        tabs->OnSysCommand(plat::SC_RESTORE, 0);
        broughtBack = true;
    }
    if (tabs->GetCurrentSheet() != sheet) {
        tabs->SelectSheet(sheet);
        plat::setPos(tabs->GetHandle(), plat::kZTop, plat::Rect{}, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
        return;
    }
    if (broughtBack)
        return;
    // The panel in front is put away: its group is hidden, kept with its
    // pages, so that the next toggle brings it back where it was (a close
    // request alone only stores the placement and leaves the group shown).
    tabs->Show(false);
}

void IwAppAide::ToggleObjectPanel() {
    TogglePanelCommand(120, 288, true);
}


void IwAppAide::OpenPreferences() {
    ShowPreferencesSheet(-1);
}

void IwAppAide::RunToolsDialog() {
    RunWelcomeCentre(GetFrameWindow());
}

void IwAppAide::HideForEmbedding(int showCommand) {
    if (const plat::WindowId frame = GetFrameWindow()) {
        plat::show(frame, plat::SW_HIDE);
        framePending_ = true;
        pendingShow_ = showCommand;
    }
}

void IwAppAide::ShowDeferredFrame() {
    if (!framePending_)
        return;
    plat::show(GetFrameWindow(), pendingShow_);
    framePending_ = false;
}

bool IwAppAide::IsEscapePressed() {
    return IsEscapeKeyDown();
}

void IwAppAide::EnableToolbarItem(int32_t item, bool enable) {
    if (item > 0 && item <= 0xFFFF)
        CToolBar::EnableCtrl(uint16_t(item), enable ? 1 : 0);
}

void IwAppAide::SetViewToggleButton(bool on) {
    ::iw::SetViewToggleButton(on);
}

bool IwAppAide::ObeyCommand(int32_t itemId, Object* menu, bool useCommand, int32_t command) {
    return DoCommand(itemId, menu, useCommand, command);
}

bool IwAppAide::CanObeyCommand(int32_t itemId, bool useCommand, int32_t command) {
    return DoCommand(itemId, nullptr, useCommand, command, false);
}

bool IwAppAide::DoCommand(int32_t itemId, Object*, bool grouped, int32_t command, bool run) {
    auto handled = [run](auto&& fn) { return run ? aide_detail::Handled(fn) : true; };
    const int32_t key = grouped ? command : itemId;
    switch (key) {
        case 258:
            return handled([&] { CloseActiveWindow(); });
        case 292:
            return handled([&] { ToggleAllPanels(); });
        case 288:
            return handled([&] { ToggleObjectPanel(); });
        case 293:
            // File > New: the user takes control, so an embedding server
            // would stay up after its last client.
            return handled([&] {
                SetUserControl(true);
                NewDocument();
            });
        case 294:
            return handled([&] { OpenDocuments(); });
        case 813:
            // File > Test Movie: the document's test window, exported anew.
            return GetCurrentDocMan() && handled([&] { RunTestMovieCommand(GetCurrentDocMan()); });
        case 815:
            return handled([&] { OpenZoltExportSettings(); });
        case 303:
        case 396:
            return handled([&] { QuitCommand(); });
        case 333:
            return handled([&] {
                ToolboxCommand();
                ToolbarMenuCommand(uint32_t(key));
            });
        case 554:
        case 555:
        case 649:
        case 650:
        case 690:
        case 691:
        case 700:
        case 816:
            return handled([&] { ToolbarMenuCommand(uint32_t(key)); });
        case 568:
            return handled([&] { AllToolbarsMenuCommand(); });
        // Text > Size > Other.
        case 546:
            return handled([&] { RunTypeSizeCommand(ActiveDocView()); });
        // Text > Leading > Other.
        case 551:
            return handled([&] { RunLeadingDialog(); });
        // Text > Case > Options.
        case 668:
            return handled([&] { RunTextCaseOptions(); });
        // The Window menu's panels and the inspector and transform pages.
        // A panel command whose panel is not part of the program yet (the
        // panel factory makes a stand-in without a window) goes unhandled,
        // so that its item shows grey.
        case 266:
            return IsPanelBuilt(460) && handled([&] { ToggleColorMixer(); });
        case 267:
            return IsPanelBuilt(77) && handled([&] { ToggleColorPanel(); });
        case 269:
        case 564:
            return IsPanelBuilt(24) && handled([&] { ToggleAlignPanel(); });
        case 274:
            return IsPanelBuilt(176) && handled([&] { ToggleHalftonePanel(); });
        case 322:
            return IsPanelBuilt(383) && handled([&] { ToggleStylesPanel(); });
        case 323:
            return IsPanelBuilt(378) && handled([&] { ToggleSpellingPanel(); });
        case 334:
            return IsPanelBuilt(423) && handled([&] { ToggleTintsPanel(); });
        case 345:
            return IsPanelBuilt(433) && handled([&] { ShowTextPanels(); });
        case 346:
            return IsPanelBuilt(192) && handled([&] { ToggleLayersPanel(); });
        case 792:
            return IsPanelBuilt(504) && handled([&] { ToggleSymbolLibraryPanel(); });
        case 503:
            return IsPanelBuilt(370) && handled([&] { ToggleFindTextPanel(); });
        case 505:
            return IsPanelBuilt(370) && handled([&] { OpenFindTextPanel(); });
        case 533:
            return IsPanelBuilt(150) && handled([&] { ToggleFindPanel(); });
        case 527:
            // Edit > Find Graphics opens the panel (and brings its tab forward).
            return IsPanelBuilt(150) && handled([&] {
                if (IwApp* app = GetIwApp())
                    app->ShowPanel(150, true, true, true);
            });
        case 539:
        case 540:
        case 541:
        case 542:
        case 543:
            return handled([&] { ShowTransformPage(key); });
        case 479:
        case 480:
        case 481:
        case 482:
        case 483:
        case 484:
        case 485:
        case 486:
        case 487:
        case 488:
        case 489:
        case 559:
        case 560:
        case 561:
        case 562:
        case 563:
            return IsPanelBuilt(InspectorPagePanel(key)) && handled([&] { ShowInspectorPage(key); });
        case 578:
        case 595:
        case 596:
            return handled([&] { OpenCustomizeSheet(key); });
        case 302:
            return handled([&] { ImportFile(); });
        case 298:
            // Edit > Preferences...: the sheet, on the page last created.
            return handled([&] { OpenPreferences(); });
        case 576:
            // Help > Welcome Centre...: the welcome screen and the
            // new-document wizards.
            return handled([&] { RunToolsDialog(); });
        case 347:
            return handled([&] { ActivateListedWindow(); });
        case 397:
            return handled([&] { CascadeWindows(); });
        case 398:
        case 659:
            return handled([&] { TileWindows(key); });
        case 399:
            return handled([&] { ArrangeIcons(); });
        case 257:
            return handled([&] { ShowAbout(); });
        // Copy Special and Paste Special.
        case kCopySpecialCommand:
        case kPasteSpecialCommand:
            return handled([&] { RunClipboardSpecial(key); });
        // help: the contents, the first steps, help for the current window
        // and the help mode (the help hook takes them first; these run when
        // they reach the aide another way, and keep the items enabled).
        // The contents and the first steps open a topic in the desktop's
        // browser: grey without the topic or a program to open it.
        case kHelpContentsCommand:
        case kHelpStartCommand:
            return CanShowHelpTopic(HelpContextForCommand(key)) &&
                   handled([&] { ShowHelpTopic(HelpContextForCommand(key)); });
        case kHelpWindowCommand:
            return handled([&] {
                if (const plat::WindowId frame = GetFrameWindow())
                    plat::post(frame, plat::Ev::User, kShowWindowHelpMessage, 0, 0);
            });
        case kHelpModeCommand:
            return handled([&] { EnterHelpMode(); });
        case kHelpModeEndCommand:
            return handled([&] { LeaveHelpMode(); });
        case 338:
            return handled([&] { ToggleTransformPanel(); });
        // The plug-in manager.
        case 518:
            return handled([&] { RunModletManager(); });
        // Commands > Collect for Output...
        case 677:
            return handled([&] { CollectForOutput(); });
        default:
            // Among them the commands of services that are not part of the
            // program yet: the panels and inspectors (the panel factory
            // makes stand-ins only), the preferences sheet, plug-ins,
            // customisation, the SWF preview and
            // export, help and its movies (there is no movie player). They
            // go unhandled, so the menus show them grey.
            return false;
    }
}

void IwAppAide::RefreshAfterActivation(bool activated) {
    aide_detail::AideState& st = aide_detail::TheAideState();
    if (st.activationRefresh)
        return;
    st.activationRefresh = true;
    if (activated) {
        if (const plat::WindowId modeless = GetActiveModelessWindow(); modeless && plat::isWindow(modeless))
            plat::post(plat::topLevel(modeless), plat::Ev::Activate, plat::WA_ACTIVE, plat::WA_ACTIVE, 0);
        RequestIdleUpdate();
    }
    st.activationRefresh = false;
}

void IwAppAide::CloseSequence(plat::Event& e, bool fromEndSession) {
    aide_detail::AideState& st = aide_detail::TheAideState();
    const plat::WindowId frame = GetFrameWindow();
    bool mayQuit = true;
    if (!fromEndSession) {
        if (embeddingMode_ != 0 && e.wparam == 0) {
            plat::post(frame, plat::Ev::Command, aide_detail::kQuitCommand, aide_detail::kQuitCommand, 0);
            return;
        }
        st.activationRefresh = true;
        // A close request that arrives while one is carried out (from a
        // dialog the first one opened) is ignored: the first one decides.
        if (IsApplicationClosing())
            return;
        // A dialog's run disables the frame and a menu holds the input, so
        // the user's own Close and Quit cannot come now; a termination signal
        // can. Carried out inside that run it would ask about, and close,
        // documents under the dialog (the one a Save As is saving) or the
        // menu: it waits for the main loop instead.
        if (aide_detail::ModalRunHoldsInput(frame)) {
            st.closeWaiting = true;
            st.activationRefresh = false;
            return;
        }
        if (GetPrefBool("SaveWindowSizeNLoc") && frame) {
            if (!plat::isIconic(frame))
                WriteWindowPlacementPref(kFramePlacementClass, FrameOuterRect(frame), false, false, kPlacementRect);
            WriteWindowPlacementPref(kFramePlacementClass, {}, false, plat::isZoomed(frame), kPlacementState);
        }
        SetApplicationClosing(true);
        // The toolbars' checks become their preferences before the
        // preferences file is written.
        SaveToolbarLayouts();
        try {
            IwApp* app = PeekIwApp();
            mayQuit = !app || app->CanQuit(true);
        } catch (...) {
            SetApplicationClosing(false);
            st.activationRefresh = false;
            throw;
        }
        SetApplicationClosing(false);
    } else {
        mayQuit = e.wparam != 0;
    }
    if (IsApplicationClosing())
        return;
    SetApplicationClosing(true);
    if (!mayQuit) {
        SetApplicationClosing(false);
        st.activationRefresh = false;
        return;
    }
    try {
        Quit();
    } catch (const ExceptionRec& err) {
        SetApplicationClosing(false);
        st.activationRefresh = false;
        if (err.code() != 0)
            throw;
        return;
    }
    if (!IsShutDown())
        ShutDown();
    st.activationRefresh = false;
    SetApplicationClosing(false);
}

void LayOutAroundControlBars(plat::WindowId frame, plat::WindowId client) {
    if (!client || !plat::isWindow(client))
        return;
    plat::Rect area = plat::clientRect(frame);
    CControlBar::GetUnionArea(area);
    plat::setPos(client, plat::kZBottom, area, plat::SWP_NOACTIVATE);
}

void IwAppAide::ShutDown() {
    UnloadTablet();
    for (int32_t kind : {1, 2, 3, 5})
        ReleaseDialogFonts(kind);
    GetPrinterServices(nullptr);
    MApp::ShutDown();
}

intptr_t IwAppAide::FrameWindowProc(plat::Event& e) {
    using plat::Ev;
    aide_detail::AideState& st = aide_detail::TheAideState();
    try {
        switch (e.kind) {
            case Ev::Destroy:
                plat::acceptFiles(e.window, false);
                plat::removeClipboardFormatListener(e.window);
                return plat::mdi::defFrameProc(e, GetMDIClient());
            case Ev::ClipboardUpdate:
                // Another program copied (or this one did): Paste and its
                // neighbours are enabled again from what is on offer now.
                NotifyClipboardChanged();
                return 0;
            case Ev::Size: {
                if (e.wparam != plat::SIZE_MINIMIZED)
                    plat::post(e.window, Ev::User, kActivationRefreshMessage, 1, 0);
                const intptr_t result = plat::mdi::defFrameProc(e, GetMDIClient());
                // The control bars snap to the new size; the document area
                // is what they leave.
                CControlBar::UpdateControlBars();
                LayOutAroundControlBars(e.window, GetMDIClient());
                if (st.started && !plat::isIconic(e.window) && GetPrefBool("SaveWindowSizeNLoc"))
                    WriteWindowPlacementPref(kFramePlacementClass, FrameOuterRect(e.window), false, false,
                                             kPlacementRect);
                return result;
            }
            case Ev::Move:
                if (st.started && !plat::isIconic(e.window) && GetPrefBool("SaveWindowSizeNLoc"))
                    WriteWindowPlacementPref(kFramePlacementClass, FrameOuterRect(e.window), false, false,
                                             kPlacementRect);
                return plat::mdi::defFrameProc(e, GetMDIClient());
            case Ev::Notify:
                // A control bar changed its size or visibility.
                if (const auto* header = reinterpret_cast<const plat::NotifyHeader*>(e.lparam);
                    header && header->code == kCBNLayoutChanged && CControlBar::GetObjectPtr(header->from)) {
                    LayOutAroundControlBars(e.window, GetMDIClient());
                    return 0;
                }
                // A toolbar's tooltip asks for its control's text, and the
                // panel library reports a control placed in a toolbar (the
                // toolbars pass both on to the frame).
                {
                    bool taken = false;
                    const intptr_t answer = HandleToolbarCommand(e.window, e, &taken);
                    if (taken)
                        return answer;
                }
                return plat::mdi::defFrameProc(e, GetMDIClient());
            case Ev::Close:
                CloseSequence(e, false);
                return 0;
            case Ev::EndSession:
                CloseSequence(e, true);
                return 0;
            case Ev::QueryEndSession: {
                // The session manager asks while a dialog runs or a menu is
                // open: the close questions would run inside that modal loop
                // (and close the document a Save As is saving). The end of
                // the session is refused instead; the user ends the dialog
                // and logs off again.
                if (aide_detail::ModalRunHoldsInput(e.window))
                    return 0;
                IwApp* app = PeekIwApp();
                return !app || app->CanQuit(true) ? 1 : 0;
            }
            case Ev::ActivateApp:
                if (!st.started || st.activationRefresh)
                    return plat::mdi::defFrameProc(e, GetMDIClient());
                if (e.wparam && !plat::isIconic(e.window))
                    RefreshAfterActivation(true);
                return plat::mdi::defFrameProc(e, GetMDIClient());
            case Ev::KeyDown:
            case Ev::KeyUp:
            case Ev::SysKeyDown:
            case Ev::SysKeyUp:
                if (e.kind == Ev::KeyDown && e.wparam == plat::VK_RETURN)
                    plat::activate(e.window);
                // A modifier pressed or released while the frame has the
                // keyboard chooses the active tool again; the base then
                // tells the active document window's target.
                if (!IsTrackingMouse())
                    if (IwApp* app = PeekIwApp())
                        app->RefreshToolCursor();
                return MApp::FrameWindowProc(e);
            case Ev::Command: {
                if (IsTrackingMouse())
                    return 0;
                const uint32_t id = plat::loWord(e.wparam);
                // The window menu's entries share their ids with commands
                // (347 is also Listed Window): only a chosen entry switches
                // windows; a shortcut or another menu's item is a command.
                if (id >= kFirstDocumentWindowId && id <= 387 && plat::mdi::isListedCommand(GetMDIClient(), e))
                    return plat::mdi::defFrameProc(e, GetMDIClient());
                // A toolbar control's command or field notification.
                if (e.lparam != 0) {
                    bool taken = false;
                    const intptr_t answer = HandleToolbarCommand(e.window, e, &taken);
                    if (taken)
                        return answer;
                }
                if (e.lparam == 0)
                    if (MMenu* bar = GetInstalledMenuBar())
                        bar->Dispatch(int32_t(id));
                plat::mdi::defFrameProc(e, GetMDIClient());
                return 0;
            }
            case Ev::SysCommand:
                if (plat::isIconic(e.window) && ((e.code & 0xFFF0u) == plat::SC_RESTORE ||
                                                  (e.code & 0xFFF0u) == plat::SC_MAXIMIZE))
                    plat::post(e.window, Ev::User, kShowPanelsMessage, 0, 0);
                return plat::mdi::defFrameProc(e, GetMDIClient());
            case Ev::EnterIdle:
                // A request to end the program that waits for a dialog box
                // nobody is answering (a termination signal at an alert or
                // the welcome dialog) would wait for ever: the box is
                // cancelled, and the request carried out once the main loop
                // is back. The file chooser's wait names the frame, not a box.
                if (st.closeWaiting && e.wparam == plat::MSGF_DIALOGBOX && e.lparam &&
                    plat::WindowId(e.lparam) != e.window && plat::isWindow(plat::WindowId(e.lparam)))
                    plat::post(plat::WindowId(e.lparam), Ev::Command, plat::IDCANCEL, plat::IDCANCEL, 0);
                return plat::mdi::defFrameProc(e, GetMDIClient());
            case Ev::EnterMenuLoop:
                st.menuLoop = true;
                return plat::mdi::defFrameProc(e, GetMDIClient());
            case Ev::ExitMenuLoop:
                st.menuLoop = false;
                return plat::mdi::defFrameProc(e, GetMDIClient());
            case Ev::DropFiles: {
                const std::vector<std::string> files = plat::droppedFiles(e.wparam);
                plat::dragFinish(e.wparam);
                OpenDroppedFiles(files);
                return 0;
            }
            // shell: the status text of the item under the menu cursor.
            case Ev::MenuSelect:
                if (plat::hiWord(e.wparam) != 0xFFFF)
                    SetToolbarStatusText(MenuItemStatusText(int32_t(plat::loWord(e.wparam))));
                return plat::mdi::defFrameProc(e, GetMDIClient());
            // shell: installed fonts changed: the default face is made
            // again and every open document's windows redraw.
            case Ev::FontChange:
                RefreshFonts();
                InvalidateFontNameList();  // font-name list: made again at the next activation
                // The font manager's lists and menu: a family the current
                // text uses that is gone leaves the default text attributes.
                GetFontMgrAide()->RefreshFontList(false);
                RefreshFontMenu();
                for (DocMan* doc : iw::OpenDocuments())
                    if (MList* windows = doc ? doc->GetWindowList() : nullptr)
                        for (int32_t i = 0; i < windows->Count(); ++i)
                            if (auto* w = dynamic_cast<MWindow*>(windows->At(i)); w && w->GetHWND())
                                plat::invalidate(w->GetHWND(), static_cast<const plat::Rect*>(nullptr), true);
                return plat::mdi::defFrameProc(e, GetMDIClient());
            case Ev::RenderFormat:
                // shell: the clipboard owner renders the promised format.
                if (ClipboardRenderer* owner = GetClipboardOwner())
                    owner->Render(static_cast<uint32_t>(e.wparam), false);
                return 0;
            case Ev::RenderAllFormats:
                return 0;
            case Ev::User:
                if (e.code == kActivationRefreshMessage) {
                    RefreshAfterActivation(e.wparam != 0);
                    return 0;
                }
                if (e.code == kHelpMessage) {
                    // F1 over the frame: the active panel or dialog shows its
                    // own topic, else the program's first topic shows.
                    if (const plat::WindowId modeless = GetActiveModelessWindow(); modeless && plat::isWindow(modeless))
                        plat::send(modeless, Ev::User, kHelpMessage, e.wparam, e.lparam);
                    else
                        ShowHelpTopic(0);
                    return 0;
                }
                if (e.code == kShowPanelsMessage) {
                    ShowStartupPanels();
                    return 0;
                }
                if (e.code == kHandOverMessage) {
                    // The line is read at once (a later hand-over replaces
                    // it); its document opens once no modal run holds the
                    // input, else OnIdle posts this message again then.
                    st.handOverPosted = false;
                    if (std::string path = ReadForwardedCommandLine(); !path.empty())
                        st.handOversWaiting.push_back(std::move(path));
                    if (aide_detail::ModalRunHoldsInput(e.window))
                        return 0;
                    std::vector<std::string> paths;
                    paths.swap(st.handOversWaiting);
                    for (const std::string& path : paths) {
                        SetStartupFiles(path, 0);
                        try {
                            OpenDocuments();
                        } catch (const ExceptionRec&) {
                        }
                    }
                    return 0;
                }
                break;
            default:
                break;
        }
        return MApp::FrameWindowProc(e);
    } catch (const ExceptionRec&) {
        throw;
    } catch (...) {
        return 0;
    }
}

int32_t IwAppAide::Run(int showCommand) {
    aide_detail::AideState& st = aide_detail::TheAideState();
    try {
        SetErrorReportHook(aide_detail::ReportQueuedError);
        SetWarningAlertHook(aide_detail::ShowWarningOfCode);
        SetWarningTextAlertHook(aide_detail::ShowWarningOfCodeWithText);
        SetWarningDialogRunner(aide_detail::RunWarning);
        SetRunaroundDialogRunner(&RunRunaroundDlg);
        SetLibraryFileChooser(&aide_detail::ChooseColorLibraryPath);
        SetModalRunObserver(&NoteModalDialogRun);
        SetCloseDocumentHook(&CloseDocumentWindows);
        SetQuitQuestionHook(&AskQuitQuestion);
        InitDataTypesAndFolders();
        // Copies of documents mailed in an earlier run, kept until the mail
        // program could read them, go after a day.
        RemoveOldMailCopies();
        if (IwApp* app = PeekIwApp())
            app->StartUp();
        // The printer services read the print service's queues once here.
        CIwPrinterServices* printers = nullptr;
        GetPrinterServices(&printers);
        st.started = true;
        plat::addClipboardFormatListener(GetFrameWindow());
        // The user's shortcut set replaces the built-in table.
        LoadShortcutSetAtStartup();
        ReadIntlSettings();
        if (MMenu* menu = GetMenu())
            menu->ShowAccelerators();
        const plat::WindowId frame = GetFrameWindow();
        bool placed = false;
        if (GetPrefBool("SaveWindowSizeNLoc")) {
            plat::Rect stored;
            if (ReadWindowPlacementPref(kFramePlacementClass, kPlacementState, nullptr)) {
                showCommand = plat::SW_MAXIMIZE;
                placed = true;
            } else if (ReadWindowPlacementPref(kFramePlacementClass, kPlacementRect, &stored)) {
                // A stored place too small to use leaves the frame as made.
                placed = true;
                if (stored.height() > 150 && stored.width() > 300)
                    plat::placeFrame(frame, stored);
            }
            EnsureWindowOnScreen(frame);
        }
        // Without any stored place (a fresh profile), the frame first fills
        // most of the work area.
        if (!placed && !plat::isVisible(frame))
            PlaceFrameFirstTime(frame);
        if (embeddingMode_ != 0)
            showCommand = plat::SW_HIDE;
        // The whole frame, title bar included, starts inside the work area.
        if (!plat::isVisible(frame))
            PlaceFrameInWorkArea(frame);
        plat::show(frame, showCommand);
        SetMenuItemState(int32_t(aide_detail::kToggleAllPanelsCommand), 1);
        CreateHelp(frame);
        SetCommandStatusTextHook(&MenuItemStatusText);
        SetHelpMenuRecomputeHook([] {
            if (auto* aide = dynamic_cast<IwAppAide*>(GetCurrentAide()))
                if (MMenu* menu = aide->GetMenu())
                    menu->ApplyHandlerGreying();
        });
        ShowStartupPanels();
        plat::activate(frame);
        KeepSplashOnTop();
        StartRunning();
        bool welcome = false;
        if (startupPath_) {
            OpenDocuments();
            if (printFlag_ == 1)
                plat::post(frame, plat::Ev::Command, kPrintCommand, kPrintCommand, 0);
        } else {
            welcome = true;
        }
        MainMessageLoop(welcome);
        if (!IsShutDown())
            ShutDown();
    } catch (const ExceptionRec& e) {
        if (!IsShutDown())
            ShutDown();
        ShowErrorAlert(e.code(), e.context(), nullptr);
    } catch (const std::bad_alloc&) {
        if (!IsShutDown())
            ShutDown();
        ShowErrorAlert(err::kMemory, 0, nullptr);
    }
    SetErrorReportHook(nullptr);
    SetWarningAlertHook(nullptr);
    SetWarningTextAlertHook(nullptr);
    SetWarningDialogRunner(nullptr);
    SetRunaroundDialogRunner(nullptr);
    SetLibraryFileChooser(nullptr);
    SetModalRunObserver(nullptr);
    SetCloseDocumentHook(nullptr);
    SetQuitQuestionHook(nullptr);
    return 0;
}

void IwAppAide::OpenDroppedFiles(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        SetStartupFiles(file, 0);
        OpenDocuments();
        if (lastOpenFailed_)
            break;  // the files after a failing one stay closed
    }
}

Word IwAppAide::Quit() {
    try {
        // shell: clipboard contents promised to other programs are offered
        // for conversion before the program ends.
        OfferClipboardConversionAtQuit();
        ReleaseHelp();
        SetHelpMenuRecomputeHook(nullptr);
        HideForEmbedding(plat::SW_SHOW);
        const plat::WindowId frame = GetFrameWindow();
        const Word result = MApp::Quit();
        if (frame && plat::isWindow(frame))
            plat::setMenu(frame, 0);
        SetInstalledMenuBar(nullptr);
        SetMenuBar(nullptr);
        menuBar_.reset();
        return result;
    } catch (const ExceptionRec&) {
        return 0;
    }
}

void IwAppAide::MainMessageLoop(bool welcome) {
    // A start without documents to open greets the user first: the welcome
    // screen (its choices open or make a document) and then, once, the
    // introductory movie.
    // Recovery copies left by the end of the last session are offered
    // first; documents opened from them take the welcome screen's place.
    const bool recovered = embeddingMode_ == 0 && OfferRecoveryCopies(GetFrameWindow()) == RecoveryChoice::kOpen;
    if (embeddingMode_ == 0 && welcome && !recovered && GetPrefBool("ShowWelcomeWizard"))
        RunWelcome(GetFrameWindow());
    if (embeddingMode_ == 0 && welcome && GetPrefBool("ShowWelcomeMovie")) {
        PlayHelpMovie(821);
        SetPrefByName("ShowWelcomeMovie", "No");
    }
    plat::Event e;
    for (;;) {
        try {
            if (!plat::getEvent(e))
                return;
            plat::WindowId client = GetMDIClient(), frame = GetFrameWindow();
            bool taken = client && plat::mdi::translateSysAccel(client, e);
            const std::vector<plat::Accel>* table = GetFrameAccelerators();
            const bool fieldKey =
                e.kind == plat::Ev::KeyDown &&
                FocusedFieldTakesKey(plat::focus(), uint32_t(e.wparam), plat::keyState(plat::VK_CONTROL) < 0,
                                     plat::keyState(plat::VK_SHIFT) < 0, plat::keyState(plat::VK_MENU) < 0);
            if (!taken && frame && table && !fieldKey)
                taken = plat::translateAccelerator(frame, *table, e);
            if (!taken) {
                if (!IsTrackingMouse() && PortFrameDepth() > 0)
                    PortPopAll();
                plat::WindowId modeless = GetActiveModelessWindow();
                bool navigated = false;
                if (modeless && plat::isWindow(modeless)) {
                    navigated = plat::isDialogEvent(modeless, e);
                    if (!navigated && table && !fieldKey)
                        navigated = plat::translateAccelerator(modeless, *table, e);
                }
                if (!navigated) {
                    plat::translate(e);
                    plat::dispatch(e);
                }
            }
            OnIdle();
        } catch (const ExceptionRec& err) {
            aide_detail::ReportLoopError(err.code(), err.context());
        } catch (const std::bad_alloc&) {
            aide_detail::ReportLoopError(err::kMemory, 0);
        }
    }
}

void IwAppAide::OnIdle() {
    aide_detail::AideState& st = aide_detail::TheAideState();
    if (st.closeWaiting && !st.menuLoop)
        if (const plat::WindowId frame = GetFrameWindow(); frame && plat::isEnabled(frame)) {
            st.closeWaiting = false;
            plat::post(frame, plat::Ev::Close, 0, 0, 0);
        }
    if (!st.handOversWaiting.empty() && !st.handOverPosted)
        if (const plat::WindowId frame = GetFrameWindow(); frame && !aide_detail::ModalRunHoldsInput(frame))
            st.handOverPosted = plat::post(frame, plat::Ev::User, kHandOverMessage, 0, 0);
    if (plat::hiWord(plat::queueStatus(plat::QS_KEY | plat::QS_MOUSEBUTTON | plat::QS_MOUSEMOVE)) != 0)
        return;
    if (NeedsIdle()) {
        DoIdle();
        // A document window left blank while it could not draw is drawn now.
        RepaintWindowsSkippedWhileBusy();
    }
    if (IdleUpdateRequested() && !IsTrackingMouse())
        if (IwApp* app = PeekIwApp()) {
            app->Idle();
            // The toolbar commands follow the menu states the idle pass set.
            UpdateToolbarStates();
        }
    // The document fields follow the active view's zoom and display mode.
    RefreshDocFieldsIfChanged();
    st.activationRefresh = false;
    // Between messages nothing long runs: the busy indicator comes down and
    // an abort asked for during the last message does not stop the next.
    StopBusyIndicator();
    ResetUserAbort();
}

void IwAppAide::OnModalIdle(int code) {
    // Menus close before anything they choose runs; only dialogs apply.
    if (code != plat::MSGF_DIALOGBOX)
        return;
    try {
        // As between the main loop's messages: the busy indicator comes
        // down, and an abort asked for during the dialog's last message
        // does not stop the drawing the pass does.
        StopBusyIndicator();
        ResetUserAbort();
        RunModalIdlePass();
    } catch (const ExceptionRec& err) {
        aide_detail::ReportLoopError(err.code(), err.context());
    } catch (const std::bad_alloc&) {
        aide_detail::ReportLoopError(err::kMemory, 0);
    }
}

void IwAppAide::ShowStartupPanels() {
    const plat::WindowId frame = GetFrameWindow();
    if (startupPanelsShown_ || framePending_ || !frame || !plat::isVisible(frame) || plat::isIconic(frame))
        return;
    IwApp* app = PeekIwApp();
    if (!app)
        return;
    // The toolbars: the main toolbar docks first, at the top; the toolbox
    // then docks in the left bar below it, the status toolbar at the bottom.
    CreateToolbars();
    app->ShowPanel(kFontMgrPanel, true, true, true);
    startupPanelsShown_ = true;
    ReopenStartupPanels();
    plat::activate(frame);
}

}  // namespace iw
