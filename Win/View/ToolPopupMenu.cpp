/*
 * Builds one popup menu at a time and turns it into a command. Init starts an empty menu, AddItem
 * fills it, and Show appends the cancelling entry, tracks the menu and answers the choice. AddItem
 * and Show do nothing without a menu handle, so Init has to come first.
 */
#include "Win/View/ToolPopupMenu.h"

#include <string>

#include "Core/Resources/AppResources.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/menu.h"

namespace iw {

void ToolPopupMenu::Init(Tool* tool) {
    Destroy();
    tool_ = tool;
    at_ = plat::cursorPos();
    MApp* frame = GetFrameAide();
    owner_ = frame ? frame->GetFrameWindow() : 0;
    menu_ = plat::createPopupMenu();
}

void ToolPopupMenu::AddItem(int32_t list, uint32_t id, int32_t item) {
    if (!menu_)
        return;
    if (list == 0) {
        plat::appendMenu(menu_, plat::MF_SEPARATOR, 0, {});
        return;
    }
    const std::string text = LoadListString(list, item != 0 ? item : static_cast<int32_t>(id));
    plat::appendMenu(menu_, plat::MF_STRING, id, text);
}

uint32_t ToolPopupMenu::Show() {
    if (!menu_ || plat::menuItemCount(menu_) <= 0)
        return 0;
    plat::appendMenu(menu_, plat::MF_SEPARATOR, 0, {});
    plat::appendMenu(menu_, plat::MF_STRING, kCancelCommand, LoadListString(kCancelList, 1));
    const uint32_t chosen = plat::trackPopup(
        menu_, plat::TPM_RIGHTBUTTON | plat::TPM_RETURNCMD | plat::TPM_NONOTIFY, at_, owner_);
    // Tracking answers 0 when nothing was picked. Turning that into 99 keeps a dismissed menu
    // apart from the 0 that stands for an empty one.
    return chosen ? chosen : kCancelCommand;
}

void ToolPopupMenu::Destroy() {
    if (menu_)
        plat::destroyMenu(menu_);
    // Clearing the handle makes a second Destroy harmless.
    menu_ = 0;
}

}  // namespace iw
