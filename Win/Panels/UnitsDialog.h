#pragma once
// The custom-units editor: the modal dialog in which the user defines the
// document's own measurement units, and the document command that runs it.
//
// A custom unit is a unit handler of code 8 whose record holds the name,
// the first and second values (one unit = first / second base units), the
// menu position (the record's word), the base unit, the display format and
// the listed flag (the record's flag: 1 when the unit is listed in the
// units menus). The dialog edits a list of such handlers in place; the
// command then numbers the listed units and gives the list to the document.

#include <cstdint>
#include <string>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class DocMan;
class MList;

inline constexpr int32_t kEditUnitsDialog = 23471;
// The confirmations that can be switched off: deleting a unit, replacing
// one of the same name.
inline constexpr int32_t kConfirmDeleteUnitDialog = 4244, kConfirmReplaceUnitDialog = 4245;
inline constexpr uint32_t kDontAskAgainItem = 100;
// The base units (codes 0 to 7) and the display formats (codes 0 to 7 and
// 9 to 16); item 10 of kUnitTextsList starts the fresh names.
inline constexpr int32_t kBaseUnitList = 20230, kDisplayFormatList = 25361, kUnitTextsList = 20081;
inline constexpr int32_t kFreshUnitNameItem = 10;
// Alerts: a unit without a name; values out of range.
inline constexpr int32_t kErrUnitNameEmpty = 64, kErrUnitRatio = 65, kUnitsAlertContext = 116;

// Controls of the dialog.
inline constexpr uint32_t kUnitNewItem = 101, kUnitDeleteItem = 102, kUnitNameItem = 103, kUnitListedItem = 104,
                          kUnitFirstItem = 105, kUnitSecondItem = 106, kUnitBaseItem = 107, kUnitFormatItem = 108;
// The script module's button pictures of New and Delete.
inline constexpr uint32_t kUnitNewBitmap = 32000, kUnitDeleteBitmap = 32001;
// A unit is accepted when its size lies within these many points.
inline constexpr double kMinUnitPoints = 0.001, kMaxUnitPoints = 1000.0;

// Combo index <-> unit code. Without the CJK edition index i is code i for
// 0 to 7 and indexes 8 to 15 are codes 9 to 16; the CJK editions list
// millimetres, kyu, points, picas, the two inch codes, centimetres and
// pixels first. Code 8 (custom) shows index 0.
int32_t UnitCodeOfIndex(int32_t index, bool cjk);
int32_t UnitIndexOfCode(int32_t code, bool cjk);

// The first of "<item 10 of list 20081> n" (n = 1, 2, ...) that no unit of
// the list carries as its name.
std::string FreshUnitName(const MList* units);

// The dialog procedure over the list handed as the dialog's parameter.
intptr_t EditUnitsDlg(plat::Event& e);
// Runs the dialog over the list (edited in place); 2 when it was closed, 0
// without a template.
intptr_t RunUnitsDialog(MList* units);
// One of the confirmations 4244 and 4245; true for OK. Ticking the check
// box sets the flag.
bool AskDontAskAgain(int32_t templateId, bool* flag);

// Gives every listed custom unit (code 8) of the list the next menu
// position, from 0 in list order; the others keep theirs.
void NumberListedUnits(MList* units);

// The command: a copy of the document's custom-unit list (a new empty list
// when it has none) goes through the dialog. When the dialog is closed with
// units other than the document's (saved, changed or deleted), the listed
// units are numbered, the list becomes the document's, the document is
// marked as changed ("DocAlterStatus" "Yes") and the units menu is
// rebuilt; with the same units (nothing saved, or saved unchanged) the
// document is left as it was.
void EditUnits(DocMan* document);

// The toolbar's units menu is rebuilt after the custom units changed. The
// toolbar installs its rebuilder; without one nothing is shown to rebuild.
using UnitsMenuRefresher = void (*)();
void SetUnitsMenuRefresher(UnitsMenuRefresher refresher);
void RefreshUnitsMenu();

}  // namespace iw
