// The knife's options dialog (template 20266, position "KnifeDlg"): three
// check boxes and the cut's width; OK stores them, a width field that does
// not read as a number keeps the stored width.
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
#include "tools/KnifeTool.h"

namespace iw {

namespace knifeoptions_detail {

constexpr int32_t kKnifeOptionsDialog = 20266;
constexpr std::string_view kKnifeOptionsPosition = "KnifeDlg";
enum : uint32_t { kFreeDrawnItem = 101, kFitItem = 102, kWidthItem = 103, kClosedItem = 104 };

void SetCheck(plat::WindowId d, uint32_t id, bool on) {
    plat::checkDlgButton(d, id, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

bool Checked(plat::WindowId d, uint32_t id) {
    return plat::isDlgButtonChecked(d, id) == plat::BST_CHECKED;
}

intptr_t KnifeProc(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                RestoreWindowPos(e.window, kKnifeOptionsPosition);
                ModalDisableWindows(e.window, true);
                const KnifeOptions o = ReadKnifeOptions();
                SetCheck(e.window, kFreeDrawnItem, o.freeDrawn);
                SetCheck(e.window, kFitItem, o.tightFit);
                plat::setDlgItemText(e.window, kWidthItem, PrefNumberText(FixedToDouble(o.width)));
                SetCheck(e.window, kClosedItem, o.closed);
                return 1;
            }
            case plat::Ev::Command:
                if (e.code == plat::IDOK) {
                    KnifeOptions o = ReadKnifeOptions();
                    o.freeDrawn = Checked(e.window, kFreeDrawnItem);
                    o.tightFit = Checked(e.window, kFitItem);
                    o.closed = Checked(e.window, kClosedItem);
                    const std::string s = plat::dlgItemText(e.window, kWidthItem);
                    const char* b = s.data();
                    const char* end = s.data() + s.size();
                    while (b < end && (*b == ' ' || *b == '\t'))
                        ++b;
                    double v = 0;
                    auto [stop, ec] = std::from_chars(b, end, v);
                    (void)stop;
                    if (ec == std::errc() && std::isfinite(v))
                        o.width = DoubleToFixed(std::clamp(v, 0.0, 1000.0));
                    StoreKnifeOptions(o);
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                return CancelOrKeepPosition(e, kKnifeOptionsPosition);
            default:
                return CancelOrKeepPosition(e, kKnifeOptionsPosition);
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace knifeoptions_detail

bool ShowKnifeToolOptions() {
    MApp* app = GetCurrentAide();
    return RunResourceDialog(knifeoptions_detail::kKnifeOptionsDialog, app ? app->GetFrameWindow() : 0, 0,
                             knifeoptions_detail::KnifeProc) == plat::IDOK;
}

}  // namespace iw
