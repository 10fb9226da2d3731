// The wait for a component's transfer: dialog 30700 polling twice a second.
#include "tools/TransferWait.h"

#include <memory>
#include <string>

#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace transferwait_detail {

// Set when the dialog initialises and cleared when it is destroyed; RunTransferWait then puts back
// the value it found.
plat::WindowId& Shown() {
    static plat::WindowId shown = 0;
    return shown;
}

// The text's first "%s" becomes the name; the name itself is not read as
// a format.
std::string FillName(std::string text, const std::string& name) {
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

// Control 102 shows the information icon at its origin.
void SubclassIcon(plat::WindowId control) {
    if (!control)
        return;
    // The closure has to exist before setProc can return the previous procedure, so both share a
    // heap slot that is filled in after the closure is made.
    auto old = std::make_shared<plat::WndProc>();
    *old = plat::setProc(control, [old](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::Paint) {
            plat::Rect area{};
            bool erase = false;
            if (std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, area, erase))
                plat::drawIcon(*dc, {0, 0}, plat::loadIcon(plat::IDI_INFORMATION));
            return 0;
        }
        if (e.kind == plat::Ev::Destroy && *old) {
            // Putting the previous procedure back may release this closure and its hold on the
            // slot, so the last call goes through a copy on the stack.
            plat::WndProc previous = *old;
            plat::setProc(e.window, previous);
            return previous(e);
        }
        return *old ? (*old)(e) : plat::defaultProc(e);
    });
}

void Finish(plat::WindowId dialog, TransferWaitRecord& r, intptr_t result) {
    // Set before the dialog ends, so that a late timer event or button press finds the wait over
    // and does nothing.
    r.finished = true;
    plat::killTimer(dialog, kTransferWaitTimer);
    EndModalDialog(dialog, result);
}

// The user ends the wait: the component is told to stop; a partial result
// is kept with OK.
void UserEnds(plat::WindowId dialog, TransferWaitRecord& r, intptr_t result) {
    r.error = 0;
    if (r.stop)
        r.stop(kTransferCancelled);
    // OK leaves hasResult as the last tick set it. With earlyAccept the user can press OK before
    // anything has arrived, so IDOK may come back with hasResult false.
    if (result != plat::IDOK)
        r.hasResult = false;
    Finish(dialog, r, result);
}

// One poll step. The transfer advances before it is polled, so a step that completes it ends the
// wait in the same tick. A record without a poll function counts as cancelled, and a non-negative
// state below 0x80000000 that matches no named state just waits for the next tick.
void Tick(plat::WindowId dialog, TransferWaitRecord& r) {
    if (r.finished)
        return;
    if (r.step)
        r.step();
    const int64_t state = r.poll ? r.poll() : kTransferCancelled;
    if (state == kTransferComplete) {
        r.hasResult = true;
        Finish(dialog, r, plat::IDOK);
    } else if (state == kTransferPartial) {
        // The timer keeps running: a later tick may still complete the transfer, or cancel or fail
        // it and drop this result. Until then OK lets the user keep it.
        r.hasResult = true;
        plat::enable(plat::dlgItem(dialog, plat::IDOK), true);
    } else if (state == kTransferCancelled) {
        r.hasResult = false;
        r.error = 0;
        Finish(dialog, r, plat::IDCANCEL);
    } else if (state < 0 || state >= 0x80000000ll) {
        // A failure code, whether it came as a negative 32-bit value or as
        // its unsigned HRESULT form.
        r.hasResult = false;
        // Stored in the form it came in: 0x80004005 may arrive as -2147467259 or as 2147500037,
        // and both take this branch, so a reader of error must accept either.
        r.error = state;
        Finish(dialog, r, plat::IDCANCEL);
    }
}

}  // namespace transferwait_detail

plat::WindowId ShownTransferWait() {
    return transferwait_detail::Shown();
}

namespace transferwait_detail {
uint32_t& PollMs() {
    static uint32_t ms = kTransferWaitMs;
    return ms;
}
}  // namespace transferwait_detail

void SetTransferWaitMsForTesting(uint32_t ms) {
    transferwait_detail::PollMs() = ms ? ms : kTransferWaitMs;
}

intptr_t RunTransferWait(TransferWaitRecord& record) {
    namespace tw = transferwait_detail;
    MApp* app = GetCurrentAide();
    const plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    // Clears what an earlier run left in the record; a finished still true would make Tick and the
    // buttons ignore everything.
    record.finished = false;
    record.hasResult = false;
    record.error = 0;
    // A wait started while another is open overwrites the shown window and its Destroy sets 0, so
    // the outer dialog's id is kept here for restoring.
    const plat::WindowId before = tw::Shown();
    // The handler holds the record by reference and writes to it from timer and button events, so
    // the record must live until the dialog returns.
    const intptr_t result =
        RunResourceDialog(kTransferWaitDialog, frame, 0, [&record](plat::Event& e) -> intptr_t {
            switch (e.kind) {
            case plat::Ev::InitDialog: {
                tw::Shown() = e.window;
                const plat::WindowId text = plat::dlgItem(e.window, kTransferWaitText);
                if (text)
                    plat::setText(text, tw::FillName(plat::text(text), record.name));
                plat::enable(plat::dlgItem(e.window, plat::IDOK), record.earlyAccept);
                plat::enable(plat::dlgItem(e.window, plat::IDCANCEL), !record.earlyAccept);
                CenterWindowOnFrame(e.window);
                tw::SubclassIcon(plat::dlgItem(e.window, kTransferWaitIcon));
                plat::setTimer(e.window, kTransferWaitTimer, tw::PollMs());
                ModalDisableWindows(e.window, true);
                return 1;
            }
            case plat::Ev::Timer:
                if (e.code == kTransferWaitTimer || e.wparam == kTransferWaitTimer)
                    tw::Tick(e.window, record);
                return 1;
            case plat::Ev::Command:
                if (plat::loWord(e.wparam) == plat::IDOK || plat::loWord(e.wparam) == plat::IDCANCEL) {
                    // With earlyAccept, Escape has no effect for the whole wait: Cancel is
                    // disabled at the start and Tick enables only OK.
                    const auto id = plat::loWord(e.wparam);
                    // A disabled button takes no press (Escape or Enter
                    // reach the dialog even so).
                    if (!record.finished && plat::isEnabled(plat::dlgItem(e.window, id)))
                        tw::UserEnds(e.window, record, id);
                    return 1;
                }
                return 0;
            case plat::Ev::Destroy:
                // Also covers a dialog destroyed without passing through Finish, which otherwise
                // stops the timer.
                plat::killTimer(e.window, kTransferWaitTimer);
                if (tw::Shown() == e.window)
                    tw::Shown() = 0;
                return 0;
            default:
                return 0;
            }
        });
    tw::Shown() = before;
    record.finished = true;
    // Every result but IDOK, a dialog that failed to run included, becomes IDCANCEL, and a partial
    // result noted by an earlier tick is dropped with it. The error stays, so the caller can tell
    // a failure from a cancel.
    if (result != plat::IDOK) {
        record.hasResult = false;
        return plat::IDCANCEL;
    }
    return plat::IDOK;
}

}  // namespace iw
