#include "Win/Framework/OptionDialogFrame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/MApp.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

plat::WindowId OptionDialogOwner() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

DialogProc GuardOptionProc(DialogProc proc) {
    return [proc = std::move(proc)](plat::Event& e) -> intptr_t {
        try {
            return proc(e);
        } catch (const ExceptionRec& error) {
            // The dialog stays as it is; the error is reported once the
            // main loop is idle again.
            PostError(error.code(), error.context(), nullptr);
        } catch (const std::bad_alloc&) {
            PostError(err::kMemory, 0, nullptr);
        }
        return 0;
    };
}

intptr_t RunOptionDialog(int32_t templateId, intptr_t param, DialogProc proc) {
    return RunResourceDialog(templateId, OptionDialogOwner(), param, GuardOptionProc(std::move(proc)));
}

void OpenOptionDialog(plat::WindowId dialog, std::string_view position) {
    RestoreWindowPos(dialog, position);
    ModalDisableWindows(dialog, true);
}

void CommitOptionDialog(plat::WindowId dialog) {
    EndModalDialog(dialog, kOptionDialogOK);
}

intptr_t OptionDialogRest(plat::Event& e, std::string_view position) {
    return CancelOrKeepPosition(e, position);
}

const UnitHandler* CurrentDocUnits() {
    DocMan* doc = GetCurrentDocMan();
    return doc ? ObjectCast<UnitHandler>(doc->GetValue("Units")) : nullptr;
}

int16_t CurrentDocUnitCode() {
    const UnitHandler* units = CurrentDocUnits();
    return units ? units->GetUnits() : kUnitPoints;
}

// ---- preferences ----

bool ReadPrefYes(std::string_view key, bool fallback) {
    MString* text = GetPrefValue(key);
    return text ? MStringIsYes(text) : fallback;
}

int16_t ReadPrefShort(std::string_view key, int16_t fallback) {
    MString* text = GetPrefValue(key);
    return text ? MStringToShort(text) : fallback;
}

Fixed ReadPrefFixed(std::string_view key, Fixed fallback) {
    MString* text = GetPrefValue(key);
    return text ? MStringToFixed(text) : fallback;
}

void WritePrefYes(std::string_view key, bool on) {
    SetPrefByName(key, on ? "Yes" : "No");
}

void WritePrefShort(std::string_view key, int16_t value) {
    SetPrefByName(key, std::to_string(value));
}

void WritePrefFixed(std::string_view key, Fixed value) {
    OPtr<MString> text(FixedToMString(value));
    SetPrefByName(key, text ? text->GetString() : std::string("0"));
}

// ---- scroll bars ----

void SetScrollBar(plat::WindowId dialog, uint32_t bar, int32_t low, int32_t high, int32_t pos) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE | plat::SIF_POS;
    info.min = low;
    info.max = std::max(low, high);
    info.pos = std::clamp(pos, info.min, info.max);
    plat::setScroll(plat::dlgItem(dialog, bar), plat::SB_CTL, info);
}

void GetScrollBarRange(plat::WindowId dialog, uint32_t bar, int32_t* low, int32_t* high) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE;
    plat::scrollInfo(plat::dlgItem(dialog, bar), plat::SB_CTL, info);
    *low = info.min;
    *high = std::max(info.min, info.max);
}

void SetScrollBarPos(plat::WindowId dialog, uint32_t bar, int32_t pos) {
    int32_t low = 0, high = 0;
    GetScrollBarRange(dialog, bar, &low, &high);
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    info.pos = std::clamp(pos, low, high);
    plat::setScroll(plat::dlgItem(dialog, bar), plat::SB_CTL, info);
}

int32_t GetScrollBarPos(plat::WindowId dialog, uint32_t bar) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    plat::scrollInfo(plat::dlgItem(dialog, bar), plat::SB_CTL, info);
    return info.pos;
}

