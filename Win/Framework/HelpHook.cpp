/*
 * Looks at each event before the window procedure does: true means the event was consumed, false
 * lets the procedure go on, and several cases do their bookkeeping and still answer false so that
 * the window also sees the event. Help for a command is shown at once through the help object,
 * while help for a window is asked for by posting kShowWindowHelpMessage to it. The help object
 * may be absent; then the help cases pass their events on, and the window list and drag handling
 * work as before.
 */
#include "Win/Framework/HelpHook.h"

#include "Core/Db/AppShell.h"
#include "Core/Db/EditHelpers.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/MWindow.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"

namespace iw {

namespace help_hook_detail {

// A command in help mode: the help of the window it went to, or of the
// command's context.
bool HelpModeCommand(plat::Event& e, IWHelp* help) {
    const int32_t id = int32_t(plat::loWord(e.wparam));
    // Tested before the general case, since the end command would otherwise be looked up as a
    // topic.
    if (id == kHelpModeEndCommand) {
        help->LeaveHelpMode();
        return true;
    }
    // Choosing the enter command again while in the mode is swallowed and the mode stays on.
    if (id == kHelpModeCommand)
        return true;
    // Without a frame the second test is skipped, and the command is looked up by its id instead.
    // This path only posts the request and does not itself leave help mode.
    if (id == kHelpWindowCommand || (help->Frame() && e.window != help->Frame())) {
        plat::post(e.window, plat::Ev::User, kShowWindowHelpMessage, 0, 0);
        return true;
    }
    // ShowTopic also leaves help mode, so one choice ends it. Command 544, for example, shows
    // context 153.
    help->ShowTopic(HelpContextForCommand(id));
    return true;
}

}  // namespace help_hook_detail

bool RunModalIdlePass() {
    if (!IdleUpdateRequested() || IsTrackingMouse())
        return false;
    RunAppIdle();
    return true;
}

bool HelpHookMessage(plat::Event& e, bool dialog) {
    using plat::Ev;
    IWHelp* help = GetHelp();
    // Read once before the switch: a case that enters or leaves help mode still acts on the state
    // the event arrived in.
    const bool helpMode = help && help->InHelpMode();
    switch (e.kind) {
        case Ev::Create:
        case Ev::InitDialog:
            RegisterAppDialog(e.window);
            return false;
        case Ev::Destroy:
            UnregisterAppDialog(e.window);
            return false;
        case Ev::Activate:
            // Only the low word tells activation from deactivation; the high word carries the
            // minimized state and must not take part in the comparison.
            NoteAppWindowActivation(e.window, plat::loWord(e.wparam) != plat::WA_INACTIVE);
            return false;
        case Ev::MdiActivate:
            // The lparam names the child being activated, so the same event reads as a
            // deactivation for the child that loses its place.
            NoteAppWindowActivation(e.window, plat::WindowId(e.lparam) == e.window);
            return false;
        case Ev::SetCursor:
            if (!helpMode)
                return false;
            // The cursor is set again on each such event, and consuming it keeps the window from
            // putting its own cursor back. A dialog procedure's return value does not carry the
            // message's result, so that is set separately.
            plat::setCursor(help->HelpCursor());
            if (dialog)
                plat::setDlgResult(e.window, 1);
            return true;
        case Ev::MouseMove:
            if (helpMode)
                return true;
            // Another window under the mouse: the framework window the
            // mouse was tracked over hears that it left.
            LeaveMouseOverWindowFor(e.window);
            return false;
        case Ev::InitMenu:
        case Ev::InitMenuPopup:
            if (helpMode)
                plat::setCursor(help->HelpCursor());
            return false;
        case Ev::ButtonDown:
            if (!helpMode || e.code != plat::VK_LBUTTON)
                return false;
            // The press is consumed, so the click asks for help and does not act on the window.
            plat::post(e.window, Ev::User, kShowWindowHelpMessage, 513, 0);
            return true;
        case Ev::ButtonUp:
            // A drag that ends over another window ends in the document
            // window it started in.
            if (e.code != plat::VK_LBUTTON || !IsTrackingMouse())
                return false;
            return HandReleaseToTracker(e.window, plat::pointOf(e.lparam));
        case Ev::KeyDown:
            if (e.wparam == plat::VK_F1 && help) {
                if (plat::keyState(plat::VK_SHIFT) < 0)
                    help->EnterHelpMode();
                else
                    plat::post(e.window, Ev::User, kShowWindowHelpMessage, 0, 0);
                return true;
            }
            if (e.wparam == plat::VK_ESCAPE && helpMode) {
                help->LeaveHelpMode();
                return true;
            }
            // A negative key state means the key is down, so this leaves every key except Ctrl+Tab
            // to the window.
            if (e.wparam != plat::VK_TAB || plat::keyState(plat::VK_CONTROL) >= 0)
                return false;
            ActivateNextAppWindow(plat::keyState(plat::VK_SHIFT) < 0 ? kNextAppWindowBackward
                                                                     : kNextAppWindowForward);
            return true;
        case Ev::Command: {
            if (!help)
                return false;
            if (helpMode)
                return help_hook_detail::HelpModeCommand(e, help);
            const int32_t id = int32_t(plat::loWord(e.wparam));
            if (id == kHelpWindowCommand) {
                plat::post(e.window, Ev::User, kShowWindowHelpMessage, 0, 0);
                return true;
            }
            if (id == kHelpModeCommand) {
                help->EnterHelpMode();
                return true;
            }
            // Outside help mode there is nothing to end, but the command is still consumed.
            if (id == kHelpModeEndCommand)
                return true;
            if (id == kHelpContentsCommand || id == kHelpStartCommand) {
                help->ShowTopic(HelpContextForCommand(id));
                return true;
            }
            return false;
        }
        case Ev::SysCommand: {
            // The system uses the low four bits itself, so they are masked off before comparing:
            // 0xF093 becomes 0xF090.
            const uint32_t command = e.code & 0xFFF0u;
            if (helpMode) {
                // The menus stay reachable (by keyboard and mouse) to choose
                // the item whose help is asked for.
                return command != plat::SC_KEYMENU && command != plat::SC_MOUSEMENU;
            }
            if (plat::keyState(plat::VK_MENU) < 0)
                return false;
            if (command == plat::SC_NEXTWINDOW || command == plat::SC_PREVWINDOW) {
                ActivateNextAppWindow(command == plat::SC_NEXTWINDOW ? kNextAppWindowForward
                                                                    : kNextAppWindowBackward);
                return true;
            }
            return false;
        }
        case Ev::EnterIdle:
            if (!help)
                return false;
            if (e.wparam == plat::MSGF_MENU) {
                // F1 held on a menu item: help mode, and the item is chosen
                // so that its help shows.
                if (!helpMode && plat::keyState(plat::VK_F1) < 0) {
                    // Help mode must be on before the posted Return chooses the item, so that the
                    // resulting command reaches HelpModeCommand and is not carried out.
                    help->EnterHelpMode();
                    if (const auto owner = plat::WindowId(e.lparam))
                        plat::post(owner, Ev::KeyDown, plat::VK_RETURN, plat::VK_RETURN, 0);
                }
            } else if (e.wparam == plat::MSGF_DIALOGBOX && e.window == help->Frame()) {
                // A modal dialog of the frame holds the main loop: the idle
                // pass that was asked for runs from here.
                RunModalIdlePass();
            }
            return false;
        case Ev::User:
            if (e.code != kNextAppWindowMessage)
                return false;
            // HelpMessageFilter posts this for Ctrl+Tab in a dialog, with 1 for forward and 0 when
            // Shift is held.
            ActivateNextAppWindow(e.wparam ? kNextAppWindowForward : kNextAppWindowBackward);
            return true;
        default:
            return false;
    }
}

}  // namespace iw
