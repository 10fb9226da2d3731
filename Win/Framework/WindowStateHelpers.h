#pragma once
// Small window-state and handle helpers that other parts of the program
// call: the list panels' maximise and minimise hooks, the test whether a
// window may be maximised, and the owner of one memory handle.

#include "Core/Object/Memory.h"
#include "platform/base.h"

namespace iw {

// Hooks of the list panels' system-command handler (colour list, layers and
// styles), called while it handles SC_MAXIMIZE and SC_MINIMIZE when the
// panel's hook flag is 1. They have no effect of their own.
void PanelMaximizeHook(plat::WindowId window, plat::Rect* placement, bool flag);
void PanelMinimizeHook(plat::WindowId window, plat::Rect* placement, bool flag);

// False for the application's frame window (the one MApp::CreateFrameWindow
// made), whatever its style; otherwise whether the window's style has
// WS_MAXIMIZEBOX. False for a dead window.
bool CanMaximizeWindow(plat::WindowId window);

// The owner of one memory handle, or of none. Whoever holds one frees the
// handle only through Free.
class HandleHolder {
public:
    HandleHolder() = default;
    explicit HandleHolder(Handle handle) : handle_(handle) {}
    HandleHolder(const HandleHolder&) = delete;
    HandleHolder& operator=(const HandleHolder&) = delete;
    ~HandleHolder() { Free(); }

    Handle Get() const { return handle_; }
    bool IsEmpty() const { return handle_ == nullptr; }
    // Frees the handle held before and takes this one.
    void Reset(Handle handle);

    // Ends a lock and a dereference the handle reports, disposes of it and
    // empties the holder; an empty holder is left alone, so a second call
    // frees nothing.
    void Free();

private:
    Handle handle_ = nullptr;
};

}  // namespace iw
