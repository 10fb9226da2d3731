#pragma once
// The menu button ("MenuButton"): a popup button with a drop arrow that
// shows one of several texts and pops up a menu of them with a check mark at
// the current one. Items are addressed by position; the item appended at
// position n has the command id n + 1; at most 120 characters of a text
// are read back. A menu given with SetMenu as attached is not owned: the
// button then only tells its parent about clicks (code 0).

#include <cstdint>
#include <string>

#include "Win/Framework/CustomControl.h"
#include "platform/base.h"

namespace plat {
struct CreateSpec;
}

namespace iw {

inline constexpr uint32_t kMsgMenuAppendItem = 0x8100;
inline constexpr uint32_t kMsgMenuEnableItem = 0x8101;
inline constexpr uint32_t kMsgMenuSetItemText = 0x8102;
inline constexpr uint32_t kMsgMenuGetSelection = 0x8103;
inline constexpr uint32_t kMsgMenuSelect = 0x8104;
inline constexpr uint32_t kMsgMenuGetItemCount = 0x8105;
inline constexpr uint32_t kMsgMenuGetItemText = 0x8106;  // lparam: a buffer of 121 bytes
inline constexpr uint32_t kMsgMenuClear = 0x8107;
inline constexpr uint32_t kMsgMenuSelectByText = 0x8108;
inline constexpr uint32_t kMsgMenuGetItemTextLength = 0x8109;
inline constexpr uint32_t kMsgMenuSetMenu = 0x810A;
inline constexpr uint32_t kMsgMenuSetArrow = 0x8116;
inline constexpr size_t kMenuItemTextMax = 120;
inline constexpr char kMenuButtonSubclassProp[] = "__XXSTUPID_32S_HACKXX__";

class MenuButton : public ProgramControl {
public:
    MenuButton(plat::WindowId window, const plat::CreateSpec& spec);
    ~MenuButton() override;
    bool Handle(plat::Event& e, intptr_t* result) override;

    int32_t AppendItem(const char* text);
    int32_t EnableItem(int32_t position, bool enable);
    int32_t SetItemText(int32_t position, const char* text);
    int32_t GetSelection() const { return selection_; }
    // Checks the position and shows its text (-1: an empty caption); the
    // previous selection.
    int32_t Select(int32_t position);
    int32_t GetItemCount() const;
    std::string GetItemText(int32_t position) const;
    int32_t ClearMenu();
    // The last item whose text equals the text (case ignored), selected.
    int32_t SelectByText(const char* text);
    int32_t SetMenu(plat::MenuId menu, bool attached);
    // Pops the choice menu up under the popup button.
    void ShowMenu();
    plat::WindowId GetPopupButton() const { return button_; }
    plat::MenuId GetMenu() const { return menu_; }

private:
    bool registered_ = false;
    plat::WindowId button_ = 0;
    plat::MenuId menu_ = 0;
    int32_t selection_ = -1;
    bool attached_ = false;
};

// Fills an empty menu button from a string list (items 1, 2, ... up to an
// empty text; "-" a separator) and selects position 0, answering the
// previous selection; a filled button answers its item count; 0 without
// the item.
int32_t FillMenuButtonFromStrings(plat::WindowId dialog, uint32_t item, int32_t listId);

}  // namespace iw
