/*
 * Keeps the toolbar controls enabled, checked and drawn to match the menu, the current document
 * and the chosen tool. UpdateToolbarStates makes the full pass, while a monitor object listening
 * on the application's board and on the current document's board runs either that pass or a
 * narrower refresh, depending on the key that changed. The last tool seen, the checked plug-in
 * button and both boards live in one runtime state that the functions share.
 * SubscribeToolbarMonitor has to succeed before the document's board can be followed, because the
 * switch from one document's board to the next does nothing without a monitor.
 */
#include "Win/Shell/ToolbarStates.h"
#include "Win/Panels/InspectorRules.h"

#include <new>
#include <unordered_map>
#include <vector>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/CommandIcons.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/StatusText.h"
#include "Win/Shell/TextToolbar.h"
#include "Win/Shell/DocFields.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/PluginButtons.h"
#include "Win/Shell/SWFViewer.h"
#include "Win/Framework/MApp.h"
#include "Win/Shell/Toolbars.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "tools/Tool.h"
#include "tools/ToolMgr.h"

namespace iw {

namespace toolbarstates_detail {

struct StatesState : RuntimeState {
    Object* lastTool = nullptr;  // compared only, never dereferenced
    // Command id of the plug-in button that is checked now, 0 for none; kept so that the button
    // can be unchecked when another takes over.
    int32_t checkedPluginButton = 0;
    // Owns the listener; a non-null value also marks the subscription as done.
    OPtr<TBarMonitor> monitor;
    BlackBoard* board = nullptr;  // not retained: the application's
    BlackBoard* documentBoard = nullptr;  // the current document's, while subscribed
};

StatesState& StatesSt() {
    return Runtime::Get().State<StatesState>();
}

// The fourteen plug-in classes whose buttons need a document.
const PexGuid kDocumentPluginClasses[] = {
    {0xB5F29640, 0x2CC8, 0x11D0, {0x8D, 0x14, 0x00, 0x20, 0xAF, 0xDA, 0x20, 0x32}},
    {0x2E3672C0, 0xFB41, 0x11CF, {0xBC, 0x50, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}},
    {0xCA1D0688, 0xB54E, 0x11CF, {0xA3, 0x07, 0x08, 0x00, 0x07, 0x57, 0xC2, 0x6F}},
    {0xCB38BAA0, 0xB7E9, 0x11D0, {0xAF, 0xF4, 0x00, 0xC0, 0x4F, 0xD7, 0x45, 0x3D}},
    {0xE2BF8836, 0xB25C, 0x11CF, {0x8B, 0xA1, 0x08, 0x00, 0x07, 0x57, 0xC2, 0x6F}},
    {0xA3A381B2, 0xBBD3, 0x11D0, {0xB9, 0xCF, 0x00, 0x05, 0x02, 0xE8, 0xB8, 0x6F}},
    {0x1FE84D80, 0x1ECA, 0x11D1, {0x91, 0xE8, 0x00, 0xC0, 0x4F, 0xD7, 0x45, 0x3D}},
    {0xB9C24E00, 0xCB43, 0x11CF, {0xB1, 0x10, 0x00, 0xAA, 0x00, 0xB8, 0x43, 0x56}},
    {0xB1BDD340, 0x36D4, 0x11CF, {0x81, 0x7E, 0x08, 0x00, 0x07, 0x77, 0x6D, 0xFB}},
    {0x4B4E86C2, 0xB47E, 0x11CF, {0xA2, 0x98, 0x08, 0x00, 0x07, 0x57, 0xC2, 0x6F}},
    {0x668AC661, 0x1F29, 0x11D1, {0xA7, 0xBD, 0x00, 0xAA, 0x00, 0xBB, 0xAB, 0xEF}},
    {0xAC527283, 0x0001, 0xC68E, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}},
    {0x70DD5277, 0x834E, 0x4778, {0xBA, 0x8B, 0x76, 0xD9, 0x56, 0xE5, 0xF9, 0x84}},
    {0xAB96F26D, 0x31FE, 0x223D, {0x70, 0x95, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}},
};

// The toolbar controls by id while an update runs (one walk over the
// toolbars instead of one per id); null outside an update.
std::unordered_map<uint16_t, std::vector<plat::WindowId>>* g_controlsById = nullptr;

// During a pass this uses the index and touches only windows whose state differs, so unchanged
// controls get no needless enable call. The handles were gathered when the pass began, hence the
// isWindow check before each use. Without an index the toolbar class looks the control up itself.
void StatesEnable(uint16_t id, bool on) {
    if (!g_controlsById) {
        CToolBar::EnableCtrl(id, on ? 1 : 0);
        return;
    }
    auto it = g_controlsById->find(id);
    if (it == g_controlsById->end())
        return;
    for (plat::WindowId c : it->second)
        if (plat::isWindow(c) && plat::isEnabled(c) != on)
            plat::enable(c, on);
}

// Without an index the answer is yes, so that a caller skips an id only when its absence is known.
bool HasControl(uint16_t id) {
    return !g_controlsById || g_controlsById->count(id) != 0;
}

// Publishes its own map through g_controlsById for as long as it lives, and the destructor
// withdraws it even when the pass ends by an exception. Copying is barred because the global
// points into this one object.
struct ControlIndex {
    std::unordered_map<uint16_t, std::vector<plat::WindowId>> byId;
    ControlIndex() {
        for (CToolBar* bar : CToolBar::Registry())
            for (plat::WindowId c : bar->Children())
                byId[uint16_t(plat::windowLong(c, plat::GWL_ID) & 0xFFFF)].push_back(c);
        g_controlsById = &byId;
    }
    ~ControlIndex() { g_controlsById = nullptr; }
    ControlIndex(const ControlIndex&) = delete;
    ControlIndex& operator=(const ControlIndex&) = delete;
};

void StatesEnableRange(uint16_t first, uint16_t last, bool on) {
    // Both ends are included. The counter is wider than the ids, so a last of 65535 would still
    // end the loop instead of wrapping to 0.
    for (uint32_t id = first; id <= last; ++id)
        StatesEnable(uint16_t(id), on);
}

// 642 lies just outside the first range: it is the text style list, not a tool.
bool IsToolButton(uint32_t id) {
    return (id >= 621 && id <= 641) || (id >= 801 && id <= 803);
}

// The icon of the script module (the program module when the script module
// lacks it); 0 when neither has it.
plat::IconId StatesScriptIcon(uint32_t id) {
    // The icon theme's picture where the icon table names one (the same
    // size and look as the other buttons), else the script's.
    if (const plat::IconId themed = CommandIcon(int32_t(id), kToolbarIconSize))
        return themed;
    for (const plat::Module* m : {GetScriptModule(), GetProgramModule()}) {
        if (!m)
            continue;
        // An empty picture moves the search on to the next module instead of ending it.
        const plat::Bitmap image = m->icon(plat::ResId(id), 16);
        if (!image.empty())
            return plat::createIcon(image);
    }
    return 0;
}

// NotifyChange compares keys by pointer, which relies on interning to give the same object for the
// same name.
MName* StatesKey(const char* name) {
    return MNameIntern(name);
}

// Moves the monitor from the former document's board to the new one; a null document only detaches
// it. The unchanged-board test keeps the keys from being added a second time. The former board is
// still called to remove the listeners, so it must be alive at that moment.
void SubscribeDocumentBoard(DocMan* doc) {
    StatesState& st = StatesSt();
    BlackBoard* board = doc ? doc->GetBoard() : nullptr;
    if (!st.monitor || board == st.documentBoard)
        return;
    if (st.documentBoard)
        for (const char* key : {"TextAttrsCur", "CurrentPage", "Units", "CurrentSelection"})
            st.documentBoard->RemoveListener(StatesKey(key), st.monitor.get());
    st.documentBoard = board;
    if (!board)
        return;
    // The document's own keys: its text attributes, and (so that the fields
    // follow a document's page, units and selection, which its board
    // declares for itself) the page, units and selection.
    for (const char* key : {"TextAttrsCur", "CurrentPage", "Units", "CurrentSelection"})
        board->AddListener(StatesKey(key), st.monitor.get(), 8);
}

}  // namespace toolbarstates_detail

