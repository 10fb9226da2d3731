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

// The state every list sheet keeps: its menus and the row being renamed.
struct ListSheetState {
    plat::MenuId panelMenu = 0;
    plat::MenuId contextMenu = 0;
    bool editing = false;
    int32_t editedRow = -1;
};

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

// OK (1) and Cancel (2) go to the list window; true for those ids.
bool ForwardListSheetButton(ListPanelAide& aide, uint32_t id);
// The sheet's window going: ends an edit and lets go of view, window and sheet.
void ListSheetDestroyed(ListPanelAide& aide, ListSheetState& st, plat::WindowId& editor, plat::WindowId window);

}  // namespace iw
