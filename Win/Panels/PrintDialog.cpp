/*
 * Runs the modal print dialog and hands its outcome to the caller. ShowPrintDialog passes a
 * Request to PrintDialogProc, which creates a CPrint for the window; Open fills the controls,
 * Command routes control events, and Accept copies the outcome into the PrintDialogResult. The
 * tags of one PrintDoc are the working state: handlers write them, and ShowSettings, ShowScales
 * and BuildPrintSummary display them. That PrintDoc is made by the first PrinterChange, so nothing
 * that reads settings may run earlier. CPresetControls works on the same settings through
 * callbacks, and Memory keeps the copy count, range text and print-to-file choice between
 * openings.
 */
#include "Win/Panels/PrintDialog.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocPrinter.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Pages.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/CIwFont.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/TreeViewWrapper.h"
#include "Win/Panels/PrintDialogClasses.h"
#include "Win/Panels/PrintSetupDialog.h"
#include "Win/Panels/PrintSetupPreview.h"
#include "fonts/CIwPrinter.h"
#include "platform/app.h"
#include "platform/commondlg.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/print.h"
#include "platform/window.h"
#include "print/PPDParser.h"
#include "print/PrintDoc.h"
#include "print/PrintJob.h"

namespace iw {

namespace {

PrefDefault gConvertTextDefault("ConvertTextNonPS", "No");
// Open and Accept write the same "UserPrep" into tag 15569 when the preference has no value, so
// the three places have to agree.
PrefDefault gIncludeFileDefault("UserPSIncludeFile", "UserPrep");

}  // namespace

// ---------------------------------------------------------------- CWnd

CWnd::CWnd(plat::WindowId window) : window_(window) {}

// Stores the object's address as a window property, which is where FromWindow looks.
// PrintDialogProc calls it before Open, so events sent while the dialog is being filled already
// find the object.
void CWnd::Attach() {
    plat::setProp(window_, kPropertyName, reinterpret_cast<intptr_t>(this));
}

CWnd::~CWnd() {
    // The window may be gone before its object. While it still exists the property has to go, or
    // FromWindow would hand out a pointer to a destroyed object.
    if (plat::isWindow(window_))
        plat::removeProp(window_, kPropertyName);
}

CWnd* CWnd::FromWindow(plat::WindowId window) {
    return reinterpret_cast<CWnd*>(plat::prop(window, kPropertyName));
}

// For a modal dialog the centring, the registration and the disabling of other windows belong to
// the object's lifetime. The destructor undoes the last two, also when the dialog fails to open
// and the object is dropped early.
CDialog::CDialog(plat::WindowId window, bool modal) : CWnd(window), modal_(modal) {
    if (!modal_)
        return;
    CenterWindowOnFrame(window);
    RegisterAppDialog(window);
    ModalDisableWindows(window, true);
}

CDialog::~CDialog() {
    if (!modal_)
        return;
    // Undone in the reverse order of the constructor, while the window handle is still kept by the
    // base class.
    ModalDisableWindows(GetWindow(), false);
    UnregisterAppDialog(GetWindow());
}

intptr_t CPrintDialog::Send(uint32_t item, uint32_t message, uintptr_t wparam, intptr_t lparam) const {
    return plat::send(plat::dlgItem(GetWindow(), item), plat::Ev::Control, message, wparam, lparam);
}

// An id of 0 stands for no control, so a caller can pass a condition for either side: SetCheck(on
// ? kTile : 0, on ? 0 : kTile) sets or clears one box, while two real ids switch a pair of radio
// buttons.
void CPrintDialog::SetCheck(uint32_t on, uint32_t off) const {
    if (on)
        CheckDlgItem(GetWindow(), on, true);
    if (off)
        CheckDlgItem(GetWindow(), off, false);
}

bool CPrintDialog::GetCheck(uint32_t item) const {
    return item && IsDlgItemChecked(GetWindow(), item);
}

namespace {

// A typed number: the point or a comma as decimal separator; 0 for none.
double NumberOf(std::string text) {
    // With the comma turned into a point, "12,5" reads as 12.5. Reading stops at the first
    // character that does not belong to the number, so "75 %" gives 75.
    std::replace(text.begin(), text.end(), ',', '.');
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0;
    double value = 0;
    const char* first = text.data() + start;
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over by
    // hand.
    if (*first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    (void)end;
    // std::from_chars also accepts words such as "inf" and "nan". They count as 0 here, so callers
    // get a finite value.
    if (ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for the negative
    // values a plain char can have. The conversion goes byte by byte.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A percentage as shown: whole numbers without decimals, others with four.
std::string PercentText(double value) {
    char buffer[64];
    // The bound of 1e9 keeps the cast to an integer in range. 75 becomes "75" and 62.5 becomes
    // "62.5000"; the separator is a point whatever the locale, which NumberOf reads back.
    if (value == std::floor(value) && std::fabs(value) < 1e9) {
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value));
        (void)ec;
        return std::string(buffer, end);
    }
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    (void)ec;
    return std::string(buffer, end);
}

// ScaleModeChanged uses this for a corrected percentage, so 5 raised to the lower limit shows as
// "10.0".
std::string OneDecimal(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    (void)ec;
    return std::string(buffer, end);
}

std::string TagTextOf(const Object* settings, TagId id) {
    const auto* text = ObjectCast<MString>(GetTagObject(settings, id));
    // A tag that holds no MString reads as empty text, so callers need no null check of their own.
    return text ? text->GetString() : std::string();
}

}  // namespace

double CPrintDialog::GetNumber(uint32_t item) const {
    return NumberOf(plat::dlgItemText(GetWindow(), item));
}

// Selects the first entry that begins with the text, case included. Empty text matches the first
// entry, and a negative fallback leaves the selection as it is when nothing matches.
void CPrintDialog::SelectPrefix(uint32_t item, std::string_view text, int32_t fallback) const {
    const intptr_t count = Send(item, plat::CB_GETCOUNT, 0, 0);
    for (intptr_t i = 0; i < count; ++i) {
        const std::string entry = EntryText(item, static_cast<int32_t>(i));
        if (entry.compare(0, text.size(), text) == 0) {
            Send(item, plat::CB_SETCURSEL, static_cast<uintptr_t>(i), 0);
            return;
        }
    }
    if (fallback >= 0)
        Send(item, plat::CB_SETCURSEL, static_cast<uintptr_t>(fallback), 0);
}

void CPrintDialog::Enable(uint32_t item, bool on) const {
    plat::enable(plat::dlgItem(GetWindow(), item), on);
}

void CPrintDialog::Show(uint32_t item, bool on) const {
    plat::show(plat::dlgItem(GetWindow(), item), on ? plat::SW_SHOW : plat::SW_HIDE);
}

std::string CPrintDialog::Text(uint32_t item) const {
    return plat::dlgItemText(GetWindow(), item);
}

void CPrintDialog::SetText(uint32_t item, std::string_view text) const {
    plat::setDlgItemText(GetWindow(), item, text);
}

// Resetting the list drops its selection along with its entries, so a caller has to select again
// afterwards.
void CPrintDialog::FillCombo(uint32_t item, const std::vector<std::string>& texts) const {
    Send(item, plat::CB_RESETCONTENT, 0, 0);
    for (const std::string& t : texts)
        Send(item, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(t.c_str()));
}

std::string CPrintDialog::EntryText(uint32_t item, int32_t index) const {
    // The reported length leaves out the terminating zero, hence the extra byte in the buffer. An
    // index outside the list gives a negative length and so empty text.
    const intptr_t length = Send(item, plat::CB_GETLBTEXTLEN, static_cast<uintptr_t>(index), 0);
    if (length < 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    Send(item, plat::CB_GETLBTEXT, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(text.data()));
    // Cuts the buffer at the terminating zero, so that comparisons with other strings do not see
    // the spare byte.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

int32_t CPrintDialog::ComboIndex(uint32_t item) const {
    return static_cast<int32_t>(Send(item, plat::CB_GETCURSEL, 0, 0));
}

std::string CPrintDialog::ComboText(uint32_t item) const {
    // Without a selected entry the text of the control itself is returned, which covers a name
    // that is shown but not chosen from the list.
    const int32_t at = ComboIndex(item);
    if (at < 0)
        return Text(item);
    return EntryText(item, at);
}

// ---------------------------------------------------------------- ranges

bool ParsePageRange(std::string_view text, int32_t pageCount, std::vector<uint8_t>* pages) {
    // One byte for each page, with page 1 at index 0. The marks are collected here and moved to
    // the caller only on success, so refused text leaves the caller's vector alone. With 6 pages
    // "3-1,5" gives 1, 1, 1, 0, 1, 0.
    std::vector<uint8_t> out(static_cast<size_t>(std::max(pageCount, 0)), 0);
    const auto numberAt = [](std::string_view part) -> int64_t {
        const size_t at = part.find_first_of("0123456789");
        if (at == std::string_view::npos)
            return 0;
        // Only blanks and the marks may stand before the number.
        for (size_t i = 0; i < at; ++i)
            if (part[i] != ' ' && part[i] != '\t' && part[i] != '>' && part[i] != '<')
                return 0;
        // The cap of 2^40 keeps a long row of digits from overflowing. It lies above every 32-bit
        // page count, so such a number still fails the range check below.
        int64_t value = 0;
        for (size_t i = at; i < part.size() && std::isdigit(static_cast<unsigned char>(part[i])); ++i)
            value = std::min<int64_t>(value * 10 + (part[i] - '0'), int64_t(1) << 40);
        return value;
    };
    bool any = false;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        // Blank parts are skipped, so "1,,3" and a trailing comma are accepted. Text made of
        // nothing but blanks and commas is refused at the end through the flag.
        if (part.find_first_not_of(" \t") != std::string_view::npos) {
            const size_t dash = part.find('-');
            int64_t first = numberAt(part.substr(0, dash));
            int64_t last = dash == std::string_view::npos ? first : numberAt(part.substr(dash + 1));
            // The marks replace one end of the range. With 10 pages ">4" first reads as 4 to 4 and
            // becomes 1 to 4, while "<4" becomes 4 to 10. A mark without a number leaves the other
            // end at 0, which is refused.
            if (part.find('>') != std::string_view::npos)
                first = 1;
            if (part.find('<') != std::string_view::npos)
                last = pageCount;
            // A missing number reads as 0, so "3-" and "-5" fail here. The check also keeps p - 1
            // inside the vector in the loop below, and one bad part refuses the whole text.
            if (first < 1 || last < 1 || first > pageCount || last > pageCount)
                return false;
            // Ends typed in reverse are accepted: "7-4" marks pages 4 to 7.
            if (first > last)
                std::swap(first, last);
            for (int64_t p = first; p <= last; ++p)
                out[static_cast<size_t>(p - 1)] = 1;
            any = true;
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (!any)
        return false;
    *pages = std::move(out);
    return true;
}

// ---------------------------------------------------------------- state

namespace printdialog_detail {

// The context-help request of the application's dialogs.
constexpr uint32_t kContextHelpRequest = 32769;

// What the dialog keeps for the program's run.
struct Memory : RuntimeState {
    bool printToFile = false;
    int32_t copies = -1;  // -1: the printer's own count
    // The range field as it stood when the dialog was last accepted. Open puts it back, although
    // the choice itself starts again at all pages.
    std::string rangeText;
    // When set, the two choosers replace the file dialogs. They receive the folder to start in and
    // return a path, or empty text when nothing was chosen.
    std::string (*choosePPD)(const std::string& folder) = nullptr;
    std::string (*choosePreset)(const std::string& folder) = nullptr;
};

Memory& TheMemory() {
    return Runtime::Get().State<Memory>();
}

// The shell's colour-management dialog; set once at start-up.
PrintColorDialogRunner& TheColorRunner() {
    // Stays null until SetPrintColorDialogRunner is called, and Open disables the
    // colour-management button while it is null.
    static PrintColorDialogRunner run = nullptr;
    return run;
}

// Lives on the stack of ShowPrintDialog and reaches the dialog by address. CPrint keeps that
// pointer, which holds good because the call does not return before the dialog has ended. The
// result is written by Accept and not by Cancel.
struct Request {
    DocMan* document = nullptr;
    bool selectionOnly = false;
    bool printArea = false;
    PrintDialogResult* result = nullptr;
};

std::filesystem::path PresetFolder() {
    return GetAppFolderPath(7);
}

// The file of a listed preset: the list shows names lower-cased, the
// folder keeps them as they were made.
std::filesystem::path PresetPath(const std::string& listed) {
    // The argument must already be lower-cased, as Fill and Lower leave it. With the error code a
    // missing folder gives an empty walk instead of an exception, and the name is then joined to
    // the folder as it stands.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(PresetFolder(), ec))
        if (Lower(entry.path().filename().string()) == listed)
            return entry.path();
    return PresetFolder() / listed;
}

std::string DefaultPresetName() {
    // Lower-cased because Apply looks this name up among list entries, which are lower-cased too.
    std::string name = LoadLanguageListString(kPrintDialogTexts, 16);
    return Lower(name.empty() ? std::string("default.set") : name);
}

// Gives null for an empty path, for something that is not a regular file, and for a file whose
// reading throws an ExceptionRec. No message is shown here: AttachPPD and ReadPreset decide
// whether to warn.
OPtr<PPDParser> LoadPPD(const std::string& path) {
    if (path.empty())
        return {};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return {};
    try {
        OPtr<MFile> file(NewMFile(path, nullptr));
        return OPtr<PPDParser>(PPDParser::Create(file.get(), file->GetDirectory()));
    } catch (const ExceptionRec&) {
        return {};
    }
}

// A settings object of no document with the settings' tags.
OPtr<PrintDoc> CopyOf(PrintDoc* settings) {
    // With null settings the object stays as Create made it; Open uses such a blank to read the
    // saved preset into.
    OPtr<PrintDoc> copy(PrintDoc::Create(nullptr, nullptr, false, false, false));
    if (settings)
        copy->MergeTags(*settings);
    return copy;
}

// Ties the dialog window to its Request. The settings tags hold the truth: controls are filled
// from them, and a handler writes its change back before SelectPreset compares the settings with
// the preset. The filling_ and opened_ flags separate changes made by the code from those made by
// the user.
class CPrint : public CPrintDialog {
public:
    // The settings are passed as a callback and not as a pointer because they do not exist yet at
    // this point. The second callback runs both ShowScales and ShowSettings, since ShowSettings
    // does not touch the scale fields.
    CPrint(plat::WindowId window, Request* request)
        : CPrintDialog(window), request_(request),
          presets_(*this, [this] { return Settings(); }, &info_.presetSettings, [this] {
              ShowScales();
              ShowSettings();
          }) {}
    void Open();
    void Command(uint32_t id, uint32_t note);
    // Null until the first PrinterChange has created the settings.
    PrintDoc* Settings() const { return info_.settings.get(); }

private:
    bool PostScript() const { return printer_ && printer_->IsPostScript() == kFontResultOk; }
    void PrinterChange(bool byUser);
    void PrinterChanged();
    void ShowSettings();
    // The summary tree (122) rebuilt from the settings; groups expanded
    // before stay expanded.
    void FillSummary();
    void FillPresets() { presets_.Fill(); }
    // Does nothing while controls are being filled, when settings and controls may disagree for a
    // moment. ShowSettings makes up for it with one call at its end.
    void SelectPreset() {
        if (!filling_)
            presets_.Select();
    }
    void ApplyPreset() { presets_.Apply(); }
    void ChoosePPD() { presets_.ChoosePPD(); }
    void UsePPD() { presets_.UsePPD(); }
    bool AttachPPD(const std::string& path, bool quiet) { return presets_.AttachPPD(path, quiet); }
    void ShowPPDName() { presets_.ShowPPDName(); }
    void ShowScales();
    void ScaleModeChanged();
    void ScaleTyped(uint32_t item);
    void TilingChanged();
    void EnableTiling();
    void ShowOverlap();
    void ReadOverlap();
    int32_t CurrentPageNumber() const;
    void DefaultRange();
    void Accept();
    void Cancel();
    const UnitHandler* Units() const {
        return info_.document ? ObjectCast<UnitHandler>(info_.document->GetValue("Units")) : nullptr;
    }

    // Not owned; it belongs to ShowPrintDialog.
    Request* request_;
    PRINTINFO info_;
    std::vector<PRINTERITEM> printers_;
    OPtr<CIwPrinter> printer_;
    // Set by a choice of the user, not by the first selection at opening. Accept refreshes the
    // document's fonts when it is set.
    bool printerChanged_ = false;
    // The check box writes the preference at once, so Cancel needs the value from before.
    bool convertTextAtOpening_ = false;
    // True while the code itself writes fields. ScaleTyped, ReadOverlap, the copies field and the
    // preset list then ignore the notifications that this causes.
    bool filling_ = false;
    // Set as the last step of Open; until then Command drops what it receives.
    bool opened_ = false;
    // Declared after info_ because it keeps the address of info_.presetSettings: members are
    // constructed in this order and destroyed in reverse.
    CPresetControls presets_;
};

// Fills the dialog in a fixed order: the printer list, the chosen printer with the settings it
// creates, the controls that depend on them, and last ShowSettings. A failure leaves as an
// ExceptionRec, on which PrintDialogProc drops the object and ends the dialog with 0.
void CPrint::Open() {
    using namespace printdlg;
    (void)UserAbortRequested();
    Memory& memory = TheMemory();
    info_.document = request_->document;
    if (!info_.document)
        throw ExceptionRec(0);

    // PrinterChange and Accept use the combo's index as an index into this vector, so the entries
    // have to be added to the combo in the same order.
    for (const plat::PrinterInfo& p : plat::printers())
        printers_.push_back(PRINTERITEM{p.name, std::string(), std::string()});
    if (printers_.empty()) {
        ShowWarning(kNoPrinterWarning, 0);
        throw ExceptionRec(0);
    }
    std::vector<std::string> names;
    for (const PRINTERITEM& p : printers_)
        names.push_back(p.name);
    FillCombo(kPrinter, names);
    if (CIwPrinterServices* services = nullptr; GetPrinterServices(&services) == kFontResultOk && services)
        services->Refresh();
    // Creates the settings. The code below writes tags into them without a null check, so this has
    // to come first; if it fails, it has warned the user and the exception ends the opening.
    PrinterChange(false);

    SetCheck(memory.printToFile ? kToFile : 0, memory.printToFile ? 0 : kToFile);
    convertTextAtOpening_ = GetPrefBool("ConvertTextNonPS");
    SetCheck(convertTextAtOpening_ ? kConvertText : 0, convertTextAtOpening_ ? 0 : kConvertText);

    PrintDoc* settings = Settings();
    // A print-area job reuses the selection check box under another caption and starts with it
    // off. It also gives the window its own title.
    if (request_->printArea) {
        SetText(kSelectionOnly, LoadLanguageListString(kPrintJobStrings, 12));
        plat::setText(GetWindow(), LoadLanguageListString(kPrintJobStrings, 13));
        SetCheck(0, kSelectionOnly);
    } else {
        SetCheck(request_->selectionOnly ? kSelectionOnly : 0, request_->selectionOnly ? 0 : kSelectionOnly);
    }
    PutTagBool(settings, printtag::kSelectionOnly, GetCheck(kSelectionOnly));
    bool selection = false;
    // The box makes sense when something other than a page is selected, which is judged by the
    // first selected object. In a print-area job it is enabled regardless.
    if (List* selected = info_.document->GetSelection(); selected && selected->Count() > 0)
        selection = !ObjectCast<PageElem>(selected->At(0));
    Enable(kSelectionOnly, request_->printArea || selection);

    // The preset the settings came from, then its PPD.
    const std::string preset = TagTextOf(settings, 15593);
    if (!preset.empty()) {
        const std::filesystem::path path = PresetPath(preset);
        // Read into a blank object and kept for Select to compare with. If the file cannot be
        // read, there is no such copy, and Select shows the preset's name with a "+".
        OPtr<PrintDoc> saved = CopyOf(nullptr);
        if (saved->ReadSettings(path.string()))
            info_.presetSettings = saved;
    }
    // Attached quietly, so a PPD file that has gone missing raises no warning at opening.
    // ShowSettings then finds no description and turns its use off.
    if (GetTagBool(settings, printtag::kUseDescription) && !settings->GetPrinterDescription())
        AttachPPD(TagTextOf(settings, printtag::kDescriptionChoice), true);

    SetCheck(kAllPages, kCurrentPage);
    SetCheck(0, kRangePages);
    Enable(kRangeText, false);
    SetText(kRangeText, memory.rangeText);
    // A print-area job offers no choice of pages, and Accept marks the whole list for it.
    if (request_->printArea)
        for (uint32_t id : {kAllPages, kCurrentPage, kRangePages, kRangeText})
            Enable(id, false);

    // Scaling: the modes of list 20780 and the percentages.
    std::vector<std::string> modes;
    for (int32_t i = 1; i <= 3; ++i)
        modes.push_back(LoadLanguageListString(kPrintScaleModes, i));
    FillCombo(kScaleMode, modes);
    ShowScales();

    std::vector<std::string> tiles;
    // Both lists supply two entries. Their indexes 0 and 1 stand for the tiling tag values 1 and
    // 2, as the tag uses 0 for no tiling.
    const int32_t tileList = request_->printArea ? kPrintAreaTileModes : kPrintTileModes;
    for (int32_t i = 1; i <= 2; ++i)
        tiles.push_back(LoadLanguageListString(tileList, i));
    FillCombo(kTileMode, tiles);
    Send(kTileMode, plat::CB_SETCURSEL, 0, 0);
    MString* include = GetPrefValue("UserPSIncludeFile");
    PutTagString(settings, 15569, include ? include->GetString() : std::string("UserPrep"));

    // Asked of the printer once, after the start or a reset; later openings keep the number typed
    // before. A printer without a usable count gives 1.
    if (memory.copies < 0) {
        PrinterDevMode* mode = nullptr;
        memory.copies = printer_ && printer_->GetDevMode(&mode) == kFontResultOk && mode ? mode->copies : 1;
        memory.copies = std::max(memory.copies, 1);
    }
    Enable(kColorManagement, TheColorRunner() != nullptr);
    ShowSettings();
    opened_ = true;
}

// Makes the combo's printer the current one and fits the settings to it. With no selection, as at
// opening, the document's own printer is looked up without regard to case and selected. Failures
// throw code 0 to the handler below, which shows the warning and passes the exception on.
void CPrint::PrinterChange(bool byUser) {
    using namespace printdlg;
    try {
        Object* header = DocumentHeaderOf(info_.document);
        if (!header)
            throw ExceptionRec(0);
        int32_t at = ComboIndex(kPrinter);
        if (at < 0) {
            std::string name;
            GetDocumentPrinter(&name, header);
            const std::string wanted = Upper(name);
            for (size_t i = 0; i < printers_.size(); ++i)
                if (!wanted.empty() && Upper(printers_[i].name) == wanted)
                    at = static_cast<int32_t>(i);
            if (at < 0)
                throw ExceptionRec(0);
            Send(kPrinter, plat::CB_SETCURSEL, static_cast<uintptr_t>(at), 0);
        }
        CIwPrinterServices* services = nullptr;
        if (GetPrinterServices(&services) != kFontResultOk || !services)
            throw ExceptionRec(0);
        std::string key = printers_[static_cast<size_t>(at)].name;
        CIwPrinter* found = nullptr;
        // A name that is not found is looked up once more after a refresh; a second miss counts as
        // a failure.
        if (services->GetPrinter(key.data(), &found) != kFontResultOk || !found) {
            services->Refresh();
            key = printers_[static_cast<size_t>(at)].name;
            if (services->GetPrinter(key.data(), &found) != kFontResultOk || !found)
                throw ExceptionRec(0);
        }
        printer_ = found;
        ReleaseObj(found);
        const bool ps = PostScript();
        // Settings that exist survive a change of printer, so the user's choices are kept. Without
        // PostScript the emitter, the use of a PPD and separations are dropped; with it an emitter
        // is created where there is none.
        if (PrintDoc* settings = Settings()) {
            if (!ps) {
                settings->ReleaseEmitter();
                PutTagBool(settings, printtag::kUseDescription, false);
                PutTagBool(settings, printtag::kSeparations, false);
            } else if (!settings->GetEmitter()) {
                settings->CreateEmitter(info_.document, nullptr, false);
            }
        } else {
            info_.settings = PrintDoc::Create(info_.document, nullptr, ps, false, false);
            if (!ps) {
                PutTagBool(Settings(), printtag::kUseDescription, false);
                PutTagBool(Settings(), printtag::kSeparations, false);
            }
            Settings()->EnablePlates();
        }
        PrinterDevMode* mode = nullptr;
        // Fetched again for the new printer because Accept reads the orientation from it and
        // writes the number of copies through it.
        if (printer_->GetDevMode(&mode) == kFontResultOk)
            info_.devMode = mode;
        // The printer's paper, for the preview and the job.
        FixedRect paper{};
        // An empty or inverted rectangle is ignored, and the paper tags keep their values.
        if (printer_->GetPaperRect(&paper) == kFontResultOk && paper.x1 > paper.x0 && paper.y1 > paper.y0) {
            PutTagFixed(Settings(), printtag::kPaperWidth, paper.x1 - paper.x0);
            PutTagFixed(Settings(), printtag::kPaperHeight, paper.y1 - paper.y0);
        }
        // Needs the new printer_ in place, since it asks PostScript() which controls apply.
        PrinterChanged();
        if (byUser) {
            printerChanged_ = true;
            SelectPreset();
        }
    } catch (const ExceptionRec&) {
        // At opening the rethrown exception closes the dialog. After a choice in the open dialog
        // PrintDialogProc catches it, and with code 0 no second message follows.
        ShowWarning(kNoPrinterWarning, 0);
        throw;
    }
}

// Adjusts which controls can be used and writes no tags. The PPD controls also depend on the
// kUsePPD check box, which is why ShowSettings sets that box before it calls this.
void CPrint::PrinterChanged() {
    using namespace printdlg;
    const bool ps = PostScript();
    for (uint32_t id : {kPreset, kPPDGroup, kUsePPD})
        Enable(id, ps);
    for (uint32_t id : {kChoosePPD, kPPDName})
        Enable(id, ps && GetCheck(kUsePPD));
    Enable(kSeparations, ps);
    if (!ps)
        SetCheck(kComposite, kSeparations);
    Enable(kConvertText, !ps);
    // The two setup buttons take turns, so one of them is visible for either kind of printer.
    Show(kSetup, ps);
    Show(kOtherSetup, !ps);
}


// Brings the controls in line with the tags, except for the scale fields, which ShowScales
// handles. It also corrects tags that contradict each other before showing them.
void CPrint::ShowSettings() {
    using namespace printdlg;
    PrintDoc* settings = Settings();
    filling_ = true;
    FillPresets();
    // The use of a PPD cannot stay on without a description bound to the settings; this comes
    // before the tag is read for the check box.
    if (!settings->GetPrinterDescription())
        PutTagBool(settings, printtag::kUseDescription, false);
    const bool use = GetTagBool(settings, printtag::kUseDescription);
    SetCheck(use ? kUsePPD : 0, use ? 0 : kUsePPD);
    ShowPPDName();
    PrinterChanged();
    // Derived from tag 15290, and false whenever a custom paper is set. Accept derives it again,
    // because those tags may have changed by then.
    PutTagBool(settings, printtag::kRotated,
               GetTagBool(settings, 15290) && !GetTagObject(settings, printtag::kCustomPaper));
    ShowOverlap();
    DefaultRange();
    // 0 means no tiling, while 1 and 2 select entries 0 and 1 of the combo. In a print-area job a
    // value other than 0 is stored as kTilingAuto.
    const int32_t tiling = GetTagInt(settings, printtag::kTiling);
    if (request_->printArea && tiling != 0)
        PutTagInt(settings, printtag::kTiling, kTilingAuto);
    SetCheck(tiling ? kTile : 0, tiling ? 0 : kTile);
    if (tiling)
        Send(kTileMode, plat::CB_SETCURSEL, static_cast<uintptr_t>(std::clamp(tiling - 1, 0, 1)), 0);
    // Comes after the check box and the tag are set, because it reads both.
    EnableTiling();
    SetText(kCopies, std::to_string(TheMemory().copies));
    const bool separate = GetTagBool(settings, printtag::kSeparations);
    SetCheck(separate ? kSeparations : kComposite, separate ? kComposite : kSeparations);
    FillSummary();
    filling_ = false;
    // Has to follow the clearing of filling_, since SelectPreset does nothing while that flag is
    // set.
    SelectPreset();
}

void CPrint::FillSummary() {
    using namespace printdlg;
    const plat::WindowId tree = plat::dlgItem(GetWindow(), kSummary);
    if (!tree)
        return;
    TreeViewWrapper view;
    view.Init(tree);
    // Which groups were open.
    std::vector<intptr_t> open;
    // Open groups are noted by their item number and not by their text, because the text changes
    // with the settings: group 32, for instance, contains the include file's name. This has to
    // happen before the tree is emptied.
    for (plat::TreeItem item = view.NextItem(0); item; item = view.NextItem(item)) {
        plat::TvItem state;
        state.mask = plat::TVIF_STATE;
        state.item = item;
        state.stateMask = plat::TVIS_EXPANDED;
        plat::send(tree, plat::Ev::Control, plat::TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&state));
        if (state.state & plat::TVIS_EXPANDED)
            open.push_back(view.GetItemData(item));
    }
    plat::send(tree, plat::Ev::Control, plat::TVM_DELETEITEM, 0, static_cast<intptr_t>(plat::TVI_ROOT));
    for (const PrintSummaryEntry& entry : BuildPrintSummary(Settings(), printer_ && PostScript())) {
        const plat::TreeItem root = view.InsertItem(0, entry.text, entry.item, -1, false);
        for (const std::string& line : entry.lines)
            view.InsertItem(root, line, 0, -1, false);
        // Sent after the lines have been inserted, as a tree item without children cannot be
        // expanded.
        if (std::find(open.begin(), open.end(), entry.item) != open.end())
            plat::send(tree, plat::Ev::Control, plat::TVM_EXPAND, plat::TVE_EXPAND, static_cast<intptr_t>(root));
    }
}







// The tags hold fractions and the fields percentages, so a tag of 0.75 shows as "75". Without a
// vertical scale of its own, the horizontal one counts for both directions.
void CPrint::ShowScales() {
    using namespace printdlg;
    PrintDoc* settings = Settings();
    const bool own = GetTagBool(settings, printtag::kOwnScaleY);
    double x = FixedToDouble(GetTagFixed(settings, printtag::kScaleX)) * 100;
    double y = own ? FixedToDouble(GetTagFixed(settings, printtag::kScaleY)) * 100 : x;
    SetText(kScale, PercentText(x));
    SetText(kScaleX, PercentText(x));
    SetText(kScaleY, PercentText(y));
    // Written after the fields on purpose. Setting a field can lead to ScaleTyped, which
    // overwrites these tags; the values read at the top are put back here. It also gives the
    // vertical tag the common scale when there is no separate one.
    PutTagFixed(settings, printtag::kScaleX, DoubleToFixed(x / 100));
    PutTagFixed(settings, printtag::kScaleY, DoubleToFixed(y / 100));
    // The numbers are the positions in the mode list. Scaling to fit wins over separate scales,
    // and in that mode neither set of fields is visible.
    const int32_t mode = GetTagBool(settings, printtag::kScaleToFit) ? 2 : own ? 1 : 0;
    Send(kScaleMode, plat::CB_SETCURSEL, static_cast<uintptr_t>(mode), 0);
    Show(kScale, mode == 0);
    for (uint32_t id : {kScaleXLabel, kScaleX, kScaleYLabel, kScaleY})
        Show(id, mode == 1);
}

// Stores the mode in two flags and carries one percentage over to the fields that become visible.
// No selection counts as the uniform mode.
void CPrint::ScaleModeChanged() {
    using namespace printdlg;
    PrintDoc* settings = Settings();
    const int32_t mode = std::max(ComboIndex(kScaleMode), 0);
    PutTagBool(settings, printtag::kScaleToFit, mode == 2);
    PutTagBool(settings, printtag::kOwnScaleY, mode == 1);
    // Switching to separate scales starts from the uniform one, and back.
    const uint32_t from = mode == 1 ? kScale : kScaleX;
    double value = GetNumber(from);
    // Percentages stay between 10 and 1000. The field is rewritten when the limit changes
    // something, so that it agrees with the tags.
    const double clamped = std::clamp(value, 10.0, 1000.0);
    if (clamped != value)
        SetText(from, OneDecimal(clamped));
    value = clamped;
    PutTagFixed(settings, printtag::kScaleX, DoubleToFixed(value / 100));
    PutTagFixed(settings, printtag::kScaleY, DoubleToFixed(value / 100));
    // Keeps ScaleTyped from answering to the fields written here.
    filling_ = true;
    SetText(from == kScale ? kScaleX : kScale, PercentText(value));
    SetText(kScaleY, PercentText(value));
    filling_ = false;
    Show(kScale, mode == 0);
    for (uint32_t id : {kScaleXLabel, kScaleX, kScaleYLabel, kScaleY})
        Show(id, mode == 1);
}

void CPrint::ScaleTyped(uint32_t item) {
    using namespace printdlg;
    if (filling_)
        return;
    PrintDoc* settings = Settings();
    // The limit applies to the stored value and leaves the text alone, so that typing can go on.
    // The "7" on the way to "75" stores 0.1, and the next digit stores 0.75.
    const double value = std::clamp(GetNumber(item), 10.0, 1000.0);
    const Fixed stored = DoubleToFixed(value / 100);
    // The uniform scale is copied into the hidden kScaleX field because ScaleModeChanged reads
    // that field when the new mode is not separate scales.
    if (item == kScale) {
        filling_ = true;
        SetText(kScaleX, Text(kScale));
        filling_ = false;
        PutTagFixed(settings, printtag::kScaleX, stored);
        PutTagFixed(settings, printtag::kScaleY, stored);
    } else if (item == kScaleX) {
        PutTagFixed(settings, printtag::kScaleX, stored);
    } else {
        PutTagFixed(settings, printtag::kScaleY, stored);
    }
}

void CPrint::TilingChanged() {
    using namespace printdlg;
    int32_t tiling = 0;
    if (GetCheck(kTile))
        tiling = request_->printArea ? kTilingAuto : std::max(ComboIndex(kTileMode), 0) + 1;
    // Combo entry 1 is stored as 2, and a cleared check box as 0. The tag has to be written before
    // EnableTiling, which looks at it to decide about the overlap.
    PutTagInt(Settings(), printtag::kTiling, tiling);
    EnableTiling();
}

void CPrint::EnableTiling() {
    using namespace printdlg;
    const bool on = GetCheck(kTile);
    Enable(kTileMode, on);
    // The overlap can be edited for automatic tiling; a print-area job has no other kind, so the
    // check box alone decides there.
    Enable(kOverlap, on && (request_->printArea || GetTagInt(Settings(), printtag::kTiling) == kTilingAuto));
}

void CPrint::ShowOverlap() {
    using namespace printdlg;
    // Clamped to the same 0 to 100 that ReadOverlap allows. The limited value is shown, but the
    // tag is not rewritten here.
    const Fixed overlap = std::clamp<Fixed>(GetTagFixed(Settings(), printtag::kOverlap), 0, 100 * kFixedOne);
    const UnitHandler* units = Units();
    // Prevents ReadOverlap from storing the displayed text back into the tag.
    filling_ = true;
    SetDlgItemCoord(GetWindow(), kOverlap, overlap, units);
    filling_ = false;
    int32_t unit = units ? units->GetUnits() : 0;
    // Unit 8 shares the label of unit 0. List entries count from 1, so unit 2 takes entry 3.
    if (unit == 8)
        unit = 0;
    SetText(kOverlapUnit, LoadLanguageListString(20160, unit + 1));
}

void CPrint::ReadOverlap() {
    if (filling_)
        return;
    Fixed value = 0;
    // Text that cannot be parsed, such as a half-typed number, leaves the stored overlap
    // untouched.
    if (!ParseDlgItemCoord(GetWindow(), printdlg::kOverlap, &value, Units()))
        return;
    PutTagFixed(Settings(), printtag::kOverlap, std::clamp<Fixed>(value, 0, 100 * kFixedOne));
}

// Counts from 1. It also answers 1 when the list is missing or the current page is not in it, so a
// caller has to compare the result with the page count.
int32_t CPrint::CurrentPageNumber() const {
    MList* pages = info_.document->GetPageList();
    Object* current = info_.document->GetValue("CurrentPage");
    const int32_t at = pages && current ? pages->IndexOf(current) : -1;
    return at >= 0 ? at + 1 : 1;
}

void CPrint::DefaultRange() {
    const std::string text = Text(printdlg::kRangeText);
    // Replaces text without a digit from 1 to 9, such as an empty field or "0", by the current
    // page. Something like "2-x" stays as typed and is left for Accept to judge.
    if (NumberOf(text) < 1 && text.find_first_of("123456789") == std::string::npos)
        SetText(printdlg::kRangeText, std::to_string(CurrentPageNumber()));
}

// Checks the page range before anything is stored, so a refused range leaves settings, document
// and result as they were and the dialog open. After that the tags are completed and copied to the
// document header, and the choices go to Memory and the result.
void CPrint::Accept() {
    using namespace printdlg;
    Memory& memory = TheMemory();
    PrintDoc* settings = Settings();
    DocMan* document = info_.document;
    MList* pageList = document->GetPageList();
    const int32_t count = pageList ? pageList->Count() : 0;
    std::vector<uint8_t> pages(static_cast<size_t>(count), 0);
    if (GetCheck(kRangePages) && !request_->printArea) {
        if (!ParsePageRange(Text(kRangeText), count, &pages)) {
            ShowWarning(kBadRangeWarning, 0);
            return;
        }
    } else if (GetCheck(kCurrentPage) && !request_->printArea) {
        const int32_t current = CurrentPageNumber();
        if (current >= 1 && current <= count)
            pages[static_cast<size_t>(current - 1)] = 1;
    } else {
        // Reached for all pages and for a print-area job, which ignores the page buttons.
        std::fill(pages.begin(), pages.end(), uint8_t(1));
    }
    std::string preset = ComboText(kPreset);
    // The "+" is a mark for changed settings and not part of the name, so tag 15593 gets the plain
    // name. Select puts the mark back when it is due.
    if (preset.starts_with("+"))
        preset.erase(0, 1);
    PutTagString(settings, 15593, preset);
    MString* include = GetPrefValue("UserPSIncludeFile");
    PutTagString(settings, 15569, include ? include->GetString() : std::string("UserPrep"));
    PutTagBool(settings, printtag::kRotated,
               GetTagBool(settings, 15290) && !GetTagObject(settings, printtag::kCustomPaper));
    PutTagBool(settings, printtag::kUserRotated, info_.devMode && info_.devMode->orientation == 2);
    PutTagBool(settings, printtag::kSeparations, PostScript() && GetCheck(kSeparations));
    PutTagBool(settings, printtag::kSelectionOnly, GetCheck(kSelectionOnly));
    if (IWDocHeader* header = document->GetHeader())
        header->ImportSettings(settings);
    document->SetModified(true);
    settings->EnablePlates();

    // The upper limit of 9999 also fits the 16-bit counts written below.
    int32_t copies = std::clamp<int32_t>(static_cast<int32_t>(GetNumber(kCopies)), 1, 9999);
    memory.copies = copies;
    memory.printToFile = GetCheck(kToFile);
    memory.rangeText = Text(kRangeText);
    PrintDialogResult* result = request_->result;
    // The result gives up its old references and takes its own to the new objects. It needs them
    // because those held by CPrint go when the window is destroyed.
    ReleaseObj(result->settings);
    ReleaseObj(result->printer);
    result->settings = static_cast<PrintDoc*>(RetainObj(settings));
    result->printer = static_cast<CIwPrinter*>(RetainObj(printer_.get()));
    result->pages = std::move(pages);
    result->copies = static_cast<int16_t>(copies);
    result->printToFile = memory.printToFile;
    if (info_.devMode)
        info_.devMode->copies = static_cast<int16_t>(copies);

    Object* header = DocumentHeaderOf(document);
    if (!header)
        throw ExceptionRec(0);
    SetDocumentPrinterName(printers_[static_cast<size_t>(std::max(ComboIndex(kPrinter), 0))].name, header);
    // Skipped when the printer is the one the dialog opened with and the user never chose in the
    // list.
    if (printerChanged_)
        RefreshFontsForDocument(document, true);
    EndModalDialog(GetWindow(), plat::IDOK);
}

// Puts back the one preference that a check box changes immediately. The result is not touched and
// ShowPrintDialog returns false, but a copy count typed before stays in Memory.
void CPrint::Cancel() {
    SetPrefByName("ConvertTextNonPS", convertTextAtOpening_ ? "Yes" : "No");
    EndModalDialog(GetWindow(), plat::IDCANCEL);
}

// Routes a control's event to its handler. A handler that changes settings is followed by
// SelectPreset, directly or through ShowSettings, so that the preset's name gains or loses its
// "+".
void CPrint::Command(uint32_t id, uint32_t note) {
    using namespace printdlg;
    // Controls filled while the dialog opens tell of their changes too.
    if (!opened_)
        return;
    PrintDoc* settings = Settings();
    switch (id) {
    case kPrinter:
        if (note == plat::CBN_SELENDOK || note == plat::CBN_SELCHANGE) {
            PrinterChange(true);
            ShowSettings();
        }
        break;
    case kColorManagement:
        if (note == plat::BN_CLICKED && TheColorRunner()) {
            // The summary shows the colour-management kind; the plates that
            // print follow the colour settings (six-colour plates).
            const MString* before = GetPrefValue("ColorManage");
            // Taken as text before the dialog runs, because the preference object itself may be
            // replaced while it is open.
            const std::string was = before ? before->GetString() : std::string();
            if (TheColorRunner()(GetWindow()) == plat::IDOK) {
                const MString* after = GetPrefValue("ColorManage");
                if ((after ? after->GetString() : std::string()) != was)
                    FillSummary();
                if (settings)
                    settings->EnablePlates();
            }
        }
        break;
    case kProperties:
        if (printer_) {
            printer_->EditDocumentProperties();
            PrinterDevMode* mode = nullptr;
            if (printer_->GetDevMode(&mode) == kFontResultOk)
                info_.devMode = mode;
            // The controls are shown again because the printer's properties may have changed while
            // its own dialog was open.
            ShowSettings();
        }
        break;
    case kSetup:
        if (printer_ && PostScript()) {
            RunPrintSetup(GetWindow(), settings, request_->printArea, &info_.presetSettings);
            // The scales need a call of their own here, as ShowSettings leaves them out.
            ShowScales();
            ShowSettings();
        }
        break;
    case kOtherSetup:
        if (printer_ && !PostScript()) {
            RunOtherPrinterSetup(GetWindow(), settings, request_->printArea);
            ShowSettings();
        }
        break;
    case kAllPages:
    case kCurrentPage:
    case kRangePages:
        Enable(kRangeText, GetCheck(kRangePages) && !request_->printArea);
        SelectPreset();
        break;
    case kRangeText:
        if (note == plat::EN_KILLFOCUS)
            DefaultRange();
        break;
    // An empty or unreadable field counts as one copy in Memory, while the text stays as typed.
    // The flag keeps out the change that ShowSettings makes itself.
    case kCopies:
        if (note == plat::EN_CHANGE && !filling_)
            TheMemory().copies = std::clamp<int32_t>(static_cast<int32_t>(GetNumber(kCopies)), 1, 9999);
        break;
    case kComposite:
    case kSeparations:
        PutTagBool(settings, printtag::kSeparations, PostScript() && GetCheck(kSeparations));
        SelectPreset();
        break;
    case kScaleMode:
        if (note == plat::CBN_SELCHANGE) {
            ScaleModeChanged();
            SelectPreset();
        }
        break;
    case kScale:
    case kScaleX:
    case kScaleY:
        if (note == plat::EN_CHANGE) {
            ScaleTyped(id);
            SelectPreset();
        }
        break;
    case kTile:
    case kTileMode:
        // The check box reports a click and needs no further test. The combo also sends other
        // notifications, which are ignored.
        if (id == kTile || note == plat::CBN_SELCHANGE) {
            TilingChanged();
            SelectPreset();
        }
        break;
    case kOverlap:
        if (note == plat::EN_CHANGE) {
            ReadOverlap();
            SelectPreset();
        }
        break;
    case kSelectionOnly:
        PutTagBool(settings, printtag::kSelectionOnly, GetCheck(kSelectionOnly));
        SelectPreset();
        break;
    case kConvertText:
        SetPrefByName("ConvertTextNonPS", GetCheck(kConvertText) ? "Yes" : "No");
        break;
    case kHelp:
        ShowHelpTopic(kPrintDialogHelpTopic);
        break;
    case kChoosePPD:
        ChoosePPD();
        SelectPreset();
        break;
    case kPreset:
        if (note == plat::CBN_SELENDOK && !filling_) {
            try {
                ApplyPreset();
            } catch (const ExceptionRec& e) {
                // Code 0 means there was nothing to apply, for example because the entry with the
                // "+" was picked again. SelectPreset then restores the selection; other codes go
                // on to PrintDialogProc.
                if (e.code() != 0)
                    throw;
            }
            SelectPreset();
        }
        break;
    case kUsePPD:
        UsePPD();
        SelectPreset();
        break;
    case plat::IDOK: Accept(); break;
    case plat::IDCANCEL: Cancel(); break;
    default: break;
    }
}

intptr_t PrintDialogProc(plat::Event& e) {
    // Null before Attach and after the object is gone, so Command tests it first, and deleting
    // null does nothing.
    auto* dialog = static_cast<CPrint*>(CWnd::FromWindow(e.window));
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            auto* request = reinterpret_cast<Request*>(e.lparam);
            // The smart pointer owns the object until Open has succeeded. From then on the window
            // does, and NcDestroy deletes it.
            auto made = std::make_unique<CPrint>(e.window, request);
            made->Attach();
            try {
                made->Open();
            } catch (const ExceptionRec&) {
                // Destroyed before the dialog ends, so the other windows are enabled again and the
                // property is removed. NcDestroy then finds no object to delete a second time.
                made.reset();
                plat::endDialog(e.window, 0);
                return 1;
            }
            made.release();
            return 1;
        }
        case plat::Ev::Command:
            // The low word of wparam carries the control's id and the high word its notification.
            // When the low word is 0, e.code is used as the id instead.
            if (dialog)
                dialog->Command(plat::loWord(e.wparam) ? plat::loWord(e.wparam) : e.code, plat::hiWord(e.wparam));
            return 1;
        case plat::Ev::User:
            if (e.code == kContextHelpRequest) {
                ShowHelpTopic(kPrintDialogHelpTopic);
                return 1;
            }
            return 0;
        case plat::Ev::Activate:
            if (plat::loWord(e.wparam) != plat::WA_INACTIVE)
                NoteAppWindowActivation(e.window, true);
            return 0;
        case plat::Ev::NcDestroy:
            delete dialog;
            return 0;
        default: return 0;
        }
    } catch (const ExceptionRec& ex) {
        // Code 0 marks a failure that needs no message here, such as one the user has already been
        // warned about.
        if (ex.code() != 0)
            PostError(ex.code(), 0, nullptr);
        return 0;
    }
}

}  // namespace printdialog_detail

using namespace printdialog_detail;

// ---------------------------------------------------------------- presets

void CPresetControls::ShowPPDName() const {
    // Prefers the nickname from the PPD and falls back on the file name of the stored choice,
    // without its folder.
    PrintDoc* settings = Settings();
    PPDParser* ppd = settings ? settings->GetPrinterDescription() : nullptr;
    std::string name = ppd ? ppd->GetNickName() : std::string();
    if (name.empty()) {
        name = TagTextOf(settings, printtag::kDescriptionChoice);
        const size_t slash = name.find_last_of('/');
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
    }
    // A name longer than 40 bytes is cut to 36 and gets three points, so it takes 39.
    if (name.size() > 40)
        name = name.substr(0, 36) + "...";
    d_.SetText(printdlg::kPPDName, name);
}

void CPresetControls::Fill() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(PresetFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        // Names that begin with a point, as well as folders and other entries that are not regular
        // files, stay out of the list.
        if (name.empty() || name[0] == '.' || !entry.is_regular_file(ec))
            continue;
        names.push_back(Lower(name));
    }
    std::sort(names.begin(), names.end());
    // Lower-casing can make two file names equal; sorting brings them together and one entry
    // remains. PresetPath later takes the first file that matches it.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    d_.FillCombo(printdlg::kPreset, names);
}

