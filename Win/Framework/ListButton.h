#pragma once
// The list button ("ListButton"): a push button (a "PopupButton" child, id
// 124) that drops down a popup list ("PopupListWindow", a top-level popup
// holding a list box) placed so that the current entry lies over the
// button. Its parent draws the entries and the button face (DrawItem, with
// the list's selection as the item and the list button's id) and hears of
// the drop-down (0x8023) and of a chosen entry (code 1).

#include <cstdint>

#include "Win/Framework/CustomControl.h"

namespace iw {

// The popup list ("PopupListWindow"): a borderless popup filled by an
// owner-drawn list box (id 191). List-box messages sent to the popup go to
// the list; 0x8021 finds the last entry with the item data in lparam (-1 for
// none) and 0x8022 answers the list box. A choice hides the popup before the
// owner (the list button) hears of it (code 1, lparam the popup); losing the
// activation hides it too. Its owner draws the entries.
inline constexpr uint32_t kPopupListBoxId = 191;

class PopupList : public ProgramControl {
public:
    PopupList(plat::WindowId window, plat::WindowId owner, int32_t width, int32_t height);
    ~PopupList() override;
    bool Handle(plat::Event& e, intptr_t* result) override;
    plat::WindowId GetListBox() const { return list_; }
    // Sends a message to the popup's own window.
    virtual intptr_t Send(uint32_t code, uintptr_t wparam, intptr_t lparam);
    // The last entry whose item data is the value, -1 for none.
    int32_t FindLastItemData(intptr_t value) const;

private:
    plat::WindowId list_ = 0;
    plat::Brush background_;
    bool resizing_ = false;
};

class ListButton : public ProgramControl {
public:
    // h: the button's height; the largest list is 18 h high.
    ListButton(plat::WindowId window, plat::WindowId owner, int32_t width, int32_t height);
    ~ListButton() override;
    bool Handle(plat::Event& e, intptr_t* result) override;

    // Drops the list around the current entry (true) or hides it.
    void ShowList(bool show);
    // The summed heights of the entries from the entry count down to 0
    // (count + 1 values) until the sum passes 18 h.
    int32_t SumEntryHeights() const;
    int32_t GetMaxListHeight() const { return 18 * height_; }
    plat::WindowId GetPopup() const { return popup_; }
    plat::WindowId GetButton() const { return button_; }
    plat::WindowId GetListBox() const { return list_; }

private:
    int32_t EntryHeight(int32_t index) const;

    bool registeredButton_ = false, registeredList_ = false;
    plat::WindowId button_ = 0, popup_ = 0, list_ = 0;
    int32_t height_ = 0;  // the list's rows when dropped
};

// The list button bound to the window, or null.
ListButton* ListButtonOf(plat::WindowId window);

}  // namespace iw
