/*
 * Runs the preferences property sheet and supplies the routines behind its general, object, text,
 * document and panel pages. ShowPreferencesSheet gives each page a record, and PrefsPageProc keeps
 * that record while it steers events to the page's routines: open fills controls from the
 * preferences, apply writes them back through StorePref, handle reacts to single controls. Two
 * values outlive a page: the remembered page index, which also decides which page does the work
 * for the whole sheet, and the cached answer to the restore-defaults question. OK applies the
 * pages, while the relabelled Apply button offers to restore the defaults.
 */
#include "Win/Shell/PrefsSheet.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/FontNameList.h"
#include "Core/Math/FixedMath.h"
#include "Core/Mutant/ClipFormatTable.h"
#include "Core/Object/MDict.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/MApp.h"
#include "Win/Panels/FontSizeUnits.h"
#include "Core/Db/EditHelpers.h"
#include "Win/Shell/PrefsStandIns.h"
#include "platform/app.h"
#include "platform/commondlg.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/propsheet.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace prefssheet_detail {

// Window property that holds the PrefsPageRecord pointer from InitDialog until Destroy, because
// only the InitDialog event carries the pointer in its lparam.
constexpr const char* kRecordProp = "iw.PrefsPageRecord";

// Index of the page whose dialog was initialised last. It lives as long as the process, so a later
// sheet can reopen on the same page; the records of a running sheet point straight at it.
int32_t& Remembered() {
    static int32_t index = 0;
    return index;
}

// Cached reply to the restore-defaults question: 1 means restore, 2 means leave things alone. The
// answer counts only while valid is true.
struct RestoreAnswer {
    int32_t answer = 2;
    bool valid = false;
};
RestoreAnswer& Restore() {
    static RestoreAnswer answer;
    return answer;
}

// The size test comes first because std::equal reads as many characters from b as a holds. The
// casts matter as well: tolower is undefined for negative values, which a plain char above 0x7F
// can be.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Gives 0 when there is no application object, so the sheet then opens without an owner.
plat::WindowId FrameWindow() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// The events that say the user did something on a page: they make the
// next press of the relabelled Apply button ask again.
bool IsUserEvent(const plat::Event& e) {
    switch (e.kind) {
    case plat::Ev::Command:
    case plat::Ev::HScroll:
    case plat::Ev::VScroll:
    case plat::Ev::ButtonDown:
    case plat::Ev::KeyDown:
    case plat::Ev::Char:
        return true;
    case plat::Ev::Notify: {
        // The four sheet notifications arrive without the user having edited a control, so they
        // don't count. Other notification codes do, and a null header does not.
        const auto* n = reinterpret_cast<const plat::NotifyHeader*>(e.lparam);
        return n && n->code != plat::PSN_APPLY && n->code != plat::PSN_RESET && n->code != plat::PSN_SETACTIVE &&
               n->code != plat::PSN_KILLACTIVE;
    }
    default:
        return false;
    }
}

// A page that isn't in a sheet yields no sheet window, and the call then does nothing.
void EnableApply(plat::WindowId page) {
    const plat::WindowId sheet = plat::sheetOfPage(page);
    if (sheet)
        plat::enable(plat::dlgItem(sheet, kPrefsApplyButton), true);
}

}  // namespace prefssheet_detail

using namespace prefssheet_detail;

// ---- preferences through the pages ----

void StorePref(std::string_view name, std::string_view text) {
    // With an application object the value goes in as a typed object: exactly "Yes" or "No"
    // becomes a boolean, and other text, "yes" included, stays a string. Without one the raw text
    // goes to SetPrefText.
    MName* key = MNameIntern(name);
    if (VeltoApp* app = PeekAppObject()) {
        OPtr<MString> value = text == "Yes" || text == "No" ? OPtr<MString>(MStringFromBool(text == "Yes"))
                                                            : OPtr<MString>(NewMString(text));
        app->SetValue(key, value.get());
        return;
    }
    SetPrefText(key, text);
}

// A preference that has no value reads as an empty string, so callers can't tell it from one that
// is set to empty text.
std::string PrefText(std::string_view name) {
    MString* value = GetPrefValue(name);
    return value ? value->GetString() : std::string();
}

// With inverted set, the box shows the opposite of the preference. A true "SuperLocked" therefore
// leaves its box unchecked.
void SetCheckFromPref(plat::WindowId page, uint32_t id, std::string_view name, bool inverted) {
    CheckDlgItem(page, id, GetPrefBool(name) != inverted);
}

void SetPrefFromCheck(plat::WindowId page, uint32_t id, std::string_view name, bool inverted) {
    // Undoes the same inversion as SetCheckFromPref: a checked box with inverted set gives true !=
    // true, which is false, so "No" is stored.
    const bool yes = IsDlgItemChecked(page, id) != inverted;
    // Unchanged values are not written again. The second test covers a preference with no value
    // yet: GetPrefBool alone could match the box, and the setting would then never get an explicit
    // value.
    if (yes != GetPrefBool(name) || !GetPrefValue(name))
        StorePref(name, yes ? "Yes" : "No");
}