void CPresetControls::Select() const {
    using namespace printdlg;
    // Tag 15593 names the preset the settings came from. The marked entries are removed from the
    // end of the list backwards, so that a deletion does not shift the indexes still to be
    // visited.
    const std::string name = TagTextOf(Settings(), 15593);
    // Every "+" entry goes; the plain name or "+name" is selected.
    for (intptr_t i = d_.Send(kPreset, plat::CB_GETCOUNT, 0, 0) - 1; i >= 0; --i)
        if (d_.EntryText(kPreset, static_cast<int32_t>(i)).starts_with("+"))
            d_.Send(kPreset, plat::CB_DELETESTRING, static_cast<uintptr_t>(i), 0);
    if (name.empty()) {
        d_.Send(kPreset, plat::CB_SETCURSEL, static_cast<uintptr_t>(-1), 0);
        return;
    }
    // Without a stored copy of the preset there is nothing to compare with, and the settings count
    // as changed. Changed settings from "draft.set" show as "+draft.set".
    const bool changed = !*preset_ || !SamePrintSettings(Settings(), preset_->get());
    const std::string shown = changed ? "+" + name : name;
    const intptr_t count = d_.Send(kPreset, plat::CB_GETCOUNT, 0, 0);
    for (intptr_t i = 0; i < count; ++i)
        if (d_.EntryText(kPreset, static_cast<int32_t>(i)) == shown) {
            d_.Send(kPreset, plat::CB_SETCURSEL, static_cast<uintptr_t>(i), 0);
            return;
        }
    // Reached for a marked name, which Fill never supplies by itself, or for a preset whose file
    // is no longer in the folder. The entry goes to the top and is selected.
    d_.Send(kPreset, plat::CB_INSERTSTRING, 0, reinterpret_cast<intptr_t>(shown.c_str()));
    d_.Send(kPreset, plat::CB_SETCURSEL, 0, 0);
}

