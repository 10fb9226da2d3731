#pragma once
// The document report: the report options (9 groups of at most 9 items,
// the "ReportOpt" group item preferences), their dialog DocReportDlg
// (template 30001), and the report of the current document written by the
// report writer (ScitexRTFWriter, "DataTypeScitexRTF") into memory and shown
// in the viewer DocViewerDlg (template 30002), which saves it to a file.
// The document view's command 495 runs the options and then the viewer
// (InstallDocumentReport hands it to the view).

#include <cstdint>
#include <string>

#include "import/ScitexRTFWriter.h"

namespace iw {

inline constexpr int32_t kReportOptionsDialog = 30001, kReportViewerDialog = 30002;
// The group tab radios 200 to 208 and each group's first check box.
inline constexpr uint32_t kReportFirstTab = 200;
inline constexpr uint32_t kReportBoxBase[kReportSections] = {300, 400, 500, 600, 700, 800, 900, 1100, 1000};
// Items each group uses; the others stay 0.
inline constexpr int32_t kReportItemsUsed[kReportSections] = {8, 2, 6, 6, 6, 2, 3, 5, 6};
// The viewer's text and its save and print buttons.
inline constexpr uint32_t kReportTextItem = 101, kReportSaveItem = 102, kReportPrintItem = 103;
// The print dialog's title (item 10 of list 22214) and the warning of a
// failed print.
inline constexpr int32_t kReportPrintTitle = 10, kReportPrintFailedWarning = 1012;
// The printed report: Courier of 10 points on lines of 12 (the text height
// and the font's leading), at most 127 characters a line. A row's text cell
// starts at its top, so the baseline lies the font's ascent below it.
inline constexpr double kReportFontPt = 10, kReportLinePt = 12, kReportAscentPt = 8;
inline constexpr size_t kReportLineMax = 127;
// Save dialog: title item 9 of list 22214, filter item 2 of list 1062.
inline constexpr int32_t kReportSaveTitle = 9, kReportFilterStrings = 1062;

// The program run's option table.
ReportOptions& ReportOptionTable();
// The 44 keys into the table (an unset key is Yes); unused items 0.
void LoadReportOptions(ReportOptions* table);
// The table's used items back into their keys ("Yes"/"No").
void SaveReportOptions(const ReportOptions& table);
// The table copied into *out; flags[g] set when an item of group g is
// chosen.
void GetReportOptions(int16_t flags[kReportSections], ReportOptions* out);

// Runs the options dialog over the main window; true for OK (the table and
// the keys then hold the boxes).
bool RunReportOptions();
// The report of the current document as the writer makes it with the
// program run's table (a writer error is posted and what was written is
// kept).
std::string CurrentDocumentReport();
// Writes the report and shows it in the viewer; false without a document.
bool WriteDocumentReport();
// Writes the text (without a terminating zero) to the file through a
// temporary file; on failure the file is untouched, no partial file is left
// and the error passes on.
void SaveReportText(const std::string& text, class MFile* file);

// The printable area of the paper, in points from its bottom-left corner.
struct ReportPaper {
    double left = 18, bottom = 18, right = 594, top = 774;
};
// The report as a PostScript job: line n of a page in the text row n + 1
// (its cell's top n line heights below the top of the area, the first row
// left empty), lines per page = area height / line height - 1; every page
// started is ended, also the last and a short one.
std::string ReportPostScript(const std::string& text, const ReportPaper& paper);
// The print dialog ("PrintDlg"), then the job to the chosen queue. True
// when printed or when the user cancelled; false when the job failed.
bool PrintReport(const std::string& text);

// The view's command 495.
void InstallDocumentReport();

}  // namespace iw
