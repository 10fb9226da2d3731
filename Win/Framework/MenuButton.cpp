/*
 * Wraps a popup button and a menu in one control whose selection shows both as the button's
 * caption and as a check mark in the menu. Clicks and item messages enter through Handle, which
 * calls the item methods directly. A choice from the open menu arrives at the popup button
 * instead, where PopupSubclassProc turns the command id back into a position and informs the
 * parent. The two sides meet in TheMenuButtonUp, which ShowMenu sets before the menu opens.
 */
#include "Win/Framework/MenuButton.h"

#include <cstring>
#include <memory>

#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

namespace menubutton_detail {

// The button whose choice menu is up (one at a time).
MenuButton*& TheMenuButtonUp() {
    static MenuButton* up = nullptr;
    return up;
}

// Folds only A to Z, so "Normal" equals "NORMAL", while bytes outside that range have to match
// exactly. The lengths are compared first, which keeps the index valid in both texts.
bool SameTextNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The popup button's procedure in front of its own: a chosen command of the
// menu that is up selects the item and tells the menu button's parent.
intptr_t PopupSubclassProc(plat::Event& e) {
    // The property holds a heap copy of the button's former procedure; it is owned by the window
    // and freed at NcDestroy below.
    auto* previous = reinterpret_cast<plat::WndProc*>(plat::prop(e.window, kMenuButtonSubclassProp));
    try {
        if (e.kind == plat::Ev::Command && plat::loWord(e.wparam) != 0 && TheMenuButtonUp()) {
            MenuButton* b = TheMenuButtonUp();
            // Command ids are positions plus one: id 3 selects position 2. Id 0 was ruled out
            // above, so the position is never negative.
            b->Select(int32_t(plat::loWord(e.wparam)) - 1);
            b->SendToParent(plat::Ev::Command, uint32_t(b->GetID()) & 0xFFFF,
                            plat::makeWparam(uint32_t(b->GetID()) & 0xFFFF, kNotifyMenuChosen),
                            intptr_t(b->GetPopupButton()));
            // Cleared once the choice is reported, so a later command on this button is not taken
            // for another menu choice.
            TheMenuButtonUp() = nullptr;
        }
        if (e.kind == plat::Ev::NcDestroy && previous) {
            plat::removeProp(e.window, kMenuButtonSubclassProp);
            // The procedure is copied out before its holder is deleted, because this last event
            // still has to reach it.
            plat::WndProc proc = *previous;
            delete previous;
            return proc ? proc(e) : plat::defaultProc(e);
        }
        return previous && *previous ? (*previous)(e) : plat::defaultProc(e);
    } catch (...) {
        // An exception must not leave a window procedure, so the event is answered with 0.
        return 0;
    }
}

}  // namespace menubutton_detail

// The popup button is made as a child that covers the whole control from its origin, and it takes
// over the caption. If it cannot be created, button_ stays 0 and no procedure is replaced.
MenuButton::MenuButton(plat::WindowId window, const plat::CreateSpec& spec) : ProgramControl(window, 0) {
    registered_ = RegisterPopupButtonClass();
    menu_ = plat::createPopupMenu();
    plat::CreateSpec child;
    child.cls = kPopupButtonClass;
    child.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP | (spec.style & 0x100u);
    child.parent = window;
    child.rect = {0, 0, spec.rect.width(), spec.rect.height()};
    child.id = kPopupButtonId;
    child.text = spec.text;
    button_ = plat::create(child);
    if (button_) {
        // The property is set before the procedure is exchanged, so PopupSubclassProc finds its
        // holder from the first event on. While the holder is still empty, events go to the
        // default procedure.
        auto* previous = new plat::WndProc();
        plat::setProp(button_, kMenuButtonSubclassProp, reinterpret_cast<intptr_t>(previous));
        *previous = plat::setProc(button_, menubutton_detail::PopupSubclassProc);
    }
    // The outer window keeps only the child and visible styles; the tab stop belongs to the popup
    // button.
    plat::setWindowLong(window, plat::GWL_STYLE, intptr_t(plat::WS_CHILD | plat::WS_VISIBLE));
}

// The button goes before its class is unregistered, since a class with a living window cannot be
// removed. Destroying it also sends the NcDestroy that frees the saved procedure. An attached menu
// belongs to someone else and is left alone.
MenuButton::~MenuButton() {
    if (menubutton_detail::TheMenuButtonUp() == this)
        menubutton_detail::TheMenuButtonUp() = nullptr;
    if (button_ && plat::isWindow(button_))
        plat::destroy(button_);
    if (registered_)
        UnregisterPopupButtonClass();
    if (!attached_ && plat::isMenu(menu_))
        plat::destroyMenu(menu_);
}