void SetRadioPairFromPref(plat::WindowId page, uint32_t yesId, uint32_t noId, std::string_view name) {
    const bool yes = GetPrefBool(name);
    CheckDlgItem(page, yesId, yes);
    CheckDlgItem(page, noId, !yes);
}

// Only the yes button is read, since the two buttons of a pair exclude each other; the no button
// needs no separate look.
void SetPrefFromRadioPair(plat::WindowId page, uint32_t yesId, std::string_view name) {
    SetPrefFromCheck(page, yesId, name);
}

std::string ControlText(plat::WindowId page, uint32_t id) {
    return plat::text(plat::dlgItem(page, id));
}

void SetPrefFromText(plat::WindowId page, uint32_t id, std::string_view name) {
    const std::string text = ControlText(page, id);
    // Text that differs from the stored value only in upper or lower case counts as unchanged and
    // is not written.
    if (!EqualNoCase(text, PrefText(name)))
        StorePref(name, text);
}

// Stores a whole number from an edit field, forced into low to high. Text that can't be read as a
// number counts as 0 before the clamp, so for "UndoCount" with 1 to 100 a blank field stores 1 and
// 250 stores 100. The bounds must be in order and fit in 16 bits, because the value is narrowed to
// int16_t afterwards.
void SetPrefFromInteger(plat::WindowId page, uint32_t id, std::string_view name, int32_t low, int32_t high) {
    int32_t value = 0;
    if (!GetDlgItemLong(page, id, &value))
        value = 0;
    value = std::clamp(value, low, high);
    OPtr<MString> text(ShortToMString(int16_t(value)));
    StorePref(name, text->GetText());
}

// ---- the sheet ----

bool IsCJKPrefsEdition() { return GetEditionCode() != 0 || IsCJKEdition(); }

int32_t RememberedPrefsPage() { return Remembered(); }
void SetRememberedPrefsPage(int32_t index) { Remembered() = index; }
// Makes the next call of ConfirmRestoreDefaults show its question again.
void InvalidateRestoreAnswer() { Restore().valid = false; }

// Builds one page per template, runs the sheet and saves the preferences once it has closed. A
// negative startPage reopens the page remembered from the last sheet.
void ShowPreferencesSheet(int32_t startPage) {
    const plat::Module* module = GetLanguageModule();
    // The order must match kPrefsPageTemplates, as one index picks both the procedure and the
    // template. The same index becomes the page's identity in its record.
    static const plat::WndProc procs[kPrefsPageCount] = {
        GeneralPrefsPageProc, ObjectPrefsPageProc,   TextPrefsPageProc,     DocumentPrefsPageProc,
        ImportPrefsPageProc,  ExportPrefsPageProc,   SpellingPrefsPageProc, ColorPrefsPageProc,
        PanelPrefsPageProc,   RedrawPrefsPageProc};
    // Page parameters point into this array, so it has to outlive the sheet. It may sit on the
    // stack because propertySheet doesn't return until the sheet is closed.
    PrefsPageRecord records[kPrefsPageCount];
    plat::SheetSpec spec;
    for (int32_t i = 0; i < kPrefsPageCount; ++i) {
        records[i].index = i;
        records[i].remembered = &Remembered();
        const plat::DlgTemplate* tmpl =
            module ? module->dialog(plat::ResId(uint32_t(kPrefsPageTemplates[i]))) : nullptr;
        // A missing language module ends up here too, since it leaves the template null. The error
        // is raised before a sheet exists, so there is nothing to tear down.
        if (!tmpl)
            Raise(err::kMemory);
        spec.pages.push_back({tmpl, procs[i], reinterpret_cast<intptr_t>(&records[i])});
    }
    spec.caption = LoadLanguageListString(kPrefsCaptionList, 1);
    if (startPage >= 0)
        Remembered() = startPage;
    // An index past the last page falls back to page 0. The check comes after startPage is taken
    // over, so it covers both a caller's value and a remembered one.
    if (Remembered() > kPrefsPageCount - 1)
        Remembered() = 0;
    spec.flags = plat::PSH_PROPSHEETPAGE;
    spec.owner = FrameWindow();
    spec.startPage = uint32_t(Remembered());
    // An answer given in an earlier sheet must not decide this one, or pressing the button could
    // skip the question.
    Restore().valid = false;
    plat::propertySheet(spec);
    // Runs however the sheet was closed. Restored defaults depend on this, because
    // RestoreDefaultsAndClose leaves through Cancel.
    SavePrefsFile();
}

