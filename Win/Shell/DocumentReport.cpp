/*
 * Makes a text report on the current document and lets the user view, save or print it.
 * RunDocumentReportCommand asks for the options first, and only OK leads on to
 * WriteDocumentReport, which builds the text and opens the viewer. The option table and the viewed
 * text live in one state per runtime, because the dialog procedures receive nothing but the event.
 * Options are kept as one preference for each used item. Saving writes the text as it was built,
 * while printing turns the viewer's text into a PostScript job and sends it raw to the queue.
 */
#include "Win/Shell/DocumentReport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>
#include <new>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/BusyThread.h"
#include "Win/Framework/CommonDialogs.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "Win/Shell/FileDialogs.h"
#include "Win/View/ViewCommands.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/print.h"
#include "platform/window.h"

namespace iw {

namespace docreport_detail {

constexpr std::string_view kOptionsPosition = "DocReportDlg";
constexpr std::string_view kViewerPosition = "DocViewerDlg";
constexpr std::string_view kSaveDialogName = "ReportDoc";

// loaded tells whether table has been read from the preferences; ReportOptionTable does that on
// first use.
struct ReportState : RuntimeState {
    ReportOptions table{};
    bool loaded = false;
    std::string viewed;  // the viewer's text while it is open
};

ReportState& State() {
    return Runtime::Get().State<ReportState>();
}

// Group 2, item 3 gives "ReportOpt23". Each number is a single character, so both must stay below
// 10; changing the scheme would lose the settings already saved.
std::string Key(int32_t group, int32_t item) {
    std::string key = "ReportOpt";
    key += char('0' + group);
    key += char('0' + item);
    return key;
}

// A group's boxes have consecutive ids starting at its base. BoxOf turns an id back into group and
// item and relies on the same layout.
uint32_t Box(int32_t group, int32_t item) {
    return kReportBoxBase[group] + uint32_t(item);
}

// The boxes of the group shown and enabled, the others' hidden and
// disabled.
void ShowGroup(plat::WindowId dialog, int32_t shown) {
    // Goes over every possible switch, not just the used ones, and skips ids for which the dialog
    // has no control.
    for (int32_t g = 0; g < kReportSections; ++g)
        for (int32_t i = 0; i < kReportSwitches; ++i)
            if (plat::WindowId box = plat::dlgItem(dialog, Box(g, i))) {
                plat::show(box, g == shown ? plat::SW_SHOW : plat::SW_HIDE);
                plat::enable(box, g == shown);
            }
}

// The group and item of a box id; false for other ids.
bool BoxOf(uint32_t id, int32_t* group, int32_t* item) {
    for (int32_t g = 0; g < kReportSections; ++g)
        if (id >= kReportBoxBase[g] && id < kReportBoxBase[g] + kReportSwitches) {
            *group = g;
            *item = int32_t(id - kReportBoxBase[g]);
            return true;
        }
    return false;
}

// Works on the shared option table. The boxes hold the user's choices while the dialog is open,
// and the table takes them only on OK. Whatever is not handled here, Cancel included, goes to
// OptionDialogRest.
intptr_t DocReportDlg(plat::Event& e) {
    ReportOptions& table = ReportOptionTable();
    switch (e.kind) {
        case plat::Ev::InitDialog:
            OpenOptionDialog(e.window, kOptionsPosition);
            // Reads the preferences again even if the table was loaded before, so the boxes start
            // from the saved settings.
            LoadReportOptions(&table);
            plat::checkRadioButton(e.window, kReportFirstTab, kReportFirstTab + kReportSections - 1, kReportFirstTab);
            // Sets the boxes of all groups at once. Changing the tab later only shows and hides
            // them, so ticks in a hidden group are kept.
            for (int32_t g = 0; g < kReportSections; ++g)
                for (int32_t i = 0; i < kReportSwitches; ++i)
                    CheckDlgItem(e.window, Box(g, i), table[size_t(g)][size_t(i)] != 0);
            // Group 0 belongs to the first tab, which was checked just above; the two must agree.
            ShowGroup(e.window, 0);
            plat::invalidate(e.window, static_cast<const plat::Rect*>(nullptr), true);
            return 1;
        case plat::Ev::Command: {
            if (e.code == plat::IDOK) {
                // Hidden groups are read too. A switch at or beyond its group's used count is
                // stored as 0, whatever its box says.
                for (int32_t g = 0; g < kReportSections; ++g)
                    for (int32_t i = 0; i < kReportSwitches; ++i)
                        table[size_t(g)][size_t(i)] =
                            i < kReportItemsUsed[g] && IsDlgItemChecked(e.window, Box(g, i)) ? 1 : 0;
                SaveReportOptions(table);
                CommitOptionDialog(e.window);
                return 1;
            }
            // The tabs' ids are consecutive, so the distance from the first one is the group
            // number.
            if (e.code >= kReportFirstTab && e.code < kReportFirstTab + kReportSections) {
                ShowGroup(e.window, int32_t(e.code - kReportFirstTab));
                plat::setFocus(plat::dlgItem(e.window, e.code));
                return 1;
            }
            int32_t group = 0, item = 0;
            // Only a click is handled; other notifications from a box fall through to
            // OptionDialogRest.
            if (BoxOf(e.code, &group, &item) && plat::hiWord(e.wparam) == plat::BN_CLICKED) {
                // With Control the clicked box's state goes to the group's
                // first eight boxes.
                if (plat::keyState(plat::VK_CONTROL) < 0 || plat::keyState(plat::VK_CONTROL, true) < 0) {
                    const bool on = IsDlgItemChecked(e.window, e.code);
                    for (int32_t i = 0; i < 8; ++i)
                        if (plat::dlgItem(e.window, Box(group, i)))
                            CheckDlgItem(e.window, Box(group, i), on);
                }
                return 1;
            }
            return OptionDialogRest(e, kOptionsPosition);
        }
        default:
            return OptionDialogRest(e, kOptionsPosition);
    }
}

// Line ends for the edit control.
std::string WithCrLf(const std::string& text) {
    // Adds a CR only before an LF that has none: "a\nb\r\nc" becomes "a\r\nb\r\nc", without
    // doubling the second line end. A CR on its own stays as it is.
    std::string out;
    // Room for about one added CR in 16 characters; more of them only cost a reallocation.
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

void SaveViewed(plat::WindowId dialog) {
    std::string name;
    // The text saved is State().viewed and not the content of the edit control, so the file keeps
    // the line ends of the report and not those added by WithCrLf.
    OPtr<IWFile> file = RunNamedSaveDialog(kSaveDialogName, kReportFilterStrings, kReportSaveTitle, "", &name);
    if (!file)
        return;
    try {
        SaveReportText(State().viewed, file.get());
    } catch (const ExceptionRec& error) {
        // The viewer stays open; the failure is shown, and no partial file
        // is left.
        PostError(error.code(), error.context(), nullptr);
    } catch (const std::bad_alloc&) {
        // A shortage of memory is reported like the other errors, so that it does not escape from
        // the dialog procedure.
        PostError(err::kMemory, 0, nullptr);
    }
    (void)dialog;
}

// The text's lines (CR LF, LF or CR ends), each at most the line limit.
std::vector<std::string> ReportLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF is one line end, so its LF is skipped; otherwise each such line would be
            // followed by a blank one.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            // A longer line is cut and its rest dropped, not wrapped. Blank lines are kept:
            // "a\n\nb" gives three lines.
            lines.push_back(line.substr(0, kReportLineMax));
            line.clear();
        } else if (c != '\0') {
            line += c;
        }
    }
    // Keeps a last line without a line end. Text that does end in one gets no extra blank line.
    if (!line.empty())
        lines.push_back(line.substr(0, kReportLineMax));
    return lines;
}

