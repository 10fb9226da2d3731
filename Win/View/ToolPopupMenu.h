#pragma once
// The popup menu a tool shows on a right click: items from string lists, and
// always a last item (string list 25300 item 1, command 99) that cancels,
// tracked at the cursor where the menu was made, owned by the frame window.

#include <cstdint>

#include "platform/base.h"

namespace iw {

class Tool;

class ToolPopupMenu {
public:
    // The command the last item and a dismissed menu answer.
    static constexpr uint32_t kCancelCommand = 99;
    static constexpr int32_t kCancelList = 25300;

    ToolPopupMenu() = default;
    ToolPopupMenu(const ToolPopupMenu&) = delete;
    ToolPopupMenu& operator=(const ToolPopupMenu&) = delete;
    ~ToolPopupMenu() { Destroy(); }

    // Remembers the tool, the cursor position and the frame window, and makes
    // an empty popup menu (a menu made before is destroyed first).
    void Init(Tool* tool);
    // List 0 appends a separator; otherwise item `item` of the list (item
    // `id` when `item` is 0), with command `id`.
    void AddItem(int32_t list, uint32_t id, int32_t item);
    // 0 when the menu has no entries. Otherwise appends a separator and the
    // cancelling item, tracks the menu and answers the chosen command, or 99
    // when it was dismissed.
    uint32_t Show();
    void Destroy();

    Tool* GetTool() const { return tool_; }
    plat::Point GetPosition() const { return at_; }
    plat::MenuId GetMenu() const { return menu_; }

private:
    Tool* tool_ = nullptr;
    plat::Point at_{};
    plat::WindowId owner_ = 0;
    plat::MenuId menu_ = 0;
};

}  // namespace iw
