// The trace tool's two dialogs: the trace options (template 20262,
// position "EditTraceDlg") and the action on a ready wand selection
// (template 20268, position "EditWandProc").

#include <algorithm>

#include "Core/Object/ExceptionRec.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "tools/TraceTool.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"

namespace iw {

namespace tracedialogs_detail {

constexpr std::string_view kTracePosition = "EditTraceDlg";
constexpr std::string_view kWandPosition = "EditWandProc";

enum : uint32_t {
    kColors = 101, kGreys = 102, kLayerAll = 103, kLayerBack = 105, kIsolate = 106, kKindOutline = 107,
    kKindEdge = 110, kUniform = 111, kLineWidth = 112, kResHigh = 113, kResLow = 115, kTightness = 116,
    kNoise = 117, kCmyk = 118, kTolerance = 119,
};

TraceOptions* gOptions = nullptr;
int16_t* gAction = nullptr;

int16_t ReadNumber(plat::WindowId w, uint32_t id, int lo, int hi, int16_t fallback) {
    bool ok = false;
    const int32_t v = plat::dlgItemInt(w, id, &ok, false);
    return ok ? static_cast<int16_t>(std::clamp<int32_t>(v, lo, hi)) : fallback;
}

bool Checked(plat::WindowId w, uint32_t id) {
    return plat::isDlgButtonChecked(w, id) == plat::BST_CHECKED;
}

// The layer radio order is all, foreground, background (0, 1, 2).
intptr_t TraceOptionsProc(plat::Event& e) {
    try {
        TraceOptions& o = *gOptions;
        switch (e.kind) {
            case plat::Ev::InitDialog:
                RestoreWindowPos(e.window, kTracePosition);
                ModalDisableWindows(e.window, true);
                plat::setDlgItemInt(e.window, kColors, o.colorCount, false);
                plat::checkDlgButton(e.window, kGreys, o.greys ? plat::BST_CHECKED : plat::BST_UNCHECKED);
                plat::checkRadioButton(e.window, kLayerAll, kLayerBack,
                                       kLayerAll + static_cast<uint32_t>(std::clamp<int>(o.layers, 0, 2)));
                plat::checkDlgButton(e.window, kIsolate, o.isolate ? plat::BST_CHECKED : plat::BST_UNCHECKED);
                plat::checkRadioButton(e.window, kKindOutline, kKindEdge,
                                       kKindOutline + static_cast<uint32_t>(std::clamp<int>(o.pathKind, 0, 3)));
                plat::checkDlgButton(e.window, kUniform, o.uniform ? plat::BST_CHECKED : plat::BST_UNCHECKED);
                plat::setDlgItemInt(e.window, kLineWidth, o.lineWidth, false);
                plat::checkRadioButton(e.window, kResHigh, kResLow,
                                       kResHigh + static_cast<uint32_t>(std::clamp<int>(o.resolution, 0, 2)));
                plat::setDlgItemInt(e.window, kTightness, o.tightness, false);
                plat::setDlgItemInt(e.window, kNoise, o.noise, false);
                plat::checkDlgButton(e.window, kCmyk, o.cmyk ? plat::BST_CHECKED : plat::BST_UNCHECKED);
                plat::setDlgItemInt(e.window, kTolerance, o.tolerance, false);
                return 1;
            case plat::Ev::Command:
                if (e.code == plat::IDOK) {
                    o.colorCount = ReadNumber(e.window, kColors, 2, 256, o.colorCount);
                    o.greys = Checked(e.window, kGreys) ? 1 : 0;
                    for (uint32_t id = kLayerAll; id <= kLayerBack; ++id)
                        if (Checked(e.window, id))
                            o.layers = static_cast<int16_t>(id - kLayerAll);
                    o.isolate = Checked(e.window, kIsolate) ? 1 : 0;
                    for (uint32_t id = kKindOutline; id <= kKindEdge; ++id)
                        if (Checked(e.window, id))
                            o.pathKind = static_cast<int16_t>(id - kKindOutline);
                    o.uniform = Checked(e.window, kUniform) ? 1 : 0;
                    o.lineWidth = ReadNumber(e.window, kLineWidth, 1, 100, o.lineWidth);
                    for (uint32_t id = kResHigh; id <= kResLow; ++id)
                        if (Checked(e.window, id))
                            o.resolution = static_cast<int16_t>(id - kResHigh);
                    o.tightness = ReadNumber(e.window, kTightness, 0, 10, o.tightness);
                    o.noise = ReadNumber(e.window, kNoise, 0, 20, o.noise);
                    o.cmyk = Checked(e.window, kCmyk) ? 1 : 0;
                    o.tolerance = ReadNumber(e.window, kTolerance, 0, 255, o.tolerance);
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                return CancelOrKeepPosition(e, kTracePosition);
            default:
                return CancelOrKeepPosition(e, kTracePosition);
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

intptr_t WandActionProc(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog:
                RestoreWindowPos(e.window, kWandPosition);
                ModalDisableWindows(e.window, true);
                plat::checkRadioButton(e.window, kWandTraceInsideItem, kWandConvertItem,
                                       *gAction == 1 ? kWandConvertItem : kWandTraceInsideItem);
                return 1;
            case plat::Ev::Command:
                if (e.code == plat::IDOK) {
                    *gAction = Checked(e.window, kWandConvertItem) ? 1 : 0;
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                return CancelOrKeepPosition(e, kWandPosition);
            default:
                return CancelOrKeepPosition(e, kWandPosition);
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace tracedialogs_detail

bool RunTraceOptionsDialog(TraceOptions* options) {
    using namespace tracedialogs_detail;
    TraceOptions working = *options;
    gOptions = &working;
    MApp* app = GetCurrentAide();
    const intptr_t result =
        RunResourceDialog(kTraceOptionsDialog, app ? app->GetFrameWindow() : 0, 0, TraceOptionsProc);
    gOptions = nullptr;
    if (result != plat::IDOK)
        return false;
    *options = working;
    return true;
}

bool RunWandActionDialog(int16_t* action) {
    using namespace tracedialogs_detail;
    int16_t working = *action;
    gAction = &working;
    MApp* app = GetCurrentAide();
    const intptr_t result = RunResourceDialog(kWandActionDialog, app ? app->GetFrameWindow() : 0, 0, WandActionProc);
    gAction = nullptr;
    if (result != plat::IDOK)
        return false;
    *action = working;
    return true;
}

}  // namespace iw