void CPresetControls::Apply() {
    using namespace printdlg;
    PrintDoc* settings = Settings();
    std::string name = d_.ComboText(kPreset);
    if (name.empty())
        name = TagTextOf(settings, 15593);
    // A marked entry stands for the current, changed settings and not for a file, so there is
    // nothing to read. Code 0 ends the attempt without a message.
    if (name.starts_with("+"))
        throw ExceptionRec(0);
    const auto listed = [this](const std::string& n) {
            const intptr_t count = d_.Send(kPreset, plat::CB_GETCOUNT, 0, 0);
        for (intptr_t i = 0; i < count; ++i)
            if (d_.EntryText(kPreset, static_cast<int32_t>(i)) == n)
                return true;
        return false;
    };
    if (!listed(name)) {
        // An unknown name falls back on the default preset. If that has no file either, one is
        // written from the current settings and the list is filled again to pick it up; if it
        // still does not appear, the attempt ends with code 0.
        name = DefaultPresetName();
        if (!listed(name)) {
            std::error_code ec;
            std::filesystem::create_directories(PresetFolder(), ec);
            settings->WriteSettings((PresetFolder() / name).string());
            Fill();
            if (!listed(name))
                throw ExceptionRec(0);
        }
    }
    ReadPreset(PresetPath(name).string(), name);
}