using namespace toolbarstates_detail;

int32_t DocumentPluginClassCount() {
    // Taken from the table itself, so a row added there needs no change here.
    return int32_t(std::size(kDocumentPluginClasses));
}

// The order of the steps matters: step 1 gives each control its menu command's state, and step 3
// then overrides some of the same ids. For example 706 first follows the menu, but ends up enabled
// exactly when a document is open and the test movie window is not active.
void UpdateToolbarStates() {
    const ControlIndex index;
    // Step 1: the menu commands as the menu bar shows them.
    auto* aide = dynamic_cast<IwAppAide*>(GetCurrentAide());
    MMenu* menu = aide ? aide->GetMenu() : nullptr;
    if (menu)
        for (int32_t id = 256; id <= 827; ++id) {
            // The excluded ids do not take their state from the menu; the tool buttons and the
            // style list among them are set in step 3. Asking HasControl here spares the menu
            // lookups for ids that no toolbar carries.
            if ((id >= 621 && id <= 642) || id == 729 || (id >= 801 && id <= 803) || !HasControl(uint16_t(id)))
                continue;
            const std::string path = MenuItemPath(id).substr(0, 120);
            if (path.empty())
                continue;
            // Commands kept for shortcuts only are no items of the bar:
            // their controls are left as they are.
            if (plat::menuState(menu->GetHMENU(), uint32_t(id), plat::MF_BYCOMMAND) == 0xFFFFFFFFu)
                continue;
            StatesEnable(uint16_t(id), menu->IsItemEnabled(path, id));
        }
    // Step 2: the document's state.
    DocMan* d = GetCurrentDocMan();
    const bool doc = d != nullptr;
    const bool accepts = doc;
    const bool editable = accepts;
    MList* pages = d ? d->GetPageList() : nullptr;
    // Page controls need somewhere to go: with one page pagesOk is false and the page field and
    // both page buttons are grey, while with two pages they are enabled unless the test movie
    // window is active.
    const bool multiPage = editable && pages && pages->Count() >= 2;
    // The test movie window is active; no movie player exists here.
    MWindow* active = GetActiveWindowAide();
    const bool swf = active && active->GetClassId() == classid::kSWFViewerAide;
    const bool player = false;
    const bool plain = doc && !swf;
    const bool edit = editable && !swf;
    const bool pagesOk = edit && multiPage;
    // Step 3.
    // The test movie exports and saves without a player as well.
    StatesEnable(813, doc);
    for (uint16_t id : {807, 808, 809, 810, 811, 812})
        StatesEnable(id, player && swf);
    // Saving a movie needs no player.
    StatesEnable(814, swf);
    StatesEnable(815, player);
    StatesEnableRange(642, 646, plain);
    // Bold and Italic stay grey for a family without the face they would
    // switch to (the text toolbar greys them as the family is chosen).
    StatesEnable(kTextBoldButton, plain && TextStyleButtonUsable(kTextBoldButton));
    StatesEnable(kTextItalicButton, plain && TextStyleButtonUsable(kTextItalicButton));
    // The tool buttons depend on the document alone, so they stay enabled while the test movie
    // window is active.
    StatesEnableRange(621, 639, doc);
    StatesEnable(640, accepts);
    StatesEnable(641, accepts);
    StatesEnable(801, plain);
    StatesEnable(802, doc);
    StatesEnable(803, doc);
    StatesEnable(kViewModeField, plain);
    StatesEnable(kPageField, pagesOk);
    StatesEnable(kUnitsField, plain);
    StatesEnable(kMagnificationField, plain);
    for (uint16_t id : {706, 707, 708, 823, 817, 818, 824})
        StatesEnable(id, edit);
    // Constant states like this one replace whatever the menu gave the control in step 1.
    StatesEnable(334, true);
    StatesEnable(kPreviousPageButton, pagesOk);
    StatesEnable(kNextPageButton, pagesOk);
    for (uint16_t id : {489, 488, 482, 483})
        StatesEnable(id, true);
    // These depend only on the test movie window, so they are enabled without a document too.
    for (uint16_t id : {764, 766, 769, 771, 768, 770, 772, 773})
        StatesEnable(id, !swf);
    StatesEnableRange(604, 609, !swf);
    for (uint16_t id : {425, 426, 654, 655, 657, 704, 705})
        StatesEnable(id, !swf);
    StatesEnable(589, true);
    StatesEnable(586, true);
    StatesEnable(uint16_t(kBusyIndicatorControl), false);
    // Has to come after the calls above, as it only turns the control off: without a document it
    // has the last word, and with one the state stands as it is.
    if (!doc)
        StatesEnable(kSelectionInfoControl, false);
    // Step 4.
    g_controlsById = nullptr;
    // Forced, so the check marks are set again even if the tool is the one seen last.
    UpdateToolButtons(true);
    UpdatePageButtons();
    // Step 5.
    for (const PexGuid& cls : kDocumentPluginClasses)
        EnablePluginButtons(cls, doc);
}

