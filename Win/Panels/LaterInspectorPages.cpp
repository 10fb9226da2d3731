#include "Win/Panels/LaterInspectorPages.h"

namespace iw {


namespace later_pages_detail {

// The page's aide: a sheet of the pending template in the family's
// switcher.
template <class Aide>
Aide* MakePendingAide(VeltoManager* page, PageFamily family, int32_t templateId) {
    auto* aide = new Aide();
    try {
        aide->SetManager(page);
        aide->InitAide(Aide::kClassId);
        aide->LoadNestedSheet(family, templateId);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

}  // namespace later_pages_detail

namespace lpd = later_pages_detail;

Object* PendingElementPage::CreateAide() {
    return lpd::MakePendingAide<ElemEdAide>(this, PageFamily::kElement, kPendingPageTemplate);
}

Object* PendingStrokePage::CreateAide() {
    return lpd::MakePendingAide<LineEdAide>(this, PageFamily::kStroke, kPendingPageTemplate);
}

}  // namespace iw
