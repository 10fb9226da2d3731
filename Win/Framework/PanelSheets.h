#pragma once
// The program's side of the panel library's sheets (ASheetManager,
// KUISheet, KUITabPanel live in panel-library/): the dialog aide a sheet
// works for and the loading of an aide's page as a sheet.
//
// A sheet's creation data is the aide (an Object*); its sheet procedure is
// the one the caller gives (the panel groups' procedure carries the help,
// options and tab-drag messages to the aide and the groups).

#include <cstdint>

#include "panel-library/kui32.h"
#include "platform/base.h"
#include "platform/window.h"

namespace iw {

class DialogAide;

// The aide of the sheet (its creation data), or null.
DialogAide* SheetAide(const KUISheet* sheet);
// Makes the tabbed panel's window from the language module's template;
// false when it cannot be made.
bool CreateTabPanelWindow(KUITabPanel* panel, int32_t templateId, void* data, plat::WindowId owner);
// Loads the aide's page (the language module's dialog template, none for 0)
// as a new sheet of the panel; null when the panel has no window.
KUISheet* LoadAideSheet(KUITabPanel* panel, int32_t templateId, DialogAide* aide, plat::WndProc proc);

}  // namespace iw
