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

// The popup list: a list box filling the popup; a selection change hides
// the popup and tells the owner (the list button) with code 1.
class PopupList : public ProgramControl {
public:
    PopupList(plat::WindowId window, plat::WindowId owner);
    ~PopupList() override;
    bool Handle(plat::Event& e, intptr_t* result) override;
    plat::WindowId GetListBox() const { return list_; }

private:
    plat::WindowId list_ = 0;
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
