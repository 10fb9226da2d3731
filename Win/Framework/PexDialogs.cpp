/*
 * Manages plug-in dialogs and item groups as windows: what a modal run disables, how a modeless
 * dialog folds to its caption and back, how the focus leaves one group for the next, and how the
 * three class procedures answer events. The procedures turn activation, system commands, scrolling
 * and User events into calls of the functions above them. A modal run is bracketed by
 * BeginModalDisable and EndModalDisable, which share the two lists. Roll state sits in the
 * window's style bits and properties, and a group's tab neighbours sit in two of its properties.
 */
#include "Win/Framework/PexDialogs.h"

#include <string>

#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/PanelLibrary.h"
#include "Win/Framework/PexDialogLayer.h"
#include "Win/Framework/PlatformChecks.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

namespace {

// Windows that BeginModalDisable found enabled and turned off. Those disabled beforehand are left
// out, so the end of the run does not enable them.
DynArrayPtr* gDisabled = nullptr;
// Running dialogs, the innermost last. An empty stack marks the next dialog as the outermost one.
DynArrayPtr* gStack = nullptr;
PexModalPanelsHook gPanelsHook = nullptr;

// The lists store window ids packed into pointer values, so an entry must not be dereferenced.
plat::WindowId AsWindow(void* p) { return plat::WindowId(reinterpret_cast<uintptr_t>(p)); }
void* AsItem(plat::WindowId w) { return reinterpret_cast<void*>(uintptr_t(w)); }

// N(w, c) and P(w, c): the next and previous tab stops inside w.
plat::WindowId NextTab(plat::WindowId w, plat::WindowId c) { return plat::nextTabStop(w, c, false); }
plat::WindowId PrevTab(plat::WindowId w, plat::WindowId c) { return plat::nextTabStop(w, c, true); }

int32_t CaptionHeight() { return plat::sysMetric(plat::SM_CYCAPTION); }

void SetStyleBits(plat::WindowId d, uint32_t add, uint32_t remove) {
    // Bits are added first and removed second, so a bit in both masks ends up cleared.
    const uint32_t style = (plat::style(d) | add) & ~remove;
    plat::setWindowLong(d, plat::GWL_STYLE, intptr_t(style));
}

}  // namespace

// ---- modal lists and disabling ----

void CreateModalLists() {
    // BeginModalDisable calls this for each run, so existing lists and their entries must survive
    // repeated calls.
    if (!gDisabled)
        gDisabled = new DynArrayPtr();
    if (!gStack)
        gStack = new DynArrayPtr();
}

void DestroyModalLists() {
    delete gDisabled;
    delete gStack;
    gDisabled = gStack = nullptr;
}

DynArrayPtr* ModalDisabledList() { return gDisabled; }
DynArrayPtr* ModalDialogStack() { return gStack; }
void SetPexModalPanelsHook(PexModalPanelsHook hook) { gPanelsHook = hook; }

// An owner takes precedence over a parent. A dialog with neither is not pushed, and
// EndModalDisable makes the same test, which keeps the pair balanced.
void BeginModalDisable(plat::WindowId dialog) {
    const plat::WindowId parent = plat::owner(dialog) ? plat::owner(dialog) : plat::parent(dialog);
    if (!plat::isWindow(dialog) || !parent)
        return;
    CreateModalLists();
    if (gStack->count() > 0) {
        // Nested run: the parent and its windows are off already, so just the dialog on top of the
        // stack is disabled and nothing joins the disabled list. Opening B over A turns A off and
        // leaves the stack as A, B.
        plat::enable(AsWindow(gStack->get(gStack->count() - 1)), false);
    } else {
        plat::enable(parent, false);
        for (plat::WindowId w : plat::topLevels()) {
            if (w == dialog) {
                plat::enable(w, true);
                continue;
            }
            if (plat::owner(w) != parent)
                continue;
            // Read before disabling; afterwards it would be false and the window would not be
            // remembered.
            const bool wasEnabled = plat::isEnabled(w);
            plat::enable(w, false);
            if (wasEnabled)
                gDisabled->add(AsItem(w));
        }
        // Called after the sweep, which would otherwise turn off again the panels the hook
        // enables.
        if (gPanelsHook)
            gPanelsHook(true);
    }
    gStack->add(AsItem(dialog));
}

