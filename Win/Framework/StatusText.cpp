#include "Win/Framework/StatusText.h"

#include <vector>

#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

std::string StatusLineText(std::string_view text) {
    std::string line(text.substr(0, kMaxStatusText));
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    return line;
}

void SetToolbarStatusText(std::string_view text) {
    const std::string line = StatusLineText(text);
    std::vector<plat::WindowId> holders = plat::topLevels();
    for (plat::WindowId top : plat::topLevels())
        for (plat::WindowId child : plat::children(top))
            holders.push_back(child);
    for (plat::WindowId holder : holders) {
        const plat::WindowId control = plat::dlgItem(holder, kStatusTextControl);
        if (control && plat::text(control) != line)
            plat::setText(control, line);
    }
}

}  // namespace iw
