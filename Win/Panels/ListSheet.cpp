/*
 * Carries a list panel's sheet through its life: opening it in a tab panel, binding its window and
 * menus, editing a name in place, answering shared window events and closing it. The caller hands
 * in the aide, a ListSheetState with the menus, sizes and edit state, and the editor's window;
 * only the guard for system commands is kept here. An edit runs from StartListNameEdit to
 * TakeListNameEdit or CancelListNameEdit, and closing the sheet or destroying its window also ends
 * one still open.
 */
#include "Win/Panels/ListSheet.h"

#include <algorithm>
#include <utility>

#include "Core/Db/AppShell.h"
#include "Core/Object/Object.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/ListView.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/PanelMenus.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

void OpenListSheet(ListPanelAide& aide, int32_t templateId, int32_t uid,
                   std::function<intptr_t(plat::Event&)> own, const std::function<void(plat::WindowId)>& init) {
    KUITabPanel* panel = LoadPanelSheet(templateId, &aide, nullptr, nullptr, true);
    KUISheet* sheet = aide.GetSheet();
    if (!panel || !sheet)
        return;
    panel->SetSheetUID(panel->GetSheetIndex(sheet), uid);
    plat::WndProc groups = sheet->GetSheetWndProc();
    ListPanelAide* self = &aide;
    // The panel's own procedure answers first, and a result of 0 hands the event on to the
    // procedure the sheet had before. The lambda holds a bare pointer to the aide, hence the
    // validity check on each event.
    sheet->SetSheetWndProc([self, groups, own = std::move(own)](plat::Event& e) -> intptr_t {
        if (IsValidObject(self))
            if (intptr_t answer = own(e))
                return answer;
        return groups ? groups(e) : 0;
    });
    // If the sheet's window already exists but no list view is attached yet, init sets it up
    // directly.
    if (plat::WindowId w = sheet->GetHandle())
        if (!aide.GetListView())
            init(w);
}

void CloseListSheet(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor) {
    st.editing = false;
    // The sheet is remembered before the aide lets go of it, because it is deleted last, after the
    // menus, the editor and the list view are gone. The editing flag is already false, so a
    // Destroy event arriving meanwhile does not cancel the edit again.
    KUISheet* sheet = aide.GetSheet();
    aide.SetSheet(nullptr);
    if (st.panelMenu) {
        FreePanelMenu(st.panelMenu);
        st.panelMenu = 0;
    }
    if (st.contextMenu && plat::isMenu(st.contextMenu))
        plat::destroyMenu(st.contextMenu);
    st.contextMenu = 0;
    if (editor && plat::isWindow(editor))
        plat::destroy(editor);
    editor = 0;
    aide.SetListView(nullptr, false);
    if (sheet && KUISheetIsLive(sheet))
        if (KUITabPanel* panel = sheet->GetKUITabPanel())
            panel->DeleteKUISheet(sheet);
}

void StartListNameEdit(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor, int32_t row, int32_t x,
                       int32_t y, int32_t width, int32_t height, const std::string& name) {
    ListView* view = aide.GetListView();
    if (!view)
        return;
    // The flag and row are set before the editor is created, so events during its creation already
    // find an edit under way. A failed creation takes the flag back.
    st.editing = true;
    st.editedRow = row;
    editor = CreateInPlaceEdit(&aide, view->GetWindow(), x, y, width, height, 256, name.c_str());
    if (!editor)
        st.editing = false;
    else
        view->SetRowEdit(editor);
}

void CancelListNameEdit(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor) {
    // Cleared before the editor is destroyed, so an event from the dying window that leads to
    // TakeListNameEdit finds no edit and takes no text.
    st.editing = false;
    if (editor && plat::isWindow(editor))
        plat::destroy(editor);
    editor = 0;
    if (ListView* view = aide.GetListView())
        view->SetRowEdit(0);
    // Repaints the row the editor covered.
    if (st.editedRow >= 0)
        aide.DrawRow(st.editedRow, kRowDrawNormal);
}

// Ends the edit and hands over its text, at most 260 bytes. False means no edit was open, and then
// the outputs are left untouched. The row recorded at the start wins over the one passed in, which
// serves only when the recorded one is negative.
bool TakeListNameEdit(ListSheetState& st, plat::WindowId& editor, int32_t row, std::string* text, int32_t* edited) {
    if (!st.editing || !editor)
        return false;
    *text = plat::isWindow(editor) ? plat::text(editor) : std::string();
    if (text->size() > 260)
        text->resize(260);
    *edited = st.editedRow >= 0 ? st.editedRow : row;
    st.editing = false;
    if (plat::isWindow(editor))
        plat::destroy(editor);
    editor = 0;
    return true;
}

namespace {
// One flag for all sheets, true while a system command is being passed to a tab panel.
bool& PassingSysCommand() {
    static bool passing = false;
    return passing;
}
}  // namespace

bool ListSheetPassingSysCommand() { return PassingSysCommand(); }

