/*
 * Moves the colour management preferences between storage and two dialogs: the page, where the
 * kind of management is chosen, and the profiles dialog. InitColorManagementPage loads the
 * controls, ShowColorManagementControls shows those that fit the chosen kind, and
 * ApplyColorManagementPage stores the result and opens or shuts down the colour engine. The
 * profiles dialog stores its choices at its own OK and leaves marks in the shared CmPageFlags,
 * which the page reads when it is applied. Lines of the kind list can be removed, so a line index
 * must be turned into a kind, and back, through CmKindOfIndex and CmIndexOfKind.
 */
#include "Win/Shell/ColorManagementPage.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/MApp.h"
#include "Win/Shell/ColorPrefsPage.h"
#include "Win/Shell/PrefsSheet.h"
#include "Win/Shell/PrefsStandIns.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace cmpage_detail {

constexpr int32_t kAppKeysList = 20120, kSettingsChangedItem = 23;
constexpr int32_t kImageDefaultItem = 1;  // of list 27320

bool SameTextNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first, so equal never reads past the end of b. The casts matter
    // because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsIccKind(int32_t kind) { return kind == kCmProfiles || kind == kCmDisplay; }

// Only the two ICC kinds can be unusable; the others need no test.
bool KindUsable(int32_t kind) { return !IsIccKind(kind) || CmIccModeUsable(kind); }

void ShowItems(plat::WindowId dialog, std::initializer_list<uint32_t> ids, bool on) {
    for (uint32_t id : ids)
        plat::show(plat::dlgItem(dialog, id), on ? plat::SW_SHOW : plat::SW_HIDE);
}

std::string DefaultItem(int32_t list) { return LoadLanguageListString(list, 1); }

// Sets the preference and the running mode together, so that the two cannot drift apart.
void StoreKind(int32_t kind) {
    StorePref("ColorManage", std::to_string(kind));
    CmSetMode(kind);
}

int32_t ComboSel(plat::WindowId dialog, uint32_t id) { return GetDlgComboSel(dialog, id); }

// The description of the profile of a list whose description equals name
// (ignoring case); empty when none.
std::string FindInList(int list, const std::string& name) {
    const std::vector<CmProfileEntry>& all = CmProfileList();
    // The index lists hold positions in CmProfileList, and a position out of range is skipped. The
    // result has the list's spelling, not the caller's.
    for (int32_t index : CmProfileIndexList(list))
        if (index >= 0 && size_t(index) < all.size() && SameTextNoCase(all[size_t(index)].description, name))
            return all[size_t(index)].description;
    return {};
}

void MarkSettingsChanged() {
    MName* key = MNameIntern(LoadLanguageListString(kAppKeysList, kSettingsChangedItem));
    OPtr<MString> yes(MStringFromBool(true));
    if (VeltoApp* app = PeekAppObject())
        app->SetValue(key, yes.get());
}

// ---- the profiles dialog ----

struct ProfileCombo {
    uint32_t id;
    int list;                // of CmProfileIndexList
    // The preference holds the profile's description and not its line, so a choice survives a
    // change in the order of the list.
    const char* pref;
    bool marksProfiles;      // a change marks the profiles changed
};
// Both FillProfileCombos and ApplyProfilesDialog run over this table, so a row added here is
// loaded and stored alike. A change of the image profile alone does not set profilesChanged.
constexpr ProfileCombo kProfileCombos[] = {{107, 2, "CompositeProfile", true},
                                           {112, 1, "ImageProfile", false},
                                           {106, 0, "MonitorProfile", true},
                                           {108, 3, "SeparationProfile", true}};

std::string DefaultText(const ProfileCombo& c) {
    switch (c.id) {
    case 106: return kCmDefaultMonitorName;
    case 112: return LoadLanguageListString(kProfileNameList, kImageDefaultItem);
    default: return kCmDefaultCmykName;
    }
}