// A PostScript string of the line: parentheses and backslashes escaped,
// bytes outside the printable range as octal.
std::string PSString(const std::string& line) {
    // "a(b" becomes "(a\(b)", and the byte 233 becomes \351.
    std::string out = "(";
    // The unsigned type matters: as a negative char, a byte above 127 would not come out as three
    // octal digits.
    for (unsigned char c : line) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 32 || c > 126) {
            // Exactly the backslash, three digits and the closing null; the largest byte, 255,
            // gives \377.
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += char(c);
        }
    }
    return out + ")";
}

// Always writes two decimals, 12.5 as "12.50". std::to_chars ignores the locale, so the separator
// is the point that PostScript needs, never a comma. A value too long for the buffer becomes "0".
std::string Number(double v) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

intptr_t DocViewerDlg(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog:
            OpenOptionDialog(e.window, kViewerPosition);
            plat::setDlgItemText(e.window, kReportTextItem, WithCrLf(State().viewed));
            // The text opens at its top, nothing selected.
            plat::setFocus(plat::dlgItem(e.window, kReportTextItem));
            SelectDlgItemText(e.window, kReportTextItem, 0, 0);
            // The focus was set by hand above; 0 tells the dialog not to move it to its default
            // control, by the usual rule for this message.
            return 0;
        case plat::Ev::Command:
            if (e.code == kReportSaveItem) {
                SaveViewed(e.window);
                return 1;
            }
            if (e.code == kReportPrintItem) {
                // Prints what the edit control holds, with its CR LF line ends, which ReportLines
                // accepts. A cancelled print dialog also returns true, so the warning appears only
                // when the job failed.
                if (!PrintReport(plat::dlgItemText(e.window, kReportTextItem)))
                    ShowWarning(kReportPrintFailedWarning, 0);
                return 1;
            }
            return OptionDialogRest(e, kViewerPosition);
        default:
            return OptionDialogRest(e, kViewerPosition);
    }
}

