/*
 * Moves values between dialog controls and program types: integers, 16.16 numbers, angles,
 * percentages, measures in units, combo box entries and button states. The integer, 16.16, angle
 * and percent readers share ReadSum, which takes the field's text, changes its decimal separator
 * and evaluates it as a sum; they differ in how they clamp and in what they answer for unreadable
 * text. The combo fills load strings from the language module and leave a box that already has
 * entries alone, except FillComboFromList, which empties it first. The last functions show an
 * alert stored as a resource and run the HP-GL option dialog, which stores its answer in the
 * application object or, without one, in the preferences.
 */
#include "Win/Framework/DialogControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Core/Db/AppShell.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UnitHandler.h"
#include "Win/Framework/BoundDialogs.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/MApp.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace dialogcontrols_detail {

// Hands back the control's raw answer. For the combo box messages a negative answer means failure
// or no selection, and the callers test for it.
intptr_t Send(plat::WindowId dialog, uint32_t id, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::sendDlgItem(dialog, id, plat::Ev::Control, code, wparam, lparam);
}

// The control's whole text, with the point as its decimal separator.
bool NumberText(plat::WindowId dialog, uint32_t id, std::string* text) {
    if (!plat::dlgItem(dialog, id))
        return false;
    *text = plat::dlgItemText(dialog, id);
    // SetDlgItemFixed and the unitless SetDlgItemCoord make the opposite change when they write,
    // so a value they wrote can be read back.
    ToCDecimalPoint(*text);
    return true;
}

// The text's value as a sum; a result of 0 counts only for a text of
// blanks, zeros, points and minus signs.
bool ReadSum(plat::WindowId dialog, uint32_t id, double* value) {
    std::string text;
    if (!NumberText(dialog, id, &text))
        return false;
    const double v = EvalSumExpression(text);
    if (!std::isfinite(v))
        return false;
    // A result of 0 may come from a real zero or from text that could not be read, so the
    // characters decide. An empty field and "-0.00" are accepted as 0; "5-5" is refused although
    // its sum is 0.
    if (v == 0.0 && !std::all_of(text.begin(), text.end(), [](char c) {
            return c == ' ' || c == '0' || c == '-' || c == '.';
        }))
        return false;
    *value = v;
    return true;
}

Fixed ToFixedClamped(double v) {
    // The bound keeps the product at 2147418112 or less, which fits a 32-bit Fixed. 1.5 becomes
    // 98304.
    v = std::clamp(v, -32767.0, 32767.0);
    return static_cast<Fixed>(std::lround(v * 65536.0));
}

