/*
 * Builds a drop-down list from a button window and a separate popup that holds the list box, and
 * passes messages between them. A press on the button reaches ListButton::Handle, which tells the
 * parent, places and shows the popup, and hands a held mouse press on to the list. A selection
 * travels back as a Command from list box to popup, from popup to its owner, and from there to the
 * parent. Drawing and measuring requests climb the same chain, so the row contents are decided
 * outside these two classes. The window handles are tested before use because the windows can go
 * before the objects do.
 */
#include "Win/Framework/ListButton.h"

#include <algorithm>

#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace listbutton_detail {

plat::WindowId MakeListChild(std::string_view cls, plat::WindowId parent, uint32_t style, plat::Rect rect,
                             uint32_t id) {
    plat::CreateSpec spec;
    spec.cls = std::string(cls);
    spec.style = style | plat::WS_CHILD;
    spec.parent = parent;
    spec.rect = rect;
    spec.id = id;
    return plat::create(spec);
}

// Passes over 0 and a handle whose window is already gone, for instance a child destroyed together
// with its parent.
void DestroyListWindow(plat::WindowId w) {
    if (w && plat::isWindow(w))
        plat::destroy(w);
}

// List box codes travel as Control events with the LB_ value in the code field; both Handle
// methods accept the same form and forward it through here.
intptr_t ListBoxSend(plat::WindowId list, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(list, plat::Ev::Control, code, wparam, lparam);
}

// The screen margins kept free above and below a dropped list (no shell
// taskbar is asked for here).
constexpr int32_t kListScreenMargin = 5;

}  // namespace listbutton_detail

// ---- the popup list ----

PopupList::PopupList(plat::WindowId window, plat::WindowId owner, int32_t width, int32_t height)
    : ProgramControl(window, owner), background_(plat::sysColorBrush(plat::COLOR_WINDOW)) {
    // Replaces the whole style, so the border asked for at creation is dropped and the frame comes
    // from the list box's WS_DLGFRAME.
    plat::setWindowLong(window, plat::GWL_STYLE, intptr_t(plat::WS_POPUP));
    // The list box fills the popup (the size of the creation record, three
    // times as high until the list button places it).
    list_ = listbutton_detail::MakeListChild(
        "LISTBOX", window,
        plat::WS_VISIBLE | plat::WS_DLGFRAME | plat::WS_VSCROLL | plat::LBS_HASSTRINGS | plat::LBS_OWNERDRAWFIXED |
            plat::LBS_NOTIFY | plat::LBS_NOINTEGRALHEIGHT,
        {0, 0, std::max(width, 1), 3 * std::max(height, 1)}, kPopupListBoxId);
    // Ties the list box to this object by a bare pointer, so the property must not outlive the
    // object; the destructor takes it off.
    if (list_)
        plat::setProp(list_, kCustomControlProp, reinterpret_cast<intptr_t>(this));
}

PopupList::~PopupList() {
    // The property goes before the window, so nothing that runs during the destruction finds a
    // pointer to a half-destroyed object.
    if (list_ && plat::isWindow(list_))
        plat::removeProp(list_, kCustomControlProp);
    listbutton_detail::DestroyListWindow(list_);
}

intptr_t PopupList::Send(uint32_t code, uintptr_t wparam, intptr_t lparam) {
    return plat::send(GetHWND(), plat::Ev::User, code, wparam, lparam);
}

// Scans downwards, so the first match is the highest index: for item data 5, 7, 5 and the value 5
// it answers 2, where the list button's own search answers 0. An empty list, or an error count of
// -1, skips the loop.
int32_t PopupList::FindLastItemData(intptr_t value) const {
    const int32_t count = int32_t(listbutton_detail::ListBoxSend(list_, plat::LB_GETCOUNT));
    for (int32_t i = count - 1; i >= 0; --i)
        if (listbutton_detail::ListBoxSend(list_, plat::LB_GETITEMDATA, uintptr_t(i)) == value)
            return i;
    return -1;
}

