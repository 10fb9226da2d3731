/*
 * Carries a textured fill between the selection and the controls of an inspector page. Going in,
 * SetAttribute reads a colour and a texture number from the fill and hands them to the aide, which
 * keeps the colour and sets the controls. Going out, a control notification first updates the aide
 * and then calls Apply on the page; BuildAttribute turns the aide's values into a new texture.
 * List data counts from 0 and texture numbers from 1, so the aide adds or subtracts 1 when it
 * crosses between them.
 */
#include "Win/Panels/TexturedFillPage.h"

#include <utility>

#include "Core/Db/SelectManager.h"
#include "Core/Object/MName.h"
#include "Core/Paint/CustomProc.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PageAides.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(TxturEd);
IW_REGISTER_CLASS(TxturEdAide);

namespace textured_page_detail {

MName* Prop(const char* name) { return MNameIntern(name); }

}  // namespace textured_page_detail

namespace txpgd = textured_page_detail;

void TxturEd::SetAttribute(Object* fill) {
    Object* color = nullptr;
    int16_t texture = 1;
    // The multi-valued marker is no single fill, so it is ruled out before any property is read;
    // the page then shows texture 1 and the summary colour.
    if (fill && fill != MultiValuedMarker() && fill->IsKindOf(classid::kMpObject)) {
        auto* proc = static_cast<MpObject*>(fill);
        color = proc->GetObjectProp(txpgd::Prop("color"), -1);
        if (fill->IsKindOf(classid::kCustomProc)) {
            texture = proc->GetShortProp(txpgd::Prop("procid"), -1);
            if (texture < 1 || texture > 9)
                texture = 1;
        }
    }
    if (!color)
        color = GetSummaryColor(this, true);
    if (auto* aide = ObjectCast<TxturEdAide>(GetAide()))
        aide->ShowValues(color, texture);
}

OPtr<Object> TxturEd::BuildAttribute() {
    auto* aide = ObjectCast<TxturEdAide>(GetAide());
    OPtr<Object> color;
    int16_t texture = 1;
    // Without a window GetValues fails, and the result is empty rather than a texture built from
    // defaults.
    if (!aide || !aide->GetValues(&color, &texture))
        return {};
    OPtr<CustomProc> made(NewCustomTexture(texture, color.get()));
    return OPtr<Object>(made.get());
}

Object* TxturEd::CreateAide() { return MakePageAide<TxturEdAide>(this, classid::kTxturEdAide); }

// The base part is default constructed, not copied. The copy takes its own reference to the colour
// because its destructor will release one.
TxturEdAide::TxturEdAide(const TxturEdAide& other)
    : FillEdAide(), color_(other.color_), lastChosen_(other.lastChosen_), chosenBefore_(other.chosenBefore_) {
    RetainObj(color_);
}

TxturEdAide::~TxturEdAide() { ReleaseObj(std::exchange(color_, nullptr)); }

VeltoAide* TxturEdAide::InitAide(int32_t classId) {
    FillEdAide::InitAide(classId);
    // List data starts at 0, so -1 matches no texture and the first one picked is applied.
    lastChosen_ = chosenBefore_ = -1;
    LoadNestedSheet(PageFamily::kFill, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

bool TxturEdAide::GetValues(OPtr<Object>* color, int16_t* texture) {
    plat::WindowId w = Window();
    if (!w)
        return false;
    *texture = static_cast<int16_t>(GetDlgComboItemData(w, kTexture) + 1);
    *color = color_;
    return true;
}

// Retains the new colour before releasing the old one: both may be the same object, and releasing
// first could drop its last reference.
void TxturEdAide::SetColor(Object* color) {
    RetainObj(color);
    ReleaseObj(std::exchange(color_, color));
    RedrawEditor();
}

void TxturEdAide::ShowValues(Object* color, int16_t texture) {
    if (!Window())
        return;
    SetColor(color);
    SelectDlgComboByData(Window(), kTexture, texture - 1);
    ShowSample();
}

// Compares identity, not value: only a change to the very object held here needs a redraw.
void TxturEdAide::OnColorChanged(Object* color) {
    if (color && color == color_)
        RedrawEditor();
}

void TxturEdAide::RedrawEditor() {
    plat::WindowId w = Window();
    if (!w || !color_)
        return;
    // OnSheetCommand answers the well's change notification by calling SetColor, which ends up
    // here, so a setter that notified again would loop.
    plat::sendDlgItem(w, kWell, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(color_));
    plat::invalidate(plat::dlgItem(w, kWell), static_cast<const plat::Rect*>(nullptr), false);
}

void TxturEdAide::ShowSample() {
    plat::WindowId w = Window();
    if (!w)
        return;
    // The sample names the chosen texture (the list's own text for it).
    const intptr_t data = GetDlgComboSel(w, kTexture) < 0 ? 0 : GetDlgComboItemData(w, kTexture);
    // With nothing selected data is 0 and the first texture is named; data 4 reads string 5.
    plat::setDlgItemText(w, kSample, LoadLanguageListString(kTextureList, static_cast<int32_t>(data + 1)));
}

void TxturEdAide::OnSheetInit() {
    if (plat::WindowId w = Window())
        FillComboWithIds(w, kTexture, kTextureList, false);
    ShowSample();
}

intptr_t TxturEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = Window();
    OPtr<FillEd> page(ObjectCast<FillEd>(GetPage()));
    if (!w || !page)
        return 0;
    if (id == kWell && note == kNotifyColorChanged) {
        auto* color = reinterpret_cast<Object*>(plat::sendDlgItem(w, kWell, plat::Ev::User, kMsgGetColor, 0, 0));
        if (color && IsValidObject(color)) {
            // The aide must hold the colour before Apply, since BuildAttribute takes it from the
            // aide and not from the well.
            SetColor(color);
            page->Apply();
        }
        return 1;
    }
    if (id == kTexture && note == plat::CBN_SELCHANGE) {
        // Picking data 2 after the initial -1 leaves 2 and -1, which differ, so it applies; a
        // second notification for 2 leaves 2 and 2 and stops here.
        chosenBefore_ = lastChosen_;
        lastChosen_ = GetDlgComboItemData(w, kTexture);
        if (lastChosen_ == chosenBefore_)
            return 1;
        ShowSample();
        page->Apply();
        return 1;
    }
    return 0;
}

intptr_t TxturEdAide::OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) {
    (void)wparam, (void)lparam;
    if (code == kPageHelpMessage)
        ShowHelpTopic(kHelpTopic);
    return 0;
}

}  // namespace iw
