#pragma once
// The panel library's frame: its start-up and process-wide state, the five
// window classes it registers, the window base AWindow with the window
// procedure that binds an object to its window, and the free helpers
// (rectangle conversions, control cloning, transparent bitmaps, button icons
// and notifications).
//
// An object and its window are bound through the window's GWL_USERDATA
// word, which holds the AWindow pointer. A window made by AWindow::Create
// binds on NcCreate; a panel made from a dialog template binds on
// InitDialog. Either way the creation parameter travels as a creation
// record {user data, object}, and the object's dispatch sees the user data
// in its place. Destroying the window deletes the object, and deleting the
// object destroys the window, each exactly once (the destroy flag).

#include <cstdint>
#include <string>

#include "platform/base.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

class AWindow;

// What the creation parameter of a library window carries.
struct KUICreationRecord {
    void* userData = nullptr;
    AWindow* object = nullptr;
};

// The class names the library registers.
inline constexpr char kAWindowClass[] = "AWindow";
inline constexpr char kKUIPanelClass[] = "KUIPanel";
inline constexpr char kToolBarClass[] = "Class_ToolBar";
inline constexpr char kToolBarContainerClass[] = "ToolBarContainer";
inline constexpr char kControlBarClass[] = "ControlBar";
// The line the library's procedures report a caught exception with.
inline constexpr char kKUIExceptionLine[] = "EXCEPTION THROWN!\n";

// Stores the template module (panel and sheet templates), the frame window
// (kept only when it is a live window: the panels' default owner and the
// area they snap into), the host's current-panel slot, and the icon module
// (the template module when null). The host calls it once at start-up,
// before it makes any panel, sheet or toolbar.
void KUIInitialize(const plat::Module* templates, plat::WindowId frame, plat::WindowId* currentSlot,
                   const plat::Module* icons);
// The window in the host's current-panel slot (0 without a slot).
plat::WindowId KUIGetCurrentDialog();
// Stores the window in the slot and answers the one it replaced.
plat::WindowId KUISetCurrentDialog(plat::WindowId window);

namespace kui {

// The library's load: registers the five classes (a class that exists is
// left alone) and counts the attach once; true when every class could be
// made. Called by KUIInitialize and by everything that makes a library
// window, so that a library used without start-up still has its classes.
bool Attach();
// The library's unload: counts down and unregisters the classes it
// registered (those with no window left).
void Detach();
int32_t AttachCount();
const plat::Module* TemplateModule();
const plat::Module* IconModule();
plat::WindowId FrameWindow();
// Forgets what KUIInitialize stored (the host's end, and tests).
void ResetState();
// The class procedure of "AWindow" and "KUIPanel" and of every library
// window once it exists.
intptr_t CommonWindowProc(plat::Event& e);
// The library's debugger line: written to the error stream and counted.
void DebugLine(const char* text);
int32_t DebugLineCount();
// The button-icon loader: for a button with BS_ICON, the icon named by its
// control id (byId = 1) or its text, 16 pixels square when small = 1, else
// 32, from the icon module, then the template module; set with BM_SETIMAGE.
// True when an icon was set.
bool LoadButtonIcon(plat::WindowId button, int32_t small, int32_t byId);
// Sends Notify to the parent: wparam the control's id, a header {control,
// its id, code}. Answers the parent's result.
intptr_t SendNotification(plat::WindowId parent, plat::WindowId control, int32_t code);

// Keeps a creation record known while the window it travels to is made:
// only such records are read back from a creation parameter or an
// InitDialog lparam, so user data is never taken for one. A dialog's record
// binds on InitDialog only: the events of the dialog's creation go by as
// they do for a template's window, which has no creation parameter.
class RecordInFlight {
public:
    explicit RecordInFlight(const KUICreationRecord* record, bool dialog = false);
    ~RecordInFlight();
    RecordInFlight(const RecordInFlight&) = delete;
    RecordInFlight& operator=(const RecordInFlight&) = delete;

private:
    const KUICreationRecord* record_;
};

}  // namespace kui

class AWindow {
public:
    AWindow() = default;
    // One object per window: copies would each destroy the same window.
    AWindow(const AWindow&) = delete;
    AWindow& operator=(const AWindow&) = delete;
    virtual ~AWindow();