intptr_t ListSheetSysCommand(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor, int32_t aideClass,
                             const plat::Event& e) {
    if (st.editing)
        CancelListNameEdit(aide, st, editor);
    // The system uses the low four bits of a system command itself, so they are masked off before
    // the comparison: 0xF063 becomes 0xF060.
    const uint32_t command = (e.code ? e.code : uint32_t(e.wparam)) & 0xFFF0;
    KUITabPanel* panel = FindSheetTabPanel(aideClass);
    // The command is sent on to the tab panel that holds the sheet. Should that bring it back
    // here, the flag stops a second send and with it an endless loop.
    if (panel && plat::isWindow(panel->GetHandle()) && !PassingSysCommand()) {
        st.sizing = true;
        PassingSysCommand() = true;
        plat::send(panel->GetHandle(), plat::Ev::SysCommand, e.code, e.wparam, e.lparam);
        PassingSysCommand() = false;
        st.sizing = false;
    }
    if (command == plat::SC_CLOSE && IsValidObject(&aide))
        aide.CloseManager();
    return 1;
}

// Returns true only when this call loaded the context menu; a menu kept from an earlier bind and a
// failed load both give false. The panel menu is likewise loaded only once.
bool BindListSheetWindow(ListPanelAide& aide, ListSheetState& st, plat::WindowId dialog, uint32_t menuButton,
                         int32_t panelMenuId, int32_t contextMenuId) {
    SetWindowObject(dialog, &aide);
    aide.SetDialogWindow(dialog);
    if (!st.panelMenu)
        st.panelMenu = LoadPanelMenu(dialog, menuButton, panelMenuId);
    if (st.contextMenu)
        return false;
    const plat::Module* module = GetLanguageModule();
    const auto* tree = module ? module->menu(plat::ResId(uint32_t(contextMenuId))) : nullptr;
    st.contextMenu = tree ? plat::loadMenu(*tree) : 0;
    return st.contextMenu != 0;
}

int16_t ListSheetRowHeight() {
    // A font height of 11 gives rows of 13, one of 16 gives 16.
    return int16_t(std::max(GetDialogFontHeight(), 13));
}

// Works out the limits that GetMinMaxInfo later hands to the window. With 120 units and a font
// height of 13, the half is 6 and the width 120 * 6 / 4 = 180.
void SetListSheetMinimumSize(ListPanelAide& aide, ListSheetState& st, int32_t units, int32_t fontHeight) {
    ListView* view = aide.GetListView();
    if (!view)
        return;
    const plat::Rect frame = view->GetFrame();
    // The horizontal dialog base unit taken as half the font's height.
    st.minWidth = units * std::max<int32_t>(1, fontHeight / 2) / 4;
    // Leaves room for four rows below the list's top edge: a top of 30 and a row height of 14 give
    // 30 + 4 * 16 + 4 = 98.
    st.minHeight = frame.top + 4 * (view->GetRowHeight() + 2) + 4;
}

// True means the event is dealt with and answer holds the result; false leaves it to the caller,
// with answer set to 0.
bool ListSheetCommonEvent(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor,
                          const ListSheetMessages& messages, plat::Event& e, intptr_t* answer) {
    *answer = 0;
    switch (e.kind) {
    case plat::Ev::SysColorChange:
        RefreshPanelMenuBrush();
        return true;
    case plat::Ev::GetMinMaxInfo:
        // Until SetListSheetMinimumSize has run with a list view, minWidth is not positive and the
        // window keeps its default limits.
        if (auto* info = reinterpret_cast<plat::MinMaxInfo*>(e.lparam); info && st.minWidth > 0)
            info->minTrackSize = {st.minWidth, st.minHeight};
        return true;
    case plat::Ev::InitMenuPopup:
        if (aide.GetRowCount() > 0)
            aide.UpdateMenus();
        return true;
    case plat::Ev::SysCommand:
        *answer = ListSheetSysCommand(aide, st, editor, messages.aideClass, e);
        return true;
    case plat::Ev::Destroy:
        ListSheetDestroyed(aide, st, editor, e.window);
        return true;
    case plat::Ev::User:
        if (e.code == kMsgPanelHelpRequest) {
            ShowHelpTopic(messages.helpTopic);
            *answer = 1;
            return true;
        }
        if (e.code == kMsgSheetGroupMenu) {
            // The panel's commands join the group menu only if the callback agrees. prepare runs
            // before UpdateMenus so that the menu states reflect what it changed.
            const bool withMenu = messages.withMenu && messages.withMenu();
            if (withMenu) {
                if (messages.prepare)
                    messages.prepare();
                aide.UpdateMenus();
            }
            TrackSheetGroupMenu(aide.GetSheet(), e.window, withMenu && st.panelMenu ? plat::subMenu(st.panelMenu, 0) : 0,
                                plat::cursorPos());
            *answer = 1;
            return true;
        }
        if (e.code == kMsgSheetWarning) {
            ShowSheetWarning(aide.GetSheet());
            *answer = 1;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Ids 1 and 2 are claimed even when there is no list view to send them to.
bool ForwardListSheetButton(ListPanelAide& aide, uint32_t id) {
    if (id != 1 && id != 2)
        return false;
    if (ListView* view = aide.GetListView())
        plat::send(view->GetWindow(), plat::Ev::Command, id, id, 0);
    return true;
}

void ListSheetDestroyed(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor, plat::WindowId window) {
    // Ignores other windows, and also a repeated event, since the dialog window is reset to 0
    // below.
    if (window != aide.GetDialogWindow())
        return;
    // The edit is cancelled first because that still needs the aide's list view. The menus stay in
    // the state, where a later bind reuses them or CloseListSheet frees them.
    if (st.editing)
        CancelListNameEdit(aide, st, editor);
    aide.SetListView(nullptr, false);
    aide.SetDialogWindow(0);
    aide.SetSheet(nullptr);
}

}  // namespace iw