// Separators take up a position too, so with two texts and a separator in the menu the next text
// gets position 3 and id 4. The result -1 stands for both a separator and a missing menu.
int32_t MenuButton::AppendItem(const char* text) {
    if (!plat::isMenu(menu_))
        return -1;
    if (!text || !*text) {
        plat::appendMenu(menu_, plat::MF_SEPARATOR, 0, "");
        return -1;
    }
    int32_t position = plat::menuItemCount(menu_);
    plat::appendMenu(menu_, plat::MF_STRING, uintptr_t(position + 1), text);
    return position;
}

int32_t MenuButton::EnableItem(int32_t position, bool enable) {
    if (!plat::isMenu(menu_))
        return 0;
    // The answer is the state before the change: 1 if the item was enabled, 0 if it was greyed or
    // does not exist, which the call reports as 0xFFFFFFFF.
    uint32_t before = plat::enableMenuItem(menu_, uint32_t(position),
                                           plat::MF_BYPOSITION | (enable ? plat::MF_ENABLED : plat::MF_GRAYED));
    return before != 0xFFFFFFFFu && !(before & plat::MF_GRAYED) ? 1 : 0;
}

int32_t MenuButton::SetItemText(int32_t position, const char* text) {
    if (!plat::isMenu(menu_) || !text)
        return 0;
    // Modifying an item sets its id as well, so the old id is passed back in; PopupSubclassProc
    // derives the position from it.
    uint32_t id = plat::menuItemId(menu_, position);
    return plat::modifyMenu(menu_, uint32_t(position), plat::MF_BYPOSITION | plat::MF_STRING, id, text) ? 1 : 0;
}

int32_t MenuButton::GetItemCount() const { return plat::isMenu(menu_) ? plat::menuItemCount(menu_) : -1; }

std::string MenuButton::GetItemText(int32_t position) const {
    if (!plat::isMenu(menu_))
        return {};
    // The cut at 120 bytes keeps the text and its terminator within the 121-byte buffer that
    // callers of kMsgMenuGetItemText supply.
    std::string text = plat::menuString(menu_, uint32_t(position), plat::MF_BYPOSITION);
    if (text.size() > kMenuItemTextMax)
        text.resize(kMenuItemTextMax);
    return text;
}

// The old check mark is removed before the new one is set, so one item at most is marked. The
// parent is not told; PopupSubclassProc does that after a user's choice.
int32_t MenuButton::Select(int32_t position) {
    int32_t previous = selection_;
    if (!plat::isMenu(menu_))
        return previous;
    if (previous != -1)
        plat::checkMenuItem(menu_, uint32_t(previous), plat::MF_BYPOSITION | plat::MF_UNCHECKED);
    selection_ = position;
    if (position == -1) {
        plat::setText(button_, "");
    } else {
        plat::setText(button_, GetItemText(position));
        plat::checkMenuItem(menu_, uint32_t(position), plat::MF_BYPOSITION | plat::MF_CHECKED);
    }
    return previous;
}

int32_t MenuButton::ClearMenu() {
    if (!plat::isMenu(menu_))
        return 0;
    plat::destroyMenu(menu_);
    menu_ = plat::createPopupMenu();
    return menu_ ? 1 : 0;
}

int32_t MenuButton::SelectByText(const char* text) {
    if (!text || !plat::isMenu(menu_))
        return -1;
    for (int32_t i = plat::menuItemCount(menu_) - 1; i >= 0; --i) {
        // Separators are passed over, so an empty search text cannot select one.
        if (plat::menuState(menu_, uint32_t(i), plat::MF_BYPOSITION) & plat::MF_SEPARATOR)
            continue;
        if (menubutton_detail::SameTextNoCase(GetItemText(i), text)) {
            Select(i);
            return i;
        }
    }
    return -1;
}

int32_t MenuButton::SetMenu(plat::MenuId menu, bool attached) {
    if (plat::isMenu(menu_) && menu_ != menu)
        plat::destroyMenu(menu_);
    menu_ = menu;
    attached_ = attached;
    return 1;
}