// The table the writer reads while it writes this report.
class OptionsForReport {
public:
    // Only the table's address is handed over, so the table must outlive this object. The
    // destructor sets null and not the previous pointer, so two of these must not be nested.
    explicit OptionsForReport(const ReportOptions& table) { SetReportOptionsForTesting(&table); }
    ~OptionsForReport() { SetReportOptionsForTesting(nullptr); }
    // A copy would reset the pointer when destroyed, while the first object still needs it.
    OptionsForReport(const OptionsForReport&) = delete;
    OptionsForReport& operator=(const OptionsForReport&) = delete;
};

intptr_t RunDocumentReportCommand() {
    // The document is tested first, so without one the options dialog does not open at all.
    if (!GetCurrentDocMan() || !RunReportOptions())
        return 0;
    return WriteDocumentReport() ? 1 : 0;
}

}  // namespace docreport_detail

ReportOptions& ReportOptionTable() {
    docreport_detail::ReportState& st = docreport_detail::State();
    if (!st.loaded) {
        LoadReportOptions(&st.table);
        // Set only after the load has returned, so a load that throws is tried again at the next
        // call.
        st.loaded = true;
    }
    return st.table;
}

void LoadReportOptions(ReportOptions* table) {
    using namespace docreport_detail;
    *table = ReportOptions{};
    // Stops at each group's used count; the entries beyond it stay 0 from the reset above.
    for (int32_t g = 0; g < kReportSections; ++g)
        for (int32_t i = 0; i < kReportItemsUsed[g]; ++i)
            (*table)[size_t(g)][size_t(i)] = ReadPrefYes(Key(g, i), true) ? 1 : 0;
}

void SaveReportOptions(const ReportOptions& table) {
    using namespace docreport_detail;
    // Covers the same items and keys as LoadReportOptions, so what is written here is what the
    // next load reads.
    for (int32_t g = 0; g < kReportSections; ++g)
        for (int32_t i = 0; i < kReportItemsUsed[g]; ++i)
            WritePrefYes(Key(g, i), table[size_t(g)][size_t(i)] != 0);
}

// A group's flag is 1 when at least one of its items is on, so a group with all items off gives 0.
// out may be null; flags must have room for every section.
void GetReportOptions(int16_t flags[kReportSections], ReportOptions* out) {
    const ReportOptions& table = ReportOptionTable();
    if (out)
        *out = table;
    for (int32_t g = 0; g < kReportSections; ++g)
        flags[g] = int16_t(std::any_of(table[size_t(g)].begin(), table[size_t(g)].end(),
                                       [](int16_t v) { return v != 0; }));
}

// By the time this returns true, DocReportDlg has already put the choices into the shared table
// and the preferences.
bool RunReportOptions() {
    return RunOptionDialog(kReportOptionsDialog, 0, docreport_detail::DocReportDlg) == kOptionDialogOK;
}

// Returns an empty text when there is no document or when writing fails with an ExceptionRec; the
// failure is posted first.
std::string CurrentDocumentReport() {
    DocMan* doc = GetCurrentDocMan();
    if (!doc)
        return {};
    ReportOptions table{};
    int16_t flags[kReportSections] = {};
    GetReportOptions(flags, &table);
    // Declared after table and so destroyed before it, which means that the writer never holds a
    // pointer to a table that is gone. The table is a copy of the shared one.
    docreport_detail::OptionsForReport scope(table);
    try {
        return ScitexReportBytes(doc, nullptr, nullptr);
    } catch (const ExceptionRec& error) {
        PostError(error.code(), error.context(), nullptr);
    }
    return {};
}

bool WriteDocumentReport() {
    if (!GetCurrentDocMan())
        return false;
    // Has to be filled before the dialog opens and stay so until it closes, since both the edit
    // control and the Save button read it. It is emptied afterwards to free the text.
    docreport_detail::State().viewed = CurrentDocumentReport();
    const plat::WindowId owner = plat::activeWindow() ? plat::activeWindow() : OptionDialogOwner();
    RunResourceDialog(kReportViewerDialog, owner, 0, GuardOptionProc(docreport_detail::DocViewerDlg));
    docreport_detail::State().viewed.clear();
    return true;
}

