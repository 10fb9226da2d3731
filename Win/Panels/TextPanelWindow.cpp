// The floating window shared by the text-processing panels.

#include "Win/Panels/TextPanelWindow.h"

#include <utility>

#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

TextPanelWindow::TextPanelWindow(DialogAide* owner, int32_t placement, uint32_t closeCommand, Handlers handlers)
    : handlers_(std::move(handlers)), closeCommand_(closeCommand) {
    placementId = placement;
    aide = owner;
}

// Cuts the window off from its owner without closing it. Later messages still reach the base
// class, and whatever the handlers had captured is released.
void TextPanelWindow::Forget() {
    forgotten_ = true;
    aide = nullptr;
    handlers_ = Handlers{};
}

intptr_t TextPanelWindow::_Dispatch(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                const intptr_t r = IWKUIPanel::_Dispatch(e);
                // The base class goes first, so the handler finds its work done. The flag is
                // tested afterwards, since that call may itself have led to Forget.
                if (!forgotten_ && handlers_.made)
                    handlers_.made(GetHandle());
                return r;
            }
            case plat::Ev::Activate: {
                const intptr_t r = IWKUIPanel::_Dispatch(e);
                if (!forgotten_ && handlers_.activated)
                    handlers_.activated(plat::loWord(e.wparam) != 0);
                return r;
            }
            case plat::Ev::Command:
                // A cancel, as sent by Escape, and a code of 0 go to the base class.
                if (!forgotten_ && handlers_.command && e.code != 0 && e.code != plat::IDCANCEL) {
                    handlers_.command(e.code, plat::hiWord(e.wparam));
                    return 1;
                }
                break;
            case plat::Ev::SysCommand:
                // Windows uses the low four bits itself, so they are masked off. The command is
                // only posted; the window stays until the frame acts on it.
                if (((e.code ? e.code : uint32_t(e.wparam)) & 0xFFF0) == plat::SC_CLOSE && !forgotten_) {
                    if (const plat::WindowId frame = kui::FrameWindow())
                        plat::post(frame, plat::Ev::Command, closeCommand_, plat::makeWparam(closeCommand_, 0), 0);
                    return 0;
                }
                break;
            default:
                break;
        }
        return IWKUIPanel::_Dispatch(e);
    } catch (...) {
        return 0;
    }
}

}  // namespace iw
