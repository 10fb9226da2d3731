#pragma once
// Reading and writing dialog controls: integers, 16.16 values, angles,
// percentages and measures in the document's units, combo boxes filled from
// string lists, radio groups, check boxes and scroll bars; an alert
// described by a resource; and the HP-GL import's option dialog.
//
// Numbers are typed as sums ("10+5-2"), with the point or the locale's
// decimal separator. They are read from the whole text of the control, and
// narrower results are clamped before they are narrowed, so that a long or
// large entry never turns into an unrelated value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class MList;
class UnitHandler;

// The longest text GetDlgItemText260 answers.
inline constexpr size_t kDlgTextMax = 260;

// A group of radio buttons whose ids run first .. first + count - 1.
struct RadioGroup {
    int16_t current = 0;
    std::vector<uint32_t> ids;
};
void SetRadioGroup(plat::WindowId dialog, RadioGroup& group, int16_t index);

int32_t GetDlgComboSel(plat::WindowId dialog, uint32_t id);
bool SetDlgComboSel(plat::WindowId dialog, uint32_t id, int32_t index);
// The selected entry's text, or the edit field's when nothing is selected,
// at most size - 1 characters; false when no text was copied.
bool GetDlgComboText(plat::WindowId dialog, uint32_t id, std::string* out, size_t size);
// 0 without a selection or control.
intptr_t GetDlgComboItemData(plat::WindowId dialog, uint32_t id);
// A negative value is an index (-1: no selection); otherwise the first entry
// with that item data is selected. The index selected, or the entry count
// (selection unchanged) when none has the data.
int32_t SelectDlgComboByData(plat::WindowId dialog, uint32_t id, intptr_t value);

bool IsDlgItemChecked(plat::WindowId dialog, uint32_t id);
void CheckDlgItem(plat::WindowId dialog, uint32_t id, bool checked);

// The text as a sum, truncated to an integer; false (0) when it is no number
// or lies outside +-2147483647.
bool GetDlgItemLong(plat::WindowId dialog, uint32_t id, int32_t* out);
bool IsDlgItemNumber(plat::WindowId dialog, uint32_t id);
// Parsed and clamped to [low, high]; false when no number or when clamping
// changed it (the clamped value is stored then).
bool GetDlgItemLongInRange(plat::WindowId dialog, uint32_t id, int32_t* out, int32_t low, int32_t high);
bool GetDlgItemShortInRange(plat::WindowId dialog, uint32_t id, int16_t* out, int16_t low, int16_t high);
void SetDlgItemShort(plat::WindowId dialog, uint32_t id, int16_t value);
void SetDlgItemLong(plat::WindowId dialog, uint32_t id, int32_t value);

// At most 260 bytes of the text.
std::string GetDlgItemText260(plat::WindowId dialog, uint32_t id);
void SetDlgItemText2(plat::WindowId dialog, uint32_t id, std::string_view text);
bool IsDlgItemEmpty(plat::WindowId dialog, uint32_t id);

// The text as a sum in 16.16, clamped to +-32767; a result of 0 is a number
// only for texts of blanks, zeros and minus signs ("0.0" is a number too).
// False (out unchanged) when not a number.
bool ParseDlgItemFixed(plat::WindowId dialog, uint32_t id, Fixed* out);
bool GetDlgItemFixed(plat::WindowId dialog, uint32_t id, Fixed* out);
// Clamped to [low, high]; without fractions the fractional part goes. True
// when parsed.
bool GetDlgItemFixedInRange(plat::WindowId dialog, uint32_t id, Fixed* out, Fixed low, Fixed high,
                            bool fractions);
// The text as a 16-bit integer (the sum truncated and clamped); false when
// not a number.
bool GetDlgItemShort(plat::WindowId dialog, uint32_t id, int16_t* out);

// Rounded to the decimals, printed with four, trailing zeros and a bare
// point removed: 1.5 -> "1.5", 2 -> "2".
std::string FormatFixedDecimals(Fixed value, int32_t decimals);
// FormatFixedDecimals with the locale's decimal separator.
void SetDlgItemFixed(plat::WindowId dialog, uint32_t id, Fixed value, int32_t decimals);
// Two decimals, trailing zeros removed, the point kept.
void SetDlgItemFixed2(plat::WindowId dialog, uint32_t id, Fixed value);
// The angle reduced into [0, 360), as 16.16.
Fixed GetDlgItemAngle(plat::WindowId dialog, uint32_t id);
// The value divided by 100 as a fraction; 1.0 when no number.
Fixed GetDlgItemPercent(plat::WindowId dialog, uint32_t id);
// The angle with two decimals, trailing zeros and a bare point removed.
void SetDlgItemAngle(plat::WindowId dialog, uint32_t id, Fixed angle);