bool CPresetControls::ReadPreset(const std::string& path, const std::string& name) {
    PrintDoc* settings = Settings();
    // The preset is read whole into a copy first: a broken file, or one
    // naming a PPD that cannot be read, leaves the settings as they were.
    OPtr<PrintDoc> trial = CopyOf(settings);
    PutTagString(trial.get(), printtag::kDescriptionChoice, "");
    if (!trial->ReadSettings(path)) {
        PostError(err::kBadData, 0, nullptr);
        return false;
    }
    OPtr<PPDParser> ppd;
    const std::string ppdPath = TagTextOf(trial.get(), printtag::kDescriptionChoice);
    if (!ppdPath.empty()) {
        // Looks for the PPD at the stored path, then under the same file name in the folder from
        // tag 15681, and last in the application's folder 4. The first one that loads is taken.
        std::vector<std::string> tries{ppdPath};
        const std::string name2 = std::filesystem::path(ppdPath).filename().string();
        const std::string folder = TagTextOf(trial.get(), 15681);
        if (!folder.empty())
            tries.push_back((std::filesystem::path(folder) / name2).string());
        tries.push_back((GetAppFolderPath(4) / name2).string());
        for (const std::string& t : tries)
            if ((ppd = LoadPPD(t)))
                break;
        if (!ppd) {
            ShowWarning(kBadPPDWarning, 0);
            return false;
        }
    }
    // The real settings change from here on, after the file and its PPD have proved readable. The
    // old description goes first, so that a preset without a PPD does not keep the previous one.
    PutTagObject(settings, printtag::kDescription, nullptr);
    PutTagBool(settings, printtag::kUseDescription, false);
    settings->ReadSettings(path);
    PutTagString(settings, 15593, name);
    if (ppd) {
        // Taken from the trial copy and written after the binding, so the preset's own choice
        // stands whatever the binding does to the tag.
        const bool use = GetTagBool(trial.get(), printtag::kUseDescription);
        settings->BindPrinterDescription(ppd.get());
        PutTagBool(settings, printtag::kUseDescription, use);
    }
    *preset_ = CopyOf(settings);
    settings->EnablePlates();
    reshow_();
    return true;
}