void UpdateToolButtons(bool force) {
    StatesState& st = StatesSt();
    ToolMgr* mgr = GetToolMgr();
    if (!mgr)
        return;
    Object* current = mgr->GetChosenTool();
    // With no chosen tool the marks and lastTool are left as they were.
    if (current && (current != st.lastTool || force)) {
        st.lastTool = current;
        auto* tool = ObjectCast<Tool>(current);
        // An object that is no Tool gives 0, which matches no button, so all are unchecked. A
        // command id of 625 checks 625 and unchecks the other tool buttons.
        const int32_t t = tool ? tool->GetToolCmdId() : 0;
        for (uint32_t id = 621; id <= 803; ++id)
            if (IsToolButton(id))
                CheckToolbarCtrl(uint16_t(id), int32_t(id) == t);
        SetPenToolIcon();
        SetFreeformToolIcon();
    }
    // The active plug-in tool's button.
    const uintptr_t entry = IWIGetActiveModletTool();
    int32_t button = 0;
    if (entry) {
        CComponentRegistry& registry = GetComponentRegistry();
        // The registry keeps the position of its enumeration, so it is restarted before the
        // search; the first component with the active entry supplies the button.
        registry.RestartEnumeration(nullptr);
        for (CComponent* c = registry.Next(); c; c = registry.Next())
            if (c->entry == entry) {
                button = c->commandId;
                break;
            }
    }
    // Going from button 700 to 710 unchecks 700 and then checks 710; going to 0 only unchecks.
    if (button != st.checkedPluginButton) {
        if (st.checkedPluginButton)
            CheckToolbarCtrl(uint16_t(st.checkedPluginButton), false);
        if (button)
            CheckToolbarCtrl(uint16_t(button), true);
        st.checkedPluginButton = button;
    }
}

