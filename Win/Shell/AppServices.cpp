/*
 * Chooses the active tool from the modifier state, maps single keys to toolbox positions, and
 * finds, makes, shows and hides panels by id. The shared state sits on the application object
 * under the keys SelectedTool, CurrentTool, ActiveTool and AppPanels. A tool key goes through
 * ToolPositionForKey to the tool manager's SelectToolByIndex or, while there is no tool manager,
 * straight into SelectedTool. A panel request goes from ShowPanel through the id mapping to
 * FindPanel and, if that yields nothing, to CreatePanelById, which enters the new panel in
 * AppPanels for later searches.
 */
#include "Win/Shell/AppServices.h"

#include <cctype>
#include <iterator>
#include <new>

#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/AppShell.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Framework/WindowStateHelpers.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "tools/PlaceTool.h"
#include "tools/ToolMgr.h"
#include "Win/Framework/MApp.h"
#include "Win/Panels/DocInfo.h"
#include "Win/Panels/TintsPanel.h"
#include "Win/Panels/AlignPanel.h"
#include "Win/Panels/XformPanels.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/Panels/HalftonePage.h"
#include "Win/Panels/FindReplacePanel.h"
#include "Win/Panels/SpellingPanel.h"
#include "Win/Panels/TextAttrPanel.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/ColorListPanel.h"
#include "Win/Panels/StyleListPanel.h"
#include "Win/Panels/LayersPanel.h"
#include "Win/Panels/GraphicFindPanel.h"
#include "Win/View/TextWndw.h"
#include "Win/Panels/SymbolLibraryPanel.h"

