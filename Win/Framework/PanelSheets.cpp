#include "Win/Framework/PanelSheets.h"

#include <algorithm>

#include "Win/Framework/DialogAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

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
    templateId_ = templateId;
    return KUIPanel::Create(plat::ResId(uint32_t(templateId)), aide, owner, GetLanguageModule()) == 1;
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
