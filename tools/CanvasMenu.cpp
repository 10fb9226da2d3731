/*
 * Answers a right-button click on the canvas in two steps: Init records the cursor and the main
 * window, and Run acts on that record, so a menu opens where the click was even if the pointer has
 * moved since.
 */
#include "tools/CanvasMenu.h"

#include <utility>

#include "Core/Props/Prefs.h"
#include "Win/Framework/MApp.h"
#include "Win/View/ContextMenus.h"
#include "platform/app.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "tools/ModifierServices.h"
#include "tools/Tool.h"

namespace iw {

CanvasMenu::~CanvasMenu() {
    if (popup_)
        plat::destroyMenu(std::exchange(popup_, 0));
}

void CanvasMenu::Init(Tool* pointerTool) {
    tool_ = pointerTool;
    cursor_ = plat::cursorPos();
    MApp* app = GetCurrentAide();
    window_ = app ? app->GetFrameWindow() : 0;
    if (popup_)
        plat::destroyMenu(popup_);
    popup_ = plat::createPopupMenu();
}

int32_t CanvasMenu::Run() {
    if (GetPrefBool("WindowsRBIsMag")) {
        UpdateToolboxModifiers();
        return 0;
    }
    if (!window_)
        return 0;
    const plat::Point origin = plat::toScreen(window_, plat::Point{0, 0});
    // With the client origin at (100, 50) on the screen, a cursor at (130, 90) becomes (30, 40).
    const plat::Point client{cursor_.x - origin.x, cursor_.y - origin.y};
    return static_cast<int32_t>(ShowContextMenu(window_, client, -1));
}

}  // namespace iw