bool PopupList::Handle(plat::Event& e, intptr_t* result) {
    namespace lb = listbutton_detail;
    switch (e.kind) {
    case plat::Ev::Control:
        if (e.code >= 0x180 && e.code <= 0x1B0) {
            *result = lb::ListBoxSend(list_, e.code, e.wparam, e.lparam);
            return true;
        }
        return false;
    case plat::Ev::Size:
        // The flag keeps a Size event that arrives while the list is being moved from starting
        // another move inside the first.
        if (!resizing_ && plat::isWindow(list_)) {
            // The list takes the popup's size; the popup then the list's.
            resizing_ = true;
            plat::move(list_, plat::clientRect(GetHWND()), true);
            resizing_ = false;
        }
        return false;
    // The press is passed on with its coordinates unchanged, so they have to fit the list's client
    // area, which fills the popup.
    case plat::Ev::ButtonDown:
        plat::send(list_, e.kind, e.code, e.wparam, e.lparam);
        *result = 1;
        return true;
    case plat::Ev::User:
        if (e.code == kMsgGetListBox) {
            *result = intptr_t(list_);
            return true;
        }
        if (e.code == kMsgFindItemData) {
            *result = FindLastItemData(e.lparam);
            return true;
        }
        return false;
    case plat::Ev::Activate:
        if (plat::loWord(e.wparam) == plat::WA_INACTIVE)
            plat::show(GetHWND(), plat::SW_HIDE);
        return false;
    case plat::Ev::SysColorChange:
        background_ = plat::sysColorBrush(plat::COLOR_WINDOW);
        return false;
    case plat::Ev::ShowWindow:
        // Follows the popup's visibility; SW_SHOWNOACTIVATE keeps the activation where it is while
        // the list appears.
        if (plat::isWindow(list_))
            plat::show(list_, e.wparam ? plat::SW_SHOWNOACTIVATE : plat::SW_HIDE);
        return false;
    case plat::Ev::Command:
        if (plat::loWord(e.wparam) == kPopupListBoxId && plat::hiWord(e.wparam) == plat::LBN_SELCHANGE) {
            // Hidden first, so that the owner finds it gone when it acts.
            plat::show(GetHWND(), plat::SW_HIDE);
            if (GetOwner()) {
                // The id is cut to 16 bits because it shares wparam with the notification code:
                // the id in the low word, the code in the high word.
                const uint32_t id = uint32_t(GetID()) & 0xFFFF;
                plat::send(GetOwner(), plat::Ev::Command, id, plat::makeWparam(id, kNotifyListChosen),
                           intptr_t(GetHWND()));
            }
            *result = 0;
            return true;
        }
        return false;
    case plat::Ev::CtlColor:
        if (e.code == plat::CTLCOLOR_LISTBOX) {
            // The result is the address of the member brush, not a copy. A colour change assigns a
            // new brush to the same member, so the address stays valid as long as this object
            // lives.
            if (auto* dc = reinterpret_cast<plat::DC*>(e.wparam))
                dc->setBkMode(plat::TRANSPARENT);
            *result = reinterpret_cast<intptr_t>(&background_);
            return true;
        }
        return false;
    case plat::Ev::DrawItem:
    case plat::Ev::MeasureItem:
        // The list button's parent draws the entries.
        if (GetOwner()) {
            // The owner is the list button, whose Handle sends the request on to its own parent.
            // Without an owner the event is left unhandled.
            plat::send(GetOwner(), e.kind, e.code, e.wparam, e.lparam);
            *result = 1;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---- the list button ----

ListButton* ListButtonOf(plat::WindowId window) {
    // The class name is tested first because the static_cast has no check of its own: another kind
    // of custom control bound to the window would otherwise be treated as a ListButton.
    if (plat::className(window) != kListButtonClass)
        return nullptr;
    return static_cast<ListButton*>(CustomControl::FromWindow(window));
}

// The classes are registered before any window of them is created, and the two results are kept so
// that the destructor unregisters just what this object registered.
ListButton::ListButton(plat::WindowId window, plat::WindowId owner, int32_t width, int32_t height)
    : ProgramControl(window, owner), height_(height) {
    registeredButton_ = RegisterPopupButtonClass();
    registeredList_ = RegisterPopupListClass();
    button_ = listbutton_detail::MakeListChild(kPopupButtonClass, window,
                                               plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_OWNERDRAW,
                                               {0, 0, width, height}, kPopupButtonId);
    plat::Point at = plat::toScreen(plat::parent(window) ? plat::parent(window) : window, {0, 0});
    plat::CreateSpec spec;
    spec.cls = kPopupListClass;
    spec.style = plat::WS_POPUP | plat::WS_BORDER;
    // A provisional place: for a height of 20 the popup starts 360 high. ShowList works out the
    // real rectangle at each drop.
    spec.rect = {at.x, at.y, at.x + std::max(width, 1), at.y + 18 * std::max(height, 1)};
    spec.parent = plat::topLevel(window);
    popup_ = plat::create(spec);
    // The popup is created under the top-level window, so its owner has to be set to this window
    // for choices and drawing requests to arrive here.
    if (CustomControl* list = CustomControl::FromWindow(popup_))
        list->SetOwner(window);
    list_ = popup_ ? plat::WindowId(plat::send(popup_, plat::Ev::User, kMsgGetListBox, 0, 0)) : 0;
}

ListButton::~ListButton() {
    // Both windows go before their classes, since a class cannot be unregistered while a window of
    // it exists.
    listbutton_detail::DestroyListWindow(button_);
    listbutton_detail::DestroyListWindow(popup_);
    if (registeredButton_)
        UnregisterPopupButtonClass();
    if (registeredList_)
        UnregisterPopupListClass();
}

int32_t ListButton::EntryHeight(int32_t index) const {
    // A negative index is measured as entry 0, and an error answer from the list counts as a
    // height of 0.
    intptr_t h = listbutton_detail::ListBoxSend(list_, plat::LB_GETITEMHEIGHT, uintptr_t(std::max(index, 0)));
    return h > 0 ? int32_t(h) : 0;
}

int32_t ListButton::SumEntryHeights() const {
    int32_t count = int32_t(listbutton_detail::ListBoxSend(list_, plat::LB_GETCOUNT));
    int32_t sum = 0;
    // Stops once the limit is passed, so a long list is not measured in full and the sum can
    // overshoot by one entry. With a limit of 360 and entries 16 high it ends at 368; ShowList
    // cuts that back to 360.
    for (int32_t i = std::max(count, 0); i >= 0 && sum <= GetMaxListHeight(); --i)
        sum += EntryHeight(i);
    return sum;
}

// Finds the popup's top from the current entry, fits the rectangle to the screen, then scrolls the
// list so that the entry chosen as topIndex comes first.
void ListButton::ShowList(bool show) {
    namespace lb = listbutton_detail;
    if (!show) {
        plat::show(popup_, plat::SW_HIDE);
        return;
    }
    if (!plat::isWindow(popup_) || !plat::isWindow(list_))
        return;
    int32_t sel = int32_t(lb::ListBoxSend(list_, plat::LB_GETCURSEL));
    int32_t sum = SumEntryHeights();
    int32_t topMargin = lb::kListScreenMargin, bottomMargin = lb::kListScreenMargin;
    plat::Size screen = plat::screenSize();
    plat::Rect button = plat::windowRect(GetHWND());
    // Up by the entries above the current one, so that it lies over the
    // button: at most 7, never within 10 pixels of the screen's top.
    int32_t top = button.top, topIndex = std::max(sel, 0);
    // For a button at 200, entry 9 current and entries 20 high, seven steps give top 60 and
    // topIndex 2. For a button at 50 it stops after two steps, at exactly 10. With no selection
    // topIndex starts at 0 and nothing moves.
    for (int32_t passed = 0; topIndex > 0 && passed < 7; ++passed) {
        int32_t h = EntryHeight(topIndex);
        if (top - h < 10)
            break;
        top -= h;
        --topIndex;
    }
    int32_t bottom = top + std::min(GetMaxListHeight(), sum);
    if (top < topMargin) {
        // The bottom moves down by the same amount as the top, which keeps the height; the cut at
        // the screen's lower edge comes afterwards.
        bottom += topMargin - top;
        top = topMargin;
    }
    bottom = std::min(bottom, screen.cy - bottomMargin);
    int32_t width = 2 * (button.right - button.left);
    plat::Rect place{button.left, top, button.left + width, bottom};
    // Sized before scrolling, because how far the list can scroll depends on its height.
    plat::setPos(popup_, 0, place, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    lb::ListBoxSend(list_, plat::LB_SETTOPINDEX, uintptr_t(topIndex));
    int32_t actual = int32_t(lb::ListBoxSend(list_, plat::LB_GETTOPINDEX));
    if (actual >= 0 && actual < topIndex) {
        // The list cannot scroll that far: shorten it by the entries between.
        for (int32_t i = actual; i < topIndex; ++i)
            place.bottom -= EntryHeight(i);
        plat::setPos(popup_, 0, place, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    }
    plat::show(popup_, plat::SW_SHOWNOACTIVATE);
    plat::update(popup_);
    // Asked for again because the shortened list can now scroll to the entry that was out of reach
    // before.
    lb::ListBoxSend(list_, plat::LB_SETTOPINDEX, uintptr_t(topIndex));
}

bool ListButton::Handle(plat::Event& e, intptr_t* result) {
    namespace lb = listbutton_detail;
    switch (e.kind) {
    case plat::Ev::User:
        switch (e.code) {
        case kMsgGetPopupButton: *result = intptr_t(button_); return true;
        case kMsgGetListBox: *result = intptr_t(list_); return true;
        case kMsgIsListShown: *result = plat::isVisible(popup_); return true;
        case kMsgFindItemData: {
            // Scans upwards and answers the first match; -1 stands for no match and for an empty
            // list.
            int32_t count = int32_t(lb::ListBoxSend(list_, plat::LB_GETCOUNT));
            *result = -1;
            for (int32_t i = 0; i < count; ++i)
                if (lb::ListBoxSend(list_, plat::LB_GETITEMDATA, uintptr_t(i)) == e.lparam) {
                    *result = i;
                    break;
                }
            return true;
        }
        default: return false;
        }
    case plat::Ev::Control:
        // List-box messages go to the list.
        if (e.code >= 0x180 && e.code <= 0x1B0) {
            *result = lb::ListBoxSend(list_, e.code, e.wparam, e.lparam);
            return true;
        }
        return false;
    case plat::Ev::Command:
        if (plat::loWord(e.wparam) == kPopupButtonId) {
            // The parent hears first, so entries or a selection it changes in answer are the ones
            // ShowList measures.
            Notify(kNotifyListDropping, intptr_t(GetHWND()));
            ShowList(true);
            // A negative key state means that the mouse button is still down. The press is
            // repeated at the cursor's place in list coordinates, so the list takes over the drag.
            if (plat::keyState(plat::VK_LBUTTON, true) < 0) {
                // Press, drag and release on an entry chooses it.
                plat::Point p = plat::fromScreen(list_, plat::cursorPos());
                plat::send(list_, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(p.x, p.y));
            }
            *result = 0;
            return true;
        }
        // The last test keeps an lparam of 0 from matching when no popup was created.
        if (plat::hiWord(e.wparam) == kNotifyListChosen && plat::WindowId(e.lparam) == popup_ && popup_) {
            ShowList(false);
            Notify(kNotifyListChosen, intptr_t(GetHWND()));
            *result = 0;
            return true;
        }
        return false;
    case plat::Ev::DrawItem:
        if (auto* item = reinterpret_cast<plat::DrawItemStruct*>(e.lparam)) {
            // Just the button's face is rewritten, in the caller's structure; requests for list
            // entries pass through as they came. Without a selection the item is -1 and its data
            // 0.
            if (item->item == button_) {
                // The face shows the list's current entry.
                item->itemId = int32_t(lb::ListBoxSend(list_, plat::LB_GETCURSEL));
                item->itemData =
                    item->itemId >= 0 ? uintptr_t(lb::ListBoxSend(list_, plat::LB_GETITEMDATA, uintptr_t(item->itemId))) : 0;
                item->ctlId = uint32_t(GetID());
            }
            *result = SendToParent(e.kind, e.code, e.wparam, e.lparam);
            return true;
        }
        return false;
    case plat::Ev::MeasureItem:
        *result = SendToParent(e.kind, e.code, e.wparam, e.lparam);
        return true;
    case plat::Ev::Paint:
        *result = plat::defaultProc(e);
        // The two child windows are brought up to date at once, after the default painting of this
        // window.
        plat::update(button_);
        plat::update(popup_);
        return true;
    default:
        return false;
    }
}

}  // namespace iw
