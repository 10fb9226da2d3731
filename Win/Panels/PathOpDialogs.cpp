/*
 * Runs the modal dialogs that ask for the values of the expand stroke, inset, transparency and
 * simplify operations, with a preview on the document. Each Run function keeps a record on its
 * stack, and RunWith points a global at it so that the dialog procedure can reach it. The
 * procedure reads the fields on Preview and OK; the caller's values change only after OK. A
 * preview goes through the context's MultiCmd and is rolled back before the accepted values are
 * used. InstallPathOpDialogs hands the four functions over as hooks.
 */
#include "Win/Panels/PathOpDialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/MApp.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace pathopdialogs_detail {

constexpr char kExpandPosition[] = "ExpandDlg", kInsetPosition[] = "InsetDlg", kAlphaPosition[] = "AlphaDlg",
               kSimplifyPosition[] = "SimplifyDlg";
constexpr Fixed kMaxExpandWidth = 288 * kFixedOne;
constexpr Fixed kMaxInset = 1000 * kFixedOne;
constexpr Fixed kMaxTolerance = 10 * kFixedOne;
// Slots 0 to 9 are stored as SimplifyTolerance0 to SimplifyTolerance9; the name without a digit
// holds the tolerance in use.
constexpr int32_t kHistoryCount = 10;

plat::WindowId Frame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

const UnitHandler* CurrentUnits() {
    DocMan* doc = GetCurrentDocMan();
    return doc ? ObjectCast<UnitHandler>(doc->GetValue("Units")) : nullptr;
}

int16_t UnitCode() {
    const UnitHandler* units = CurrentUnits();
    return units ? units->GetUnits() : kUnitPoints;
}

// A length in the document's unit (points without a document).
void ShowMeasure(plat::WindowId dialog, uint32_t item, Fixed value) {
    if (const UnitHandler* units = CurrentUnits()) {
        plat::setDlgItemText(dialog, item, units->FormatValue(value, true));
        return;
    }
    SetDlgItemFixed(dialog, item, value, 2);
}

Fixed ReadMeasure(plat::WindowId dialog, uint32_t item, Fixed low, Fixed high) {
    return ReadItemMeasure(dialog, item, low, high, CurrentUnits(), 2);
}

// The bar's range and position (its positions are whole steps).
void SetBar(plat::WindowId dialog, uint32_t bar, int32_t low, int32_t high, int32_t pos) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE | plat::SIF_POS;
    info.min = low;
    info.max = high;
    // A value beyond the bar rests at its end: a width of 100 points on the 0 to 50 expand bar
    // gives position 50. The range must have low no greater than high, as std::clamp requires.
    info.pos = std::clamp(pos, low, high);
    plat::setScroll(plat::dlgItem(dialog, bar), plat::SB_CTL, info);
}

void BarRange(plat::WindowId dialog, uint32_t bar, int32_t* low, int32_t* high, int32_t* pos) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE | plat::SIF_POS;
    plat::scrollInfo(plat::dlgItem(dialog, bar), plat::SB_CTL, info);
    *low = info.min;
    *high = info.max;
    *pos = info.pos;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t WholePoints(Fixed value) {
    return int32_t(std::lround(FixedToDouble(value)));
}

// A measure field and its bar of whole points: the field moves the bar,
// the bar steps the field by the document's unit.
void MoveBarToField(plat::WindowId dialog, Fixed low, Fixed high) {
    int32_t min = 0, max = 0, pos = 0;
    // The range set at InitDialog is read back from the bar, so the same code serves expand's 0 to
    // 50 and inset's -24 to 24.
    BarRange(dialog, kPathOpValueBar, &min, &max, &pos);
    SetBar(dialog, kPathOpValueBar, min, max, WholePoints(ReadMeasure(dialog, kPathOpValueItem, low, high)));
}

void StepField(plat::WindowId dialog, uint32_t request, int32_t thumb, Fixed low, Fixed high) {
    const Fixed value = ReadMeasure(dialog, kPathOpValueItem, low, high);
    const Fixed stepped = ScrollStepInUnits(value, UnitCode(), request, thumb, low, high);
    int32_t min = 0, max = 0, pos = 0;
    BarRange(dialog, kPathOpValueBar, &min, &max, &pos);
    const int32_t whole = WholePoints(stepped);
    // A step that leaves the bar's range is dropped whole, so field and bar stay as they were. On
    // expand's 0 to 50 bar a result of 51 is refused, though low and high allow up to 288 points;
    // a larger width has to be typed.
    if (whole < min || whole > max)
        return;
    SetBar(dialog, kPathOpValueBar, min, max, whole);
    ShowMeasure(dialog, kPathOpValueItem, stepped);
}