namespace iw {

namespace appservices_detail {

// The panel ids the application can make.
constexpr int32_t kPanelIds[] = {24,  42,  44,  48,  52,  56,  61,  77,  96,  116, 120, 145, 147, 150, 154, 176, 192,
                                 195, 198, 202, 211, 223, 247, 254, 259, 292, 295, 309, 311, 314, 317, 352, 355,
                                 365, 370, 375, 378, 383, 387, 392, 407, 416, 417, 423, 426, 433, 435, 451, 453, 504};
// The pages of the transform switcher.
// The pointer tool and its kind (the select and subselect tools), not the
// page tool.
bool IsPointerTool(Object* tool) {
    if (!tool)
        return false;
    if (tool == SharedPointerTool())
        return true;
    // The page tool is ruled out by name because it may answer to the pointer kind too; without
    // this, flag 0x4 in ChooseActiveTool would swap it for the subselect tool.
    return tool->IsKindOf(kPointerToolId) && !tool->IsKindOf(kPageToolId);
}

// The tool command of each toolbox position.
constexpr int32_t kToolboxCommands[] = {621, 622, 623, 624, 625, 626, 627, 628, 629, 630, 631, 632,
                                        633, 634, 635, 636, 637, 638, 639, 640, 641, 801, 802, 803};

// The toolbox positions of the keys a to z and 0 to 9 (-1: none).
int32_t PositionOf(char c) {
    // Letters match in lower case only, so ToolPositionForKey lowers the key first. Keys may share
    // a position ('b', 'u' and '8' all give 9), and positions 13 to 16, 20 and 21 have no key.
    switch (c) {
        case 'v': case '0': return 0;
        case 't': case '.': return 1;
        case 'r': return 2;
        case 'g': case '2': return 3;
        case 'o': case '3': return 4;
        case 'n': case '4': return 5;
        case 'y': case '5': return 6;
        case 'p': case '6': return 7;
        case 'k': case '7': return 8;
        case 'b': case 'u': case '8': return 9;
        case 'f': case '9': return 10;
        case 'c': return 11;
        case 'q': return 12;
        case 'z': return 17;
        case 'l': return 18;
        case 'd': return 19;
        case 'a': case '1': return 22;
        case 'h': return 23;
        default: return -1;
    }
}

// Null when there is no application object or the value is not a list, so callers test the result
// before using it.
MList* AppPanels() {
    IwApp* app = PeekIwApp();
    return app ? dynamic_cast<MList*>(app->GetValue(AppKey("AppPanels"))) : nullptr;
}

}  // namespace appservices_detail

void PanelStandIn::Show() {
    // Set before the base call, so code reached from there already sees IsShown() answer true.
    shown_ = true;
    VeltoPanel::Show();
}

void PanelStandIn::Hide() {
    shown_ = false;
    VeltoPanel::Hide();
}

Object* GetSubSelectTool() {
    return GetToolOfClass(kSubSelectToolId);
}
Object* GetMagnifyTool() {
    return GetToolOfClass(kMagnifyToolId);
}
Object* GetHandTool() {
    return GetToolOfClass(kHandToolId);
}

OPtr<Object> PlaceToolForFiles(MList* files) {
    OPtr<PlaceTool> tool = NewPlaceTool(files);
    // The selection is read now, at creation; a later change of SelectedTool does not alter what
    // is handed over here. Without an application object the previous tool is null.
    tool->SetPreviousTool(GetIwApp() ? GetIwApp()->GetValue(AppKey("SelectedTool")) : nullptr);
    return OPtr<Object>(tool.get());
}

VeltoPanel* CreatePanelById(int32_t panelId) {
    bool known = false;
    for (int32_t id : appservices_detail::kPanelIds)
        known = known || id == panelId;
    if (!known)
        return nullptr;
    if (panelId == kToolMgrPanel) {
        ToolMgr* toolbox = CreateToolMgr();
        MList* panels = appservices_detail::AppPanels();
        // The tool manager may already be listed from an earlier call, so it is appended only when
        // IndexOf does not find it.
        if (panels && panels->IndexOf(toolbox) < 0) {
            toolbox->SetRegistryKey(AppKey("AppPanels"));
            panels->Append(toolbox);
        }
        return toolbox;
    }
    // The transform panel and the inspector's switchers are built; the
    // other panels are stand-ins of their id until they are.
    VeltoPanel* panel = nullptr;
    // This expects the mapped id: ShowPanel turns a page such as 254 into 453 beforehand, while
    // 254 passed here directly does not match this test.
    if (panelId == kXformSwitchPanel)
        panel = NewXformSwitch();
    else if (panelId == classid::kElemSw)
        panel = NewElemSw();
    else if (panelId == classid::kFillSw)
        panel = NewFillSw();
    else if (panelId == classid::kLineSw)
        panel = NewLineSw();
    else if (panelId == classid::kLayerMgr)
        panel = NewLayerMgr();
    else if (panelId == classid::kSymbolLibraryPanel)
        panel = NewSymbolLibraryPanel();
    else if (panelId == classid::kColorLP)
        panel = NewColorLP();
    else if (panelId == classid::kHtoneEd)
        panel = NewObject<HtoneEd>();
    else if (panelId == classid::kSpellChecker)
        panel = NewSpellChecker();
    else if (panelId == classid::kSearchText)
        panel = NewSearchText();
    else if (panelId == classid::kTxtAtPnl)
        panel = NewTxtAtPnl();
    else if (panelId == classid::kAlignMgr)
        panel = NewAlignMgr();
    else if (panelId == classid::kFindMgr)
        panel = NewFindMgr();
    else if (panelId == classid::kDocInfo)
        panel = NewDocInfo();
    else if (panelId == classid::kStyleLP)
        panel = NewStyleLP();
    else if (panelId == classid::kTextWndw) {
        panel = NewTextWndw();
        panel->Init(panelId);
    }
    else if (panelId == classid::kTintMgr)
        panel = NewTintMgr();
    // Keeps the new panel held through the steps up to its entry in the list.
    OPtr<VeltoPanel> hold(panel);
    if (!panel) {
        panel = new PanelStandIn(panelId);
        hold = panel;
        panel->Init(panelId);
    }
    panel->SetRegistryKey(AppKey("AppPanels"));
    // FindPanel walks this list, so the append is what lets a later ShowPanel with reuse find this
    // panel instead of making another.
    if (MList* panels = appservices_detail::AppPanels())
        panels->Append(panel);
    return panel;
}

// Inverts PositionOf by trying the keys in turn, which keeps the switch the one table for both
// directions. Position 9 gives 'b' (before 'u' and '8'), 1 gives 't' rather than '.', and 13 gives
// '\0'.
char ToolKeyForPosition(int32_t position) {
    // The first letter that picks the tool, else its digit or point.
    for (const char* keys : {"abcdefghijklmnopqrstuvwxyz", "0123456789."})
        for (const char* k = keys; *k; ++k)
            if (appservices_detail::PositionOf(*k) == position)
                return *k;
    return '\0';
}

int32_t ToolPositionForKey(char key) {
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF. 'V' becomes 'v' and gives 0.
    return appservices_detail::PositionOf(char(std::tolower(static_cast<unsigned char>(key))));
}

// --- The application's tool and panel services

void IwApp::SetTool(Object* tool) {
    ChooseActiveTool(tool);
}

void IwApp::ChooseActiveTool(Object* tool) {
    // ActiveTool as it was on entry; it is compared with CurrentTool below to tell whether a tool
    // was lent, and it decides the 0x4 case at the end of the chain.
    Object* previous = GetValue(AppKey("ActiveTool"));
    Object* current = GetValue(AppKey("CurrentTool"));
    // With null given, equal values mean nothing is lent and the selected tool is taken; if they
    // differ, a lent tool is active and the current tool stays the base.
    if (!tool)
        tool = previous == current ? GetValue(AppKey("SelectedTool")) : current;
    // Holds the tool while the board entries that may refer to it are replaced and tool code is
    // called.
    OPtr<Object> chosen(tool);
    if (GetValue(AppKey("CurrentTool")) != tool)
        SetValue(AppKey("CurrentTool"), tool);
    // The flags are tested in a fixed order: 0x40, 0x10000, 0x10000000, then 0x4 alone over a
    // pointer tool. The first match wins, and with no match the chosen tool itself becomes active.
    const int32_t flags = GetTrackModifiers();
    Object* active = tool;
    // Ctrl is the page tool's own key (it moves pages without their
    // artwork, and copies them alone with Alt), so it lends no pointer while
    // the page tool is chosen; the right button still does.
    MApp* aide = GetCurrentAide();
    const bool rightButton = aide && (aide->GetKeyState() & kModRightButton);
    const bool pageToolKeepsCtrl = tool && tool->IsKindOf(kPageToolId) && !rightButton;
    if ((flags & 0x40) && !pageToolKeepsCtrl) {
        // The lent pointer works on the document as the print area leaves it.
        if (DocMan* doc = GetCurrentDocMan())
            doc->ApplyPrintArea();
        // For example, flags 0x44 lend the subselect tool and 0x40 alone the shared pointer tool.
        active = (flags & 0x4) ? GetSubSelectTool() : SharedPointerTool();
    } else if (flags & 0x10000) {
        active = GetMagnifyTool();
    } else if (flags & 0x10000000) {
        active = GetHandTool();
    } else if (appservices_detail::IsPointerTool(previous) && (flags & 0x4)) {
        // Judged by the tool active on entry, not the one chosen now, so a lent subselect tool
        // that answers to the pointer kind stays lent while 0x4 is set.
        active = GetSubSelectTool();
    }
    // Told on each call, even when the active tool stays the same, and before ActiveTool is
    // updated.
    if (auto* activeTool = ObjectCast<Tool>(active))
        activeTool->ModifiersChanged();
    if (GetValue(AppKey("ActiveTool")) != active)
        SetValue(AppKey("ActiveTool"), active);
}

void IwApp::RefreshToolCursor() {
    // Choosing the current tool again reads the modifiers afresh, so a tool lent for a key since
    // released is given back.
    SetTool(GetCurrentTool());
}

void IwApp::HandleToolKey(int32_t key) {
    // The single-key tool shortcuts: a letter or digit picks the tool of its
    // toolbox index, through the tool manager once it exists.
    if (key <= 0 || key >= 128)
        return;
    // The range test above leaves 1 to 127, so narrowing to char keeps the value.
    const int32_t position = ToolPositionForKey(static_cast<char>(key));
    // The position indexes a table of 24 commands; the highest position a key gives is 23, for
    // 'h'.
    if (position < 0 || position >= int32_t(std::size(appservices_detail::kToolboxCommands)))
        return;
    if (ToolMgr* toolbox = GetToolMgr()) {
        toolbox->SelectToolByIndex(position);
        return;
    }
    // With no tool manager the selection is written directly: 'a' gives position 22 and so command
    // 802. A command without a tool leaves SelectedTool as it was.
    if (Object* tool = GetToolForCommand(appservices_detail::kToolboxCommands[position]))
        SetValue(AppKey("SelectedTool"), tool);
}

// The result tells whether a toolbox is listed, not whether a tool was picked: a key without a
// tool still returns true. No toolbox is created here.
bool IwApp::SelectToolByKey(char key) {
    auto* toolbox = dynamic_cast<ToolMgr*>(FindPanel(kToolMgrPanel));
    if (!toolbox)
        return false;
    const int32_t position = ToolPositionForKey(key);
    if (position >= 0)
        toolbox->SelectToolByIndex(position);
    return true;
}

VeltoPanel* IwApp::FindPanel(int32_t panelId) {
    MList* panels = appservices_detail::AppPanels();
    // Entries that are not panels are skipped, and among panels of the same id the one at the
    // lowest index wins.
    for (int32_t i = 0; panels && i < panels->Count(); ++i)
        if (auto* panel = dynamic_cast<VeltoPanel*>(panels->At(i)); panel && panel->GetClassId() == panelId)
            return panel;
    return nullptr;
}

VeltoPanel* IwApp::ShowPanel(int32_t panelId, bool show, bool activate, bool reuse) {
    VeltoPanel* panel = nullptr;
    try {
        auto* aide = dynamic_cast<IwAppAide*>(GetCurrentAide());
        // The mapped id finds or makes the panel, while SwitchTo below gets the original id as the
        // page. Asking for 254 thus opens panel 453 switched to page 254.
        const int32_t mapped = aide ? aide->MapPanelId(panelId) : MapTransformPage(panelId);
        if (reuse)
            panel = FindPanel(mapped);
        // Reached with show false as well, so hiding a panel that is not listed makes it first.
        if (!panel)
            panel = CreatePanelById(mapped);
        if (!panel)
            return nullptr;
        if (show) {
            panel->SwitchTo(panelId);
            panel->ShowAndActivate();
        } else {
            panel->HideAndDismiss();
        }
        if (activate)
            panel->GetPanelAide();
    } catch (const ExceptionRec& e) {
        // The error is posted rather than passed on. The panel is still returned if it was found
        // or made before the error; otherwise the result is null.
        PostError(e.code(), e.context(), nullptr);
    } catch (const std::bad_alloc&) {
        PostError(err::kMemory, 0, nullptr);
    }
    return panel;
}

VeltoPanel* IwApp::TogglePanel(int32_t panelId, bool reuse, bool show) {
    // The two flags swap places between the signatures. Visibility is not inverted here: the
    // caller's show value decides it.
    return ShowPanel(panelId, show, false, reuse);
}

int32_t IwAppAide::BringPanelToFullSize(plat::WindowId panel) {
    if (!CanMaximizeWindow(panel))
        return 0;
    // The 1 returned below means the command was sent; the outcome of the send is not looked at.
    plat::send(panel, plat::Ev::SysCommand, plat::SC_MAXIMIZE, plat::SC_MAXIMIZE, 0);
    return 1;
}

int32_t MapTransformPage(int32_t panelId) {
    if (IsTransformPanelId(panelId))
        return kXformSwitchPanel;
    return panelId;
}

int32_t IwAppAide::MapPanelId(int32_t panelId) {
    return MapTransformPage(panelId);
}

}  // namespace iw
