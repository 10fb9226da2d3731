/*
 * Implements the functions through which plug-ins create, read, change and run dialogs and their
 * items. Apart from reading the last error, a slot runs its body inside Slot or SlotVoid, which
 * turn an exception into a failure, and calls an operation that tests the window and chooses by
 * item kind and selector. Standard controls are driven by control messages; gadgets and the
 * layer's own classes are asked through EUISendMessageImpl. The outcome stays in one shared last
 * error until a later operation overwrites it. The UI list reader uses the same operations through
 * the service functions.
 */
#include "Win/Framework/PexEuiSlots.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Mutant/CPGraf.h"
#include "Core/Mutant/EuiItems.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PluginModules.h"
#include "Core/Mutant/sdk/PexUiProc.h"
#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Framework/PexDialogControls.h"
#include "Win/Framework/PexDialogLayer.h"
#include "Win/Framework/PexDialogs.h"
#include "Win/Framework/UIListResource.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace {

constexpr int32_t kEuiDestroyFailed = -4;
constexpr int32_t kEuiNameTaken = -6;
constexpr int32_t kEuiNoMemory = -8;
constexpr int32_t kEuiWrongSelector = -11;

// Selectors the slots interpret themselves.
constexpr int32_t kSelPosition = 2;
// The text part of an item that has more than one: a combo box's edit text or a command menu's
// title.
constexpr int32_t kSelEditText = 3;
constexpr int32_t kSelIconValue = 4;
constexpr int32_t kSelMinimum = 5;
constexpr int32_t kSelMaximum = 6;
constexpr int32_t kSelAppend = 8;
// GetItemInt answers this before it looks at the kind, so it works for a window of any kind.
constexpr int32_t kSelWindowHandle = 29;
constexpr int32_t kSelVisible = 25;
constexpr int32_t kSelEnabled = 26;
// The stored rolled-up rectangle of a modeless dialog; when read from another kind, the placed
// rectangle is answered instead.
constexpr int32_t kSelRolledRect = 31;
constexpr int32_t kSelCentred = 32;
constexpr int32_t kSelRightAligned = 33;
// Needs no rectangle, so SetItemRectValue accepts a null pointer with this selector and no other.
constexpr int32_t kSelInvalidate = 37;
// For combo boxes: removes an entry by index through SetItemInt, or by its whole text through
// SetItemString.
constexpr int32_t kSelDelete = 44;
// Asked of an item before it is sized: it may adjust the client rectangle.
constexpr int32_t kSelAdjustClient = 24;

// The whole layer shares this one value. An operation that calls others may find their codes in it
// and has to set its own again at the end, as HostDialogEvent does.
int32_t& LastError() { return EuiLayer().lastError; }

// The window argument: false (with -3) for one that is not a window.
bool Live(plat::WindowId w) {
    // A live window leaves the last error alone; the callers set kEuiOk themselves once past this
    // test.
    if (plat::isWindow(w))
        return true;
    LastError() = kEuiNotWindow;
    return false;
}

// A text a plug-in handed in, read no further than `capacity` bytes.
std::string_view Bounded(const char* text, size_t capacity) {
    // A text without a terminator is cut at the capacity, and a null pointer gives an empty view.
    // The view borrows the plug-in's memory, so it must not be kept beyond the call.
    return text ? std::string_view(text, strnlen(text, capacity)) : std::string_view();
}

// The host's main window: the frame, or the layer's default parent.
plat::WindowId MainWindow() {
    // The application object can exist without a live frame window, hence the second test. The
    // result may be 0, which SLoadDialogTemplate checks for.
    if (MApp* app = GetFrameAide())
        if (plat::isWindow(app->GetFrameWindow()))
            return app->GetFrameWindow();
    return EuiLayer().defaultParent;
}

bool IsDialogKind(int32_t kind) { return kind == kKindModalDialog || kind == kKindModelessDialog; }
bool IsEditKind(int32_t kind) { return kind == kKindEdit || kind == kKindMultiLineEdit; }

intptr_t Control(plat::WindowId w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return plat::send(w, plat::Ev::Control, message, wparam, lparam);
}

// A combo box's list style: a drop-down list has no edit field.
bool IsDropDownList(plat::WindowId w) {
    // The low two bits form a number rather than two flags: drop-down list is 3, so both bits have
    // to match.
    return (plat::style(w) & 3u) == (plat::CBS_DROPDOWNLIST & 3u);
}

// sscanf's "%d" and "%f" on a text: 0 when it holds no number.
int32_t ParseInt(std::string_view s) {
    size_t i = s.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos)
        return 0;
    // from_chars accepts a minus sign but no plus sign, so the plus is stepped over.
    if (s[i] == '+')
        ++i;
    long long v = 0;
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    // Too large even for 64 bits: the sign picks the limit. A number that fits 64 bits but not 32
    // is clamped below, so "3000000000" gives 2147483647. Parsing stops at the first foreign
    // character, so "12 pt" gives 12.
    if (r.ec == std::errc::result_out_of_range)
        return s[i] == '-' ? INT32_MIN : INT32_MAX;
    return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}
Fixed ParseFixedText(std::string_view s) {
    size_t i = s.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos)
        return 0;
    if (s[i] == '+')
        ++i;
    double v = 0;
    std::from_chars(s.data() + i, s.data() + s.size(), v);
    // Fixed has 16 fraction bits, so "1.5" becomes 98304. "40000" would be 2621440000 and is
    // clamped to 2147483647, because casting a double beyond the range of the integer is
    // undefined.
    const double scaled = v * 65536.0;
    // Catches NaN, which is unequal to itself and would pass through the clamp.
    if (!(scaled == scaled))
        return 0;
    return Fixed(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX)));
}
// printf's "%-10d" and "%-10.5f" cut at the first blank: the number alone.
std::string IntText(int32_t v) { return std::to_string(v); }
// 98304 gives "1.50000". The longest result, "-32768.00000", has 12 characters, so the buffer
// cannot run out and the conversion's error code needs no test.
std::string FixedText(Fixed v) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, double(v) / 65536.0, std::chars_format::fixed, 5);
    return std::string(buffer, r.ptr);
}

// Sends a read message with the address of a 32-bit value and answers it.
int32_t ReadByMessage(plat::WindowId w, int32_t message, int32_t selector) {
    // Stays 0 when the receiver writes nothing. The address is that of a local variable, so the
    // receiver must not keep it after the message returns.
    int32_t value = 0;
    EUISendMessageImpl(w, message, selector, reinterpret_cast<intptr_t>(&value));
    return value;
}

// Windows this layer disabled while hiding them, and windows asked to be
// enabled while hidden: both are enabled when shown.
std::set<plat::WindowId>& EnableWhenShown() {
    // Entries leave when the window is shown, disabled or destroyed. The last matters because a
    // window id may be used again, and the new window must not inherit the entry.
    static std::set<plat::WindowId> windows;
    return windows;
}

// A list or combo entry's text, read with its length first.
std::string ListEntry(plat::WindowId w, bool combo, intptr_t index) {
    const intptr_t length =
        Control(w, combo ? plat::CB_GETLBTEXTLEN : plat::LB_GETTEXTLEN, uintptr_t(index), 0);
    // A bad index is answered with a negative length.
    if (length < 0)
        return {};
    // One byte more than the length, for the terminator the control writes. The resize below drops
    // it again and keeps the smaller of the two reported lengths.
    std::string text(size_t(length) + 1, '\0');
    const intptr_t got = Control(w, combo ? plat::CB_GETLBTEXT : plat::LB_GETTEXT, uintptr_t(index),
                                 reinterpret_cast<intptr_t>(text.data()));
    text.resize(got < 0 ? 0 : std::min(size_t(got), size_t(length)));
    return text;
}

