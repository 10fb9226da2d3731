/*
 * Each dialog here gets its data through a namespace-level pointer, because a dialog procedure
 * receives only an event. The function that runs the dialog sets the pointer before the modal loop
 * and clears it afterwards, on the exception path too. The bitmap dialog edits a working copy, and
 * the caller's values change only after OK. Extraction instead picks a filter by data type and
 * hands the choice to the shared named save dialog. Small adapters fit these functions to the
 * hooks that other parts of the program call, and the installer at the end registers them during
 * start-up.
 */
#include "Win/Shell/FileOptionDialogs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/Db/DocWatchers.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/Import.h"
#include "Core/Db/LinkCheck.h"
#include "Core/Db/Writer.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Mutant/VobReadWrite.h"
#include "Core/Props/Prefs.h"
#include "Win/Shell/PrefsSheet.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Win/Panels/LinkList.h"
#include "Win/Shell/FileDialogs.h"
#include "Core/Object/ExceptionRec.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "Win/Shell/PrefsStandIns.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace fileoptions_detail {

// Filled by position in RunBitmapSaveOptions, so the order of the fields matters. The format
// counts from 1, and the options object is borrowed, not owned.
struct BitmapRun {
    int16_t format = 1, resolution = 72;
    uint8_t first = 0, second = 0;
    Object* options = nullptr;
};
// Points at a local of RunBitmapSaveOptions, so it is valid only during that call and null
// otherwise.
BitmapRun* gBitmap = nullptr;
const std::vector<std::string>* gNames = nullptr;

intptr_t Send(plat::WindowId dialog, uint32_t item, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(plat::dlgItem(dialog, item), plat::Ev::Control, message, wparam, lparam);
}