int32_t StepScrollPos(int32_t pos, uint32_t request, int32_t thumb, int32_t line, int32_t page) {
    switch (request) {
        case plat::SB_LINEUP: return pos - line;
        case plat::SB_LINEDOWN: return pos + line;
        case plat::SB_PAGEUP: return pos - page;
        case plat::SB_PAGEDOWN: return pos + page;
        case plat::SB_THUMBTRACK:
        case plat::SB_THUMBPOSITION: return thumb;
        default: return pos;
    }
}

bool IsScrollOf(const plat::Event& e, uint32_t bar) {
    return (e.kind == plat::Ev::HScroll || e.kind == plat::Ev::VScroll) &&
           plat::WindowId(e.lparam) == plat::dlgItem(e.window, bar);
}

bool IsNotification(const plat::Event& e, uint32_t item, uint32_t note) {
    return e.kind == plat::Ev::Command && e.code == item && plat::hiWord(e.wparam) == note;
}

// ---- whole-number fields ----

int32_t ClampWholeField(plat::WindowId dialog, uint32_t field, int32_t low, int32_t high, int32_t fallback) {
    int32_t value = 0;
    if (!GetDlgItemLong(dialog, field, &value))
        return fallback;
    const int32_t clamped = std::clamp(value, low, std::max(low, high));
    if (clamped != value)
        SetDlgItemLong(dialog, field, clamped);
    if (plat::dlgItem(dialog, field + 1))
        SetScrollBarPos(dialog, field + 1, clamped);
    return clamped;
}

int32_t ScrollWholePair(plat::WindowId dialog, uint32_t bar, uint32_t request, int32_t thumb, int32_t line,
                        int32_t page) {
    int32_t low = 0, high = 0;
    GetScrollBarRange(dialog, bar, &low, &high);
    const int32_t pos = std::clamp(StepScrollPos(GetScrollBarPos(dialog, bar), request, thumb, line, page), low, high);
    SetScrollBarPos(dialog, bar, pos);
    SetDlgItemLong(dialog, bar - 1, pos);
    return pos;
}

// ---- measured fields ----

namespace {

int32_t WholePoints(Fixed value) {
    return int32_t(std::lround(FixedToDouble(value)));
}

}  // namespace

void SetDlgItemLength(plat::WindowId dialog, uint32_t field, Fixed value, int32_t decimals) {
    if (const UnitHandler* units = CurrentDocUnits()) {
        plat::setDlgItemText(dialog, field, units->FormatValue(value, true));
        return;
    }
    SetDlgItemFixed(dialog, field, value, decimals);
}

void ShowMeasuredPair(plat::WindowId dialog, uint32_t field, Fixed value, int32_t decimals) {
    SetDlgItemLength(dialog, field, value, decimals);
    if (plat::dlgItem(dialog, field + 1))
        SetScrollBarPos(dialog, field + 1, WholePoints(value));
}

Fixed ReadMeasuredField(plat::WindowId dialog, uint32_t field, Fixed low, Fixed high) {
    // Kind 2: a plain length, no origin added.
    return ReadItemMeasure(dialog, field, low, high, CurrentDocUnits(), 2);
}

void MeasuredFieldChanged(plat::WindowId dialog, uint32_t field, Fixed low, Fixed high) {
    if (plat::dlgItem(dialog, field + 1))
        SetScrollBarPos(dialog, field + 1, WholePoints(ReadMeasuredField(dialog, field, low, high)));
}

void ScrollMeasuredPair(plat::WindowId dialog, uint32_t bar, uint32_t request, int32_t thumb, Fixed low,
                        Fixed high) {
    const uint32_t field = bar - 1;
    const Fixed value = ReadMeasuredField(dialog, field, low, high);
    const Fixed stepped = ScrollStepInUnits(value, CurrentDocUnitCode(), request, thumb, low, high);
    int32_t min = 0, max = 0;
    GetScrollBarRange(dialog, bar, &min, &max);
    const int32_t whole = WholePoints(stepped);
    if (whole < min || whole > max)
        return;
    SetScrollBarPos(dialog, bar, whole);
    SetDlgItemLength(dialog, field, stepped, 2);
}

}  // namespace iw
