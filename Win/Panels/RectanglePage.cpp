/*
 * Adds a corner radius to what the box page already shows and applies. The page object carries the
 * value between the element's property and its aide, and the aide carries it to and from the
 * dialog field in the units that Units() gives. Showing, applying and the aide's setup run the box
 * version first.
 */
#include "Win/Panels/RectanglePage.h"

#include <algorithm>

#include "Core/Db/Element.h"
#include "Core/Props/MpObject.h"
#include "Core/Props/PropertyNames.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Panels/PageAides.h"
#include "platform/dialog.h"

namespace iw {

IW_REGISTER_CLASS(RectEd);
IW_REGISTER_CLASS(RectEdAide);

void RectEd::SetElement(Element* element) {
    BoxEd::SetElement(element);
    auto* aide = ObjectCast<RectEdAide>(GetAide());
    if (element && aide)
        aide->ShowRadius(element->GetIntProp(PropName(Prop::kRoundness), -1));
}

// The clamp turns a typed -3 into 0. When the aide has no window, GetRadius fails and the copy's
// radius stays as it was.
void RectEd::ApplyToCopy(Element* copy) {
    BoxEd::ApplyToCopy(copy);
    auto* aide = ObjectCast<RectEdAide>(GetAide());
    Fixed radius = 0;
    if (copy && aide && aide->GetRadius(&radius))
        SetIntPropIfChanged(copy, PropName(Prop::kRoundness), -1, std::max<Fixed>(radius, 0));
}

Object* RectEd::CreateAide() { return MakePageAide<RectEdAide>(this, classid::kRectEdAide); }

VeltoAide* RectEdAide::InitAide(int32_t classId) {
    BoxEdAide::InitAide(classId);
    LoadNestedSheet(PageFamily::kElement, kTemplate);
    return this;
}

bool RectEdAide::GetRadius(Fixed* radius) {
    plat::WindowId w = Window();
    if (!w)
        return false;
    *radius = GetDlgItemMeasure(w, kRadius, Units(), 2);
    return true;
}

void RectEdAide::ShowRadius(Fixed radius) {
    if (plat::WindowId w = Window())
        SetDlgItemMeasure(w, kRadius, radius, Units(), 2);
}

intptr_t RectEdAide::OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) {
    (void)wparam, (void)lparam;
    if (code != kPageHelpMessage)
        return 0;
    ShowHelpTopic(kHelpTopic);
    return 0;
}

}  // namespace iw
