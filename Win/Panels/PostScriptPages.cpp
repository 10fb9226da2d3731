/*
 * Carries a PostScript fill or stroke between the selection and an inspector sheet. SetAttribute
 * takes the colour, the code and, for a stroke, the width out of the attribute and hands them to
 * the aide, which shows them. Edits come back through OnSheetCommand, which updates the aide and
 * calls the page's Apply; BuildAttribute then reads the aide into a new procedure object. The fill
 * aide retains its colour itself, while the stroke aide leaves colour and width to LineEdAide.
 * Both keep in shownCode_ the field text last shown or applied, which is how a focus loss without
 * an edit is recognised.
 */
#include "Win/Panels/PostScriptPages.h"

#include <utility>

#include "Core/Db/SelectManager.h"
#include "Core/Object/MName.h"
#include "Core/Paint/PSProcs.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PageAides.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(PSFlEd);
IW_REGISTER_CLASS(PSFlEdAide);
IW_REGISTER_CLASS(PSLnEd);
IW_REGISTER_CLASS(PSLnEdAide);

namespace postscript_pages_detail {

MName* Prop(const char* name) { return MNameIntern(name); }

// Null, the MultiValuedMarker and objects of other kinds all give null, so the SetAttribute
// methods fall back on their defaults. The marker is ruled out before IsKindOf is called.
MpObject* AsProcedure(Object* value) {
    return value && value != MultiValuedMarker() && value->IsKindOf(classid::kMpObject)
               ? static_cast<MpObject*>(value)
               : nullptr;
}

// The well shows the colour (nothing when none is held).
void ShowInWell(plat::WindowId w, uint32_t well, Object* color) {
    if (!w || !color)
        return;
    plat::sendDlgItem(w, well, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(color));
    plat::invalidate(plat::dlgItem(w, well), static_cast<const plat::Rect*>(nullptr), false);
}

// The colour chosen in the well, null when it holds none.
Object* ColorOfWell(plat::WindowId w, uint32_t well) {
    auto* color = reinterpret_cast<Object*>(plat::sendDlgItem(w, well, plat::Ev::User, kMsgGetColor, 0, 0));
    // The well's answer arrives as a bare message result, so it is checked before it is used as an
    // object.
    return color && IsValidObject(color) ? color : nullptr;
}

// A new PostScript attribute: reset, its code, then the colour (the code's
// setter resets the procedure first).
template <class Proc>
OPtr<Object> BuildProc(Proc* made, Object* color, const std::string& code) {
    OPtr<Proc> proc(made);
    proc->Reset();
    proc->SetText(code.c_str());
    proc->SetObjectProp(Prop("color"), -1, color);
    return OPtr<Object>(proc.get());
}

// The result is 0 even when the topic was shown.
intptr_t Help(uint32_t code, int32_t topic) {
    if (code == kPageHelpMessage)
        ShowHelpTopic(topic);
    return 0;
}

}  // namespace postscript_pages_detail

namespace pspgd = postscript_pages_detail;

// ---- PSFlEd

void PSFlEd::SetAttribute(Object* fill) {
    Object* color = nullptr;
    std::string code = "fill";
    // The colour is taken from whatever procedure the fill is, the code only from a PSFill.
    // Another procedure with a red colour therefore shows red and "fill"; a null or multi-valued
    // fill shows the selection's colour and "fill".
    if (MpObject* proc = pspgd::AsProcedure(fill)) {
        color = proc->GetObjectProp(pspgd::Prop("color"), -1);
        if (auto* ps = ObjectCast<PSFill>(fill))
            code = ps->GetTextString();
    }
    if (!color)
        color = GetSummaryColor(this, true);
    if (auto* aide = ObjectCast<PSFlEdAide>(GetAide()))
        aide->ShowValues(color, code);
}

OPtr<Object> PSFlEd::BuildAttribute() {
    auto* aide = ObjectCast<PSFlEdAide>(GetAide());
    OPtr<Object> color;
    std::string code;
    // Without an aide or its window the result is empty, and no PSFill is made.
    if (!aide || !aide->GetValues(&color, &code))
        return {};
    return pspgd::BuildProc(NewPSFill(), color.get(), code);
}

