#pragma once
// Small window-state and handle helpers that other parts of the program
// call: the list panels' maximise and minimise hooks, the test whether a
// window may be maximised, and (from the document model, Core/Db/HandleHolder.h)
// the owner of one memory handle.

#include <cstdint>

#include "Core/Db/HandleHolder.h"
#include "platform/base.h"

namespace iw {

// Hooks of the list panels' system-command handler (the tabbed panels that
// hold the colour list, layers or styles), called while it handles
// SC_MAXIMIZE and SC_MINIMIZE when the panel's hook flag is 1. They have no
// effect on the panel; each call is only counted (PanelHookCalls), so that
// the handler's use of them can be seen.
void PanelMaximizeHook(plat::WindowId window, plat::Rect* placement, bool flag);
void PanelMinimizeHook(plat::WindowId window, plat::Rect* placement, bool flag);
struct PanelHookCounts {
    int32_t maximize = 0, minimize = 0;
    plat::WindowId lastWindow = 0;
};
PanelHookCounts PanelHookCalls();

// False for the application's frame window (the one MApp::CreateFrameWindow
// made), whatever its style; otherwise whether the window's style has
// WS_MAXIMIZEBOX (0x10000, the bit a rolled-up panel carries). False for a
// dead window. StoreWindowPlacement asks it which placement records a
// window updates; the aide asks it before it unrolls a panel.
bool CanMaximizeWindow(plat::WindowId window);

}  // namespace iw