void CopyText(std::string_view text, char* out, size_t capacity) {
    if (!out || !capacity)
        return;
    // A text that does not fit is cut to leave room for the terminator: capacity 4 turns "abcdef"
    // into "abc".
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// ---- the operations ----

int32_t GetDialogFlags(plat::WindowId w) { return int32_t(plat::prop(w, kPropDlgFlags)); }
void SetDialogFlag(plat::WindowId w, intptr_t bit, bool on) {
    const intptr_t flags = plat::prop(w, kPropDlgFlags);
    plat::setProp(w, kPropDlgFlags, on ? (flags | bit) : (flags & ~bit));
}

// Answers 1 for a live window, also when the enabling is merely noted in EnableWhenShown and takes
// effect at the next ShowItem.
int32_t EnableItem(plat::WindowId w, bool enable) {
    if (!Live(w))
        return 0;
    LastError() = kEuiOk;
    if (!enable) {
        // Drops a pending enable; otherwise the next ShowItem would undo this disabling.
        EnableWhenShown().erase(w);
        plat::enable(w, false);
    } else if (plat::style(w) & plat::WS_VISIBLE) {
        // The window's own visibility: an item of a dialog that is not shown
        // yet is enabled at once (its dialog's run never shows it itself).
        plat::enable(w, true);
    } else {
        EnableWhenShown().insert(w);
    }
    return 1;
}

int32_t ShowItem(plat::WindowId w, bool show) {
    if (!Live(w))
        return 0;
    LastError() = kEuiOk;
    if (show) {
        plat::show(w, plat::SW_SHOW);
        if (EnableWhenShown().erase(w))
            plat::enable(w, true);
    } else {
        // The enabled state is parked in the set while the item is hidden. Hiding and showing an
        // enabled item leaves it enabled, while one that was disabled before stays disabled.
        if (plat::isEnabled(w)) {
            plat::enable(w, false);
            EnableWhenShown().insert(w);
        }
        plat::show(w, plat::SW_HIDE);
    }
    const bool shown = (GetDialogFlags(w) & kDlgShown) != 0;
    // Dialogs keep their state in kDlgShown, so showing a dialog that already counts as shown
    // sends no second kEuiSetState.
    if (shown == show)
        return 1;
    if (IsDialogKind(GetItemKind(w)))
        SetDialogFlag(w, kDlgShown, show);
    // The message carries the address of the state, not its value; HostDialogEvent reads it back
    // in that form.
    int32_t state = show ? 1 : 0;
    EUISendMessageImpl(w, kEuiSetState, kSelVisible, reinterpret_cast<intptr_t>(&state));
    return 1;
}

int32_t GetItemValue(plat::WindowId w, int32_t selector) {
    if (!Live(w))
        return 0;
    LastError() = kEuiOk;
    const int32_t kind = GetItemKind(w);
    // Dialogs answer from the kDlgShown flag, which ShowItem and CloseModeless maintain, other
    // items from the window itself.
    if (selector == kSelVisible)
        return IsDialogKind(kind) ? (GetDialogFlags(w) & kDlgShown) != 0 : plat::isVisible(w) ? 1 : 0;
    if (selector == kSelEnabled)
        return plat::isEnabled(w) ? 1 : 0;
    switch (kind) {
    case kKindCheckBox:
    case kKindPushButton:
    case kKindRadioButton: {
        const intptr_t state = Control(w, plat::BM_GETCHECK, 0, 0);
        // The indeterminate state has no yes-or-no answer, so it gives 0 together with
        // kEuiWrongState.
        if (state == plat::BST_INDETERMINATE) {
            LastError() = kEuiWrongState;
            return 0;
        }
        return state == plat::BST_CHECKED ? 1 : 0;
    }
    case kKindIconButton:
    case kKindRadioGroup:
    case kKindCustomGadget:
        // Any number other than 0 that the item writes back becomes 1.
        return ReadByMessage(w, kEuiGetState, selector) != 0 ? 1 : 0;
    case kKindModalDialog:
    case kKindModelessDialog:
        if (selector == kSelResizable)
            return (GetDialogFlags(w) & kDlgResizable) != 0;
        if (selector == kSelRolledUp && kind == kKindModelessDialog)
            return (GetDialogFlags(w) & kDlgRolledUp) != 0;
        LastError() = kEuiWrongSelector;
        return 0;
    case kKindScrollGroup: {
        ScrollGroupProps p;
        GetScrollGroupProps(w, p);
        if (selector == kSelHorzBar)
            return (p.flags & kScrollHorzShown) != 0;
        if (selector == kSelVertBar)
            return (p.flags & kScrollVertShown) != 0;
        LastError() = kEuiWrongSelector;
        return 0;
    }
    default:
        LastError() = kEuiNotWindow;
        return 0;
    }
}

int32_t GetItemInt(plat::WindowId w, int32_t selector) {
    if (!Live(w))
        return 0;
    LastError() = kEuiOk;
    if (selector == kSelWindowHandle)
        return int32_t(w);
    const int32_t kind = GetItemKind(w);
    switch (kind) {
    case kKindGroupBox: {
        // The three states of a three-state box.
        const intptr_t state = Control(w, plat::BM_GETCHECK, 0, 0);
        // Unchecked, checked and indeterminate are 0, 1 and 2; the clamp keeps other answers
        // within that range.
        return int32_t(std::clamp<intptr_t>(state, 0, 2));
    }
    case kKindIconButton:
        if (selector != kSelIconValue) {
            LastError() = kEuiWrongSelector;
            return 0;
        }
        return ReadByMessage(w, kEuiGetValue, selector);
    case kKindDial:
    case kKindRadioGroup:
    case kKindCustomGadget:
    case kKindScrollGroup:
    case kKindCommandMenu:
        return ReadByMessage(w, kEuiGetValue, selector);
    case kKindHorzScrollBar:
    case kKindVertScrollBar:
        if (selector == kSelPlain)
            return int32_t(Control(w, plat::SBM_GETPOS, 0, 0));
        if (selector == kSelMinimum || selector == kSelMaximum) {
            int32_t lo = 0, hi = 0;
            // The control writes the two ends through the addresses in wparam and lparam.
            if (!Control(w, plat::SBM_GETRANGE, reinterpret_cast<uintptr_t>(&lo), reinterpret_cast<intptr_t>(&hi))) {
                LastError() = kEuiWrongState;
                return 0;
            }
            return selector == kSelMinimum ? lo : hi;
        }
        if (selector == kSelPageStep)
            return int32_t(plat::windowLong(w, plat::GWL_USERDATA));
        LastError() = kEuiWrongSelector;
        return 0;
    case kKindListBox: {
        intptr_t r = 0;
        if (selector == kSelSelection)
            r = Control(w, plat::LB_GETCURSEL, 0, 0);
        else if (selector == kSelCount)
            r = Control(w, plat::LB_GETCOUNT, 0, 0);
        else {
            LastError() = kEuiWrongSelector;
            return 0;
        }
        // Without a selection a list box answers -1 and a combo box, further down, answers 0. For
        // the combo box only the error tells that apart from the first entry being selected.
        if (r == plat::LB_ERR) {
            LastError() = kEuiWrongState;
            return -1;
        }
        return int32_t(r);
    }
    case kKindComboBox: {
        intptr_t r = 0;
        const bool list = IsDropDownList(w);
        if (selector == kSelPlain && !list) {
            // With an edit field, the answer is the index of the entry that equals the typed text.
            // The start index -1 makes the search begin at the top.
            const std::string text = plat::text(w);
            r = Control(w, plat::CB_FINDSTRINGEXACT, uintptr_t(-1), reinterpret_cast<intptr_t>(text.c_str()));
        } else if (selector == kSelSelection || (selector == kSelPlain && list)) {
            r = Control(w, plat::CB_GETCURSEL, 0, 0);
        } else if (selector == kSelCount) {
            r = Control(w, plat::CB_GETCOUNT, 0, 0);
        } else {
            LastError() = kEuiWrongSelector;
            return 0;
        }
        if (r == plat::CB_ERR) {
            LastError() = kEuiWrongState;
            return 0;
        }
        return int32_t(r);
    }
    case kKindEdit:
    case kKindMultiLineEdit: {
        const std::string text = plat::text(w);
        // kSelCount gives the length of the text in bytes, other selectors the number it begins
        // with: "25 mm" answers 5 or 25.
        return selector == kSelCount ? int32_t(text.size()) : ParseInt(text);
    }
    default: {
        // Kinds without a number of their own answer their yes-or-no value as 1 or 0.
        const int32_t v = GetItemValue(w, selector);
        return LastError() == kEuiWrongState ? 0 : v;
    }
    }
}

Fixed GetItemFixed(plat::WindowId w, int32_t selector) {
    if (!Live(w))
        return 0;
    LastError() = kEuiOk;
    const int32_t kind = GetItemKind(w);
    // These kinds report a fixed value themselves, edit fields are parsed from their text, and the
    // rest answer 0 with kEuiWrongKind.
    if (kind == kKindDial || kind == kKindCustomGadget || kind == kKindScrollGroup)
        return ReadByMessage(w, kEuiGetFixed, selector);
    if (IsEditKind(kind))
        return ParseFixedText(plat::text(w));
    LastError() = kEuiWrongKind;
    return 0;
}

int32_t SetDialogState(plat::WindowId w, int32_t selector, int32_t value);

int32_t SetStaticAlignment(plat::WindowId w, int32_t selector, bool on) {
    const uint32_t bit = selector == kSelCentred ? plat::SS_CENTER : plat::SS_RIGHT;
    // The two alignments exclude each other, so both bits are cleared before one is set. Turning
    // either off leaves the text left-aligned.
    uint32_t style = plat::style(w) & ~uint32_t(plat::SS_CENTER | plat::SS_RIGHT);
    if (on)
        style |= bit;
    plat::setWindowLong(w, plat::GWL_STYLE, intptr_t(style));
    // Changing the style does not repaint the text, so the whole item is invalidated.
    plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
    return 1;
}

// Shows or hides a scroll group's bar and works its range out from the
// content rectangle and the client extent (the other bar's width added
// when that bar is shown).
void ShowScrollGroupBar(plat::WindowId w, int32_t selector, bool show) {
    ScrollGroupProps p;
    if (!GetScrollGroupProps(w, p))
        return;
    const bool horizontal = selector == kSelHorzBar;
    const int32_t bit = horizontal ? kScrollHorzShown : kScrollVertShown;
    const int32_t otherBit = horizontal ? kScrollVertShown : kScrollHorzShown;
    const bool wasShown = (p.flags & bit) != 0;
    // Hiding a hidden bar ends here. Showing a shown one goes on, which works its range out again
    // after the content or the group has changed size.
    if (!show && !wasShown)
        return;
    p.flags = show ? (p.flags | bit) : (p.flags & ~bit);
    SetScrollGroupProps(w, p);
    const int bar = horizontal ? plat::SB_HORZ : plat::SB_VERT;
    // Done before the client area is measured, because the bar takes its room from that area.
    plat::showScrollBar(w, bar, show);
    if (!show)
        return;
    const plat::Rect client = plat::clientRect(w);
    const int32_t extra = (p.flags & otherBit) ? plat::sysMetric(plat::SM_CXHSCROLL) : 0;
    plat::ScrollInfo si;
    si.mask = plat::SIF_RANGE;
    if (horizontal) {
        si.min = p.left;
        si.max = p.right - (client.right - client.left + extra);
    } else {
        si.min = p.top;
        si.max = p.bottom - (client.bottom - client.top + extra);
    }
    // Content smaller than the view gives a negative end: 0 to 200 in a 300-pixel client area,
    // with the other bar hidden, gives -100. Raising it to 0 leaves a range with nothing to
    // scroll.
    si.max = std::max(si.max, si.min);
    plat::setScroll(w, bar, si, true);
}

int32_t SetDialogState(plat::WindowId w, int32_t selector, int32_t value) {
    if (!Live(w))
        return 0;
    LastError() = kEuiOk;
    if (selector == kSelVisible)
        return ShowItem(w, value != 0);
    if (selector == kSelEnabled)
        return EnableItem(w, value != 0);
    const int32_t kind = GetItemKind(w);
    switch (kind) {
    case kKindCheckBox:
    case kKindPushButton:
    case kKindRadioButton:
        Control(w, plat::BM_SETCHECK, uintptr_t(value & 0xFF), 0);
        // Read back, since a button need not accept the value, such as 2 on a two-state box. Push
        // buttons hold no check state and are therefore exempt.
        if (Control(w, plat::BM_GETCHECK, 0, 0) != (value & 0xFF) && kind != kKindPushButton) {
            LastError() = kEuiWrongState;
            return 0;
        }
        return 1;
    case kKindIconButton:
    case kKindRadioGroup:
    case kKindCustomGadget: {
        int32_t state = value;
        return int32_t(EUISendMessageImpl(w, kEuiSetState, selector, reinterpret_cast<intptr_t>(&state)));
    }
    case kKindStatic:
        if (selector == kSelCentred || selector == kSelRightAligned)
            return SetStaticAlignment(w, selector, value != 0);
        LastError() = kEuiWrongSelector;
        return 0;
    case kKindModalDialog:
    case kKindModelessDialog:
        if (selector == kSelResizable || (selector == kSelRolledUp && kind == kKindModelessDialog)) {
            // EuiSetItemValue carries the change out; whatever error it leaves is replaced by
            // success.
            EuiSetItemValue(w, selector, value != 0);
            LastError() = kEuiOk;
            return 1;
        }
        LastError() = kEuiWrongSelector;
        return 0;
    case kKindScrollGroup:
        if (selector == kSelHorzBar || selector == kSelVertBar) {
            ShowScrollGroupBar(w, selector, value != 0);
            return 1;
        }
        LastError() = kEuiWrongSelector;
        return 0;
    default:
        LastError() = kEuiWrongKind;
        return 0;
    }
}

int32_t SetItemInt(plat::WindowId w, int32_t selector, int32_t value) {
    if (!Live(w))
        return 0;
    LastError() = kEuiOk;
    const int32_t kind = GetItemKind(w);
    switch (kind) {
    case kKindGroupBox:
        // Items of this kind can also be check buttons, told apart by the type in the low four
        // style bits. A real group box holds no check and goes on to the common ending.
        if (IsClass(w, "BUTTON") && (plat::style(w) & 0xFu) != plat::BS_GROUPBOX) {
            Control(w, plat::BM_SETCHECK, uintptr_t(value), 0);
            if (Control(w, plat::BM_GETCHECK, 0, 0) != value) {
                LastError() = kEuiWrongState;
                return 0;
            }
            return 1;
        }
        break;
    case kKindIconButton:
        if (selector != kSelIconValue) {
            LastError() = kEuiWrongSelector;
            return 0;
        }
        return int32_t(EUISendMessageImpl(w, kEuiSetValue, selector, value));
    case kKindHorzScrollBar:
    case kKindVertScrollBar:
        if (selector == kSelPlain) {
            Control(w, plat::SBM_SETPOS, uintptr_t(intptr_t(value)), 1);
            return 1;
        }
        if (selector == kSelMinimum || selector == kSelMaximum) {
            int32_t lo = 0, hi = 0;
            // The control sets its range as a pair, so both ends are read, one is replaced and
            // both are written. With 0 to 100, a new minimum of 100 gives 100 to 102, and a new
            // maximum of -5 gives 0 to 2.
            if (!Control(w, plat::SBM_GETRANGE, reinterpret_cast<uintptr_t>(&lo), reinterpret_cast<intptr_t>(&hi))) {
                LastError() = kEuiWrongState;
                return 0;
            }
            (selector == kSelMinimum ? lo : hi) = value;
            // A range needs room for a thumb: at least two steps.
            if (hi <= lo)
                hi = lo + 2;
            if (!Control(w, plat::SBM_SETRANGE, uintptr_t(intptr_t(lo)), hi)) {
                LastError() = kEuiWrongState;
                return 0;
            }
            return 1;
        }
        if (selector == kSelPageStep) {
            // HandleScrollBarControl reads this word as the distance of a page click.
            plat::setWindowLong(w, plat::GWL_USERDATA, value);
            return 1;
        }
        LastError() = kEuiWrongSelector;
        return 0;
    case kKindListBox:
        // Index -1 clears the selection, but the control answers LB_ERR for that too, so this case
        // is not treated as a failure.
        if (Control(w, plat::LB_SETCURSEL, uintptr_t(intptr_t(value)), 0) == plat::LB_ERR && value != -1) {
            LastError() = kEuiWrongState;
            return 0;
        }
        return 1;
    case kKindComboBox: {
        const intptr_t r = selector == kSelDelete ? Control(w, plat::CB_DELETESTRING, uintptr_t(intptr_t(value)), 0)
                                                  : Control(w, plat::CB_SETCURSEL, uintptr_t(intptr_t(value)), 0);
        // Selecting -1 clears the selection, as in a list box; deleting entry -1 remains an error.
        if (r == plat::CB_ERR && !(selector != kSelDelete && value == -1)) {
            LastError() = kEuiWrongState;
            return 0;
        }
        return 1;
    }
    case kKindEdit:
    case kKindMultiLineEdit:
        SetItemText(w, IntText(value));
        return 1;
    case kKindStatic:
        if (selector == kSelCentred || selector == kSelRightAligned)
            return SetStaticAlignment(w, selector, value != 0);
        break;
    case kKindRadioGroup:
    case kKindCustomGadget:
    case kKindSubGroup:
    case kKindScrollGroup:
    case kKindCommandMenu:
        return int32_t(EUISendMessageImpl(w, kEuiSetValue, selector, value));
    default:
        break;
    }
    // Check boxes, buttons, dials, dialogs and the rest take a state of at
    // most 1 through the Boolean setter; the answer is always "wrong kind".
    int32_t r = 0;
    // A value of 2 or more leaves the item untouched and answers 0.
    if (value <= 1)
        r = SetDialogState(w, selector, int32_t(int8_t(value & 0xFF)));
    LastError() = kEuiWrongKind;
    return r;
}

void SetItemFixedValue(plat::WindowId w, int32_t selector, Fixed value) {
    if (!Live(w))
        return;
    LastError() = kEuiOk;
    const int32_t kind = GetItemKind(w);
    // A dial takes whole numbers: the shift drops the 16 fraction bits, so 114688 (1.75) is sent
    // as 1. An edit field gets the number as text with five decimals, a custom gadget the fixed
    // value unchanged.
    if (kind == kKindDial)
        EUISendMessageImpl(w, kEuiSetValue, selector, value >> 16);
    else if (IsEditKind(kind))
        SetItemText(w, FixedText(value));
    else if (kind == kKindCustomGadget)
        EUISendMessageImpl(w, kEuiSetFixed, selector, value);
    else
        LastError() = kEuiWrongKind;
}

void SetItemString(plat::WindowId w, int32_t selector, std::string_view text) {
    if (!Live(w))
        return;
    LastError() = kEuiOk;
    // Copied because the messages need a terminator, which a view does not promise. The copy ends
    // with this function, so a receiver that wants to keep the text has to copy it.
    const std::string s(text);
    const auto address = reinterpret_cast<intptr_t>(s.c_str());
    const int32_t kind = GetItemKind(w);
    switch (kind) {
    case kKindListBox:
        // LB_SELECTSTRING compares beginnings, so "Re" selects the first entry that starts with
        // it.
        if (selector == kSelSelection)
            Control(w, plat::LB_SELECTSTRING, uintptr_t(-1), address);
        else if (selector == kSelAppend)
            Control(w, plat::LB_ADDSTRING, 0, address);
        else
            LastError() = kEuiWrongSelector;
        return;
    case kKindComboBox: {
        const bool list = IsDropDownList(w);
        if (selector == kSelEditText) {
            SetItemText(w, s);
        } else if (selector == kSelSelection) {
            // A drop-down list also selects by the beginning of an entry. With an edit field the
            // whole entry must match, and without a match the selection stays as it was.
            if (list) {
                Control(w, plat::CB_SELECTSTRING, uintptr_t(-1), address);
            } else {
                const intptr_t at = Control(w, plat::CB_FINDSTRINGEXACT, uintptr_t(-1), address);
                if (at != plat::CB_ERR)
                    Control(w, plat::CB_SETCURSEL, uintptr_t(at), 0);
            }
        } else if (selector == kSelAppend) {
            Control(w, plat::CB_ADDSTRING, 0, address);
        } else if (selector == kSelDelete) {
            // An entry that is not found is passed over without an error.
            const intptr_t at = Control(w, plat::CB_FINDSTRINGEXACT, uintptr_t(-1), address);
            if (at != plat::CB_ERR)
                Control(w, plat::CB_DELETESTRING, uintptr_t(at), 0);
        } else {
            LastError() = kEuiWrongSelector;
        }
        return;
    }
    case kKindCustomGadget:
        EUISendMessageImpl(w, kEuiSetText, selector, address);
        return;
    case kKindCommandMenu:
        if (selector == kSelEditText) {
            SetItemText(w, s);
            CmdMenuProps p;
            // The menu's properties hold the title as a global block. The old block is freed and
            // replaced by one with room for the terminator, so the properties must be written
            // back; otherwise they would still name the freed block.
            if (GetCmdMenuProps(w, p)) {
                if (p.title)
                    EuiGlobalFree(p.title);
                p.title = EuiGlobalAlloc(s.size() + 1);
                std::memcpy(EuiGlobalLock(p.title), s.c_str(), s.size() + 1);
                SetCmdMenuProps(w, p);
            }
        } else if (selector == kSelAppend) {
            CmdMenuAppend(w, s);
        } else {
            LastError() = kEuiWrongSelector;
        }
        return;
    case kKindCheckBox:
    case kKindPushButton:
    case kKindRadioButton:
    case kKindGroupBox:
    case kKindIconButton:
    case kKindEdit:
    case kKindMultiLineEdit:
    case kKindStatic:
    case kKindRadioGroup:
    case kKindModalDialog:
    case kKindModelessDialog:
    case kKindDividerText:
        SetItemText(w, s);
        plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
        return;
    default:
        LastError() = kEuiWrongKind;
        return;
    }
}

// `out` needs room for PEX_EUI_TEXT_MAX bytes. It is emptied before the checks, so a dead window,
// a wrong kind or a list without a selection leaves an empty text instead of old contents.
void GetItemTextInto(plat::WindowId w, int32_t selector, char* out) {
    if (out)
        out[0] = '\0';
    if (!Live(w))
        return;
    LastError() = kEuiOk;
    const int32_t kind = GetItemKind(w);
    std::string text;
    switch (kind) {
    case kKindListBox: {
        const intptr_t at = Control(w, plat::LB_GETCURSEL, 0, 0);
        if (at != plat::LB_ERR)
            text = ListEntry(w, false, at);
        break;
    }
    case kKindComboBox:
        // Without an edit field the text is that of the selected entry, whatever the selector.
        // With one, kSelSelection gives the entry, kSelPlain the typed text, and other selectors
        // an empty text.
        if (IsDropDownList(w) || selector == kSelSelection) {
            const intptr_t at = Control(w, plat::CB_GETCURSEL, 0, 0);
            if (at != plat::CB_ERR)
                text = ListEntry(w, true, at);
        } else if (selector == kSelPlain) {
            text = plat::text(w);
        }
        break;
    case kKindCustomGadget: {
        // The gadget writes into a buffer of the slot's capacity.
        std::string buffer(PEX_EUI_TEXT_MAX, '\0');
        EUISendMessageImpl(w, kEuiGetText, selector, reinterpret_cast<intptr_t>(buffer.data()));
        // Ends the text even if the gadget filled the whole buffer, so that reading it as a C
        // string stops inside.
        buffer.back() = '\0';
        text = buffer.c_str();
        break;
    }
    case kKindCheckBox:
    case kKindPushButton:
    case kKindRadioButton:
    case kKindGroupBox:
    case kKindIconButton:
    case kKindEdit:
    case kKindMultiLineEdit:
    case kKindStatic:
    case kKindRadioGroup:
    case kKindModalDialog:
    case kKindModelessDialog:
    case kKindDividerText:
        text = plat::text(w);
        break;
    default:
        LastError() = kEuiWrongKind;
        return;
    }
    CopyText(text, out, PEX_EUI_TEXT_MAX);
}

// The window's rectangle in its parent's client coordinates (the screen
// for top-level windows and children of the main window) with the client
// size.
plat::Rect PlacedRect(plat::WindowId w) {
    // Takes the corner from the outer frame and the size from the client area, the form
    // PlaceByClient expects back. An outer corner at 100, 50 with the parent's client origin at
    // 20, 30 and a client area of 200 by 100 gives {80, 20, 280, 120}.
    const plat::Rect screen = plat::windowRect(w);
    const plat::Rect client = plat::clientRect(w);
    plat::Point at{screen.left, screen.top};
    const plat::WindowId p = plat::parent(w);
    if (p && p != MainWindow())
        at = plat::fromScreen(p, at);
    return {at.x, at.y, at.x + client.right - client.left, at.y + client.bottom - client.top};
}

void GetItemRectInto(plat::WindowId w, int32_t selector, PexRect32* out) {
    if (!out)
        return;
    *out = {};
    if (!Live(w))
        return;
    LastError() = kEuiOk;
    const plat::Rect client = plat::clientRect(w);
    plat::Rect r;
    switch (selector) {
    case kSelClientRect:
        r = client;
        break;
    case kSelRect:
        r = {0, 0, client.right - client.left, client.bottom - client.top};
        break;
    case kSelPosition:
        r = PlacedRect(w);
        break;
    case kSelRolledRect:
        if (GetItemKind(w) == kKindModelessDialog) {
            RollRect z;
            GetZipRollRect(w, z);
            r = {z.left, z.top, z.right, z.bottom};
        } else {
            r = PlacedRect(w);
        }
        break;
    default: {
        // Other selectors are the item's own business. The rectangle starts as zeros and stays so
        // if the item writes nothing.
        PexRect32 asked{};
        EUISendMessageImpl(w, kEuiGetRect, selector, reinterpret_cast<intptr_t>(&asked));
        *out = asked;
        return;
    }
    }
    *out = {r.left, r.top, r.right, r.bottom};
}

// Sizes (and with `move` places) the window so that its client area is
// the rectangle's size; the item may adjust the client rectangle first.
bool PlaceByClient(plat::WindowId w, const PexRect32& rect, bool move) {
    // The item works on a copy: it can change the size that is used, while the corner is still
    // taken from `rect`.
    PexRect32 client = rect;
    EUISendMessageImpl(w, kEuiGetRect, kSelAdjustClient, reinterpret_cast<intptr_t>(&client));
    const plat::Rect outer = plat::windowRect(w);
    const plat::Rect inner = plat::clientRect(w);
    // The frame is what the outer rectangle has beyond the client area. An outer size of 216 by
    // 139 around 200 by 100 gives 16 and 39, so a wanted client area of 300 by 150 makes the
    // window 316 by 189.
    const int32_t frameW = (outer.right - outer.left) - (inner.right - inner.left);
    const int32_t frameH = (outer.bottom - outer.top) - (inner.bottom - inner.top);
    const plat::Rect target{rect.left, rect.top, rect.left + (client.right - client.left) + std::max(frameW, 0),
                            rect.top + (client.bottom - client.top) + std::max(frameH, 0)};
    uint32_t flags = plat::SWP_NOZORDER | plat::SWP_NOACTIVATE;
    if (!move)
        flags |= plat::SWP_NOMOVE;
    return plat::setPos(w, 0, target, flags);
}

void SetItemRectValue(plat::WindowId w, int32_t selector, const PexRect32* rect) {
    if (!Live(w))
        return;
    LastError() = kEuiOk;
    if (!rect && selector != kSelInvalidate) {
        LastError() = kEuiWrongState;
        return;
    }
    switch (selector) {
    case kSelRect:
    case kSelPosition:
        if (!PlaceByClient(w, *rect, selector == kSelPosition))
            LastError() = kEuiWrongState;
        return;
    case kSelRolledRect:
        SetZipRollRect(w, {rect->left, rect->top, rect->right, rect->bottom});
        return;
    case kSelInvalidate:
        plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
        return;
    default: {
        // The message takes a writable address, so the receiver gets a copy and the caller's
        // constant rectangle stays unchanged.
        PexRect32 copy = *rect;
        EUISendMessageImpl(w, kEuiSetRect, selector, reinterpret_cast<intptr_t>(&copy));
        return;
    }
    }
}

void GetItemPosInto(plat::WindowId w, int32_t selector, PexEuiPoint* out) {
    if (!out)
        return;
    *out = {};
    if (!Live(w))
        return;
    LastError() = kEuiOk;
    if (selector == kSelPosition) {
        // PexEuiPoint holds the vertical coordinate first, so top comes before left.
        const plat::Rect r = PlacedRect(w);
        *out = {r.top, r.left};
        return;
    }
    PexEuiPoint asked{};
    EUISendMessageImpl(w, kEuiGetPosition, selector, reinterpret_cast<intptr_t>(&asked));
    *out = asked;
}

void SetItemPosValue(plat::WindowId w, int32_t selector, const PexEuiPoint* point) {
    if (!Live(w))
        return;
    LastError() = kEuiOk;
    if (!point) {
        LastError() = kEuiWrongState;
        return;
    }
    if (selector == kSelPosition) {
        // A rectangle without a size is enough, since SWP_NOSIZE keeps the window's own.
        plat::Rect at{point->h, point->v, point->h, point->v};
        if (!plat::setPos(w, 0, at, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE))
            LastError() = kEuiWrongState;
        return;
    }
    PexEuiPoint copy = *point;
    EUISendMessageImpl(w, kEuiSetPosition, selector, reinterpret_cast<intptr_t>(&copy));
}

// ---- dialogs ----

plat::WindowId CreateItem(plat::WindowId parent, int32_t id, int32_t kind, const PexRect32* rect, const char* text,
                          const char* gadgetName, int32_t dataSize) {
    LastError() = kEuiOk;
    // A missing or dead parent is no error here, unlike in CreateDialogFrom; the main window takes
    // its place.
    if (!plat::isWindow(parent))
        parent = MainWindow();
    // Tested before the conversion to size_t, which would turn a negative size into a huge one.
    if (dataSize < 0 || dataSize > kEuiMaxUserData) {
        LastError() = kEuiNoMemory;
        return 0;
    }
    const plat::Rect r = rect ? plat::Rect{rect->left, rect->top, rect->right, rect->bottom} : plat::Rect{};
    const plat::WindowId w = EuiCreateLayerItem(parent, id, kind, r, Bounded(text, kEuiTextMax),
                                                Bounded(gadgetName, kEuiNameMax), size_t(dataSize));
    // A failure that left no code of its own must still be visible to a plug-in asking for the
    // last error.
    if (!w && LastError() == kEuiOk)
        LastError() = kEuiWrongState;
    return w;
}

int32_t DestroyItem(plat::WindowId w) {
    if (!Live(w))
        return kEuiNotWindow;
    plat::show(w, plat::SW_HIDE);
    EnableWhenShown().erase(w);
    // Success is answered as kEuiOk, an error code, and not as 1 the way ShowItem does.
    LastError() = plat::destroy(w) ? kEuiOk : kEuiDestroyFailed;
    return LastError();
}

int32_t RegisterGadgetSlot(std::string_view name, IPexUnknown* proc) {
    EuiLayerState& L = EuiLayer();
    if (!L.gadgets) {
        LastError() = kEuiWrongState;
        return 0;
    }
    if (!proc || name.empty()) {
        LastError() = kEuiWrongState;
        return 0;
    }
    // A name registers once: an earlier registration goes first.
    if (FindGadgetRecord(L.gadgets, name))
        UnregisterGadget(name);
    // The name is still there, so unregistering did not remove it, and the new registration is
    // refused.
    if (FindGadgetRecord(L.gadgets, name)) {
        LastError() = kEuiNameTaken;
        return 0;
    }
    void* unknown = nullptr;
    // Under COM's rules this query gives the same pointer for an object whichever of its
    // interfaces was passed in. It also adds a reference, which is released below whether or not
    // the registration worked, so a lasting registration needs a reference of its own.
    if (proc->vtbl->QueryInterface(proc, &PexIID_IPexUnknown, &unknown) != PEX_OK || !unknown) {
        LastError() = kEuiWrongState;
        return 0;
    }
    auto* counted = static_cast<IPexUnknown*>(unknown);
    const int32_t r = RegisterGadget(name, counted);
    counted->vtbl->Release(counted);
    LastError() = r == kEuiOk ? kEuiOk : kEuiNoMemory;
    return r == kEuiOk;
}

int32_t AllocItemData(plat::WindowId w, int32_t size) {
    if (!Live(w))
        return 0;
    if (size < 0 || size > kEuiMaxUserData) {
        LastError() = kEuiNoMemory;
        return 0;
    }
    const intptr_t block = plat::prop(w, kPropUserData);
    // A valid block is resized so that the item keeps a single block. A handle that is no longer
    // valid is treated like none, and a new block is allocated.
    if (block && EuiGlobalValid(block)) {
        if (!EuiGlobalResize(block, size_t(size))) {
            LastError() = kEuiNoMemory;
            return 0;
        }
    } else if (!AllocItemUserData(w, size_t(size))) {
        LastError() = kEuiNoMemory;
        return 0;
    }
    LastError() = kEuiOk;
    return 1;
}

void* GetItemData(plat::WindowId w) {
    if (!Live(w))
        return nullptr;
    const intptr_t block = plat::prop(w, kPropUserData);
    // An item without a valid block answers null with kEuiNoMemory. SBeginItemDraw answers null
    // for the same case but reports kEuiOk.
    void* data = block && EuiGlobalValid(block) ? EuiGlobalLock(block) : nullptr;
    LastError() = data ? kEuiOk : kEuiNoMemory;
    return data;
}

plat::WindowId CreateDialogFrom(plat::WindowId parent, const char* name, void* module) {
    if (!Live(parent))
        return 0;
    LastError() = kEuiOk;
    const plat::Module* resources = PluginModuleOf(module);
    const std::string_view resource = Bounded(name, kEuiNameMax);
    // Both an unknown module and an empty resource name end here, before the template is looked
    // for.
    if (!resources || resource.empty()) {
        LastError() = kEuiWrongState;
        return 0;
    }
    const plat::WindowId dialog = LoadDialogTemplateInto(resource, *resources, parent);
    if (!dialog)
        LastError() = kEuiWrongState;
    return dialog;
}

int32_t RunModal(plat::WindowId dialog, IPexUnknown* proc) {
    if (!Live(dialog))
        return 0;
    return EuiRunModal(dialog, proc);
}

void OpenModeless(plat::WindowId dialog, IPexUnknown* proc) {
    if (!Live(dialog))
        return;
    const int32_t kind = GetItemKind(dialog);
    if (kind != kKindModelessDialog && kind != kKindSubGroup) {
        LastError() = kEuiWrongKind;
        return;
    }
    // Without a procedure, the one already bound stays; passing null on would unbind it, as
    // CloseModeless does.
    if (proc)
        BindItemProc(dialog, proc);
    plat::enable(dialog, true);
    // The window is enabled but not shown here. That is left to the handling of kEuiModelessShown,
    // where HostDialogEvent restores place, roll-up and visibility from the preferences.
    EUISendMessageImpl(dialog, kEuiModelessShown, 0, 0);
    LastError() = kEuiOk;
}

void EndModal(plat::WindowId dialog, int32_t code) {
    if (!Live(dialog))
        return;
    if (GetItemKind(dialog) != kKindModalDialog) {
        LastError() = kEuiWrongKind;
        return;
    }
    // Sent before the run ends, while the dialog still stands, so a handler can read its place and
    // state and save them.
    EUISendMessageImpl(dialog, kEuiModalEnded, 0, 0);
    EuiEndModalRun(dialog, code);
    LastError() = kEuiOk;
}

void CloseModeless(plat::WindowId dialog) {
    if (!Live(dialog))
        return;
    if (GetItemKind(dialog) != kKindModelessDialog) {
        LastError() = kEuiWrongKind;
        return;
    }
    // The window is hidden, not destroyed, and OpenModeless can enable it again. It is hidden
    // directly and not through ShowItem, so no kEuiSetState goes out. The procedure is unbound and
    // has to be passed anew at the next opening.
    plat::show(dialog, plat::SW_HIDE);
    plat::enable(dialog, false);
    SetDialogFlag(dialog, kDlgShown, false);
    BindItemProc(dialog, nullptr);
    LastError() = kEuiOk;
}

// ---- the host's default dialog events ----

std::string RectText(const PexRect32& r) {
    // Four numbers parted by blanks, such as "10 20 210 120", which PrefRect reads back.
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}
bool PrefRect(const std::string& key, PexRect32& out) {
    MString* value = GetPrefValue(key);
    if (!value)
        return false;
    const std::string text = value->GetString();
    int32_t v[4] = {};
    const char* at = text.c_str();
    const char* end = at + text.size();
    // Four numbers have to parse. "10 20 210" answers false and leaves `out` unchanged, so the
    // dialog keeps its present place.
    for (int32_t& n : v) {
        while (at < end && *at == ' ')
            ++at;
        const auto r = std::from_chars(at, end, n);
        if (r.ec != std::errc())
            return false;
        at = r.ptr;
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

void SetWindowMenuEntry(const char* text, plat::WindowId w, bool add) {
    // Without an installed hook, or with an empty text, the window menu is left alone.
    if (auto hook = GetModletShellHooks().setWindowMenuEntry; hook && text && *text)
        hook(text, reinterpret_cast<void*>(uintptr_t(w)), add);
}

// Saves and restores a dialog under preference names built from the caller's prefix and a suffix.
// An empty prefix skips that but still keeps the window menu up to date. The answer is 0 on every
// path, so the last error alone tells how the call went.
int32_t HostDialogEvent(plat::WindowId dialog, int32_t message, intptr_t wparam, intptr_t lparam,
                        const char* prefixText) {
    if (!Live(dialog))
        return 0;
    LastError() = kEuiOk;
    const std::string prefix(Bounded(prefixText, kEuiNameMax));
    const std::string title = plat::text(dialog);
    const int32_t kind = GetItemKind(dialog);
    switch (message) {
    case kEuiModalEnded:
    case kEuiClosing: {
        SetWindowMenuEntry(title.c_str(), dialog, false);
        if (prefix.empty())
            break;
        PexRect32 r{};
        // Read with the same selector that restores it later. Both sides work with the client
        // size, so the frame is not added once more at each opening.
        GetItemRectInto(dialog, kSelPosition, &r);
        SetPrefByName(prefix + kEuiPrefWinPos, RectText(r));
        GetItemRectInto(dialog, kSelRolledRect, &r);
        SetPrefByName(prefix + kEuiPrefZoomPos, RectText(r));
        SetPrefByName(prefix + kEuiPrefVis, GetItemValue(dialog, kSelVisible) ? "Yes" : "No");
        const bool rolled = kind == kKindModelessDialog && GetItemValue(dialog, kSelRolledUp);
        SetPrefByName(prefix + kEuiPrefZoom, rolled ? "Yes" : "No");
        // The getters above leave codes of their own, so success is set once at the end.
        LastError() = kEuiOk;
        break;
    }
    case kEuiModelessShown:
    case kEuiModalBegins: {
        if (!prefix.empty()) {
            PexRect32 r{};
            if (PrefRect(prefix + kEuiPrefWinPos, r)) {
                // A stored rectangle without width or height still gives a place: the dialog moves
                // there and keeps its size.
                if (r.right - r.left == 0 || r.bottom - r.top == 0) {
                    const PexEuiPoint at{r.top, r.left};
                    SetItemPosValue(dialog, kSelPosition, &at);
                } else {
                    SetItemRectValue(dialog, kSelPosition, &r);
                }
            }
            // The order counts: the rolled-up place is stored first because RollUpDialog reads it,
            // rolling follows, and visibility comes last, so a modeless dialog appears in its
            // final shape. A modal dialog's visibility is not touched here.
            if (PrefRect(prefix + kEuiPrefZoomPos, r))
                SetZipRollRect(dialog, {r.left, r.top, r.right, r.bottom});
            if (kind == kKindModelessDialog)
                SetDialogState(dialog, kSelRolledUp, GetPrefBool(prefix + kEuiPrefZoom));
            if (message == kEuiModelessShown)
                SetDialogState(dialog, kSelVisible, GetPrefBool(prefix + kEuiPrefVis));
        }
        // The plug-in's own window-menu request, else the dialog's title.
        const std::string request = wparam ? std::string(Bounded(reinterpret_cast<const char*>(wparam), kEuiNameMax))
                                           : title;
        SetWindowMenuEntry(request.c_str(), dialog, true);
        LastError() = kEuiOk;
        break;
    }
    case kEuiKey:
        if (wparam == 13)
            if (const plat::WindowId p = plat::parent(dialog) ? plat::parent(dialog) : plat::owner(dialog))
                plat::activate(p);
        break;
    case kEuiMoved: {
        const plat::Rect now = plat::windowRect(dialog);
        // Rolled up with the preference on, the caption's place is stored. With it off, the full
        // rectangle travels along and keeps its size: 300 by 200 with the caption now at 50, 60
        // becomes {50, 60, 350, 260}. Unrolled, the present rectangle is the full one, which
        // ModelessDialogProc later unfolds to.
        if (IsRolledUp(dialog)) {
            if (GetPrefBool("RememberZipPanelPos")) {
                SetZipRollRect(dialog, {now.left, now.top, now.right, now.bottom});
            } else {
                RollRect full;
                GetRollRect(dialog, full);
                SetRollRect(dialog, {now.left, now.top, now.left + (full.right - full.left),
                                     now.top + (full.bottom - full.top)});
            }
        } else {
            SetRollRect(dialog, {now.left, now.top, now.right, now.bottom});
        }
        break;
    }
    case kEuiMayClose:
        // The dialog is hidden, not destroyed, so it can be shown again with its contents.
        SetDialogState(dialog, kSelVisible, 0);
        LastError() = kEuiOk;
        break;
    case kEuiSetState:
        // lparam must be the address of a 32-bit state, the form in which ShowItem sends it.
        if (wparam == kSelVisible && IsDialogKind(kind) && lparam) {
            const bool visible = *reinterpret_cast<const int32_t*>(lparam) != 0;
            if (auto hook = GetModletShellHooks().setWindowMenuEntry; hook && !title.empty()) {
                hook(title.c_str(), reinterpret_cast<void*>(uintptr_t(dialog)), false);
                if (visible || plat::isWindow(dialog))
                    hook(title.c_str(), reinterpret_cast<void*>(uintptr_t(dialog)), true);
            }
        }
        break;
    default:
        break;
    }
    return 0;
}

// ---- the slots ----

bool gFailInside = false;
void MaybeFail() {
    // Switched by SetEuiSlotsFailForTesting. Slots that run through Slot or SlotVoid then throw
    // before their body starts, so their failure answers can be tested.
    if (gFailInside)
        throw std::runtime_error("slot made to fail");
}

// Runs a slot's body: any exception answers the failure value with -10.
template <class R, class F>
R Slot(R failure, F&& body) {
    // Plug-ins call through plain function pointers, so an exception must not travel out of the
    // slot into their code.
    try {
        MaybeFail();
        return body();
    } catch (...) {
        LastError() = kEuiWrongState;
        return failure;
    }
}
template <class F>
void SlotVoid(F&& body) {
    try {
        MaybeFail();
        body();
    } catch (...) {
        LastError() = kEuiWrongState;
    }
}

int32_t SSetItemParent(IPexEUI*, PexWindow parent, PexWindow item, int32_t show) {
    return Slot<int32_t>(0, [&]() -> int32_t {
        if (!Live(parent) || !Live(item))
            return 0;
        // Shown or hidden directly, without the bookkeeping and the message of ShowItem. The
        // answer is the item's id, so an item whose id is 0 can be told from a failure only by the
        // last error.
        plat::setParent(item, parent);
        plat::show(item, show ? plat::SW_SHOW : plat::SW_HIDE);
        LastError() = kEuiOk;
        return int32_t(plat::windowLong(item, plat::GWL_ID));
    });
}
PexWindow SCreateItem(IPexEUI*, PexWindow parent, int32_t id, int32_t kind, const PexRect32* rect, const char* text,
                      const char* gadget, int32_t size) {
    return Slot<PexWindow>(0, [&] { return CreateItem(parent, id, kind, rect, text, gadget, size); });
}
void SRegisterGadget(IPexEUI*, const char* name, IPexUnknown* proc) {
    SlotVoid([&] { RegisterGadgetSlot(Bounded(name, kEuiNameMax), proc); });
}
int32_t SAllocItemData(IPexEUI*, PexWindow w, int32_t size) {
    return Slot<int32_t>(0, [&] { return AllocItemData(w, size); });
}
int32_t SDestroyItem(IPexEUI*, PexWindow w) {
    // DestroyItem answers an error code, so the value for an exception has to be one as well.
    return Slot<int32_t>(kEuiWrongState, [&] { return DestroyItem(w); });
}
void SUnregisterGadget(IPexEUI*, const char* name) {
    SlotVoid([&] { LastError() = UnregisterGadget(Bounded(name, kEuiNameMax)); });
}
void SFreeItemData(IPexEUI*, PexWindow w) {
    SlotVoid([&] {
        if (!Live(w))
            return;
        FreeItemUserData(w);
        LastError() = kEuiOk;
    });
}
// An item being drawn: its window's context, open as a port of the host's
// drawing port (the one plug-ins reach through the callback) and known to it
// while the drawing lasts, and the port that was current before. Drawings
// of one window nest on one context.
struct DrawingItem {
    plat::WindowId window;
    // Shared by the nested drawings of one window, so it lives until the last of their records is
    // gone.
    std::shared_ptr<plat::DC> dc;
    void* before;
};
std::vector<DrawingItem>& DrawingItems() {
    // Grows at the back, so the last entry for a window is its innermost drawing.
    static std::vector<DrawingItem> items;
    return items;
}
void EndDrawing(plat::WindowId w);
void* SBeginItemDraw(IPexEUI*, PexWindow w) {
    return Slot<void*>(nullptr, [&]() -> void* {
        if (!Live(w))
            return nullptr;
        // Drawings a plug-in left open on windows since destroyed give
        // their ports back first.
        for (size_t i = DrawingItems().size(); i-- > 0;)
            if (i < DrawingItems().size() && !plat::isWindow(DrawingItems()[i].window))
                EndDrawing(DrawingItems()[i].window);
        // Without a drawing port the item still gets its data below. Nothing is recorded then, and
        // SEndItemDraw finds nothing to give back.
        if (::IPexCPGraf* graf = GetHostCPGraf()) {
            // An open drawing of the same window lends its context, so that nested drawings work
            // on one port.
            auto& items = DrawingItems();
            std::shared_ptr<plat::DC> dc;
            for (auto it = items.rbegin(); it != items.rend() && !dc; ++it)
                if (it->window == w)
                    dc = it->dc;
            const bool fresh = !dc;
            if (fresh) {
                dc = plat::DC::window(w);
                if (dc)
                    AddCPGrafDeviceContext(dc.get());
            }
            if (dc) {
                // CPInitPort answers the port that was current before, and CPGetNativePort shows
                // whether the new one was accepted. Only an accepted port is recorded, so
                // EndDrawing does not release one that was not opened.
                void* before = graf->vtbl->CPInitPort(graf, dc.get());
                if (graf->vtbl->CPGetNativePort(graf) == dc.get())
                    items.push_back(DrawingItem{w, dc, before});
                else if (fresh)  // every port is in use: the item draws without one
                    RemoveCPGrafDeviceContext(dc.get());
            }
        }
        // The answer is the item's data block. Null means that it has none, not that the drawing
        // failed, which is why success is set regardless.
        const intptr_t block = plat::prop(w, kPropUserData);
        LastError() = kEuiOk;
        return block && EuiGlobalValid(block) ? EuiGlobalLock(block) : nullptr;
    });
}
// Gives back the innermost drawing of the window: the port that was current
// before is made current again, and the window's port is released when no
// other drawing of the window is open.
void EndDrawing(plat::WindowId w) {
    auto& items = DrawingItems();
    auto it = std::find_if(items.rbegin(), items.rend(), [&](const DrawingItem& d) { return d.window == w; });
    if (it == items.rend())
        return;
    // Moved out before the erase destroys the record: the context has to live until its port is
    // released below.
    DrawingItem done = std::move(*it);
    // Turns the reverse iterator into the forward one for the same element, the form erase takes.
    items.erase(std::next(it).base());
    const bool shared = std::any_of(items.begin(), items.end(), [&](const DrawingItem& d) { return d.dc == done.dc; });
    ::IPexCPGraf* graf = GetHostCPGraf();
    // An outer drawing of this window still uses the context, so just the current port is switched
    // back and nothing is released.
    if (shared) {
        if (graf && done.before)
            graf->vtbl->CPInitPort(graf, done.before);
        return;
    }
    if (graf)
        graf->vtbl->CPReleasePort(graf, done.dc.get(), done.before);
    // Follows the release of the port, which still needs the context. The record's own share of it
    // ends when `done` goes out of scope.
    RemoveCPGrafDeviceContext(done.dc.get());
}
void SEndItemDraw(IPexEUI*, PexWindow w) {
    SlotVoid([&] {
        // Comes before the window test, so that a window destroyed during its drawing still gives
        // its port back.
        EndDrawing(w);
        if (!Live(w))
            return;
        // The item counts as painted now, so its pending paint region is cleared; a sub group
        // keeps its own.
        if (GetItemKind(w) != kKindSubGroup)
            plat::validate(w, nullptr);
        LastError() = kEuiOk;
    });
}
void SEnableItem(IPexEUI*, PexWindow w, int32_t enable) {
    SlotVoid([&] { EnableItem(w, enable != 0); });
}
int32_t SGetLastError(IPexEUI*) { return LastError(); }
int32_t SGetItemValue(IPexEUI*, PexWindow w, int32_t selector) {
    return Slot<int32_t>(0, [&] { return GetItemValue(w, selector); });
}
PexWindow SGetItem(IPexEUI*, PexWindow dialog, int32_t id) {
    return Slot<PexWindow>(0, [&]() -> PexWindow {
        if (!Live(dialog))
            return 0;
        // Only the low 16 bits of the id are used, so -1 looks for item 65535.
        const plat::WindowId item = plat::child(dialog, uint32_t(id & 0xFFFF));
        LastError() = item ? kEuiOk : kEuiWrongState;
        return item;
    });
}
int32_t SGetItemFixed(IPexEUI*, PexWindow w, int32_t selector) {
    return Slot<int32_t>(0, [&] { return GetItemFixed(w, selector); });
}
int32_t SGetItemID(IPexEUI*, PexWindow w) {
    return Slot<int32_t>(0, [&]() -> int32_t {
        if (!Live(w))
            return 0;
        LastError() = kEuiOk;
        return int32_t(plat::windowLong(w, plat::GWL_ID));
    });
}
int32_t SGetItemInt(IPexEUI*, PexWindow w, int32_t selector) {
    return Slot<int32_t>(0, [&] { return GetItemInt(w, selector); });
}
PexWindow SGetItemParent(IPexEUI*, PexWindow w) {
    return Slot<PexWindow>(0, [&]() -> PexWindow {
        if (!Live(w))
            return 0;
        LastError() = kEuiOk;
        // A top-level dialog may have no parent, in which case its owner is answered.
        return plat::parent(w) ? plat::parent(w) : plat::owner(w);
    });
}
void SGetItemPos(IPexEUI*, PexWindow w, int32_t selector, PexEuiPoint* out) {
    SlotVoid([&] { GetItemPosInto(w, selector, out); });
}
void SGetItemRect(IPexEUI*, PexWindow w, int32_t selector, PexRect32* out) {
    SlotVoid([&] { GetItemRectInto(w, selector, out); });
}
void SGetItemText(IPexEUI*, PexWindow w, int32_t selector, char* out) {
    SlotVoid([&] { GetItemTextInto(w, selector, out); });
}
int32_t SInitialize(IPexEUI*, void*) {
    return Slot<int32_t>(0, [&]() -> int32_t {
        EuiLayerState& L = EuiLayer();
        // Refused while the layer is running, whoever started it. After a successful start the
        // second flag marks the layer as started by a plug-in, which STerminate requires.
        if (L.initialised) {
            LastError() = kEuiWrongState;
            return 0;
        }
        EuiInitialize();
        L.initialisedByPlugin = L.initialised;
        return L.initialised ? 1 : 0;
    });
}
PexWindow SCreateDialog(IPexEUI*, PexWindow parent, const char* name, void* module) {
    return Slot<PexWindow>(0, [&] { return CreateDialogFrom(parent, name, module); });
}
PexWindow SLoadDialogTemplate(IPexEUI*, const char* name, void* module) {
    return Slot<PexWindow>(0, [&]() -> PexWindow {
        const plat::WindowId main = MainWindow();
        // The main window is the parent here. Without one, nothing is loaded and the error is that
        // of a dead window.
        if (!main) {
            LastError() = kEuiNotWindow;
            return 0;
        }
        return CreateDialogFrom(main, name, module);
    });
}
void* SGetItemData(IPexEUI*, PexWindow w) {
    return Slot<void*>(nullptr, [&] { return GetItemData(w); });
}
int32_t SRunModal(IPexEUI*, PexWindow dialog, IPexUnknown* proc) {
    return Slot<int32_t>(0, [&] { return RunModal(dialog, proc); });
}
void SOpenModeless(IPexEUI*, PexWindow dialog, IPexUnknown* proc) {
    SlotVoid([&] { OpenModeless(dialog, proc); });
}
intptr_t SSendItemMessage(IPexEUI*, PexWindow w, int32_t message, intptr_t wparam, intptr_t lparam) {
    return Slot<intptr_t>(0, [&]() -> intptr_t {
        if (!Live(w))
            return 0;
        // Set before sending, so a code that the receiver leaves is the one the plug-in reads
        // afterwards.
        LastError() = kEuiOk;
        return EUISendMessageImpl(w, message, wparam, lparam);
    });
}
int32_t SSetItemBool(IPexEUI*, PexWindow w, int32_t selector, int32_t value) {
    return Slot<int32_t>(0, [&] { return SetDialogState(w, selector, value); });
}
void SSetItemFixed(IPexEUI*, PexWindow w, int32_t selector, int32_t value) {
    SlotVoid([&] { SetItemFixedValue(w, selector, value); });
}
int32_t SSetItemInt(IPexEUI*, PexWindow w, int32_t selector, int32_t value) {
    return Slot<int32_t>(0, [&] { return SetItemInt(w, selector, value); });
}
void SSetItemPoint(IPexEUI*, PexWindow w, int32_t selector, const PexEuiPoint* point) {
    SlotVoid([&] { SetItemPosValue(w, selector, point); });
}
void SSetItemRect(IPexEUI*, PexWindow w, int32_t selector, const PexRect32* rect) {
    SlotVoid([&] { SetItemRectValue(w, selector, rect); });
}
void SSetItemString(IPexEUI*, PexWindow w, int32_t selector, const char* text) {
    SlotVoid([&] { SetItemString(w, selector, Bounded(text, kEuiTextMax)); });
}
int32_t SShowItem(IPexEUI*, PexWindow w, int32_t show) {
    return Slot<int32_t>(0, [&] { return ShowItem(w, show != 0); });
}
int32_t STerminate(IPexEUI*, void*) {
    return Slot<int32_t>(0, [&]() -> int32_t {
        EuiLayerState& L = EuiLayer();
        // The layer the program started stays: only a plug-in's own
        // initialisation is undone here.
        if (!L.initialised || !L.initialisedByPlugin) {
            LastError() = kEuiWrongState;
            return 0;
        }
        // Cleared before the shutdown, so a second call is refused even if the shutdown reports a
        // failure.
        L.initialisedByPlugin = false;
        return EuiShutdown() == kEuiOk ? 1 : 0;
    });
}
void SEndModal(IPexEUI*, PexWindow dialog, int32_t code) {
    SlotVoid([&] { EndModal(dialog, code); });
}
void SCloseModeless(IPexEUI*, PexWindow dialog) {
    SlotVoid([&] { CloseModeless(dialog); });
}
void SUnlockItemData(IPexEUI*, PexWindow w) {
    SlotVoid([&] {
        // The blocks never move: unlocking only checks the window.
        if (Live(w))
            LastError() = kEuiOk;
    });
}
void SSetFocus(IPexEUI*, PexWindow w, int32_t flag) {
    SlotVoid([&] {
        LastError() = kEuiOk;
        // A flag of 0 or a dead window sends the focus to the main window and counts as success.
        plat::setFocus(flag && plat::isWindow(w) ? w : MainWindow());
    });
}
PexWindow SGetFocus(IPexEUI*) {
    return Slot<PexWindow>(0, [] {
        LastError() = kEuiOk;
        return plat::focus();
    });
}
int32_t SRunDialog(IPexEUI*, PexWindow dialog, int32_t message, intptr_t wparam, intptr_t lparam,
                   const char* prefix) {
    return Slot<int32_t>(0, [&] { return HostDialogEvent(dialog, message, wparam, lparam, prefix); });
}

}  // namespace

void SetEuiSlotsFailForTesting(bool on) { gFailInside = on; }

// Sets the members listed here and leaves the rest of the table as the caller passed it. The
// compiler checks each slot's signature against the member's type, but two slots with equal
// signatures could be swapped unnoticed, so match the names when adding one.
void FillPexEuiSlots(IPexEUIVtbl& t) {
    t.EUISetItemParent = SSetItemParent;
    t.EUICreateItem = SCreateItem;
    t.EUIRegisterGadget = SRegisterGadget;
    t.EUIAllocItemData = SAllocItemData;
    t.EUIDestroyItem = SDestroyItem;
    t.EUIUnregisterGadget = SUnregisterGadget;
    t.EUIFreeItemData = SFreeItemData;
    t.EUIBeginItemDraw = SBeginItemDraw;
    t.EUIEndItemDraw = SEndItemDraw;
    t.EUIEnableItem = SEnableItem;
    t.EUIGetLastError = SGetLastError;
    t.EUIGetItemValue = SGetItemValue;
    t.EUIGetItem = SGetItem;
    t.EUIGetItemFixed = SGetItemFixed;
    t.EUIGetItemID = SGetItemID;
    t.EUIGetItemInt = SGetItemInt;
    t.EUIGetItemParent = SGetItemParent;
    t.EUIGetItemPos = SGetItemPos;
    t.EUIGetItemRect = SGetItemRect;
    t.EUIGetItemText = SGetItemText;
    t.EUIInitialize = SInitialize;
    t.EUICreateDialog = SCreateDialog;
    t.EUILoadDialogTemplate = SLoadDialogTemplate;
    t.EUIGetItemData = SGetItemData;
    t.EUIRunModal = SRunModal;
    t.EUIOpenModeless = SOpenModeless;
    t.EUISendItemMessage = SSendItemMessage;
    t.EUISetItemBool = SSetItemBool;
    t.EUISetItemFixed = SSetItemFixed;
    t.EUISetItemInt = SSetItemInt;
    t.EUISetItemPoint = SSetItemPoint;
    t.EUISetItemRect = SSetItemRect;
    t.EUISetItemString = SSetItemString;
    t.EUIShowItem = SShowItem;
    t.EUITerminate = STerminate;
    t.EUIEndModal = SEndModal;
    t.EUICloseModeless = SCloseModeless;
    t.EUIUnlockItemData = SUnlockItemData;
    t.EUISetFocus = SSetFocus;
    t.EUIGetFocus = SGetFocus;
    t.EUIRunDialog = SRunDialog;
}

// Takes a reference, so the null case of SetItemRectValue cannot arise; the outcome is in the last
// error.
void EuiSetItemRectBySelector(plat::WindowId w, int32_t selector, const PexRect32& rect) {
    SetItemRectValue(w, selector, &rect);
}

// The UI list reader's setters: the slots' operations.
namespace {
plat::WindowId ServiceCreate(plat::WindowId parent, int32_t id, int32_t kind, const plat::Rect& rect,
                             std::string_view gadgetName) {
    // Copied for its terminator, since CreateItem takes plain pointers. The item starts with an
    // empty text and a data size of 0.
    const std::string name(gadgetName);
    const PexRect32 r{rect.left, rect.top, rect.right, rect.bottom};
    return CreateItem(parent, id, kind, &r, "", name.c_str(), 0);
}
bool ServiceBool(plat::WindowId w, int32_t selector, bool value) {
    SetDialogState(w, selector, value ? 1 : 0);
    // Tells whether the window is still there, not whether the value was accepted; a refused
    // selector shows in the last error. The number, point, rectangle and text setters below answer
    // the same way.
    return plat::isWindow(w);
}
bool ServiceInt(plat::WindowId w, int32_t selector, int32_t value) {
    SetItemInt(w, selector, value);
    return plat::isWindow(w);
}
bool ServiceBitmap(plat::WindowId w, int32_t selector, std::string_view name) {
    if (!plat::isWindow(w))
        return false;
    const plat::Module* module = CurrentUIListModule();
    // The module whose UI list is being read is asked first. If it lacks the bitmap, a fixed one
    // from the language module takes its place.
    plat::Bitmap image = module ? module->bitmap(plat::ResId(std::string(name))) : plat::Bitmap();
    if (image.empty())
        if (const plat::Module* language = GetLanguageModule())
            image = language->bitmap(plat::ResId(32760u));
    // A missing picture is no failure: the item is left as it was and the answer is still true.
    if (image.empty())
        return true;
    if (const plat::IconId icon = plat::createIcon(image))
        EUISendMessageImpl(w, kEuiSetValue, selector, intptr_t(icon));
    return true;
}
bool ServiceFixed(plat::WindowId w, int32_t selector, Fixed value) {
    SetItemFixedValue(w, selector, value);
    return plat::isWindow(w);
}
bool ServicePoint(plat::WindowId w, int32_t selector, plat::Point value) {
    // The resource's point is horizontal, vertical.
    const PexEuiPoint p{value.y, value.x};
    SetItemPosValue(w, selector, &p);
    return plat::isWindow(w);
}
bool ServiceRect(plat::WindowId w, int32_t selector, const plat::Rect& value) {
    const PexRect32 r{value.left, value.top, value.right, value.bottom};
    SetItemRectValue(w, selector, &r);
    return plat::isWindow(w);
}
bool ServiceString(plat::WindowId w, int32_t selector, std::string_view value) {
    SetItemString(w, selector, value);
    return plat::isWindow(w);
}
}  // namespace

EuiItemServices PexEuiItemServices() {
    // Filled with the operations the slots use, so items built from a UI list go through the same
    // kind and selector checks as those a plug-in sets up.
    EuiItemServices s;
    s.create = ServiceCreate;
    s.setBool = ServiceBool;
    s.setInt = ServiceInt;
    s.setBitmap = ServiceBitmap;
    s.setFixed = ServiceFixed;
    s.setPoint = ServicePoint;
    s.setRect = ServiceRect;
    s.setString = ServiceString;
    return s;
}

}  // namespace iw
