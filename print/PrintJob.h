#pragma once
// The print job: the one place where a document's printing is started,
// driven and ended. RunPrintJob takes the job's settings from the caller or
// from the print dialog, opens the job on the chosen printer, writes the
// PostScript in a fixed order and closes or cancels the job:
//
//   header comments, section file "PSDN1", fonts, "PSDN2", "PSHDR",
//   resource 225 and the paper set-up, prolog and set-up, then for every
//   copy, selected page, plate and tile a printer page, the trailer,
//   section file "PSEND".
//
// Each printer page is its page begin, resource 225, the page set-up, the
// body, the page end, "1 dict begin\n", resource 237 and "end\n", so that
// whatever the printer adds at the end of a page stands inside that
// dictionary. Section files are the application folder's <name>_NT.PS,
// copied unchanged in pieces of 260 bytes; a missing one writes nothing.
//
// A printer that takes no PostScript gets the same printer pages drawn
// into pixels and sent as PWG raster (print/PrintJobRaster.h), each copy
// drawn again.
//
// One job at a time: the job's printer, device context, settings and abort
// and cancel flags are process-wide while it runs (GetPrintDC,
// CheckPrintAbort).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat {
class DC;
}

namespace iw {

class CIwPrinter;
class DocMan;
class MStream;
class PrintDoc;

// Pages counted from 1; copies of the whole sequence.
struct PrintPageRange {
    int16_t first = 1;
    int16_t last = 1;
    int16_t copies = 1;
};

struct PrintJobRequest {
    // The document printed: its main document (a symbol or master-page
    // window prints the document that owns it).
    DocMan* document = nullptr;
    // The print dialog's first state of "selection only".
    uint8_t selectionOnly = 0;
    // The job's settings (retained for the job); with a page range too, no
    // dialog is shown.
    PrintDoc* settings = nullptr;
    std::optional<PrintPageRange> range;
    // Where the job's PostScript goes instead of a printer: the program's
    // tests and the job writer that hands a job on as text. The job then
    // runs as on a PostScript printer and starts no printer job.
    MStream* output = nullptr;
};

// What the print dialog hands back: the settings (retained), the printer
// (retained), one byte per page of the document (1: print it), the copies
// and whether the job goes to a file.
struct PrintDialogResult {
    PrintDoc* settings = nullptr;
    CIwPrinter* printer = nullptr;
    std::vector<uint8_t> pages;
    int16_t copies = 1;
    bool printToFile = false;
};

// The user interface a job reaches (installed at start-up by the
// application shell; tests install their own). Any missing entry acts as
// described beside it.
struct PrintJobUi {
    // The print dialog over the document (selection only, print-area
    // mode): true with the result filled in, false when cancelled. Missing
    // (the dialog is not part of the program yet): the document's printer
    // (else the default queue), fresh settings for the document, every
    // page, one copy.
    bool (*printDialog)(DocMan* document, bool selectionOnly, bool printArea, PrintDialogResult* result) = nullptr;
    // The save dialog of the print-to-file path: key "PrintToFile", the
    // title, the default name; true with the chosen path. Missing: false.
    bool (*askSavePath)(const std::string& key, const std::string& title, const std::string& defaultName,
                        std::string* path) = nullptr;
    // The question whether to print pages that do not fit (item 3 of the
    // question list). Missing: no.
    bool (*askPrintAnyway)() = nullptr;
    // An error of the job shown to the user (texts of list 20400).
    void (*showError)(const std::string& text) = nullptr;
    // The status bar's text while a job runs (empty: cleared).
    void (*statusText)(const std::string& text) = nullptr;
    // The target printer dialog (template 20772) over the document; true
    // when a printer was chosen and stored as the document's printer.
    bool (*chooseTargetPrinter)(DocMan* document) = nullptr;
    // The menu refresh after a job.
    void (*refreshMenus)() = nullptr;
};
void SetPrintJobUi(const PrintJobUi& ui);
const PrintJobUi& GetPrintJobUi();

// The string list of the job's texts: 8 the cancel message of the status
// bar, 11 the title of the print-to-file dialog, 32 a printer that cannot
// start the job, 33 a printer that takes no PostScript, 34 no printer
// (12 and 13 are the print dialog's print-area texts).
inline constexpr int32_t kPrintJobStrings = 20400;
// The warning of a cancelled job.
inline constexpr int32_t kPrintCancelledWarning = 1016;

// True when the job was printed and ended normally; false when nothing was
// printed (a dialog cancelled, no printer, no device context, pages that
// do not fit refused, a printer that cannot start the job, a job the user
// cancelled). An error of the job other than the user's cancel passes on
// after the job was cancelled on the printer.
bool RunPrintJob(const PrintJobRequest& request);

// The abort check of the printer stream and the page loop (its arguments
// are not used): true to go on. The user's Escape or a cancel asked for
// sets the job's abort and cancel flags; a PostScript job always answers
// true (its loop looks at the flag between tiles).
bool CheckPrintAbort(plat::DC* dc, int32_t code);
// Whether the running job was cancelled or must stop writing.
bool PrintJobAborted();
// The device context of the running job; null when idle.
plat::DC* GetPrintDC();
// The shared-fill table of the page being printed on a PostScript printer
// (PrintDoc::BuildSharedFills): the fills more than one element of the
// page uses, for the fill writers; it serves the first plate that prints
// on the page and is let go after it. Null when idle or none is shared.
MList* CurrentSharedFills();

// The first and last selected pages (1 when none is selected, at most the
// page count); 0 and 0 without a document, a page list or a selection.
void GetSelectedPageRange(DocMan* document, const std::vector<uint8_t>* selection, int32_t* first, int32_t* last);

// Copies the application folder's "<name>_NT.PS" into the stream in pieces
// of 260 bytes; nothing without a stream, a name or the file. A write that
// takes fewer bytes than given raises 74 (the job then aborts rather than
// sending a cut prolog).
void CopyPrologSection(MStream* stream, const char* name);
// The folder the section files are looked up in (the application folder;
// tests put their own in its place).
void SetPrologSectionFolderForTesting(const std::string& folder);

// The target printer dialog for the document (the user interface's
// chooser); false without a document or a chooser.
bool ChooseTargetPrinter(DocMan* document);

}  // namespace iw