// Returns true after a preset has been read, and false when none was chosen or ReadPreset refused
// it, in which case ReadPreset has told the user.
bool CPresetControls::LoadFromFile() {
    std::string chosen;
    if (const auto choose = TheMemory().choosePreset) {
        chosen = choose(PresetFolder().string());
    } else {
        // The filter list's last character separates its entries.
        std::string filter = LoadLanguageListString(kPrintDialogTexts, 18);
        if (!filter.empty()) {
            // With "|" as the last character, "Presets|*.set|" becomes pieces that each end in a
            // zero byte. The further zero added to spec.filter closes the list.
            const char separator = filter.back();
            std::replace(filter.begin(), filter.end(), separator, '\0');
        }
        plat::FileDialogSpec spec;
        spec.owner = d_.GetWindow();
        spec.title = LoadLanguageListString(kPrintDialogTexts, 15);
        spec.filter = filter + std::string(1, '\0');
        spec.initialDir = PresetFolder().string();
        spec.flags = plat::OFN_FILEMUSTEXIST | plat::OFN_PATHMUSTEXIST;
        if (plat::openFileDialog(spec))
            chosen = spec.file;
    }
    if (chosen.empty())
        return false;
    PrintDoc* settings = Settings();
    // The current PPD's folder is where a preset naming a PPD by its file
    // name finds it (tag 15681); the path itself stays whole, so that a
    // refused file leaves the settings as they were.
    const std::filesystem::path ppd = TagTextOf(settings, printtag::kDescriptionChoice);
    if (ppd.has_parent_path())
        PutTagString(settings, 15681, ppd.parent_path().string());
    if (!ReadPreset(chosen, Lower(std::filesystem::path(chosen).filename().string())))
        return false;
    // Filling the list drops the selection, so Select has to follow.
    Fill();
    Select();
    return true;
}

