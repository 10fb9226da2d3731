/*
 * Registers a control class whose window procedure passes input on to the parent window and then
 * runs the default handling. The event kind picks the route first; user messages are then sorted
 * by number, with PostedOn naming those that are posted.
 */
#include "Win/Framework/DllHobb.h"

#include "Core/Object/ExceptionRec.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace dllhobb_detail {

// The private messages posted on to the parent.
bool PostedOn(uint32_t code) {
    // The gaps, such as 32775 to 32777 and 32786, are not passed on; 32770 is absent because the
    // procedure tests for it first.
    return code == 32768 || code == 32769 || (code >= 32771 && code <= 32774) || (code >= 32778 && code <= 32785) ||
           code == 32787 || code == 32788;
}

}  // namespace dllhobb_detail

void RegisterDllHobbClass() {
    plat::WindowClass cls;
    cls.name = kDllHobbClass;
    cls.style = plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW;
    cls.proc = DllHobbWndProc;
    cls.windowExtra = kDllHobbExtraBytes;
    if (!plat::registerClass(cls))
        Raise(err::kMemory);
}

intptr_t DllHobbWndProc(plat::Event& e) {
    try {
        plat::WindowId parent = plat::parent(e.window);
        switch (e.kind) {
            case plat::Ev::KeyDown:
                if (e.wparam == plat::VK_RETURN)
                    plat::post(parent, plat::Ev::Command, 1, plat::makeWparam(1, 0), 0);
                break;
            case plat::Ev::MouseMove:
            case plat::Ev::ButtonDown:
            case plat::Ev::ButtonUp:
            case plat::Ev::ButtonDblClk:
                plat::post(parent, e.kind, e.code, e.wparam, e.lparam);
                break;
            case plat::Ev::User:
                // send returns after the parent has handled the message, so the parent acts before
                // the default handling below; a posted message just joins the queue.
                if (e.code == 32770)
                    plat::send(parent, e.kind, e.code, e.wparam, e.lparam);
                else if (dllhobb_detail::PostedOn(e.code))
                    plat::post(parent, e.kind, e.code, e.wparam, e.lparam);
                break;
            default:
                break;
        }
        return plat::defWindowProc(e);
    } catch (...) {
        return 0;
    }
}

}  // namespace iw