Object* PSFlEd::CreateAide() { return MakePageAide<PSFlEdAide>(this, classid::kPSFlEdAide); }

// The base is default-constructed, so only the colour comes from the other aide, with a count of
// its own for the destructor to release. shownCode_ starts empty.
PSFlEdAide::PSFlEdAide(const PSFlEdAide& other) : FillEdAide(), color_(other.color_) {
    RetainObj(color_);
}

PSFlEdAide::~PSFlEdAide() { ReleaseObj(std::exchange(color_, nullptr)); }

VeltoAide* PSFlEdAide::InitAide(int32_t classId) {
    FillEdAide::InitAide(classId);
    // An aide that is set up again starts without a colour.
    ReleaseObj(std::exchange(color_, nullptr));
    LoadNestedSheet(PageFamily::kFill, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

bool PSFlEdAide::GetValues(OPtr<Object>* color, std::string* code) {
    plat::WindowId w = Window();
    if (!w)
        return false;
    *code = plat::dlgItemText(w, kCode);
    *color = color_;
    return true;
}

void PSFlEdAide::SetColor(Object* color) {
    // The new colour is retained before the old one is released: when both are the same object,
    // the opposite order could drop its last count.
    RetainObj(color);
    ReleaseObj(std::exchange(color_, color));
    RedrawEditor();
}

void PSFlEdAide::ShowValues(Object* color, const std::string& code) {
    RetainObj(color);
    ReleaseObj(std::exchange(color_, color));
    plat::WindowId w = Window();
    // Without a window only the colour is kept, for OnSheetInit to show.
    if (!w)
        return;
    plat::setDlgItemText(w, kCode, code);
    // Read back from the field instead of copied from code, so the later comparison is with the
    // text as the control returns it.
    shownCode_ = plat::dlgItemText(w, kCode);
    RedrawEditor();
}

void PSFlEdAide::OnColorChanged(Object* color) {
    // Compares identity, not colour values. The held object itself has changed, so the well is
    // redrawn and nothing is applied.
    if (color && color == color_)
        RedrawEditor();
}

void PSFlEdAide::RedrawEditor() { pspgd::ShowInWell(Window(), kWell, color_); }

intptr_t PSFlEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = Window();
    // The page is held for the whole command, including its Apply.
    OPtr<FillEd> page(ObjectCast<FillEd>(GetPage()));
    if (!w || !page)
        return 0;
    if (id == kWell && note == kNotifyColorChanged) {
        // A well without a valid colour leaves the held colour alone and applies nothing, but the
        // notification still counts as handled.
        if (Object* color = pspgd::ColorOfWell(w, kWell)) {
            SetColor(color);
            page->Apply();
        }
        return 1;
    }
    if (id == kCode && note == plat::EN_KILLFOCUS) {
        if (plat::dlgItemText(w, kCode) == shownCode_)
            return 1;
        // Remembered before the apply: after "fill" is edited to "eofill" and applied, leaving the
        // field again finds "eofill" on both sides and does nothing.
        shownCode_ = plat::dlgItemText(w, kCode);
        page->Apply();
        return 1;
    }
    return 0;
}

intptr_t PSFlEdAide::OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) {
    (void)wparam, (void)lparam;
    return pspgd::Help(code, kHelpTopic);
}

// ---- PSLnEd

void PSLnEd::SetAttribute(Object* stroke) {
    Object* color = nullptr;
    Fixed width = kFixedOne;
    std::string code = "stroke";
    // Colour and width are read from whatever procedure the stroke is, the code only from a
    // PSLine. For a null or multi-valued stroke the sheet gets width 1.0, the selection's stroke
    // colour and "stroke".
    if (MpObject* proc = pspgd::AsProcedure(stroke)) {
        color = proc->GetObjectProp(pspgd::Prop("color"), -1);
        width = proc->GetIntProp(pspgd::Prop("width"), -1);
        if (auto* ps = ObjectCast<PSLine>(stroke))
            code = ps->GetTextString();
    }
    if (!color)
        color = GetSummaryColor(this, false);
    if (auto* aide = ObjectCast<PSLnEdAide>(GetAide())) {
        // Comes before ShowCode, which redraws the well from GetColor and so needs the new colour
        // in place.
        aide->SetColorAndWidth(color, width);
        aide->ShowCode(code);
    }
}