// A measured field's scroll step: a line moves 1 point (4.5 points for unit
// code 2, 0.72 point for unit code 3), a page 10 points (12 in picas, 36 for
// unit codes 2 and 3), the thumb gives its position in whole points; the
// result within [low, high]. Other requests leave the value (clamped).
Fixed ScrollStepInUnits(Fixed value, int16_t unitCode, uint32_t request, int32_t thumb, Fixed low, Fixed high);

// A length in the handler's unit; an empty text gives 0 and true.
bool ParseDlgItemCoord(plat::WindowId dialog, uint32_t id, Fixed* out, const UnitHandler* units);
void SetDlgItemCoord(plat::WindowId dialog, uint32_t id, Fixed value, const UnitHandler* units);
// Accepted within [low - 15, high + 15] (in 16.16 units) and stored; beyond
// that clamped to low or high, written back, out unchanged, false.
bool GetDlgItemCoordInRange(plat::WindowId dialog, uint32_t id, Fixed* out, const UnitHandler* units, Fixed low,
                            Fixed high);
// A coordinate of the axis (0 x, 1 y, other none) with the handler's origin.
Fixed GetDlgItemMeasure(plat::WindowId dialog, uint32_t id, const UnitHandler* units, int32_t axis);
void SetDlgItemMeasure(plat::WindowId dialog, uint32_t id, Fixed value, const UnitHandler* units, int32_t axis);
void NormalizeDlgItemMeasure(plat::WindowId dialog, uint32_t id, const UnitHandler* units, int32_t axis);

// The position of a scroll-bar control for a 16.16 value within its range.
void SetScrollPosFixed(plat::WindowId scrollBar, Fixed value);
// The bar's position for the value within the bar's range: its whole part,
// clamped to the range.
void SetScrollFromValue(plat::WindowId scrollBar, Fixed value);

// Each fills only an empty combo box and selects index 0; a filled box
// answers its entry count and is left alone.
// Items 2, 3 ... of the list (item data 1, 2 ...) until an empty one, then
// item 1 (item data 0) at the top or the end.
int32_t FillComboWithIds(plat::WindowId dialog, uint32_t id, int32_t list, bool firstAtTop);
// Items 1 .. count (-1: until an empty one).
int32_t FillComboFromStrings(plat::WindowId dialog, uint32_t id, int32_t list, int32_t count);
// Items 1 ... until an empty one, item data 0, 1, 2 ...
int32_t FillComboWithIndexData(plat::WindowId dialog, uint32_t id, int32_t list);
// Clears the (owner-drawn) box: blank entries, then one per element of the
// list with the element as its value.
void FillComboFromList(plat::WindowId dialog, uint32_t id, MList* list, int32_t blanks);

void SelectDlgItemText(plat::WindowId dialog, uint32_t id, int32_t start, int32_t end);
void SetDlgItemDisabled(plat::WindowId dialog, uint32_t id, bool disabled);


// The alert of an RCDATA resource of the language module (its flags, high
// word then low word, then the message); the control gets the focus
// afterwards (an edit's or combo box's text selected). A missing or broken
// resource shows "Error, resource not found" and answers 2.
inline constexpr uint32_t kRcData = 10;
int32_t ShowResourceAlert(plat::WindowId dialog, uint32_t control, uint32_t resource);

// The HP-GL import's option dialog (template 20400): radio 200 when the
// preference "HPLTPref" is yes, 201 otherwise; OK stores the choice and ends
// with 1, Cancel with 0. The application's windows are disabled meanwhile.
inline constexpr int32_t kHPGLOptionDialog = 20400;
inline constexpr uint32_t kHPGLYesRadio = 200, kHPGLNoRadio = 201;
intptr_t HPGLOptionDialogProc(plat::Event& e);
// Runs it over the frame; the dialog's result.
intptr_t RunHPGLOptionDialog();

}  // namespace iw
