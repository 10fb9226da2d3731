// The import (4), export (5), spelling (6) and redraw (9) pages of the
// Preferences sheet.
#include "Win/Shell/PrefsSheet.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/FontNameList.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogLists.h"
#include "Win/Shell/PrefsStandIns.h"
#include "text/SpellingService.h"
#include "platform/commondlg.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/propsheet.h"
#include "platform/window.h"

namespace iw {

namespace prefspages_detail {

// Ties a check box to its preference. One table serves both opening and applying a page, so a new
// entry is loaded and stored without further code.
struct PageCheck {
    uint32_t id;
    const char* name;
};

// Taking the array by reference lets the compiler deduce N, so the tables need no end marker or
// separate count.
template <size_t N>
void OpenPageChecks(plat::WindowId page, const PageCheck (&checks)[N]) {
    for (const PageCheck& c : checks)
        SetCheckFromPref(page, c.id, c.name);
}
template <size_t N>
void ApplyPageChecks(plat::WindowId page, const PageCheck (&checks)[N]) {
    for (const PageCheck& c : checks)
        SetPrefFromCheck(page, c.id, c.name);
}

// A kind is the index into the table below. The data type name is either given here or loaded from
// the language list, and the two preferences say whether the kind is read from or written to the
// clipboard.
struct ClipKind {
    const char* dataType;  // or null: item dataTypeItem of list 20120
    int32_t dataTypeItem;
    const char* readPref;
    const char* writePref;
};
constexpr int32_t kAppKeysList = 20120;
// The order matters: KindName takes item kind + 1 of the name list and kEpsKind points at the
// sixth row. Moving a row means changing both along with it.
constexpr ClipKind kClipKinds[kClipKindCount] = {
    {"DataTypeIPTC", 0, "OnReadConvertToIW", "OnExitConvertToIW"},
    {nullptr, 7, "OnReadConvertToEnhancedMetafile", "OnExitConvertToEnhancedMetafile"},
    {nullptr, 1, "OnReadConvertToMetafile", "OnExitConvertToMetafile"},
    {nullptr, 2, "OnReadConvertToBitmap", "OnExitConvertToBitmap"},
    {nullptr, 3, "OnReadConvertToDIB", "OnExitConvertToDIB"},
    {"DataTypeEPS", 0, "OnReadConvertToEPS", "OnExitConvertToEPS"},
    {"DataTypeRTF", 0, "OnReadConvertToRTF", "OnExitConvertToRTF"},
    {"DataTypeASCII", 0, "OnReadConvertToASCII", "OnExitConvertToASCII"},
    {"DataTypeLRG", 0, "OnReadConvertToLRG", "OnExitConvertToLRG"},
    {"DataTypePNG", 0, "OnReadConvertToPNG", "OnExitConvertToPNG"}};
constexpr int32_t kEpsKind = 5;
// Number of leading characters that identify the EPS row, whose text grows a suffix while the page
// is open.
constexpr size_t kEpsCompareLength = 6;
constexpr uint32_t kFormatList = 106, kPasteCombo = 171;
constexpr int32_t kPasteConversionList = 20108;

// The kind must be a valid index, as it is not checked here. Kind 0 gives its own literal, while
// kind 2 has none and loads item 1 of list 20120.
std::string KindDataType(int32_t kind) {
    const ClipKind& k = kClipKinds[kind];
    return k.dataType ? std::string(k.dataType) : LoadLanguageListString(kAppKeysList, k.dataTypeItem);
}

// Gives -1 for a data type without a row in the table, which FillFormatList leaves out of the
// list.
int32_t KindOfDataType(std::string_view name) {
    for (int32_t kind = 0; kind < kClipKindCount; ++kind)
        if (KindDataType(kind) == name)
            return kind;
    return -1;
}

std::string KindName(int32_t kind) { return LoadLanguageListString(kClipKindList, kind + 1); }

// The data types the clipboard reads (or writes) in its order; all the
// kinds' data types in kind order while the application lists none.
std::vector<std::string> ClipDataTypes(bool write) {
    std::vector<std::string> names;
    // Without an application object, or when its value is not a list, the names stay empty and the
    // fallback below supplies them. Entries that are not strings are skipped.
    if (VeltoApp* app = PeekAppObject())
        if (auto* list = ObjectCast<MList>(app->GetValue(MNameIntern(write ? "PBPrefWriteFormat" : "PBPrefReadFormat"))))
            for (int32_t i = 0; i < list->Count(); ++i)
                if (auto* name = ObjectCast<MString>(list->At(i)))
                    names.push_back(name->GetString());
    if (names.empty())
        for (int32_t kind = 0; kind < kClipKindCount; ++kind)
            names.push_back(KindDataType(kind));
    return names;
}

std::string ListText(plat::WindowId page, uint32_t id, int32_t index) {
    const intptr_t len = plat::sendDlgItem(page, id, plat::Ev::Control, plat::LB_GETTEXTLEN, uintptr_t(index), 0);
    // A negative length reports a bad index and yields an empty string.
    if (len < 0)
        return {};
    // One byte more than the length leaves room for the terminator that the list box writes; the
    // text is then cut back to it.
    std::string text(size_t(len) + 1, '\0');
    plat::sendDlgItem(page, id, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(index),
                      reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

int32_t ListCount(plat::WindowId page, uint32_t id) {
    return int32_t(plat::sendDlgItem(page, id, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0));
}

bool ListSelected(plat::WindowId page, uint32_t id, int32_t index) {
    // The error result is negative, so testing for more than 0 counts a failed query as not
    // selected.
    return plat::sendDlgItem(page, id, plat::Ev::Control, plat::LB_GETSEL, uintptr_t(index), 0) > 0;
}

void FillFormatList(plat::WindowId page, bool write) {
    for (const std::string& type : ClipDataTypes(write)) {
        const int32_t kind = KindOfDataType(type);
        if (kind < 0)
            continue;
        const std::string name = KindName(kind);
        // The row is selected through the index the list box returns, not a running count, so the
        // choice lands on the right row even if the list sorts its entries.
        const intptr_t at = plat::sendDlgItem(page, kFormatList, plat::Ev::Control, plat::LB_ADDSTRING, 0,
                                              reinterpret_cast<intptr_t>(name.c_str()));
        if (at >= 0 && GetPrefBool(write ? kClipKinds[kind].writePref : kClipKinds[kind].readPref))
            plat::sendDlgItem(page, kFormatList, plat::Ev::Control, plat::LB_SETSEL, 1, at);
    }
}

void ApplyFormatList(plat::WindowId page, bool write) {
    const int32_t count = ListCount(page, kFormatList);
    for (int32_t i = 0; i < count; ++i) {
        // Rows are matched back to kinds by their text, since no kind is stored with them. Kinds
        // that are not listed keep their preferences untouched.
        const int32_t kind = ClipKindOfText(ListText(page, kFormatList, i));
        if (kind < 0)
            continue;
        StorePref(write ? kClipKinds[kind].writePref : kClipKinds[kind].readPref,
                  ListSelected(page, kFormatList, i) ? "Yes" : "No");
    }
}

std::string ComboText(plat::WindowId page, uint32_t id) {
    return plat::text(plat::dlgItem(page, id));
}

// The EPS item of the format list names the paste conversion while it is
// selected; the combo is usable only then.
void UpdateEpsSuffix(plat::WindowId page) {
    // The row is recognised by at most six leading characters, so it is found with or without a
    // suffix; a three-character name is compared over three.
    const std::string eps = KindName(kEpsKind);
    const std::string prefix = eps.substr(0, std::min(kEpsCompareLength, eps.size()));
    const int32_t count = ListCount(page, kFormatList);
    int32_t found = -1;
    for (int32_t i = 0; i < count && found < 0; ++i)
        if (ListSelected(page, kFormatList, i) && ListText(page, kFormatList, i).compare(0, prefix.size(), prefix) == 0)
            found = i;
    const plat::WindowId combo = plat::dlgItem(page, kPasteCombo);
    // With no EPS row selected the combo is switched off and the row keeps the text it had.
    if (found < 0) {
        plat::enable(combo, false);
        return;
    }
    const int32_t selected = GetDlgComboSel(page, kPasteCombo);
    if (selected < 0)
        return;
    plat::enable(combo, true);
    std::string conversion;
    GetDlgComboText(page, kPasteCombo, &conversion, plat::kMaxListText);
    // The text is built from the plain name each time, so changing the conversion replaces the old
    // suffix and does not add a second one.
    const std::string text = eps + " - " + conversion;
    // The row is replaced by deleting and inserting at the same index. That loses its selection,
    // which is set again afterwards; without this ApplyFormatList would store No for EPS.
    plat::sendDlgItem(page, kFormatList, plat::Ev::Control, plat::LB_DELETESTRING, uintptr_t(found), 0);
    plat::sendDlgItem(page, kFormatList, plat::Ev::Control, plat::LB_INSERTSTRING, uintptr_t(found),
                      reinterpret_cast<intptr_t>(text.c_str()));
    plat::sendDlgItem(page, kFormatList, plat::Ev::Control, plat::LB_SETSEL, 1, found);
}

void OpenPasteConversion(plat::WindowId page) {
    FillComboFromStrings(page, kPasteCombo, kPasteConversionList, -1);
    // The preference holds a fixed-point number as text, so it is parsed as such and reduced to an
    // integer before it is combined with the two Photoshop flags into a combo index.
    const int32_t type = FixedToInt(MStringToFixed(GetPrefValue("DragColorConversionType")));
    SetDlgComboSel(page, kPasteCombo,
                   PasteConversionIndex(type, GetPrefBool("Photoshop4RGBPaste"), GetPrefBool("Photoshop3Paste")));
}

void ApplyPasteConversion(plat::WindowId page) {
    const int32_t index = GetDlgComboSel(page, kPasteCombo);
    // No selection means nothing to store. Past this point a preference is written only when its
    // value differs.
    if (index < 0)
        return;
    const PasteConversion c = PasteConversionOfIndex(index);
    if (c.photoshop4Rgb != GetPrefBool("Photoshop4RGBPaste"))
        StorePref("Photoshop4RGBPaste", c.photoshop4Rgb ? "Yes" : "No");
    if (c.photoshop3 != GetPrefBool("Photoshop3Paste"))
        StorePref("Photoshop3Paste", c.photoshop3 ? "Yes" : "No");
    const Fixed type = ShortToFixed(int16_t(c.type));
    // A missing preference is written even if its parsed value would equal the new one, so that it
    // exists afterwards.
    if (!GetPrefValue("DragColorConversionType") || MStringToFixed(GetPrefValue("DragColorConversionType")) != type) {
        OPtr<MString> text(FixedToMString(type));
        StorePref("DragColorConversionType", text->GetText());
    }
}

bool HandleFormatControls(plat::Event& e, intptr_t* result) {
    if (e.kind == plat::Ev::MeasureItem && e.wparam == kFormatList) {
        MeasureOwnerDrawItem(plat::dlgItem(e.window, kFormatList), reinterpret_cast<plat::MeasureItemStruct*>(e.lparam));
        *result = 1;
        return true;
    }
    if (e.kind == plat::Ev::DrawItem && e.wparam == kFormatList) {
        DrawOwnerDrawItem(reinterpret_cast<const plat::DrawItemStruct*>(e.lparam));
        *result = 1;
        return true;
    }
    // The event's code is the control id and the high word of wparam the notification. The value 1
    // is the selection change of both list boxes and combo boxes, so one test covers the two
    // controls.
    if (e.kind == plat::Ev::Command && (e.code == kFormatList || e.code == kPasteCombo) && plat::hiWord(e.wparam) == 1) {
        UpdateEpsSuffix(e.window);
        return false;  // the page's other handling (the Apply button) still runs
    }
    return false;
}

// ---- page 4, import ----

constexpr PageCheck kImportChecks[] = {
    {134, "CrackPlacedEPS"}, {160, "AlwaysEmbedImports"}, {3130, "pdfreaportNotes"}, {3131, "pdfreaportUrls"}};

void EnableAsciiChoices(plat::WindowId page) {
    // The two encoding choices mean something only while the conversion is forced by check box
    // 168.
    const bool on = IsDlgItemChecked(page, 168);
    plat::enable(plat::dlgItem(page, 169), on);
    plat::enable(plat::dlgItem(page, 170), on);
}

void OpenImport(plat::WindowId page) {
    OpenPageChecks(page, kImportChecks);
    FillFormatList(page, false);
    OpenPasteConversion(page);
    // The other editions hide these three controls, and ApplyImport makes the same test so it does
    // not store values from controls that were not loaded.
    if (IsCJKPrefsEdition()) {
        SetCheckFromPref(page, 168, "ForceAsciirdrConversion");
        SetRadioPairFromPref(page, 169, 170, "ForceAsciirdrSJIS");
        EnableAsciiChoices(page);
    } else {
        for (uint32_t id : {168u, 169u, 170u})
            plat::show(plat::dlgItem(page, id), plat::SW_HIDE);
    }
    // This must come last, because it reads the selected rows and the combo's choice, both set up
    // above.
    UpdateEpsSuffix(page);
}

void ApplyImport(plat::WindowId page) {
    ApplyPageChecks(page, kImportChecks);
    ApplyFormatList(page, false);
    ApplyPasteConversion(page);
    if (IsCJKPrefsEdition()) {
        SetPrefFromCheck(page, 168, "ForceAsciirdrConversion");
        SetPrefFromRadioPair(page, 169, "ForceAsciirdrSJIS");
    }
}

bool HandleImport(plat::Event& e, intptr_t* result) {
    // The event is not consumed here: it goes on to the format controls, whose answer is returned.
    if (e.kind == plat::Ev::Command && e.code == 168 && IsCJKPrefsEdition())
        EnableAsciiChoices(e.window);
    return HandleFormatControls(e, result);
}

// ---- page 5, export ----

constexpr PageCheck kExportChecks[] = {{3127, "WriteKVX2ThumbnailOnSave"}, {3129, "ColorEPSPreviews"}};

void OpenExport(plat::WindowId page) {
    OpenPageChecks(page, kExportChecks);
    plat::setDlgItemText(page, 156, PrefText("UserPSIncludeFile"));
    FillFormatList(page, true);
    // The paste conversion is shared with the import page: both pages load and store the same
    // three preferences.
    OpenPasteConversion(page);
    UpdateEpsSuffix(page);
}

void ApplyExport(plat::WindowId page) {
    ApplyPageChecks(page, kExportChecks);
    SetPrefFromText(page, 156, "UserPSIncludeFile");
    ApplyFormatList(page, true);
    ApplyPasteConversion(page);
}

void RunExportOptions(plat::WindowId page) {
    // The dialog works on a copy of the preferences, so cancelling it changes nothing. Confirmed
    // values are stored at once and do not wait for the sheet's Apply.
    VobExportOptions options;
    options.overSampling = GetPrefInteger("VOBOverSampling");
    options.resolution = GetPrefInteger("VOBResolution");
    options.useAlpha = GetPrefBool("VOBUseAlpha");
    options.bgAlpha = GetPrefBool("VOBBgAlpha");
    const plat::WindowId sheet = plat::sheetOfPage(page);
    // The sheet is disabled while the dialog runs, so that it behaves as modal, and enabled again
    // before the result is looked at, which covers the cancelled case too.
    plat::enable(sheet, false);
    const bool confirmed = RunVobExportOptionsDialog(&options);
    plat::enable(sheet, true);
    if (!confirmed)
        return;
    OPtr<MString> overSampling(ShortToMString(int16_t(options.overSampling)));
    OPtr<MString> resolution(ShortToMString(int16_t(options.resolution)));
    StorePref("VOBOverSampling", overSampling->GetText());
    StorePref("VOBResolution", resolution->GetText());
    StorePref("VOBUseAlpha", options.useAlpha ? "Yes" : "No");
    // Only a change of this setting needs the tile procedures refreshed and the current document
    // updated. The comparison must precede the store, or it would find no difference.
    if (options.bgAlpha != GetPrefBool("VOBBgAlpha")) {
        StorePref("VOBBgAlpha", options.bgAlpha ? "Yes" : "No");
        RefreshTileProcs();
        if (DocMan* document = GetCurrentDocMan())
            document->UpdateSelection(false);
    }
}

bool HandleExport(plat::Event& e, intptr_t* result) {
    if (e.kind == plat::Ev::Command && e.code == 3128 && plat::hiWord(e.wparam) == plat::BN_CLICKED) {
        RunExportOptions(e.window);
        *result = 1;
        return true;
    }
    return HandleFormatControls(e, result);
}

// ---- page 6, spelling ----

constexpr PageCheck kSpellingChecks[] = {{145, "SpellShowDupes"},
                                         {146, "SpellShowCaps"},
                                         {147, "SpellNoNumbers"},
                                         {148, "SpellNoAddresses"},
                                         {149, "SpellNoUppercase"}};
constexpr int32_t kDictionaryDialogList = 1080;

// The dictionary path chosen on the page but not yet applied; empty means no choice is waiting.
// Being static it outlives the page, so opening, applying and resetting the page clear it.
std::string& Pending() {
    static std::string path;
    return path;
}

void OpenSpelling(plat::WindowId page) {
    Pending().clear();
    OpenPageChecks(page, kSpellingChecks);
    InitSpelling();
    const std::string wanted = PrefText("SpellLangName");
    int32_t select = 0, added = 0;
    for (int32_t i = 0; i < GetLexiconLanguageCount(); ++i) {
        const std::string name = GetLexiconLanguageName(i);
        if (name.empty())
            continue;
        plat::sendDlgItem(page, 152, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
        if (name == wanted)
            select = added;
        ++added;
    }
    // An unknown language falls back to the first entry; an empty combo gets no selection.
    SetDlgComboSel(page, 152, added ? select : -1);
    plat::setDlgItemText(page, 153, GetUserDictionaryPath());
    SetRadioPairFromPref(page, 151, 150, "SpellAddLowerCase");
}

void ApplySpelling(plat::WindowId page) {
    ApplyPageChecks(page, kSpellingChecks);
    // Without a selection the stored language is left as it is.
    if (GetDlgComboSel(page, 152) >= 0) {
        const std::string name = ComboText(page, 152);
        if (name != PrefText("SpellLangName"))
            StorePref("SpellLangName", MNameIntern(name)->GetText());
    }
    // The path takes effect only here. It is cleared afterwards so that a second Apply does not
    // set the same dictionary again.
    if (!Pending().empty()) {
        SetUserDictionaryPath(Pending());
        Pending().clear();
    }
    SetPrefFromRadioPair(page, 151, "SpellAddLowerCase");
}

// Forgets a chosen dictionary that was not applied; the path in use is not touched.
void ResetSpelling(plat::WindowId) { Pending().clear(); }

void ChooseDictionary(plat::WindowId page) {
    const std::string shown = ControlText(page, 153);
    // The dialog starts in the folder of the path shown: "/a/b/user.tlx" gives "/a/b/", and a text
    // without a slash gives the application folder.
    const size_t slash = shown.find_last_of('/');
    plat::FileDialogSpec spec;
    spec.owner = plat::sheetOfPage(page);
    // The filter is a label and a pattern, each ended by a null, with one more null closing the
    // list. The nulls are pushed singly because appending a literal stops at its terminator.
    spec.filter = LoadLanguageListString(kDictionaryDialogList, 1);
    spec.filter.push_back('\0');
    spec.filter += "*.tlx";
    spec.filter.push_back('\0');
    spec.filter.push_back('\0');
    spec.title = LoadLanguageListString(kDictionaryDialogList, 2);
    spec.initialDir = slash == std::string::npos ? GetAppFolderPath(0).string() : shown.substr(0, slash + 1);
    spec.defExt = "tlx";
    // The create prompt lets the user name a dictionary that does not exist yet, after a
    // confirmation.
    spec.flags = plat::OFN_HIDEREADONLY | plat::OFN_CREATEPROMPT | plat::OFN_ENABLESIZING;
    plat::enable(spec.owner, false);
    const bool chosen = plat::openFileDialog(spec);
    plat::enable(spec.owner, true);
    if (!chosen || spec.file.empty())
        return;
    // Going through c_str cuts the result at the first null, dropping padding a file buffer may
    // carry.
    Pending() = spec.file.c_str();
    plat::setDlgItemText(page, 153, Pending());
}

bool HandleSpelling(plat::Event& e, intptr_t* result) {
    if (e.kind != plat::Ev::Command || plat::hiWord(e.wparam) != plat::BN_CLICKED)
        return false;
    if (e.code == 154) {
        ChooseDictionary(e.window);
        *result = 1;
        return true;
    }
    if (e.code == 155) {
        const plat::WindowId sheet = plat::sheetOfPage(e.window);
        plat::enable(sheet, false);
        // A dictionary just chosen is edited even before it is applied, so the editor works on the
        // path the page shows.
        EditUserDictionary(Pending().empty() ? GetUserDictionaryPath() : Pending());
        plat::enable(sheet, true);
        *result = 1;
        return true;
    }
    return false;
}

// ---- page 9, redraw ----

constexpr PageCheck kRedrawChecks[] = {{137, "HighQualityGrads"},
                                       {138, "DrawTextEffects"},
                                       {140, "DrawWhileScrolling"},
                                       {145, "SmartImagePreview"},
                                       {142, "ShowOverprintPreview"},
                                       {150, "CustomImageRAMCache"}};
constexpr uint32_t kTrackBar = 146, kTrackLabel = 147, kCacheCombo = 155;
constexpr int32_t kResolutionNames = 25379;

void ShowResolutionLabel(plat::WindowId page) {
    const intptr_t pos = plat::sendDlgItem(page, kTrackBar, plat::Ev::Control, plat::TBM_GETPOS, 0, 0);
    // The slider's position serves directly as the item number in the name list, which is why its
    // range starts at 1.
    plat::setDlgItemText(page, kTrackLabel, LoadLanguageListString(kResolutionNames, int32_t(pos)));
}

void EnableCacheControls(plat::WindowId page) {
    const bool custom = IsDlgItemChecked(page, 150);
    plat::enable(plat::dlgItem(page, 160), custom);
    plat::enable(plat::dlgItem(page, 165), custom);
    // The size combo needs both the custom cache and its second radio button; the two radio
    // buttons need just the first.
    plat::enable(plat::dlgItem(page, kCacheCombo), custom && IsDlgItemChecked(page, 165));
}

void OpenRedraw(plat::WindowId page) {
    OpenPageChecks(page, kRedrawChecks);
    // The low word is the minimum and the high word the maximum, giving positions 1 to 4. The
    // range is set before the position, which the control limits to the range in force.
    plat::sendDlgItem(page, kTrackBar, plat::Ev::Control, plat::TBM_SETRANGE, 1, intptr_t(plat::makeLparam(1, 4)));
    plat::sendDlgItem(page, kTrackBar, plat::Ev::Control, plat::TBM_SETPOS, 1, GetPrefInteger("ImageDisplayResolution"));
    ShowResolutionLabel(page);
    const std::string cacheSize = PrefText("ImageCacheSize");
    // The size is doubled before it is added, so the ten entries run 32, 64, 128 and so on up to
    // 16384.
    int32_t size = 16;
    for (int i = 0; i < 10; ++i) {
        size *= 2;
        const std::string text = std::to_string(size);
        plat::sendDlgItem(page, kCacheCombo, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    }
    // The search compares whole entries and -1 starts it at the top. A stored size that is not in
    // the list leaves the combo without a selection, and ApplyRedraw then keeps the preference.
    const intptr_t found = plat::sendDlgItem(page, kCacheCombo, plat::Ev::Control, plat::CB_FINDSTRINGEXACT, uintptr_t(-1),
                                             reinterpret_cast<intptr_t>(cacheSize.c_str()));
    SetDlgComboSel(page, kCacheCombo, found >= 0 ? int32_t(found) : -1);
    SetRadioPairFromPref(page, 160, 165, "SmartImageRAMCache");
    // Runs after the check box and radio buttons are loaded, since it reads their state.
    EnableCacheControls(page);
    plat::setDlgItemText(page, 143, std::to_string(GetPrefInteger("GreekTextBelow")));
    plat::setDlgItemText(page, 144, std::to_string(GetPrefInteger("PreviewDragLimit")));
}

void ApplyRedraw(plat::WindowId page) {
    ApplyPageChecks(page, kRedrawChecks);
    const intptr_t pos = plat::sendDlgItem(page, kTrackBar, plat::Ev::Control, plat::TBM_GETPOS, 0, 0);
    // The slider's value is stored only if it was moved away from the preference.
    if (pos != GetPrefInteger("ImageDisplayResolution")) {
        OPtr<MString> text(LongToMString(int32_t(pos)));
        StorePref("ImageDisplayResolution", text->GetText());
    }
    if (GetDlgComboSel(page, kCacheCombo) >= 0) {
        const std::string size = ComboText(page, kCacheCombo);
        if (size != PrefText("ImageCacheSize"))
            StorePref("ImageCacheSize", size);
    }
    SetPrefFromRadioPair(page, 160, "SmartImageRAMCache");
    SetPrefFromInteger(page, 143, "GreekTextBelow", 0, 100);
    SetPrefFromInteger(page, 144, "PreviewDragLimit", 0, 32000);
}

bool HandleRedraw(plat::Event& e, intptr_t*) {
    if (e.kind == plat::Ev::HScroll && plat::WindowId(e.lparam) == plat::dlgItem(e.window, kTrackBar)) {
        // Codes up to TB_BOTTOM are movements, including the thumb being dragged, so the label
        // follows the slider; the end-of-tracking code comes after it and is ignored.
        if (plat::loWord(e.wparam) <= plat::TB_BOTTOM)
            ShowResolutionLabel(e.window);
        return false;
    }
    if (e.kind != plat::Ev::Command)
        return false;
    // Check box 150 affects the whole group. Radio buttons 160 and 165 are enabled only while it
    // is checked, so a click on either needs to switch nothing but the combo.
    if (e.code == 150)
        EnableCacheControls(e.window);
    else if (e.code == 160)
        plat::enable(plat::dlgItem(e.window, kCacheCombo), false);
    else if (e.code == 165)
        plat::enable(plat::dlgItem(e.window, kCacheCombo), true);
    // False is returned throughout, leaving the event to the page's common handling.
    return false;
}

}  // namespace prefspages_detail

using namespace prefspages_detail;

int32_t PasteConversionIndex(int32_t type, bool photoshop4Rgb, bool photoshop3) {
    // The two Photoshop entries exist for type 2 alone: (2, true, true) gives 4, (2, true, false)
    // gives 3 and (2, false, true) gives 2. For (1, true, true) the flags are ignored and the
    // result is 1; a type of 7 is clamped to 2.
    if (type == 2 && photoshop4Rgb)
        return photoshop3 ? 4 : 3;
    return std::clamp(type, 0, 2);
}

PasteConversion PasteConversionOfIndex(int32_t index) {
    const int32_t i = std::clamp(index, 0, 4);
    // The inverse of PasteConversionIndex, so storing and reopening shows the same entry. Index 3
    // becomes type 2 with Photoshop 4 on and Photoshop 3 off, index 4 turns both on, and index 1
    // becomes type 1 with Photoshop 4 off and Photoshop 3 on.
    return {i >= 3 ? 2 : i, i >= 3, i != 3};
}

int32_t ClipKindOfText(std::string_view text) {
    for (int32_t kind = 0; kind < kClipKindCount; ++kind) {
        const std::string name = KindName(kind);
        // The EPS item carries the paste conversion after its name, so only
        // its beginning counts (never more than the name itself).
        const size_t epsLength = std::min(kEpsCompareLength, name.size());
        // An empty EPS name is ruled out first, since its empty beginning would match any text.
        // The other kinds must match in full.
        if (kind == kEpsKind ? !name.empty() && text.substr(0, epsLength) == std::string_view(name).substr(0, epsLength)
                             : text == name)
            return kind;
    }
    return -1;
}

const char* ClipKindPref(int32_t kind, bool write) {
    // Null is the answer for a kind outside the table, including the -1 of a failed lookup.
    if (kind < 0 || kind >= kClipKindCount)
        return nullptr;
    return write ? kClipKinds[kind].writePref : kClipKinds[kind].readPref;
}

// The reference is to the live value, so its text changes when another dictionary is chosen or the
// page is applied or reset.
const std::string& PendingUserDictionary() { return Pending(); }

intptr_t ImportPrefsPageProc(plat::Event& e) {
    // The routines are open, apply, handle and reset, in that order; null stands for a page with
    // nothing to undo. The table is static, so it is built once and outlives the call.
    static const PrefsPageRoutines routines{OpenImport, ApplyImport, HandleImport, nullptr};
    return PrefsPageProc(e, routines);
}

intptr_t ExportPrefsPageProc(plat::Event& e) {
    static const PrefsPageRoutines routines{OpenExport, ApplyExport, HandleExport, nullptr};
    return PrefsPageProc(e, routines);
}

intptr_t SpellingPrefsPageProc(plat::Event& e) {
    // The one page here with a reset routine, because a chosen dictionary is kept outside its
    // controls.
    static const PrefsPageRoutines routines{OpenSpelling, ApplySpelling, HandleSpelling, ResetSpelling};
    return PrefsPageProc(e, routines);
}

intptr_t RedrawPrefsPageProc(plat::Event& e) {
    static const PrefsPageRoutines routines{OpenRedraw, ApplyRedraw, HandleRedraw, nullptr};
    return PrefsPageProc(e, routines);
}

}  // namespace iw