void SetPenToolIcon() {
    // The calligraphic preference wins when both are set. Only the picture changes; the control
    // keeps the id kPenToolButton.
    const uint32_t icon = GetPrefBool("IWToolCalligraphic")    ? kPenCalligraphicIcon
                          : GetPrefBool("IWToolVariableWidth") ? kPenVariableWidthIcon
                                                               : kPenToolButton;
    CToolBar::DrawCtrlIcon(kPenToolButton, StatesScriptIcon(icon));
}

void SetFreeformToolIcon() {
    CToolBar::DrawCtrlIcon(kFreeformToolButton,
                           StatesScriptIcon(GetPrefBool("FreeToolPushPull") ? kFreeformToolButton : kFreeformReshapeIcon));
}

void SetViewToggleButton(bool on) {
    CheckToolbarCtrl(uint16_t(kViewToggleButton), on);
    CToolBar::DrawCtrlIcon(kViewToggleButton, StatesScriptIcon(on ? kViewToggleOnIcon : kViewToggleButton));
}

TBarMonitor::~TBarMonitor() = default;

// The tests are independent of each other, and keys from either board arrive here.
void TBarMonitor::NotifyChange(Object* key, Object* value) {
    if (key == StatesKey("CurrentDocMan")) {
        InitPageField(0);
        ShowMagnification();
        ShowViewMode();
        ShowUnits();
        // If no tool is chosen during the pass below, the next one is then compared with null and
        // not with the address of an earlier tool.
        StatesSt().lastTool = nullptr;
        UpdateToolbarStates();
        // A value that is no DocMan becomes null here, which detaches the monitor from the former
        // document's board.
        SubscribeDocumentBoard(ObjectCast<DocMan>(value));
        RefreshTextToolbar(ObjectCast<DocMan>(value));
        SetToolbarStatusText("");
        SetStatusText654("");
        NotifyInfoBarVisibility();
        FillMagnificationList();
        CToolBar::SendCtrlMessage(kWindowComboControl, kRefreshMessage, 0, 0);
    }
    // The text toolbar follows the typing attributes and the selected text.
    if (key == StatesKey("TextAttrsCur"))
        RefreshTextToolbar(GetCurrentDocMan());
    // Not forced, so a notice that leaves the tool unchanged does not redraw the buttons.
    if (key == StatesKey("ActiveTool") || key == StatesKey("SelectedTool"))
        UpdateToolButtons(false);
    if (key == StatesKey("CurrentPage")) {
        ShowCurrentPage();
        UpdatePageButtons();
    }
    if (key == StatesKey("Units"))
        ShowUnits();
    if (key == StatesKey("CurrentSelection")) {
        // The status toolbar describes the selection (655) and shows
        // whether it is all locked (689).
        UpdateSelectionStatus();
        RefreshTextToolbar(GetCurrentDocMan());
    }
}

