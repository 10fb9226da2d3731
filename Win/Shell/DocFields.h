#pragma once
// The document fields of the toolbars: the magnification field (432), the
// page field (651) with the page buttons (497, 329), the view-mode field
// (652), the units field (653) and the status texts (654, 655, 657). They
// show the current document's active view and turn the user's choices and
// typed entries into changes of that view. Any toolbar may hold them: they
// are addressed by control id, every copy at once.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"
#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class GrafView;

inline constexpr uint16_t kMagnificationField = 432, kPageField = 651, kViewModeField = 652, kUnitsField = 653;
inline constexpr uint16_t kPreviousPageButton = 497, kNextPageButton = 329;
inline constexpr int32_t kMagnificationList = 24410, kViewModeList = 24411, kUnitsList = 24414;
// The magnification list's fixed entries and the commands they stand for.
inline constexpr int32_t kMagnificationEntries = 14;
inline constexpr int32_t kMagnificationCommands[kMagnificationEntries] = {388, 275, 537, 433, 434, 435, 436,
                                                                          437, 438, 439, 440, 441, 442, 443};
// Typed magnifications are accepted from 6 to 25600 percent.
inline constexpr double kMinTypedPercent = 6, kMaxTypedPercent = 25600;
// Edit limits: the magnification edit takes 10 characters, of which 9 are
// read; the page edit's text is read up to 259.
inline constexpr int32_t kMagnificationEditLimit = 10;
inline constexpr size_t kMagnificationReadChars = 9, kPageReadChars = 259;
inline constexpr int32_t kFixedUnitEntries = 8;
inline constexpr char kOldMagEditProp[] = "_X_OLD_MAG_EDIT_PROC_X_";
inline constexpr char kOldPageEditProp[] = "_X_OLD_PAGE_EDIT_PROC_X_";

// --- The pure rules of the fields
// The display mode of a view-mode entry (0-4: 2, 9, 0, 1, 8), -1 outside;
// the entry of a display mode, -1 for a mode without one.
int32_t DisplayModeOfEntry(int32_t entry);
int32_t EntryOfDisplayMode(int32_t mode);
// The unit code of a fixed units entry (0-7) in a language mode, and the
// entry of a fixed unit code (-1 outside).
int32_t UnitCodeOfEntry(int32_t entry, int32_t languageMode);
int32_t EntryOfUnitCode(int32_t code, int32_t languageMode);
// The number a typed magnification stands for, in percent: its leading
// decimal number (with fraction), times 100 when the text holds an x; -1
// when the text is empty or begins with no number.
double TypedMagnificationPercent(std::string_view text);
// The text a zoom (16.16) shows: "%d%%" of 100 x zoom rounded up to 64,
// "%dx" of the whole times above.
std::string MagnificationText(Fixed zoom);
// The page index a typed page number stands for (number - 1); -1 for an
// empty text, letters, 0, or a number too large for an integer.
int32_t TypedPageIndex(std::string_view text);

// --- Set-up (when the toolbar library places the control)
void InitMagnificationField(plat::WindowId combo);
// Subclasses the given control's edit (none: only refills) and fills 651
// with the current document's page numbers.
void InitPageField(plat::WindowId combo);
void InitViewModeField();
void InitUnitsField();
void InitStatusText(plat::WindowId control, uint16_t id);

// --- Showing the state (the monitor and the views call these)
void ShowMagnification();
void ShowCurrentPage();
void ShowViewMode();
void ShowUnits();
void UpdatePageButtons();
void FillMagnificationList();
void RefreshUnitsList();

// The idle step's check: the magnification and view-mode fields follow the
// active view's zoom and display mode when they changed since shown.
void RefreshDocFieldsIfChanged();

// --- The user's entries
// The selection handler of 432 and 651 to 653 (Command with CBN_SELENDOK);
// 0.
intptr_t HandleDocFieldCommand(plat::WindowId combo, const plat::Event& e);
// 1 when the typed text was used (a list entry's command or a zoom), else
// the previous text is put back and 0.
int32_t ApplyTypedMagnification(plat::WindowId edit, const std::string& previous);
// A negative index takes the typed number; an index that names no page of
// the document puts the previous text back and changes nothing.
void GoToPage(plat::WindowId edit, const std::string& previous, int32_t index);

// The active view of the current document (null without one).
GrafView* ActiveDocView();

}  // namespace iw