// Answers true on every path, also when there is nothing to undo. Call it while the dialog is
// still a window, because its parent is looked up from it.
bool EndModalDisable(plat::WindowId dialog) {
    const plat::WindowId parent = plat::owner(dialog) ? plat::owner(dialog) : plat::parent(dialog);
    if (!plat::isWindow(dialog) || !parent || !gStack)
        return true;
    // Taken off first, so the count tells whether an outer dialog remains: with A, B on the stack,
    // ending B leaves A on top and enables it.
    gStack->remove(AsItem(dialog));
    if (gStack->count() > 0) {
        plat::enable(AsWindow(gStack->get(gStack->count() - 1)), true);
        return true;
    }
    plat::enable(parent, true);
    // The hook disables the panels, so it has to run before the loop that enables the remembered
    // windows.
    if (gPanelsHook)
        gPanelsHook(false);
    // Walks backwards because entries are removed on the way and the indexes still to visit must
    // not shift. Windows destroyed during the run are dropped from the list untouched.
    for (int32_t i = gDisabled->count() - 1; i >= 0; --i) {
        const plat::WindowId w = AsWindow(gDisabled->get(i));
        if (plat::isWindow(w))
            plat::enable(w, true);
        gDisabled->remove(i);
    }
    return true;
}

// ---- roll-up ----

bool IsRolledUp(plat::WindowId d) { return plat::isWindow(d) && (plat::style(d) & plat::WS_MAXIMIZEBOX) != 0; }

// The style carries the rolled-up state: a rolled-up dialog has the maximise box and no minimise
// box, and RollDownDialog swaps them back. IsRolledUp tests that bit, so the caption offers the
// move that is possible next.
bool RollUpDialog(plat::WindowId d, plat::Rect* full) {
    if (!plat::isWindow(d))
        return false;
    const plat::Rect r = plat::windowRect(d);
    if (full)
        *full = r;
    int32_t height = CaptionHeight() + (GetOSShellCode() == 4 ? 5 : 0);
    const intptr_t flags = plat::prop(d, kPropDlgFlags);
    // A resizable dialog also loses its sizing border while rolled up. kDlgResizable stays set in
    // the flags, which is how RollDownDialog knows to give the border back.
    uint32_t remove = plat::WS_MINIMIZEBOX;
    if (flags & kDlgResizable)
        remove |= plat::WS_THICKFRAME;
    SetStyleBits(d, plat::WS_MAXIMIZEBOX, remove);
    plat::setProp(d, kPropDlgFlags, flags | kDlgRolledUp);
    // The window's caption and frame around an empty client area.
    plat::Rect frame{0, 0, 0, 0};
    // Measured after the style change, since the frame depends on the border bits. With a 3-pixel
    // border and a 20-pixel caption the empty rectangle grows to top -23 and bottom 3, a height of
    // 26.
    plat::adjustRect(frame, plat::style(d), false, uint32_t(plat::windowLong(d, plat::GWL_EXSTYLE)));
    height = std::max(height, frame.bottom - frame.top);
    // Hidden while the size changes. The move carries SWP_NOREDRAW, so showing the window again is
    // what paints it.
    plat::show(d, plat::SW_HIDE);
    RollRect zip;
    GetZipRollRect(d, zip);
    plat::Rect to{r.left, r.top, r.right, r.top + height};
    // Four zeros mean that no rolled-up place was stored. Otherwise place and width come from the
    // stored rectangle and the height stays the computed one: {40, 60, 240, 85} with height 26
    // gives {40, 60, 240, 86}.
    if (GetBoolPrefByName("RememberZipPanelPos") && (zip.left || zip.top || zip.right || zip.bottom))
        to = {zip.left, zip.top, zip.left + (zip.right - zip.left), zip.top + height};
    plat::setPos(d, 0, to, plat::SWP_NOZORDER | plat::SWP_NOREDRAW | plat::SWP_NOACTIVATE | plat::SWP_FRAMECHANGED);
    plat::show(d, plat::SW_SHOW);
    return true;
}

