/*
 * Ties a window aide to its manager and a panel view to its aide. SetManager takes a reference
 * that LeaveManager gives back, from Dispose or, failing that, from the destructor.
 */
#include "Win/Framework/WindowAides.h"

#include <utility>

#include "Core/Object/MString.h"

namespace iw {

IW_REGISTER_CLASS(AWindowAide);
IW_REGISTER_CLASS(APAView);
IW_REGISTER_CLASS(AAppAide);

namespace windowaides_detail {

// While the window is alive the manager's reference to it is given back;
// from the destructor (no reference left) the link is only cleared.
void LeaveManager(AWindowAide* aide, VeltoManager*& manager, bool alive) {
    // The member is cleared first, so a repeated call, such as the destructor after Dispose, finds
    // null and does nothing.
    if (VeltoManager* m = std::exchange(manager, nullptr)) {
        // A manager that meanwhile has another aide keeps it; only our reference is released.
        if (m->PeekAide() == aide) {
            if (alive)
                m->ReleaseAide();
            else
                m->DetachAide();
        }
        ReleaseObj(m);
    }
}

}  // namespace windowaides_detail

AWindowAide::~AWindowAide() {
    windowaides_detail::LeaveManager(this, manager_, false);
}

void AWindowAide::Dispose() {
    windowaides_detail::LeaveManager(this, manager_, true);
    MWindow::Dispose();
}

void AWindowAide::DisposeAide() {
    manager_ = nullptr;
}

AWindowAide* AWindowAide::InitAide(int32_t classId) {
    Object::Init(classId);
    return this;
}

void AWindowAide::SetManager(VeltoManager* manager) {
    // Retaining before releasing keeps the manager alive when the same one is set again.
    RetainObj(manager);
    ReleaseObj(std::exchange(manager_, manager));
}

bool AWindowAide::CanClose() {
    // The cast also yields null for a manager that is no VeltoWindow, which then cannot veto
    // closing.
    auto* window = dynamic_cast<VeltoWindow*>(manager_);
    return !window || window->CanClose(true);
}

void AWindowAide::SetTitleFrom(Object* object) {
    const auto* text = dynamic_cast<const MString*>(object);
    SetTitle(text ? text->GetString() : std::string());
}

void APAView::PassToAide(Word first, Word second) {
    if (aide_)
        aide_->ViewHook(first, second);
}

APAView* NewAPAView(const FixedRect* frame) {
    auto* view = new APAView();
    try {
        view->InitView(APAView::kClassId, frame);
    } catch (...) {
        // InitView may throw; the half-made view is deleted before the exception goes on to the
        // caller.
        delete view;
        throw;
    }
    return view;
}

}  // namespace iw