void MenuButton::ShowMenu() {
    if (!plat::isMenu(menu_) || !plat::isWindow(button_))
        return;
    // Set before tracking starts, because the popup button is the menu's owner and its procedure
    // needs to know which control a command is for.
    menubutton_detail::TheMenuButtonUp() = this;
    plat::Point at = plat::toScreen(button_, {0, 0});
    uint32_t shown = plat::trackPopup(menu_, plat::TPM_LEFTBUTTON, at, button_);
    // Cleared only if it is still this control: PopupSubclassProc may have cleared it already.
    if (menubutton_detail::TheMenuButtonUp() == this)
        menubutton_detail::TheMenuButtonUp() = nullptr;
    if (shown)
        Notify(kNotifyMenuClosed, intptr_t(GetHWND()));
}

bool MenuButton::Handle(plat::Event& e, intptr_t* result) {
    if (e.kind == plat::Ev::Command && plat::loWord(e.wparam) == kPopupButtonId) {
        // An attached menu is not opened here; the parent receives code 0 and decides what to
        // show.
        if (attached_)
            Notify(0, intptr_t(GetHWND()));
        else
            ShowMenu();
        *result = 0;
        return true;
    }
    // The child follows the state of its parent, and the event is still reported as unhandled.
    if (e.kind == plat::Ev::Enable) {
        plat::enable(button_, e.wparam != 0);
        return false;
    }
    if (e.kind == plat::Ev::Paint) {
        intptr_t r = plat::defaultProc(e);
        plat::update(button_);
        *result = r;
        return true;
    }
    if (e.kind != plat::Ev::User)
        return false;
    // This message and the next are dealt with before the attached_ test below, so they also work
    // while the menu is attached.
    if (e.code == kMsgMenuSetArrow) {
        *result = plat::send(button_, plat::Ev::User, kMsgMenuAppendItem, e.wparam, e.lparam);
        return true;
    }
    if (e.code == kMsgMenuSetMenu) {
        *result = SetMenu(plat::MenuId(e.lparam), e.wparam != 0);
        return true;
    }
    if (e.code < kMsgMenuAppendItem || e.code > kMsgMenuGetItemTextLength)
        return false;
    // Item messages on an attached menu are answered with 0 and leave the menu untouched.
    if (attached_) {
        *result = 0;
        return true;
    }
    // The same lparam serves as a text, an enable flag or an output buffer, depending on the
    // message.
    const char* text = reinterpret_cast<const char*>(e.lparam);
    int32_t pos = int32_t(intptr_t(e.wparam));
    switch (e.code) {
    case kMsgMenuAppendItem: *result = AppendItem(text); break;
    case kMsgMenuEnableItem: *result = EnableItem(pos, e.lparam == 1); break;
    case kMsgMenuSetItemText: *result = SetItemText(pos, text); break;
    case kMsgMenuGetSelection: *result = selection_; break;
    case kMsgMenuSelect: *result = Select(pos); break;
    case kMsgMenuGetItemCount: *result = GetItemCount(); break;
    case kMsgMenuGetItemText: {
        if (!plat::isMenu(menu_) || !e.lparam) {
            *result = 0;
            break;
        }
        std::string t = GetItemText(pos);
        char* out = reinterpret_cast<char*>(e.lparam);
        std::memcpy(out, t.data(), t.size());
        out[t.size()] = '\0';
        *result = intptr_t(t.size());
        break;
    }
    case kMsgMenuClear: *result = ClearMenu(); break;
    case kMsgMenuSelectByText: *result = SelectByText(text); break;
    case kMsgMenuGetItemTextLength: *result = intptr_t(GetItemText(pos).size()); break;
    default: return false;
    }
    return true;
}

int32_t FillMenuButtonFromStrings(plat::WindowId dialog, uint32_t item, int32_t listId) {
    plat::WindowId w = plat::dlgItem(dialog, item);
    if (!w)
        return 0;
    // Only a count above 0 stops the filling; an empty menu (0) is filled.
    intptr_t count = plat::send(w, plat::Ev::User, kMsgMenuGetItemCount, 0, 0);
    if (count > 0)
        return int32_t(count);
    for (int32_t i = 1;; ++i) {
        std::string text;
        try {
            // Running past the end of the list may show as an exception or as an empty text, and
            // either ends the loop.
            text = LoadLanguageListString(listId, i);
        } catch (...) {
            break;
        }
        if (text.empty())
            break;
        // AppendItem makes a separator of an empty text, but an empty list entry already means the
        // end, so the list writes separators as "-".
        plat::send(w, plat::Ev::User, kMsgMenuAppendItem, 0,
                   reinterpret_cast<intptr_t>(text == "-" ? "" : text.c_str()));
    }
    return int32_t(plat::send(w, plat::Ev::User, kMsgMenuSelect, 0, 0));
}

}  // namespace iw