// A code other than 1 or 2 checks the butt button, so one cap button is checked whatever the
// caller passes in.
uint32_t CapItem(int16_t cap) {
    return cap == 2 ? kCapSquareItem : cap == 1 ? kCapRoundItem : kCapButtItem;
}
uint32_t JoinItem(int16_t join) {
    return join == 2 ? kJoinBevelItem : join == 1 ? kJoinRoundItem : kJoinMiterItem;
}

// For a scroll event e.code is the scroll request and lparam the bar's window; for a Command
// e.code is the control's id and the high word of wparam the notification.
bool IsScroll(const plat::Event& e) {
    return (e.kind == plat::Ev::HScroll || e.kind == plat::Ev::VScroll) &&
           plat::WindowId(e.lparam) == plat::dlgItem(e.window, kPathOpValueBar);
}

bool FieldChanged(const plat::Event& e, uint32_t item) {
    return e.kind == plat::Ev::Command && e.code == item && plat::hiWord(e.wparam) == plat::EN_CHANGE;
}

// What every dialog of this file does first: the help, the place, the
// other windows disabled while it runs, Cancel.
struct Common {
    const char* position;
    bool Open(plat::Event& e) const {
        RestoreWindowPos(e.window, position);
        ModalDisableWindows(e.window, true);
        return true;
    }
    intptr_t Rest(plat::Event& e) const { return CancelOrKeepPosition(e, position); }
};

// --- Previews

// A dialog's preview: the operation run with the values the dialog shows,
// into the context's MultiCmd. A second preview, OK and Cancel roll the
// last one back first, so the document is as it was whenever the dialog
// ends; the dispatcher then runs the operation with the accepted values.
struct PreviewRun {
    const PathOpContext* context = nullptr;
    // True only between an operation that changed the document and its rollback; UndoPreview
    // relies on it to roll back at most once.
    bool previewed = false;
};

void RefreshSelection(const PathOpContext& context) {
    DocMan* doc = context.document;
    if (!doc)
        return;
    // Only the first selected element is reported as changed; the selection update and the view
    // calls below run even when nothing is selected.
    if (List* selection = doc->GetSelection(); selection && selection->Count() > 0)
        if (auto* first = ObjectCast<Element>(selection->At(0)))
            doc->ElementChanged(first, 0, true);
    doc->UpdateSelection(false);
    // The views learn of the change and draw it at idle, which a modal
    // dialog's loop never reaches: the changes are published and the views
    // prepare their buffers now, so that the preview shows while the dialog
    // is open.
    FlushPendingDocChanges();
    doc->UpdateAfterChange(false, true);
    doc->PrepareAllViews();
}

// Clearing the flag makes a second call do nothing, so the Run functions can call it again after
// the procedure has done so.
void UndoPreview(PreviewRun* run) {
    if (!run->previewed || !run->context || !run->context->multiCmd)
        return;
    run->context->multiCmd->Rollback();
    run->previewed = false;
}

// op runs the operation on the context and answers whether it changed
// anything.
template <typename Op>
void Preview(PreviewRun* run, Op op) {
    if (!run->context || !run->context->multiCmd)
        return;
    // The earlier preview goes first, so the operation starts from the original paths: width 4
    // followed by width 6 shows 6 on the original stroke, not on the outcome of 4.
    UndoPreview(run);
    // Finish and the flag are for an operation that changed something. The refresh below runs
    // either way, because the rollback above may have changed what the views show.
    if (op(*run->context)) {
        run->previewed = true;
        run->context->multiCmd->Finish();
    }
    RefreshSelection(*run->context);
}

// Cancel takes an applied preview back before the dialog ends.
void CancelPreview(PreviewRun* run) {
    // Noted before UndoPreview clears the flag; without it the views would not be refreshed after
    // the rollback.
    const bool had = run->previewed;
    UndoPreview(run);
    if (had && run->context)
        RefreshSelection(*run->context);
}

