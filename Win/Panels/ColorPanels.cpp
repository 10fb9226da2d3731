#include "Win/Panels/ColorPanels.h"

#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Object.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Framework/PanelLibrary.h"
#include "platform/window.h"

namespace iw {

namespace colorpanels_detail {

// The mixer aide as far as the colour panels need it: a sheet of its group.
class LeastMixerAide : public DialogAide {
    IW_OBJECT_CLASS(LeastMixerAide, classid::kColorMixerSwitcher)
};

Object*& TheMixerColor() {
    static Object* color = nullptr;
    return color;
}

Object*& TheLeastMixerAide() {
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
    auto* aide = new colorpanels_detail::LeastMixerAide();
    aide->Retain();
    try {
        aide->InitAide(classid::kColorMixerSwitcher);
        if (!LoadPanelSheet(0, aide, nullptr, nullptr, true))
            Raise(-108);
    } catch (...) {
        aide->Release();
        throw;
    }
    // The previous least aide goes once its sheet is gone.
    Object*& kept = colorpanels_detail::TheLeastMixerAide();
    if (kept)
        kept->Release();
    kept = aide;
}

void SetMixerColor(Object* color) {
    Object*& current = colorpanels_detail::TheMixerColor();
    if (color == current)
        return;
    RetainObj(color);
    ReleaseObj(current);
    current = color;
}

Object* GetMixerColor() { return colorpanels_detail::TheMixerColor(); }

void ShowColorInTintPanel(Object* color) {
    if (auto* aide = ObjectCast<DialogAide>(FindSheetAide(424)))
        aide->SetColor(color, true);
}

}  // namespace iw
