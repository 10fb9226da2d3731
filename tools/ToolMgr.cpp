/*
 * Keeps the toolbox's tools in a fixed order and turns presses, option commands and changes of
 * "ActiveTool" into one chosen tool and one highlighted button. The table kToolbox gives the list,
 * the buttons and the lookups one shared numbering. A press goes from the toolbar's window
 * procedure through PressToolButton to SelectToolByIndex, which writes "SelectedTool"; the
 * highlight moves separately, when OnSelector13 sees a new "ActiveTool" and calls
 * ToolboxIconUpdate. The manager, the highlighted index and the installed hooks are shared through
 * ToolMgrState. The toolbar is made when the aide is shown, so an index set earlier is remembered
 * and painted then.
 */
#include "tools/ToolMgr.h"
#include "tools/TextTool.h"

#include <cctype>
#include <charconv>
#include <new>
#include <string>
#include <utility>

#include "Core/Db/AppShell.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/ToolSource.h"
#include "panel-library/ControlBar.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "tools/PrintAreaTool.h"
#include "tools/Tool.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(ToolMgr);
IW_REGISTER_CLASS(ToolMgrAide);

namespace toolmgr_detail {

// A row's position in kToolbox is its toolbox index, so moving a row changes what that index means
// everywhere. SelectToolByIndex relies on row 1 being the text tool, and the end of text editing
// on row 0 being the pointer.
struct ToolboxRow {
    int32_t classId;
    int32_t command;
    const char* label;  // the button's two-letter text while it has no icon
};

// The toolbox order.
constexpr ToolboxRow kToolbox[kToolboxCount] = {
    {classid::kSelectTool, 621, "Pt"},    {classid::kTextTool, 622, "Tx"},
    {classid::kRectTool, 623, "Re"},     {classid::kNGonTool, 624, "Po"},
    {classid::kOvalTool, 625, "Ov"},     {classid::kLineTool, 626, "Ln"},
    {classid::kInkwrightTool, 627, "Pc"}, {classid::kBezierTool, 628, "Bz"},
    {classid::kKnifeTool, 629, "Kn"},     {classid::kPointTool, 630, "Pn"},
    {classid::kFreeTool, 631, "Fr"},     {classid::kCropTool, 632, "Cr"},
    {classid::kRotateTool, 633, "Ro"},    {classid::kReflectTool, 634, "Rf"},
    {classid::kScaleTool, 635, "Sc"},     {classid::kSkewTool, 636, "Sk"},
    {classid::kTraceTool, 637, "Tr"},     {classid::kMagnifyTool, 638, "Zm"},
    {classid::kLassoTool, 639, "Ls"},     {classid::kPageTool, 640, "Pg"},
    {classid::kGridTool, 641, "Gd"},     {classid::kPrintAreaTool, 801, "PA"},
    {classid::kSubSelectTool, 802, "Su"}, {classid::kHandTool, 803, "Hd"},
};

// The toolbox's buttons: two rows of twelve while floating, each button one
// toolbar cell (so that a docked column shows the whole button).
constexpr int32_t kColumns = 12;
int32_t ButtonWidth() {
    return CToolBar::ToolbarWidth();
}
int32_t ButtonHeight() {
    return CToolBar::ToolbarHeight();
}

// State shared by the manager, its aide and the free functions. shownIndex is kept here and not in
// the aide, so that an icon update arriving before there is a toolbar is not lost.
struct ToolMgrState : RuntimeState {
    OPtr<ToolMgr> manager;
    uint16_t shownIndex = kNoToolIndex;
    bool firstUpdateDone = false;
    void (*firstUpdateHook)() = nullptr;
    char (*keyHook)(int32_t index) = nullptr;
    ToolButtonPressHook pressHook = nullptr;
    std::string tipText;  // the last tooltip text given (read at once)
};
ToolMgrState& TheState() {
    return Runtime::Get().State<ToolMgrState>();
}

// Interned names let OnSelector13 tell keys apart by comparing pointers.
Object* AppKey(const char* name) {
    return MNameIntern(name);
}

// The text tool's sticky flag (a stand-in of a tool class carries one too).
bool ToolSticky(Object* tool) {
    // A null tool fails both casts and counts as not sticky, so callers may pass the result of
    // ToolAt unchecked.
    if (auto* text = dynamic_cast<TextTool*>(tool))
        return text->IsSticky();
    auto* standIn = dynamic_cast<ToolStandIn*>(tool);
    return standIn && standIn->IsSticky();
}
void SetToolSticky(Object* tool, bool on) {
    if (auto* text = dynamic_cast<TextTool*>(tool))
        text->SetSticky(on);
    else if (auto* standIn = dynamic_cast<ToolStandIn*>(tool))
        standIn->SetSticky(on);
}

// Shows the index on the toolbox's buttons: the button of the index is
// drawn pressed (the toolbar draws a button whose user data is set as
// checked), every other one raised.
void ShowIndexOnToolbar(plat::WindowId toolbar, uint16_t index) {
    CToolBar* bar = toolbar ? CToolBar::GetObjectPtr(toolbar) : nullptr;
    if (!bar)
        return;
    // An index outside the table, kNoToolIndex included, becomes command 0. No row has that
    // command, so all the tool buttons end up raised. Index 3, for example, gives 624 and presses
    // only that button.
    const int32_t command = index < kToolboxCount ? kToolbox[index].command : 0;
    for (plat::WindowId button : bar->Children()) {
        const auto id = int32_t(plat::windowLong(button, plat::GWL_ID));
        if (ToolboxIndexOfCommand(id) < 0)
            continue;
        const intptr_t checked = id == command ? 1 : 0;
        // Only a button whose state changes is written and redrawn; a normal change of tool
        // repaints two buttons, not twenty-four.
        if (plat::windowLong(button, plat::GWL_USERDATA) != checked) {
            plat::setWindowLong(button, plat::GWL_USERDATA, checked);
            plat::invalidate(button, static_cast<const plat::Rect*>(nullptr), true);
        }
    }
}

// The toolbox window's place ("ToolMgrPos": left, top, right, bottom in
// screen pixels); only left and top are used, the size follows the buttons.
plat::Point ToolboxPlace() {
    plat::Point at{116, 17};
    MString* value = GetPrefValue("ToolMgrPos");
    if (!value)
        return at;
    const std::string text = value->GetString();
    // Both numbers must parse or the default place is used whole: "40 60 300 120" gives (40, 60),
    // while "40,60" stops at the comma and gives (116, 17).
    int32_t v[2] = {at.x, at.y};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int32_t& n : v) {
        // std::from_chars does not skip leading blanks, so the separators are passed over by hand.
        while (p < end && *p == ' ')
            ++p;
        const auto r = std::from_chars(p, end, n);
        if (r.ec != std::errc())
            return at;
        p = r.ptr;
    }
    return {v[0], v[1]};
}

