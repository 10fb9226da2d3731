#pragma once
// The print-setup dialog for PostScript printers (template 1001), opened by
// the print dialog's Setup button: three panels under a row of tabs, the
// separations (1002: composite or separations, spot colours as process,
// halftones, screen, angle, transfer), imaging (1003: marks, mirroring,
// negative, output switches, setup count and flatness) and paper (1004:
// paper of the PPD or a custom size, orientation), beside the live preview
// of the page on the paper (Win/Panels/PrintSetupPreview.h). It edits the
// print dialog's settings in place; Cancel puts back exactly the tags they
// had at opening and takes back the page moves made in the preview.
//
// The tab shown last is kept for the program's run.

#include <cstdint>

#include "Core/Object/Object.h"
#include "platform/base.h"

namespace iw {

class PrintDoc;
class VDict;

inline constexpr int32_t kPrintSetupDialog = 1001;
inline constexpr int32_t kSeparationsPanel = 1002, kImagingPanel = 1003, kPaperPanel = 1004;
inline constexpr int32_t kCustomScreenDialog = 20320;
// The message a panel sends the setup dialog after a change, and the setup
// dialog its panels to show the settings again.
inline constexpr uint32_t kPrintPanelChanged = 33268;

namespace setupdlg {
inline constexpr uint32_t kSeparationsTab = 202, kImagingTab = 203, kPaperTab = 205, kPanelFrame = 210,
                          kLoadPreset = 31205;
}  // namespace setupdlg

// The screen angle of every plate of the settings' plate list (tag 15281)
// from the PPD's chosen screen (tag 15345), else the built-in angle of the
// plate's number; only unset angles unless overwrite.
void SetPlateScreenAngles(PrintDoc* settings, bool overwrite);

// Runs the dialog over the owner on the settings; true on OK. presetCopy,
// when given, is the print dialog's copy of the preset's saved settings: a
// preset chosen or loaded in the dialog replaces it, Cancel puts it back.
bool RunPrintSetup(plat::WindowId owner, PrintDoc* settings, bool printArea, OPtr<PrintDoc>* presetCopy = nullptr);

// The tab (202, 203 or 205) the next opening shows.
uint32_t RememberedSetupTab();

// Every tag of the settings replaced by those of the snapshot (a plain
// dictionary MergeTags filled from them).
void RestoreSettingsTags(PrintDoc* settings, const VDict* snapshot);

}  // namespace iw
