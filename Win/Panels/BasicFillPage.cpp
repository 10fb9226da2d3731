/*
 * Translates between fill objects and the two controls of a flat fill's sheet. The page's
 * SetAttribute reads a fill and hands its colour and overprint flag to the aide, which retains the
 * colour and shows both. A change on the sheet goes the other way: the aide stores the new colour,
 * or leaves the flag in the check box, and calls the page's Apply. BuildAttribute then collects
 * the aide's values into a new BasicFill. The aide also works without a window, taking its values
 * from the page's current attribute.
 */
#include "Win/Panels/BasicFillPage.h"

#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/MName.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "platform/constants.h"
#include "platform/dialog.h"

namespace iw {

IW_REGISTER_CLASS(BasFlEd);
IW_REGISTER_CLASS(BasFlEdAide);

bool ColorCanOverprint(Object* color) {
    auto* c = color ? ObjectCast<Color6>(color) : nullptr;
    return c && c->CanOverprint();
}

namespace basic_fill_detail {

MName* Prop(const char* name) {
    return MNameIntern(name);
}

MpObject* AsProcedure(Object* value) {
    return value && value->IsKindOf(classid::kMpObject) ? static_cast<MpObject*>(value) : nullptr;
}

}  // namespace basic_fill_detail

namespace bfd = basic_fill_detail;

void BasFlEd::SetAttribute(Object* fill) {
    Object* color = nullptr;
    bool overprint = false;
    if (MpObject* proc = bfd::AsProcedure(fill)) {
        color = proc->GetObjectProp(bfd::Prop("color"), 0);
        overprint = proc->GetShortProp(bfd::Prop("overprint"), 0) != 0;
    }
    // The fallback also serves a procedure that answers no colour; the overprint flag read from it
    // above is still passed on.
    if (!color)
        color = GetSummaryColor(this, true);
    if (auto* aide = ObjectCast<BasFlEdAide>(GetAide()))
        aide->ShowFillValues(color, overprint);
}

OPtr<Object> BasFlEd::BuildAttribute() {
    auto* aide = ObjectCast<BasFlEdAide>(GetAide());
    OPtr<Object> color;
    bool overprint = false;
    if (aide)
        aide->GetFillValues(&color, &overprint);
    // Without an aide the new fill gets a null colour and overprint 0.
    OPtr<BasicFill> fill(NewBasicFill());
    fill->Reset();
    fill->SetObjectProp(bfd::Prop("color"), 0, color.get());
    fill->SetShortProp(bfd::Prop("overprint"), 0, overprint ? 1 : 0);
    return OPtr<Object>(fill.get());
}

Object* BasFlEd::CreateAide() {
    auto* aide = new BasFlEdAide();
    // InitAide loads the sheet and may throw; nobody else owns the aide yet, so it is deleted here
    // before the exception goes on.
    try {
        aide->SetManager(this);
        aide->InitAide(classid::kBasFlEdAide);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

BasFlEdAide::~BasFlEdAide() {
    ReleaseObj(std::exchange(color_, nullptr));
}

VeltoAide* BasFlEdAide::InitAide(int32_t classId) {
    FillEdAide::InitAide(classId);
    LoadNestedSheet(PageFamily::kFill, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

void BasFlEdAide::GetFillValues(OPtr<Object>* color, bool* overprint) {
    // The aide keeps no overprint flag of its own: with a window the check box is the only place
    // that holds it.
    if (Window()) {
        *overprint = IsDlgItemChecked(Window(), kOverprint);
        *color = color_;
        return;
    }
    // Without a sheet the board's single fill gives both; none or mixed
    // fills give no colour and no overprint.
    *color = nullptr;
    *overprint = false;
    auto* page = ObjectCast<FillEd>(GetPage());
    if (MpObject* fill = bfd::AsProcedure(page ? page->CurrentAttribute() : nullptr)) {
        *color = fill->GetObjectProp(bfd::Prop("color"), 0);
        *overprint = fill->GetShortProp(bfd::Prop("overprint"), 0) != 0;
    }
}

void BasFlEdAide::ShowFillValues(Object* color, bool overprint) {
    SetFillColor(color);
    if (plat::WindowId w = Window()) {
        CheckDlgItem(w, kOverprint, overprint);
        Refresh();
    }
}

void BasFlEdAide::SetFillColor(Object* color) {
    // Retaining before releasing matters when the same object is set again, as OnColorChanged
    // does: its last reference could otherwise go in between.
    RetainObj(color);
    ReleaseObj(std::exchange(color_, color));
    if (Window())
        Refresh();
}

void BasFlEdAide::OnColorChanged(Object* color) {
    // Compared by identity: the shown colour object itself has changed, so setting it again only
    // refreshes the box and the well.
    if (color && color == color_)
        SetFillColor(color);
}

void BasFlEdAide::Refresh() {
    plat::WindowId w = Window();
    if (!w)
        return;
    plat::enable(plat::dlgItem(w, kOverprint), ColorCanOverprint(color_));
    plat::sendDlgItem(w, kWell, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(color_));
    plat::invalidate(plat::dlgItem(w, kWell), static_cast<const plat::Rect*>(nullptr), false);
}

intptr_t BasFlEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = Window();
    auto* page = ObjectCast<FillEd>(GetPage());
    if (!w || !page)
        return 0;
    // Keeps the page alive until the command is finished, whatever applying releases meanwhile.
    OPtr<FillEd> hold(page);
    switch (id) {
    case kWell: {
        if (note != kNotifyColorChanged)
            return 0;
        auto* color = reinterpret_cast<Object*>(plat::sendDlgItem(w, kWell, plat::Ev::User, kMsgGetColor, 0, 0));
        // The well's answer is an integer turned into a pointer, so it is checked before being
        // retained. A null or invalid colour counts as handled, but nothing is applied.
        if (!color || !IsValidObject(color))
            return 1;
        SetFillColor(color);
        page->Apply();
        return 1;
    }
    case kOverprint:
        page->Apply();
        return 1;
    case plat::IDOK:
        ApplyAndActivate();
        return 1;
    default:
        return 0;
    }
}

BasFlEd* NewBasFlEd() {
    return NewObject<BasFlEd>();
}

}  // namespace iw