// Writes left and top first and separates the numbers with spaces, which is the form ToolboxPlace
// parses.
void StoreToolboxPlace(plat::WindowId container) {
    const plat::Rect r = plat::windowRect(container);
    SetPrefByName("ToolMgrPos", std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                                    std::to_string(r.right) + " " + std::to_string(r.bottom));
}

// Gives 0 while there is no manager, no aide or no toolbar yet; ShowIndexOnToolbar accepts that
// and does nothing.
plat::WindowId ShownToolbar() {
    ToolMgr* mgr = TheState().manager.get();
    auto* aide = mgr ? dynamic_cast<ToolMgrAide*>(mgr->PeekAide()) : nullptr;
    return aide ? aide->GetToolbar() : 0;
}

}  // namespace toolmgr_detail

using namespace toolmgr_detail;

int32_t ToolboxClassAt(int32_t index) {
    return index >= 0 && index < kToolboxCount ? kToolbox[index].classId : 0;
}

int32_t ToolboxCommandAt(int32_t index) {
    return index >= 0 && index < kToolboxCount ? kToolbox[index].command : 0;
}

// The commands have a gap between 641 and 801, so the index is searched for and not computed by
// subtraction: 801 gives 21. The -1 also serves as the test for controls that are not tool
// buttons.
int32_t ToolboxIndexOfCommand(int32_t command) {
    for (int32_t i = 0; i < kToolboxCount; ++i)
        if (kToolbox[i].command == command)
            return i;
    return -1;
}

// --- ToolMgr

ToolMgr::ToolMgr(const ToolMgr& other) : VeltoPanel(other) {
    // The copy shares the same list object and holds its own reference to it. shown_ is not
    // copied, so a copy starts as not shown.
    list_ = static_cast<MList*>(RetainObj(other.list_));
    chosen_ = RetainObj(other.chosen_);
}

