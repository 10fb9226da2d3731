/*
 * Shows a wait cursor and an animated indicator during long operations and watches for the user's
 * abort, all from polls on the calling thread and one shared state. StartBusyThread hooks the
 * polls into the layers below and loads the frames. The first BusyPollAbortShowBusy puts the busy
 * state up, later polls advance it by the clock, and BusyStopIndicator takes it down.
 * PollUserAbortInput peeks at the event queue and latches the abort. While no start has succeeded,
 * SetBusyIndicator does nothing, so no busy state appears.
 */
#include "Win/Framework/BusyThread.h"

#include <array>

#include "Core/Db/BusyIndicator.h"
#include "Core/Object/UserAbort.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/resources.h"

namespace iw {

namespace busy_detail {

struct BusyState {
    bool started = false;
    bool shown = false;
    int32_t frame = 0;
    // The tick the current frame counts from; Animate moves it on by whole intervals, so the
    // remainder is not lost.
    uint32_t frameTime = 0;
    plat::CursorId savedCursor = 0;
    bool haveSavedCursor = false;
    std::array<plat::Bitmap, kBusyFrameCount> frames;
    BusyIndicatorControl control;
    uint32_t (*clock)() = nullptr;
    bool failNextStart = false;
};

BusyState& State() {
    static BusyState state;
    return state;
}

uint32_t Now() {
    BusyState& s = State();
    return s.clock ? s.clock() : plat::tickCount();
}

void DrawFrame() {
    BusyState& s = State();
    // The window is checked at each draw, since the control may have been destroyed after it was
    // installed.
    if (s.control.window && s.control.drawIcon && plat::isWindow(s.control.window))
        s.control.drawIcon(s.control.window, s.frames[size_t(s.frame)]);
}

void EnableControl(bool on) {
    BusyState& s = State();
    if (s.control.window && s.control.enable && plat::isWindow(s.control.window))
        s.control.enable(s.control.window, on);
}

// Advances the frame by the whole intervals that passed since it was drawn.
void Animate() {
    BusyState& s = State();
    if (!s.shown)
        return;
    const uint32_t now = Now();
    // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFF00 to 0x00000300
    // gives 1024 ms.
    const uint32_t passed = now - s.frameTime;
    if (passed < kBusyFrameIntervalMs)
        return;
    // With frame 7 and 2500 ms passed, (7 + 2) % 9 wraps to frame 0, and frameTime is set 500 ms
    // back, so that the next frame is due in 500 ms.
    s.frame = int32_t((uint32_t(s.frame) + passed / kBusyFrameIntervalMs) % uint32_t(kBusyFrameCount));
    s.frameTime = now - passed % kBusyFrameIntervalMs;
    DrawFrame();
}

// Whether the press lies on the indicator: its own window or a point inside
// its screen rectangle (a child drawn over it).
bool OnIndicator(const plat::Event& e) {
    const plat::WindowId control = State().control.window;
    if (!control || !plat::isWindow(control))
        return false;
    if (e.window == control)
        return true;
    return plat::windowRect(control).contains(e.pos);
}

}  // namespace busy_detail

void SetBusyIndicatorControl(const BusyIndicatorControl& control) { busy_detail::State().control = control; }

bool StartBusyThread() {
    namespace bd = busy_detail;
    bd::BusyState& s = bd::State();
    // Installed before the failure check, so the abort poll works even when the start answers
    // false.
    SetUserAbortPollHook(&PollUserAbortInput);
    SetBusyIndicatorHooks({&BusyPollAbortShowBusy, [] { BusyStopIndicator(); }});
    if (s.failNextStart) {
        s.failNextStart = false;
        s.started = false;
        return false;
    }
    if (const plat::Module* script = GetScriptModule())
        for (int32_t i = 0; i < kBusyFrameCount; ++i)
            s.frames[size_t(i)] = script->icon(plat::ResId(uint32_t(kBusyFrameFirstIcon + i)), 16);
    s.started = true;
    s.frame = 0;
    return true;
}

void EndBusyThread() {
    namespace bd = busy_detail;
    // Must come before started is cleared: SetBusyIndicator returns at once when not started, and
    // the wait cursor would stay.
    BusyStopIndicator();
    bd::BusyState& s = bd::State();
    s.started = false;
    s.frames = {};
}

plat::CursorId SetBusyIndicator(bool on) {
    namespace bd = busy_detail;
    bd::BusyState& s = bd::State();
    if (!s.started)
        return 0;
    s.frame = 0;
    bd::DrawFrame();
    ResetUserAbort();
    if (on) {
        if (BusyFlag())
            bd::EnableControl(true);
        s.frameTime = bd::Now();
        // Only the change from hidden to shown saves the cursor. A second call while shown would
        // save the wait cursor itself and lose the one to put back.
        if (!s.shown) {
            s.savedCursor = plat::setCursor(plat::loadCursor(plat::IDC_WAIT));
            s.haveSavedCursor = true;
        }
        s.shown = true;
        return s.savedCursor;
    }
    bd::EnableControl(false);
    s.shown = false;
    const plat::CursorId saved = s.savedCursor;
    if (s.haveSavedCursor) {
        plat::setCursor(saved);
        s.haveSavedCursor = false;
        s.savedCursor = 0;
    }
    return saved;
}

bool BusyPollAbortShowBusy() {
    namespace bd = busy_detail;
    // Asked first, so an operation already aborted does not put the busy state up, which would
    // also reset the abort.
    if (UserAbortRequested())
        return true;
    if (!bd::State().shown)
        SetBusyIndicator(true);
    else
        bd::Animate();
    return false;
}

plat::CursorId BusyStopIndicator() {
    namespace bd = busy_detail;
    plat::CursorId saved = 0;
    if (bd::State().shown)
        saved = SetBusyIndicator(false);
    // SetBusyIndicator has reset the abort already when the state was shown; this covers the case
    // where it was not.
    ResetUserAbort();
    return saved;
}

bool PollUserAbortInput() {
    namespace bd = busy_detail;
    using plat::Ev;
    bd::Animate();
    // Posted key and button events count as waiting input too (the
    // program's own synthesised presses).
    const uint32_t status =
        plat::hiWord(plat::pollQueueStatus(plat::QS_KEY | plat::QS_MOUSEBUTTON | plat::QS_POSTMESSAGE));
    if (status & (plat::QS_KEY | plat::QS_POSTMESSAGE)) {
        // Escape held now, or the first key press waiting is Escape (a
        // press and release quicker than the poll leaves only the event).
        bool escape = plat::keyState(plat::VK_ESCAPE, true) < 0;
        plat::Event first;
        // The last argument leaves the event in the queue. Only the first key press is looked at,
        // so an Escape behind another key does not count here.
        if (!escape && plat::peekEvent(first, 0, Ev::KeyDown, Ev::KeyDown, false))
            escape = first.wparam == plat::VK_ESCAPE;
        if (escape) {
            // The typed keys belong to the aborted operation: none is
            // delivered afterwards.
            plat::Event key;
            while (plat::peekEvent(key, 0, plat::KeyFirst, plat::KeyLast, true)) {
            }
            LatchUserAbort();
            if (auto clear = bd::State().control.clearStatusText)
                clear();
            return true;
        }
    }
    if (status & (plat::QS_MOUSEBUTTON | plat::QS_POSTMESSAGE)) {
        plat::Event press;
        if (plat::peekEvent(press, 0, Ev::ButtonDown, Ev::ButtonDown, false) && press.code == plat::VK_LBUTTON) {
            // The press stays in the queue for whoever handles it next.
            if (AbortOnClickMode()) {
                // This mode takes a left press anywhere and notes it as a click, without latching
                // the abort or clearing the status text here.
                NoteAbortByClick();
                return true;
            }
            if (bd::OnIndicator(press)) {
                LatchUserAbort();
                if (auto clear = bd::State().control.clearStatusText)
                    clear();
                return true;
            }
        }
    }
    return false;
}

bool IsBusyIndicatorShown() { return busy_detail::State().shown; }
int32_t BusyFrameIndex() { return busy_detail::State().frame; }

namespace busy_testing {
void SetClock(uint32_t (*clock)()) { busy_detail::State().clock = clock; }
void FailNextStart(bool fail) { busy_detail::State().failNextStart = fail; }
}  // namespace busy_testing

}  // namespace iw
