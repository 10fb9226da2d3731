#pragma once
// Tablet input: the pen pressure the pressure tools read on every motion
// (0 to 1.0 in 16.16) and the switch to the knife while the eraser end of
// the pen touches. The tablet is plat's (plat::tablet); without one the same
// pressure is driven from the keyboard, so that the pressure tools work
// with a mouse: while the Right arrow or "2" is held each reading raises
// the pressure by two steps of the 128-step axis, while the Left arrow or
// "1" is held it lowers it.
//
// Process-wide state of the main thread (a runtime state, reset with the
// runtime): the axis, the raw pressure of the latest packet, the keyboard
// offset, the last pressure handed out and the tool saved while the eraser
// is used.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

class Object;

// The command of the knife tool, which the eraser chooses.
inline constexpr int32_t kKnifeToolCommand = 629;
// The pressure axis without a tablet.
inline constexpr int16_t kKeyboardPressureMax = 128;
// The last result before any reading: no reading equals it, so the first
// one counts as a change.
inline constexpr uint32_t kNoPressureYet = 0xFFFF0000u;

// At start-up: reads the tablet's normal-pressure axis when plat reports a
// tablet; without one tablet input stays off without a message (minimum 0,
// maximum 128) and the keyboard still drives the pressure.
void LoadTablet();
// Opens the tablet context on the application's frame window: nothing
// without a tablet, when it is open already, before the application aide
// exists, or when it was tried once already in this run.
void OpenTabletContext();
void CloseTabletContext();
// At shut-down: closes the context and forgets the tablet.
void UnloadTablet();
bool TabletLoaded();
bool TabletContextOpen();

// Reads the pressure into out (16.16, 0 to 1.0 of the axis maximum): the
// latest packet's pressure clamped into the axis, plus the keyboard offset
// kept within the axis. Answers whether it differs from the last reading.
bool ReadPressure(Fixed* out);
// A pressure a tool set from its own keys (16.16, 0 to 1.0): the keyboard
// offset becomes what the latest packet's pressure needs to read as it, and
// it is the last reading, so that the next reading goes on from it instead
// of taking the tool back to the pressure before the keys.
void SetKeyboardPressure(Fixed pressure);

// The document view's call at every tracking step: every waiting packet
// sets the raw pressure; a packet of the pen tip while a tool is saved makes
// that tool "ActiveTool" again, a packet of the eraser while "CurrentTool"
// is not the knife saves "CurrentTool" (unless one is saved) and makes the
// knife "ActiveTool".
void PollTabletCursor();

// What a test or the view reads of the state.
int16_t TabletPressureMinimum();
int16_t TabletPressureMaximum();
int16_t TabletKeyOffset();
Object* TabletSavedTool();

}  // namespace iw