ToolMgr::~ToolMgr() {
    ReleaseObj(std::exchange(list_, nullptr));
    ReleaseObj(std::exchange(chosen_, nullptr));
}

// The pointers change hands together with their references, so no counts need adjusting. The cast
// requires other to be a ToolMgr.
void ToolMgr::SwapMembers(Object& other) {
    VeltoPanel::SwapMembers(other);
    auto& o = static_cast<ToolMgr&>(other);
    std::swap(list_, o.list_);
    std::swap(chosen_, o.chosen_);
    std::swap(shown_, o.shown_);
}

Object* ToolMgr::Init(int32_t classId) {
    VeltoPanel::Init(classId);
    OPtr<MList> list = NewMList();
    for (const ToolboxRow& row : kToolbox) {
        // Row 0 takes its tool from GetPointerTool and not from its class id in the table.
        Tool* tool = row.classId == classid::kSelectTool ? GetPointerTool() : GetToolOfClass(row.classId);
        if (!tool)
            throw ExceptionRec(err::kMemory);
        list->Append(tool);
        // Asking for the print-area tool records the selected tool as the
        // one it returns to; made here, it has nothing to return to.
        if (row.classId == classid::kPrintAreaTool)
            if (auto* printArea = dynamic_cast<PrintAreaTool*>(tool))
                printArea->ForgetPreviousTool();
    }
    // The list is installed only once it is complete. An exception in the loop leaves list_ and
    // the global manager as they were. The extra reference is for list_, since the local OPtr
    // gives up its own on return.
    RetainObj(list.get());
    ReleaseObj(std::exchange(list_, list.get()));
    SetValue(AppKey("ActiveTool"), GetPointerTool());
    TheState().manager = this;
    return this;
}

Tool* ToolMgr::ToolAt(int32_t index) const {
    if (!list_ || index < 0 || index >= list_->Count())
        return nullptr;
    return ObjectCast<Tool>(list_->At(index));
}

uint32_t ToolMgr::ToolIndex(Object* tool) const {
    if (!tool)
        return kNoToolIndex;
    const int32_t at = list_ ? list_->IndexOf(tool) : -1;
    if (at >= 0)
        return uint32_t(at) & 0xFFFF;
    // A pointer tool object that is not itself in the list still lights the first button.
    return tool->GetClassId() == classid::kPointerTool ? 0 : kNoToolIndex;
}

void ToolMgr::SetChosen(Object* tool) {
    // Retaining first matters when tool is already chosen_: releasing first could destroy the
    // object that is about to be stored.
    RetainObj(tool);
    ReleaseObj(std::exchange(chosen_, tool));
}

void ToolMgr::SelectToolByIndex(int32_t index) {
    OPtr<Object> tool(ToolAt(index));
    // With the pointer bit set, the early returns and the sticky update are both skipped, so the
    // tool is selected again even if it is already chosen.
    if (!(GetTrackModifiers() & kToolModPointer)) {
        if (index == 1) {
            // The old flag is read before the preference overwrites it, because a changed flag has
            // to count as a new choice. If the text tool is chosen and "StickyText" goes from No
            // to Yes, before is false and sticky is true, so the selection is made again.
            const bool before = ToolSticky(tool.get());
            const bool sticky = GetPrefBool("StickyText");
            SetToolSticky(tool.get(), sticky);
            if (tool && tool.get() == chosen_ && sticky == before)
                return;
        } else if (tool && tool.get() == chosen_) {
            return;
        }
    }
    // The print-area tool gives the selection back to the tool chosen
    // before it (Escape, printing): the toolbox's choice records it as
    // the tool command's choice does.
    if (auto* printArea = dynamic_cast<PrintAreaTool*>(tool.get()))
        printArea->RecordPreviousTool(GetValue(AppKey("SelectedTool")));
    // The board key is set before chosen_. Should this change "ActiveTool" at once, OnSelector13
    // must still find the old chosen_, or it would return without moving the highlight. An index
    // outside the list arrives here with a null tool and clears both.
    SetValue(AppKey("SelectedTool"), tool.get());
    SetChosen(tool.get());
}