bool RollDownDialog(plat::WindowId d, const plat::Rect& rect) {
    if (!plat::isWindow(d))
        return false;
    const intptr_t flags = plat::prop(d, kPropDlgFlags);
    SetStyleBits(d, plat::WS_MINIMIZEBOX | ((flags & kDlgResizable) ? plat::WS_THICKFRAME : 0u),
                 plat::WS_MAXIMIZEBOX);
    plat::setProp(d, kPropDlgFlags, flags & ~kDlgRolledUp);
    plat::show(d, plat::SW_HIDE);
    plat::Rect to = rect;
    // Without the preference the dialog unfolds where its caption stands now and takes just the
    // size from `rect`: {10, 10, 310, 210} with the caption at 50, 80 gives {50, 80, 350, 280}.
    if (!GetBoolPrefByName("RememberZipPanelPos")) {
        const plat::Rect now = plat::windowRect(d);
        to = {now.left, now.top, now.left + (rect.right - rect.left), now.top + (rect.bottom - rect.top)};
    }
    plat::setPos(d, 0, to, plat::SWP_NOZORDER | plat::SWP_NOREDRAW | plat::SWP_NOACTIVATE | plat::SWP_FRAMECHANGED);
    plat::show(d, plat::SW_SHOW);
    return true;
}

void InitRollUpMenu(plat::WindowId d) {
    if (!plat::isWindow(d))
        return;
    const plat::MenuId menu = plat::systemMenu(d, false);
    if (menu) {
        // Removing position 7 moves the next entry into it, so the same call twice takes out two
        // neighbouring entries.
        plat::removeMenu(menu, 7, plat::MF_BYPOSITION);
        plat::removeMenu(menu, 7, plat::MF_BYPOSITION);
        // The entries get new wording but keep their command ids, which ModelessDialogProc catches
        // before the default procedure and turns into rolling.
        plat::modifyMenu(menu, plat::SC_MINIMIZE, plat::MF_BYCOMMAND | plat::MF_STRING, plat::SC_MINIMIZE,
                         "Roll &up");
        plat::modifyMenu(menu, plat::SC_MAXIMIZE, plat::MF_BYCOMMAND | plat::MF_STRING, plat::SC_MAXIMIZE,
                         "Roll &down");
        plat::appendMenu(menu, plat::MF_SEPARATOR, 0, "");
        plat::appendMenu(menu, plat::MF_STRING, plat::SC_NEXTWINDOW, "Nex&t\tCtrl+Tab");
    }
    const plat::Rect r = plat::windowRect(d);
    // Seeds the roll rectangle with a caption-high one; a roll-up replaces it with the full
    // rectangle.
    SetRollRect(d, {r.left, r.top, r.right, r.top + CaptionHeight()});
}

void ClearRollPosition(plat::WindowId d) {
    if (!plat::isWindow(d))
        return;
    for (const char* name : {"NAME_DLGROLLPOSLEFT", "NAME_DLGROLLPOSTOP", "NAME_DLGROLLPOSRIGHT",
                             "NAME_DLGROLLPOSBOTTOM"})
        plat::removeProp(d, name);
}

// ---- scroll bars and sizes ----

