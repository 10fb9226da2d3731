/*
 * Records menu check marks, tracks which windows were disabled for modal dialogs, and reads
 * numbers out of dialog items. The marks and the window sets live in function-local statics, so
 * they last for the whole process. The number readers share ReadSum, which decides whether the
 * text counts as a number; each caller then fits the value into its own range.
 */
#include "Win/Code/DialogStandIns.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Core/Object/NumberText.h"
#include "Win/Code/MApp.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

namespace dialogstandins_detail {

std::map<int32_t, bool>& TheMenuPathChecks() {
    static std::map<int32_t, bool> checks;
    return checks;
}

// The sets of windows disabled for modal dialogs, innermost last.
std::vector<std::vector<plat::WindowId>>& TheModalSets() {
    static std::vector<std::vector<plat::WindowId>> sets;
    return sets;
}

// The item's text and its value as a sum; false when it is no number.
bool ReadSum(plat::WindowId dialog, uint32_t id, double* value) {
    if (!plat::dlgItem(dialog, id))
        return false;
    std::string text = plat::dlgItemText(dialog, id);
    if (text.size() > 260)
        text.resize(260);
    double v = EvalSumExpression(text);
    // A zero from the evaluator is ambiguous, so the text itself decides: "0" or "-0" is accepted
    // as zero, while "abc" evaluating to 0 is refused.
    if (v == 0.0 && !std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '0' || c == '-'; }))
        return false;
    *value = v;
    return true;
}

}  // namespace dialogstandins_detail

void CheckMenuPathItem(int32_t stringId, bool checked) { dialogstandins_detail::TheMenuPathChecks()[stringId] = checked; }

bool IsMenuPathItemChecked(int32_t stringId) {
    auto& checks = dialogstandins_detail::TheMenuPathChecks();
    auto it = checks.find(stringId);
    return it != checks.end() && it->second;
}

void ModalDisableWindows(plat::WindowId dialog, bool disable, bool force) {
    auto& sets = dialogstandins_detail::TheModalSets();
    if (!disable) {
        if (sets.empty())
            return;
        std::vector<plat::WindowId> last = std::move(sets.back());
        sets.pop_back();
        for (plat::WindowId w : last)
            if (plat::isWindow(w) && w != dialog)
                plat::enable(w, true);
        return;
    }
    if (!force && (!dialog || !plat::isWindow(dialog)))
        return;
    std::vector<plat::WindowId> set{dialog};
    MApp* app = GetCurrentAide();
    plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    // Only a frame that is still enabled joins the set. A nested dialog therefore records itself
    // alone, and closing it leaves the frame disabled until the outer set is popped.
    if (frame && frame != dialog && plat::isWindow(frame) && plat::isEnabled(frame)) {
        plat::enable(frame, false);
        set.push_back(frame);
    }
    sets.push_back(std::move(set));
}

bool ParseDlgItemFixed(plat::WindowId dialog, uint32_t id, Fixed* out) {
    double v = 0;
    if (!dialogstandins_detail::ReadSum(dialog, id, &v))
        return false;
    // Clamping comes first so the scaled value fits 32 bits: 32767 * 65536 is 2147418112. An input
    // of 1.5 gives 98304.
    v = std::clamp(v, -32767.0, 32767.0);
    *out = static_cast<Fixed>(std::lround(v * 65536.0));
    return true;
}

bool GetDlgItemFixed(plat::WindowId dialog, uint32_t id, Fixed* out) { return ParseDlgItemFixed(dialog, id, out); }

bool GetDlgItemShort(plat::WindowId dialog, uint32_t id, int16_t* out) {
    double v = 0;
    // The fraction is cut toward zero, then the range is limited: -1.9 gives -1 and 40000 gives
    // 32767.
    if (!dialogstandins_detail::ReadSum(dialog, id, &v))
        return false;
    *out = static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
    return true;
}

}  // namespace iw