void ToolMgr::ShowToolOptions(int32_t index) {
    // The local reference keeps the tool alive while its options are open.
    OPtr<Tool> tool(ToolAt(index));
    if (!tool)
        return;
    tool->ShowOptions();
    SetValue(AppKey("SelectedTool"), tool.get());
    // The selected tool is the chosen one, as the active-tool hook would
    // make it while the toolbox is shown.
    SetChosen(tool.get());
}

void ToolMgr::RunToolOptionCommand(int32_t index) {
    // The selection is noted first because ShowToolOptions replaces it. With tool 5 selected and a
    // command for tool 2, tool 2 becomes chosen for the dialog and tool 5 is then selected again.
    // If no listed tool was selected, the tool of the command stays chosen.
    const uint32_t selected = ToolIndex(GetValue(AppKey("SelectedTool")));
    ShowToolOptions(index);
    SelectToolByIndex(selected == kNoToolIndex ? index : int32_t(selected));
}

void ToolMgr::Show() {
    // The aide first, so that the panel's show opens the toolbox window.
    GetAide();
    VeltoPanel::Show();
    shown_ = true;
    Subscribe(AppKey("ActiveTool"), selector::kToolManager, true);
    Subscribe(AppKey("IWToolVariableWidth"), selector::kToolManager, false);
    for (const char* key : {"IWToolCalligraphic", "FreeToolPushPull", "StickyText"})
        Subscribe(AppKey(key), selector::kToolManager, true);
}

void ToolMgr::Hide() {
    shown_ = false;
    VeltoPanel::Hide();
}

// Changes of the other keys are dropped by the first test. A null value gives kNoToolIndex, which
// raises all the buttons, and the chosen tool becomes null too.
void ToolMgr::OnSelector13(Object* key, Object* value) {
    if (key != AppKey("ActiveTool") || value == chosen_)
        return;
    ToolboxIconUpdate(uint16_t(ToolIndex(value)));
    SetChosen(value);
}

Object* ToolMgr::CreateAide() {
    ToolMgrAide* aide = nullptr;
    try {
        aide = NewObject<ToolMgrAide>();
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported as an ExceptionRec, as Init and CreateToolMgr do, so
        // callers have one exception type to handle.
        throw ExceptionRec(err::kMemory);
    }
    aide->InitAide(classid::kToolMgrAide);
    aide->SetOwner(this);
    return aide;
}

// --- ToolMgrAide

ToolMgrAide::~ToolMgrAide() {
    // The window may already be gone by now, so the handle is checked before it is used.
    if (container_ && plat::isWindow(container_))
        plat::destroy(container_);
}

plat::WindowId ToolMgrAide::ButtonAt(int32_t index) const {
    CToolBar* bar = toolbar_ ? CToolBar::GetObjectPtr(toolbar_) : nullptr;
    // Command 0 marks an index outside the table. Without the test below, it could match a child
    // window whose id is 0.
    const int32_t command = ToolboxCommandAt(index);
    if (!bar || !command)
        return 0;
    for (plat::WindowId button : bar->Children())
        if (int32_t(plat::windowLong(button, plat::GWL_ID)) == command)
            return button;
    return 0;
}

