#include "Win/Framework/APAide.h"

#include <utility>

#include "Core/Object/MetaClass.h"
#include "Win/Framework/MView.h"
#include "Win/Framework/MWindow.h"

namespace iw {

IW_REGISTER_CLASS(APAide);

APAide::~APAide() {
    // The view is released whether or not it was ever placed in a superview.
    if (MView* view = std::exchange(view_, nullptr)) {
        if (view->GetSuperview())
            view->RemoveFromSuperview();
        ReleaseObj(view);
    }
}

VeltoAide* APAide::InitAide(int32_t classId) {
    VeltoAide::InitAide(classId);
    SetWindow(nullptr);
    return this;
}

void APAide::SetWindow(MView* view) {
    RetainObj(view);
    ReleaseObj(std::exchange(view_, view));
}

void APAide::Activate() {
    if (view_)
        if (MWindow* window = view_->GetWindow())
            window->Show();
}

}  // namespace iw
