/*
 * Runs the colour-management dialog over a snapshot of the colour preferences and the colour mode.
 * InitDialog starts colour management if needed, takes the snapshot and only then fills the
 * controls; the buttons open further dialogs that can change preferences and raise page flags
 * while this one is still open. OK applies the controls. Cancel puts the snapshot back and uses
 * the page flags, together with what really differed, to decide how much to rebuild. The snapshot
 * and the flags are shared state, so both are made afresh at each opening.
 */
#include "Win/Shell/PrintColorDialog.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Shell/ColorManagementPage.h"
#include "Win/Shell/ColorPrefsPage.h"
#include "Win/Shell/PrefsSheet.h"
#include "Win/Shell/PrefsStandIns.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace printcolor_detail {

constexpr const char* kColorPrefs[] = {"ColorManage",       "CMSpotColor",        "CMBuildTable",
                                       "MonitorSimulates1", "MonitorSimulates",   "MonitorProfile0",
                                       "MonitorProfile1",   "SeparationProfile0", "SeparationProfile1",
                                       "MonitorProfile",    "SeparationProfile",  "CompositeProfile",
                                       "ImageProfile",      "CMIntent",           "CompSimuSep"};

// The colour preferences as the dialog found them (absent ones as none).
struct SavedPrefs {
    // An empty optional marks a preference that had no value at all, which is not the same as one
    // whose text is empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> values;
    int32_t mode = 0;
};

// There is one snapshot for the process, and the next SavePrefs overwrites it.
SavedPrefs& Saved() {
    static SavedPrefs saved;
    return saved;
}

void SavePrefs() {
    SavedPrefs& saved = Saved();
    saved.values.clear();
    for (const char* name : kColorPrefs) {
        const MString* value = GetPrefValue(name);
        saved.values.emplace_back(name, value ? std::optional<std::string>(value->GetString()) : std::nullopt);
    }
    saved.mode = CmGetMode();
}

// Puts the saved preferences back; true when one of them had changed.
bool RestorePrefs() {
    bool changed = false;
    for (const auto& [name, value] : Saved().values) {
        const MString* now = GetPrefValue(name.c_str());
        // A preference that had no value keeps the one given meanwhile:
        // preferences are registered with their defaults, so none is absent
        // once the program runs.
        if (!value || (now && now->GetString() == *value))
            continue;
        // Only a value that differs is stored, so untouched preferences cause no notification:
        // with "CMIntent" saved as "0" and now "1", "0" is stored and the answer becomes true;
        // still "0", it is skipped.
        changed = true;
        StorePref(name, *value);
    }
    return changed;
}

// Takes back what the dialog tried: the preferences as they were, the
// mode's tables or transforms built again from them.
void TakeBack() {
    // A copy, so that nothing called below can alter the flags the decisions rest on. The
    // preferences go back before any rebuilding, because the rebuilding reads them.
    const CmPageFlags flags = GetCmPageFlags();
    const bool changed = RestorePrefs();
    // The mode goes back before the switch, which then rebuilds for the mode in force after the
    // return and not for the one tried.
    if (CmGetMode() != Saved().mode)
        CmSetMode(Saved().mode);
    switch (CmGetMode()) {
    case kCmTables:
        if (flags.profilesChanged || flags.simulationChanged || changed)
            CmSetMonitorSimulates(GetPrefInteger("MonitorSimulates1"));
        break;
    case kCmProfiles:
    case kCmDisplay:
        // A changed simulation flag alone rebuilds nothing in these two modes. Shutting down first
        // drops the profiles that were tried before the restored ones are opened.
        if (flags.profilesChanged || changed) {
            CmShutdown();
            CmOpenProfiles();
        }
        break;
    default:
        break;
    }
    // Wider than the tests above: a changed setting that needs no rebuilding still calls for new
    // fills and a redraw.
    if (changed || flags.profilesChanged || flags.simulationChanged || flags.settingChanged)
        RefreshTileProcs();
}

// Both ways out come through here, so the disabling done at InitDialog is undone before the dialog
// ends.
void End(plat::WindowId dialog, intptr_t result) {
    ModalDisableWindows(dialog, false);
    EndModalDialog(dialog, result);
}

}  // namespace printcolor_detail

using namespace printcolor_detail;

// The array is static and stays the dialog's own; count must not be null.
const char* const* PrintColorPrefNames(size_t* count) {
    *count = std::size(kColorPrefs);
    return kColorPrefs;
}

intptr_t PrintColorDialogProc(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            // Flags left from an earlier use would make Cancel rebuild although nothing was tried
            // this time.
            GetCmPageFlags() = CmPageFlags{};
            if (!CmStarted())
                CmInit();
            // Taken after CmInit, so the saved mode is that of started colour management, and
            // before the controls can lead to a change.
            SavePrefs();
            InitColorManagementPage(e.window);
            CenterWindowOnFrame(e.window);
            ModalDisableWindows(e.window, true);
            return 1;
        case plat::Ev::Command: {
            const uint32_t note = plat::hiWord(e.wparam);
            switch (e.code) {
            case plat::IDOK:
                ApplyColorManagementPage(e.window);
                End(e.window, plat::IDOK);
                return 1;
            case plat::IDCANCEL:
                TakeBack();
                End(e.window, plat::IDCANCEL);
                return 1;
            case kCmKindCombo:
                if (note == plat::CBN_SELCHANGE)
                    ShowColorManagementControls(e.window, GetDlgComboSel(e.window, kCmKindCombo));
                return 1;
            case 115:
                if (note == plat::BN_CLICKED)
                    RunColorSetupDialog(e.window);
                return 1;
            case 122:
                if (note == plat::BN_CLICKED)
                    RunProfilesDialog();
                return 1;
            default:
                return 0;
            }
        }
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        // Raised while OK applies the page, an exception arrives here before End was reached, so
        // the dialog stays open.
        return 0;
    }
}

intptr_t RunPrintColorDialog(plat::WindowId owner) {
    return RunResourceDialog(kPrintColorDialog, owner, 0, PrintColorDialogProc);
}

}  // namespace iw
