/*
 * Runs a modal dialog over a copy of the caller's run-around flag and four standoffs.
 * RunRunaroundDlg puts the values in the runtime state, which the dialog procedure and its helpers
 * share, since the procedure is given only the event. The radio buttons change just a pending
 * choice; OK parses the fields and commits everything to the state, and RunRunaroundDlg then
 * copies it to the caller. On another result the caller's values stay untouched.
 */
#include "Win/Panels/RunaroundDlg.h"

#include <array>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

namespace runaround_dlg_detail {

// The values of the dialog while it runs; they change only on OK.
struct RunaroundDlgState : RuntimeState {
    bool on = false;
    std::array<Fixed, 4> standoffs{};
    UnitHandler* units = nullptr;
    // The radio button now checked; it moves to `on` only when OK succeeds.
    bool chosenOn = false;
};

RunaroundDlgState& TheState() { return Runtime::Get().State<RunaroundDlgState>(); }

// The standoff fields and their labels shown or hidden.
void ShowDistances(plat::WindowId dialog, bool show) {
    for (uint32_t id : kRunaroundFields)
        plat::show(plat::dlgItem(dialog, id), show ? plat::SW_SHOW : plat::SW_HIDE);
    for (uint32_t id : kRunaroundLabels)
        plat::show(plat::dlgItem(dialog, id), show ? plat::SW_SHOW : plat::SW_HIDE);
}

void Choose(plat::WindowId dialog, bool on) {
    RunaroundDlgState& st = TheState();
    st.chosenOn = on;
    plat::checkDlgButton(dialog, kRunaroundOnItem, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    plat::checkDlgButton(dialog, kRunaroundOffItem, on ? plat::BST_UNCHECKED : plat::BST_CHECKED);
    ShowDistances(dialog, on);
    plat::invalidate(plat::dlgItem(dialog, kRunaroundOnItem), static_cast<const plat::Rect*>(nullptr), true);
    plat::invalidate(plat::dlgItem(dialog, kRunaroundOffItem), static_cast<const plat::Rect*>(nullptr), true);
}

void InitDialog(plat::WindowId dialog) {
    RunaroundDlgState& st = TheState();
    RestoreWindowPos(dialog, "RunaroundDlg");
    ModalDisableWindows(dialog, true);
    // Entry i of the standoffs belongs to entry i of the field table, whose ids are not in rising
    // order: standoffs[1] goes to field 109, standoffs[2] to 105. Accept reads back with the same
    // pairing.
    for (size_t i = 0; i < 4; ++i)
        SetDlgItemCoord(dialog, kRunaroundFields[i], st.standoffs[i], st.units);
    // Also sets the pending choice, so one left from an earlier run cannot be accepted.
    Choose(dialog, st.on);
}

// OK: the choice and the four fields (hidden ones too) read back; a field
// that holds no length keeps the dialog open on it.
void Accept(plat::WindowId dialog) {
    RunaroundDlgState& st = TheState();
    // Parsed into a local array first, so that a bad third field does not leave the first two
    // standoffs changed in the state.
    std::array<Fixed, 4> values{};
    for (size_t i = 0; i < 4; ++i) {
        if (!ParseDlgItemCoord(dialog, kRunaroundFields[i], &values[i], st.units)) {
            plat::gotoDlgCtl(dialog, plat::dlgItem(dialog, kRunaroundFields[i]));
            return;
        }
    }
    st.on = st.chosenOn;
    st.standoffs = values;
    EndModalDialog(dialog, plat::IDOK);
}

}  // namespace runaround_dlg_detail

intptr_t RunaroundDlg(plat::Event& e) {
    namespace d = runaround_dlg_detail;
    switch (e.kind) {
        case plat::Ev::InitDialog:
            d::InitDialog(e.window);
            return 0;
        case plat::Ev::Command:
            switch (e.code) {
                case plat::IDOK: d::Accept(e.window); return 1;
                case plat::IDCANCEL: EndModalDialog(e.window, plat::IDCANCEL); return 1;
                case kRunaroundOffItem: d::Choose(e.window, false); return 1;
                case kRunaroundOnItem: d::Choose(e.window, true); return 1;
                default: return 0;
            }
        case plat::Ev::Destroy:
            SaveWindowPos(e.window, "RunaroundDlg");
            return 0;
        default:
            return 0;
    }
}

// Answers false, without opening the dialog, when either pointer is null.
bool RunRunaroundDlg(bool* on, Fixed standoffs[4], UnitHandler* units) {
    namespace d = runaround_dlg_detail;
    if (!on || !standoffs)
        return false;
    d::RunaroundDlgState& st = d::TheState();
    st.on = *on;
    for (size_t i = 0; i < 4; ++i)
        st.standoffs[i] = standoffs[i];
    st.units = units;
    const intptr_t result = RunOptionDialog(kRunaroundDialog, 0, RunaroundDlg);
    // The handler is the caller's, and the state refers to it only while the dialog runs.
    st.units = nullptr;
    if (result != plat::IDOK)
        return false;
    *on = st.on;
    for (size_t i = 0; i < 4; ++i)
        standoffs[i] = st.standoffs[i];
    return true;
}

}  // namespace iw
