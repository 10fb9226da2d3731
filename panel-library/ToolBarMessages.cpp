/*
 * Builds toolbars as windows inside floating containers, fills them with controls and routes the
 * controls' events to a host window. Creation enters a toolbar in a shared state, which also holds
 * the controls' old procedures and the button under the pointer; calls by control id walk that
 * registry. InsertWindow takes over a control's procedure, sizes its cell and lists it; Update
 * then picks the toolbar's size, and the size event makes Reflow place the controls. ChildProc
 * turns button releases into commands for the toolbar window, whose _Dispatch passes them to the
 * host unless customising is on. Reparent moves a toolbar between bar and container.
 */
#include "panel-library/ToolBarMessages.h"

#include "panel-library/ControlBar.h"

#include <algorithm>
#include <map>
#include <strings.h>

#include "platform/app.h"
#include "platform/clipboard.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/resources.h"

namespace iw {

namespace {

// Marks a control whose procedure has been replaced. The value is just 1; the procedure itself is
// kept in oldProcs.
constexpr char kOldProcProp[] = "_OLD_CHILD_WINDOW_PROC";

// The icon size of a button cell: the largest of the usual icon sizes that
// leaves the bevel two pixels on each side.
int32_t ButtonIconSize() {
    // With a 28 by 28 cell the room is 24, so 24 is the first size that fits. When the room is
    // below 16 it is used itself, but not less than 8.
    const int32_t room = std::min(CToolBar::ToolbarWidth(), CToolBar::ToolbarHeight()) - 4;
    for (int32_t size : {48, 32, 24, 22, 16})
        if (size <= room)
            return size;
    return std::max(8, room);
}

struct ToolBarState {
    std::vector<CToolBar*> registry;  // newest first
    CToolBar::Sender sender = nullptr;
    std::map<plat::WindowId, plat::WndProc> oldProcs;
    // Lets ContainerProc get from a container window to its toolbar. The entry goes with the
    // container or with the toolbar, whichever ends first.
    std::map<plat::WindowId, CToolBar*> containers;
    // Shared by all buttons of all toolbars.
    plat::WindowId hot = 0;
    ToolbarButtonIconHook iconHook = nullptr;
    // True from a left press on a toolbar button until a button gets the release; without it a
    // stray release would count as a click.
    bool pressed = false;
    int32_t cascade = 0;
};
ToolBarState& TB() {
    static ToolBarState s;
    return s;
}

bool IsClass(plat::WindowId w, const char* name) { return strcasecmp(plat::className(w).c_str(), name) == 0; }

// The width a button's text label needs in the toolbar's control font (the
// button's own without one), with the face's border and a gap each side; 0
// without a label.
int32_t LabelCellWidth(plat::WindowId control, const plat::Font& toolbarFont) {
    const std::string label = plat::text(control);
    if (label.empty())
        return 0;
    auto dc = plat::DC::screenInfo();
    if (!dc)
        return 0;
    if (!toolbarFont.empty())
        dc->setFont(toolbarFont);
    else if (const auto* own = reinterpret_cast<const plat::Font*>(plat::send(control, plat::Ev::GetFont, 0, 0, 0)))
        dc->setFont(*own);
    return dc->textExtent(label).cx + kTBLabelMargin;
}
uint16_t IdOf(plat::WindowId w) { return uint16_t(plat::windowLong(w, plat::GWL_ID)); }
// Id 0 matches every control, so the functions that take an id reach all of them when given 0. Ids
// are compared in 16 bits.
bool Matches(plat::WindowId w, uint16_t id) { return id == 0 || IdOf(w) == id; }

// All registered controls matching the id, toolbar by toolbar.
std::vector<plat::WindowId> Matching(uint16_t id) {
    // The result is a snapshot: callers can send messages that add or remove controls without
    // upsetting their loop. Listed windows that no longer exist are left out.
    std::vector<plat::WindowId> out;
    for (CToolBar* bar : TB().registry)
        for (plat::WindowId c : bar->Children())
            if (plat::isWindow(c) && Matches(c, id))
                out.push_back(c);
    return out;
}

plat::Size BaseUnits() {
    // Measured once and then kept, so all cell sizes agree for the whole run. 8 by 16 stands in
    // when there is no screen context or the font reports no size.
    static plat::Size units = [] {
        plat::Size u{8, 16};
        if (auto dc = plat::DC::screenInfo()) {
            dc->setFont(plat::stockFont(plat::DEFAULT_GUI_FONT));
            plat::TextMetrics tm = dc->textMetrics();
            if (tm.aveCharWidth > 0 && tm.height > 0)
                u = {tm.aveCharWidth, tm.height};
        }
        return u;
    }();
    return units;
}

plat::Rect WindowRectIn(plat::WindowId parent, plat::WindowId w) {
    plat::Rect r = plat::windowRect(w);
    plat::Point a = plat::fromScreen(parent, {r.left, r.top});
    return {a.x, a.y, a.x + r.width(), a.y + r.height()};
}

}  // namespace

// A null hook switches themed icons off: InsertWindow tests it before calling.
void SetToolbarButtonIconHook(ToolbarButtonIconHook hook) {
    TB().iconHook = hook;
}
ToolbarButtonIconHook GetToolbarButtonIconHook() {
    return TB().iconHook;
}

// Seven halves of the average character width, halved first, so an odd unit is dropped: 8 gives
// 28, and 7 gives 21 rather than 24. The height below takes seven quarters the same way, so 16
// gives 28.
int32_t CToolBar::ToolbarWidth() { return (BaseUnits().cx >> 1) * 7; }
int32_t CToolBar::ToolbarHeight() { return (BaseUnits().cy >> 2) * 7; }

int32_t CToolBar::GetDefaultWidth() {
    plat::Rect r{0, 0, ToolbarWidth(), ToolbarHeight()};
    plat::adjustRect(r, DOCKED_STYLE, false, DOCKED_STYLEEX);
    return r.width();
}

int32_t CToolBar::GetDefaultHeight() {
    plat::Rect r{0, 0, ToolbarWidth(), ToolbarHeight()};
    plat::adjustRect(r, DOCKED_STYLE, false, DOCKED_STYLEEX);
    return r.height();
}

CToolBar::CToolBar() = default;

// The toolbar leaves the registry and its bar first, so that events sent while its windows go
// cannot reach it by those ways. The entries of its controls follow, and after that ChildProc has
// no old procedure for them and uses the default one.
CToolBar::~CToolBar() {
    Remove(*this);
    if (bar_)
        bar_->RemoveToolBar(*this);
    for (plat::WindowId c : children_) {
        TB().oldProcs.erase(c);
        if (TB().hot == c)
            TB().hot = 0;
    }
    children_.clear();
    if (container_) {
        TB().containers.erase(container_);
        plat::WindowId c = container_;
        // Cleared before the windows are destroyed, so nothing that runs meanwhile uses the
        // container through this object; c keeps the handle for the last step.
        container_ = 0;
        // The container goes after the toolbar window (its child).
        if (!destroyFlag_) {
            destroyFlag_ = 1;
            if (plat::WindowId w = GetHandle()) {
                // Cutting the link from the window to this object keeps events during destroy()
                // from reaching an object that is half gone.
                if (FromWindow(w) == this)
                    plat::setWindowLong(w, plat::GWL_USERDATA, 0);
                plat::destroy(w);
            }
        }
        if (plat::isWindow(c))
            plat::destroy(c);
    }
}

// ---- the registry ----

const std::vector<CToolBar*>& CToolBar::Registry() { return TB().registry; }

// New toolbars go to the front, and a second insert of the same toolbar changes nothing, so its
// controls are not reported twice.
void CToolBar::Insert(CToolBar& bar) {
    auto& r = TB().registry;
    if (std::find(r.begin(), r.end(), &bar) == r.end())
        r.insert(r.begin(), &bar);
}

void CToolBar::Remove(CToolBar& bar) {
    auto& r = TB().registry;
    r.erase(std::remove(r.begin(), r.end(), &bar), r.end());
}

// Null when the window's object is of another class; the callers use that as their test for a
// toolbar.
CToolBar* CToolBar::GetObjectPtr(plat::WindowId window) { return dynamic_cast<CToolBar*>(FromWindow(window)); }

void CToolBar::SetSender(Sender sender) { TB().sender = sender; }

// The answer is that of the last matching control: two controls answering 3 and 5 give 5. A sender
// that is set is told in every case, but its answer counts only when no control matches.
intptr_t CToolBar::SendCtrlMessage(int32_t controlId, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    intptr_t r = 0;
    for (plat::WindowId c : Matching(uint16_t(controlId)))
        r = plat::send(c, plat::Ev::User, message, wparam, lparam);
    if (TB().sender) {
        intptr_t own = TB().sender(controlId, message, wparam, lparam);
        // Looked up again after the sends, because handling them may have changed the controls.
        if (Matching(uint16_t(controlId)).empty())
            r = own;
    }
    return r;
}

intptr_t CToolBar::SendCtrlEvent(uint16_t controlId, plat::Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam) {
    intptr_t r = 0;
    for (plat::WindowId c : Matching(controlId))
        r = plat::send(c, kind, code, wparam, lparam);
    return r;
}

int32_t CToolBar::SetCtrlText(uint16_t controlId, const std::string& text) {
    int32_t n = 0;
    for (plat::WindowId c : Matching(controlId)) {
        plat::setText(c, text);
        plat::invalidate(c, static_cast<const plat::Rect*>(nullptr), true);
        plat::update(c);
        ++n;
    }
    return n;
}

intptr_t CToolBar::SendCtrlWithPropMessage(const std::string& prop, intptr_t value, plat::Ev kind, uint32_t code,
                                           uintptr_t wparam, intptr_t lparam) {
    intptr_t r = 0;
    for (plat::WindowId c : Matching(0))
        if (plat::prop(c, prop) == value)
            r = plat::send(c, kind, code, wparam, lparam);
    return r;
}

void CToolBar::EnableCtrl(uint16_t controlId, int32_t enable) {
    for (plat::WindowId c : Matching(controlId))
        plat::enable(c, enable != 0);
}

// Only controls of class Button take the icon and are counted. A zero icon is refused, so this
// cannot be used to take a picture away.
int32_t CToolBar::DrawCtrlIcon(uint16_t controlId, plat::IconId icon) {
    if (!icon)
        return 0;
    int32_t n = 0;
    for (plat::WindowId c : Matching(controlId)) {
        if (!IsClass(c, "Button"))
            continue;
        plat::send(c, plat::Ev::Control, plat::BM_SETIMAGE, plat::IMAGE_ICON, intptr_t(icon));
        plat::invalidate(c, static_cast<const plat::Rect*>(nullptr), true);
        ++n;
    }
    return n;
}

int32_t CToolBar::UpdateCtrl(uint16_t controlId) {
    for (plat::WindowId c : Matching(controlId))
        plat::update(c);
    return 0;
}

std::vector<plat::WindowId> CToolBar::CtrlsWithId(uint16_t controlId) {
    return Matching(controlId);
}

// count goes in as the room in out and comes back as the number copied. With five matches and room
// for three, three are copied, count becomes 3 and the result is 0; 1 means the list is complete.
// A null out counts as no room.
int32_t CToolBar::GetCtrlsWithId(uint16_t controlId, plat::WindowId* out, uint32_t* count) {
    if (!count)
        return 0;
    std::vector<plat::WindowId> found = Matching(controlId);
    uint32_t room = out ? *count : 0;
    uint32_t copied = 0;
    for (plat::WindowId c : found) {
        if (copied >= room)
            break;
        out[copied++] = c;
    }
    if (found.size() > room) {
        *count = copied;
        return 0;
    }
    *count = uint32_t(found.size());
    return 1;
}

// Goes by the toolbars' own lists, not by window parents, so a child window that was never
// inserted is not found.
CToolBar* CToolBar::FindCtrlsToolBar(plat::WindowId control) {
    for (CToolBar* bar : TB().registry)
        if (std::find(bar->children_.begin(), bar->children_.end(), control) != bar->children_.end())
            return bar;
    return nullptr;
}

// fn returning 0 ends the walk. The copy lets it change the registry, but the copy holds plain
// pointers, so a toolbar still to be visited has to stay alive.
void CToolBar::Enumerate(const std::function<int32_t(CToolBar*, plat::WindowId, void*)>& fn, void* user) {
    std::vector<CToolBar*> bars = TB().registry;
    for (CToolBar* bar : bars)
        if (!fn(bar, bar->GetHandle(), user))
            return;
}

void CToolBar::ShowToolBar(plat::WindowId toolbar, int32_t show) {
    std::vector<CToolBar*> bars = TB().registry;
    for (CToolBar* bar : bars) {
        if (toolbar && bar->GetHandle() != toolbar)
            continue;
        bar->Show(show == 1 ? 1 : 0);
        // A toolbar made visible in its container shows no change when it is
        // shown again: its hidden container follows here, so that a floating
        // toolbar shown at start-up appears.
        if (!bar->docked_ && bar->container_ && plat::isWindow(bar->container_) &&
            plat::isVisible(bar->container_) != (show == 1))
            plat::show(bar->container_, show == 1 ? plat::SW_SHOWNA : plat::SW_HIDE);
    }
}

// ---- creation ----

namespace {

// Makes the toolbar window bound to the object, inside a new container
// owned by the host.
bool MakeToolBarWindows(CToolBar* bar, plat::WindowId host, const std::string& title, plat::WindowId* container,
                        bool withDelays) {
    kui::Attach();
    // The first toolbar makes the four control bars along its host.
    if (host && plat::isWindow(host) && CControlBar::List().empty())
        CControlBar::CreateControlBars(host);
    plat::CreateSpec cs;
    cs.cls = kToolBarContainerClass;
    cs.text = title;
    cs.style = 0x80CD0000u;
    cs.exStyle = 0x180u;
    cs.parent = host;
    cs.rect = {0, 0, 0, 0};
    *container = plat::create(cs);
    if (!*container)
        return false;
    plat::CreateSpec ts;
    ts.cls = kToolBarClass;
    ts.text = title;
    // The toolbar is visible from the start inside its container, so showing or hiding the
    // container decides what is seen.
    ts.style = CToolBar::FLOATING_STYLE | plat::WS_VISIBLE;
    ts.parent = *container;
    ts.rect = {0, 0, CToolBar::ToolbarWidth(), CToolBar::ToolbarHeight()};
    plat::WindowId w = plat::create(ts);
    if (w) {
        // The toolbar class makes no object of its own: this one is bound
        // to the new window, which then takes the library's procedure.
        plat::setWindowLong(w, plat::GWL_USERDATA, reinterpret_cast<intptr_t>(bar));
        bar->SetHandle(w);
        plat::setProc(w, kui::CommonWindowProc);
    }
    // On failure nothing is left behind: the container goes, taking a toolbar window inside it
    // along, and the caller gets a zero container and only has to delete the object.
    if (!w || bar->GetHandle() != w) {
        plat::destroy(*container);
        *container = 0;
        return false;
    }
    bar->MakeTooltip(withDelays);
    return true;
}

}  // namespace

// Gives back a registered toolbar with both windows but no controls and no fitted size; callers
// fill it and then call Update. Null means the windows could not be made.
CToolBar* CToolBar::_NewToolBar(plat::WindowId parent, const std::string& title, bool withDelays) {
    auto* bar = new CToolBar;
    plat::WindowId container = 0;
    if (!MakeToolBarWindows(bar, parent, title, &container, withDelays)) {
        delete bar;
        return nullptr;
    }
    bar->host_ = parent;
    bar->container_ = container;
    // Must come before ContainerProc is installed, which finds the toolbar through this map.
    TB().containers[container] = bar;
    plat::setProc(container, &CToolBar::ContainerProc);
    bar->_RegisterDropTarget();
    Insert(*bar);
    return bar;
}

plat::WindowId CToolBar::CreateToolBar(const plat::Module* module, plat::WindowId parent, const plat::ResId& tmpl) {
    const plat::DlgTemplate* t = module ? module->dialog(tmpl) : nullptr;
    CToolBar* bar = _NewToolBar(parent, t ? t->title : std::string(), true);
    if (!bar)
        return 0;
    if (t)
        bar->_Fill(t);
    bar->Update();
    return bar->GetHandle();
}

plat::WindowId CToolBar::CreateDynamicToolBar(plat::WindowId parent, const std::string& title, const ControlMaker& make,
                                              void* user) {
    auto* bar = new CToolBar;
    plat::WindowId container = 0;
    if (!MakeToolBarWindows(bar, parent, title, &container, false)) {
        delete bar;
        return 0;
    }
    bar->host_ = parent;
    bar->container_ = container;
    TB().containers[container] = bar;
    plat::setProc(container, &CToolBar::ContainerProc);
    bar->_RegisterDropTarget();
    Insert(*bar);
    plat::Rect bounds{};
    bool first = true;
    plat::WindowId control = 0;
    // make hands out one control per call and goes on while it returns 1. A call that gives no
    // control is skipped but still counts, and the guard ends a maker that never stops.
    for (int guard = 0; make && guard < 10000 && make(user, bar->GetHandle(), &control) == 1; ++guard) {
        if (!control)
            continue;
        plat::Rect c = plat::clientRect(control);
        if (first) {
            bounds = {c.left, c.top, c.left, c.bottom};
            first = false;
        }
        bounds.left = std::min(bounds.left, c.left);
        bounds.top = std::min(bounds.top, c.top);
        // The sum only has to give a generous first width for the wrapping: controls 20 and 30
        // wide add 40 and 60, so 100. The final size comes from Update.
        bounds.right += 2 * c.width();
        bounds.bottom = std::max(bounds.bottom, c.bottom);
        bar->InsertWindow(control, nullptr);
        control = 0;
    }
    // With a default height of 30 the first container is laid out from (60, 60), the next from
    // (120, 120), and so on. The 8 and 10 below are the margins that _ConstrainRect also adds.
    TB().cascade += 2 * GetDefaultHeight();
    plat::Rect cr{TB().cascade, TB().cascade, TB().cascade + std::max(bounds.width(), ToolbarWidth()) + 8,
                  TB().cascade + std::max(bounds.height(), ToolbarHeight()) + 10};
    plat::adjustRect(cr, plat::style(container), false, uint32_t(plat::windowLong(container, plat::GWL_EXSTYLE)));
    plat::setPos(container, 0, cr, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    bar->Update();
    return bar->GetHandle();
}

// withTitle takes over the template's title and place as well. inOrder keeps the controls in the
// template's order, as Load and Reset need for a layout file; otherwise InsertWindow orders them
// by where they stand.
void CToolBar::_Fill(const plat::DlgTemplate* tmpl, bool withTitle, bool inOrder) {
    // The template's dialog, hidden and without owner, makes the controls
    // and gives them their places; each then moves into the toolbar.
    plat::DlgTemplate t = *tmpl;
    t.style &= ~plat::WS_VISIBLE;
    t.cls.clear();
    plat::WindowId dlg = plat::createDialog(t, 0, [](plat::Event&) -> intptr_t { return 0; }, 0);
    if (!dlg)
        return;
    std::vector<plat::WindowId> kids = plat::children(dlg);
    // Topmost first is the template's order (a dialog makes its items in
    // order, each below the one before); a resource template's controls are
    // ordered by their places, so they may come in either order.
    if (!inOrder)
        std::reverse(kids.begin(), kids.end());
    for (plat::WindowId c : kids) {
        if (plat::parent(c) != dlg)
            continue;
        plat::Rect r = WindowRectIn(dlg, c);
        plat::setParent(c, GetHandle());
        // A control that could not be moved stays with the dialog and is destroyed with it at the
        // end.
        if (plat::parent(c) != GetHandle())
            continue;
        // The place was taken relative to the dialog before the move, so the same numbers now hold
        // inside the toolbar.
        plat::setPos(c, 0, r, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOSIZE);
        plat::show(c, plat::SW_SHOWNA);
        plat::Point at{r.left, r.top};
        InsertWindow(c, &at);
        // InsertWindow has put the control where its place says; the rotation moves it to the end.
        // From {A, c, B} comes {A, B, c}.
        if (inOrder)
            if (auto it = std::find(children_.begin(), children_.end(), c); it != children_.end())
                std::rotate(it, it + 1, children_.end());
    }
    // The dialog's font stands for the toolbar's in a layout file while the
    // toolbar has none of its own.
    if (const auto* font = reinterpret_cast<const plat::Font*>(plat::send(dlg, plat::Ev::GetFont, 0, 0, 0));
        font && !font->empty()) {
        // The description is copied because the dialog that supplied the font is destroyed below.
        templateFont_ = font->logFont();
        hasTemplateFont_ = true;
    }
    if (withTitle) {
        plat::Rect dr = plat::windowRect(dlg);
        plat::setText(container_, t.title);
        plat::setText(GetHandle(), t.title);
        plat::setPos(container_, 0, dr, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    }
    plat::destroy(dlg);
}

void CToolBar::_RemoveAllChildWindows() {
    std::vector<plat::WindowId> kids;
    // The list is emptied before the first window goes, so that code running during the
    // destruction does not meet dying controls in it.
    kids.swap(children_);
    for (plat::WindowId c : kids) {
        RemoveTip(c);
        if (TB().hot == c)
            TB().hot = 0;
        // The child procedure puts the old procedure back as it goes.
        if (plat::isWindow(c))
            plat::destroy(c);
        // For a window destroyed just above, ChildProc has normally done this already; the line
        // also covers windows that were gone before.
        TB().oldProcs.erase(c);
    }
}

// ---- controls ----

int32_t CToolBar::InsertWindow(plat::WindowId control, const plat::Point* at) {
    // The result is 1 for a new control, 0 for one that was already here and has moved, -1 if it
    // could not be taken in.
    plat::WindowId self = GetHandle();
    if (!self || !plat::isWindow(control))
        return -1;
    if (plat::parent(control) != self) {
        // The control itself moves into the toolbar, where it stood on the
        // screen, keeping its state and its subclassing.
        plat::Rect r = plat::windowRect(control);
        plat::Point a = plat::fromScreen(self, {r.left, r.top});
        plat::setParent(control, self);
        if (plat::parent(control) != self)
            return -1;
        plat::setPos(control, 0, {a.x, a.y, a.x + r.width(), a.y + r.height()},
                     plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        plat::show(control, plat::SW_SHOWNA);
    }
    // Taking the control out first turns a second insert into a move. It can also remove a
    // separator in front of the old place.
    int32_t wasHere = RemoveWindow(control, 0);
    plat::Rect own = WindowRectIn(self, control);
    plat::Point p = at ? *at : plat::Point{own.left, own.top};
    size_t pos = children_.size();
    // The control goes before the first one that lies behind p: to the right, below, or in reading
    // order when floating. With p at (50, 10), a control at left 60 spanning 5 to 33 comes after
    // it, one at left 20 in that row does not. Without a match it goes last.
    for (size_t i = 0; i < children_.size(); ++i) {
        plat::Rect r = WindowRectIn(self, children_[i]);
        bool after = status_ == DOCKED_HORIZONTAL ? r.left > p.x
                     : status_ == DOCKED_VERTICAL ? r.top > p.y
                                                  : r.top > p.y || (r.top <= p.y && r.bottom > p.y && r.left > p.x);
        if (after) {
            pos = i;
            break;
        }
    }
    children_.insert(children_.begin() + int32_t(pos), control);
    // Replacing the procedure twice would store ChildProc as its own predecessor, and passing an
    // event on would never end.
    if (!plat::prop(control, kOldProcProp)) {
        plat::setProp(control, kOldProcProp, 1);
        TB().oldProcs[control] = plat::setProc(control, &CToolBar::ChildProc);
    }
    // The control's cell.
    uint16_t id = IdOf(control);
    plat::Rect r = WindowRectIn(self, control);
    int32_t w = r.width(), h = r.height();
    if (IsClass(control, "Button")) {
        plat::setWindowLong(control, plat::GWL_STYLE, intptr_t(plat::style(control) & ~0x1u));
        // The command's icon from the icon theme (through the program's
        // hook), else the button's own icon of the resources.
        const bool hasIcon = plat::send(control, plat::Ev::Control, plat::BM_GETIMAGE, plat::IMAGE_ICON, 0) != 0;
        const bool themed = !hasIcon && TB().iconHook && TB().iconHook(control, ButtonIconSize());
        if (!themed && (plat::style(control) & plat::BS_ICON))
            kui::LoadButtonIcon(control, 0, 1);
        w = h = ToolbarWidth();
        // A button left without a picture shows its text: its cell is wide
        // enough for the text, so that neighbouring labels never overlap.
        if (plat::send(control, plat::Ev::Control, plat::BM_GETIMAGE, plat::IMAGE_ICON, 0) == 0 &&
            plat::send(control, plat::Ev::Control, plat::BM_GETIMAGE, plat::IMAGE_BITMAP, 0) == 0)
            w = std::max(w, LabelCellWidth(control, controlFont_));
    }
    // A separator is 4 pixels along the bar and a full cell across it, so the two values swap with
    // the direction.
    if (id == kTBSeparator) {
        w = status_ == DOCKED_VERTICAL ? ToolbarWidth() : 4;
        h = status_ == DOCKED_VERTICAL ? 4 : ToolbarHeight();
    } else if (id == kTBRule) {
        h = 4;
    }
    plat::setPos(control, 0, {r.left, r.top, r.left + w, r.top + h}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    if (!controlFont_.empty())
        plat::send(control, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&controlFont_), 0);
    AddTip(control);
    kui::SendNotification(host_, control, kTBNControlPlaced);
    return wasHere ? 0 : 1;
}

// Takes the control off the list and drops its tip; the window itself is neither destroyed nor
// given its old procedure back. Separators that lost their purpose are destroyed: {A, sep, B, sep,
// C} without B becomes {A, sep, C}, and {A, sep, B} without A becomes {B}.
int32_t CToolBar::RemoveWindow(plat::WindowId control, int32_t update) {
    auto it = std::find(children_.begin(), children_.end(), control);
    if (it == children_.end())
        return 0;
    size_t i = size_t(it - children_.begin());
    children_.erase(it);
    RemoveTip(control);
    auto drop = [&](size_t k) {
        plat::WindowId s = children_[k];
        RemoveTip(s);
        children_.erase(children_.begin() + int32_t(k));
        TB().oldProcs.erase(s);
        plat::destroy(s);
    };
    if (i > 0 && IdOf(children_[i - 1]) == kTBSeparator)
        drop(i - 1);
    while (!children_.empty() && IdOf(children_.front()) == kTBSeparator)
        drop(0);
    if (update)
        Update();
    return 1;
}

int32_t CToolBar::HasCtrl(uint32_t id) const {
    for (plat::WindowId c : children_)
        if (IdOf(c) == uint16_t(id))
            return 1;
    return 0;
}

// Decides what a vertical bar shows: rules, titles and text fields are left out there. The id test
// relies on kTBRule to kTBTitle being one unbroken range.
int32_t CToolBar::_ShouldShowWindow(plat::WindowId control) {
    uint16_t id = IdOf(control);
    if (id >= kTBRule && id <= kTBTitle)
        return 0;
    for (const char* cls : {"Combobox", "Edit", "FontCombo"})
        if (IsClass(control, cls))
            return 0;
    return 1;
}

void CToolBar::GetRect(plat::Rect& r, DOCKED status) const {
    if (status != DOCKED_HORIZONTAL && status != DOCKED_VERTICAL) {
        r = plat::windowRect(container_);
        return;
    }
    // Seven pixels stand at the start and after each counted control. Two buttons 28 wide and a
    // separator give 7 + 35 + 35 + 11 = 88.
    int32_t along = 7;
    for (plat::WindowId c : children_) {
        uint16_t id = IdOf(c);
        if (id >= kTBRule && id <= kTBTitle)
            continue;
        if (status == DOCKED_VERTICAL && !_ShouldShowWindow(c))
            continue;
        plat::Rect cr = plat::windowRect(c);
        int32_t size = status == DOCKED_HORIZONTAL ? cr.width() : cr.height();
        // These ids are measured by their longer side, whichever way they are turned at the
        // moment, because Reflow turns that side along the bar.
        if (id == kTBRotated1 || id == kTBRotated2)
            size = std::max(cr.width(), cr.height());
        if (id == kTBSeparator)
            size = 4;
        along += size + 7;
    }
    r = status == DOCKED_HORIZONTAL ? plat::Rect{0, 0, along, ToolbarHeight()} : plat::Rect{0, 0, ToolbarWidth(), along};
    plat::adjustRect(r, DOCKED_STYLE, false, DOCKED_STYLEEX);
    r = {0, 0, r.width(), r.height()};
    if (status == DOCKED_HORIZONTAL)
        r.right = std::max(r.right, ToolbarWidth());
    else
        r.bottom = std::max(r.bottom, ToolbarHeight());
}

void CToolBar::_ConstrainRect(plat::Rect& r, DOCKED status) const {
    // Measures the space for a given width. Take floating buttons of 28 by 28 with a cell of the
    // same size and a width of 100: three fit, 84 wide; the fourth would reach 112, so a second
    // line starts and the height goes from 28 to 56.
    auto pass = [&](int32_t width) {
        int32_t w = status == DOCKED_HORIZONTAL ? 14 : 0, h = status == DOCKED_VERTICAL ? 14 : 0, d = 0;
        if (status == DOCKED_FLOATING)
            h = ToolbarHeight();
        int32_t maxW = 0, maxH = 0;
        bool newLine = false;
        for (plat::WindowId c : children_) {
            plat::Rect cr = plat::windowRect(c);
            uint16_t id = IdOf(c);
            if (d == 0)
                d = cr.height();
            if (status == DOCKED_HORIZONTAL) {
                w += cr.width();
                h = ToolbarHeight();
            } else if (status == DOCKED_VERTICAL) {
                w = ToolbarWidth();
                if (_ShouldShowWindow(c))
                    h += cr.height();
            } else {
                int32_t cw = cr.width();
                if (id == kTBSeparator)
                    cw = 4;
                else if ((id == kTBRotated1 || id == kTBRotated2) && cr.width() < cr.height())
                    cw = cr.height();
                if (id == kTBRule || id == kTBTitleBand) {
                    h += cr.height();
                    newLine = true;
                } else if (id == kTBTitle) {
                    h = d + 10;
                    newLine = true;
                } else if (w + cw > width || newLine) {
                    w = cw;
                    h += d;
                    d = 0;
                    newLine = false;
                } else {
                    w += cw;
                }
            }
            d = std::max(d, cr.height());
            maxW = std::max(maxW, w);
            maxH = std::max(maxH, h);
        }
        return plat::Size{std::max(maxW, ToolbarWidth()), std::max(maxH, ToolbarHeight())};
    };
    plat::Size s = pass(r.width());
    // The second pass uses the width the first one found, so that the height belongs to the final
    // width. In the example above 84 by 56 stays, and r becomes 92 by 66, including the margins
    // that Reflow takes off again.
    s = pass(s.cx);
    r = {r.left, r.top, r.left + s.cx + 8, r.top + s.cy + 10};
}

// Places the controls in children_ order within cx by cy. Controls that do not suit the direction
// are hidden and take no space.
void CToolBar::Reflow(int32_t cx, int32_t cy) {
    int32_t x0 = 0, y0 = 0;
    if (!docked_) {
        x0 = 4;
        y0 = 5;
        cx -= 8;
        cy -= 10;
    }
    int32_t x = status_ == DOCKED_HORIZONTAL ? CONTROL_START : 0;
    int32_t y = status_ == DOCKED_VERTICAL ? CONTROL_START : status_ == DOCKED_HORIZONTAL ? 0 : 1;
    // The moves are collected and take effect together at endDeferPos, so the controls do not jump
    // one by one.
    plat::DeferId batch = plat::beginDeferPos(int32_t(children_.size()) + 1);
    const int32_t TW = ToolbarWidth(), TH = ToolbarHeight();
    int32_t line = 0;
    bool first = true;
    for (plat::WindowId c : children_) {
        uint16_t id = IdOf(c);
        bool shown = status_ == DOCKED_VERTICAL     ? _ShouldShowWindow(c) != 0
                     : status_ == DOCKED_HORIZONTAL ? !(id >= kTBRule && id <= kTBTitle)
                                                    : true;
        plat::show(c, shown ? plat::SW_SHOWNA : plat::SW_HIDE);
        if (!shown)
            continue;
        plat::Rect cr = plat::windowRect(c);
        int32_t w = cr.width(), h = cr.height();
        plat::Rect to;
        if (status_ == DOCKED_VERTICAL) {
            if (id == kTBSeparator) {
                w = TW;
                h = 4;
            } else if ((id == kTBRotated1 || id == kTBRotated2) && w > h) {
                std::swap(w, h);
            }
            // A control too long for the rest of the column starts the next one, except the very
            // first, which would otherwise leave an empty column.
            if (y + h > cy && !first) {
                x += TW;
                y = 0;
            }
            to = {x0 + x + TW / 2 - w / 2, y0 + y, x0 + x + TW / 2 - w / 2 + w, y0 + y + h};
            y += h;
        } else {
            if (id >= kTBRule && id <= kTBTitle)
                w = cx;
            if (id == kTBSeparator) {
                w = 4;
                h = TH;
            }
            if (id == kTBRule)
                h = 4;
            if ((id == kTBRotated1 || id == kTBRotated2) && h > w)
                std::swap(w, h);
            if (x + w > cx && !first) {
                y += std::min(line, TH);
                x = 0;
                line = 0;
            }
            line = std::max(line, h);
            if (id >= kTBRule && id <= kTBTitle) {
                // Full-width items ignore the side margin. As x then stands at cx or beyond, the
                // next control wraps to a new line.
                to = {x, y0 + y, x + w, y0 + y + h};
            } else {
                to = {x0 + x, y0 + y + TH / 2 - h / 2, x0 + x + w, y0 + y + TH / 2 - h / 2 + h};
                line = TH;
            }
            x += w;
        }
        first = false;
        if (!plat::deferPos(batch, c, 0, to, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE))
            return;
    }
    plat::endDeferPos(batch);
}

// Works from the inside out: the controls give the toolbar its size, the size event places them,
// and a floating container is then fitted around the result. Call it after changing the controls.
void CToolBar::Update() {
    plat::WindowId w = GetHandle();
    if (!w)
        return;
    plat::Rect client = plat::clientRect(w);
    plat::Rect r = client;
    if (status_ == DOCKED_FLOATING && container_) {
        plat::Rect cc = plat::clientRect(container_);
        // At least four cells are offered, as a new container may have no width yet and would put
        // every control on its own line.
        r = {0, 0, std::max(cc.width(), ToolbarWidth() * 4), cc.height()};
    }
    _ConstrainRect(r, status_);
    plat::Size size{r.width(), r.height()};
    if (size.cx != client.width() || size.cy != client.height())
        plat::setPos(w, 0, {0, 0, size.cx, size.cy}, plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    // Sent even when the size has not changed, since the controls may have, and Reflow runs from
    // this event.
    plat::send(w, plat::Ev::Size, 0, 0, plat::makeLparam(size.cx, size.cy));
    if (!docked_ && container_) {
        plat::Rect cr{0, 0, size.cx, size.cy};
        plat::adjustRect(cr, plat::style(container_), false, uint32_t(plat::windowLong(container_, plat::GWL_EXSTYLE)));
        plat::Rect at = plat::windowRect(container_);
        plat::setPos(container_, 0, {at.left, at.top, at.left + cr.width(), at.top + cr.height()},
                     plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_FRAMECHANGED);
    }
}

// ---- events ----

intptr_t CToolBar::ToHost(plat::Event& e) {
    if (!host_ || !plat::isWindow(host_))
        return 0;
    return plat::send(host_, e.kind, e.code, e.wparam, e.lparam);
}

// Keys go to the host, so it still gets them while the toolbar has the focus, which Reparent gives
// it.
intptr_t CToolBar::DefaultDispatch(plat::Event& e) {
    switch (e.kind) {
    case plat::Ev::KeyDown:
    case plat::Ev::KeyUp:
    case plat::Ev::Char:
    case plat::Ev::SysKeyDown:
    case plat::Ev::SysKeyUp:
    case plat::Ev::SysChar:
        return ToHost(e);
    default:
        return plat::defWindowProc(e);
    }
}

intptr_t CToolBar::_Dispatch(plat::Event& e) {
    switch (e.kind) {
    case plat::Ev::ShowWindow: {
        // The layout already sees the new state while it runs.
        const uint32_t style = plat::style(GetHandle());
        // The style bit is set or cleared by hand for the time of the layout and put back before
        // the default procedure handles the event.
        plat::setWindowLong(GetHandle(), plat::GWL_STYLE,
                            intptr_t(e.wparam ? (style | plat::WS_VISIBLE) : (style & ~uint32_t(plat::WS_VISIBLE))));
        if (docked_) {
            if (container_ && plat::isVisible(container_))
                plat::show(container_, plat::SW_HIDE);
            // Reparent runs with reparenting_ set, so show events it causes do not lay out a bar
            // in the middle of the move.
            if (!reparenting_ && bar_) {
                bar_->Reflow(*this);
                bar_->Update();
            }
        } else if (container_ && bool(plat::style(container_) & plat::WS_VISIBLE) != bool(e.wparam)) {
            plat::show(container_, e.wparam ? plat::SW_SHOWNA : plat::SW_HIDE);
        }
        plat::setWindowLong(GetHandle(), plat::GWL_STYLE, intptr_t(style));
        return DefaultDispatch(e);
    }
    case plat::Ev::Size:
        Reflow(plat::xOf(e.lparam), plat::yOf(e.lparam));
        return DefaultDispatch(e);
    case plat::Ev::Command:
        // Commands are dropped while customising, so that working on the toolbar's controls does
        // not run anything in the host.
        return customizing_ ? 0 : ToHost(e);
    case plat::Ev::Notify:
    case plat::Ev::MeasureItem:
        return customizing_ ? 0 : ToHost(e);
    case plat::Ev::EraseBkgnd: {
        if (docked_)
            return 0;
        auto* dc = reinterpret_cast<plat::DC*>(e.wparam);
        std::unique_ptr<plat::DC> own;
        if (!dc) {
            own = plat::DC::window(GetHandle());
            dc = own.get();
        }
        if (dc) {
            plat::Rect c = plat::clientRect(GetHandle());
            dc->fillRect(c, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNSHADOW)));
            dc->setPen({plat::PS_NULL, 1, 0});
            dc->setBrush(plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
            dc->roundRect({c.left + 2, c.top + 2, c.right - 1, c.bottom - 1}, 7, 7);
        }
        return 1;
    }
    case plat::Ev::DrawItem: {
        auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam);
        if (!item || !item->dc)
            return 0;
        plat::Color shadow = plat::sysColor(plat::COLOR_BTNSHADOW);
        const plat::Rect& r = item->rect;
        switch (item->ctlId) {
        case kTBRule:
            item->dc->fillRect({r.left, r.bottom - 3, r.right, r.bottom - 2}, plat::Brush::solid(shadow));
            return 1;
        case kTBSeparator: {
            plat::Color hi = plat::sysColor(plat::COLOR_BTNHIGHLIGHT);
            if (status_ == DOCKED_VERTICAL) {
                item->dc->fillRect({r.left + 2, r.top + 1, r.right - 2, r.top + 2}, plat::Brush::solid(shadow));
                item->dc->fillRect({r.left + 2, r.top + 2, r.right - 2, r.top + 3}, plat::Brush::solid(hi));
            } else {
                item->dc->fillRect({r.left + 1, r.top + 2, r.left + 2, r.bottom - 2}, plat::Brush::solid(shadow));
                item->dc->fillRect({r.left + 2, r.top + 2, r.left + 3, r.bottom - 2}, plat::Brush::solid(hi));
            }
            return 1;
        }
        case kTBTitleBand:
        case kTBTitle: {
            plat::Rect box = r;
            if (item->ctlId == kTBTitleBand)
                item->dc->fillRect(r, plat::Brush::solid(shadow));
            else
                box.bottom -= 4;
            std::string text = plat::text(item->item).substr(0, 100);
            if (s_hFont)
                item->dc->setFont(*s_hFont);
            item->dc->setBkMode(plat::TRANSPARENT);
            plat::drawText(*item->dc, text, box,
                           plat::DT_END_ELLIPSIS | plat::DT_SINGLELINE | plat::DT_BOTTOM | plat::DT_CENTER);
            // With the bottom at 30 the title's line fills row 26, above a gap of three rows, and
            // the band's line fills row 29, the last one.
            item->dc->fillRect({r.left, r.bottom - (item->ctlId == kTBTitle ? 4 : 1), r.right,
                                r.bottom - (item->ctlId == kTBTitle ? 3 : 0)},
                               plat::Brush::solid(shadow));
            return 1;
        }
        default:
            return customizing_ ? 0 : ToHost(e);
        }
    }
    case plat::Ev::ButtonDown:
        if (e.code == plat::VK_RBUTTON && plat::xOf(e.lparam) > 0 && plat::yOf(e.lparam) > 0 && host_) {
            plat::NotifyHeader h;
            h.from = GetHandle();
            h.id = uintptr_t(plat::windowLong(GetHandle(), plat::GWL_ID));
            h.code = kTBNRightClick;
            return plat::send(host_, plat::Ev::Notify, uint32_t(h.id), h.id, reinterpret_cast<intptr_t>(&h));
        }
        if (e.code == plat::VK_LBUTTON)
            return OnLButtonDown(plat::toScreen(GetHandle(), {plat::xOf(e.lparam), plat::yOf(e.lparam)}));
        return DefaultDispatch(e);
    default:
        return AWindow::_Dispatch(e);
    }
}

// Paints the button's whole client area. In state, 1 means pressed and 0x10 under the pointer; the
// 32 that callers pass otherwise matches neither test. A checked button looks pressed whatever the
// state says.
void CToolBar::_DrawButton(plat::WindowId button, uint32_t state) {
    auto dc = plat::DC::window(button);
    if (!dc)
        return;
    plat::Rect r = plat::clientRect(button);
    bool checked = plat::windowLong(button, plat::GWL_USERDATA) != 0;
    bool pressed = (state & 1) || checked;
    plat::Rect in{r.left + 1, r.top + 1, r.right - 2, r.bottom - 2};
    plat::Color face = plat::sysColor(plat::COLOR_BTNFACE), hi = plat::sysColor(plat::COLOR_BTNHIGHLIGHT),
                sh = plat::sysColor(plat::COLOR_BTNSHADOW);
    dc->fillRect(r, plat::Brush::solid(face));
    if (pressed) {
        dc->setPen({plat::PS_NULL, 1, 0});
        dc->setBrush(plat::Brush::solid(hi));
        dc->roundRect(in, 7, 7);
    }
    // The icon, or the button's text when it has none.
    auto icon = plat::IconId(plat::send(button, plat::Ev::Control, plat::BM_GETIMAGE, plat::IMAGE_ICON, 0));
    plat::Point off{pressed ? 1 : 0, pressed ? 1 : 0};
    if (icon && !plat::themeIconName(icon).empty()) {
        // An icon of the icon theme: centred, greyed when disabled, lit
        // under the pointer.
        const plat::Bitmap image = plat::iconImage(icon);
        // Half the spare room goes on each side: an icon of 24 in a button of 28 starts at 2, or
        // at 3 when pressed.
        const plat::Point at{r.left + (r.width() - image.width()) / 2 + off.x,
                             r.top + (r.height() - image.height()) / 2 + off.y};
        const plat::IconMode mode = !plat::isEnabled(button) ? plat::IconMode::Disabled
                                    : (state & 0x10) && !pressed ? plat::IconMode::Active
                                                                 : plat::IconMode::Normal;
        plat::drawIconMode(*dc, at, icon, mode);
    } else if (icon) {
        plat::drawIcon(*dc, {r.left - 2 + off.x, r.top - 2 + off.y}, icon);
    } else {
        plat::Rect tr{r.left + off.x, r.top + off.y, r.right + off.x, r.bottom + off.y};
        dc->setBkMode(plat::TRANSPARENT);
        dc->setFont(plat::stockFont(plat::DEFAULT_GUI_FONT));
        dc->setTextColor(plat::sysColor(plat::isEnabled(button) ? plat::COLOR_BTNTEXT : plat::COLOR_GRAYTEXT));
        plat::drawText(*dc, plat::text(button), tr, plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_CENTER);
    }
    // The light and shadow colours change places when pressed, which makes the edge look sunken;
    // an idle button gets no edge.
    if (pressed || (state & 0x10)) {
        // The bevel along the inner rectangle, its corners cut by 2.
        plat::Color tl = pressed ? sh : hi, br = pressed ? hi : sh;
        dc->fillRect({in.left + 2, in.top, in.right - 2, in.top + 1}, plat::Brush::solid(tl));
        dc->fillRect({in.left, in.top + 2, in.left + 1, in.bottom - 2}, plat::Brush::solid(tl));
        dc->fillRect({in.left + 2, in.bottom - 1, in.right - 2, in.bottom}, plat::Brush::solid(br));
        dc->fillRect({in.right - 1, in.top + 2, in.right, in.bottom - 2}, plat::Brush::solid(br));
    }
}

intptr_t CToolBar::ChildProc(plat::Event& e) {
    ToolBarState& s = TB();
    auto found = s.oldProcs.find(e.window);
    // Copied out of the map, because the Destroy case erases the entry and still needs the
    // procedure afterwards.
    plat::WndProc old = found != s.oldProcs.end() ? found->second : plat::WndProc();
    auto pass = [&]() -> intptr_t { return old ? old(e) : plat::defaultProc(e); };
    CToolBar* bar = GetObjectPtr(plat::parent(e.window));
    if (!bar)
        return pass();
    const bool button = IsClass(e.window, "Button");
    // AddTip does not ask the tooltip to watch the controls itself, so the mouse events have to be
    // handed on to it here.
    if (bar->tooltip_ && plat::isWindow(bar->tooltip_) &&
        (e.kind == plat::Ev::MouseMove || e.kind == plat::Ev::ButtonDown || e.kind == plat::Ev::ButtonUp))
        plat::send(bar->tooltip_, plat::Ev::Control, plat::TTM_RELAYEVENT, 0, reinterpret_cast<intptr_t>(&e));
    switch (e.kind) {
    case plat::Ev::Control:
        // A button's check state lives in its user data, and the toolbar
        // draws it.
        if (button && (e.code == plat::BM_GETCHECK || e.code == plat::BM_SETCHECK)) {
            if (e.code == plat::BM_GETCHECK)
                return plat::windowLong(e.window, plat::GWL_USERDATA);
            if (plat::windowLong(e.window, plat::GWL_USERDATA) != intptr_t(e.wparam)) {
                plat::setWindowLong(e.window, plat::GWL_USERDATA, intptr_t(e.wparam));
                bar->_DrawButton(e.window, s.hot == e.window ? 0x10u : 32u);
            }
            return 0;
        }
        break;
    case plat::Ev::Destroy:
        // The old procedure goes back first, then the traces of the replacement are removed, and
        // last the control's own clean-up runs through the copy.
        if (old)
            plat::setProc(e.window, old);
        plat::removeProp(e.window, kOldProcProp);
        s.oldProcs.erase(e.window);
        if (s.hot == e.window)
            s.hot = 0;
        return old ? old(e) : plat::defaultProc(e);
    case plat::Ev::EraseBkgnd:
        // _DrawButton fills the whole face, so erasing before would only cause flicker.
        return button ? 1 : pass();
    case plat::Ev::Paint:
        if (button) {
            // The old procedure gets the paint event first, and the toolbar's look is then drawn
            // over whatever it painted.
            pass();
            bar->_DrawButton(e.window, s.hot == e.window ? (s.pressed ? 1u : 0x10u) : 32u);
            return 0;
        }
        break;
    case plat::Ev::Enable:
        if (button) {
            bar->_DrawButton(e.window, 32);
            return 0;
        }
        break;
    case plat::Ev::MouseMove:
        if (button && s.hot != e.window) {
            // The former button may belong to another toolbar, so it is redrawn by its own, and
            // only if it still exists and still sits in one.
            if (s.hot && plat::isWindow(s.hot) && GetObjectPtr(plat::parent(s.hot)))
                GetObjectPtr(plat::parent(s.hot))->_DrawButton(s.hot, 32);
            s.hot = e.window;
            plat::trackMouseLeave(e.window);
            bar->_DrawButton(e.window, (e.wparam & plat::MK_LBUTTON) && s.pressed ? 1u : 0x10u);
        }
        if (button)
            return 0;
        break;
    case plat::Ev::MouseLeave:
        if (button) {
            // The next button's move can arrive before this leave; then hot already names that
            // button and must stay.
            if (s.hot == e.window)
                s.hot = 0;
            bar->_DrawButton(e.window, 32);
            return 0;
        }
        break;
    case plat::Ev::ButtonDown:
        if (button && e.code == plat::VK_LBUTTON) {
            // While customising, or with Alt held, a press drags the control instead of working
            // it.
            if (bar->customizing_ || plat::keyState(plat::VK_MENU, false) < 0) {
                bar->_DragControl(e.window);
                return 0;
            }
            s.pressed = true;
            s.hot = e.window;
            bar->_DrawButton(e.window, 1);
            return 0;  // no capture: the release finds its own button
        }
        // Any other control is dragged the same way while customising.
        if (e.code == plat::VK_LBUTTON && (bar->customizing_ || plat::keyState(plat::VK_MENU, false) < 0)) {
            bar->_DragControl(e.window);
            return 0;
        }
        break;
    case plat::Ev::ButtonUp:
        if (button && e.code == plat::VK_LBUTTON) {
            // Kept in a copy and cleared before the command is sent, so that the press is over
            // whatever the command does.
            bool was = s.pressed;
            s.pressed = false;
            // The button under the release (another button of a toolbar,
            // or none) is the one that was clicked.
            plat::WindowId under = plat::fromPoint(plat::toScreen(e.window, {plat::xOf(e.lparam), plat::yOf(e.lparam)}));
            CToolBar* target = under ? GetObjectPtr(plat::parent(under)) : nullptr;
            bar->_DrawButton(e.window, under == e.window ? 0x10u : 32u);
            // The command needs a press that began on a toolbar button, and a button under the
            // pointer that its toolbar lists. It goes to that toolbar's window, whose _Dispatch
            // hands it to the host or drops it while customising.
            if (was && target && IsClass(under, "Button") && FindCtrlsToolBar(under) == target)
                plat::send(target->GetHandle(), plat::Ev::Command, IdOf(under), IdOf(under), intptr_t(under));
            return 0;
        }
        break;
    case plat::Ev::KeyDown:
        // Return in an edit field becomes a command with the field's id, in combo boxes it stays
        // with the control, and elsewhere the host gets the key itself. The old procedure sees it
        // in all three cases.
        if (e.wparam == plat::VK_RETURN || e.code == plat::VK_RETURN) {
            if (IsClass(e.window, "Edit") && bar->host_)
                plat::send(bar->host_, plat::Ev::Command, IdOf(e.window), IdOf(e.window), intptr_t(e.window));
            else if (!IsClass(e.window, "Combobox") && !IsClass(e.window, "FontCombo") && bar->host_)
                plat::send(bar->host_, e.kind, e.code, e.wparam, e.lparam);
            return pass();
        }
        if (bar->host_)
            plat::send(bar->host_, e.kind, e.code, e.wparam, e.lparam);
        return pass();
    case plat::Ev::KeyUp:
    case plat::Ev::Char:
    case plat::Ev::SysKeyDown:
    case plat::Ev::SysKeyUp:
    case plat::Ev::SysChar:
        if (bar->host_)
            plat::send(bar->host_, e.kind, e.code, e.wparam, e.lparam);
        return pass();
    case plat::Ev::ButtonDblClk:
        return kui::SendNotification(bar->GetHandle(), e.window, kTBNDoubleClick);
    default:
        break;
    }
    return pass();
}

intptr_t CToolBar::ContainerProc(plat::Event& e) {
    auto it = TB().containers.find(e.window);
    CToolBar* bar = it != TB().containers.end() ? it->second : nullptr;
    if (bar && e.kind == plat::Ev::Close) {
        // The host decides (it hides the toolbar); the container stays.
        plat::NotifyHeader h;
        h.from = bar->GetHandle();
        h.id = uintptr_t(plat::windowLong(bar->GetHandle(), plat::GWL_ID));
        h.code = kTBNContainerClose;
        if (bar->host_)
            plat::send(bar->host_, plat::Ev::Notify, uint32_t(h.id), uintptr_t(bar->GetHandle()),
                       reinterpret_cast<intptr_t>(&h));
        return 0;
    }
    // A press on the container's caption or background drags the toolbar.
    if (bar && e.kind == plat::Ev::NcButtonDown && e.code == plat::VK_LBUTTON && e.wparam == plat::HTCAPTION)
        return bar->OnLButtonDown({plat::xOf(e.lparam), plat::yOf(e.lparam)});
    if (bar && e.kind == plat::Ev::ButtonDown && e.code == plat::VK_LBUTTON)
        return bar->OnLButtonDown(plat::toScreen(e.window, {plat::xOf(e.lparam), plat::yOf(e.lparam)}));
    // The low four bits are masked off, as the system uses them itself, so SC_CLOSE + 2 still
    // counts as closing.
    if (bar && e.kind == plat::Ev::SysCommand && ((e.code ? e.code : uint32_t(e.wparam)) & 0xFFF0) == plat::SC_CLOSE) {
        plat::send(e.window, plat::Ev::Close, 0, 0, 0);
        return 0;
    }
    // This is the last event a window gets. The handle may later be used for another window, so
    // the entry must not stay.
    if (e.kind == plat::Ev::NcDestroy)
        TB().containers.erase(e.window);
    return plat::defaultProc(e);
}


// ---- docking ----

int32_t CToolBar::IsInitialized() { return CControlBar::List().empty() ? 0 : 1; }

uint32_t CToolBar::ToolBarFormat() {
    static const uint32_t format = plat::registerClipboardFormat("CF_TOOLBAR");
    return format;
}

// The data holds a window handle as four bytes, lowest first: 34 12 00 00 is 0x1234. It is only
// compared with the handles of registered toolbars, and a value that fits none gives null.
CToolBar* CToolBar::FromDragData(const plat::DragData& data) {
    std::vector<uint8_t> bytes;
    if (!data.has(ToolBarFormat()) || !data.get(ToolBarFormat(), bytes) || bytes.size() < 4)
        return nullptr;
    const plat::WindowId w = plat::WindowId(bytes[0]) | (plat::WindowId(bytes[1]) << 8) |
                             (plat::WindowId(bytes[2]) << 16) | (plat::WindowId(bytes[3]) << 24);
    // Only a live toolbar of this program counts.
    for (CToolBar* bar : TB().registry)
        if (bar->GetHandle() == w)
            return bar;
    return nullptr;
}

// A bar's window as newParent docks the toolbar at r; 0 floats it, and r is then the place of the
// container. Returns the former parent, or 0 without a window.
plat::WindowId CToolBar::Reparent(plat::WindowId newParent, const plat::Rect& r) {
    plat::WindowId w = GetHandle();
    if (!w)
        return 0;
    const plat::WindowId old = plat::parent(w);
    // The area left behind is marked for repainting while the old position is still known.
    if (old) {
        plat::Rect area = plat::windowRect(w);
        ScreenToClient(old, &area);
        plat::invalidate(old, &area, true);
    }
    if (newParent) {
        dockedRect_ = r;
        plat::setWindowLong(w, plat::GWL_STYLE, intptr_t(DOCKED_STYLE | (plat::style(w) & plat::WS_VISIBLE)));
        plat::setWindowLong(w, plat::GWL_EXSTYLE, intptr_t(DOCKED_STYLEEX));
        // Set before SetParent, so that events during the move already find a docked toolbar.
        docked_ = 1;
        reparenting_ = 1;
        if (old != newParent)
            SetParent(newParent);
        reparenting_ = 0;
        plat::setPos(w, 0, r, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_FRAMECHANGED);
        if (container_)
            plat::show(container_, plat::SW_HIDE);
    } else {
        status_ = DOCKED_FLOATING;
        plat::setWindowLong(w, plat::GWL_STYLE, intptr_t(FLOATING_STYLE | (plat::style(w) & plat::WS_VISIBLE)));
        plat::setWindowLong(w, plat::GWL_EXSTYLE, 0);
        reparenting_ = 1;
        if (container_ && old != container_)
            SetParent(container_);
        reparenting_ = 0;
        if (container_) {
            // The toolbar takes r less the container's frame; the container r.
            plat::Rect inner = r;
            // Adjusting an empty rectangle yields the frame alone. If it is 8 by 30, a container
            // of 200 by 80 leaves the toolbar 192 by 50; a container smaller than its frame gives
            // 0.
            plat::Rect frame{0, 0, 0, 0};
            plat::adjustRect(frame, plat::style(container_), false,
                             uint32_t(plat::windowLong(container_, plat::GWL_EXSTYLE)));
            inner = {0, 0, std::max(0, Width(r) - Width(frame)), std::max(0, Height(r) - Height(frame))};
            plat::setPos(w, 0, inner, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_FRAMECHANGED);
            plat::setPos(container_, 0, r, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
            if (plat::style(w) & plat::WS_VISIBLE)
                plat::show(container_, plat::SW_SHOWNA);
        }
    }
    plat::setFocus(w);
    // The bar it left lets it go (a move within one bar keeps it listed).
    if (old && old != container_ && old != plat::parent(w))
        if (CControlBar* from = CControlBar::GetObjectPtr(old)) {
            // By now the toolbar has its new parent, so the old bar can drop it from its list and
            // lay itself out without it.
            from->RemoveToolBar(*this);
            from->Update();
        }
    return old;
}

// ---- tooltips ----

void CToolBar::MakeTooltip(bool withDelays) {
    // A second call replaces the tooltip window, and the tools registered in the old one go with
    // it, so this belongs before the first InsertWindow, as in MakeToolBarWindows.
    if (tooltip_ && plat::isWindow(tooltip_))
        plat::destroy(tooltip_);
    plat::CreateSpec spec;
    spec.cls = "tooltips_class32";
    spec.style = plat::WS_POPUP | plat::TTS_ALWAYSTIP;
    spec.parent = GetHandle();
    tooltip_ = plat::create(spec);
    if (!tooltip_)
        return;
    plat::send(tooltip_, plat::Ev::Control, plat::TTM_ACTIVATE, 1, 0);
    if (withDelays) {
        // The times are milliseconds: 2 seconds until a tip shows, 3 seconds until it goes, 1
        // second between one control's tip and the next.
        plat::send(tooltip_, plat::Ev::Control, plat::TTM_SETDELAYTIME, plat::TTDT_AUTOPOP, 3000);
        plat::send(tooltip_, plat::Ev::Control, plat::TTM_SETDELAYTIME, plat::TTDT_INITIAL, 2000);
        plat::send(tooltip_, plat::Ev::Control, plat::TTM_SETDELAYTIME, plat::TTDT_RESHOW, 1000);
    }
}

void CToolBar::AddTip(plat::WindowId control) {
    if (!tooltip_ || !plat::isWindow(tooltip_))
        return;
    // The host supplies the text when the tip shows (TTN_GETDISPINFO, passed
    // on as the toolbar's other notifications).
    plat::ToolInfo tool;
    tool.flags = plat::TTF_IDISHWND;
    tool.window = GetHandle();
    tool.id = uintptr_t(control);
    tool.text = plat::kTextCallback;
    // Deleting first keeps a control that is inserted again, as in a move, from being listed
    // twice.
    plat::send(tooltip_, plat::Ev::Control, plat::TTM_DELTOOL, 0, reinterpret_cast<intptr_t>(&tool));
    plat::send(tooltip_, plat::Ev::Control, plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&tool));
}

// window and id together name the tool, so they must be the values AddTip used.
void CToolBar::RemoveTip(plat::WindowId control) {
    if (!tooltip_ || !plat::isWindow(tooltip_))
        return;
    plat::ToolInfo tool;
    tool.flags = plat::TTF_IDISHWND;
    tool.window = GetHandle();
    tool.id = uintptr_t(control);
    plat::send(tooltip_, plat::Ev::Control, plat::TTM_DELTOOL, 0, reinterpret_cast<intptr_t>(&tool));
}
}  // namespace iw
