/*
 * Runs a floating window whose sheets are reached through owner-drawn tab buttons. AddKUISheet
 * gives a sheet a button, ties the two together with a window property and subclasses the button,
 * so that TabButtonProc can turn presses into selection or a drag. Layout has two steps:
 * CalcTabPanelSize sizes the panel from its sheets, and _ResizeTabCtrls places tabs and sheet
 * windows inside it. Both depend on tabHeight_, and the sheet area also on cursor_, so a change of
 * selection means a new layout. _Dispatch routes the panel's window events to the On... methods.
 * Removing the last sheet ends the panel itself, so callers must not touch it afterwards.
 */
#include "panel-library/TabbedPanel.h"

#include <algorithm>
#include <set>

#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/resources.h"

namespace iw {

OrderedPtrArray KUITabPanel::m_TabPanelList;

namespace {

// Window property on each tab button that holds its KUISheet pointer; AddKUISheet sets it, and it
// is removed when the button is handed over or destroyed.
constexpr char kTabProp[] = "KUITabObjectProp";

// Zero means not measured yet; OnInitDialog stores at least 1, so the measuring is not repeated
// once it has worked.
int32_t& MinTabWidth() {
    static int32_t width = 0;
    return width;
}

// The press box of the tab button being pressed (one at a time).
struct TabPress {
    // 0 when no tab is being pressed.
    plat::WindowId button = 0;
    plat::Rect box{};
};
TabPress& Press() {
    static TabPress press;
    return press;
}

// The property alone is not enough: the sheet must also name this button as its current one. A
// button the sheet has since replaced therefore yields null and is treated like a plain button.
KUISheet* SheetOfButton(plat::WindowId button) {
    auto* sheet = reinterpret_cast<KUISheet*>(plat::prop(button, kTabProp));
    return sheet && sheet->GetTabButtonHandle() == button ? sheet : nullptr;
}

// Left and top belong to the rectangle, right and bottom do not: a box from 7 to 13 contains 7 and
// 12 but not 13.
bool Inside(const plat::Rect& r, plat::Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

KUITabPanel::KUITabPanel() = default;

// During construction the call reaches this class's Create, not an override in a derived class. A
// derived panel that overrides Create has to call it from its own constructor.
KUITabPanel::KUITabPanel(const plat::ResId& tmpl, void* data, plat::WindowId parent, const plat::Module* module) {
    Create(tmpl, data, parent, module);
}

KUITabPanel::~KUITabPanel() {
    _FreeSheetList();
    m_TabPanelList.remove(this);
}

int32_t KUITabPanel::MinimumTabWidth() { return MinTabWidth(); }

// The template and module are stored before the base call because the sheets loaded from
// OnInitDialog need module_. CloneKUITabPanel later uses both to build a copy. The base receives
// the module as the caller gave it, even when null; the fallback applies to module_ alone.
int32_t KUITabPanel::Create(const plat::ResId& tmpl, void* data, plat::WindowId parent, const plat::Module* module) {
    tmpl_ = tmpl;
    module_ = module ? module : kui::TemplateModule();
    return KUIPanel::Create(tmpl, data, parent, module);
}

void KUITabPanel::_AddHandleToList(KUIPanel* panel) {
    KUIPanel::_AddHandleToList(panel);
    // The check keeps the list free of duplicates when a panel is added again, as CloneKUITabPanel
    // does after creating its copy.
    if (m_TabPanelList.find(panel) < 0)
        m_TabPanelList.add(panel);
}

void KUITabPanel::_RemoveHandleFromList(KUIPanel* panel) {
    m_TabPanelList.remove(panel);
    KUIPanel::_RemoveHandleFromList(panel);
}

// With the window at 100,50, a client width of 300 and a tab row of 20, the result is 100,50 to
// 400,72. A null pointer is ignored.
void KUITabPanel::GetMinimizeRect(plat::Rect* r) {
    if (!r)
        return;
    plat::Rect wr = plat::windowRect(GetHandle());
    int32_t cw = Width(plat::clientRect(GetHandle()));
    *r = {wr.left, wr.top, wr.left + cw, wr.top + tabHeight_ + 2};
}

// ---- sheets ----

uint32_t KUITabPanel::_GetNextTabCtrlID() const {
    uint32_t id = kKUIFirstTabId;
    while (GetHandle() && plat::child(GetHandle(), id))
        ++id;
    return id;
}

KUISheet* KUITabPanel::LoadKUISheet(const plat::ResId& tmpl, void* data, plat::WndProc proc, bool hasOptions) {
    if (!GetHandle())
        return nullptr;
    // Only a numeric template is looked up here; for a named one the caller has to pass the
    // procedure, as OnInitDialog does.
    if (!proc && !tmpl.isName())
        proc = KUIFindSheetProc(tmpl);
    auto* sheet = new KUISheet(tmpl, data, GetHandle(), std::move(proc), module_, hasOptions);
    // The tab button in the sheet's own template serves as the pattern for the real tab. It is 0
    // when there is no such button, and AddKUISheet then makes a plain one.
    plat::WindowId button = sheet->GetHandle() ? plat::child(sheet->GetHandle(), kKUITabButtonId) : 0;
    AddKUISheet(button, sheet);
    _ResizeTabCtrls();
    return sheet;
}

// Handles new sheets as well as sheets that come from another panel. The order matters: the window
// is settled first, then the button is made and tied to the sheet, then the sheet is listed, and
// only then is the panel measured, because CalcTabPanelSize walks the listed sheets and their tab
// sizes.
void KUITabPanel::AddKUISheet(plat::WindowId buttonTemplate, KUISheet* sheet) {
    plat::WindowId panel = GetHandle();
    if (!sheet || !panel)
        return;
    sheet->filedIn_ = this;
    // A sheet arriving from another panel gets a fresh window here, with its
    // own InitDialog, so that its procedure sets it up for this panel.
    if (plat::WindowId w = sheet->GetHandle(); w && plat::parent(w) != panel) {
        // The caption is saved because the window made from the template below would not carry a
        // text that was set at run time.
        std::string text = sheet->GetTabText();
        // The sheet's old tab gets its former procedure back and loses the property, so that
        // TabButtonProc no longer acts on this sheet for events of the old button.
        if (buttonTemplate == sheet->GetTabButtonHandle() && buttonTemplate) {
            if (sheet->GetTabButtonProc())
                plat::setProc(buttonTemplate, sheet->GetTabButtonProc());
            plat::removeProp(buttonTemplate, kTabProp);
        }
        sheet->SetDestroyFlag();
        plat::destroy(w);
        // The sheet object outlives its window here: the handle is cleared and Create runs again
        // on the same object with its stored template and data.
        sheet->SetHandle(0);
        sheet->Create(sheet->GetTemplate(), sheet->GetCreationData(), panel, sheet->GetTemplateModule());
        sheet->SetTabText(text);
        // A button that was a child of the destroyed sheet window is gone with it. A tab of the
        // former panel still exists and can be cloned.
        if (buttonTemplate && !plat::isWindow(buttonTemplate))
            buttonTemplate = 0;
    }
    uint32_t id = _GetNextTabCtrlID();
    sheet->SetTabButtonID(int32_t(id));
    plat::WindowId button = 0;
    if (buttonTemplate) {
        // This also covers a sheet whose window already belongs to this panel and so skipped the
        // block above. The button must be free of subclass and property before it is cloned.
        if (buttonTemplate == sheet->GetTabButtonHandle()) {
            if (sheet->GetTabButtonProc())
                plat::setProc(buttonTemplate, sheet->GetTabButtonProc());
            plat::removeProp(buttonTemplate, kTabProp);
        }
        button = CloneControl(module_, buttonTemplate, panel, id, 1, nullptr);
    }
    if (!button) {
        // A sheet template without a tab button gets an owner-drawn one
        // carrying the sheet's caption.
        plat::CreateSpec spec;
        spec.cls = "BUTTON";
        spec.text = sheet->GetTabText();
        spec.style = plat::WS_CHILD | plat::BS_OWNERDRAW;
        spec.parent = panel;
        // The width of 40 is provisional; _ResizeTabCtrls gives the button its real place.
        spec.rect = {0, 0, 40, kKUITabHeight};
        spec.id = id;
        button = plat::create(spec);
    } else {
        uint32_t st = plat::style(button);
        // The lowest four style bits hold the button type, so the cloned type is cleared before
        // owner-draw is put in. Combining both types would give a different one.
        plat::setWindowLong(button, plat::GWL_STYLE, intptr_t((st & ~0xFu & ~0x80u) | plat::BS_OWNERDRAW | (st & 0x80u)));
    }
    if (!button)
        return;
    plat::show(button, plat::SW_SHOWNA);
    // SheetOfButton needs both the property and the sheet's button handle, so both are in place
    // before TabButtonProc is installed. Without them the procedure would find no sheet and pass
    // the event to the default handling.
    plat::setProp(button, kTabProp, reinterpret_cast<intptr_t>(sheet));
    sheet->SetTabButtonHandle(button);
    AddPanelSheet(sheet, -1);
    sheet->SetTabButtonProc(plat::setProc(button, &KUITabPanel::TabButtonProc));
    if (sheet->GetTabButtonType() != 128)
        sheet->InitTabButton();
    sheet->LoadTabImage();
    // The tab is measured before the panel: its height may raise tabHeight_, from which the sheet
    // area is computed. tabHeight_ only grows, so removing a tall tab does not lower the row.
    sheet->CalcTabSize();
    plat::Size ts;
    sheet->GetTabButtonSize(&ts);
    tabHeight_ = std::max(tabHeight_, ts.cy);
    // Drawing of the new button is switched off while the panel changes size, then switched on
    // again and followed by one full repaint.
    plat::send(button, plat::Ev::SetRedraw, 0, 0, 0);
    CalcTabPanelSize();
    if (sheet->IsKUISheetSizeable() && sheet->GetHandle()) {
        plat::Rect sr;
        _GetTabSheetRect(&sr);
        // The sheet starts one pixel inside the area (see origin_), and 3 pixels in all are taken
        // off: an area 297 wide gives a sheet 294 wide.
        plat::Size s{Width(sr) - 2 - 1, Height(sr) - 2 - 1};
        sheet->Size(&s);
    }
    plat::send(button, plat::Ev::SetRedraw, 0, 1, 0);
    plat::invalidate(button, static_cast<const plat::Rect*>(nullptr), true);
}

// Takes the sheet out of the list without deleting it. The uid and the cursor are read first,
// because the undo after an exception needs them when the sheet has already left the list.
int32_t KUITabPanel::RemoveKUISheet(KUISheet* sheet) {
    int32_t index = GetSheetIndex(sheet);
    if (index < 0)
        return 0;
    long uid = GetSheetUID(index);
    int32_t cursor = cursor_;
    bool removed = false;
    try {
        if (GetPanelSheetCount() == 1) {
            UnDockAllPanels();
            removed = RemovePanelSheet(sheet) == 1;
            sheet->filedIn_ = nullptr;
            // The panel's end: the window goes and takes the object with it.
            KUITabPanel* self = this;
            // Nothing of this object may be used after this point, so the method returns at once.
            // Callers such as MoveKUISheet must likewise stop using the panel.
            if (plat::WindowId w = GetHandle())
                plat::destroy(w);
            else
                delete self;
            return 1;
        }
        removed = RemovePanelSheet(sheet) == 1;
        sheet->filedIn_ = nullptr;
        // The first remaining sheet becomes current, whichever one was current before. The
        // selection comes before the measuring and the layout because both work on the shortened
        // list.
        SelectSheet(int32_t(0));
        CalcTabPanelSize();
        _ResizeTabCtrls();
        return 1;
    } catch (...) {
        kui::DebugLine("EXCEPTION THROWN!\n");
    }
    // A removal that failed leaves the list as it was, unless the panel is
    // gone already (then there is no list to put back).
    if (m_PanelList.find(this) < 0 && m_TabPanelList.find(this) < 0 && !removed)
        return 0;
    if (m_TabPanelList.find(this) >= 0 || GetHandle()) {
        if (removed) {
            // The sheet returns to its old index with its old uid; the index is capped at the
            // list's size in case the list has become shorter.
            entries_.insert(entries_.begin() + std::min<size_t>(size_t(index), entries_.size()), Entry{sheet, uid});
            sheet->listedIn_ = this;
            sheet->filedIn_ = this;
        }
        // The cursor is capped at the last sheet; with an empty list this gives -1.
        cursor_ = std::min(cursor, GetPanelSheetCount() - 1);
    }
    return 0;
}

// RemoveKUISheet may have ended this panel, so only the result, the sheet pointer and free
// functions are used after it. Returns 1 when the sheet left the list, otherwise 0, and then the
// sheet is kept.
int32_t KUITabPanel::DeleteKUISheet(KUISheet* sheet) {
    int32_t r = RemoveKUISheet(sheet);
    if (r == 1 && sheet) {
        try {
            // A sheet whose window went with the panel is gone with it.
            if (KUISheetIsLive(sheet))
                delete sheet;
        } catch (...) {
            kui::DebugLine("EXCEPTION THROWN!\n");
        }
    }
    return r;
}

// The sheet is added to the target before it is removed here, since the removal may destroy this
// panel. Its uid is read first and written into the target's entry, so that a lookup by uid still
// finds the sheet after the move. A target that is this panel or has no window is refused with
// nothing changed.
int32_t KUITabPanel::MoveKUISheet(KUITabPanel* target, KUISheet* sheet) {
    int32_t index = GetSheetIndex(sheet);
    if (index < 0 || !target || target == this || !target->GetHandle())
        return 0;
    long uid = GetSheetUID(index);
    // A rolled-up target is opened first: OnSize does nothing while it is rolled up, and
    // CalcTabPanelSize would only note the new size.
    if (target->IsPanelMinimized())
        target->OnScMaximize();
    target->AddKUISheet(sheet->GetTabButtonHandle(), sheet);
    target->SelectSheet(sheet);
    target->_ResizeTabCtrls();
    target->SetSheetUID(target->GetSheetIndex(sheet), uid);
    RemoveKUISheet(sheet);  // may end this panel
    // Only the target is used from here on, as this panel may no longer exist.
    if (plat::WindowId t = target->GetHandle())
        plat::activate(t);
    return 1;
}

KUITabPanel* KUITabPanel::CloneKUITabPanel() {
    plat::WindowId w = GetHandle();
    if (!w)
        return nullptr;
    // The call is virtual, so a derived panel gets a copy of its own class. If the override
    // already made a window, the Create below is skipped.
    KUITabPanel* clone = CloneObject();
    if (!clone)
        return nullptr;
    // The copy is made from the same template (hidden, no sheets) and takes
    // this window's caption and rectangle.
    if (!clone->GetHandle() && !clone->Create(tmpl_, nullptr, plat::owner(w), module_)) {
        delete clone;
        return nullptr;
    }
    plat::WindowId cw = clone->GetHandle();
    plat::show(cw, plat::SW_HIDE);
    plat::setText(cw, plat::text(w));
    plat::Rect wr = plat::windowRect(w);
    plat::setPos(cw, 0, wr, plat::SWP_NOACTIVATE | plat::SWP_NOZORDER);
    // The help and options buttons are copied only where this panel has one and the new window
    // lacks it, so a template that already brings them does not end up with two.
    for (uint32_t id : {uint32_t(kKUIHelpButtonId), uint32_t(kKUIOptionsButtonId)})
        if (plat::WindowId b = plat::child(w, id); b && !plat::child(cw, id))
            if (plat::WindowId nb = CloneControl(module_, b, cw, id, 0, nullptr))
                plat::show(nb, plat::SW_SHOWNA);
    clone->_AddHandleToList(clone);
    return clone;
}

KUITabPanel* KUITabPanel::CloneObject() const { return new KUITabPanel(); }

// ---- selection ----

KUISheet* KUITabPanel::SelectSheet(KUISheet* sheet) {
    KUISheet* before = ASheetManager::SelectSheet(sheet);
    if (before && GetHandle()) {
        plat::Rect wr = plat::windowRect(GetHandle());
        OnSize(0, Width(wr), Height(wr));
        plat::setFocus(GetHandle());
        ForceOptionRedraw();
    }
    return before;
}

// The overloads differ only by argument type: a long selects by uid and an int32_t by index.
// Passing a value of the wrong integer type compiles and may select another sheet.
KUISheet* KUITabPanel::SelectSheet(long uid) {
    KUISheet* before = ASheetManager::SelectSheet(uid);
    if (before)
        _ResizeTabCtrls();
    ForceOptionRedraw();
    return before;
}

KUISheet* KUITabPanel::SelectSheet(int32_t index) {
    KUISheet* before = ASheetManager::SelectSheet(index);
    if (before)
        _ResizeTabCtrls();
    return before;
}

KUISheet* KUITabPanel::FindOptionsSheet() const {
    KUISheet* found = nullptr;
    // Sheets already visited are remembered, so a chain of current sheets that leads back to
    // itself ends the walk instead of looping forever.
    std::set<const KUISheet*> seen;
    // The walk goes from the outer sheet inward and a later match replaces an earlier one. If the
    // outer and a nested sheet both have options, the nested one is returned.
    for (KUISheet* s = GetCurrentSheet(); s && seen.insert(s).second; s = s->GetCurrentSheet())
        if (s->HasOptions() && s->GetHandle())
            found = s;
    return found;
}

// Draws the button at once through its window DC, with a draw item filled in by hand, instead of
// waiting for a paint event. The button is shown unpressed, and enabled or grey to suit the sheet
// that is now current.
void KUITabPanel::ForceOptionRedraw() {
    plat::WindowId b = GetHandle() ? plat::child(GetHandle(), kKUIOptionsButtonId) : 0;
    if (!b)
        return;
    if (auto dc = plat::DC::window(b)) {
        plat::DrawItemStruct item;
        item.ctlType = plat::ODT_BUTTON;
        item.ctlId = kKUIOptionsButtonId;
        item.itemAction = plat::ODA_DRAWENTIRE;
        item.item = b;
        item.dc = dc.get();
        item.rect = plat::clientRect(b);
        _DrawOptions(&item, false);
    }
}

// ---- layout ----

void KUITabPanel::_GetTabSheetRect(plat::Rect* r) const {
    if (!r)
        return;
    // With a client area of 300 by 200, a tab row of 20 and cursor 2, the area runs from 2,29 to
    // 299,199: the top is 2 + 20 + 1 plus 3 for each of the two sheets before the current one. A
    // cursor of -1 counts as 0.
    plat::Rect c = plat::clientRect(GetHandle());
    *r = {c.left + 2, c.top + 2 + tabHeight_ + 1 + 3 * std::max(cursor_, 0), c.right - 2 + 1, c.bottom - 2 + 1};
}

// Derives the panel's size and its smallest tracking size from the sheets' present client sizes
// and tab sizes. One sizeable sheet is enough to make the panel sizeable. All sheets count for the
// content size, but only the fixed ones for the minimum, as sizeable sheets can shrink.
void KUITabPanel::CalcTabPanelSize() {
    plat::WindowId w = GetHandle();
    if (!w)
        return;
    bool sizeable = false, anyFixed = false;
    int32_t tabW = 0, wAll = 0, hAll = 0, wFix = 0, hFix = 0;
    for (const Entry& e : entries_) {
        KUISheet* s = e.sheet;
        if (!s)
            continue;
        sizeable = sizeable || s->IsKUISheetSizeable();
        plat::Size ts;
        s->GetTabButtonSize(&ts);
        tabW = std::max(tabW, ts.cx);
        tabHeight_ = std::max(tabHeight_, ts.cy);
        plat::Rect c = s->GetHandle() ? plat::clientRect(s->GetHandle()) : plat::Rect{};
        wAll = std::max(wAll, Width(c));
        hAll = std::max(hAll, Height(c));
        if (!s->IsKUISheetSizeable()) {
            anyFixed = true;
            wFix = std::max(wFix, Width(c));
            hFix = std::max(hFix, Height(c));
        }
    }
    if (!anyFixed)
        wFix = hFix = tabW;
    int32_t n = GetPanelSheetCount();
    // The panel must be wide enough for the widest tab at full width plus a minimal width for each
    // sheet: 3 tabs, a minimum of 6 and a widest tab of 80 give 98.
    int32_t tw = MinTabWidth() * n + tabW;
    // Room is kept for a stripe per sheet, so the height does not depend on which one is current:
    // sheets 150 high, 3 of them and a tab row of 20 give 150 + 9 + 20 + 1 = 180.
    plat::Rect content{0, 0, std::max(tw, wAll), hAll + 3 * n + tabHeight_ + 1};
    plat::Rect minimum{0, 0, std::max(tw, wFix), hFix + 3 * n + tabHeight_ + 1};
    uint32_t st = plat::style(w);
    uint32_t ex = uint32_t(plat::windowLong(w, plat::GWL_EXSTYLE));
    bool wasSizeable = IsSizeable() != 0;
    if (sizeable != wasSizeable)
        SetSizeable(sizeable ? 1 : 0);
    // The style is read again because SetSizeable may have changed the frame, and the frame
    // decides how much adjustRect adds.
    st = plat::style(w);
    for (plat::Rect* r : {&content, &minimum}) {
        *r = {r->left - 3, r->top - 3, r->right + 3, r->bottom + 3};
        // While rolled up, the frame is computed for the style the open panel will have: without
        // the rolled-up bits, and with the thick frame if a sheet is sizeable.
        plat::adjustRect(*r, IsPanelMinimized() ? ((st | plat::WS_THICKFRAME * uint32_t(sizeable)) & ~kKUIRolledUpStyle) : st,
                         false, ex);
    }
    // A rolled-up window keeps its size; the new one is put into restore_, where right and bottom
    // here receive a width and a height, not coordinates.
    if (IsPanelMinimized()) {
        restore_.right = Width(content);
        restore_.bottom = Height(content);
    } else {
        plat::Size size{Width(content), Height(content)};
        Size(&size);
        if (sizeable != wasSizeable)
            AdjustAllDockingWedges();
    }
    // Handed to the window system by the GetMinMaxInfo case in _Dispatch.
    minTrack_ = {Width(minimum), Height(minimum)};
}

// Places every tab button and moves the sheet windows to origin_, without changing the sheets'
// sizes; OnSize does that. It needs a window, at least one sheet and a current sheet, and picks
// the first one if none is current. The result is 0 on all paths and carries no information.
int32_t KUITabPanel::_ResizeTabCtrls() {
    plat::WindowId w = GetHandle();
    if (!w || entries_.empty())
        return 0;
    plat::Rect sr;
    _GetTabSheetRect(&sr);
    plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
    origin_ = {sr.left + 1, sr.top + 1};
    // The base version is called by name because this class's SelectSheet would call back into
    // _ResizeTabCtrls.
    if (!GetCurrentSheet())
        ASheetManager::SelectSheet(int32_t(0));
    KUISheet* current = GetCurrentSheet();
    if (!current)
        return 0;
    // Computed again because the selection above may have changed cursor_, which shifts the area's
    // top.
    _GetTabSheetRect(&sr);
    origin_ = {sr.left + 1, sr.top + 1};
    int32_t n = GetPanelSheetCount(), c = cursor_;
    plat::Size cs;
    current->GetTabButtonSize(&cs);
    // The current tab keeps its full width and the others share what is left, less 33 pixels for
    // the help and options buttons. From 2 to 299 with a current tab of 64 leaves 200, so with
    // three tabs the other two may take 100 each.
    int32_t share = sr.right - cs.cx - sr.left - 33;
    if (n > 1)
        share /= n - 1;
    // Two windows may move per sheet, its button and its own window.
    plat::DeferId batch = plat::beginDeferPos(n * 2);
    int32_t edge = sr.left;
    for (int32_t i = 0; i < n; ++i) {
        KUISheet* s = entries_[size_t(i)].sheet;
        plat::Size ts;
        s->GetTabButtonSize(&ts);
        // The side is 3 for a tab at its natural width. A tab that was cut to the share or widened
        // to the minimum gets 2 before the current tab and 1 after it. The share is tested first,
        // so in a very narrow panel a tab can end up below the minimum width.
        int32_t width = ts.cx, side = 3;
        if (i != c) {
            if (width > share) {
                width = share;
                side = i < c ? 2 : 1;
            } else if (width < MinTabWidth()) {
                width = MinTabWidth();
                side = i < c ? 2 : 1;
            }
        }
        s->SetTabButtonSide(side);
        // Each tab after the first starts one pixel to the left of its neighbour's end, so that
        // the two borders fall on one line.
        int32_t left = i == 0 ? edge : edge - 1, right = edge + width;
        edge = right;
        int32_t top, bottom;
        if (i < c) {
            // With an area top of 29, a row of 20 and cursor 2, tab 0 spans 3 to 24, tab 1 spans 6
            // to 27, the current tab 9 to 30 and later tabs 9 to 29. The extra pixel lets a tab
            // overlap the line below it.
            top = sr.top + 3 * (i - c) - tabHeight_;
            bottom = sr.top + 3 * (i - c) + 1;
        } else if (i == c) {
            top = sr.top - tabHeight_;
            bottom = sr.top + 1;
        } else {
            bottom = sr.top;
            top = bottom - tabHeight_;
        }
        if (plat::WindowId b = s->GetTabButtonHandle())
            if (!plat::deferPos(batch, b, 0, {left, top, right, bottom}, plat::SWP_NOACTIVATE | plat::SWP_NOZORDER))
                return 0;
        if (plat::WindowId sw = s->GetHandle()) {
            plat::Rect at = plat::windowRect(sw);
            plat::Rect to{origin_.x, origin_.y, origin_.x + Width(at), origin_.y + Height(at)};
            if (!plat::deferPos(batch, sw, 0, to, plat::SWP_NOACTIVATE | plat::SWP_NOZORDER | plat::SWP_NOSIZE))
                return 0;
        }
    }
    plat::endDeferPos(batch);
    // A tab's look follows the current sheet, and a tab that only moves
    // keeps its old pixels: every tab paints again.
    for (const Entry& en : entries_)
        if (plat::WindowId b = en.sheet ? en.sheet->GetTabButtonHandle() : 0)
            plat::invalidate(b, static_cast<const plat::Rect*>(nullptr), true);
    return 0;
}

// ---- events ----

intptr_t KUITabPanel::OnSize(uint32_t type, int32_t cx, int32_t cy) {
    (void)cx, (void)cy;
    if (type == plat::SIZE_MINIMIZED || IsPanelMinimized())
        return 1;
    _ResizeTabCtrls();
    KUIPanel::OnSize();
    plat::Rect sr;
    _GetTabSheetRect(&sr);
    int32_t n = GetPanelSheetCount();
    for (int32_t i = 0; i < n; ++i) {
        KUISheet* s = entries_[size_t(i)].sheet;
        if (s && s->IsKUISheetSizeable() && s->GetHandle()) {
            // Each sheet loses 3 pixels of height for every sheet listed after it: with three
            // sheets and an area 170 high, the last gets 167, the middle one 164 and the first
            // 161.
            plat::Size size{Width(sr) - 2 - 1, Height(sr) - 2 - 1 - 3 * (n - 1 - i)};
            s->Size(&size);
        }
    }
    // For an area ending at 299 the help button takes 266 to 283 and the options button 283 to
    // 298. Together they fill the 33 pixels that _ResizeTabCtrls leaves free; change these numbers
    // together.
    if (plat::WindowId h = plat::child(GetHandle(), kKUIHelpButtonId))
        plat::setPos(h, 0, {sr.right - 33, 1, sr.right - 33 + 17, 18}, plat::SWP_NOACTIVATE | plat::SWP_NOZORDER);
    if (plat::WindowId o = plat::child(GetHandle(), kKUIOptionsButtonId))
        plat::setPos(o, 0, {sr.right - 16, 1, sr.right - 16 + 15, 19}, plat::SWP_NOACTIVATE | plat::SWP_NOZORDER);
    return 1;
}

void KUITabPanel::_DrawTabFolder(plat::DC& dc, const plat::Rect& client) {
    plat::Color dark = plat::sysColor(plat::COLOR_3DDKSHADOW);
    dc.frameRect({0, 0, client.right - 2, 20}, plat::Brush::solid(dark));
    plat::Brush stripe = plat::Brush::solid(KUIDarkenedFace());
    for (int32_t i = 0; i < cursor_; ++i) {
        // The stripes are 4 high but 3 apart, at 19 to 23, 22 to 26 and so on, so neighbours share
        // one dark line. With the first sheet current, or none, the loop draws nothing.
        plat::Rect r{0, 19 + 3 * i, client.right - 2, 23 + 3 * i};
        dc.fillRect(r, stripe);
        dc.frameRect(r, plat::Brush::solid(dark));
    }
}

// Paints only the background and the folder edges; the tabs and the two extra buttons draw
// themselves through OnDrawItem.
intptr_t KUITabPanel::OnPaint() {
    plat::Rect pr;
    bool erase = false;
    auto dc = plat::DC::paint(GetHandle(), pr, erase);
    if (!dc)
        return 0;
    plat::Rect client = plat::clientRect(GetHandle());
    (void)erase;
    // The panel's face around its tabs and sheets.
    dc->fillRect(client, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    if (!IsPanelMinimized())
        _DrawTabFolder(*dc, client);
    return 0;
}

int32_t KUITabPanel::_DrawTab(const plat::DrawItemStruct* item) {
    if (!item || item->ctlType != plat::ODT_BUTTON || !item->dc)
        return 0;
    KUISheet* sheet = SheetOfButton(item->item);
    // A button whose sheet is not in this panel's list is left undrawn.
    if (!sheet || GetSheetIndex(sheet) < 0)
        return 0;
    int32_t selected = GetCurrentSheet() == sheet ? 1 : 0;
    // The border pixel is spared at the left, top and right but not at the bottom, so the face of
    // the current tab runs on into the panel's face, which has the same colour.
    plat::Rect inner{item->rect.left + 1, item->rect.top + 1, item->rect.right - 1, item->rect.bottom};
    plat::Color face = selected ? plat::sysColor(plat::COLOR_BTNFACE) : KUIDarkenedFace();
    item->dc->fillRect(inner, plat::Brush::solid(face));
    return sheet->DrawTab(item, selected);
}

int32_t KUITabPanel::_DrawHelp(const plat::DrawItemStruct* item) {
    if (!item || !item->dc || !module_)
        return 1;
    // The button's text is the name of its bitmap resource. Without that bitmap nothing is drawn,
    // though the event still counts as handled.
    plat::Bitmap bmp = module_->bitmap(plat::ResId(plat::text(item->item)));
    if (bmp.empty())
        return 1;
    plat::Bitmap shown = CreateTransparentBitmap(&bmp, plat::sysColor(plat::COLOR_BTNFACE), plat::rgb(0, 255, 0), 1);
    auto src = plat::DC::memory(item->dc);
    src->select(shown);
    item->dc->bitBlt({0, 0, shown.width(), shown.height()}, src.get(), {0, 0}, plat::SRCCOPY);
    return 1;
}

int32_t KUITabPanel::_DrawOptions(const plat::DrawItemStruct* item, bool pressed) {
    if (!item || !item->dc)
        return 1;
    plat::DC& dc = *item->dc;
    plat::Rect c = item->rect;
    dc.fillRect(c, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    // The button works only when some current sheet offers options and the panel is open;
    // OnCommand applies the same two conditions. A disabled button is drawn neither shifted nor
    // sunken when pressed.
    bool enabled = FindOptionsSheet() && !IsPanelMinimized();
    // The options mark: a small menu arrow, grey when disabled.
    plat::Color ink = enabled ? plat::sysColor(plat::COLOR_BTNTEXT) : plat::sysColor(plat::COLOR_GRAYTEXT);
    int32_t ox = pressed && enabled ? 3 : 2, oy = pressed && enabled ? 1 : 0;
    // Each row is two pixels narrower than the one above: 7, 5, 3 and 1 pixels wide, which makes
    // an arrow pointing down.
    for (int32_t row = 0; row < 4; ++row)
        dc.fillRect({ox + 3 + row, oy + 7 + row, ox + 10 - row, oy + 8 + row}, plat::Brush::solid(ink));
    plat::Rect edge{c.left + 1, c.top, c.right, c.bottom};
    plat::Color hi = plat::sysColor(plat::COLOR_BTNHIGHLIGHT), sh = plat::sysColor(plat::COLOR_BTNSHADOW);
    if (pressed && enabled)
        std::swap(hi, sh);
    dc.fillRect({edge.left, edge.top, edge.right, edge.top + 1}, plat::Brush::solid(hi));
    dc.fillRect({edge.left, edge.top, edge.left + 1, edge.bottom}, plat::Brush::solid(hi));
    dc.fillRect({edge.left, edge.bottom - 1, edge.right, edge.bottom}, plat::Brush::solid(sh));
    dc.fillRect({edge.right - 1, edge.top, edge.right, edge.bottom}, plat::Brush::solid(sh));
    dc.fillRect({c.left, c.top, c.left + 1, c.bottom}, plat::Brush::solid(plat::sysColor(plat::COLOR_3DDKSHADOW)));
    return 1;
}

// Any id other than the help and options buttons is treated as a tab, and _DrawTab then rejects
// buttons that have no sheet here.
intptr_t KUITabPanel::OnDrawItem(uint32_t id, const plat::DrawItemStruct* item) {
    if (id == kKUIHelpButtonId)
        return _DrawHelp(item);
    if (id == kKUIOptionsButtonId)
        return _DrawOptions(item, item && (item->itemState & plat::ODS_SELECTED));
    return _DrawTab(item);
}

intptr_t KUITabPanel::OnInitDialog(void* data) {
    // Measured by the first panel that gets a DC; if none is available the value stays 0 and the
    // next panel tries again.
    if (MinTabWidth() == 0)
        if (auto dc = plat::DC::window(GetHandle())) {
            dc->setFont(plat::stockFont(plat::DEFAULT_GUI_FONT));
            MinTabWidth() = std::max(1, int32_t(dc->textExtent("a").cx));
        }
    // Each placeholder control names a sheet template in its text. It has to be destroyed before
    // the next round, since the search by id would otherwise find the same control forever; its
    // text is therefore read first.
    while (plat::WindowId ph = plat::child(GetHandle(), kKUIPlaceholderId)) {
        std::string text = plat::text(ph);
        plat::destroy(ph);
        plat::WndProc proc = KUIFindSheetProc(plat::ResId(text));
        if (text.empty() || text[0] == '0')
            continue;
        char* end = nullptr;
        unsigned long n = std::strtoul(text.c_str(), &end, 10);
        // Only a text that is a number from 1 to 65535 throughout counts as a numeric id: "120"
        // does, while "12a" and "70000" are taken as template names.
        bool number = end && *end == 0 && n > 0 && n <= 0xFFFF;
        LoadKUISheet(number ? plat::ResId(uint32_t(n)) : plat::ResId(text), data, std::move(proc), false);
    }
    _ResizeTabCtrls();
    return 1;
}

// A result of 0 ends the command here, anything else lets _Dispatch pass it on to the default
// handling.
intptr_t KUITabPanel::OnCommand(uint32_t notification, uint32_t id, plat::WindowId control) {
    (void)notification, (void)control;
    if (id == kKUIHelpButtonId) {
        if (KUISheet* s = GetCurrentSheet())
            s->SendToSheetProc(kKUIMsgHelp, 0);
        return 1;
    }
    if (id == kKUIOptionsButtonId) {
        KUISheet* s = FindOptionsSheet();
        if (!s || IsPanelMinimized())
            return 0;
        plat::Rect r = plat::windowRect(plat::child(GetHandle(), kKUIOptionsButtonId));
        // The sheet gets the address of a local rectangle, valid only during this call, so its
        // procedure must copy what it wants to keep.
        s->SendToSheetProc(kKUIMsgOptions, reinterpret_cast<uintptr_t>(&r));
        return 0;
    }
    return 1;
}

// Exceptions from the handlers stop here and count as 0, so that none escapes into the code that
// delivers window events.
intptr_t KUITabPanel::_Dispatch(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::Size:
            // OnSize runs the floating panel's sizing (the wedges) itself.
            OnSize(e.code ? e.code : uint32_t(e.wparam), plat::xOf(e.lparam), plat::yOf(e.lparam));
            return DefaultDispatch(e);
        case plat::Ev::Paint:
            return OnPaint();
        case plat::Ev::SysColorChange:
            for (const Entry& en : entries_)
                if (en.sheet)
                    en.sheet->LoadTabImage();
            return DefaultDispatch(e);
        case plat::Ev::GetMinMaxInfo:
            // Until CalcTabPanelSize has run, minTrack_ is zero and the system's own limit stays
            // in force.
            if (auto* mm = reinterpret_cast<plat::MinMaxInfo*>(e.lparam); mm && minTrack_.cx > 0)
                mm->minTrackSize = {minTrack_.cx, minTrack_.cy};
            return 0;
        case plat::Ev::DrawItem:
            return OnDrawItem(e.code ? e.code : uint32_t(e.wparam), reinterpret_cast<const plat::DrawItemStruct*>(e.lparam));
        case plat::Ev::KeyDown:
        case plat::Ev::Char:
            return 0;
        case plat::Ev::InitDialog:
            OnInitDialog(reinterpret_cast<void*>(e.lparam));
            return DefaultDispatch(e);
        case plat::Ev::Command: {
            uint32_t id = e.code ? e.code : plat::loWord(e.wparam);
            intptr_t r = OnCommand(plat::hiWord(e.wparam), id, plat::WindowId(e.lparam));
            return r ? DefaultDispatch(e) : 0;
        }
        default:
            return KUIPanel::_Dispatch(e);
        }
    } catch (...) {
        kui::DebugLine("EXCEPTION THROWN!\n");
        return 0;
    }
}

// ---- the tab buttons ----

intptr_t KUITabPanel::TabButtonProc(plat::Event& e) {
    KUISheet* sheet = SheetOfButton(e.window);
    // Fetched before the switch, because NcDestroy removes the property and the former procedure
    // must still see that event.
    plat::WndProc old = sheet ? sheet->GetTabButtonProc() : plat::WndProc();
    auto pass = [&]() -> intptr_t { return old ? old(e) : plat::defaultProc(e); };
    if (!sheet)
        return pass();
    try {
        KUITabPanel* panel = sheet->GetKUITabPanel();
        plat::Point at{plat::xOf(e.lparam), plat::yOf(e.lparam)};
        switch (e.kind) {
        case plat::Ev::SysColorChange:
            sheet->LoadTabImage();
            break;
        case plat::Ev::NcDestroy:
            plat::removeProp(e.window, kTabProp);
            if (Press().button == e.window)
                Press() = {};
            break;
        case plat::Ev::ButtonDown:
            if (e.code != plat::VK_LBUTTON || !panel)
                break;
            // With tab selection switched off the press is swallowed, so neither a selection nor a
            // drag can begin.
            if (!panel->GetTabSelectFlag())
                return 0;
            // The press that opens a rolled-up panel also selects the tab. It is not recorded in
            // Press, so the release and later moves do nothing more.
            if (panel->IsPanelMinimized()) {
                panel->OnScMaximize();
                if (panel->GetCurrentSheet() != sheet)
                    panel->SelectSheet(sheet);
                return 0;
            }
            // Small movements within this box still count as a click: a press at 10,8 gives 7 to
            // 13 by 5 to 11, and a drag may begin once the pointer is at x 13 or at x 6.
            Press() = {e.window, {at.x - 3, at.y - 3, at.x + 3, at.y + 3}};
            break;
        case plat::Ev::MouseMove:
            if (panel && (e.wparam & plat::MK_LBUTTON) && panel->GetTabDragFlag() == 1 && Press().button == e.window &&
                !Inside(Press().box, at) && Inside(plat::clientRect(e.window), at)) {
                // The press is cleared and the capture released before DragTab, so that moves
                // arriving during the drag cannot start a second one.
                Press() = {};
                plat::releaseCapture();
                sheet->DragTab(&at);
                return 0;
            }
            break;
        case plat::Ev::ButtonUp:
            if (e.code == plat::VK_LBUTTON && Press().button == e.window) {
                Press() = {};
                // A tab is selected when the click on it is released over it.
                if (panel && Inside(plat::clientRect(e.window), at) && panel->GetCurrentSheet() != sheet) {
                    // The button sees the release first. Its procedure may delete the sheet or
                    // move it to another panel, so both are checked before selecting. Returning
                    // the result here avoids a second call at the end.
                    intptr_t r = pass();
                    if (KUISheetIsLive(sheet) && sheet->GetKUITabPanel() == panel)
                        panel->SelectSheet(sheet);
                    return r;
                }
            }
            break;
        default:
            break;
        }
    } catch (...) {
        kui::DebugLine("EXCEPTION THROWN!\n");
        Press() = {};
    }
    return pass();
}

}  // namespace iw
