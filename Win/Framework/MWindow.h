#pragma once
// MWindow: the object behind one framework window, by default a document
// window (an MDI child of class "MDOCUMENT"). It owns the window's canvas and
// root view, keeps the target that receives keys and commands, and turns the
// window's messages into responder events: presses are hit-tested through
// the views and start a tracked drag with the mouse captured; moves, key
// changes and a repeat timer feed the tracker; releases end it with MouseUp
// or ContextClick.
//
// One drag runs at a time: the tracking state is process-wide.

#include <cstdint>
#include <string>

#include "Core/Object/ClassIds.h"
#include "Core/Geometry/FixedRect.h"
#include "Win/Framework/MRespond.h"
#include "platform/base.h"

namespace plat {
struct Event;
}

namespace iw {

class MCanvas;
class MView;

// The timer that repeats Track while a tracker asks for it.
inline constexpr uint32_t kTrackTimerId = 100;
// The class of document windows.
inline constexpr char kDocumentWindowClass[] = "MDOCUMENT";
// Toolbar control and message that refresh the list of open windows.
inline constexpr int32_t kWindowListControl = 825;
inline constexpr uint32_t kWindowListRefresh = 33024;

class MWindow : public MRespond {
    IW_OBJECT_CLASS(MWindow, classid::kMWindow)
public:
    static constexpr uint32_t kShown = 0x1;
    static constexpr uint32_t kModal = 0x2;
    static constexpr uint32_t kDialog = 0x4;

    MWindow() = default;
    ~MWindow() override;

    // WM_CLOSE's operation: hides, leaves the active places, deletes.
    virtual void Close();

    virtual void ForgetHandle(plat::WindowId handle);
    virtual void Activate();
    virtual void Select();
    virtual bool IsShownDocument();
    virtual void DrawAll();
    virtual MCanvas* GetCanvas() const { return canvas_; }
    virtual MView* GetRootView() const { return rootView_; }
    virtual MRespond* GetTarget() const { return target_; }
    virtual uint32_t GetFlags() const { return flags_; }
    virtual bool IsModalVisible() { return (flags_ & 3) == 3; }
    virtual void GetContentSize(FixedPoint* smallest, FixedPoint* largest);
    virtual std::string GetTitle();
    virtual void UpdateCanvas();
    virtual bool IsDialogWindow() { return (flags_ & kDialog) != 0; }
    virtual bool IsShown() { return (flags_ & kShown) != 0; }
    virtual void Show();
    virtual void Hide();
    virtual void WindowDeactivated() {}
    virtual void PanelDeactivated() {}
    virtual void SetRootView(MView* view);
    virtual void SetTarget(MRespond* responder);
    virtual void SetModal(bool on);
    virtual void SetContentSize(Fixed width, Fixed height);
    virtual void SetTitle(const std::string& text);
    virtual void WindowHook25() {}
    virtual bool CanClose() { return true; }
    virtual intptr_t WindowProc(plat::Event& e);
    virtual void ControlNotify(intptr_t control, uintptr_t wparam, intptr_t lparam);
    virtual intptr_t DefaultProc(plat::Event& e);
    virtual plat::WindowId GetTopMDIChild();
    virtual plat::WindowId GetHWND() const { return hwnd_; }
    virtual plat::WindowId GetHWND2() const { return hwnd_; }
    virtual MRespond* ClickAt(const ClickInfo& info);
    // phase 0 entered, 1 moved inside, 2 left.
    virtual void MouseOver(int16_t phase, Fixed x, Fixed y);
    // Responder initialisation, creation, canvas and root view; -108 when
    // no window could be made (nothing is left behind).
    virtual void InitWindow(int32_t classId, void* creationArgument);
    virtual plat::WindowId CreateWindow(void* creationArgument);

protected:
    void Dispose() override;
    void SetHandle(plat::WindowId handle) { hwnd_ = handle; }
    void SetFlags(uint32_t flags) { flags_ = flags; }

private:
    friend void HandleWindowSize(plat::WindowId handle, int32_t width, int32_t height);
    intptr_t HandlePress(plat::Event& e);
    intptr_t HandleRelease(plat::Event& e);
    intptr_t HandleMove(plat::Event& e);
    void HandleTimer();
    void TrackRefresh();

    MView* rootView_ = nullptr;
    MRespond* target_ = nullptr;  // retained
    MCanvas* canvas_ = nullptr;   // retained
    uint32_t flags_ = 0;
    plat::WindowId hwnd_ = 0;
    bool closing_ = false;        // the close guard
};

// A document window for the creation argument; -108 when none is made.
MWindow* NewMWindow(void* creationArgument = nullptr);

// Size messages: raises a size below the smallest content size, otherwise
// brings the canvas up to date.
void HandleWindowSize(plat::WindowId handle, int32_t width, int32_t height);

// The drag state trackers and the main loop look at.
bool IsTrackingMouse();
MRespond* GetTracker();
// Set by a tracker during Track to have Track repeated by the timer.
void SetTrackRepeatRequested(bool on);
bool TrackRepeatRequested();
// Set by code inside a click that tracked the mouse by itself.
void SetTrackDone(bool on);
bool TrackDone();
// The window the mouse is over (not retained), or null.
MWindow* GetMouseOverWindow();
// The mouse moved over the window: a framework window the mouse was
// tracked over is told the mouse left it, unless the window is that
// window's view (or the window itself), while no drag tracker is active.
void LeaveMouseOverWindowFor(plat::WindowId window);
// A left-button release that reached a window other than the active
// document window while a drag tracker is active: the point (client
// coordinates of that window) is handed to the tracker as its release in
// the active document window's coordinates, mouse capture is released and
// the tracker forgotten. False when no tracker took it.
bool HandReleaseToTracker(plat::WindowId window, plat::Point client);

}  // namespace iw
