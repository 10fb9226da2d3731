/*
 * Pushes status texts into toolbar controls wherever those controls sit. A status line is cut and
 * flattened first, then offered to floating toolbars through the top-level windows and to docked
 * ones through the toolbar registry. A control is written only when its text differs, and such a
 * write raises a counter kept in the Runtime. The texts of 654 and 655 go through CToolBar
 * instead.
 */
#include "Win/Framework/StatusText.h"

#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Resources/LanguageStrings.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

std::string StatusLineText(std::string_view text) {
    std::string line(text.substr(0, kMaxStatusText));
    // Replacing in place keeps the length: a CR LF pair becomes two blanks, and 300 characters in
    // give 259 out.
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    return line;
}

namespace statustext_detail {
struct UpdateCount : RuntimeState {
    int32_t count = 0;
};
void Count() {
    ++Runtime::Get().State<UpdateCount>().count;
}
}  // namespace statustext_detail

int32_t StatusTextUpdateCount() {
    return Runtime::Get().State<statustext_detail::UpdateCount>().count;
}

void SetToolbarControlText(uint32_t controlId, const std::string& text) {
    // Asking the top-level windows as well as their direct children finds a control at either
    // depth.
    std::vector<plat::WindowId> holders = plat::topLevels();
    for (plat::WindowId top : plat::topLevels())
        for (plat::WindowId child : plat::children(top))
            holders.push_back(child);
    for (plat::WindowId holder : holders) {
        const plat::WindowId control = plat::dlgItem(holder, controlId);
        // Comparing first avoids a needless repaint and keeps the count to real changes.
        if (control && plat::text(control) != text) {
            plat::setText(control, text);
            statustext_detail::Count();
        }
    }
    // Docked toolbars lie a level deeper (frame, bar, toolbar).
    for (CToolBar* bar : CToolBar::Registry())
        for (plat::WindowId control : bar->Children())
            if (uint32_t(plat::windowLong(control, plat::GWL_ID) & 0xFFFF) == controlId &&
                plat::text(control) != text) {
                plat::setText(control, text);
                statustext_detail::Count();
            }
}

void SetToolbarStatusText(std::string_view text) {
    SetToolbarControlText(kStatusTextControl, StatusLineText(text));
}

void SetStatusText654(const char* text) {
    if (text)
        CToolBar::SetCtrlText(654, StatusLineText(text));
}

void SetStatusText655(const char* text) {
    if (text)
        CToolBar::SetCtrlText(655, StatusLineText(text));
}

void EnableControl689(bool enable) {
    CToolBar::EnableCtrl(689, enable ? 1 : 0);
}

std::string ToolbarTipText(uint32_t controlId) {
    std::string text;
    const plat::Module* module = GetLanguageModule();
    if (!module || !module->string(controlId & 0xFFFF, text))
        return {};
    const size_t slash = text.rfind('\\');
    // "Window\Tile" gives "Tile"; a string without a backslash is used whole.
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace iw
