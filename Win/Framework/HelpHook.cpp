#include "Win/Framework/HelpHook.h"

#include "Win/Framework/AppWindowList.h"
#include "platform/app.h"
#include "platform/constants.h"

namespace iw {

bool HelpHookMessage(plat::Event& e, bool) {
    using plat::Ev;
    switch (e.kind) {
        case Ev::Create:
        case Ev::InitDialog:
            RegisterAppDialog(e.window);
            return false;
        case Ev::Destroy:
            UnregisterAppDialog(e.window);
            return false;
        case Ev::Activate:
            NoteAppWindowActivation(e.window, plat::loWord(e.wparam) != plat::WA_INACTIVE);
            return false;
        case Ev::MdiActivate:
            NoteAppWindowActivation(e.window, plat::WindowId(e.lparam) == e.window);
            return false;
        case Ev::KeyDown:
            if (e.wparam != plat::VK_TAB || plat::keyState(plat::VK_CONTROL) >= 0)
                return false;
            ActivateNextAppWindow(plat::keyState(plat::VK_SHIFT) < 0 ? kNextAppWindowBackward
                                                                     : kNextAppWindowForward);
            return true;
        case Ev::User:
            if (e.code != kNextAppWindowMessage)
                return false;
            ActivateNextAppWindow(e.wparam ? kNextAppWindowForward : kNextAppWindowBackward);
            return true;
        default:
            return false;
    }
}

}  // namespace iw