OPtr<TBarMonitor> NewTBarMonitor() {
    try {
        return OPtr<TBarMonitor>(new TBarMonitor());
    } catch (const std::bad_alloc&) {
        // Turns an allocation failure into the program's own exception type, so callers need to
        // handle only that.
        throw ExceptionRec(err::kMemory);
    }
}

// Repeated calls do nothing once a monitor exists. If the application or its board is not there
// yet, nothing is created, so a later call can still succeed.
void SubscribeToolbarMonitor() {
    StatesState& st = StatesSt();
    if (st.monitor)
        return;
    IwApp* app = PeekIwApp();
    auto* board = app ? ObjectCast<BlackBoard>(app->GetValue(AppKey("DefaultDocBB"))) : nullptr;
    if (!board)
        return;
    // Must be stored before SubscribeDocumentBoard runs, which returns at once when there is no
    // monitor.
    st.monitor = NewTBarMonitor();
    st.board = board;
    for (const char* key : kToolbarMonitorKeys)
        board->AddListener(StatesKey(key), st.monitor.get(), 8);
    // Picks up a document that is already current, without waiting for the next change of
    // document.
    SubscribeDocumentBoard(GetCurrentDocMan());
}

// Null until SubscribeToolbarMonitor has found the application's board; the same holds for
// ToolbarMonitorBoard.
TBarMonitor* GetToolbarMonitor() {
    return StatesSt().monitor.get();
}

Object* ToolbarMonitorBoard() {
    return StatesSt().board;
}

}  // namespace iw