    // The default handling of what _Dispatch leaves (the plain window's).
    virtual intptr_t DefaultDispatch(plat::Event& e);
    // The window's events. A handler answers non-zero to ask for default
    // processing: _Dispatch then answers what DefaultDispatch answers; zero
    // means handled and the answer is 0. A handler that throws counts as 0.
    virtual intptr_t _Dispatch(plat::Event& e);

    // The handle while it names a live window, else 0.
    plat::WindowId GetHandle() const;
    // Stores 0 or a live window; answers the previous handle.
    plat::WindowId SetHandle(plat::WindowId window);
    // A window of class "AWindow" bound to this object; 0 when it cannot be
    // made.
    plat::WindowId Create(const std::string& name, uint32_t style, int32_t x, int32_t y, int32_t width,
                          int32_t height, plat::WindowId parent, uint32_t menu, void* data);
    plat::WindowId CreateEx(uint32_t exStyle, const std::string& name, uint32_t style, int32_t x, int32_t y,
                            int32_t width, int32_t height, plat::WindowId parent, uint32_t menu, void* data);
    int32_t Enable(int32_t on) const;
    // Minimises the window (CloseWindow).
    int32_t Close() const;
    // 1 shows, anything else hides; 0 without a window.
    int32_t Show(int32_t show) const;
    int32_t Destroy();
    int32_t Move(const plat::Point* to) const;
    int32_t Move(int32_t x, int32_t y) const;
    int32_t GetPosition(plat::Point* at) const;
    int32_t Size(const plat::Size* size) const;
    int32_t OffsetWindow(const plat::Size* by) const;
    int32_t SizeAndPosition(const plat::Rect* rect) const;
    int32_t SizeAndPosition(const plat::Rect& rect) const { return SizeAndPosition(&rect); }
    // Moves the window under another parent (0: to the screen), keeping
    // its place in the new parent's client area; answers the previous
    // parent (0 when it was top-level or could not be moved), or the
    // argument itself without a window.
    plat::WindowId SetParent(plat::WindowId parent);
    int32_t IsVisible() const;
    int32_t IsEnabled() const;
    int32_t GetDestroyFlag() const { return destroyFlag_; }
    int32_t SetDestroyFlag() { return destroyFlag_ = 1; }
    // 1 with a sizing border, else the flag SetSizeable stored.
    int32_t IsSizeable() const;
    // Adds or removes WS_THICKFRAME to match; answers the former bit.
    int32_t SetSizeable(int32_t on);
    uint32_t AddStyle(uint32_t bits);
    uint32_t RemoveStyle(uint32_t bits);
    // The client rectangle of a window rectangle, by what adjustRect adds.
    void _ClientFromWindowRect(plat::Rect& r) const;
    virtual intptr_t OnDestroy();
    // SC_CLOSE (the low four bits ignored) hides the window and deletes the
    // object: 0. Other commands: 1.
    virtual intptr_t OnSysCommand(uint32_t command, int32_t x, int32_t y);

    static void GetWndClassEx(plat::WindowClass& cls);
    // The front of the classes whose procedure makes the object itself.
    static intptr_t ControlWindowProc(plat::Event& e, AWindow* created);
    // The object bound to the window (GWL_USERDATA), or null.
    static AWindow* FromWindow(plat::WindowId window);

protected:
    plat::WindowId window_ = 0;
    int32_t destroyFlag_ = 0;
    int32_t sizeable_ = 0;
};

int32_t Height(const plat::Rect& r);
int32_t Width(const plat::Rect& r);
int32_t ScreenToClient(plat::WindowId window, plat::Rect* r);
int32_t ClientToScreen(plat::WindowId window, plat::Rect* r);
// A hidden copy of a control under a new parent, with the id given: class,
// text, styles, place (a combo box's height includes its dropped list),
// font and button images. The module is not used. destroySource = 1
// destroys the source first. 0 when the copy cannot be made.
plat::WindowId CloneControl(const plat::Module* module, plat::WindowId source, plat::WindowId parent, uint32_t id,
                            int32_t destroySource, void* param);
// The source with every pixel of the transparent colour replaced by the
// background colour; an empty bitmap for an empty source. deleteSource = 1
// empties the source.
plat::Bitmap CreateTransparentBitmap(plat::Bitmap* source, plat::Color background, plat::Color transparent,
                                     int32_t deleteSource);

}  // namespace iw
