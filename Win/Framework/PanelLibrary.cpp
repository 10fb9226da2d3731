#include "Win/Framework/PanelLibrary.h"

#include "Win/Framework/MonitorPlacement.h"

#include <algorithm>

#include "Win/Framework/DialogAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace panellib_detail {
CToolBar::Sender gSender = nullptr;

// The procedure of every panel window: the object's dispatch; the object
// goes with its window.
intptr_t PanelWindowProc(plat::Event& e) {
    AWindow* w = AWindow::FromWindow(e.window);
    if (!w)
        return e.kind == plat::Ev::InitDialog ? 1 : 0;
    if (e.kind == plat::Ev::NcDestroy) {
        plat::removeProp(e.window, kKUIWindowProp);
        w->OnDestroy();
        delete w;
        return 0;
    }
    return w->_Dispatch(e);
}

}  // namespace panellib_detail

intptr_t CToolBar::SendCtrlMessage(int32_t controlId, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return panellib_detail::gSender ? panellib_detail::gSender(controlId, message, wparam, lparam) : 0;
}

void CToolBar::SetSender(Sender sender) { panellib_detail::gSender = sender; }

// ---- arrays ----

void* DynArrayPtr::get(int32_t index) const {
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

void DynArrayPtr::add(void* item) { items_.push_back(item); }

void DynArrayPtr::remove(int32_t index) {
    if (index >= 0 && index < count())
        items_.erase(items_.begin() + index);
}

// ---- windows ----

AWindow::~AWindow() {
    if (window_ && plat::isWindow(window_)) {
        plat::removeProp(window_, kKUIWindowProp);
        plat::WindowId w = window_;
        window_ = 0;
        plat::destroy(w);
    }
}

void AWindow::Attach(plat::WindowId window) {
    window_ = window;
    if (window)
        plat::setProp(window, kKUIWindowProp, reinterpret_cast<intptr_t>(this));
}

AWindow* AWindow::FromWindow(plat::WindowId window) {
    return reinterpret_cast<AWindow*>(plat::prop(window, kKUIWindowProp));
}

void AWindow::Show(bool show) { plat::show(window_, show ? plat::SW_SHOWNA : plat::SW_HIDE); }

bool AWindow::IsVisible() const { return plat::isVisible(window_); }

bool AWindow::IsSizeable() const { return (plat::style(window_) & plat::WS_THICKFRAME) != 0; }

void AWindow::Enable(bool flag) { plat::enable(window_, flag); }

void AWindow::Move(int32_t x, int32_t y) {
    plat::Rect r = plat::windowRect(window_);
    plat::setPos(window_, 0, {x, y, x + r.width(), y + r.height()},
                 plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOSIZE);
}

void AWindow::SizeAndPosition(const plat::Rect& screen) {
    plat::setPos(window_, 0, screen, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

intptr_t AWindow::DefaultDispatch(plat::Event& e) {
    if (e.kind == plat::Ev::InitDialog)
        return 1;
    return 0;  // a dialog's own handling does the rest
}

// ---- floating panels ----

KUIPanel::~KUIPanel() {
    Undock();
    for (KUIPanel* p : docked_)
        p->dockedTo_ = nullptr;
}

void KUIPanel::Undock() {
    if (dockedTo_) {
        auto& list = dockedTo_->docked_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        dockedTo_ = nullptr;
    }
}

void KUIPanel::DockKUIPanel(KUIPanel* other) {
    if (!other || other == this || !other->dockable_)
        return;
    other->Undock();
    docked_.push_back(other);
    other->dockedTo_ = this;
    plat::Rect mine = plat::windowRect(GetHandle()), theirs = plat::windowRect(other->GetHandle());
    plat::setPos(other->GetHandle(), 0, {mine.left, mine.bottom, mine.left + theirs.width(), mine.bottom + theirs.height()},
                 plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

std::vector<KUIPanel*> KUIPanel::GetWedgeDockList() const {
    std::vector<KUIPanel*> out;
    if (dockedTo_)
        out.push_back(dockedTo_);
    out.insert(out.end(), docked_.begin(), docked_.end());
    return out;
}

std::vector<KUIPanel*> KUIPanel::GetDockingGroupList() {
    KUIPanel* root = this;
    while (root->dockedTo_)
        root = root->dockedTo_;
    std::vector<KUIPanel*> out{root};
    for (size_t i = 0; i < out.size(); ++i)
        for (KUIPanel* p : out[i]->docked_)
            out.push_back(p);
    return out;
}

plat::Rect KUIPanel::CalcDockedRect() {
    plat::Rect all = plat::windowRect(GetHandle());
    for (KUIPanel* p : GetDockingGroupList()) {
        plat::Rect r = plat::windowRect(p->GetHandle());
        all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
               std::max(all.bottom, r.bottom)};
    }
    return all;
}

plat::Rect KUIPanel::GetRestoreRect() {
    plat::Rect now = plat::windowRect(GetHandle());
    if (unrolled_.width() <= 0)
        return now;
    return {now.left, now.top, now.left + unrolled_.width(), now.top + unrolled_.height()};
}

plat::Rect KUIPanel::GetMinimizeRect() {
    plat::Rect now = plat::windowRect(GetHandle());
    return {now.left, now.top, now.right, now.top + kKUICaptionHeight};
}

void KUIPanel::_AdjustPanelOnScreen() {
    plat::Rect r = plat::windowRect(GetHandle());
    // The monitor the panel lies on most, so that a panel on a second
    // screen stays there and one left on a removed screen comes back.
    const plat::Rect screen = GetWindowMonitorRect(GetHandle(), false);
    int32_t dx = 0, dy = 0;
    if (r.right > screen.right)
        dx = screen.right - r.right;
    if (r.left + dx < screen.left)
        dx = screen.left - r.left;
    if (r.bottom > screen.bottom)
        dy = screen.bottom - r.bottom;
    if (r.top + dy < screen.top)
        dy = screen.top - r.top;
    if (dx || dy)
        Move(r.left + dx, r.top + dy);
}

intptr_t KUIPanel::OnSysCommand(uint32_t command, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = GetHandle();
    switch (command & 0xFFF0) {
    case plat::SC_MINIMIZE:
        if (!minimized_) {
            unrolled_ = plat::windowRect(w);
            plat::Rect to = GetMinimizeRect();
            minimized_ = true;
            plat::setWindowLong(w, plat::GWL_STYLE, intptr_t(plat::style(w) | kKUIRolledUpStyle));
            plat::setPos(w, 0, to, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        }
        return 1;
    case plat::SC_MAXIMIZE:
    case plat::SC_RESTORE:
        if (minimized_) {
            plat::Rect to = GetRestoreRect();
            maximizing_ = true;
            minimized_ = false;
            plat::setWindowLong(w, plat::GWL_STYLE, intptr_t(plat::style(w) & ~kKUIRolledUpStyle));
            plat::setPos(w, 0, to, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
            maximizing_ = false;
        }
        return 1;
    case plat::SC_CLOSE:
        plat::destroy(w);
        return 1;
    default:
        return 0;
    }
}

intptr_t KUIPanel::_Dispatch(plat::Event& e) {
    if (e.kind == plat::Ev::SysCommand)
        return OnSysCommand(e.code ? e.code : uint32_t(e.wparam), e.lparam);
    if (e.kind == plat::Ev::Close) {
        plat::destroy(GetHandle());
        return 1;
    }
    return AWindow::_Dispatch(e);
}

// ---- sheets ----

KUISheet* ASheetManager::GetSheet(int32_t index) const {
    return index >= 0 && index < GetPanelSheetCount() ? sheets_[size_t(index)].get() : nullptr;
}

void ASheetManager::SelectSheet(KUISheet* sheet) {
    for (size_t i = 0; i < sheets_.size(); ++i) {
        bool on = sheets_[i].get() == sheet;
        if (on)
            current_ = int32_t(i);
        if (sheets_[i]->GetHandle())
            plat::show(sheets_[i]->GetHandle(), on ? plat::SW_SHOWNA : plat::SW_HIDE);
    }
}

bool KUITabPanel::Create(int32_t templateId, DialogAide* aide, plat::WindowId owner) {
    (void)aide;
    templateId_ = templateId;
    const plat::Module* lang = GetLanguageModule();
    const plat::DlgTemplate* tmpl = lang ? lang->dialog(plat::ResId(uint32_t(templateId))) : nullptr;
    plat::WindowId w = 0;
    if (tmpl) {
        plat::DlgTemplate t = *tmpl;
        t.style &= ~plat::WS_VISIBLE;
        w = plat::createDialog(t, owner, panellib_detail::PanelWindowProc, 0);
    }
    if (!w)
        return false;
    Attach(w);
    return true;
}

plat::WindowId KUITabPanel::MakePage(int32_t templateId, std::string* tabText) {
    const plat::Module* lang = GetLanguageModule();
    const plat::DlgTemplate* tmpl = lang && templateId > 0 ? lang->dialog(plat::ResId(uint32_t(templateId))) : nullptr;
    if (!tmpl || !GetHandle())
        return 0;
    plat::DlgTemplate t = *tmpl;
    t.style = (t.style & ~(plat::WS_POPUP | plat::WS_CAPTION | plat::WS_VISIBLE)) | plat::WS_CHILD;
    *tabText = t.title;
    return plat::createDialog(
        t, GetHandle(), [](plat::Event& e) -> intptr_t { return e.kind == plat::Ev::InitDialog ? 1 : 0; }, 0);
}

KUISheet* KUITabPanel::LoadKUISheet(int32_t templateId, DialogAide* aide, plat::WindowId owner, bool flag) {
    (void)owner, (void)flag;
    if (!GetHandle())
        return nullptr;
    std::string tab;
    plat::WindowId page = MakePage(templateId, &tab);
    arriving_ = std::make_unique<KUISheet>(this, aide, page, tab);
    arriving_->templateId_ = templateId;
    KUISheet* sheet = arriving_.get();
    AddKUISheet(GetHandle(), sheet);
    return sheet;
}

void KUITabPanel::AddKUISheet(plat::WindowId window, KUISheet* sheet) {
    (void)window;
    if (arriving_ && arriving_.get() == sheet) {
        sheet->panel_ = this;
        if (sheet->window_ && plat::parent(sheet->window_) != GetHandle()) {
            // A page lives inside its panel: a moved sheet gets a new page.
            if (plat::isWindow(sheet->window_))
                plat::destroy(sheet->window_);
            sheet->window_ = MakePage(sheet->templateId_, &sheet->tabText_);
        }
        sheets_.push_back(std::move(arriving_));
        if (current_ < 0)
            current_ = 0;
    }
}

std::unique_ptr<KUISheet> KUITabPanel::RemoveKUISheet(KUISheet* sheet) {
    for (size_t i = 0; i < sheets_.size(); ++i) {
        if (sheets_[i].get() != sheet)
            continue;
        std::unique_ptr<KUISheet> out = std::move(sheets_[i]);
        sheets_.erase(sheets_.begin() + int32_t(i));
        if (current_ >= GetPanelSheetCount())
            current_ = GetPanelSheetCount() - 1;
        return out;
    }
    return nullptr;
}

void KUITabPanel::MoveKUISheet(KUITabPanel* target, KUISheet* sheet) {
    if (!target || target == this || !sheet)
        return;
    std::unique_ptr<KUISheet> moving = RemoveKUISheet(sheet);
    if (!moving)
        return;
    target->arriving_ = std::move(moving);
    target->AddKUISheet(target->GetHandle(), sheet);
    target->SelectSheet(sheet);
    if (GetPanelSheetCount() == 0)
        plat::destroy(GetHandle());
}

KUITabPanel* KUITabPanel::CloneKUITabPanel() {
    KUITabPanel* clone = CloneObject();
    if (clone && !clone->GetHandle() && !clone->Create(templateId_, nullptr, 0))
        return nullptr;
    return clone;
}

intptr_t KUITabPanel::OnCommand(plat::Event& e) {
    (void)e;
    return 0;
}

}  // namespace iw
