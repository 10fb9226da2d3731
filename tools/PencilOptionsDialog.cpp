// The pencil's options dialog (template 20264, position "InkwrightDlg"):
// the mode radios choose which controls show; the widths are measured
// pairs of 0 to 72 points, the precision a whole-number pair of 1 to 10; OK
// writes the "IWTool..." preferences the pencil reads at each press.
#include <algorithm>
#include <utility>

#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "tools/InkwrightTool.h"

namespace iw {

namespace penciloptions_detail {

// The same key goes to OpenOptionDialog and to both OptionDialogRest calls, so the dialog opens
// and ends under one position name.
constexpr std::string_view kPosition = "InkwrightDlg";
// Open gives the scroll bars this limit as the plain number 72, in whole points, so the two have
// to change together.
constexpr Fixed kMaxWidth = 72 * kFixedOne;

// The controls each clicked or checked radio shows and hides.
struct ModeRow {
    // A control that a row names in neither list keeps the visibility it had, which is how two
    // rows can be applied one after the other.
    uint32_t radio;
    std::initializer_list<uint32_t> shown, hidden;
};
// The rows share 18 controls. The plain row and the variable row each settle all 18. The
// calligraphic row shows 10 and leaves 109 to 116 alone, and either nib row then settles those 8.
// A control added to one mode therefore needs an entry in the plain and variable rows, and in the
// calligraphic row or both nib rows.
const ModeRow kRows[] = {
    {kPencilPlainItem,
     {},
     {106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 120, 2034, 2035, 2201, 2202}},
    {kPencilVariableItem,
     {106, 109, 110, 113, 114, 115, 116, 120, 2035},
     {107, 108, 111, 112, 117, 118, 2034, 2201, 2202}},
    {kPencilCalligraphicItem, {106, 107, 108, 117, 118, 120, 2034, 2035, 2201, 2202}, {}},
    {kPencilFixedNibItem, {111, 112}, {109, 110, 113, 114, 115, 116}},
    {kPencilVariableNibItem, {109, 110, 113, 114, 115, 116}, {111, 112}},
};

// Shows and hides the controls of one radio; an id without a row changes nothing. The call to
// itself goes one level deep, because it passes a nib radio and never the calligraphic one.
void ApplyRow(plat::WindowId dialog, uint32_t radio) {
    for (const ModeRow& row : kRows) {
        if (row.radio != radio)
            continue;
        for (uint32_t id : row.shown)
            plat::show(plat::dlgItem(dialog, id), plat::SW_SHOW);
        for (uint32_t id : row.hidden)
            plat::show(plat::dlgItem(dialog, id), plat::SW_HIDE);
    }
    // The calligraphic row goes on with the checked width radio.
    if (radio == kPencilCalligraphicItem)
        ApplyRow(dialog, IsDlgItemChecked(dialog, kPencilVariableNibItem) ? kPencilVariableNibItem
                                                                          : kPencilFixedNibItem);
}

// With none of the three radios checked the answer is the plain mode.
uint32_t CheckedMode(plat::WindowId dialog) {
    if (IsDlgItemChecked(dialog, kPencilCalligraphicItem))
        return kPencilCalligraphicItem;
    return IsDlgItemChecked(dialog, kPencilVariableItem) ? kPencilVariableItem : kPencilPlainItem;
}

// Fills the controls from the preferences. ApplyRow comes last because CheckedMode and the
// calligraphic row read the radios that are checked here.
void Open(plat::WindowId dialog) {
    if (plat::WindowId dial = plat::dlgItem(dialog, kDialAngleItem + 1))
        plat::setProc(dial, [](plat::Event& e) { return AngleDialProc(e); });
    const bool calligraphic = ReadPrefYes("IWToolCalligraphic", false);
    const bool variable = ReadPrefYes("IWToolVariableWidth", false);
    // The calligraphic preference wins over the variable one. With both set to yes, the
    // calligraphic radio is checked here and the variable nib radio below.
    plat::checkRadioButton(dialog, kPencilPlainItem, kPencilCalligraphicItem,
                           calligraphic ? kPencilCalligraphicItem
                           : variable   ? kPencilVariableItem
                                        : kPencilPlainItem);
    // The nib pair is checked in every mode, even while it is hidden, so that a later click on the
    // calligraphic radio finds a nib radio to follow.
    plat::checkRadioButton(dialog, kPencilFixedNibItem, kPencilVariableNibItem,
                           variable ? kPencilVariableNibItem : kPencilFixedNibItem);
    // The box states the opposite of its preference: it is checked when connecting the dots is
    // off. Commit inverts it again.
    CheckDlgItem(dialog, kPencilDotsItem, !ReadPrefYes("IWToolConnectDots", true));
    CheckDlgItem(dialog, kPencilSimplifyItem, ReadPrefYes("IWToolAutoSimplify", false));
    SetDlgItemAngle(dialog, kDialAngleItem, ReadPrefFixed("IWToolCalligraphicAngle", 45 * kFixedOne));
    // Each scroll bar has the id of its field plus one; the scroll handling in PencilDlg relies on
    // the same numbering.
    for (uint32_t bar : {kPencilNibWidthItem + 1, kPencilMinWidthItem + 1, kPencilMaxWidthItem + 1})
        SetScrollBar(dialog, bar, 0, 72, 0);
    SetScrollBar(dialog, kPencilPrecisionItem + 1, 1, 10, 1);
    ShowMeasuredPair(dialog, kPencilNibWidthItem, ReadPrefFixed("IWToolCalligraphicWidth", 16 * kFixedOne), 4);
    ShowMeasuredPair(dialog, kPencilMinWidthItem, ReadPrefFixed("IWToolMinWidth", 0), 4);
    ShowMeasuredPair(dialog, kPencilMaxWidthItem, ReadPrefFixed("IWToolMaxWidth", 16 * kFixedOne), 4);
    const int16_t precision = ReadPrefShort("IWToolPrecision", 5);
    SetDlgItemLong(dialog, kPencilPrecisionItem, precision);
    SetScrollBarPos(dialog, kPencilPrecisionItem + 1, precision);
    ApplyRow(dialog, CheckedMode(dialog));
}

// Two preferences hold the four choices, as variable/calligraphic: plain no/no, variable yes/no,
// fixed nib no/yes, variable nib yes/yes. Open decodes the same pairs.
void Commit(plat::WindowId dialog) {
    bool variable = false, calligraphic = false;
    if (IsDlgItemChecked(dialog, kPencilVariableItem)) {
        variable = true;
    } else if (!IsDlgItemChecked(dialog, kPencilPlainItem)) {
        calligraphic = true;
        variable = IsDlgItemChecked(dialog, kPencilVariableNibItem);
    }
    WritePrefYes("IWToolVariableWidth", variable);
    WritePrefYes("IWToolCalligraphic", calligraphic);
    WritePrefYes("IWToolConnectDots", !IsDlgItemChecked(dialog, kPencilDotsItem));
    WritePrefYes("IWToolAutoSimplify", IsDlgItemChecked(dialog, kPencilSimplifyItem));
    WritePrefFixed("IWToolCalligraphicAngle", GetDlgItemAngle(dialog, kDialAngleItem));
    // The widths are read and written in every mode, also when their fields are hidden, so
    // switching the mode does not drop the values of the others.
    const Fixed nib = ReadMeasuredField(dialog, kPencilNibWidthItem, 0, kMaxWidth);
    Fixed low = ReadMeasuredField(dialog, kPencilMinWidthItem, 0, kMaxWidth);
    Fixed high = ReadMeasuredField(dialog, kPencilMaxWidthItem, 0, kMaxWidth);
    const int16_t precision = int16_t(ClampWholeField(dialog, kPencilPrecisionItem, 1, 10, 5));
    WritePrefShort("IWToolPrecision", precision);
    WritePrefFixed("IWToolCalligraphicWidth", nib);
    // The smaller width is stored as the minimum whichever field it was typed in: a minimum of 20
    // and a maximum of 8 are saved as 8 and 20.
    if (high < low)
        std::swap(low, high);
    WritePrefFixed("IWToolMinWidth", low);
    WritePrefFixed("IWToolMaxWidth", high);
}

// Answers 1 for the messages handled here; commands and messages it does not know get the answer
// of OptionDialogRest.
intptr_t PencilDlg(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog:
            OpenOptionDialog(e.window, kPosition);
            Open(e.window);
            return 1;
        case plat::Ev::Command: {
            const uint32_t note = plat::hiWord(e.wparam);
            switch (e.code) {
                case plat::IDOK:
                    Commit(e.window);
                    CommitOptionDialog(e.window);
                    return 1;
                case kPencilPlainItem:
                case kPencilVariableItem:
                case kPencilCalligraphicItem:
                case kPencilFixedNibItem:
                case kPencilVariableNibItem:
                    // Other notifications of the radios are answered as handled, but only a click
                    // changes which controls show.
                    if (note == plat::BN_CLICKED)
                        ApplyRow(e.window, e.code);
                    return 1;
                case kPencilPrecisionItem:
                    // Takes the same 1, 10 and 5 as the call in Commit.
                    ClampWholeField(e.window, kPencilPrecisionItem, 1, 10, 5);
                    return 1;
                case kPencilNibWidthItem:
                case kPencilMinWidthItem:
                case kPencilMaxWidthItem:
                    // An edit control also sends EN_CHANGE when the program sets its text. The
                    // focus test lets through only changes in the field the user is in, so filling
                    // the fields in Open does not count as typing.
                    if (note == plat::EN_CHANGE && plat::focus() == plat::dlgItem(e.window, e.code))
                        MeasuredFieldChanged(e.window, e.code, 0, kMaxWidth);
                    return 1;
                case kDialAngleItem:
                    if (note == plat::EN_CHANGE && plat::focus() == plat::dlgItem(e.window, e.code)) {
                        const plat::WindowId dial = plat::dlgItem(e.window, kDialAngleItem + 1);
                        // The null rectangle marks the whole dial for repainting, and the update
                        // paints it at once, so it keeps up with the typing. The order matters: an
                        // update with nothing marked paints nothing.
                        plat::invalidate(dial, static_cast<const plat::Rect*>(nullptr), true);
                        plat::update(dial);
                    }
                    return 1;
                default:
                    return OptionDialogRest(e, kPosition);
            }
        }
        case plat::Ev::HScroll:
        case plat::Ev::VScroll:
            // The precision is tested apart from the widths because it scrolls as a whole number,
            // while the three width bars go through the measured pair.
            if (IsScrollOf(e, kPencilPrecisionItem + 1)) {
                ScrollWholePair(e.window, kPencilPrecisionItem + 1, e.code, int16_t(plat::hiWord(e.wparam)), 1, 2);
                return 1;
            }
            for (uint32_t field : {kPencilNibWidthItem, kPencilMinWidthItem, kPencilMaxWidthItem})
                if (IsScrollOf(e, field + 1)) {
                    ScrollMeasuredPair(e.window, field + 1, e.code, int16_t(plat::hiWord(e.wparam)), 0, kMaxWidth);
                    return 1;
                }
            // A scroll of any other bar ends here and does not reach OptionDialogRest.
            return 0;
        default:
            return OptionDialogRest(e, kPosition);
    }
}

}  // namespace penciloptions_detail

// The preferences change only through OK, since Commit is called nowhere else.
intptr_t RunPencilOptions() {
    return RunOptionDialog(kPencilOptionsDialog, 0, penciloptions_detail::PencilDlg);
}

}  // namespace iw
