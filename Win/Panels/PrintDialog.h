#pragma once
// The print dialog (template 1000) that File > Print and the print-area
// tool reach through the print job (print/PrintJob.h): the printer, the
// pages, copies, composite or separations, scaling, tiling, selection only,
// print to file, a settings preset and a printer description (PPD). OK
// fills the job's request with the edited settings, the printer, one byte
// per page and the copies; the document keeps the settings and the printer.
//
// Kept for the program's run: the printer chosen last, the print-to-file
// choice, the copies and the page-range text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base.h"

namespace iw {

class DocMan;
class PrintDoc;
struct PrintDialogResult;

inline constexpr int32_t kPrintDialogTemplate = 1000;
inline constexpr int32_t kPrintDialogHelpTopic = 134;

// Controls of template 1000.
namespace printdlg {
inline constexpr uint32_t kPrinter = 100, kToFile = 101, kProperties = 102, kAllPages = 104, kCurrentPage = 105,
                          kRangePages = 106, kRangeText = 107, kCopies = 108, kComposite = 109,
                          kSeparations = 110, kSetup = 113, kScaleMode = 114, kScale = 115, kScaleXLabel = 116,
                          kScaleX = 117, kScaleYLabel = 118, kScaleY = 119, kTile = 120, kTileMode = 121,
                          kSummary = 122, kOverlap = 123, kOtherSetup = 124, kSelectionOnly = 125,
                          kOverlapUnit = 126, kColorManagement = 127, kConvertText = 128, kHelp = 300,
                          kChoosePPD = 301, kPreset = 302, kPPDName = 303, kUsePPD = 305, kPPDGroup = 900;
}  // namespace printdlg

// String lists and warnings of the dialog.
inline constexpr int32_t kPrintScaleModes = 20780;   // 1 uniform, 2 separate, 3 fit
inline constexpr int32_t kPrintTileModes = 20772;    // 1 manual, 2 automatic
inline constexpr int32_t kPrintAreaTileModes = 25378;
inline constexpr int32_t kPrintDialogTexts = 20776;  // 12 PPD dialog title, 16 default preset
inline constexpr int32_t kPrintSummaryTexts = 20777;
inline constexpr int32_t kNoPrinterWarning = 1008;
inline constexpr int32_t kBadRangeWarning = 1017;
inline constexpr int32_t kBadPPDWarning = 19;
inline constexpr int32_t kColorCheckWarning = 21;

// The page-selection bytes of a range text on a document of pageCount
// pages: parts separated by ",", each "first[-last]", ">" making the first
// page 1 and "<" the last the page count; first and last swapped when
// needed. False (pages untouched) when a part names a page below 1 or
// above the count.
bool ParsePageRange(std::string_view text, int32_t pageCount, std::vector<uint8_t>* pages);

// The print dialog's summary tree (control 122) as texts of string list
// 20777: root entries in order, each with the item number it stands for and
// its lines (none for a single entry). A printer without PostScript gets
// item 33 alone.
struct PrintSummaryEntry {
    int32_t item = 0;
    std::string text;
    std::vector<std::string> lines;
};
std::vector<PrintSummaryEntry> BuildPrintSummary(PrintDoc* settings, bool postScript);

// Runs the dialog for a job; true on OK with the result filled. False when
// cancelled, or silently when there is no printer or the document's
// printer is not listed (warning 1008 shown).
bool ShowPrintDialog(DocMan* document, bool selectionOnly, bool printArea, PrintDialogResult* result);

// The colour-management dialog of button 127 (template 1006, the
// application's colour setup): 1 OK, 2 Cancel. Installed by the shell at
// start-up; without it the button is disabled.
using PrintColorDialogRunner = intptr_t (*)(plat::WindowId owner);
void SetPrintColorDialogRunner(PrintColorDialogRunner run);

// Makes ShowPrintDialog the print job's dialog (InstallDocumentDialogs).
void InstallPrintDialog();

// The remembered values, forgotten (tests start from a fresh run).
void ResetPrintDialogMemoryForTesting();
std::string RememberedPrintRange();
// The PPD choice's file dialog replaced (null: the open-file dialog).
void SetPPDChooserForTesting(std::string (*choose)(const std::string& folder));
// The setup dialog's load-preset file dialog replaced (null: the open-file
// dialog).
void SetPresetChooserForTesting(std::string (*choose)(const std::string& folder));

// The preset names of the preset folder (dot files skipped, lower-cased).
std::vector<std::string> ListPrintPresets();

}  // namespace iw
