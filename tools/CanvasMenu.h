#pragma once
// CanvasMenu: what a right-button click on the drawing canvas does, asked
// by the pointer tool. With "WindowsRBIsMag" on the right button is the
// magnifier modifier (the toolbox's modifier state is sent again);
// otherwise the canvas context menu (the one the selection chooses, menu
// id -1) opens at the cursor.

#include <cstdint>

#include "platform/base.h"

namespace iw {

class Tool;

class CanvasMenu {
public:
    CanvasMenu() = default;
    ~CanvasMenu();
    CanvasMenu(const CanvasMenu&) = delete;
    CanvasMenu& operator=(const CanvasMenu&) = delete;

    // Fills the record: the tool, the cursor position now (screen), the
    // application's main window and a new empty pop-up menu.
    void Init(Tool* pointerTool);
    // 0 after the modifier resend; after the menu the command chosen (0
    // when none), which the window also receives as a command.
    int32_t Run();

    plat::Point GetCursor() const { return cursor_; }
    plat::WindowId GetWindow() const { return window_; }
    plat::MenuId GetPopup() const { return popup_; }

private:
    Tool* tool_ = nullptr;
    plat::Point cursor_{};
    plat::WindowId window_ = 0;
    plat::MenuId popup_ = 0;
};

}  // namespace iw
