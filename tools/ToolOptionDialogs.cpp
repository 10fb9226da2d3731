#include "tools/ToolOptionDialogs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/Object.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/MApp.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace tooloptions_detail {

// The property under which the pointer dialog keeps the tool it edits.
constexpr char kToolProp[] = "IWToolOptionsTool";

PrefDefault gRoundness("RectangleCornerRoundness", "0.0");
PrefDefault gContact("PointerContactSensitive", "No");

plat::WindowId Frame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

const UnitHandler* CurrentUnits() {
    DocMan* doc = GetCurrentDocMan();
    return doc ? ObjectCast<UnitHandler>(doc->GetValue("Units")) : nullptr;
}

// A point value with at most four decimals, written without the C
// library's locale.
std::string PointsText(Fixed value) {
    const double rounded = std::round(FixedToDouble(value) * 10000.0) / 10000.0;
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// Two decimals in the units' measure (points without units).
std::string RadiusText(Fixed value, const UnitHandler* units) {
    if (units)
        return units->FormatValue(value, false);
    const double rounded = std::round(FixedToDouble(value) * 100.0) / 100.0;
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 2);
    return ec == std::errc() ? std::string(text, end) : std::string("0.00");
}

void MoveBar(plat::WindowId dialog, Fixed value) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE | plat::SIF_POS;
    info.min = 0;
    info.max = 100;
    info.pos = std::clamp(int32_t(std::lround(FixedToDouble(value))), 0, 100);
    plat::setScroll(plat::dlgItem(dialog, kCornerRadiusBar), plat::SB_CTL, info);
}

int32_t BarPosition(plat::WindowId dialog) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    plat::scrollInfo(plat::dlgItem(dialog, kCornerRadiusBar), plat::SB_CTL, info);
    return info.pos;
}

// The bar's request moves its position (a line one point, a page ten, the
// thumb where it is dragged), which the field then shows.
void ScrollRadius(plat::WindowId dialog, uint32_t request, int32_t thumb) {
    int32_t pos = BarPosition(dialog);
    switch (request) {
        case plat::SB_LINEUP: pos -= 1; break;
        case plat::SB_LINEDOWN: pos += 1; break;
        case plat::SB_PAGEUP: pos -= 10; break;
        case plat::SB_PAGEDOWN: pos += 10; break;
        case plat::SB_TOP: pos = 0; break;
        case plat::SB_BOTTOM: pos = 100; break;
        case plat::SB_THUMBTRACK:
        case plat::SB_THUMBPOSITION: pos = thumb; break;
        default: return;
    }
    pos = std::clamp(pos, 0, 100);
    const Fixed value = pos * kFixedOne;
    MoveBar(dialog, value);
    plat::setDlgItemText(dialog, kCornerRadiusItem, RadiusText(value, CurrentUnits()));
}

intptr_t RectangleProc(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                const Fixed value = ReadCornerRoundness();
                plat::setDlgItemText(e.window, kCornerRadiusItem, RadiusText(value, CurrentUnits()));
                MoveBar(e.window, value);
                RestoreWindowPos(e.window, kRectangleOptionsPosition);
                ModalDisableWindows(e.window, true);
                return 1;
            }
            case plat::Ev::Command:
                if (e.code == plat::IDOK) {
                    StoreCornerRoundness(ReadItemMeasure(e.window, kCornerRadiusItem, 0, kMaxCornerRoundness,
                                                         CurrentUnits(), 2));
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                if (e.code == kCornerRadiusItem && plat::hiWord(e.wparam) == plat::EN_CHANGE) {
                    MoveBar(e.window,
                            ReadItemMeasure(e.window, kCornerRadiusItem, 0, kMaxCornerRoundness, CurrentUnits(), 2));
                    return 1;
                }
                return CancelOrKeepPosition(e, kRectangleOptionsPosition);
            case plat::Ev::HScroll:
            case plat::Ev::VScroll:
                if (plat::WindowId(e.lparam) == plat::dlgItem(e.window, kCornerRadiusBar)) {
                    ScrollRadius(e.window, e.code, int16_t(plat::hiWord(e.wparam)));
                    return 1;
                }
                return 0;
            default:
                return CancelOrKeepPosition(e, kRectangleOptionsPosition);
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

intptr_t PointerProc(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog:
                RestoreWindowPos(e.window, kPointerOptionsPosition);
                plat::setProp(e.window, kToolProp, e.lparam);
                ModalDisableWindows(e.window, true);
                plat::checkDlgButton(e.window, kContactSensitiveItem,
                                     ReadContactSensitive() ? plat::BST_CHECKED : plat::BST_UNCHECKED);
                return 1;
            case plat::Ev::Command:
                if (e.code == plat::IDOK) {
                    const bool on = plat::isDlgButtonChecked(e.window, kContactSensitiveItem) == plat::BST_CHECKED;
                    SetPrefByName("PointerContactSensitive", on ? "Yes" : "No");
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                return CancelOrKeepPosition(e, kPointerOptionsPosition);
            case plat::Ev::Destroy:
                plat::removeProp(e.window, kToolProp);
                return CancelOrKeepPosition(e, kPointerOptionsPosition);
            default:
                return CancelOrKeepPosition(e, kPointerOptionsPosition);
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace tooloptions_detail

Fixed ReadCornerRoundness() {
    MString* text = GetPrefValue("RectangleCornerRoundness");
    if (!text)
        return 0;
    const std::string s = text->GetString();
    double value = 0;
    const char* begin = s.data();
    while (begin < s.data() + s.size() && (*begin == ' ' || *begin == '\t'))
        ++begin;
    auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
    (void)end;
    if (ec != std::errc() || !std::isfinite(value))
        return 0;
    return std::clamp(DoubleToFixed(std::clamp(value, 0.0, 100.0)), Fixed(0), kMaxCornerRoundness);
}

void StoreCornerRoundness(Fixed points) {
    SetPrefByName("RectangleCornerRoundness",
                  tooloptions_detail::PointsText(std::clamp(points, Fixed(0), kMaxCornerRoundness)));
}

bool ReadContactSensitive() {
    return GetPrefBool("PointerContactSensitive");
}

intptr_t RunRectangleOptions() {
    return RunResourceDialog(kRectangleOptionsDialog, tooloptions_detail::Frame(), 0,
                             tooloptions_detail::RectangleProc);
}

intptr_t RunPointerOptions(Object* tool) {
    return RunResourceDialog(kPointerOptionsDialog, tooloptions_detail::Frame(), reinterpret_cast<intptr_t>(tool),
                             tooloptions_detail::PointerProc);
}

}  // namespace iw
