#pragma once
// The busy state of long operations and the user's abort request. The
// first abort poll of an operation shows the wait cursor and the nine-frame
// indicator in control 656 of the status toolbar; the main loop's idle step
// takes it down. Windows live on the main thread, so the indicator is not
// drawn by a thread of its own: each poll advances the frame once its
// interval (a second) has passed.
//
// The abort poll (installed into UserAbort.h) recognises Escape pending in
// the queue or held down, and a left-button press on the indicator (or
// anywhere while the document layer's abort-on-click mode is on).

#include <cstdint>

#include "platform/base.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

inline constexpr int32_t kBusyIndicatorControl = 656;
inline constexpr int32_t kBusyFrameFirstIcon = 30450;
inline constexpr int32_t kBusyFrameCount = 9;
inline constexpr uint32_t kBusyFrameIntervalMs = 1000;

// The status toolbar's side: its control 656 (0 while there is none), how a
// frame is drawn into it, how it is enabled, and how the status text is
// cleared. The toolbar installs these when it is made; without them
// nothing is drawn and the frame index still advances.
struct BusyIndicatorControl {
    plat::WindowId window = 0;
    void (*drawIcon)(plat::WindowId control, const plat::Bitmap& frame) = nullptr;
    void (*enable)(plat::WindowId control, bool on) = nullptr;
    void (*clearStatusText)() = nullptr;
};
void SetBusyIndicatorControl(const BusyIndicatorControl& control);

// Loads the nine frames (script library icons 30450 to 30458, 16 pixels)
// and installs the abort poll and the indicator into the layers below.
// False when the indicator could not start: no busy state is ever shown
// then, and the abort poll still runs. No error is reported.
bool StartBusyThread();
// Ends the indicator (the application quits): the busy state goes down and
// the frames are released. The abort poll stays installed.
void EndBusyThread();

// The busy state on (the wait cursor, frame 0, control 656 enabled when
// the indicator-enable flag is set) or off (the saved cursor back, the
// control disabled). Both reset the abort state. Answers the saved cursor;
// nothing happens (0) when the indicator did not start.
plat::CursorId SetBusyIndicator(bool on);
// True when the user asked to abort; otherwise shows the busy state when it
// is not shown yet (or advances its frame) and answers false.
bool BusyPollAbortShowBusy();
// Ends the busy state when it is shown and resets the abort state; the
// saved cursor, or 0.
plat::CursorId BusyStopIndicator();

// The abort poll of the queue (UserAbortRequested's): see the top.
bool PollUserAbortInput();

// What a test or the status toolbar reads.
bool IsBusyIndicatorShown();
int32_t BusyFrameIndex();

namespace busy_testing {
// The clock the frames advance by (milliseconds); null: plat::tickCount.
void SetClock(uint32_t (*clock)());
// Makes the next StartBusyThread fail, as a failed thread start does.
void FailNextStart(bool fail);
}  // namespace busy_testing

}  // namespace iw