// Called as each page's dialog is initialised. The sheet creates its start page first, and that
// page's index equals the remembered one, so it alone does the setup for the sheet window:
// disabling the other windows and restoring the position. Opened on page 2, the sheet is set up by
// page 2; when page 5 is then created, 5 differs from 2 and it only takes over as the remembered
// page.
void PrefsPageActivated(plat::WindowId sheet, PrefsPageRecord* record, int32_t index) {
    if (record && record->remembered && index == *record->remembered) {
        ModalDisableWindows(sheet, true);
        RestoreWindowPos(sheet, kPrefsPositionKey);
    }
    // This must follow the comparison above. Set earlier, the index would match for each new page
    // and the sheet setup would run again.
    if (record && record->remembered)
        *record->remembered = index;
    // The standard Apply button gets its own label here and is enabled straight away, since
    // restoring defaults makes sense even before the user has changed something.
    const plat::WindowId apply = plat::dlgItem(sheet, kPrefsApplyButton);
    plat::setText(apply, LoadLanguageListString(kPrefsApplyLabelList, 1));
    plat::enable(apply, true);
}

void PrefsPageDestroyed(plat::WindowId page, PrefsPageRecord* record, int32_t index) {
    // Of the pages being destroyed, only the one initialised last matches the remembered index, so
    // the teardown below runs once per sheet and balances the setup in PrefsPageActivated.
    if (!record || !record->remembered || index != *record->remembered)
        return;
    const plat::WindowId sheet = plat::parent(page);
    // The sheet window still exists while its page is being destroyed, so its position can be read
    // and saved here.
    ModalDisableWindows(sheet, false);
    SaveWindowPos(sheet, kPrefsPositionKey);
}

