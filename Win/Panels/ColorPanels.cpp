/*
 * Creates the mixer aide, keeps the mixer's current colour and passes colour changes on to the
 * tints aide. The kept aide and colour are function-local statics reached by reference, each
 * holding one reference to its object.
 */
#include "Win/Panels/ColorPanels.h"

#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Object.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Panels/ColorMixer.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Framework/PanelLibrary.h"
#include "platform/window.h"

namespace iw {

namespace colorpanels_detail {

Object*& TheMixerColor() {
    static Object* color = nullptr;
    return color;
}

Object*& TheMixerAide() {
    static Object* aide = nullptr;
    return aide;
}

}  // namespace colorpanels_detail

plat::WindowId ColorMixerWindow() {
    KUISheet* sheet = FindGroupSheet(FindSheetTabPanel(classid::kColorMixerSwitcher), classid::kColorMixerSwitcher);
    return sheet && plat::isWindow(sheet->GetHandle()) ? sheet->GetHandle() : 0;
}

void NewColorMixerSwitcher() {
    if (HasMixerOpener()) {
        OpenColorMixer();
        return;
    }
    // An existing mixer window ends the call, so no second aide is made beside it.
    if (ColorMixerWindow())
        return;
    auto* aide = new ColorMixerSwitcher();
    aide->Retain();
    try {
        aide->InitAide(classid::kColorMixerSwitcher);
    } catch (...) {
        // A failed start drops the new aide's reference and leaves the kept aide untouched.
        aide->Release();
        throw;
    }
    // The previous aide goes once its sheet is gone.
    Object*& kept = colorpanels_detail::TheMixerAide();
    if (kept)
        kept->Release();
    kept = aide;
}

void SetMixerColor(Object* color) {
    Object*& current = colorpanels_detail::TheMixerColor();
    if (color == current)
        return;
    // The new colour is retained and stored before the tints hear of it, and the previous one is
    // released last, so it stays alive during that call.
    RetainObj(color);
    Object* previous = current;
    current = color;
    ShowColorInTintPanel(color);
    ReleaseObj(previous);
}

Object* GetMixerColor() { return colorpanels_detail::TheMixerColor(); }

void ShowColorInTintPanel(Object* color) {
    if (auto* aide = ObjectCast<DialogAide>(FindSheetAide(424)))
        aide->SetColor(color, true);
}

}  // namespace iw
