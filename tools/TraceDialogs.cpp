// The trace tool's two dialogs: the trace options (template 20262,
// position "EditTraceDlg"), which edit a copy of the tool's settings record
// and hand it back on OK, and the wand's action on a ready selection
// (template 20268, position "EditWandProc") over "WandToolOptions".

#include <algorithm>
#include <cmath>

#include "Win/Framework/DialogControls.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "tools/TraceTool.h"

namespace iw {

namespace tracedialogs_detail {

constexpr std::string_view kTracePosition = "EditTraceDlg";
constexpr std::string_view kWandPosition = "EditWandProc";
constexpr Fixed kMinWidth = 2 * kFixedOne, kMaxWidth = 10 * kFixedOne;

// The combo boxes and the string lists they are filled from.
struct ListCombo {
    uint32_t item;
    int32_t list;
};
// Except for the colour count, which is read back as a number, a combo's row index is the stored
// value or its zero/nonzero state, so the row order of these string lists matters.
constexpr ListCombo kCombos[] = {{kTraceColorsItem, 3100},  {kTraceGreysItem, 3101},  {kTraceResolutionItem, 3102},
                                 {kTraceLayersItem, 3103},  {kTraceMethodItem, 3104}, {kTraceAreasItem, 3106},
                                 {kTraceColorModeItem, 3105}};

// A tolerance field, its bar (item + 1), range and page step.
struct Tolerance {
    uint32_t item;
    int32_t high, page;
};
// The order is shared with values in Open and targets in Commit (tightness, noise, tolerance);
// reordering one without the others would swap settings.
constexpr Tolerance kTolerances[] = {{kTraceConformityItem, 10, 2}, {kTraceNoiseItem, 20, 2}, {kTraceLevelItem, 255, 10}};

// Points at the working copy in RunTraceOptions while the dialog runs and is null otherwise; the
// dialog procedure leaves events unhandled when it is null.
TraceOptions* gRecord = nullptr;

// The controls each conversion method shows; the rest of 107, 108, 109,
// 114, 115 and 130 are hidden.
void ShowMethod(plat::WindowId dialog, int32_t method) {
    static constexpr uint32_t kAll[] = {107, 108, 109, 114, 115, 130};
    auto shown = [method](uint32_t id) {
        switch (method) {
            case 1: return id == 130;
            case 2: return id == 109 || id == 114 || id == 115;
            default: return id == 107 || id == 108;
        }
    };
    for (uint32_t id : kAll)
        plat::show(plat::dlgItem(dialog, id), shown(id) ? plat::SW_SHOW : plat::SW_HIDE);
}

// The width field in whole points within 2..10; rewritten when that changed
// what it says. The whole points.
int16_t KeepWidth(plat::WindowId dialog) {
    // The bounds passed here are far wider than 2..10, so the narrowing is left to the clamp below
    // and an out-of-range entry can be noticed.
    const Fixed typed = ReadMeasuredField(dialog, kTraceWidthItem, -32767 * kFixedOne, 32767 * kFixedOne);
    const Fixed kept = std::clamp(typed, kMinWidth, kMaxWidth);
    const int16_t whole = int16_t(std::lround(FixedToDouble(kept)));
    // Compares with the typed value, not the clamped one, so both a fraction and an overshoot are
    // rewritten: 3.6 becomes 4, and 12 is clamped to 10.
    if (whole * kFixedOne != typed)
        SetDlgItemLength(dialog, kTraceWidthItem, whole * kFixedOne, 0);
    return whole;
}

// The colour count within 2..256, written back when outside.
int16_t KeepColours(plat::WindowId dialog, int16_t fallback) {
    int32_t typed = 0;
    // When the read fails the field stays as it is and the caller's value stands.
    if (!GetDlgItemLong(dialog, kTraceColorsItem, &typed))
        return fallback;
    const int32_t kept = std::clamp(typed, 2, 256);
    if (kept != typed)
        SetDlgItemLong(dialog, kTraceColorsItem, kept);
    return int16_t(kept);
}

int16_t Selection(plat::WindowId dialog, uint32_t item, int16_t fallback) {
    // A negative index means no row is selected, and the setting then keeps its previous value.
    const int32_t sel = GetDlgComboSel(dialog, item);
    return sel < 0 ? fallback : int16_t(sel);
}

void Open(plat::WindowId dialog, const TraceOptions& o) {
    // The lists are filled first because the selections below need rows to select.
    for (const ListCombo& c : kCombos)
        FillComboWithIds(dialog, c.item, c.list, true);
    SetDlgItemLong(dialog, kTraceColorsItem, o.colorCount);
    SetDlgComboSel(dialog, kTraceGreysItem, o.greys ? 1 : 0);
    SetDlgComboSel(dialog, kTraceResolutionItem, o.resolution);
    SetDlgComboSel(dialog, kTraceLayersItem, o.layers);
    SetDlgComboSel(dialog, kTraceMethodItem, o.pathKind);
    SetDlgComboSel(dialog, kTraceColorModeItem, o.cmyk ? 1 : 0);
    SetDlgComboSel(dialog, kTraceAreasItem, o.isolate);
    CheckDlgItem(dialog, kTraceUniformItem, o.uniform != 0);
    SetDlgItemLength(dialog, kTraceWidthItem, o.lineWidth * kFixedOne, 2);
    ShowMethod(dialog, o.pathKind);
    const int16_t values[] = {o.tightness, o.noise, o.tolerance};
    for (size_t i = 0; i < std::size(kTolerances); ++i) {
        SetScrollBar(dialog, kTolerances[i].item + 1, 0, kTolerances[i].high, values[i]);
        SetDlgItemLong(dialog, kTolerances[i].item, values[i]);
    }
}

void Commit(plat::WindowId dialog, TraceOptions& o) {
    // Each read falls back to the value already in the record, so a control that gives no answer
    // leaves its setting alone. The greys and colour model flags are also normalised to 0 or 1.
    o.colorCount = KeepColours(dialog, o.colorCount);
    o.greys = Selection(dialog, kTraceGreysItem, o.greys) == 0 ? 0 : 1;
    o.resolution = Selection(dialog, kTraceResolutionItem, o.resolution);
    o.layers = Selection(dialog, kTraceLayersItem, o.layers);
    o.pathKind = Selection(dialog, kTraceMethodItem, o.pathKind);
    o.isolate = Selection(dialog, kTraceAreasItem, o.isolate);
    o.uniform = IsDlgItemChecked(dialog, kTraceUniformItem) ? 1 : 0;
    o.cmyk = Selection(dialog, kTraceColorModeItem, o.cmyk) == 0 ? 0 : 1;
    o.lineWidth = KeepWidth(dialog);
    int16_t* targets[] = {&o.tightness, &o.noise, &o.tolerance};
    for (size_t i = 0; i < std::size(kTolerances); ++i)
        *targets[i] = int16_t(ClampWholeField(dialog, kTolerances[i].item, 0, kTolerances[i].high, *targets[i]));
}

intptr_t EditTraceDlg(plat::Event& e) {
    if (!gRecord)
        return 0;
    switch (e.kind) {
        case plat::Ev::InitDialog:
            OpenOptionDialog(e.window, kTracePosition);
            Open(e.window, *gRecord);
            return 1;
        case plat::Ev::Command: {
            if (e.code == plat::IDOK) {
                // The controls are read into the record before the dialog is committed, so the
                // record is complete when RunTraceOptions copies it back.
                Commit(e.window, *gRecord);
                CommitOptionDialog(e.window);
                return 1;
            }
            // Every other control's notification keeps the width and the
            // colour count within their ranges.
            if (e.code != kTraceWidthItem && e.code != plat::IDCANCEL)
                KeepWidth(e.window);
            // The field's own notifications are left out so that typing is not disturbed: the "1"
            // on the way to "16" would otherwise be rewritten to 2 at once. Cancel is left out as
            // well, since its values are dropped.
            if (e.code != kTraceColorsItem && e.code != plat::IDCANCEL)
                KeepColours(e.window, gRecord->colorCount);
            // The high word of wparam holds the notification code; the combo's other notifications
            // fall through to the shared handling at the end.
            if (e.code == kTraceMethodItem && plat::hiWord(e.wparam) == plat::CBN_SELCHANGE) {
                ShowMethod(e.window, GetDlgComboSel(e.window, kTraceMethodItem));
                return 1;
            }
            for (const Tolerance& t : kTolerances)
                if (e.code == t.item) {
                    // Unlike the width and the colour count, a tolerance field is checked on its
                    // own notifications.
                    ClampWholeField(e.window, t.item, 0, t.high, 0);
                    return 1;
                }
            return OptionDialogRest(e, kTracePosition);
        }
        case plat::Ev::HScroll:
        case plat::Ev::VScroll:
            for (const Tolerance& t : kTolerances)
                if (IsScrollOf(e, t.item + 1)) {
                    // The line step is 1 for all three bars, while the page step comes from the
                    // table: 2 for conformity and noise, 10 for the level.
                    ScrollWholePair(e.window, t.item + 1, e.code, int16_t(plat::hiWord(e.wparam)), 1, t.page);
                    return 1;
                }
            return 0;
        default:
            return OptionDialogRest(e, kTracePosition);
    }
}

intptr_t EditWandProc(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog:
            OpenOptionDialog(e.window, kWandPosition);
            // The two ids bound the radio group, within which one button is checked. A missing
            // preference reads as 0 and picks the first button; any nonzero value picks the
            // convert button.
            plat::checkRadioButton(e.window, kWandTraceInsideItem, kWandConvertItem,
                                   ReadPrefShort("WandToolOptions", 0) == 0 ? kWandTraceInsideItem
                                                                             : kWandConvertItem);
            return 1;
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                // The preference is written on OK only, so leaving the dialog another way keeps
                // the old choice.
                WritePrefShort("WandToolOptions", IsDlgItemChecked(e.window, kWandConvertItem) ? 1 : 0);
                CommitOptionDialog(e.window);
                return 1;
            }
            return OptionDialogRest(e, kWandPosition);
        default:
            return OptionDialogRest(e, kWandPosition);
    }
}

}  // namespace tracedialogs_detail

bool RunTraceOptions(TraceOptions* options) {
    using namespace tracedialogs_detail;
    TraceOptions working = *options;
    // Must be set before the dialog runs, because its initialisation already reads the record, and
    // is cleared afterwards so that it never outlives the local copy.
    gRecord = &working;
    const intptr_t result = RunOptionDialog(kTraceOptionsDialog, 0, EditTraceDlg);
    gRecord = nullptr;
    // Any result but OK, a cancelled dialog included, returns before the copy back, so the
    // caller's options stay untouched.
    if (result != kOptionDialogOK)
        return false;
    *options = working;
    return true;
}

bool RunWandOptions() {
    // No record is passed, since the procedure reads and writes the preference itself; the answer
    // only tells whether OK ended the dialog.
    return RunOptionDialog(kWandActionDialog, 0, tracedialogs_detail::EditWandProc) == kOptionDialogOK;
}

}  // namespace iw