void HandleScrollBarControl(plat::WindowId bar, int32_t code, int32_t position) {
    if (!plat::isWindow(bar))
        return;
    const int32_t current = int32_t(plat::send(bar, plat::Ev::Control, plat::SBM_GETPOS, 0, 0));
    // The page step lives in the bar's user data, where SetItemInt puts it for kSelPageStep.
    const int32_t page = int32_t(plat::windowLong(bar, plat::GWL_USERDATA));
    const plat::WindowId parent = plat::parent(bar);
    const intptr_t id = plat::windowLong(bar, plat::GWL_ID);
    int32_t to = current;
    int32_t report = kEuiHit;
    switch (code) {
    case plat::SB_LINELEFT: to = current - 1; break;
    case plat::SB_LINERIGHT: to = current + 1; break;
    case plat::SB_PAGELEFT: to = current - page; break;
    case plat::SB_PAGERIGHT: to = current + page; break;
    // The position arrives as a 16-bit word; the cast restores its sign, so 0xFFFB reads as -5.
    case plat::SB_THUMBPOSITION: to = int16_t(position); break;
    case plat::SB_THUMBTRACK:
        to = position;
        report = kEuiChanging;
        break;
    default:
        // Other codes leave the thumb where it is but still report a hit, so the end of a drag
        // that sent kEuiChanging reaches the parent.
        EUISendMessageImpl(parent, kEuiHit, intptr_t(bar), id);
        return;
    }
    plat::send(bar, plat::Ev::Control, plat::SBM_SETPOS, uintptr_t(intptr_t(to)), 1);
    EUISendMessageImpl(parent, report, intptr_t(bar), id);
}

void SetMinTrackWidth(plat::WindowId w, plat::MinMaxInfo* info) {
    if (!plat::isWindow(w)) {
        EuiLayer().lastError = kEuiNotWindow;
        return;
    }
    if (!info)
        return;
    const uint32_t style = plat::style(w);
    const int32_t button = plat::sysMetric(plat::SM_CXSIZE);
    // Two pixels plus one button width for each caption button present: three buttons of 30 pixels
    // give 92. The minimum height is left as it was.
    int32_t width = 2;
    if (style & plat::WS_MINIMIZEBOX)
        width += button;
    if (style & plat::WS_MAXIMIZEBOX)
        width += button;
    if (style & plat::WS_SYSMENU)
        width += button;
    info->minTrackSize.x = width;
}

// ---- the focus chain of groups ----

void CacheTabNeighbours(plat::WindowId g) {
    if (!plat::isWindow(g))
        return;
    const plat::WindowId p = plat::parent(g);
    // plat's search descends into groups: the neighbours are the nearest
    // stops outside this one. The dialog itself is never a neighbour (it
    // keeps no focus of its own to hand on), so a stop that is no group is
    // taken as it is.
    auto outside = [&](bool previous) {
        // Walks on while the stops lie in the group. Coming round to the first one found means
        // there is no stop outside, and 0 is stored.
        const plat::WindowId first = plat::nextTabStop(p, g, previous);
        plat::WindowId w = first;
        while (w && (w == g || plat::isChild(g, w))) {
            w = plat::nextTabStop(p, w, previous);
            if (w == first)
                return plat::WindowId(0);
        }
        return w;
    };
    plat::setProp(g, kPropNextTab, intptr_t(outside(false)));
    plat::setProp(g, kPropPrevTab, intptr_t(outside(true)));
}

void OnGroupFocus(plat::WindowId g) {
    if (!plat::isWindow(g))
        return;
    // A stored 0 counts as not yet known, so a group without neighbours is searched again at each
    // focus.
    if (!plat::prop(g, kPropNextTab) || !plat::prop(g, kPropPrevTab))
        CacheTabNeighbours(g);
    EuiLayer().currentDialog = g;
}

bool FocusFirstItem(plat::WindowId g) {
    if (!plat::isWindow(g))
        return false;
    EuiLayer().currentDialog = g;
    CacheTabNeighbours(g);
    // Stepping back from the group wraps to its last stop, and one step forward from there is the
    // first: with stops a, b, c, back gives c and forward gives a.
    plat::setFocus(NextTab(g, PrevTab(g, g)));
    return true;
}