// Loads and binds a PPD and records its path. On failure the settings stay as they were, and quiet
// suppresses the warning. Whether the PPD is used is a separate tag that the callers look after.
bool CPresetControls::AttachPPD(const std::string& path, bool quiet) {
    OPtr<PPDParser> ppd = LoadPPD(path);
    if (!ppd) {
        if (!quiet)
            ShowWarning(kBadPPDWarning, 0);
        return false;
    }
    PrintDoc* settings = Settings();
    const std::string screen = TagTextOf(settings, printtag::kScreenChoice);
    // A PPD picked by the user brings its default screen. When one is attached quietly, the stored
    // screen survives if the PPD still offers it.
    if (!quiet || screen.empty() || !ppd->FindScreen(screen))
        PutTagString(settings, printtag::kScreenChoice, ppd->GetDefaultScreenName());
    PutTagString(settings, printtag::kDescriptionChoice, path);
    settings->BindPrinterDescription(ppd.get());
    return true;
}

void CPresetControls::ChoosePPD() {
    PrintDoc* settings = Settings();
    std::string folder = TagTextOf(settings, printtag::kDescriptionChoice);
    folder = folder.empty() ? std::string() : std::filesystem::path(folder).parent_path().string();
    std::error_code ec;
    // Starts in the folder of the current PPD while that folder exists, otherwise in the
    // application's folder 4.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        folder = GetAppFolderPath(4).string();
    std::string chosen;
    if (const auto choose = TheMemory().choosePPD) {
        chosen = choose(folder);
    } else {
        plat::FileDialogSpec spec;
        spec.owner = d_.GetWindow();
        spec.title = LoadLanguageListString(kPrintDialogTexts, 12);
        // The length is given because the text contains zero bytes, at the first of which a plain
        // conversion would stop: 10 bytes for the label, 6 for the pattern and 1 to end the list.
        spec.filter = std::string("PPD Files\0*.ppd\0\0", 17);
        spec.initialDir = folder;
        spec.flags = plat::OFN_FILEMUSTEXIST | plat::OFN_PATHMUSTEXIST;
        if (plat::openFileDialog(spec))
            chosen = spec.file;
    }
    if (chosen.empty())
        return;
    // The PPD comes into use at once when it loads; a file that cannot be read leaves the tag
    // alone.
    if (AttachPPD(chosen, false))
        PutTagBool(settings, printtag::kUseDescription, true);
    reshow_();
}