// The preview button shows only where there is a selection to preview on.
void ShowPreviewButton(plat::WindowId dialog, uint32_t item, const PreviewRun& run) {
    // Preview works through the MultiCmd and redraws through the document, so the button is
    // disabled when either of them, or the context, is null.
    const bool can = run.context && run.context->multiCmd && run.context->document;
    plat::enable(plat::dlgItem(dialog, item), can);
}

// --- Expand Stroke

struct ExpandRun {
    // The members stand in the order width, miter, join, cap, and RunExpandStrokeDialog fills the
    // record by position, so the two must change together.
    Fixed width = 0, miter = 0;
    int16_t join = 0, cap = 0;
    PreviewRun preview;
};
// Set only while RunWith runs the dialog; null makes the procedure answer 0 to every message.
ExpandRun* gExpand = nullptr;

intptr_t ExpandProc(plat::Event& e) {
    ExpandRun* run = gExpand;
    const Common common{kExpandPosition};
    if (!run || HelpHookMessage(e, true))
        return run ? 1 : 0;
    try {
        if (e.kind == plat::Ev::InitDialog) {
            plat::checkRadioButton(e.window, kCapSquareItem, kCapButtItem, CapItem(run->cap));
            plat::checkRadioButton(e.window, kJoinMiterItem, kJoinBevelItem, JoinItem(run->join));
            ShowMeasure(e.window, kPathOpValueItem, run->width);
            SetBar(e.window, kPathOpValueBar, 0, 50, WholePoints(run->width));
            SetDlgItemFixed(e.window, kPathOpMiterItem, run->miter, 4);
            ShowPreviewButton(e.window, kPathOpPreviewItem, run->preview);
            common.Open(e);
            return 1;
        }
        if (IsScroll(e)) {
            StepField(e.window, e.code, int16_t(plat::hiWord(e.wparam)), 0, kMaxExpandWidth);
            return 1;
        }
        if (FieldChanged(e, kPathOpValueItem)) {
            MoveBarToField(e.window, 0, kMaxExpandWidth);
            return 1;
        }
        if (e.kind == plat::Ev::Command) {
            switch (e.code) {
                // The buttons write straight into the run record, which the preview then uses. A
                // Cancel still leaves the caller's values alone, since they are copied back only
                // after OK.
                case kCapSquareItem: run->cap = 2; return 1;
                case kCapRoundItem: run->cap = 1; return 1;
                case kCapButtItem: run->cap = 0; return 1;
                case kJoinMiterItem: run->join = 0; return 1;
                case kJoinRoundItem: run->join = 1; return 1;
                case kJoinBevelItem: run->join = 2; return 1;
                case kPathOpPreviewItem: {
                    const Fixed width = ReadMeasure(e.window, kPathOpValueItem, 0, kMaxExpandWidth);
                    const Fixed miter = ReadItemFixed(e.window, kPathOpMiterItem, kFixedOne, 57 * kFixedOne);
                    Preview(&run->preview, [&](const PathOpContext& c) {
                        return bool(ExpandStrokeOp(c, width, run->join, miter, run->cap));
                    });
                    return 1;
                }
                case plat::IDOK:
                    // The fields are read while the dialog is still open; the preview is then
                    // rolled back, so that the accepted values are applied to the original paths.
                    run->width = ReadMeasure(e.window, kPathOpValueItem, 0, kMaxExpandWidth);
                    run->miter = ReadItemFixed(e.window, kPathOpMiterItem, kFixedOne, 57 * kFixedOne);
                    UndoPreview(&run->preview);
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                case plat::IDCANCEL:
                    CancelPreview(&run->preview);
                    break;
                default: break;
            }
        }
        return common.Rest(e);
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// --- Inset Path

struct InsetRun {
    // Mode and step count have no member: they go to the InsetMode and InsetSteps preferences on
    // OK and to a preview as arguments.
    Fixed distance = 0, miter = 0;
    int16_t join = 0;
    PreviewRun preview;
};
InsetRun* gInset = nullptr;

intptr_t InsetProc(plat::Event& e) {
    InsetRun* run = gInset;
    const Common common{kInsetPosition};
    if (!run || HelpHookMessage(e, true))
        return run ? 1 : 0;
    try {
        if (e.kind == plat::Ev::InitDialog) {
            plat::checkRadioButton(e.window, kJoinMiterItem, kJoinBevelItem, JoinItem(run->join));
            ShowMeasure(e.window, kPathOpValueItem, run->distance);
            SetBar(e.window, kPathOpValueBar, -24, 24, WholePoints(run->distance));
            SetDlgItemFixed(e.window, kPathOpMiterItem, run->miter, 4);
            FillComboWithIds(e.window, kInsetModeItem, kInsetModeList, true);
            // The list must be filled before an entry can be selected by its data. A negative
            // stored mode opens as 0, and a stored step count outside 1 to 1000 is brought to the
            // nearer end.
            SelectDlgComboByData(e.window, kInsetModeItem, std::max(GetPrefNumber("InsetMode"), 0));
            SetDlgItemShort(e.window, kInsetStepsItem, int16_t(std::clamp(GetPrefNumber("InsetSteps"), 1, 1000)));
            ShowPreviewButton(e.window, kPathOpPreviewItem, run->preview);
            common.Open(e);
            return 1;
        }
        if (IsScroll(e)) {
            // The cast to int16_t keeps the sign of the thumb position: a high word of 0xFFF4 is
            // -12 on the -24 to 24 bar.
            StepField(e.window, e.code, int16_t(plat::hiWord(e.wparam)), -kMaxInset, kMaxInset);
            return 1;
        }
        if (FieldChanged(e, kPathOpValueItem)) {
            MoveBarToField(e.window, -kMaxInset, kMaxInset);
            return 1;
        }
        if (e.kind == plat::Ev::Command) {
            switch (e.code) {
                case kJoinMiterItem: run->join = 0; return 1;
                case kJoinRoundItem: run->join = 1; return 1;
                case kJoinBevelItem: run->join = 2; return 1;
                case kPathOpPreviewItem: {
                    const Fixed distance = ReadMeasure(e.window, kPathOpValueItem, -kMaxInset, kMaxInset);
                    // Starts as the limit in the record, which stays when the text is no number;
                    // unlike in the expand dialog, no range is applied here.
                    Fixed miter = run->miter;
                    GetDlgItemFixed(e.window, kPathOpMiterItem, &miter);
                    int16_t steps = 1;
                    GetDlgItemShortInRange(e.window, kInsetStepsItem, &steps, 1, 1000);
                    steps = std::clamp<int16_t>(steps, 1, 1000);
                    const auto mode = int16_t(std::max<intptr_t>(GetDlgComboItemData(e.window, kInsetModeItem), 0));
                    Preview(&run->preview, [&](const PathOpContext& c) {
                        return bool(InsetPathOp(c, distance, run->join, miter, steps, mode));
                    });
                    return 1;
                }
                case plat::IDCANCEL:
                    CancelPreview(&run->preview);
                    break;
                case plat::IDOK: {
                    UndoPreview(&run->preview);
                    run->distance = ReadMeasure(e.window, kPathOpValueItem, -kMaxInset, kMaxInset);
                    // The miter limit is taken as typed (a text that is no
                    // number keeps the last one).
                    Fixed miter = run->miter;
                    if (GetDlgItemFixed(e.window, kPathOpMiterItem, &miter))
                        run->miter = miter;
                    SetPrefNumber("InsetMode", int32_t(GetDlgComboItemData(e.window, kInsetModeItem)));
                    int16_t steps = 1;
                    GetDlgItemShortInRange(e.window, kInsetStepsItem, &steps, 1, 1000);
                    SetPrefNumber("InsetSteps", std::clamp<int32_t>(steps, 1, 1000));
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                default: break;
            }
        }
        return common.Rest(e);
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// --- Transparency

int32_t ReadPercent(plat::WindowId dialog) {
    int32_t value = 0;
    GetDlgItemLongInRange(dialog, kPathOpValueItem, &value, 0, 100);
    return std::clamp(value, 0, 100);
}

// The percentage the transparency dialog shows and, on OK, stores.
struct AlphaRun {
    int16_t value = 75;
    PreviewRun preview;
};
AlphaRun* gAlpha = nullptr;

intptr_t AlphaProc(plat::Event& e) {
    AlphaRun* run = gAlpha;
    const Common common{kAlphaPosition};
    if (!run || HelpHookMessage(e, true))
        return run ? 1 : 0;
    try {
        if (e.kind == plat::Ev::InitDialog) {
            const int32_t value = std::clamp<int32_t>(run->value, 0, 100);
            SetDlgItemLong(e.window, kPathOpValueItem, value);
            SetBar(e.window, kPathOpValueBar, 0, 100, value);
            ShowPreviewButton(e.window, kPathOpPreviewItem, run->preview);
            common.Open(e);
            return 1;
        }
        if (IsScroll(e)) {
            int32_t min = 0, max = 0, pos = 0;
            // Steps start from the bar's position, which the FieldChanged branch keeps level with
            // the typed percentage. A page down at 95 gives 105, which is outside the range, so
            // the value stays at 95 and does not stop at 100.
            BarRange(e.window, kPathOpValueBar, &min, &max, &pos);
            switch (e.code) {
                case plat::SB_LINEUP: pos -= 1; break;
                case plat::SB_LINEDOWN: pos += 1; break;
                case plat::SB_PAGEUP: pos -= 10; break;
                case plat::SB_PAGEDOWN: pos += 10; break;
                case plat::SB_THUMBTRACK:
                case plat::SB_THUMBPOSITION: pos = int16_t(plat::hiWord(e.wparam)); break;
                default: return 1;
            }
            // A step that would leave 0..100 keeps the bar and the field.
            if (pos >= 0 && pos <= 100) {
                SetBar(e.window, kPathOpValueBar, 0, 100, pos);
                SetDlgItemLong(e.window, kPathOpValueItem, pos);
            }
            return 1;
        }
        if (FieldChanged(e, kPathOpValueItem)) {
            SetBar(e.window, kPathOpValueBar, 0, 100, ReadPercent(e.window));
            return 1;
        }
        if (e.kind == plat::Ev::Command && e.code == kPathOpPreviewItem) {
            const auto value = static_cast<int16_t>(ReadPercent(e.window));
            Preview(&run->preview,
                    [&](const PathOpContext& c) { return bool(TransparencyOp(c, value)); });
            return 1;
        }
        if (e.kind == plat::Ev::Command && e.code == plat::IDCANCEL)
            CancelPreview(&run->preview);
        if (e.kind == plat::Ev::Command && e.code == plat::IDOK) {
            const int32_t value = ReadPercent(e.window);
            // The percentage goes both to the record, for the caller's pointer, and to AlphaValue,
            // which is written even when the caller passed no pointer.
            run->value = static_cast<int16_t>(value);
            SetPrefNumber("AlphaValue", value);
            UndoPreview(&run->preview);
            EndModalDialog(e.window, plat::IDOK);
            return 1;
        }
        return common.Rest(e);
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// --- Simplify

PreviewRun* gSimplify = nullptr;

// A tolerance as the list shows it: two decimals, the locale's separator.
std::string ToleranceText(double points) {
    char text[32];
    // A value of 0.5 becomes 0.50, and 0,50 where the locale writes a comma.
    std::snprintf(text, sizeof text, "%2.2f", points);
    std::string shown(text);
    // "%2.2f" pads to two characters at least; the list shows no blank.
    shown.erase(0, shown.find_first_not_of(' '));
    ToLocaleDecimalPoint(shown);
    return shown;
}

// Answers -1 for a slot that is missing or holds no number, which lies outside the 0 to 10 that
// the list accepts. Only the start of the text has to be a number, so "2.5 pt" reads as 2.5.
double HistoryValue(int32_t i) {
    MString* value = GetPrefValue("SimplifyTolerance" + std::to_string(i));
    if (!value)
        return -1;
    std::string text = value->GetString();
    ToCDecimalPoint(text);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end && end != text.c_str() && std::isfinite(v) ? v : -1;
}

double CurrentTolerance() {
    MString* value = GetPrefValue("SimplifyTolerance");
    return value ? MStringToDouble(value) : 1.0;
}

Fixed ReadTolerance(plat::WindowId dialog) {
    std::string text;
    GetDlgComboText(dialog, kSimplifyToleranceItem, &text, kDlgTextMax);
    // No unit handler is passed, so the tolerance does not follow the document's unit as the
    // fields read by ReadMeasure do.
    return ParseMeasureText(text, 0, kMaxTolerance, nullptr, 2);
}

void ShowTolerance(plat::WindowId dialog, Fixed value) {
    plat::setDlgItemText(dialog, kSimplifyToleranceItem, ToleranceText(FixedToDouble(value)));
    // The bar has 40 steps of a quarter point: 1.5 stands at 6, and 1.3 gives 5.2 and so rests at
    // 5, while the field still shows 1.30.
    SetBar(dialog, kSimplifyBar, 0, 40, int32_t(std::lround(FixedToDouble(value) * 4)));
}

std::string ComboItemText(plat::WindowId dialog, int32_t index) {
    const plat::WindowId combo = plat::dlgItem(dialog, kSimplifyToleranceItem);
    // The length excludes the terminating zero, so the buffer gets one character more and is cut
    // back to the text afterwards. An index past the last item answers a negative length, hence
    // the empty string.
    const intptr_t length = plat::send(combo, plat::Ev::Control, plat::CB_GETLBTEXTLEN, uintptr_t(index), 0);
    if (length < 0)
        return {};
    std::string text(size_t(length) + 1, '\0');
    plat::send(combo, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The typed value enters the history at the top when it is new; the
// values listed move down by one and the tenth falls off.
void UpdateHistory(plat::WindowId dialog) {
    std::string typed;
    GetDlgComboText(dialog, kSimplifyToleranceItem, &typed, kDlgTextMax);
    ToCDecimalPoint(typed);
    char* end = nullptr;
    const double value = std::strtod(typed.c_str(), &end);
    if (!end || end == typed.c_str() || !std::isfinite(value))
        return;
    // Two values closer than 0.005 count as the same at two decimals: 1.254 matches a stored 1.25.
    // A value already in the history leaves the order untouched.
    for (int32_t i = 0; i < kHistoryCount; ++i)
        if (std::fabs(HistoryValue(i) - value) < 0.005)
            return;
    std::string next = typed;
    // Each turn writes one slot and picks up the list's item i for the next slot. The old values
    // come from the list because slot i has just been overwritten. With 1.00 and 2.00 listed and 3
    // typed, the slots become 3, 1.00 and 2.00, and the missing item 2 ends the loop.
    for (int32_t i = 0; i < kHistoryCount && !next.empty(); ++i) {
        SetPrefByName("SimplifyTolerance" + std::to_string(i), next);
        next = ComboItemText(dialog, i);
        ToCDecimalPoint(next);
    }
}

intptr_t SimplifyProc(plat::Event& e) {
    PreviewRun* run = gSimplify;
    const Common common{kSimplifyPosition};
    if (!run || HelpHookMessage(e, true))
        return run ? 1 : 0;
    try {
        if (e.kind == plat::Ev::InitDialog) {
            const plat::WindowId combo = plat::dlgItem(e.window, kSimplifyToleranceItem);
            for (int32_t i = 0; i < kHistoryCount; ++i) {
                const double v = HistoryValue(i);
                // Empty slots answer -1 and are skipped, so the list can be shorter than ten and
                // its indexes need not match the slot numbers.
                if (v < 0 || v > 10)
                    continue;
                const std::string text = ToleranceText(v);
                plat::send(combo, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
            }
            ShowTolerance(e.window, DoubleToFixed(std::clamp(CurrentTolerance(), 0.0, 10.0)));
            common.Open(e);
            return 1;
        }
        if ((e.kind == plat::Ev::HScroll || e.kind == plat::Ev::VScroll) &&
            plat::WindowId(e.lparam) == plat::dlgItem(e.window, kSimplifyBar)) {
            Fixed value = ReadTolerance(e.window);
            switch (e.code) {
                case plat::SB_LINEUP: value -= kFixedOne / 4; break;
                case plat::SB_LINEDOWN: value += kFixedOne / 4; break;
                case plat::SB_PAGEUP: value -= kFixedOne; break;
                case plat::SB_PAGEDOWN: value += kFixedOne; break;
                case plat::SB_THUMBTRACK:
                case plat::SB_THUMBPOSITION: value = int16_t(plat::hiWord(e.wparam)) * (kFixedOne / 4); break;
                default: return 1;
            }
            // Here a step past the end is clamped: one line up from 0.10 gives -0.15 and shows
            // 0.00. The percentage bar refuses such a step instead.
            ShowTolerance(e.window, std::clamp(value, Fixed(0), kMaxTolerance));
            return 1;
        }
        if (e.kind == plat::Ev::Command) {
            if (e.code == kSimplifyPreviewItem) {
                const Fixed tolerance = ReadTolerance(e.window);
                Preview(run, [&](const PathOpContext& c) { return bool(SimplifyPathsOp(c, tolerance)); });
                return 1;
            }
            if (e.code == plat::IDOK) {
                // Must run before EndModalDialog, as it reads both the typed text and the old
                // values from the list.
                UpdateHistory(e.window);
                // The tolerance leaves the dialog only through this preference, as
                // RunSimplifyPathsDialog answers just whether the dialog was accepted. The OPtr
                // holds the new string while it is read; "1" is stored when there is none.
                OPtr<MString> text(FixedToMString(ReadTolerance(e.window)));
                SetPrefByName("SimplifyTolerance", text ? text->GetString() : std::string("1"));
                UndoPreview(run);
                EndModalDialog(e.window, plat::IDOK);
                return 1;
            }
            if (e.code == plat::IDCANCEL)
                CancelPreview(run);
        }
        return common.Rest(e);
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// Runs a template with the run record set for its procedure.
template <typename Run>
bool RunWith(Run** slot, Run* run, int32_t templateId, intptr_t (*proc)(plat::Event&)) {
    // The earlier record is put back on every way out, by return or by exception, because run
    // points into the caller's stack frame and would dangle after it. Saving it also lets a dialog
    // of the same kind open within another.
    Run* outer = *slot;
    *slot = run;
    intptr_t result = 0;
    try {
        result = RunResourceDialog(templateId, Frame(), 0, proc);
    } catch (...) {
        *slot = outer;
        throw;
    }
    *slot = outer;
    return result == plat::IDOK;
}

}  // namespace pathopdialogs_detail

bool RunExpandStrokeDialog(bool silent, Fixed* width, int16_t* join, Fixed* miterLimit, int16_t* cap,
                           const PathOpContext* context) {
    using namespace pathopdialogs_detail;
    // A silent call accepts the caller's values as they are, with no dialog and no preview.
    if (silent)
        return true;
    ExpandRun run{*width, *miterLimit, *join, *cap, PreviewRun{context, false}};
    const bool accepted = RunWith(&gExpand, &run, kExpandStrokeDialog, ExpandProc);
    // Does nothing after OK or Cancel, which have already rolled back; it covers a dialog that
    // ended some other way.
    UndoPreview(&run.preview);
    if (!accepted)
        return false;
    *width = run.width, *join = run.join, *miterLimit = run.miter, *cap = run.cap;
    return true;
}

bool RunInsetPathDialog(bool silent, Fixed* distance, int16_t* join, Fixed* miterLimit,
                        const PathOpContext* context) {
    using namespace pathopdialogs_detail;
    if (silent)
        return true;
    InsetRun run{*distance, *miterLimit, *join, PreviewRun{context, false}};
    const bool accepted = RunWith(&gInset, &run, kInsetPathDialog, InsetProc);
    UndoPreview(&run.preview);
    if (!accepted)
        return false;
    *distance = run.distance, *join = run.join, *miterLimit = run.miter;
    return true;
}

bool RunTransparencyDialog(bool silent, int16_t* percentage, const PathOpContext* context) {
    using namespace pathopdialogs_detail;
    if (silent)
        return true;
    // Without a pointer the dialog starts at 75, and the accepted value can be had only from the
    // AlphaValue preference.
    AlphaRun run{percentage ? *percentage : int16_t(75), PreviewRun{context, false}};
    const bool accepted = RunWith(&gAlpha, &run, kTransparencyDialog, AlphaProc);
    UndoPreview(&run.preview);
    if (!accepted)
        return false;
    if (percentage)
        *percentage = run.value;
    return true;
}

bool RunSimplifyPathsDialog(bool silent, const PathOpContext* context) {
    using namespace pathopdialogs_detail;
    if (silent)
        return true;
    // No record of values is needed: the slot holds the PreviewRun itself, and the procedure reads
    // and writes the tolerance as preferences.
    PreviewRun run{context, false};
    const bool accepted = RunWith(&gSimplify, &run, kSimplifyDialog, SimplifyProc);
    UndoPreview(&run);
    return accepted;
}

// The signatures of the Run functions must match the members of PathOpDialogHooks; all four are
// handed over in one record.
void InstallPathOpDialogs() {
    PathOpDialogHooks hooks;
    hooks.expand = &RunExpandStrokeDialog;
    hooks.inset = &RunInsetPathDialog;
    hooks.alpha = &RunTransparencyDialog;
    hooks.simplify = &RunSimplifyPathsDialog;
    SetPathOpDialogHooks(hooks);
}

}  // namespace iw