// Ends with 1 for OK and 2 for Cancel, the two values that ConfirmRestoreDefaults caches.
intptr_t RestoreDialogProc(plat::Event& e) {
    switch (e.kind) {
    case plat::Ev::InitDialog:
        CenterWindowOnFrame(e.window);
        ModalDisableWindows(e.window, true);
        return 1;
    case plat::Ev::Command:
        if (e.code == plat::IDOK || e.code == plat::IDCANCEL) {
            EndModalDialog(e.window, e.code == plat::IDOK ? 1 : 2);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

int32_t ConfirmRestoreDefaults(plat::WindowId sheet) {
    // Pressing the button sends PSN_APPLY to every page created so far, and each of them asks
    // here. The cached reply lets the question appear once for the whole press; a later user event
    // on a page clears it.
    if (Restore().valid)
        return Restore().answer;
    intptr_t answer = RunResourceDialog(kRestoreDefaultsDialog, sheet, 0, RestoreDialogProc);
    // Anything but a clear OK counts as a refusal, including a dialog that could not be run.
    if (answer != 1)
        answer = 2;
    if (answer == 1) {
        // The two cursor key distances survive a restore. They must be read before
        // RestoreDefaultPreferences replaces the values and are written back right after it.
        const Fixed cursor = MStringToFixed(GetPrefValue("CursorKeyDistance"));
        const Fixed shiftCursor = MStringToFixed(GetPrefValue("ShiftCursorKeyDistance"));
        RestoreDefaultPreferences();
        OPtr<MString> first(FixedToMString(cursor));
        OPtr<MString> second(FixedToMString(shiftCursor));
        StorePref("CursorKeyDistance", first->GetText());
        StorePref("ShiftCursorKeyDistance", second->GetText());
    }
    Restore().answer = int32_t(answer);
    Restore().valid = true;
    return Restore().answer;
}

// Returns true when the defaults were restored and the sheet was told to close.
bool RestoreDefaultsAndClose(plat::WindowId page) {
    const plat::WindowId sheet = plat::sheetOfPage(page);
    if (ConfirmRestoreDefaults(sheet) != 1)
        return false;
    // Closes through Cancel and not OK: OK would make the pages apply their controls, which still
    // show the old settings, over the defaults just restored.
    plat::sheetPressButton(sheet, plat::PSBTN_CANCEL);
    return true;
}

// Shared procedure behind the page procedures. It deals with the sheet's own events first, then
// offers the rest to the page's handle routine, and last treats what remains as possible user
// input. Entries in the routines table may be null.
intptr_t PrefsPageProc(plat::Event& e, const PrefsPageRoutines& routines) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            auto* record = reinterpret_cast<PrefsPageRecord*>(e.lparam);
            if (routines.open)
                routines.open(e.window);
            plat::setProp(e.window, kRecordProp, e.lparam);
            PrefsPageActivated(plat::parent(e.window), record, record ? record->index : -1);
            return 1;
        }
        case plat::Ev::Destroy: {
            // A page without the property gives a null record, which PrefsPageDestroyed ignores.
            auto* record = reinterpret_cast<PrefsPageRecord*>(plat::prop(e.window, kRecordProp));
            PrefsPageDestroyed(e.window, record, record ? record->index : -1);
            plat::removeProp(e.window, kRecordProp);
            break;
        }
        case plat::Ev::Help:
            ShowHelpTopic(kPrefsHelpTopic);
            return 1;
        case plat::Ev::Notify: {
            const auto* n = reinterpret_cast<const plat::SheetNotify*>(e.lparam);
            if (n && n->code == plat::PSN_APPLY) {
                // For PSN_APPLY the sheet sets lParam to nonzero when OK was pressed and to zero
                // for the Apply button. OK therefore stores the page, and Apply, relabelled here,
                // leads to the restore question.
                if (n->lParam) {
                    if (routines.apply)
                        routines.apply(e.window);
                } else {
                    RestoreDefaultsAndClose(e.window);
                }
                return 1;
            }
            if (n && n->code == plat::PSN_RESET && routines.reset) {
                routines.reset(e.window);
                return 1;
            }
            break;
        }
        default:
            break;
        }
        intptr_t result = 0;
        // An event claimed by the page's handler ends here and doesn't reach the step below. A
        // handler that only wants to watch an event must return false, as HandleGeneral does.
        if (routines.handle && routines.handle(e, &result))
            return result;
        // User input makes the earlier answer stale, so the next press of the button asks again.
        if (IsUserEvent(e)) {
            EnableApply(e.window);
            Restore().valid = false;
        }
        // An ExceptionRec from a page routine stops here, so it doesn't unwind through the window
        // system that called the procedure. The event then counts as not handled.
        return 0;
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// ---- page 0, general ----

namespace prefssheet_detail {

// Ties a check box to a yes/no preference. The same table drives OpenChecks and ApplyChecks, so a
// new row is both shown and stored.
struct CheckPref {
    uint32_t id;
    const char* name;
};

// Control ids are unique only within one page: 172 is "DoSmartCursors" here,
// "WarnBeforeLaunchAndEdit" on the object page and a button on the document page.
constexpr CheckPref kGeneralChecks[] = {
    {139, "BufferedDrawing"},      {173, "HiliteSelectedPaths"},   {174, "UseSmallHandles"},
    {123, "DynamicScrollBarThumbs"}, {172, "DoSmartCursors"},      {185, "EnableTransformHandles"},
    {180, "WindowsRBIsMag"},       {124, "RememberLayers"},        {125, "GuidesAutoscroll"},
    {187, "ShowSolidPoints"}};

template <size_t N>
void OpenChecks(plat::WindowId page, const CheckPref (&checks)[N]) {
    for (const CheckPref& c : checks)
        SetCheckFromPref(page, c.id, c.name);
}
template <size_t N>
void ApplyChecks(plat::WindowId page, const CheckPref (&checks)[N]) {
    for (const CheckPref& c : checks)
        SetPrefFromCheck(page, c.id, c.name);
}

void SetIntegerField(plat::WindowId page, uint32_t id, std::string_view name) {
    plat::setDlgItemText(page, id, std::to_string(GetPrefInteger(name)));
}

void OpenGeneral(plat::WindowId page) {
    OpenChecks(page, kGeneralChecks);
    // Control 173 can be used only while 139 is checked. The boxes must be filled first, because
    // the state is read back from the control and not from the preference.
    plat::enable(plat::dlgItem(page, 173), IsDlgItemChecked(page, 139));
    plat::show(plat::dlgItem(page, 175), plat::SW_HIDE);
    SetIntegerField(page, 119, "UndoCount");
    SetIntegerField(page, 120, "PickDistance");
    SetIntegerField(page, 122, "SnapDistance");
}

void ApplyGeneral(plat::WindowId page) {
    ApplyChecks(page, kGeneralChecks);
    // The ids must match the fields filled in OpenGeneral. The limits apply only on storing, so a
    // value outside them shows as it is until OK is pressed.
    SetPrefFromInteger(page, 119, "UndoCount", 1, 100);
    SetPrefFromInteger(page, 120, "PickDistance", 1, 5);
    SetPrefFromInteger(page, 122, "SnapDistance", 1, 5);
}

// Keeps 173 in step with 139 while the page is open. It returns false so that PrefsPageProc still
// counts the click as user input.
bool HandleGeneral(plat::Event& e, intptr_t*) {
    if (e.kind == plat::Ev::Command && e.code == 139)
        plat::enable(plat::dlgItem(e.window, 173), IsDlgItemChecked(e.window, 139));
    return false;
}

// ---- page 1, objects ----

constexpr CheckPref kObjectChecks[] = {
    {114, "EditsChangeDefaults"}, {115, "GroupTransformsAsUnit"}, {116, "AlwaysJoinPaths"},
    {117, "RemoveOriginalPaths"}, {118, "EnableQuickCopy"},       {119, "FillOpenPaths"},
    {172, "WarnBeforeLaunchAndEdit"}, {154, "NewStylesAutoApply"}, {155, "NewStylesTakeCurProps"}};

constexpr int32_t kNoEditorList = 20163, kNoEditorItem = 61;
constexpr int32_t kFormatNotFound = 14, kAssociationError = 57, kAssociationCancelled = 4811;

// The item data is the key OpenObject attached, the format's MName pointer as an integer.
intptr_t SelectedFormatKey(plat::WindowId page) {
    return GetDlgComboItemData(page, 200);
}

// Shows the editor chosen for the selected format, or a text from the language list when none is
// set.
void ShowExternalEditor(plat::WindowId page) {
    const ExternalEditor* editor = FindExternalEditor(SelectedFormatKey(page));
    plat::setDlgItemText(page, 201,
                         editor ? editor->name : LoadLanguageListString(kNoEditorList, kNoEditorItem));
    plat::invalidate(plat::dlgItem(page, 201), static_cast<const plat::Rect*>(nullptr), true);
}

// The component host's clipboard format table as the page lists it, in
// table order: each format shown by its data type's description (its
// format name when the type has none) and keyed by the data type.
std::vector<ExternalFormat> HostFormats() {
    std::vector<ExternalFormat> formats;
    MDict* table = GetClipboardFormatTable();
    for (int32_t i = 0; i < table->Count(); ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        table->GetAt(i, &key, &value);
        auto* type = ObjectCast<MName>(key);
        auto* name = ObjectCast<MString>(value);
        // Table entries whose key or value has another type are left out, so positions in the
        // result can differ from positions in the table.
        if (!type || !name)
            continue;
        std::string description;
        if (!GetDataTypeNames(type, nullptr, &description) || description.empty())
            description = name->GetString();
        // The key is the MName pointer itself, which lets ChooseExternalEditor find the format
        // again by plain comparison and cast it back to a name.
        formats.push_back({description, reinterpret_cast<intptr_t>(type)});
    }
    return formats;
}

void OpenObject(plat::WindowId page) {
    OpenChecks(page, kObjectChecks);
    SetCheckFromPref(page, 173, "SuperLocked", true);
    plat::setDlgItemText(page, 153, PrefText("StockLineWeights"));
    const std::vector<ExternalFormat> formats = HostFormats();
    // Formats are added last to first, the reverse of the order HostFormats returns.
    for (auto it = formats.rbegin(); it != formats.rend(); ++it) {
        // Only the part before the first '|' is shown: "A|B" lists as "A". Without a '|' find
        // returns npos and the whole name is kept.
        const std::string name = it->displayName.substr(0, it->displayName.find('|'));
        const intptr_t at = plat::sendDlgItem(page, 200, plat::Ev::Control, plat::CB_ADDSTRING, 0,
                                              reinterpret_cast<intptr_t>(name.c_str()));
        // The key goes to the index the list reported for the new string, so text and key stay
        // paired wherever the list placed it.
        plat::sendDlgItem(page, 200, plat::Ev::Control, plat::CB_SETITEMDATA, uintptr_t(at), it->key);
    }
    // The preference holds a position in the list and not a format. If that position can't be
    // selected, the first entry is used.
    const int32_t selected = GetPrefInteger("ObjectExternalEdit");
    if (!SetDlgComboSel(page, 200, selected))
        SetDlgComboSel(page, 200, 0);
    ShowExternalEditor(page);
    // The three format ids are requested once per run of the program, on the first opening of this
    // page. The results are not used here.
    static bool fetched = false;
    if (!fetched) {
        fetched = true;
        for (const char* name : {"kPexCfFormat_PNG", "kPexCfFormat_TIFF", "kPexCfFormat_LRG"})
            GetExternalFormatId(name);
    }
}

void ApplyObject(plat::WindowId page) {
    ApplyChecks(page, kObjectChecks);
    SetPrefFromCheck(page, 173, "SuperLocked", true);
    SetPrefFromText(page, 153, "StockLineWeights");
    const int32_t index = GetDlgComboSel(page, 200);
    // No selection reports a negative index and is stored as position 0.
    OPtr<MString> text(ShortToMString(int16_t(std::max(index, 0))));
    StorePref("ObjectExternalEdit", text->GetText());
}

// Error 57, and a cancelled association (4811 with bits 18 and 31
// cleared), show as error 57 at once; others are posted.
void ReportAssociationError(int32_t code) {
    // Example: 0x800412CB has bits 31 and 18 set; without them 0x12CB remains, which is 4811, the
    // cancelled code.
    const uint32_t stripped = uint32_t(code) & ~((1u << 18) | (1u << 31));
    if (code == kAssociationError || stripped == uint32_t(kAssociationCancelled)) {
        ShowErrorAlert(kAssociationError, 0, nullptr);
        return;
    }
    PostError(code, 0, nullptr);
}

// Lets the user pick an application for the selected format and shows its name on the page. The
// sheet is disabled meanwhile, so both ways out must enable it again. Nothing changes if the user
// cancels.
void ChooseExternalEditor(plat::WindowId page) {
    const plat::WindowId sheet = plat::sheetOfPage(page);
    plat::enable(sheet, false);
    try {
        const intptr_t key = SelectedFormatKey(page);
        const ExternalFormatServices& services = GetExternalFormatServices();
        const std::vector<ExternalFormat> formats = HostFormats();
        const ExternalFormat* format = nullptr;
        for (const ExternalFormat& f : formats)
            if (f.key == key)
                format = &f;
        // This error differs from 57, so ReportAssociationError posts it; a missing service below
        // raises 57 and is shown at once.
        if (!format || GetDlgComboSel(page, 200) < 0)
            Raise(kFormatNotFound);
        if (!services.chooseApplication)
            Raise(kAssociationError);
        std::string name, path;
        SetBusyFlag(false);
        // The service knows the format by its name in the table.
        const bool chosen =
            services.chooseApplication(ClipboardFormatName(reinterpret_cast<MName*>(format->key)), &name, &path);
        StopBusyIndicator();
        if (chosen) {
            SetExternalEditor(key, {name, path});
            ShowExternalEditor(page);
        }
    } catch (const ExceptionRec& error) {
        // The sheet is enabled before the error is reported, so it is usable again when an alert
        // closes.
        plat::enable(sheet, true);
        ReportAssociationError(error.code());
        return;
    }
    plat::enable(sheet, true);
}

bool HandleObject(plat::Event& e, intptr_t* result) {
    if (e.kind != plat::Ev::Command)
        return false;
    // For a command event the high word of wparam is the notification code, while e.code is the
    // control id. Both are tested, so other notifications of the same control, such as the list
    // dropping down, pass through.
    const uint32_t code = plat::hiWord(e.wparam);
    if (e.code == 200 && code == plat::CBN_SELCHANGE) {
        ShowExternalEditor(e.window);
        *result = 1;
        return true;
    }
    if (e.code == 202 && code == plat::BN_CLICKED) {
        ChooseExternalEditor(e.window);
        *result = 1;
        return true;
    }
    return false;
}

// ---- page 2, text ----

constexpr CheckPref kTextChecks[] = {{126, "TextEditorDialog"},
                                     {127, "TrackTabMovement"},
                                     {128, "ShowTextHandlesWhenRulerIsHidden"},
                                     {129, "AutoExpandDefaultContainers"},
                                     {1249, "ShowFontPreview"},
                                     {1250, "StickyText"}};
constexpr int32_t kSmartQuoteList = 10158;
// The frame around the font-size unit choice (Japanese edition only).
constexpr uint32_t kFontUnitsGroup = 1251;

void OpenText(plat::WindowId page) {
    OpenChecks(page, kTextChecks);
    SetRadioPairFromPref(page, 130, 131, "BuildStylesByFirstParagraph");
    SetRadioPairFromPref(page, 132, 133, "ApplyStylesByParagraph");
    // The CJK editions have no smart quote choice, so its check box and list are hidden; ApplyText
    // has a matching branch that doesn't read them.
    if (IsCJKPrefsEdition()) {
        plat::show(plat::dlgItem(page, 156), plat::SW_HIDE);
        plat::show(plat::dlgItem(page, 157), plat::SW_HIDE);
    } else {
        SetCheckFromPref(page, 156, "DoSmartQuotes");
        FillComboFromStrings(page, 157, kSmartQuoteList, -1);
        SetDlgComboSel(page, 157, GetPrefInteger("SmartQuoteType"));
    }
    // Only the Japanese edition offers the font-size unit. Elsewhere both buttons and their frame
    // are hidden.
    if (IsJapaneseEdition()) {
        SetRadioPairFromPref(page, 1247, 1248, "FontUnitsArePoints");
        // The font panel's sizes follow the unit the page opens with.
        SetSizeUnits(GetPrefBool("FontUnitsArePoints"));
    } else {
        for (uint32_t id : {1247u, 1248u, kFontUnitsGroup})
            plat::show(plat::dlgItem(page, id), plat::SW_HIDE);
    }
}

void ApplyText(plat::WindowId page) {
    ApplyChecks(page, kTextChecks);
    SetPrefFromRadioPair(page, 130, "BuildStylesByFirstParagraph");
    SetPrefFromRadioPair(page, 132, "ApplyStylesByParagraph");
    // Stays 0 in the CJK editions, where list 157 is never filled.
    int32_t quoteType = 0;
    if (IsCJKPrefsEdition()) {
        // Smart quotes are switched off here if the preference is still on, since the page offers
        // no control for it in these editions.
        if (GetPrefBool("DoSmartQuotes"))
            StorePref("DoSmartQuotes", "No");
    } else {
        SetPrefFromCheck(page, 156, "DoSmartQuotes");
        quoteType = std::max(GetDlgComboSel(page, 157), 0);
    }
    OPtr<MString> text(ShortToMString(int16_t(quoteType)));
    StorePref("SmartQuoteType", text->GetText());
    // Passes the new type on directly as well, after the preference has been stored.
    HandSmartQuoteType(quoteType);
    // The Japanese edition stores the user's choice. Another CJK edition has no control for it and
    // is put back to points; the remaining editions leave the preference alone.
    if (IsJapaneseEdition())
        SetPrefFromRadioPair(page, 1247, "FontUnitsArePoints");
    else if (IsCJKPrefsEdition() && !GetPrefBool("FontUnitsArePoints"))
        StorePref("FontUnitsArePoints", "Yes");
    // The font manager follows a changed unit; until it listens to the
    // preference itself, the page tells its size handler.
    if (IsCJKPrefsEdition())
        SetSizeUnits(GetPrefBool("FontUnitsArePoints"));
}

bool HandleText(plat::Event& e, intptr_t* result) {
    // Event for the owner-drawn quote list: it raises the row height to the minimum and leaves a
    // taller row as it is.
    if (e.kind == plat::Ev::MeasureItem && e.wparam == 157) {
        auto* measure = reinterpret_cast<plat::MeasureItemStruct*>(e.lparam);
        if (measure && int32_t(measure->itemHeight) < kSmartQuoteItemHeight)
            measure->itemHeight = uint32_t(kSmartQuoteItemHeight);
        *result = 1;
        return true;
    }
    if (e.kind == plat::Ev::DrawItem && e.wparam == 157) {
        const auto* draw = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam);
        // A negative item id means there is no item to draw, as in an empty list.
        if (!draw || !draw->dc || draw->itemId < 0)
            return false;
        plat::DC& dc = *draw->dc;
        const bool selected = (draw->itemState & plat::ODS_SELECTED) != 0;
        dc.fillRect(draw->rect, plat::sysColorBrush(selected ? plat::COLOR_HIGHLIGHT : plat::COLOR_WINDOW));
        dc.setTextColor(plat::sysColor(selected ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_WINDOWTEXT));
        dc.setBkMode(plat::TRANSPARENT);
        plat::LogFont lf;
        // A negative height asks for the size of the characters themselves, without the font's
        // internal leading.
        lf.height = -kSmartQuoteItemHeight;
        lf.faceName = "Arial";
        plat::Font font = plat::createFont(lf);
        dc.setFont(font);
        const int32_t itemHeight = draw->rect.height();
        int32_t top = draw->rect.top;
        // Moves later rows up by half the gap between the wanted and the actual row height. If the
        // constant were 24 and the row 20, rows from 4 on would start 2 pixels higher.
        if (draw->itemId >= 4)
            top -= (kSmartQuoteItemHeight - itemHeight) / 2;
        const intptr_t len = plat::sendDlgItem(e.window, 157, plat::Ev::Control, plat::CB_GETLBTEXTLEN,
                                               uintptr_t(draw->itemId), 0);
        // One extra byte leaves room for the terminator that CB_GETLBTEXT writes; the resize below
        // drops it again. A failed length query gives a negative number, which is treated as 0.
        std::string text(size_t(std::max<intptr_t>(len, 0)) + 1, '\0');
        plat::sendDlgItem(e.window, 157, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(draw->itemId),
                          reinterpret_cast<intptr_t>(text.data()));
        text.resize(size_t(std::max<intptr_t>(len, 0)));
        int32_t x = draw->rect.left;
        // Bytes are drawn one by one so that 0x84 can sit higher than its neighbours, by the full
        // height difference. The cast is needed because a signed char would never equal 0x84. Each
        // step moves x on by the width of the byte just drawn.
        for (char c : text) {
            const std::string one(1, c);
            const int32_t y = static_cast<unsigned char>(c) == 0x84 ? top - (kSmartQuoteItemHeight - itemHeight) : top;
            dc.textOut({x, y}, one);
            x += dc.textExtent(one).cx;
        }
        *result = 1;
        return true;
    }
    return false;
}

// ---- page 3, documents ----

constexpr CheckPref kDocumentChecks[] = {{111, "RememberDocumentView"},
                                         {112, "SaveWindowSizeNLoc"},
                                         {150, "ViewingSetsActivePage"},
                                         {151, "ToolsSetActivePage"},
                                         {152, "AlwaysReviewDocuments"}};
constexpr int32_t kUserFolderKind = 18, kTemplateDialogList = 1081;

void AddComboText(plat::WindowId page, uint32_t id, const std::string& text) {
    plat::sendDlgItem(page, id, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

// Lists the current template first and then the other templates of the user folder in sorted
// order. Entry 0 is selected at the end, which is the current one only because it was added first.
void OpenDocument(plat::WindowId page) {
    OpenChecks(page, kDocumentChecks);
    const std::string current = PrefText("NewDocumentTemplate");
    AddComboText(page, 149, current);
    std::error_code ec;
    std::vector<std::string> names;
    const std::filesystem::path folder = GetAppFolderPath(kUserFolderKind);
    // The error_code forms don't throw, so a missing or unreadable folder simply leaves the list
    // with the current template.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string ext = it->path().extension().string();
        // Accepts extensions that begin with ".it" in either case, so ".it10" and ".IT" pass. The
        // current template is skipped because it is already in the list.
        if (ext.size() >= 3 && EqualNoCase(ext.substr(0, 3), ".it") && it->is_regular_file(ec) &&
            !EqualNoCase(name, current))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        AddComboText(page, 149, name);
    SetDlgComboSel(page, 149, 0);
}

std::string ComboSelectionText(plat::WindowId page, uint32_t id) {
    const intptr_t index = plat::sendDlgItem(page, id, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
    // With no list entry selected, the text of the control itself is used, which covers a name
    // typed by hand.
    if (index < 0)
        return ControlText(page, id);
    const intptr_t len = plat::sendDlgItem(page, id, plat::Ev::Control, plat::CB_GETLBTEXTLEN, uintptr_t(index), 0);
    std::string text(size_t(std::max<intptr_t>(len, 0)) + 1, '\0');
    plat::sendDlgItem(page, id, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(index),
                      reinterpret_cast<intptr_t>(text.data()));
    text.resize(size_t(std::max<intptr_t>(len, 0)));
    return text;
}

void ApplyDocument(plat::WindowId page) {
    ApplyChecks(page, kDocumentChecks);
    const std::string chosen = ComboSelectionText(page, 149);
    if (!EqualNoCase(chosen, PrefText("NewDocumentTemplate")))
        StorePref("NewDocumentTemplate", chosen);
}

// Builds the filter the file dialog expects: description, null, pattern, null, and one more null
// to end the list. The nulls are part of the string's length, so it must not be passed through a
// plain C string.
std::string FilterText(int32_t list, const char* pattern) {
    std::string filter = LoadLanguageListString(list, 1);
    filter.push_back('\0');
    filter += pattern;
    filter.push_back('\0');
    filter.push_back('\0');
    return filter;
}

void BrowseTemplate(plat::WindowId page) {
    const plat::WindowId sheet = plat::sheetOfPage(page);
    plat::FileDialogSpec spec;
    spec.owner = sheet;
    spec.filter = FilterText(kTemplateDialogList, "*.it*");
    spec.title = LoadLanguageListString(kTemplateDialogList, 2);
    spec.initialDir = GetAppFolderPath(kUserFolderKind).string();
    spec.defExt = "it10";
    spec.flags = plat::OFN_FILEMUSTEXIST | plat::OFN_ENABLESIZING;
    // The sheet is disabled while the file dialog is open and enabled again before the result is
    // looked at, so cancelling takes the same path.
    plat::enable(sheet, false);
    const bool chosen = plat::openFileDialog(spec);
    plat::enable(sheet, true);
    if (!chosen || spec.file.empty())
        return;
    // Going through c_str cuts the name at its first null, so padding after it doesn't end up in
    // the path.
    const std::string path = spec.file.c_str();
    AddComboText(page, 149, path);
    const intptr_t count = plat::sendDlgItem(page, 149, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
    // Selects the last entry, where the path just added stands. The preference itself changes only
    // when ApplyDocument runs.
    SetDlgComboSel(page, 149, int32_t(count - 1));
}

bool HandleDocument(plat::Event& e, intptr_t* result) {
    if (e.kind == plat::Ev::Command && e.code == 172 && plat::hiWord(e.wparam) == plat::BN_CLICKED) {
        BrowseTemplate(e.window);
        *result = 1;
        return true;
    }
    return false;
}

// ---- page 8, panels ----

constexpr CheckPref kPanelChecks[] = {
    {136, "RememberZipPanelPos"}, {171, "ShowToolTips"}, {172, "LayerClickMovesSelection"}};

void OpenPanels(plat::WindowId page) { OpenChecks(page, kPanelChecks); }
void ApplyPanels(plat::WindowId page) { ApplyChecks(page, kPanelChecks); }

}  // namespace prefssheet_detail

// This and the page procedures after it differ only in their routines. The table is static, so it
// is set up once and not for each event.
intptr_t GeneralPrefsPageProc(plat::Event& e) {
    static const PrefsPageRoutines routines{OpenGeneral, ApplyGeneral, HandleGeneral, nullptr};
    return PrefsPageProc(e, routines);
}

intptr_t ObjectPrefsPageProc(plat::Event& e) {
    static const PrefsPageRoutines routines{OpenObject, ApplyObject, HandleObject, nullptr};
    return PrefsPageProc(e, routines);
}

intptr_t TextPrefsPageProc(plat::Event& e) {
    static const PrefsPageRoutines routines{OpenText, ApplyText, HandleText, nullptr};
    return PrefsPageProc(e, routines);
}

intptr_t DocumentPrefsPageProc(plat::Event& e) {
    static const PrefsPageRoutines routines{OpenDocument, ApplyDocument, HandleDocument, nullptr};
    return PrefsPageProc(e, routines);
}

// The panel page has only check boxes, so it needs no handler, and its clicks go straight to the
// user-input step in PrefsPageProc.
intptr_t PanelPrefsPageProc(plat::Event& e) {
    static const PrefsPageRoutines routines{OpenPanels, ApplyPanels, nullptr, nullptr};
    return PrefsPageProc(e, routines);
}

}  // namespace iw