intptr_t BitmapSaveOptionsDlg(plat::Event& e) {
    BitmapRun* run = gBitmap;
    if (!run)
        return 0;
    // Help messages are taken first; one handled here never reaches the switch below.
    if (HelpHookMessage(e, true))
        return 1;
    switch (e.kind) {
        case plat::Ev::InitDialog: {
            CenterWindowOnFrame(e.window);
            FillComboWithIds(e.window, kBitmapResolutionItem, kBitmapResolutionList, true);
            FillComboWithIds(e.window, kBitmapFormatItem, kBitmapFormatList, true);
            // Clamped before it is shown, so a stored 1200 opens as 600. The clamped value is also
            // what OK starts from.
            run->resolution = std::clamp(run->resolution, kMinBitmapResolution, kMaxBitmapResolution);
            const std::string text = std::to_string(run->resolution);
            // The start index of -1 searches the whole list. A resolution that is no list entry,
            // such as 100, gives a negative answer and is written into the edit field instead.
            const intptr_t at = Send(e.window, kBitmapResolutionItem, plat::CB_FINDSTRINGEXACT, uintptr_t(-1),
                                     reinterpret_cast<intptr_t>(text.c_str()));
            if (at >= 0)
                SetDlgComboSel(e.window, kBitmapResolutionItem, int32_t(at));
            else
                plat::setDlgItemText(e.window, kBitmapResolutionItem, text);
            // The format counts from 1 and the list from 0: format 1 selects entry 0. OK adds the
            // 1 back.
            SetDlgComboSel(e.window, kBitmapFormatItem, run->format - 1);
            CheckDlgItem(e.window, kBitmapFirstFlagItem, run->first != 0);
            CheckDlgItem(e.window, kBitmapSecondFlagItem, run->second != 0);
            // The second flag can be changed only while the first is checked; the first box's
            // command repeats this on each click.
            plat::enable(plat::dlgItem(e.window, kBitmapSecondFlagItem), run->first != 0);
            plat::show(plat::dlgItem(e.window, kBitmapOptionsItem), run->options ? plat::SW_SHOW : plat::SW_HIDE);
            // Undone in the Destroy case rather than beside OK and Cancel, so both ways out share
            // one place that enables the windows again.
            ModalDisableWindows(e.window, true);
            return 1;
        }
        case plat::Ev::Command:
            switch (e.code) {
                case kBitmapFirstFlagItem:
                    plat::enable(plat::dlgItem(e.window, kBitmapSecondFlagItem),
                                 IsDlgItemChecked(e.window, kBitmapFirstFlagItem));
                    return 1;
                case kBitmapOptionsItem:
                    // A format translator's writer shows its component's
                    // own settings over this dialog; another writer its
                    // options.
                    if (auto* vob = ObjectCast<VobWrite>(run->options)) {
                        // The component receives the address of a one-element array holding this
                        // dialog's window, which exists only for the duration of the call.
                        const intptr_t owner[1] = {intptr_t(e.window)};
                        vob->ShowComponentOptions(owner);
                    } else if (auto* writer = ObjectCast<Writer>(run->options)) {
                        writer->ShowOptions(nullptr);
                    }
                    return 1;
                case plat::IDOK: {
                    // Seeded with the current resolution, which therefore stands if the read
                    // stores nothing.
                    int32_t typed = run->resolution;
                    GetDlgItemLong(e.window, kBitmapResolutionItem, &typed);
                    // Clamped as 32 bits before narrowing: a typed 70000 becomes 600, whereas
                    // narrowing first would wrap it to 4464.
                    run->resolution = int16_t(std::clamp<int32_t>(typed, kMinBitmapResolution, kMaxBitmapResolution));
                    // A negative selection, meaning none, counts as entry 0 and gives format 1;
                    // the third entry, index 2, gives format 3.
                    run->format = int16_t(std::max(GetDlgComboSel(e.window, kBitmapFormatItem), 0) + 1);
                    // Compared with the state the dialog opened with: a box opened checked and
                    // left checked yields 0 if the preference now reads No, while a toggled box
                    // yields its own new state.
                    const bool first = IsDlgItemChecked(e.window, kBitmapFirstFlagItem);
                    // A first flag the user left as it was follows the
                    // preference as it is now.
                    run->first = first == (run->first != 0) ? uint8_t(ReadPrefYes("VOBUseAlpha", true) ? 1 : 0)
                                                            : uint8_t(first ? 1 : 0);
                    run->second = IsDlgItemChecked(e.window, kBitmapSecondFlagItem) ? 1 : 0;
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                case plat::IDCANCEL:
                    EndModalDialog(e.window, plat::IDCANCEL);
                    return 1;
                default:
                    return 0;
            }
        case plat::Ev::Destroy:
            ModalDisableWindows(e.window, false, false);
            return 0;
        default:
            return 0;
    }
}

intptr_t NameListDlg(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog:
            CenterWindowOnFrame(e.window);
            // The pointer is tested in the loop condition, so without names the list simply stays
            // empty.
            for (size_t i = 0; gNames && i < gNames->size(); ++i) {
                // The cut copy lives until the message has been sent, and its c_str gives the list
                // box a terminated string.
                const std::string name = (*gNames)[i].substr(0, 259);
                Send(e.window, kNameListItem, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
            }
            ModalDisableWindows(e.window, true);
            return 1;
        case plat::Ev::Command:
            if (e.code == plat::IDOK || e.code == plat::IDCANCEL) {
                // The button's id becomes the end code, which is how ShowNameList tells OK from
                // Cancel.
                EndModalDialog(e.window, e.code);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

// Adapter for the preferences page: the oversampling travels as the dialog's format number. No
// options object is passed, so button 105 stays hidden, and on Cancel the options are left
// untouched.
bool BitmapOptionsForPrefs(VobExportOptions* options) {
    int16_t format = int16_t(options->overSampling), resolution = int16_t(options->resolution);
    uint8_t first = options->useAlpha ? 1 : 0, second = options->bgAlpha ? 1 : 0;
    if (!RunBitmapSaveOptions(&format, &resolution, &first, &second, nullptr))
        return false;
    options->overSampling = format;
    options->resolution = resolution;
    options->useAlpha = first != 0;
    options->bgAlpha = second != 0;
    return true;
}

// Turns the cancel exception of ShowNameList into a plain false for the link check; every other
// error passes through.
bool MissingProfiles(const std::vector<std::string>& names) {
    try {
        return ShowNameList(names) == plat::IDOK;
    } catch (const ExceptionRec& error) {
        if (error.code() == err::kCancel)
            return false;
        throw;
    }
}

constexpr std::string_view kExtractDialogName = "Extract";

// The extension of a data type: its record's pattern ("*.tif", ".tif" or
// "tif") without the star and the dot; "" when it names none.
std::string DataTypeExtension(MName* type) {
    MatchRecord record;
    if (!type || !GetDataTypeRecord(type, &record))
        return {};
    // The length is bounded because the pattern may fill its whole field without a terminator.
    std::string pattern(record.pattern, strnlen(record.pattern, kMatchPatternBytes));
    const size_t start = pattern.find_first_not_of("*.");
    pattern = start == std::string::npos ? std::string() : pattern.substr(start);
    // Only a single plain extension is accepted: "*.tif" gives "tif", but "*.tif;*.tiff" still
    // holds separators after the strip and gives "", so no extension is appended.
    return pattern.find_first_of("*?;.") == std::string::npos ? pattern : std::string();
}

// The name part of a kept original file name: after its last "\", "/" or
// ":".
std::string OriginalName(Element* graphic) {
    std::string path;
    if (!GetEmbeddedName(graphic, &path))
        return {};
    // For example, "C:\art\logo.tif" gives "logo.tif"; a path without any separator is returned
    // whole.
    const size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Exists for its signature: the write-out hook expects an MFile where AskExtractFile answers an
// IWFile.
OPtr<MFile> ExtractFileForLinks(Element* element) {
    return AskExtractFile(element);
}

}  // namespace fileoptions_detail

std::string ExtractFilterFromDescription(std::string_view description) {
    std::string filter(description);
    if (filter.empty() || filter.find('|') != std::string::npos)
        return filter;
    // Searching from the end lets a description carry earlier brackets: "Image (RGB) (*.tif)"
    // gains "|*.tif|". Without a complete pair the text comes back unchanged.
    const size_t open = filter.rfind('(');
    const size_t close = open == std::string::npos ? std::string::npos : filter.find(')', open);
    if (close == std::string::npos)
        return filter;
    return filter + "|" + filter.substr(open + 1, close - open - 1) + "|";
}

OPtr<IWFile> AskExtractFile(Element* graphic) {
    using namespace fileoptions_detail;
    auto* placed = ObjectCast<Import>(graphic);
    // A linked graphic has its file already: there is nothing to extract.
    if (!placed || placed->GetFileDesc())
        return nullptr;
    MName* type = nullptr;
    // Either the list or the text supplies the filter; RunNamedSaveDialog uses the list only when
    // the text is empty.
    int32_t filterList = 0;
    std::string filterText;
    if (placed->IsKindOf(classid::kImageImport)) {
        type = placed->GetDataType();
        const std::string name = type ? type->GetString() : std::string();
        if (name == "DataTypeTIFF") {
            filterList = kExtractTIFFFilters;
        } else if (name == "DataTypeLRG") {
            filterList = kExtractLRGFilters;
        } else if (name == "DataTypePNG") {
            filterList = kExtractPNGFilters;
        } else {
            std::string description;
            GetDataTypeNames(type, nullptr, &description);
            filterText = ExtractFilterFromDescription(description);
        }
    } else if (placed->IsKindOf(classid::kEPSImport)) {
        type = placed->GetDataType();
        filterList = kExtractEPSFilters;
    } else {
        return nullptr;
    }
    // Carries the proposed name into the dialog and the chosen name out of it.
    std::string name = OriginalName(placed);
    OPtr<IWFile> file =
        RunNamedSaveDialog(kExtractDialogName, filterList, kExtractTitleItem, "", &name, filterText);
    // Any dot counts as an extension, so "logo.v2" is kept as typed.
    if (!file || name.find('.') != std::string::npos)
        return file;
    const std::string extension = DataTypeExtension(type);
    if (extension.empty())
        return file;
    // The file is built anew in the chosen folder with the longer name: "logo" with extension
    // "tif" becomes "logo.tif" beside where "logo" would have been.
    std::string path;
    file->GetPath(path);
    std::string folder, ignored;
    SplitPathParts(path, &folder, &ignored);
    OPtr<MDirectory> directory(NewMDirectory(nullptr, folder));
    return NewIWFile(name + "." + extension, directory.get());
}

bool RunBitmapSaveOptions(int16_t* format, int16_t* resolution, uint8_t* firstFlag, uint8_t* secondFlag,
                          Object* optionsObject) {
    using namespace fileoptions_detail;
    // A missing pointer gives the same answer as Cancel, before any dialog opens.
    if (!format || !resolution || !firstFlag || !secondFlag)
        return false;
    BitmapRun run{*format, *resolution, *firstFlag, *secondFlag, optionsObject};
    gBitmap = &run;
    const plat::WindowId owner = plat::activeWindow() ? plat::activeWindow() : OptionDialogOwner();
    intptr_t end = 0;
    try {
        end = RunResourceDialog(kBitmapSaveOptionsDialog, owner, 0, BitmapSaveOptionsDlg);
    } catch (...) {
        gBitmap = nullptr;
        throw;
    }
    gBitmap = nullptr;
    // Any end code other than OK leaves the caller's four values alone.
    if (end != plat::IDOK)
        return false;
    *format = run.format;
    *resolution = run.resolution;
    *firstFlag = run.first;
    *secondFlag = run.second;
    return true;
}

intptr_t ShowNameList(const std::vector<std::string>& names) {
    using namespace fileoptions_detail;
    gNames = &names;
    intptr_t end = 0;
    try {
        end = RunResourceDialog(kNameListDialog, OptionDialogOwner(), 0, NameListDlg);
    } catch (...) {
        gNames = nullptr;
        throw;
    }
    gNames = nullptr;
    // Raised only after the names pointer has been cleared, so callers that catch the cancel find
    // no stale pointer behind.
    if (end == plat::IDCANCEL)
        Raise(err::kCancel);
    return end;
}

void RunVobWriterOptions(VobWrite* writer) {
    // Kept within 1..4 because the dialog uses it as a format number: a stored 0 opens as 1. The
    // resolution needs no clamp here, as the dialog applies its own.
    int16_t overSampling = int16_t(std::clamp<int32_t>(GetPrefInteger("VOBOverSampling"), 1, 4));
    int16_t resolution = int16_t(GetPrefInteger("VOBResolution"));
    const bool bgBefore = GetPrefBool("VOBBgAlpha");
    uint8_t useAlpha = GetPrefBool("VOBUseAlpha") ? 1 : 0, bgAlpha = bgBefore ? 1 : 0;
    if (!RunBitmapSaveOptions(&overSampling, &resolution, &useAlpha, &bgAlpha, writer))
        return;
    StorePref("VOBOverSampling", std::to_string(overSampling));
    StorePref("VOBResolution", std::to_string(resolution));
    StorePref("VOBUseAlpha", useAlpha ? "Yes" : "No");
    // The drawing on screen depends on the background alpha only.
    if ((bgAlpha != 0) != bgBefore) {
        // Stored before the refresh, so anything that reads the preference while redrawing gets
        // the new value.
        StorePref("VOBBgAlpha", bgAlpha ? "Yes" : "No");
        RefreshTileProcs();
        if (DocMan* document = GetCurrentDocMan())
            document->UpdateSelection(false);
    }
}

// Called from IwApp::StartUp; the hooks are plain function pointers, so nothing has to be kept
// alive for them.
void InstallFileOptionDialogs() {
    SetVobExportOptionsRunner(&fileoptions_detail::BitmapOptionsForPrefs);
    SetVobOptionsRunner(&RunVobWriterOptions);
    GetLinkCheckServices().reportMissingProfiles = &fileoptions_detail::MissingProfiles;
    SetWriteOutFileChooser(&fileoptions_detail::ExtractFileForLinks);
}

}  // namespace iw
