// The freeform tool's options dialog (template 20269, position
// "FreeformDlg"): the mode, bend, the sizes, precisions, length and strength
// and what the pen pressure changes; OK stores them ("FreeTool..."
// preferences), a field that does not read as a number keeps its value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "tools/FreeTool.h"
#include "tools/InkwrightTool.h"

namespace iw {

namespace freeformoptions_detail {

constexpr int32_t kFreeformOptionsDialog = 20269;
constexpr std::string_view kFreeformOptionsPosition = "FreeformDlg";

struct Field {
    uint32_t item;
    const char* key;
    double fallback, lo, hi;
};
constexpr Field kFields[] = {
    {103, "FreeToolLength", 100, 2, 1002}, {104, "FreeToolSizeP", 50, 2, 1000}, {105, "FreeToolPrecP", 5, 1, 10},
    {106, "FreeToolSizeG", 50, 2, 1000},   {107, "FreeToolPrecG", 5, 1, 10},    {108, "FreeToolStrength", 50, 1, 100},
};
struct Check {
    uint32_t item;
    const char* key;
    bool fallback;
};
constexpr Check kChecks[] = {{101, "FreeToolPushPull", true},  {109, "FreeToolSizePresP", true},
                             {110, "FreeToolLengthPres", true}, {111, "FreeToolSizePresG", true},
                             {112, "FreeToolStrengthPres", false}};
constexpr uint32_t kBendItem = 102;

bool PrefYes(const char* name, bool fallback) {
    return GetPrefValue(name) ? GetPrefBool(name) : fallback;
}

intptr_t FreeformProc(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog:
                RestoreWindowPos(e.window, kFreeformOptionsPosition);
                ModalDisableWindows(e.window, true);
                for (const Check& c : kChecks)
                    plat::checkDlgButton(e.window, c.item,
                                         PrefYes(c.key, c.fallback) ? plat::BST_CHECKED : plat::BST_UNCHECKED);
                plat::checkDlgButton(e.window, kBendItem,
                                     ReadPrefNumber("FreeToolBend", 0) != 0 ? plat::BST_CHECKED : plat::BST_UNCHECKED);
                for (const Field& f : kFields)
                    plat::setDlgItemText(e.window, f.item,
                                         std::to_string(std::lround(ReadPrefNumber(f.key, f.fallback))));
                return 1;
            case plat::Ev::Command:
                if (e.code == plat::IDOK) {
                    for (const Check& c : kChecks)
                        SetPrefByName(c.key,
                                      plat::isDlgButtonChecked(e.window, c.item) == plat::BST_CHECKED ? "Yes" : "No");
                    SetPrefByName("FreeToolBend",
                                  plat::isDlgButtonChecked(e.window, kBendItem) == plat::BST_CHECKED ? "1" : "0");
                    for (const Field& f : kFields) {
                        const std::string s = plat::dlgItemText(e.window, f.item);
                        const char* b = s.data();
                        const char* end = s.data() + s.size();
                        while (b < end && (*b == ' ' || *b == '\t'))
                            ++b;
                        double v = 0;
                        auto [stop, ec] = std::from_chars(b, end, v);
                        (void)stop;
                        if (ec == std::errc() && std::isfinite(v))
                            SetPrefByName(f.key, std::to_string(std::lround(std::clamp(v, f.lo, f.hi))));
                    }
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                return CancelOrKeepPosition(e, kFreeformOptionsPosition);
            default:
                return CancelOrKeepPosition(e, kFreeformOptionsPosition);
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace freeformoptions_detail

bool ShowFreeToolOptions() {
    MApp* app = GetCurrentAide();
    return RunResourceDialog(freeformoptions_detail::kFreeformOptionsDialog, app ? app->GetFrameWindow() : 0, 0,
                             freeformoptions_detail::FreeformProc) == plat::IDOK;
}

}  // namespace iw
