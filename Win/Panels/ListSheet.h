#pragma once
// ListSheet: the sheet plumbing the list panels (colour list, layers) share:
// opening their tabbed sheet with the aide's window procedure ahead of the
// group's, the in-place name editor over a row, the buttons forwarded to
// the list and the tear-down of menus, editor, list view and sheet.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class ListPanelAide;
class VeltoManager;

// The panel groups' messages to a sheet: the group menu, the warning.
inline constexpr uint32_t kMsgSheetGroupMenu = 32813, kMsgSheetWarning = 32814;

// The state every list sheet keeps: its menus and the row being renamed.
struct ListSheetState {
    plat::MenuId panelMenu = 0;
    plat::MenuId contextMenu = 0;
    bool editing = false;
    int32_t editedRow = -1;
    // Set while a system command runs in the panel: sizes are not fitted.
    bool sizing = false;
    // The smallest size the sheet's panel may be dragged to.
    int32_t minWidth = 0, minHeight = 0;
};

// Binds the sheet's window to the aide and loads, when not loaded yet, the
// panel menu for its button and the context menu (the language module's
// menu resource); true when the context menu was loaded now.
bool BindListSheetWindow(ListPanelAide& aide, ListSheetState& st, plat::WindowId dialog, uint32_t menuButton,
                         int32_t panelMenuId, int32_t contextMenuId);
// The list sheets' row height: the dialog font's height, at least 13.
int16_t ListSheetRowHeight();

// The smallest size of a list sheet: `units` quarters of the dialog base
// unit (half the font height) wide, the list's top and four rows (of the
// row height and 2) and 4 pixels high.
void SetListSheetMinimumSize(ListPanelAide& aide, ListSheetState& st, int32_t units, int32_t fontHeight);

// Loads the sheet template into a tabbed panel, gives it the uid and puts
// `own` ahead of the group's window procedure (while the aide lives; a
// zero answer passes on). When the sheet's window exists already and the
// aide has no list view, `init` builds it.
void OpenListSheet(ListPanelAide& aide, int32_t templateId, int32_t uid,
                   std::function<intptr_t(plat::Event&)> own, const std::function<void(plat::WindowId)>& init);
// Ends the edit, frees both menus, the editor and the list view and takes
// the sheet out of its panel.
void CloseListSheet(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor);

// Opens the in-place editor with the name over the box of the row.
void StartListNameEdit(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor, int32_t row, int32_t x,
                       int32_t y, int32_t width, int32_t height, const std::string& name);
// Drops the editor without renaming and redraws the edited row.
void CancelListNameEdit(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor);
// Closes an open editor: its text (at most 260 characters) and the edited
// row (`row` when none was recorded). False when no edit was open.
bool TakeListNameEdit(ListSheetState& st, plat::WindowId& editor, int32_t row, std::string* text, int32_t* edited);

// A new aide of the manager, initialised as the class; deleted again when
// its initialisation throws.
template <class Aide>
Aide* MakeListSheetAide(VeltoManager* manager, int32_t classId) {
    auto* aide = new Aide();
    try {
        aide->SetManager(manager);
        aide->InitAide(classId);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

// A system command of the sheet: ends a name edit, passes the command to
// the tabbed panel holding the sheet of the aide class (sizing set
// meanwhile) and, when it closes the panel (SC_CLOSE), closes the manager.
// Answers 1.
intptr_t ListSheetSysCommand(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor, int32_t aideClass,
                             const plat::Event& e);
// The window messages the list sheets answer alike: system colours, the
// minimum size, menu updates, help (the topic), the panel-group menu
// (32813, with the panel menu when `withMenu` says so, `prepare` run
// before), the sheet warning (32814), system commands and the sheet's
// destruction. True when the message was one of them, with *answer set.
struct ListSheetMessages {
    int32_t aideClass = 0;
    int32_t helpTopic = 0;
    std::function<bool()> withMenu;
    std::function<void()> prepare;
};
bool ListSheetCommonEvent(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor,
                          const ListSheetMessages& messages, plat::Event& e, intptr_t* answer);
// Whether a list sheet is passing a system command to its panel (the panel
// then handles it itself instead of giving it to the sheet).
bool ListSheetPassingSysCommand();

// OK (1) and Cancel (2) go to the list window; true for those ids.
bool ForwardListSheetButton(ListPanelAide& aide, uint32_t id);
// The sheet's window going: ends an edit and lets go of view, window and sheet.
void ListSheetDestroyed(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor, plat::WindowId window);

}  // namespace iw