// WriteFileSafely supplies the temporary file that the text goes to, so the target is not written
// directly here. The bytes are stored unchanged, with no conversion of line ends.
void SaveReportText(const std::string& text, MFile* file) {
    WriteFileSafely(file, [&](MFile* temporary) {
        OPtr<MFileStream> stream(NewFileStream(temporary));
        stream->Open(kStreamWrite);
        stream->WriteBytes(int32_t(text.size()), text.data());
        stream->Close();
    });
}

std::string ReportPostScript(const std::string& text, const ReportPaper& paper) {
    using namespace docreport_detail;
    const std::vector<std::string> lines = ReportLines(text);
    // One line less than fits, to make up for the free line at the top of the page. On a height of
    // 750 points with lines of 10 this gives 74. At least one line is kept, so very small paper
    // still moves forward.
    const int32_t perPage = std::max(1, int32_t((paper.top - paper.bottom) / kReportLinePt) - 1);
    std::string body;
    int32_t pages = 0, row = 0;
    // Each page sets its own font and so does not depend on the page before, as the structuring
    // conventions ask of a page.
    auto startPage = [&] {
        ++pages;
        body += "%%Page: " + std::to_string(pages) + " " + std::to_string(pages) + "\n";
        body += "/Courier findfont " + Number(kReportFontPt) + " scalefont setfont\n";
        row = 1;
    };
    // Started before the loop, so an empty report still makes one blank page and the page count is
    // never 0.
    startPage();
    for (size_t i = 0; i < lines.size(); ++i) {
        // With 74 lines to a page, the 75th line finds row at 75 and opens the next page.
        if (row > perPage) {
            body += "showpage\n";
            startPage();
        }
        // PostScript measures upwards from the bottom, so the height falls as row grows. Row 1
        // already lies a full line below the top, which is the line that perPage gives up.
        body += Number(paper.left) + " " + Number(paper.top - kReportLinePt * row - kReportAscentPt) + " moveto " +
                PSString(lines[i]) + " show\n";
        ++row;
    }
    body += "showpage\n";
    // Put together last because the header needs the page count, which is known only once the body
    // is complete.
    std::string job = "%!PS-Adobe-3.0\n%%Title: Corvane Inkwright 10.0\n%%Pages: " + std::to_string(pages) +
                      "\n%%EndComments\n";
    return job + body + "%%EOF\n";
}

bool PrintReport(const std::string& text) {
    PrintDialog dialog;
    dialog.Init("PrintDlg", LoadListString(22214, kReportPrintTitle));
    dialog.GetSpec().owner = plat::activeWindow();
    if (!dialog.Run())
        return true;  // cancelled (the dialog offers no queue to fail on)
    const std::string queue = dialog.GetSpec().printer;
    ReportPaper paper;
    const plat::PrinterDescription description = plat::printerDescription(queue);
    // Looks for the queue's default paper and accepts it only with a positive height. Without a
    // match, paper keeps the values that ReportPaper starts with.
    for (const plat::PaperSize& size : description.papers)
        if (size.name == description.defaultPaper && size.top > size.bottom) {
            paper = ReportPaper{size.left, size.bottom, size.right, size.top};
            break;
        }
    const std::string job = ReportPostScript(text, paper);
    // The destructor switches the indicator off on each of the returns below, including the failed
    // ones.
    struct Busy {
        Busy() { SetBusyIndicator(true); }
        ~Busy() { SetBusyIndicator(false); }
    } busy;
    // The job goes to the queue as it is, as every PostScript job of the
    // program does.
    plat::RawJob raw;
    if (!raw.start(queue, "Corvane Inkwright 10.0", ""))
        return false;
    // Every copy is the whole job written once more into the same raw job. A copy count of 0 still
    // prints one.
    for (uint16_t copy = 0; copy < std::max<uint16_t>(1, dialog.GetSpec().copies); ++copy)
        if (!raw.write(job.data(), job.size())) {
            // Cancels the job, so that the part already written is not finished as a print.
            raw.cancel();
            return false;
        }
    return raw.finish();
}

void InstallDocumentReport() {
    // Reads the present hooks and changes one member, so the other document dialogs stay
    // installed.
    DocumentDialogHooks hooks = GetDocumentDialogHooks();
    hooks.documentReport = &docreport_detail::RunDocumentReportCommand;
    SetDocumentDialogHooks(hooks);
}

}  // namespace iw
