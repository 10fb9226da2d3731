/*
 * Asks two modal questions for the envelope code, the name of a new preset and the go-ahead before
 * an envelope is applied, and hands both runners over as callbacks in InstallEnvelopeDialogs. The
 * name dialog's procedure receives just the event, so its runner keeps a NameRun on the stack and
 * points gNameRun at it while the dialog is up. The procedure leaves the accepted name there, and
 * the runner copies it out when the dialog ended with OK. The warning needs no such state and
 * packs the answer and the checkbox into one number.
 */
#include "Win/Panels/EnvelopeDialogs.h"

#include "Core/Command/EnvelopeCmd.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Object/ExceptionRec.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Framework/MApp.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

namespace envelopedialogs_detail {

// proposed and accept go in, name comes out. name is set just before the dialog ends with OK, so
// it is empty after any other end.
struct NameRun {
    std::string proposed;
    PresetNameAccept accept = nullptr;
    std::string name;
};
NameRun* gNameRun = nullptr;

plat::WindowId Frame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

intptr_t NewPresetProc(plat::Event& e) {
    NameRun* run = gNameRun;
    if (!run)
        return 0;
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                const plat::WindowId edit = plat::dlgItem(e.window, kPresetNameItem);
                plat::send(edit, plat::Ev::Control, plat::EM_LIMITTEXT, kMaxPresetNameBytes, 0);
                RestoreWindowPos(e.window, "NewEnvelopeDlg");
                plat::setDlgItemText(e.window, kPresetNameItem, run->proposed);
                // 0 to -1 selects the whole text, so the first key typed replaces the proposal.
                plat::send(edit, plat::Ev::Control, plat::EM_SETSEL, 0, -1);
                plat::gotoDlgCtl(e.window, edit);
                ModalDisableWindows(e.window, true);
                return 0;
            }
            case plat::Ev::Command:
                if (e.code == plat::IDOK) {
                    const std::string name = plat::dlgItemText(e.window, kPresetNameItem);
                    // A preset needs a name the list can show; a taken name
                    // is refused with the alert, and the user types another.
                    if (name.empty())
                        return 1;
                    if (EnvelopePresetNameExists(name)) {
                        ShowErrorAlert(kErrPresetNameTaken, kPresetNameContext, nullptr);
                        plat::gotoDlgCtl(e.window, plat::dlgItem(e.window, kPresetNameItem));
                        return 1;
                    }
                    // accept has the last word. When it refuses, the dialog stays open with the
                    // name as typed; with a null accept a free, non-empty name is enough.
                    if (run->accept && !run->accept(name))
                        return 1;
                    run->name = name;
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                return CancelOrKeepPosition(e, "NewEnvelopeDlg");
            default:
                return CancelOrKeepPosition(e, "NewEnvelopeDlg");
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace envelopedialogs_detail

bool RunNewEnvelopePresetDialog(const std::string& proposed, PresetNameAccept accept, std::string* name) {
    using namespace envelopedialogs_detail;
    NameRun run;
    run.proposed = proposed.substr(0, kMaxPresetNameBytes);
    run.accept = accept;
    // The previous pointer goes back on the normal way out and on a throw, so an outer run keeps
    // its data and gNameRun never outlives this stack frame.
    NameRun* outer = gNameRun;
    gNameRun = &run;
    intptr_t result = 0;
    try {
        result = RunResourceDialog(kNewEnvelopePresetDialog, Frame(), 0, NewPresetProc);
    } catch (...) {
        gNameRun = outer;
        throw;
    }
    gNameRun = outer;
    if (result != plat::IDOK)
        return false;
    if (name)
        *name = run.name;
    return true;
}

// Cancel with the box ticked, for example, gives 2 + 99 = 101. A result that is neither OK, Cancel
// nor 0 is returned as it came.
int32_t RunEnvelopeWarningDialog(int32_t kind) {
    bool quiet = false;
    const intptr_t result =
        RunDontWarnAgainDialog(kEnvelopeWarningDialog, kEnvelopeDontWarnItem, &quiet, [kind](plat::WindowId dialog) {
            plat::setDlgItemText(dialog, kEnvelopeWarningTextItem, EnvelopeText(kind == 1 ? 4 : 3));
        });
    // OK and Cancel are 1 and 2, or 100 and 101 with the box ticked.
    if (result == plat::IDOK || result == plat::IDCANCEL)
        return (result == plat::IDOK ? 1 : 2) + (quiet ? 99 : 0);
    // No template (or a dialog that could not be made): the warning is
    // passed, as without a dialog.
    return result == 0 ? 1 : static_cast<int32_t>(result);
}

void InstallEnvelopeDialogs() {
    SetPresetNameDialog(&RunNewEnvelopePresetDialog);
    SetEnvelopeWarningDialog(&RunEnvelopeWarningDialog);
}

}  // namespace iw
