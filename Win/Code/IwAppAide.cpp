/*
 * Drives the application's frame window: creates it hidden, pumps events until no more come, and
 * answers the frame's own messages. NewAppAide builds the aide with its window; SetStartupFiles
 * has to follow that, because creating the window clears the startup path. Run then shows the
 * frame, starts the application object, opens the startup document and enters the loop. A path
 * handed over later arrives as a user event and takes the same route through SetStartupFiles and
 * OpenDocuments. Opening goes through a process-wide hook, so while none is installed a path is
 * kept but nothing is opened.
 */
#include "Win/Code/IwAppAide.h"

#include "Core/Other/EditHelpers.h"
#include "Win/Code/IwApp.h"

#include "Win/Code/CommandLine.h"
#include "Win/Code/DrawPort.h"
#include "Win/Code/MWindow.h"
#include "Win/Code/WindowBinding.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/dnd.h"
#include "platform/event.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(IwAppAide);

namespace aide_detail {
OpenDocumentHook gOpenDocument = nullptr;
}  // namespace aide_detail

void SetOpenDocumentHook(OpenDocumentHook hook) {
    aide_detail::gOpenDocument = hook;
}

IwAppAide* NewAppAide(int showCommand) {
    auto* aide = new IwAppAide();
    // When window creation throws, the caller gets no pointer, so the aide is deleted here before
    // the exception travels on.
    try {
        aide->CreateFrameWindow(IwAppAide::kClassId, showCommand);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

MApp* IwAppAide::CreateFrameWindow(int32_t classId, int) {
    // The requested show state is ignored: the frame starts hidden, and Run shows it with its own
    // argument.
    MApp* result = MApp::CreateFrameWindow(classId, plat::SW_HIDE);
    startupPath_.reset();
    SetNeedsIdle(true);
    return result;
}

void IwAppAide::SetStartupFiles(const std::optional<std::string>& path, int32_t printFlag) {
    startupPath_ = path;
    printFlag_ = printFlag;
}

void IwAppAide::OpenDocuments() {
    if (startupPath_ && aide_detail::gOpenDocument)
        aide_detail::gOpenDocument(*startupPath_);
}

intptr_t IwAppAide::FrameWindowProc(plat::Event& e) {
    using plat::Ev;
    try {
        switch (e.kind) {
            case Ev::Destroy:
                plat::acceptFiles(e.window, false);
                return plat::mdi::defFrameProc(e, GetMDIClient());
            case Ev::Close:
                if (IsApplicationClosing())
                    return MApp::FrameWindowProc(e);
                // The flag is up while Quit runs, so a second close event arriving in that time
                // goes to the base class instead of starting another Quit.
                SetApplicationClosing(true);
                Quit();
                SetApplicationClosing(false);
                return 0;
            case Ev::User:
                if (e.code == kHandOverMessage) {
                    std::string path = ReadForwardedCommandLine();
                    if (!path.empty()) {
                        // Flag 0 replaces an earlier print request. A failed open is swallowed
                        // below, and the hand-over still answers 0.
                        SetStartupFiles(path, 0);
                        try {
                            OpenDocuments();
                        } catch (const ExceptionRec&) {
                        }
                    }
                    return 0;
                }
                break;
            default:
                break;
        }
        return MApp::FrameWindowProc(e);
    } catch (const ExceptionRec&) {
        throw;
    } catch (...) {
        return 0;
    }
}

int32_t IwAppAide::Run(int showCommand) {
    try {
        plat::WindowId frame = GetFrameWindow();
        plat::show(frame, showCommand);
        plat::activate(frame);
        StartRunning();
        if (IwApp* app = PeekIwApp())
            app->StartUp();
        if (startupPath_) {
            OpenDocuments();
            // The print command is posted rather than handled here, so it is taken up by the main
            // loop after the open has returned.
            if (printFlag_ == 1)
                plat::post(frame, plat::Ev::Command, kPrintCommand, kPrintCommand, 0);
        }
        MainMessageLoop();
        if (!IsShutDown())
            ShutDown();
    } catch (const ExceptionRec&) {
        if (!IsShutDown())
            ShutDown();
        plat::beep();
    }
    return 0;
}

Word IwAppAide::Quit() {
    try {
        // A refusal returns before the frame is hidden, leaving the window as it was.
        if (IwApp* app = PeekIwApp(); app && !app->CanQuit(true))
            return 0;
        plat::show(GetFrameWindow(), plat::SW_HIDE);
        return MApp::Quit();
    } catch (const ExceptionRec&) {
        return 0;
    }
}

void IwAppAide::MainMessageLoop() {
    plat::Event e;
    while (plat::getEvent(e)) {
        try {
            plat::WindowId client = GetMDIClient(), frame = GetFrameWindow();
            // The event goes to the MDI system keys, then to the frame accelerators, then to the
            // modeless window; the first taker ends the search, and plain dispatch comes last.
            bool taken = client && plat::mdi::translateSysAccel(client, e);
            const std::vector<plat::Accel>* table = GetFrameAccelerators();
            if (!taken && frame && table)
                taken = plat::translateAccelerator(frame, *table, e);
            if (!taken) {
                // Ports still pushed from earlier handling are popped before the next dispatch,
                // except during mouse tracking, which spans several events.
                if (!IsTrackingMouse() && PortFrameDepth() > 0)
                    PortPopAll();
                plat::WindowId modeless = GetActiveModelessWindow();
                bool navigated = false;
                if (modeless && plat::isWindow(modeless)) {
                    navigated = plat::isDialogEvent(modeless, e);
                    if (!navigated && table)
                        navigated = plat::translateAccelerator(modeless, *table, e);
                }
                if (!navigated) {
                    plat::translate(e);
                    plat::dispatch(e);
                }
            }
            OnIdle();
        } catch (const ExceptionRec& err) {
            // Code 0 ends the event silently, other codes beep; the loop goes on in both cases.
            if (err.code() != 0)
                plat::beep();
        }
    }
}

void IwAppAide::OnIdle() {
    // The high word tells which of these inputs are waiting. While there are some, idle work is
    // put off so that keys and mouse stay responsive.
    if (plat::hiWord(plat::queueStatus(plat::QS_KEY | plat::QS_MOUSEBUTTON | plat::QS_MOUSEMOVE)) != 0)
        return;
    // Read before DoIdle, so that a request cleared by DoIdle still earns the application object
    // its Idle call.
    const bool appIdle = IdleUpdateRequested();
    if (NeedsIdle())
        DoIdle();
    if (IwApp* app = PeekIwApp(); app && (appIdle || NeedsIdle()))
        app->Idle();
}

}  // namespace iw