void ToolMgrAide::MakeToolbar() {
    MApp* app = GetCurrentAide();
    const plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    int32_t made = 0;
    // The callback makes one button per call, taking its row from made, and returns 0 once all the
    // rows are used to end the series.
    toolbar_ = CToolBar::CreateDynamicToolBar(
        frame, "Tools",
        [&made](void*, plat::WindowId toolbar, plat::WindowId* control) -> int32_t {
            if (made >= kToolboxCount)
                return 0;
            plat::CreateSpec s;
            s.cls = "BUTTON";
            s.text = kToolbox[made].label;
            s.style = plat::WS_CHILD | plat::WS_VISIBLE;
            s.parent = toolbar;
            s.id = uint32_t(kToolbox[made].command);
            // The grid is filled row by row: button 13 gets column 1 and row 1, the second place
            // in the lower row.
            const int32_t col = made % kColumns, row = made / kColumns;
            const int32_t w = ButtonWidth(), h = ButtonHeight();
            s.rect = {col * w, row * h, (col + 1) * w, (row + 1) * h};
            *control = plat::create(s);
            ++made;
            return 1;
        },
        nullptr);
    CToolBar* bar = toolbar_ ? CToolBar::GetObjectPtr(toolbar_) : nullptr;
    // On failure toolbar_ is 0 again, so the next Shown tries once more.
    if (!bar) {
        toolbar_ = 0;
        return;
    }
    container_ = bar->GetContainer();
    // The toolbox keeps its buttons' commands: a click chooses the tool, a
    // double click shows its options; the rest goes on to the toolbar.
    plat::WndProc previous = plat::proc(toolbar_);
    // The earlier window procedure is captured by value and receives each event not handled here.
    // The manager is looked up for each event, so without one everything passes through to the
    // toolbar.
    plat::setProc(toolbar_, [previous](plat::Event& e) -> intptr_t {
        if (ToolMgr* mgr = GetToolMgr()) {
            if (e.kind == plat::Ev::Command) {
                if (const int32_t index = ToolboxIndexOfCommand(int32_t(e.code & 0xFFFF)); index >= 0) {
                    PressToolButton(mgr, index);
                    return 0;
                }
            } else if (e.kind == plat::Ev::Notify && e.lparam) {
                const auto* header = reinterpret_cast<const plat::NotifyHeader*>(e.lparam);
                if (header->code == plat::TTN_GETDISPINFO) {
                    // A button's tooltip names its tool (the tool's item of
                    // the toolbox name list); the toolbox owns its buttons.
                    const auto control = plat::WindowId(header->id);
                    // For this notification the header's id is the button's window handle, so the
                    // command is read from that window. In the double-click case below, the id is
                    // the command itself.
                    const int32_t index =
                        ToolboxIndexOfCommand(int32_t(plat::windowLong(control, plat::GWL_ID) & 0xFFFF));
                    auto* info = reinterpret_cast<plat::TtDispInfo*>(e.lparam);
                    if (index >= 0 && CToolBar::FindCtrlsToolBar(control)) {
                        // The tooltip structure receives only a pointer, so the string has to
                        // outlive this handler; a local one would be gone on return.
                        TheState().tipText = ToolboxTipText(index);
                        info->text = TheState().tipText.c_str();
                        return 0;
                    }
                }
                const int32_t index = ToolboxIndexOfCommand(int32_t(header->id & 0xFFFF));
                if (header->code == kTBNDoubleClick && index >= 0) {
                    mgr->ShowToolOptions(index);
                    return 0;
                }
            }
        }
        return previous ? previous(e) : plat::defaultProc(e);
    });
    // Two rows of twelve buttons, at the remembered place of the toolbox.
    const plat::Point at = ToolboxPlace();
    // The size wanted for the client area. With buttons of 24 by 22 pixels it is 12 * 24 + 8 = 296
    // wide and 2 * 22 + 10 = 54 high.
    plat::Rect outer{0, 0, kColumns * ButtonWidth() + 8, 2 * ButtonHeight() + 10};
    // Adding the window's borders can move left and top below zero, so only the width and height
    // of the result are used for the place.
    plat::adjustRect(outer, plat::style(container_), false, uint32_t(plat::windowLong(container_, plat::GWL_EXSTYLE)));
    const plat::Rect place{at.x, at.y, at.x + outer.width(), at.y + outer.height()};
    plat::setPos(container_, 0, place, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    bar->Update();
    // In the program the toolbox docks in the frame's left control bar, as a
    // column of buttons; without a frame (or its bars) it floats at its
    // remembered place.
    if (CControlBar* left = frame ? CControlBar::GetControlBar(CControlBar::SNAP_LEFT) : nullptr;
        left && plat::parent(left->GetHandle()) == frame) {
        plat::Rect column;
        // The bar needs the rectangle of the one-column layout, not that of the two floating rows.
        bar->GetRect(column, CToolBar::DOCKED_VERTICAL);
        left->InsertToolBar(*bar, &column, 1);
    }
    // New buttons start raised, and earlier icon updates had no toolbar to draw on, so the
    // remembered index is applied now.
    ShowIndexOnToolbar(toolbar_, TheState().shownIndex);
}

// Makes the toolbar on the first show, and again if its window has since been destroyed; otherwise
// the existing window is reused.
void ToolMgrAide::Shown() {
    if (!toolbar_ || !plat::isWindow(toolbar_))
        MakeToolbar();
    // A docked toolbox shows in its bar (which then shows and tells the
    // frame); a floating one shows its container.
    if (CToolBar* bar = toolbar_ ? CToolBar::GetObjectPtr(toolbar_) : nullptr; bar && bar->IsDocked())
        plat::show(toolbar_, plat::SW_SHOWNOACTIVATE);
    else if (container_)
        plat::show(container_, plat::SW_SHOWNOACTIVATE);
}

void ToolMgrAide::Hidden() {
    // A docked toolbox is hidden without storing its place, so the last floating position stays in
    // the preferences.
    if (CToolBar* bar = toolbar_ ? CToolBar::GetObjectPtr(toolbar_) : nullptr; bar && bar->IsDocked()) {
        plat::show(toolbar_, plat::SW_HIDE);
        return;
    }
    if (container_ && plat::isWindow(container_)) {
        StoreToolboxPlace(container_);
        plat::show(container_, plat::SW_HIDE);
    }
}

// --- The global manager and the icon update

ToolMgr* GetToolMgr() {
    return TheState().manager.get();
}

ToolMgr* CreateToolMgr() {
    if (ToolMgr* existing = GetToolMgr())
        return existing;
    OPtr<ToolMgr> mgr;
    try {
        mgr = new ToolMgr();
    } catch (const std::bad_alloc&) {
        throw ExceptionRec(err::kMemory);
    }
    // Init records the manager as its last step. If it throws, GetToolMgr still gives null and a
    // later call can try again.
    mgr->Init(classid::kToolMgr);
    return mgr.get();
}

void ToolboxIconUpdate(uint16_t index) {
    ToolMgrState& st = TheState();
    if (!st.firstUpdateDone) {
        // The flag is set before the hook runs, so an icon update made from inside the hook does
        // not run it a second time. The index is stored after the hook, so the outer call's index
        // is the one that remains.
        st.firstUpdateDone = true;
        if (st.firstUpdateHook)
            st.firstUpdateHook();
    }
    st.shownIndex = index;
    ShowIndexOnToolbar(ShownToolbar(), index);
}

uint16_t ToolboxShownIndex() {
    return TheState().shownIndex;
}

void SetToolButtonPressHook(ToolButtonPressHook hook) {
    TheState().pressHook = hook;
}

void PressToolButton(ToolMgr* manager, int32_t index) {
    // An installed hook replaces the default entirely; it has to call SelectToolByIndex itself if
    // the press is to choose the tool.
    if (ToolButtonPressHook hook = TheState().pressHook) {
        hook(manager, index);
        return;
    }
    if (manager)
        manager->SelectToolByIndex(index);
}

void SetToolboxKeyHook(char (*hook)(int32_t index)) {
    TheState().keyHook = hook;
}

std::string ToolboxTipText(int32_t index) {
    // List items count from 1, so index 0 reads item 1. A name "Line" with key 'n' gives "Line
    // (N)"; an empty name stays empty, without a key in brackets.
    std::string text = LoadListString(kToolboxNameList, index + 1);
    const char key = TheState().keyHook ? TheState().keyHook(index) : '\0';
    if (key && !text.empty()) {
        text += " (";
        // std::toupper is undefined for negative values, which a plain char can hold, hence the
        // cast.
        text += char(std::toupper(static_cast<unsigned char>(key)));
        text += ')';
    }
    return text;
}

// The hook must be installed before the first icon update. That update sets firstUpdateDone even
// without a hook, so one installed later does not run.
void SetToolboxFirstUpdateHook(void (*hook)()) {
    TheState().firstUpdateHook = hook;
}

void InstallToolMgrServices() {
    // Starts from the hooks already installed and replaces two of them, so the others are kept.
    // Both lambdas look up the manager when called, so this may run before the manager is made.
    ViewToolHooks hooks = GetViewToolHooks();
    hooks.toolOptionCommand = [](int32_t index) {
        if (ToolMgr* mgr = GetToolMgr())
            mgr->RunToolOptionCommand(index);
    };
    hooks.textEditingEnded = [] {
        ToolMgr* mgr = GetToolMgr();
        // A non-null chosen tool implies a manager, which is why mgr is used below without another
        // test.
        Object* chosen = mgr ? mgr->GetChosenTool() : nullptr;
        if (chosen && chosen->IsKindOf(classid::kTextTool) && GetPrefBool("StickyText"))
            mgr->SelectToolByIndex(0);
    };
    SetViewToolHooks(hooks);
}

}  // namespace iw