void AddString(plat::WindowId dialog, uint32_t id, const std::string& text) {
    // The text pointer need only last for the call: the message is handled before sendDlgItem
    // returns, and the combo box keeps its own copy.
    plat::sendDlgItem(dialog, id, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

std::vector<std::string> ListNames(int list) {
    std::vector<std::string> names;
    const std::vector<CmProfileEntry>& all = CmProfileList();
    for (int32_t index : CmProfileIndexList(list))
        if (index >= 0 && size_t(index) < all.size())
            names.push_back(all[size_t(index)].description);
    return names;
}

CmProfileRef* ProfileOf(const ProfileCombo& c) {
    switch (c.id) {
    case 106: return &CmMonitorProfile();
    case 107: return &CmCompositeProfile();
    case 108: return &CmSeparationProfile();
    // The image combo has no profile object here, so callers must test for null.
    default: return nullptr;
    }
}

}  // namespace cmpage_detail

using namespace cmpage_detail;

// One set of flags for the whole process, so marks made by the profiles dialog are still there
// after it closes, when the page is applied.
CmPageFlags& GetCmPageFlags() {
    static CmPageFlags flags;
    return flags;
}

bool CmCanBuildTables() {
    // Asks about the profiles as they are now, which is why ApplyColorManagementPage opens them
    // before it calls this.
    return !CmSixInkProfile().IsOpen() && !CmProfileIsSpace(CmSeparationProfile(), 2);
}

int32_t CmKindOfIndex(int32_t index) {
    if (index == 3)
        return CmIccModeUsable(kCmProfiles) ? kCmProfiles : kCmDisplay;
    return std::clamp(index, 0, 4);
}

int32_t CmIndexOfKind(int32_t kind) {
    if (kind == kCmDisplay && !CmIccModeUsable(kCmProfiles))
        return 3;
    return std::clamp(kind, 0, 4);
}

void InitColorManagementPage(plat::WindowId dialog) {
    FillComboWithIds(dialog, kCmKindCombo, kCmKindList, true);
    if (!CmIccModeUsable(kCmDisplay))
        plat::sendDlgItem(dialog, kCmKindCombo, plat::Ev::Control, plat::CB_DELETESTRING, 4, 0);
    if (!CmIccModeUsable(kCmProfiles))
        plat::sendDlgItem(dialog, kCmKindCombo, plat::Ev::Control, plat::CB_DELETESTRING, 3, 0);
    FillComboFromStrings(dialog, 119, kCmSimulationList, -1);
    SetDlgComboSel(dialog, 119, GetPrefInteger("MonitorSimulates1"));
    const std::string monitor = PrefText("MonitorProfile1");
    // The default is stored under a fixed name but shown in the user's language; any other name is
    // shown as stored.
    plat::setDlgItemText(dialog, 117, SameTextNoCase(monitor, kCmDefaultMonitorName) ? DefaultItem(kCmMonitorDefaultList)
                                                                                   : monitor);
    const std::string separation = PrefText("SeparationProfile1");
    const std::string separationDefault = DefaultItem(kCmSeparationDefaultList);
    // Three stored texts count as the default, among them the one in the language now in use, and
    // all are shown as that last one.
    const bool isDefault = SameTextNoCase(separation, "Default (CMYK") || SameTextNoCase(separation, kCmDefaultCmykName) ||
                           SameTextNoCase(separation, separationDefault);
    plat::setDlgItemText(dialog, 121, isDefault ? separationDefault : separation);
    SetCheckFromPref(dialog, 124, "CMSpotColor");
    SetCheckFromPref(dialog, 125, "CMBuildTable");
    int32_t kind = GetPrefInteger("ColorManage");
    // A value outside 0 to 4, or an ICC kind that cannot be used here, is replaced by 0 in the
    // preference too, so that the page and the stored value agree.
    if (kind < 0 || kind > 4 || !KindUsable(kind)) {
        kind = 0;
        StorePref("ColorManage", "0");
    }
    SetDlgComboSel(dialog, kCmKindCombo, CmIndexOfKind(kind));
    // Takes a line index and not a kind, because the same function also serves a selection in the
    // list.
    ShowColorManagementControls(dialog, CmIndexOfKind(kind));
}

void ShowColorManagementControls(plat::WindowId dialog, int32_t index) {
    int32_t kind = CmKindOfIndex(index);
    // The profile list is built only when an ICC kind is first shown, and usability is tested
    // after that.
    if (IsIccKind(kind) && !ProfileListBuilt())
        EnsureProfileList();
    if (IsIccKind(kind) && !KindUsable(kind)) {
        plat::sendDlgItem(dialog, kCmKindCombo, plat::Ev::Control, plat::CB_DELETESTRING, 3, 0);
        // The local kind is reset along with the preference and the selection, so the lines below
        // show the controls of the new choice and not of the refused one.
        kind = 0;
        StorePref("ColorManage", "0");
        SetDlgComboSel(dialog, kCmKindCombo, 0);
    }
    ShowItems(dialog, {115}, kind == kCmBuiltIn);
    ShowItems(dialog, {116, 117, 118, 119, 120, 121}, kind == kCmTables);
    ShowItems(dialog, {122, 125}, IsIccKind(kind));
    // Item 124 serves the tables and both ICC kinds, so it cannot be in either group above.
    ShowItems(dialog, {124}, kind == kCmTables || IsIccKind(kind));
}

void ApplyColorManagementPage(plat::WindowId dialog) {
    CmPageFlags& flags = GetCmPageFlags();
    const int32_t index = ComboSel(dialog, kCmKindCombo);
    int32_t kind = CmKindOfIndex(std::max(index, 0));
    bool changed = false;
    // The adjustments are applied only when the built-in kind is chosen, and only a true result
    // counts as a change.
    if (kind == kCmBuiltIn && ApplyColorAdjustments())
        changed = true;
    // The second test also enters the block when no value is stored, even though the number read
    // equals the chosen kind.
    if (kind != GetPrefInteger("ColorManage") || !GetPrefValue("ColorManage")) {
        if (kind == kCmTables) {
            // Lives only to the end of this block, so its destructor has run before StoreKind sets
            // the lasting mode.
            CmScopedMode tables(kCmTables);
            if (!LoadOrBuildCMYKTable(false) || !LoadOrBuildRGBTable(false))
                kind = kCmOff;
        }
        // Compared again because failed tables have turned kind into kCmOff. If management was off
        // before, picking tables that fail thus stores nothing and counts as no change.
        if (kind != GetPrefInteger("ColorManage")) {
            StoreKind(kind);
            changed = true;
        }
        if (IsIccKind(kind))
            CmShutdown();
    }
    SetPrefFromCheck(dialog, 124, "CMSpotColor");
    if (IsIccKind(kind)) {
        // Changed profiles are shut down first, so that the ready test below does not go by the
        // old ones.
        if (flags.profilesChanged)
            CmShutdown();
        if (!CmProfilesReady())
            CmOpenProfiles();
        // Stored before it is read back below, so the build follows the box as it stands now.
        SetPrefFromCheck(dialog, 125, "CMBuildTable");
        bool built = false;
        if (GetPrefBool("CMBuildTable")) {
            if (CmCanBuildTables()) {
                LoadOrBuildCMYKTable(true);
                LoadOrBuildRGBTable(true);
                built = true;
            } else {
                ShowWarning(kCmTablesWarning, 0);
            }
        }
        if (flags.profilesChanged || built) {
            std::string monitor = FindInList(0, DefaultItem(kCmMonitorDefaultList));
            std::string separation = FindInList(3, DefaultItem(kCmSeparationDefaultList));
            if (monitor.empty())
                monitor = kCmDefaultMonitorName;
            if (separation.empty())
                separation = kCmDefaultCmykName;
            if (flags.profilesChanged) {
                StorePref("MonitorProfile0", monitor);
                StorePref("SeparationProfile0", separation);
            }
            if (built) {
                // InitColorManagementPage shows this pair in items 117 and 121, so it is written
                // only when tables were built. The pair ending in 0 follows profile changes
                // instead.
                StorePref("MonitorProfile1", monitor);
                StorePref("SeparationProfile1", separation);
            }
        }
    }
    if (kind == kCmTables) {
        const int32_t simulation = std::max(ComboSel(dialog, 119), 0);
        if (simulation != GetPrefInteger("MonitorSimulates1")) {
            StorePref("MonitorSimulates1", std::to_string(simulation));
            CmSetMonitorSimulates(simulation);
            changed = true;
        }
    }
    if (!IsIccKind(kind))
        CmShutdown();
    // Applying with no change noted here and no mark from the profiles dialog ends without the
    // refresh below.
    if (!changed && !flags.profilesChanged && !flags.settingChanged)
        return;
    RefreshTileProcs();
    MarkSettingsChanged();
    RefreshAppDialogs();
}

// ---- the profiles dialog ----

void FillProfileCombos(plat::WindowId dialog) {
    for (const ProfileCombo& c : kProfileCombos) {
        const std::vector<std::string> names = ListNames(c.list);
        for (const std::string& name : names)
            AddString(dialog, c.id, name);
        const std::string value = PrefText(c.pref);
        const std::string defaultText = DefaultText(c);
        int32_t select = -1;
        if (SameTextNoCase(value, defaultText))
            select = 0;
        for (size_t i = 0; i < names.size() && select < 0; ++i)
            if (SameTextNoCase(names[i], value))
                select = int32_t(i) + 1;
        // The stored profile is no longer in the list. The default replaces it in the preference
        // at once, so this stays even if the dialog is cancelled, and the profile object, if there
        // is one, is released.
        if (select < 0) {
            select = 0;
            StorePref(c.pref, defaultText);
            if (CmProfileRef* ref = ProfileOf(c))
                CmReleaseProfile(*ref, false);
        }
        SetDlgComboSel(dialog, c.id, select);
    }
}

void ApplyProfilesDialog(plat::WindowId dialog) {
    CmPageFlags& flags = GetCmPageFlags();
    for (const ProfileCombo& c : kProfileCombos) {
        const int32_t index = ComboSel(dialog, c.id);
        std::string chosen = DefaultText(c);
        if (index > 0) {
            const std::vector<std::string> names = ListNames(c.list);
            if (size_t(index - 1) < names.size())
                chosen = names[size_t(index - 1)];
        }
        if (!SameTextNoCase(chosen, PrefText(c.pref))) {
            StorePref(c.pref, chosen);
            if (c.marksProfiles)
                flags.profilesChanged = true;
        }
    }
    const int32_t intent = std::max(ComboSel(dialog, 127), 0);
    if (intent != GetPrefInteger("CMIntent")) {
        StorePref("CMIntent", std::to_string(intent));
        flags.profilesChanged = true;
    }
    const int32_t simulates = std::max(ComboSel(dialog, 105), 0);
    if (simulates != GetPrefInteger("MonitorSimulates")) {
        StorePref("MonitorSimulates", std::to_string(simulates));
        // Both profiles are released with the change of simulation, and settingChanged makes the
        // page refresh even if no profile was chosen anew.
        CmReleaseProfile(CmCompositeProfile(), false);
        CmReleaseProfile(CmSeparationProfile(), false);
        flags.settingChanged = true;
        flags.simulationChanged = true;
    }
    if (IsDlgItemChecked(dialog, 111) != GetPrefBool("CompSimuSep")) {
        StorePref("CompSimuSep", IsDlgItemChecked(dialog, 111) ? "Yes" : "No");
        // Reads the simulation just stored above, so the new value decides whether this box
        // matters.
        if (GetPrefInteger("MonitorSimulates") == 1)
            flags.settingChanged = true;
    }
}

intptr_t ProfilesDialogProc(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            AddString(e.window, 106, DefaultItem(kCmMonitorDefaultList));
            AddString(e.window, 108, DefaultItem(kCmSeparationDefaultList));
            AddString(e.window, 107, DefaultItem(kCmSeparationDefaultList));
            AddString(e.window, 112, DefaultItem(kCmImageDefaultList));
            FillProfileCombos(e.window);
            FillComboFromStrings(e.window, 105, kCmProfileSimulationList, -1);
            SetDlgComboSel(e.window, 105, GetPrefInteger("MonitorSimulates"));
            FillComboFromStrings(e.window, 127, kCmIntentList, -1);
            SetDlgComboSel(e.window, 127, GetPrefInteger("CMIntent"));
            SetCheckFromPref(e.window, 111, "CompSimuSep");
            // The composite profile can be chosen only while box 111 is checked; the command
            // branch below repeats this at each click.
            plat::enable(plat::dlgItem(e.window, 107), IsDlgItemChecked(e.window, 111));
            CenterWindowOnFrame(e.window);
            ModalDisableWindows(e.window, true);
            return 1;
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                // If this throws, EndModalDialog is not reached and the dialog stays open, with
                // the preferences stored so far kept.
                ApplyProfilesDialog(e.window);
                EndModalDialog(e.window, plat::IDOK);
                return 1;
            }
            if (e.code == plat::IDCANCEL) {
                EndModalDialog(e.window, plat::IDCANCEL);
                return 1;
            }
            if (e.code == 111) {
                plat::enable(plat::dlgItem(e.window, 107), IsDlgItemChecked(e.window, 111));
                return 1;
            }
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

intptr_t RunProfilesDialog() {
    MApp* app = GetCurrentAide();
    plat::WindowId owner = plat::activeWindow();
    // The frame window is the owner only when no window is active; with no application object
    // either, the owner stays 0.
    if (!owner && app)
        owner = app->GetFrameWindow();
    return RunResourceDialog(kProfilesDialog, owner, 0, ProfilesDialogProc);
}

}  // namespace iw
