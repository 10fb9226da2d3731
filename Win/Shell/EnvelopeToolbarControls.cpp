#include "Win/Shell/EnvelopeToolbarControls.h"

#include <string>

#include "Win/Framework/IWMenu.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"

namespace iw {

namespace {

// Every copy of the combo box gets the same message; the text is copied
// for the call (the combo boxes keep their own copies).
void ToEveryCombo(uint32_t code, uintptr_t wparam, const std::string* text) {
    for (plat::WindowId c : CToolBar::CtrlsWithId(kEnvelopePresetCombo))
        plat::send(c, plat::Ev::Control, code, wparam, text ? reinterpret_cast<intptr_t>(text->c_str()) : 0);
}

}  // namespace

void EnvelopeToolbarControls::ComboReset() { ToEveryCombo(plat::CB_RESETCONTENT, 0, nullptr); }

void EnvelopeToolbarControls::ComboAdd(std::string_view name) {
    const std::string text(name);
    ToEveryCombo(plat::CB_ADDSTRING, 0, &text);
}

void EnvelopeToolbarControls::ComboInsert(int32_t index, std::string_view name) {
    const std::string text(name);
    ToEveryCombo(plat::CB_INSERTSTRING, uintptr_t(intptr_t(index)), &text);
}

void EnvelopeToolbarControls::ComboDelete(int32_t index) {
    ToEveryCombo(plat::CB_DELETESTRING, uintptr_t(intptr_t(index)), nullptr);
}

void EnvelopeToolbarControls::ComboSelect(int32_t index) {
    ToEveryCombo(plat::CB_SETCURSEL, uintptr_t(intptr_t(index)), nullptr);
}

void EnvelopeToolbarControls::EnableDeleteControl(bool enable) {
    CToolBar::EnableCtrl(kEnvelopeDeleteControl, enable ? 1 : 0);
}

void EnvelopeToolbarControls::EnableDeleteMenuItem(bool enable) {
    if (IWMenu* bar = GetCurrentMenuBar())
        bar->EnableItem(MenuItemPath(kEnvelopeDeleteControl), enable, kEnvelopeDeleteControl);
}

void InstallEnvelopeToolbarControls() {
    // Lives as long as the program: the preset list may call it until exit.
    static EnvelopeToolbarControls* controls = new EnvelopeToolbarControls;
    SetEnvelopePresetControls(controls);
}

}  // namespace iw