void CPresetControls::UsePPD() {
    PrintDoc* settings = Settings();
    const bool on = d_.GetCheck(printdlg::kUsePPD);
    PutTagBool(settings, printtag::kUseDescription, on);
    // Switching a PPD on without having one asks for a file first. If none results, both the tag
    // and the check box go back to off.
    if (on && !GetTagObject(settings, printtag::kDescription)) {
        ChoosePPD();
        if (!GetTagObject(settings, printtag::kDescription)) {
            PutTagBool(settings, printtag::kUseDescription, false);
            d_.SetCheck(0, printdlg::kUsePPD);
        }
    }
    reshow_();
}

// Runs the dialog and returns true when it was accepted and the result holds settings. The
// references in the result then belong to the caller.
bool ShowPrintDialog(DocMan* document, bool selectionOnly, bool printArea, PrintDialogResult* result) {
    if (!document || !result)
        return false;
    // Without a queue, or when the document's printer is not one of them,
    // the user is told before any dialog opens.
    {
        const std::vector<plat::PrinterInfo> queues = plat::printers();
        std::string name;
        // The printer is looked up in the header of the main document manager, the same one that
        // is handed to the dialog.
        Object* header = DocumentHeaderOf(document->GetMainDocMan());
        const bool found = header && GetDocumentPrinter(&name, header) &&
                           std::any_of(queues.begin(), queues.end(), [&](const plat::PrinterInfo& q) {
                               return Upper(q.name) == Upper(name);
                           });
        if (queues.empty() || !found) {
            ShowWarning(kNoPrinterWarning, 0);
            return false;
        }
    }
    // Passed by address to a modal call, so this local outlives the dialog that uses it.
    printdialog_detail::Request request{document->GetMainDocMan(), selectionOnly, printArea, result};
    const intptr_t answer = RunResourceDialog(kPrintDialogTemplate, plat::activeWindow(),
                                              reinterpret_cast<intptr_t>(&request), printdialog_detail::PrintDialogProc);
    return answer == plat::IDOK && result->settings;
}