bool HandleTabOut(plat::WindowId g, int32_t direction) {
    if (!plat::isWindow(g))
        return false;
    const plat::WindowId focus = plat::focus();
    if (!plat::prop(g, kPropNextTab) || !plat::prop(g, kPropPrevTab))
        CacheTabNeighbours(g);
    // Focus on the group window itself goes to a stop inside it, whatever the direction.
    if (focus == g) {
        plat::setFocus(NextTab(g, g));
        return true;
    }
    if (direction == kTabBackwards) {
        // Only the group's first stop hands the focus back out (plat's
        // search wraps inside the group, so the focus itself is compared).
        if (focus != NextTab(g, PrevTab(g, g)))
            return false;
        // Cleared before the focus moves, so that the window receiving it can enter itself as the
        // current dialog.
        EuiLayer().currentDialog = 0;
        const auto prev = plat::WindowId(plat::prop(g, kPropPrevTab));
        plat::setFocus(prev);
        std::string cls = plat::className(prev);
        if (cls.size() > 19)
            cls.resize(19);
        if (cls == "SUBGROUP" || cls == "SCROLLGROUP")
            EUISendMessageImpl(prev, kEuiFocusGroup, 0, 0);
        else
            EUISendMessageImpl(plat::parent(prev), kEuiFocusGroup, 0, 0);
        return true;
    }
    if (focus != PrevTab(g, NextTab(g, g)))
        return false;
    EuiLayer().currentDialog = 0;
    plat::setFocus(plat::WindowId(plat::prop(g, kPropNextTab)));
    return true;
}

// ---- the class procedures ----

intptr_t ModalDialogProc(plat::Event& e) {
    const plat::WindowId w = e.window;
    switch (e.kind) {
    case plat::Ev::Destroy:
        // Sent before FreeItemUserData, so a handler of kEuiClosing can still read the item's data
        // block.
        EUISendMessageImpl(w, kEuiClosing, 0, 0);
        EuiLayer().currentDialog = 0;
        FreeItemUserData(w);
        return 0;
    case plat::Ev::Activate:
        if (plat::loWord(e.wparam) != plat::WA_INACTIVE) {
            const plat::WindowId f = plat::focus();
            // Focus already inside the dialog is kept, so switching away and back does not throw
            // it to the first stop.
            if (!f || !plat::isChild(w, f))
                if (const plat::WindowId first = NextTab(w, 0))
                    plat::setFocus(first);
        }
        return 0;
    case plat::Ev::GetMinMaxInfo:
        SetMinTrackWidth(w, reinterpret_cast<plat::MinMaxInfo*>(e.lparam));
        break;
    case plat::Ev::Command:
        if (e.code == 1 || e.code == 2) {
            plat::postQuit(int(e.code));
            return 0;
        }
        break;
    case plat::Ev::HScroll:
    case plat::Ev::VScroll:
        if (e.lparam)
            HandleScrollBarControl(plat::WindowId(e.lparam), int32_t(e.code), plat::hiWord(e.wparam));
        break;
    default:
        break;
    }
    return plat::defDlgProc(e);
}

