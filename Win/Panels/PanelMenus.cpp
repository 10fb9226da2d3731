/*
 * Loads, pops up and frees the option menus of panel buttons, and keeps one brush for them in a
 * RuntimeState record. LoadPanelMenu and FreePanelMenu must be paired, because the use count they
 * share decides how long the brush lives. The menu id stays with the caller, which hands it to
 * TrackPanelMenu and finally to FreePanelMenu.
 */
#include "Win/Panels/PanelMenus.h"

#include <optional>
#include <vector>

#include "Core/Object/Runtime.h"
#include "platform/dialog.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace panelmenus_detail {

struct PanelMenuState : RuntimeState {
    std::optional<plat::Brush> brush;
    int32_t uses = 0;
};

PanelMenuState& ThePanelMenuState() {
    return Runtime::Get().State<PanelMenuState>();
}

}  // namespace panelmenus_detail

plat::MenuId LoadPanelMenu(plat::WindowId dialog, uint32_t buttonId, int32_t menuId) {
    panelmenus_detail::PanelMenuState& st = panelmenus_detail::ThePanelMenuState();
    // The use is counted before the menu is looked up, so a call that answers 0 still needs its
    // FreePanelMenu. The second test also remakes a brush that is missing while the count is above
    // 0.
    if (st.uses++ == 0 || !st.brush)
        st.brush = plat::Brush::solid(plat::sysColor(plat::COLOR_MENU));
    if (const plat::WindowId button = plat::dlgItem(dialog, buttonId))
        plat::send(button, plat::Ev::SetFont, 0, 0, 0);  // 0: the system font
    const plat::Module* module = GetLanguageModule();
    const std::vector<plat::MenuItem>* tree =
        module && menuId > 0 ? module->menu(plat::ResId(static_cast<uint32_t>(menuId))) : nullptr;
    return tree ? plat::loadMenu(*tree) : 0;
}

void TrackPanelMenu(plat::WindowId dialog, uint32_t buttonId, plat::MenuId menu, uint32_t packedPoint) {
    const plat::WindowId button = plat::dlgItem(dialog, buttonId);
    if (!button || !plat::isEnabled(button) || !menu || !plat::isMenu(menu))
        return;
    const plat::MenuId popup = plat::subMenu(menu, 0);
    if (!popup)
        return;
    const plat::Rect box = plat::windowRect(button);  // on the screen
    plat::Point at{box.left, box.bottom - 1};
    if (packedPoint != 0) {
        // Both halves are signed 16-bit values, so a low word of 0xFFFF means x = -1 and not
        // 65535. The point (0, 0) packs to 0 and therefore takes the default place.
        const plat::Point client{static_cast<int16_t>(packedPoint & 0xFFFF),
                                 static_cast<int16_t>(packedPoint >> 16)};
        at = plat::toScreen(dialog, client);
        if (at.x < box.left || at.x >= box.right || at.y < box.top || at.y >= box.bottom)
            return;
    }
    plat::trackPopup(popup, plat::TPM_LEFTALIGN | plat::TPM_LEFTBUTTON, at, dialog);
}

void FreePanelMenu(plat::MenuId menu) {
    panelmenus_detail::PanelMenuState& st = panelmenus_detail::ThePanelMenuState();
    // The test keeps the count from going below 0 when a free has no matching load.
    if (st.uses > 0 && --st.uses == 0)
        st.brush.reset();
    if (menu && plat::isMenu(menu))
        plat::destroyMenu(menu);
}

void RefreshPanelMenuBrush() {
    panelmenus_detail::PanelMenuState& st = panelmenus_detail::ThePanelMenuState();
    if (st.uses > 0)
        st.brush = plat::Brush::solid(plat::sysColor(plat::COLOR_MENU));
}

const plat::Brush* GetPanelMenuBrush() {
    panelmenus_detail::PanelMenuState& st = panelmenus_detail::ThePanelMenuState();
    return st.brush ? &*st.brush : nullptr;
}

int32_t PanelMenuUseCount() {
    return panelmenus_detail::ThePanelMenuState().uses;
}

}  // namespace iw
