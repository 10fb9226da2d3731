/*
 * Keeps a list of pages and moves the current one, telling the aide about each change. A switch by
 * class or by index ends in SwitchTo(DocPanel*), which informs the aide, attaches the new page,
 * swaps the retained pointer and hides the old page, in that order. Nested switchers are searched
 * and switched through the same calls. The aide holds the page's aide without retaining it, so the
 * destructor has to clear that pointer before the pages release their aides.
 */
#include "Win/Framework/Switcher.h"

#include <utility>

#include "Core/Object/MList.h"

namespace iw {

IW_REGISTER_CLASS(Switcher);
IW_REGISTER_CLASS(SwitcherAide);

Switcher::~Switcher() {
    // The aide forgets the page aide before the pages give their aides up.
    if (Object* aide = PeekAide(); aide && aide->IsKindOf(classid::kSwitcherAide))
        static_cast<SwitcherAide*>(aide)->SetPageAide(nullptr);
    if (pages_)
        for (int32_t i = 0; i < pages_->Count(); ++i)
            if (auto* page = ObjectCast<VeltoPanel>(pages_->At(i)))
                page->ReleaseAide();
    // The exchange empties the field before the release, so code that runs during the release
    // finds null and not a dying object.
    ReleaseObj(std::exchange(current_, nullptr));
    ReleaseObj(std::exchange(pages_, nullptr));
}

Object* Switcher::Init(int32_t classId) {
    DocPanel::Init(classId);
    MList* list = NewMList(classid::kVeltoPanel);
    // The new list is retained before the old one is released, so a repeated Init drops the
    // earlier list and its pages.
    ReleaseObj(std::exchange(pages_, static_cast<MList*>(RetainObj(list))));
    return this;
}

void Switcher::AttachDocument() {
    DocPanel::AttachDocument();
    if (current_)
        current_->AttachDocument();
}

void Switcher::Hide() {
    if (current_)
        current_->Hide();
    DocPanel::Hide();
}

// Looks only at the pages, not at this switcher's own class; without a page list the answer is
// false.
bool Switcher::HoldsClass(int32_t classId) const {
    if (!pages_)
        return false;
    for (int32_t i = 0; i < pages_->Count(); ++i) {
        Object* page = pages_->At(i);
        if (!page)
            continue;
        if (page->GetClassId() == classId)
            return true;
        if (page->IsKindOf(classid::kSwitcher) && static_cast<Switcher*>(page)->HoldsClass(classId))
            return true;
    }
    return false;
}

void Switcher::SwitchTo(int32_t classId) {
    if (GetClassId() == classId || !pages_)
        return;
    for (int32_t i = 0; i < pages_->Count(); ++i) {
        auto* page = ObjectCast<DocPanel>(pages_->At(i));
        if (!page)
            continue;
        const bool nested = page->IsKindOf(classid::kSwitcher) && static_cast<Switcher*>(page)->HoldsClass(classId);
        if (page->GetClassId() != classId && !nested)
            continue;
        // The page chooses its inner page first, so a nested switcher already holds the right one
        // when it becomes current here. The first match in list order wins.
        page->SwitchTo(classId);
        SwitchTo(page);
        return;
    }
}

Object* Switcher::GetPanelAide() {
    Object* own = GetAide();
    if (pages_)
        for (int32_t i = pages_->Count(); i-- > 0;)
            if (auto* page = ObjectCast<VeltoPanel>(pages_->At(i)))
                page->GetPanelAide();
    return own;
}

Object* Switcher::CreateAide() {
    SwitcherAide* aide = NewSwitcherAide();
    return aide;
}

void Switcher::AppendPage(DocPanel* page) {
    if (page && pages_)
        pages_->Append(page);
}

void Switcher::SwitchTo(DocPanel* page) {
    Object* aide = GetAide();
    if (page == current_)
        return;
    if (aide && aide->IsKindOf(classid::kSwitcherAide)) {
        auto* switcherAide = static_cast<SwitcherAide*>(aide);
        const int32_t index = page && pages_ ? pages_->IndexOf(page) : -1;
        Object* pageAide = page ? page->GetAide() : nullptr;
        // The aide keeps what it is told, so that its modal owner follows
        // the page; the inspectors' aides act on the hooks.
        switcherAide->PageHook();
        // Each value is stored before its hook runs, so a hook that asks GetPageIndex or
        // GetPageAide gets the new page's.
        switcherAide->SetPageIndex(static_cast<int16_t>(index));
        switcherAide->PageIndexHook(static_cast<int16_t>(index));
        switcherAide->SetPageAide(pageAide);
        switcherAide->PageAideHook(pageAide);
    }
    // Holds the old page through the switch: SetCurrentPage releases the switcher's own reference,
    // and Hide is still to be called on it.
    OPtr<DocPanel> previous(current_);
    if (page)
        page->AttachDocument();
    SetCurrentPage(page);
    if (previous)
        previous->Hide();
}

void Switcher::SwitchToIndex(uint16_t index) {
    // With three pages, index 2 shows the last one, while 3 and 0xFFFF both leave no current page.
    if ((index & kNoPage) || !pages_ || index >= pages_->Count()) {
        SwitchTo(static_cast<DocPanel*>(nullptr));
        return;
    }
    SwitchTo(ObjectCast<DocPanel>(pages_->At(index)));
}

void Switcher::SetCurrentPage(DocPanel* page) {
    if (page == current_)
        return;
    // Retained before the old page is released, in case the old page held the last other reference
    // to the new one.
    RetainObj(page);
    ReleaseObj(std::exchange(current_, page));
}

SwitcherAide::~SwitcherAide() = default;

void SwitcherAide::SetPageAide(Object* aide) {
    pageAide_ = aide;
}

plat::WindowId SwitcherAide::BecomeActiveDialog() {
    // A page aide that is itself a SwitcherAide passes the question on, so with nested switchers
    // the innermost page's dialog answers.
    if (pageAide_ && pageAide_->IsKindOf(classid::kDialogAide))
        return static_cast<DialogAide*>(pageAide_)->BecomeActiveDialog();
    return DialogAide::BecomeActiveDialog();
}

Switcher* NewSwitcher() {
    return NewObject<Switcher>();
}

SwitcherAide* NewSwitcherAide() {
    auto* aide = NewObject<SwitcherAide>();
    aide->InitAide(classid::kSwitcherAide);
    return aide;
}

}  // namespace iw