intptr_t ModelessDialogProc(plat::Event& e) {
    const plat::WindowId w = e.window;
    EuiLayerState& L = EuiLayer();
    switch (e.kind) {
    case plat::Ev::Destroy:
        ClearRollPosition(w);
        EUISendMessageImpl(w, kEuiClosing, 0, 0);
        plat::show(w, plat::SW_HIDE);
        L.currentDialog = 0;
        FreeItemUserData(w);
        break;
    case plat::Ev::Activate:
        if (plat::loWord(e.wparam) != plat::WA_INACTIVE) {
            L.currentDialog = w;
            const plat::WindowId f = plat::focus();
            if (!f || !plat::isChild(w, f))
                if (const plat::WindowId first = NextTab(w, 0))
                    plat::setFocus(first);
        }
        break;
    case plat::Ev::SetFocus:
        L.currentDialog = w;
        break;
    case plat::Ev::MouseActivate:
        L.currentDialog = w;
        return plat::MA_ACTIVATE;
    case plat::Ev::SettingChange:
        // The flags suppress moving and sizing, so the empty rectangle is not used;
        // SWP_FRAMECHANGED makes the window work out its frame again.
        plat::setPos(w, 0, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_FRAMECHANGED);
        break;
    case plat::Ev::GetMinMaxInfo:
        SetMinTrackWidth(w, reinterpret_cast<plat::MinMaxInfo*>(e.lparam));
        break;
    case plat::Ev::NcButtonDblClk:
        // A double click on a rolled-up dialog's frame rolls it down.
        if (IsRolledUp(w))
            plat::send(w, plat::Ev::SysCommand, plat::SC_MAXIMIZE, plat::SC_MAXIMIZE, e.lparam);
        break;
    case plat::Ev::SysCommand: {
        const uint32_t cmd = e.code;
        bool handled = false;
        if (cmd == plat::SC_MAXIMIZE) {
            RollRect r;
            GetRollRect(w, r);
            RollDownDialog(w, {r.left, r.top, r.right, r.bottom});
            handled = true;
        } else if (cmd == plat::SC_MINIMIZE) {
            plat::Rect full;
            // Rolling up twice would store the caption-sized rectangle as the full one. The
            // command counts as handled even then, so the default procedure does not minimise the
            // window.
            if (!IsRolledUp(w) && RollUpDialog(w, &full))
                SetRollRect(w, {full.left, full.top, full.right, full.bottom});
            handled = true;
        } else if ((cmd & 0xFFF0) == plat::SC_NEXTWINDOW) {
            // Windows uses the low four bits of a system command internally, hence the mask in the
            // test.
            ActivateNextAppWindow(2);
            handled = true;
        }
        if (!plat::isEnabled(w))
            plat::enable(w, true);
        if (handled)
            return 0;
        break;
    }
    case plat::Ev::HScroll:
    case plat::Ev::VScroll:
        if (e.lparam)
            HandleScrollBarControl(plat::WindowId(e.lparam), int32_t(e.code), plat::hiWord(e.wparam));
        break;
    case plat::Ev::User:
        if (e.code == uint32_t(kEuiFocusGroup)) {
            L.currentDialog = w;
        } else if (e.code == uint32_t(kEuiTabOut)) {
            if (e.wparam == uintptr_t(kTabBackwards) && plat::focus() == PrevTab(w, NextTab(w, w))) {
                EUISendMessageImpl(NextTab(w, PrevTab(w, w)), kEuiFocusGroup, 0, 0);
                return 1;
            }
            return 0;
        }
        break;
    default:
        break;
    }
    return plat::defDlgProc(e);
}

intptr_t SubGroupProc(plat::Event& e) {
    const plat::WindowId w = e.window;
    EuiLayerState& L = EuiLayer();
    switch (e.kind) {
    case plat::Ev::Destroy:
        FreeItemUserData(w);
        break;
    case plat::Ev::Activate:
        if (plat::loWord(e.wparam) != plat::WA_INACTIVE)
            L.currentDialog = w;
        break;
    case plat::Ev::SetFocus:
        OnGroupFocus(w);
        break;
    case plat::Ev::MouseActivate:
        L.currentDialog = w;
        return plat::MA_ACTIVATE;
    case plat::Ev::HScroll:
    case plat::Ev::VScroll:
        if (e.lparam)
            HandleScrollBarControl(plat::WindowId(e.lparam), int32_t(e.code), plat::hiWord(e.wparam));
        break;
    case plat::Ev::User:
        // Reports climb unchanged from group to parent, so a bar two groups deep reaches the
        // dialog after two hops, with wparam still naming the bar.
        if (e.code == uint32_t(kEuiHit) || e.code == uint32_t(kEuiChanging))
            EUISendMessageImpl(plat::parent(w), int32_t(e.code), intptr_t(e.wparam), e.lparam);
        else if (e.code == uint32_t(kEuiTabOut))
            return HandleTabOut(w, int32_t(e.wparam)) ? 1 : 0;
        else if (e.code == uint32_t(kEuiFocusGroup))
            FocusFirstItem(w);
        break;
    default:
        break;
    }
    return plat::defDlgProc(e);
}

}  // namespace iw