std::string ComboEntryText(plat::WindowId dialog, uint32_t id, int32_t index) {
    const intptr_t length = Send(dialog, id, plat::CB_GETLBTEXTLEN, uintptr_t(index));
    // A bad index gives a negative length, which would turn into a huge size in the cast below.
    if (length < 0)
        return {};
    // The extra byte is for the terminating 0 that the box writes; the text is then cut at that 0,
    // so the string's size matches what was copied.
    std::string text(size_t(length) + 1, '\0');
    Send(dialog, id, plat::CB_GETLBTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

int32_t ComboCount(plat::WindowId dialog, uint32_t id) {
    return int32_t(Send(dialog, id, plat::CB_GETCOUNT));
}

int32_t AddEntry(plat::WindowId dialog, uint32_t id, const std::string& text, intptr_t data, bool atTop) {
    const intptr_t at = atTop ? Send(dialog, id, plat::CB_INSERTSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()))
                              : Send(dialog, id, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    // The data is attached at the index the box reports, because a sorted box may put the string
    // anywhere. If the box refused the string there is no entry to attach it to, and the negative
    // answer goes back to the caller.
    if (at >= 0)
        Send(dialog, id, plat::CB_SETITEMDATA, uintptr_t(at), data);
    return int32_t(at);
}

// The combo box exists and is empty.
bool ReadyToFill(plat::WindowId dialog, uint32_t id, int32_t* count) {
    // The fills that call this do nothing to a box with entries and return its count, so calling
    // them twice adds no duplicates. A missing box counts as 0 entries.
    if (!plat::dlgItem(dialog, id)) {
        *count = 0;
        return false;
    }
    *count = ComboCount(dialog, id);
    return *count == 0;
}

std::string ListItem(int32_t list, int32_t item) {
    // An ExceptionRec from the load becomes an empty text, so running past the end of a list stops
    // a fill loop instead of leaving it by exception.
    try {
        return LoadLanguageListString(list, item);
    } catch (const ExceptionRec&) {
        return {};
    }
}

// Item text or empty when the list lacks it (a missing list ends a fill).
bool LoadItem(int32_t list, int32_t item, std::string* text) {
    *text = ListItem(list, item);
    return !text->empty();
}

}  // namespace dialogcontrols_detail

namespace dc = dialogcontrols_detail;

// ---- radio groups, combo boxes, check boxes ----

void SetRadioGroup(plat::WindowId dialog, RadioGroup& group, int16_t index) {
    // The index is kept even when the group has no buttons to check.
    group.current = index;
    if (group.ids.empty())
        return;
    // The ids have to be consecutive, since the button is found by adding the index to the first
    // id: with ids 10 to 12, index 1 checks 11 and clears the other two.
    plat::checkRadioButton(dialog, group.ids.front(), group.ids.back(), group.ids.front() + uint32_t(index));
}

int32_t GetDlgComboSel(plat::WindowId dialog, uint32_t id) { return int32_t(dc::Send(dialog, id, plat::CB_GETCURSEL)); }

bool SetDlgComboSel(plat::WindowId dialog, uint32_t id, int32_t index) {
    // Index -1 clears the selection, but the answer is false: the box returns CB_ERR, which equals
    // -1, and the second test rules that out.
    return dc::Send(dialog, id, plat::CB_SETCURSEL, uintptr_t(intptr_t(index))) == index && index >= 0;
}

bool GetDlgComboText(plat::WindowId dialog, uint32_t id, std::string* out, size_t size) {
    if (!out || size == 0 || !plat::dlgItem(dialog, id))
        return false;
    const int32_t sel = GetDlgComboSel(dialog, id);
    // With no entry selected, the box's own text is used, which is what the user typed in an
    // editable box.
    std::string text = sel >= 0 ? dc::ComboEntryText(dialog, id, sel) : plat::dlgItemText(dialog, id);
    // The size counts a terminating 0, as for a character buffer, so a size of 10 leaves at most 9
    // characters.
    if (text.size() > size - 1)
        text.resize(size - 1);
    *out = text;
    return !text.empty();
}

intptr_t GetDlgComboItemData(plat::WindowId dialog, uint32_t id) {
    if (!plat::dlgItem(dialog, id))
        return 0;
    const int32_t sel = GetDlgComboSel(dialog, id);
    if (sel < 0)
        return 0;
    const intptr_t data = dc::Send(dialog, id, plat::CB_GETITEMDATA, uintptr_t(sel));
    // An entry whose data is 0, a box without a selection and a missing box all give 0, so callers
    // cannot tell them apart.
    return data == plat::CB_ERR ? 0 : data;
}

int32_t SelectDlgComboByData(plat::WindowId dialog, uint32_t id, intptr_t value) {
    // A negative value is taken as an index, not as data to look for: -1 clears the selection and
    // is returned.
    if (value < 0) {
        dc::Send(dialog, id, plat::CB_SETCURSEL, uintptr_t(value));
        return int32_t(value);
    }
    const int32_t count = dc::ComboCount(dialog, id);
    for (int32_t i = 0; i < count; ++i)
        if (dc::Send(dialog, id, plat::CB_GETITEMDATA, uintptr_t(i)) == value) {
            dc::Send(dialog, id, plat::CB_SETCURSEL, uintptr_t(i));
            return i;
        }
    // When no entry holds the value, the selection stays as it was and the entry count is
    // returned, one past the last valid index. Callers detect a miss by comparing with the count.
    return std::max(count, 0);
}

bool IsDlgItemChecked(plat::WindowId dialog, uint32_t id) {
    // The third, undetermined state of a check box reads as not checked.
    return plat::isDlgButtonChecked(dialog, id) == plat::BST_CHECKED;
}

void CheckDlgItem(plat::WindowId dialog, uint32_t id, bool checked) {
    plat::checkDlgButton(dialog, id, checked ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

// ---- integers ----

bool GetDlgItemLong(plat::WindowId dialog, uint32_t id, int32_t* out) {
    double v = 0;
    // The limit is tested on the double before the cast, because converting a double outside the
    // 32-bit range is undefined. On failure the output is set to 0, unlike in the ranged reader
    // below, which leaves it alone for unreadable text.
    if (!dc::ReadSum(dialog, id, &v) || std::fabs(v) > 2147483647.0) {
        if (out)
            *out = 0;
        return false;
    }
    if (out)
        *out = static_cast<int32_t>(std::trunc(v));
    return true;
}

bool IsDlgItemNumber(plat::WindowId dialog, uint32_t id) {
    int32_t v = 0;
    return GetDlgItemLong(dialog, id, &v);
}

bool GetDlgItemLongInRange(plat::WindowId dialog, uint32_t id, int32_t* out, int32_t low, int32_t high) {
    double v = 0;
    if (!dc::ReadSum(dialog, id, &v))
        return false;
    // Clamped as a double: a value beyond 32 bits still lands on a bound.
    const double t = std::trunc(v);
    // The fraction is dropped before the comparison, so with a range of 0 to 100 the text 100.9
    // gives 100 and true, while 250 gives 100 and false. If low exceeds high, low is used for both
    // bounds, which keeps clamp valid.
    const double clamped = std::clamp(t, double(low), double(std::max(low, high)));
    *out = static_cast<int32_t>(clamped);
    return clamped == t;
}

bool GetDlgItemShortInRange(plat::WindowId dialog, uint32_t id, int16_t* out, int16_t low, int16_t high) {
    int32_t wide = 0;
    const bool ok = GetDlgItemLongInRange(dialog, id, &wide, low, high);
    // A false answer has two causes, and the output is written for just one of them. Text that is
    // no number leaves it unchanged; a number out of range, even one beyond 32 bits that
    // IsDlgItemNumber rejects, still stores the clamped value.
    if (!ok && !IsDlgItemNumber(dialog, id)) {
        double v = 0;
        if (!dc::ReadSum(dialog, id, &v))
            return false;
    }
    *out = static_cast<int16_t>(wide);
    return ok;
}

// Clamps without telling the caller: 40000 gives 32767 and true. GetDlgItemShortInRange is the one
// that reports a value out of range.
bool GetDlgItemShort(plat::WindowId dialog, uint32_t id, int16_t* out) {
    double v = 0;
    if (!dc::ReadSum(dialog, id, &v))
        return false;
    *out = static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
    return true;
}

void SetDlgItemShort(plat::WindowId dialog, uint32_t id, int16_t value) {
    plat::setDlgItemText(dialog, id, std::to_string(int32_t(value)));
}

void SetDlgItemLong(plat::WindowId dialog, uint32_t id, int32_t value) {
    if (plat::dlgItem(dialog, id))
        plat::setDlgItemText(dialog, id, std::to_string(value));
}

// ---- texts ----

std::string GetDlgItemText260(plat::WindowId dialog, uint32_t id) {
    std::string text = plat::dlgItemText(dialog, id);
    if (text.size() > kDlgTextMax)
        text.resize(kDlgTextMax);
    return text;
}

void SetDlgItemText2(plat::WindowId dialog, uint32_t id, std::string_view text) {
    plat::setDlgItemText(dialog, id, text);
}

// A field holding blanks is not empty here, although ReadSum accepts it as 0.
bool IsDlgItemEmpty(plat::WindowId dialog, uint32_t id) { return plat::dlgItemText(dialog, id).empty(); }

// ---- 16.16 values ----

bool ParseDlgItemFixed(plat::WindowId dialog, uint32_t id, Fixed* out) {
    double v = 0;
    if (!dc::ReadSum(dialog, id, &v))
        return false;
    *out = dc::ToFixedClamped(v);
    return true;
}

bool GetDlgItemFixed(plat::WindowId dialog, uint32_t id, Fixed* out) { return ParseDlgItemFixed(dialog, id, out); }

bool GetDlgItemFixedInRange(plat::WindowId dialog, uint32_t id, Fixed* out, Fixed low, Fixed high, bool fractions) {
    Fixed v = 0;
    if (!ParseDlgItemFixed(dialog, id, &v))
        return false;
    // Clamping does not affect the answer: unlike the integer readers with a range, this returns
    // true for any readable number.
    v = std::clamp(v, low, std::max(low, high));
    // Clearing the low 16 bits rounds down, not towards zero: 2.75 becomes 2, but -1.5 becomes -2.
    if (!fractions)
        v = static_cast<Fixed>(static_cast<uint32_t>(v) & 0xFFFF0000u);
    *out = v;
    return true;
}

std::string FormatFixedDecimals(Fixed value, int32_t decimals) {
    decimals = std::clamp(decimals, 0, 4);
    const double scale = std::pow(10.0, decimals);
    // Rounding happens here because the format below prints four decimals whatever was asked for.
    // With two decimals 1.239 becomes 1.24, prints as 1.2400, and the extra zeros are then
    // stripped.
    const double rounded = std::round(FixedToDouble(value) * scale) / scale;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%5.4f", rounded);
    std::string text(buffer);
    // The minimum width in the format pads short numbers with leading blanks, which have no place
    // in an edit field.
    text.erase(0, text.find_first_not_of(' '));
    StripTrailingZeros(text);
    // A small negative value can round to minus zero, for example -0.001 with two decimals.
    if (text == "-0")
        text = "0";
    return text;
}

void SetDlgItemFixed(plat::WindowId dialog, uint32_t id, Fixed value, int32_t decimals) {
    std::string text = FormatFixedDecimals(value, decimals);
    ToLocaleDecimalPoint(text);
    plat::setDlgItemText(dialog, id, text);
}

void SetDlgItemFixed2(plat::WindowId dialog, uint32_t id, Fixed value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%5.2f", FixedToDouble(value));
    std::string text(buffer);
    text.erase(0, text.find_first_not_of(' '));
    StripTrailingZeros(text);
    plat::setDlgItemText(dialog, id, text);
}

Fixed GetDlgItemAngle(plat::WindowId dialog, uint32_t id) {
    double v = 0;
    if (!dc::ReadSum(dialog, id, &v))
        return 0;
    // fmod keeps the sign of its first operand, so -90 stays -90 and needs a full turn added to
    // become 270; 450 becomes 90.
    double a = std::fmod(v, 360.0);
    if (a < 0)
        a += 360.0;
    // Adding 360 to a tiny negative remainder can round to exactly 360 in a double, which means
    // the same angle as 0.
    if (a >= 360.0)
        a = 0;
    return static_cast<Fixed>(std::lround(a * 65536.0));
}

Fixed GetDlgItemPercent(plat::WindowId dialog, uint32_t id) {
    Fixed v = 0;
    // Unreadable text counts as 100 percent, so a scale is left unchanged rather than reduced to
    // nothing.
    if (!ParseDlgItemFixed(dialog, id, &v))
        return kFixedOne;
    // 50 is stored as 3276800, and a hundredth of that is 32768, which is 0.5 in 16.16.
    return static_cast<Fixed>(int64_t(v) / 100);
}

void SetDlgItemAngle(plat::WindowId dialog, uint32_t id, Fixed angle) {
    SetDlgItemFixed(dialog, id, angle, 2);
}

Fixed ScrollStepInUnits(Fixed value, int16_t unitCode, uint32_t request, int32_t thumb, Fixed low, Fixed high) {
    // Steps are in points as 16.16: 4.5 points is a sixteenth of an inch and 0.72 point a
    // hundredth, so each step lands on a round figure in the unit shown.
    const Fixed line = unitCode == kUnitInches ? 9 * kFixedOne / 2
                       : unitCode == kUnitDecimalInches ? Fixed(47186)  // 0.72 point
                                                        : kFixedOne;
    // A page is one pica, half an inch, or 10 points for the other units.
    const Fixed page = unitCode == kUnitPicas                                      ? 12 * kFixedOne
                       : unitCode == kUnitInches || unitCode == kUnitDecimalInches ? 36 * kFixedOne
                                                                                  : 10 * kFixedOne;
    // The sum is made in 64 bits, since a value near the end of the Fixed range plus a page, or a
    // large thumb position, would overflow 32.
    int64_t v = value;
    switch (request) {
        case plat::SB_LINEUP: v -= line; break;
        case plat::SB_LINEDOWN: v += line; break;
        case plat::SB_PAGEUP: v -= page; break;
        case plat::SB_PAGEDOWN: v += page; break;
        case plat::SB_THUMBTRACK:
        case plat::SB_THUMBPOSITION: v = int64_t(thumb) * kFixedOne; break;
        default: break;
    }
    // A low bound above the high one is lowered to it, so such a range gives the high bound.
    return Fixed(std::clamp<int64_t>(v, std::min(low, high), high));
}

// ---- measures ----

bool ParseDlgItemCoord(plat::WindowId dialog, uint32_t id, Fixed* out, const UnitHandler* units) {
    std::string text;
    if (!dc::NumberText(dialog, id, &text))
        return false;
    // A blank field means 0 with or without units, and is settled before the unit parser sees it.
    if (text.find_first_not_of(' ') == std::string::npos) {
        *out = 0;
        return true;
    }
    if (!units) {
        double v = 0;
        if (!dc::ReadSum(dialog, id, &v))
            return false;
        *out = dc::ToFixedClamped(v);
        return true;
    }
    double points = 0;
    int32_t overflow = 0;
    // The first parse only decides whether the text is a measure at all, so that the output stays
    // untouched when it is not; the value itself comes from the second.
    if (!units->ParseToPoints(text, &points, 0, &overflow))
        return false;
    Fixed value = 0;
    ParseInUnits(text, &value, units, &overflow);
    *out = value;
    return true;
}

void SetDlgItemCoord(plat::WindowId dialog, uint32_t id, Fixed value, const UnitHandler* units) {
    std::string text = units ? units->FormatValue(value, true) : FormatFixedDecimals(value, 4);
    if (!units)
        ToLocaleDecimalPoint(text);
    plat::setDlgItemText(dialog, id, text);
}

bool GetDlgItemCoordInRange(plat::WindowId dialog, uint32_t id, Fixed* out, const UnitHandler* units, Fixed low,
                            Fixed high) {
    Fixed v = 0;
    if (!ParseDlgItemCoord(dialog, id, &v, units))
        return false;
    // The slack is 15/65536, about 0.0002, and absorbs the rounding of a bound that was shown in
    // some unit and read back. A value within it is returned as it is, so callers may receive one
    // slightly outside the range.
    constexpr int64_t kTolerance = 15;
    if (int64_t(v) >= int64_t(low) - kTolerance && int64_t(v) <= int64_t(high) + kTolerance) {
        *out = v;
        return true;
    }
    // A value out of range is replaced in the field by the nearer bound, but the caller still gets
    // false and no output, so the user can see the correction first. Unreadable text is left in
    // the field.
    SetDlgItemCoord(dialog, id, v < low ? low : high, units);
    return false;
}

Fixed GetDlgItemMeasure(plat::WindowId dialog, uint32_t id, const UnitHandler* units, int32_t axis) {
    if (!plat::dlgItem(dialog, id))
        return 0;
    const std::string text = plat::dlgItemText(dialog, id);
    int32_t overflow = 0;
    if (units)
        return units->ParseCoord(axis, text, &overflow);
    return dc::ToFixedClamped(EvalSumExpression(text));
}

void SetDlgItemMeasure(plat::WindowId dialog, uint32_t id, Fixed value, const UnitHandler* units, int32_t axis) {
    plat::setDlgItemText(dialog, id, units ? units->FormatCoord(axis, value, true) : FormatFixedDecimals(value, 4));
}

void NormalizeDlgItemMeasure(plat::WindowId dialog, uint32_t id, const UnitHandler* units, int32_t axis) {
    if (!plat::dlgItem(dialog, id))
        return;
    // Reading and writing use the same units and axis, so the user's text is replaced by the
    // standard form of the same measure.
    SetDlgItemMeasure(dialog, id, GetDlgItemMeasure(dialog, id, units, axis), units, axis);
}

void SetScrollPosFixed(plat::WindowId scrollBar, Fixed value) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE;
    if (!plat::scrollInfo(scrollBar, plat::SB_CTL, info))
        return;
    int32_t pos = info.min;
    // A range whose ends are equal would divide by zero below, so the thumb stays at the minimum.
    if (info.max != info.min) {
        const double fraction = (FixedToDouble(value) - info.min) / double(int64_t(info.max) - info.min);
        pos = int32_t(std::floor(double(info.max) * fraction)) + info.min;
    }
    plat::ScrollInfo set;
    set.mask = plat::SIF_POS;
    set.pos = pos;
    plat::setScroll(scrollBar, plat::SB_CTL, set, true);
}

void SetScrollFromValue(plat::WindowId scrollBar, Fixed value) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE;
    if (!plat::scrollInfo(scrollBar, plat::SB_CTL, info))
        return;
    plat::ScrollInfo set;
    set.mask = plat::SIF_POS;
    // The value is rounded to the nearest whole position and held within the bar's range, so 12.6
    // on a bar from 0 to 10 gives 10. The inner max keeps clamp valid if the range is reversed.
    set.pos = std::clamp(int32_t(std::lround(FixedToDouble(value))), info.min, std::max(info.min, info.max));
    plat::setScroll(scrollBar, plat::SB_CTL, set, true);
}

// ---- filling combo boxes ----

int32_t FillComboWithIds(plat::WindowId dialog, uint32_t id, int32_t list, bool firstAtTop) {
    int32_t count = 0;
    if (!dc::ReadyToFill(dialog, id, &count))
        return count;
    std::string text;
    // Each entry's data is its item number less one, whatever its place in the box, so the choice
    // can be read by data. Item 1 is kept back because its place depends on firstAtTop.
    for (int32_t item = 2; dc::LoadItem(list, item, &text); ++item)
        dc::AddEntry(dialog, id, text, item - 1, false);
    dc::AddEntry(dialog, id, dc::ListItem(list, 1), 0, firstAtTop);
    dc::Send(dialog, id, plat::CB_SETCURSEL, 0);
    return dc::ComboCount(dialog, id);
}

int32_t FillComboFromStrings(plat::WindowId dialog, uint32_t id, int32_t list, int32_t count) {
    int32_t have = 0;
    if (!dc::ReadyToFill(dialog, id, &have))
        return have;
    // A count beyond the list's end stops at its end.
    const plat::Module* language = GetLanguageModule();
    const int32_t size = language ? int32_t(language->listSize(plat::ResId(uint32_t(list)))) : 0;
    std::string text;
    // With a negative count the fill runs to the first missing or empty item. With a given count
    // an empty item is added as a blank entry, so later entries keep their positions; a count of 8
    // for a list of 5 adds 5.
    for (int32_t item = 1; count < 0 || item <= std::min(count, size); ++item) {
        if (!dc::LoadItem(list, item, &text) && count < 0)
            break;
        dc::AddEntry(dialog, id, text, 0, false);
    }
    dc::Send(dialog, id, plat::CB_SETCURSEL, 0);
    return dc::ComboCount(dialog, id);
}

int32_t FillComboWithIndexData(plat::WindowId dialog, uint32_t id, int32_t list) {
    int32_t have = 0;
    if (!dc::ReadyToFill(dialog, id, &have))
        return have;
    std::string text;
    // Data and list position agree here from the start: item 1 gets 0, item 2 gets 1.
    for (int32_t item = 1; dc::LoadItem(list, item, &text); ++item)
        dc::AddEntry(dialog, id, text, item - 1, false);
    dc::Send(dialog, id, plat::CB_SETCURSEL, 0);
    return dc::ComboCount(dialog, id);
}

void FillComboFromList(plat::WindowId dialog, uint32_t id, MList* list, int32_t blanks) {
    if (!plat::dlgItem(dialog, id))
        return;
    dc::Send(dialog, id, plat::CB_RESETCONTENT);
    // An owner-drawn box without strings keeps each entry's value as its data.
    for (int32_t i = 0; i < blanks; ++i)
        dc::Send(dialog, id, plat::CB_ADDSTRING, 0, 0);
    // The box receives bare pointers and no reference is taken here, so the list's objects have to
    // live as long as the box may draw or return them.
    for (int32_t i = 0; list && i < list->Count(); ++i)
        dc::Send(dialog, id, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(list->At(i)));
}

void SelectDlgItemText(plat::WindowId dialog, uint32_t id, int32_t start, int32_t end) {
    const plat::WindowId item = plat::dlgItem(dialog, id);
    if (!item)
        return;
    // A start of 0 with an end of -1 selects the whole text, as is usual for EM_SETSEL.
    plat::send(item, plat::Ev::Control, plat::EM_SETSEL, uintptr_t(intptr_t(start)), end);
    plat::setFocus(item);
}

void SetDlgItemDisabled(plat::WindowId dialog, uint32_t id, bool disabled) {
    if (const plat::WindowId item = plat::dlgItem(dialog, id))
        plat::enable(item, !disabled);
}

// ---- the resource alert ----

int32_t ShowResourceAlert(plat::WindowId dialog, uint32_t control, uint32_t resource) {
    uint32_t flags = 0;
    std::string message;
    plat::WindowId owner = 0, item = 0;
    bool found = false;
    try {
        const plat::Module* language = GetLanguageModule();
        const std::string* data = language ? language->raw(plat::ResId(kRcData), plat::ResId(resource)) : nullptr;
        // The record starts with two 16-bit words, so anything shorter than 4 bytes is treated
        // like a missing resource.
        if (data && data->size() >= 4) {
            auto word = [&](size_t at) {
                return uint32_t(uint8_t((*data)[at])) | (uint32_t(uint8_t((*data)[at + 1])) << 8);
            };
            // The words are little-endian and the high half comes first: bytes 01 00 30 00 give
            // 0x10030. Reading byte by byte avoids any demand on alignment.
            flags = (word(0) << 16) | word(2);
            // The message ends at the first 0 after the header, or at the end of the data if there
            // is none.
            const size_t end = data->find('\0', 4);
            message = ApplyParamText(data->substr(4, end == std::string::npos ? std::string::npos : end - 4));
            owner = dialog ? dialog : plat::activeWindow();
            item = dialog ? plat::dlgItem(dialog, control) : 0;
            found = true;
        }
    } catch (const ExceptionRec&) {
        found = false;
    }
    if (!found) {
        std::string caption = dc::ListItem(20163, 25);
        ShowTextBox("Error, resource not found", caption, 0);
        return 2;
    }
    int32_t result = 0;
    try {
        result = ShowAlertDialog(message, flags, owner);
    } catch (const ExceptionRec&) {
        // The second attempt runs without an owner, in case the owner caused the failure. An
        // exception from this one reaches the caller.
        result = ShowAlertDialog(message, 264, 0);
    }
    // The alert runs its own event loop, during which the dialog may have closed, so the control
    // is checked again before it gets the focus.
    if (item && plat::isWindow(item)) {
        plat::setFocus(item);
        const std::string cls = plat::className(item);
        if (cls == "Edit" || cls == "EDIT")
            plat::send(item, plat::Ev::Control, plat::EM_SETSEL, 0, -1);
        else if (cls == "ComboBox" || cls == "COMBOBOX")
            plat::send(item, plat::Ev::Control, plat::CB_SETEDITSEL, 0, plat::makeLparam(0, 256));
    }
    return result;
}

// ---- the HP-GL import's options ----

intptr_t HPGLOptionDialogProc(plat::Event& e) {
    // An ExceptionRec is stopped here and answered as an event not handled, so it does not cross
    // the platform's dispatch.
    try {
        MName* key = MNameIntern("HPLTPref");
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            BlackBoard* board = GetAppBoard();
            // Reading prefers the application's board and falls back to the stored preference; OK
            // below chooses in a similar way, by whether there is an application object.
            Object* value = board ? board->Lookup(key) : static_cast<Object*>(GetPrefValue("HPLTPref"));
            const bool yes = MStringIsYes(ObjectCast<MString>(value));
            const uint32_t radio = yes ? kHPGLYesRadio : kHPGLNoRadio;
            // The two radio ids are passed as a range, so checking one clears the other.
            plat::checkRadioButton(e.window, kHPGLYesRadio, kHPGLNoRadio, radio);
            plat::setFocus(plat::dlgItem(e.window, radio));
            CenterWindowOnFrame(e.window);
            ModalDisableWindows(e.window, true);
            return 0;  // the focus is set
        }
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                // The button is read before EndModalDialog, while the dialog's controls still
                // exist.
                OPtr<MString> value = MStringFromBool(IsDlgItemChecked(e.window, kHPGLYesRadio));
                if (VeltoApp* app = PeekAppObject())
                    app->SetValue(key, value.get());
                else
                    SetPrefText(key, value->GetText());
                EndModalDialog(e.window, 1);
                return 1;
            }
            if (e.code == plat::IDCANCEL) {
                EndModalDialog(e.window, 0);
                return 1;
            }
            return 0;
        default: return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

intptr_t RunHPGLOptionDialog() {
    MApp* app = GetCurrentAide();
    const plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    // The result is 1 after OK. Cancel and a missing template both give 0, so a caller can treat
    // them alike.
    return RunResourceDialog(kHPGLOptionDialog, frame, 0, HPGLOptionDialogProc);
}

}  // namespace iw
