#pragma once
// The live preview of both print-setup dialogs: the paper of the job with
// its printable area and the chosen page placed on it, in the dialogs'
// preview area 287, drawn by a print preview manager (print/PrintPreviewMgr.h).
// The user chooses the page (901, 15000, 15001), the preview mode (902) and
// drags the page on the paper; the move is kept as the page's pending print
// placement until the dialog commits it (OK) or takes it back (Cancel).
// Also the setup dialog for printers that take no PostScript (template 280).
//
// One preview exists at a time (process-wide, like the dialogs).

#include <cstdint>

#include "platform/base.h"

namespace iw {

class DocMan;
class PrintDoc;
class Preview;

// Controls shared by the setup dialogs.
namespace setupdlg {
inline constexpr uint32_t kPreviewArea = 287, kTilingNote = 307, kPreviewPage = 901, kPreviewMode = 902,
                          kAutoOrientation = 903, kPreviousPage = 15000, kNextPage = 15001;
}  // namespace setupdlg

inline constexpr int32_t kOtherPrinterSetupDialog = 280;
inline constexpr int32_t kPreviewModeTexts = 24415;
inline constexpr int32_t kPreviewPageCursor = 1009, kPreviewOffPageCursor = 1059;

// Fills the page and mode controls from the settings and the preference
// "PrintPreviewMode"; in print-area mode the page controls are disabled.
void InitPrintPreviewControls(plat::WindowId dialog, PrintDoc* settings, bool printArea);
// Shows the page chosen in 901 (the print area in print-area mode).
void UpdatePrintPreview(plat::WindowId dialog, PrintDoc* settings);
// Shows the page (from 1; 0 the print area) in the area; a preview of
// another page is committed and replaced first.
void ShowPreviewPage(plat::WindowId area, PrintDoc* settings, int32_t page);
// Forgets the preview and its manager.
void ReleasePrintPreview();
Preview* GetCurrentPreview();
// The pending placements of every page made permanent, or dropped.
void CommitPagePlacement(DocMan* document);
void RevertPagePlacement(DocMan* document);
// Makes the least page preview the preview manager's print preview
// (InstallPrintDialog).
void InstallSetupPreview();

// The setup dialog for printers without PostScript, over the settings of
// the print dialog; true on OK.
bool RunOtherPrinterSetup(plat::WindowId owner, PrintDoc* settings, bool printArea);

}  // namespace iw
