// The pencil's options dialog (template 20264, position "InkwrightDlg"):
// the check boxes and fields show the stored options; OK stores what they
// say, a field that does not read as a number keeps the stored value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "tools/InkwrightTool.h"

namespace iw {

namespace penciloptions_detail {

constexpr int32_t kPencilOptionsDialog = 20264;
constexpr std::string_view kPencilOptionsPosition = "InkwrightDlg";
enum : uint32_t {
    kConnectItem = 101,
    kPrecisionItem = 102,
    kVariableItem = 103,
    kMinWidthItem = 104,
    kMaxWidthItem = 105,
    kCalligraphicItem = 106,
    kAngleItem = 107,
    kNibWidthItem = 108,
    kSimplifyItem = 109,
};

void SetCheck(plat::WindowId d, uint32_t id, bool on) {
    plat::checkDlgButton(d, id, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

bool Checked(plat::WindowId d, uint32_t id) {
    return plat::isDlgButtonChecked(d, id) == plat::BST_CHECKED;
}

// The field as a number within [lo, hi]; the fallback when it is none.
double FieldNumber(plat::WindowId d, uint32_t id, double fallback, double lo, double hi) {
    const std::string s = plat::dlgItemText(d, id);
    const char* b = s.data();
    const char* e = s.data() + s.size();
    while (b < e && (*b == ' ' || *b == '\t'))
        ++b;
    double v = 0;
    auto [stop, ec] = std::from_chars(b, e, v);
    (void)stop;
    if (ec != std::errc() || !std::isfinite(v))
        return fallback;
    return std::clamp(v, lo, hi);
}

void Show(plat::WindowId d, const PencilOptions& o) {
    SetCheck(d, kConnectItem, o.connectDots);
    plat::setDlgItemText(d, kPrecisionItem, std::to_string(o.precision));
    SetCheck(d, kVariableItem, o.variableWidth);
    plat::setDlgItemText(d, kMinWidthItem, PrefNumberText(FixedToDouble(o.minWidth)));
    plat::setDlgItemText(d, kMaxWidthItem, PrefNumberText(FixedToDouble(o.maxWidth)));
    SetCheck(d, kCalligraphicItem, o.calligraphic);
    plat::setDlgItemText(d, kAngleItem, PrefNumberText(FixedToDouble(o.calligraphicAngle)));
    plat::setDlgItemText(d, kNibWidthItem, PrefNumberText(FixedToDouble(o.calligraphicWidth)));
    SetCheck(d, kSimplifyItem, o.autoSimplify);
}

PencilOptions Read(plat::WindowId d, const PencilOptions& before) {
    PencilOptions o = before;
    o.connectDots = Checked(d, kConnectItem);
    o.precision = static_cast<int16_t>(std::lround(FieldNumber(d, kPrecisionItem, before.precision, 1, 10)));
    o.variableWidth = Checked(d, kVariableItem);
    const double lo = FieldNumber(d, kMinWidthItem, FixedToDouble(before.minWidth), 0, 1000);
    const double hi = FieldNumber(d, kMaxWidthItem, FixedToDouble(before.maxWidth), 0, 1000);
    // The smaller of the two is the minimum.
    o.minWidth = DoubleToFixed(std::min(lo, hi));
    o.maxWidth = DoubleToFixed(std::max(lo, hi));
    o.calligraphic = Checked(d, kCalligraphicItem);
    o.calligraphicAngle = DoubleToFixed(FieldNumber(d, kAngleItem, FixedToDouble(before.calligraphicAngle), -360, 360));
    o.calligraphicWidth = DoubleToFixed(FieldNumber(d, kNibWidthItem, FixedToDouble(before.calligraphicWidth), 0, 1000));
    o.autoSimplify = Checked(d, kSimplifyItem);
    return o;
}

intptr_t PencilProc(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog:
                RestoreWindowPos(e.window, kPencilOptionsPosition);
                ModalDisableWindows(e.window, true);
                Show(e.window, ReadPencilOptions());
                return 1;
            case plat::Ev::Command:
                if (e.code == plat::IDOK) {
                    StorePencilOptions(Read(e.window, ReadPencilOptions()));
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                return CancelOrKeepPosition(e, kPencilOptionsPosition);
            default:
                return CancelOrKeepPosition(e, kPencilOptionsPosition);
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace penciloptions_detail

bool ShowInkwrightToolOptions() {
    MApp* app = GetCurrentAide();
    return RunResourceDialog(penciloptions_detail::kPencilOptionsDialog, app ? app->GetFrameWindow() : 0, 0,
                             penciloptions_detail::PencilProc) == plat::IDOK;
}

}  // namespace iw