OPtr<Object> PSLnEd::BuildAttribute() {
    auto* aide = ObjectCast<PSLnEdAide>(GetAide());
    std::string code;
    if (!aide || !aide->GetCode(&code))
        return {};
    Object* color = nullptr;
    Fixed width = 0;
    aide->GetColorAndWidth(&color, &width);
    OPtr<PSLine> line(NewPSLine());
    line->Reset();
    // Comes before the properties because setting the code resets the procedure; a colour or width
    // set earlier would be lost.
    line->SetText(code.c_str());
    line->SetObjectProp(pspgd::Prop("color"), -1, color);
    line->SetIntProp(pspgd::Prop("width"), -1, width);
    return OPtr<Object>(line.get());
}

Object* PSLnEd::CreateAide() { return MakePageAide<PSLnEdAide>(this, classid::kPSLnEdAide); }

VeltoAide* PSLnEdAide::InitAide(int32_t classId) {
    LineEdAide::InitAide(classId);
    // The style host window, when there is one, selects template 20571 in place of 20521.
    LoadNestedSheet(PageFamily::kStroke, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

bool PSLnEdAide::GetCode(std::string* code) {
    plat::WindowId w = Window();
    if (!w)
        return false;
    *code = plat::dlgItemText(w, kCode);
    return true;
}

void PSLnEdAide::ShowCode(const std::string& code) {
    plat::WindowId w = Window();
    if (!w)
        return;
    plat::setDlgItemText(w, kCode, code);
    shownCode_ = plat::dlgItemText(w, kCode);
    RedrawEditor();
}

void PSLnEdAide::SetColor(Object* color) {
    // The base stores the colour first, since RedrawEditor reads it back through GetColor.
    LineEdAide::SetColor(color);
    RedrawEditor();
}

void PSLnEdAide::OnColorChanged(Object* color) {
    if (color && color == GetColor())
        RedrawEditor();
}

void PSLnEdAide::RedrawEditor() { pspgd::ShowInWell(Window(), kWell, GetColor()); }

void PSLnEdAide::OnSheetInit() {
    FillStockWeights(this, kWidth, true);
    // ShowInWell does nothing without a window, so a colour set before the sheet existed first
    // reaches the well here.
    RedrawEditor();
}

intptr_t PSLnEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = Window();
    OPtr<LineEd> page(ObjectCast<LineEd>(GetPage()));
    if (!w || !page)
        return 0;
    switch (id) {
    case plat::IDOK:
        ApplyAndActivate();
        return 1;
    case kWell:
        if (note != kNotifyColorChanged)
            return 0;
        // The stroke takes the well's colour, also when it holds none.
        SetColor(pspgd::ColorOfWell(w, kWell));
        page->Apply();
        return 1;
    case kCode:
        if (note != plat::EN_KILLFOCUS)
            return 0;
        // Unchanged text is handled without an apply, so tabbing through the field adds no undo
        // step.
        if (plat::dlgItemText(w, kCode) == shownCode_)
            return 1;
        shownCode_ = plat::dlgItemText(w, kCode);
        page->Apply();
        return 1;
    case kWidth:
        // Reacts when a list choice is accepted, not while the user is still moving through the
        // list.
        if (note != plat::CBN_SELENDOK)
            return 0;
        ApplyStockWeight(this, kWidth);
        return 1;
    default:
        return 0;
    }
}

intptr_t PSLnEdAide::OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) {
    (void)wparam, (void)lparam;
    return pspgd::Help(code, kHelpTopic);
}

}  // namespace iw