void SetPrintColorDialogRunner(PrintColorDialogRunner run) { printdialog_detail::TheColorRunner() = run; }

void InstallPrintDialog() {
    // The table is read, changed in one entry and written back, which preserves the other entries.
    PrintJobUi ui = GetPrintJobUi();
    ui.printDialog = &ShowPrintDialog;
    SetPrintJobUi(ui);
    InstallSetupPreview();
}

// Passing null brings the file dialog back.
void SetPresetChooserForTesting(std::string (*choose)(const std::string& folder)) {
    printdialog_detail::TheMemory().choosePreset = choose;
}

// Resets what the user's choices left behind. The two file choosers in the same state are kept.
void ResetPrintDialogMemoryForTesting() {
    printdialog_detail::Memory& memory = printdialog_detail::TheMemory();
    memory.printToFile = false;
    memory.copies = -1;
    memory.rangeText.clear();
}

std::string RememberedPrintRange() {
    return printdialog_detail::TheMemory().rangeText;
}

void SetPPDChooserForTesting(std::string (*choose)(const std::string& folder)) {
    printdialog_detail::TheMemory().choosePPD = choose;
}

// Reads the folder afresh and does not depend on an open dialog. Unlike the dialog's own list it
// does not test for regular files or merge equal names.
std::vector<std::string> ListPrintPresets() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(printdialog_detail::PresetFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.')
            names.push_back(Lower(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace printdialog_detail {

// The item is the position in the string list, and the same numbers identify the groups of the
// summary.
std::string SummaryText(int32_t item) {
    return LoadLanguageListString(kPrintSummaryTexts, item);
}

// SummaryNumber(5, 45.0, 4) gives the label of item 5 followed by "45.0000".
std::string SummaryNumber(int32_t item, double value, int decimals) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    (void)ec;
    return SummaryText(item) + " " + std::string(buffer, end);
}

}  // namespace printdialog_detail

// Turns the settings into groups of text lines without changing them. FillSummary recognises a
// group by its item number when it rebuilds the tree, so that number has to differ between groups
// and stay the same from one call to the next.
std::vector<PrintSummaryEntry> BuildPrintSummary(PrintDoc* settings, bool postScript) {
    using printdialog_detail::SummaryNumber;
    using printdialog_detail::SummaryText;
    std::vector<PrintSummaryEntry> entries;
    if (!settings)
        return entries;
    // A printer without PostScript gets this one entry, since the tags below would say nothing
    // about it.
    if (!postScript) {
        entries.push_back({33, SummaryText(33), {}});
        return entries;
    }
    const auto on = [&](TagId id) { return GetTagBool(settings, id); };
    entries.push_back({32, SummaryText(32) + " " + TagTextOf(settings, 15569), {}});
    // Left null while the use of a PPD is off, even if one is bound, which leaves out the lines
    // for the screen and the paper.
    PPDParser* ppd = GetTagBool(settings, printtag::kUseDescription) ? settings->GetPrinterDescription() : nullptr;

    PrintSummaryEntry separations{1, SummaryText(1), {}};
    if (ppd) {
        const std::string chosen = TagTextOf(settings, printtag::kScreenChoice);
        // Starts as the stored name, so a screen the PPD does not list still shows. A listed one
        // shows its display name, or its own name when that is empty.
        std::string shown = chosen;
        for (const PPDScreen& screen : ppd->Screens())
            if (screen.name == chosen)
                shown = screen.displayName.empty() ? screen.name : screen.displayName;
        separations.lines.push_back(SummaryText(2) + " " + shown);
    }
    separations.lines.push_back(SummaryText(4) + " " + TagTextOf(settings, printtag::kTransferName));
    if (const Fixed angle = GetTagFixed(settings, printtag::kEmitter400); angle > 0)
        separations.lines.push_back(SummaryNumber(5, FixedToDouble(angle), 4));
    entries.push_back(std::move(separations));

    PrintSummaryEntry imaging{6, SummaryText(6), {}};
    const auto add = [&](int32_t item) { imaging.lines.push_back(SummaryText(item)); };
    if (on(15394))
        add(7);
    if (on(15434))
        add(8);
    if (on(15226))
        add(9);
    if (on(15202))
        add(10);
    // These two choices produce a line either way, while most of the tags around them add one just
    // when they are on.
    add(on(15242) ? 12 : 11);
    add(on(15298) ? 14 : 13);
    if (on(15362))
        add(17);
    if (on(15402))
        add(18);
    if (on(15210))
        add(on(15706) ? 21 : 20);
    else if (on(15274))
        add(19);
    if (on(15578))
        add(22);
    // Reversed compared with its neighbours: the line appears when the tag is off.
    if (!on(15498))
        add(23);
    // A value of 0 adds no line, here and for the next tag.
    if (const int32_t count = GetTagInt(settings, 15219); count != 0)
        imaging.lines.push_back(SummaryText(24) + " " + std::to_string(count));
    if (const int32_t flatness = GetTagInt(settings, 15259); flatness != 0)
        imaging.lines.push_back(SummaryText(25) + " " + std::to_string(flatness));
    if (IsDoubleByteMode() && on(15650))
        add(38);
    entries.push_back(std::move(imaging));

    PrintSummaryEntry paper{26, SummaryText(26), {}};
    const std::string paperName = TagTextOf(settings, printtag::kPaperName);
    if (ppd) {
        std::string shown = paperName;
        for (const PPDPaper& p : ppd->Papers())
            if (p.name == paperName)
                shown = p.displayName.empty() ? p.name : p.displayName;
        paper.lines.push_back(SummaryText(27) + " " + shown);
    }
    // A custom paper is recognised by its name, which is compared with an entry from the
    // language's string list and not with a number.
    const bool custom = paperName == LoadLanguageListString(20770, 23);
    if (!custom) {
        if (!on(15586))
            paper.lines.push_back(SummaryText(on(15290) ? 29 : 28));
    } else if (on(15658)) {
        paper.lines.push_back(SummaryText(31));
    }
    if (on(15586))
        paper.lines.push_back(SummaryText(30));
    entries.push_back(std::move(paper));

    // The colour-management kind by its name (string list 30206, kinds 0..4).
    const int32_t kind = GetPrefValue("ColorManage") ? GetPrefInteger("ColorManage") : 0;
    // List entries count from 1, so kind 2 takes entry 3. A kind outside the list leaves the name
    // empty, and the label appears alone.
    const std::string kindName = kind >= 0 && kind <= 4 ? LoadLanguageListString(30206, kind + 1) : std::string();
    entries.push_back({34, SummaryText(34) + " " + kindName, {}});
    return entries;
}

}  // namespace iw
