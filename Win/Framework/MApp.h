#pragma once
// MApp: the framework's application object. It owns the frame window (class
// "TOLVAPP10.0") and its multiple-document client, keeps the list of the
// program's windows, the active document window and the active panel, routes
// menu commands to them and runs a plain message loop. The product's aide
// derives from it and replaces the frame handler, the run and the quit.
//
// StartUpModules registers the frame and document window classes, loads the
// frame's accelerator table, runs the module initialisers in their fixed
// order and starts the drawing-port stack.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Win/Framework/MRespond.h"
#include "platform/base.h"

namespace plat {
struct Accel;
struct Event;
}  // namespace plat

namespace iw {

class MList;
class MWindow;

inline constexpr char kFrameWindowClass[] = "TOLVAPP10.0";
inline constexpr char kAcceleratorTable[] = "accel";
// The client window's child id and the command id of the first listed
// document window.
inline constexpr uint32_t kMDIClientId = 3244;
inline constexpr uint32_t kFirstDocumentWindowId = 347;
// A failed window-class registration.
inline constexpr int32_t kErrClassRegistration = -30200;
// Modifier word of MApp::GetKeyState.
inline constexpr uint16_t kModShift = 0x1, kModAlt = 0x2, kModCtrl = 0x4, kModSpace = 0x8, kModCapsLock = 0x20,
                          kModLeftButton = 0x40, kModMiddleButton = 0x80, kModRightButton = 0x100;

class MApp : public MRespond {
    IW_OBJECT_CLASS(MApp, classid::kMApp)
    IW_CLONEABLE(MApp)
public:
    MApp() = default;
    ~MApp() override;

    // Creates the frame window (hidden unless the show command says
    // otherwise) and its client; -108 when either fails (both are gone then).
    virtual MApp* CreateFrameWindow(int32_t classId, int showCommand);
    virtual void StartRunning();
    virtual void ShutDown();
    virtual uint16_t GetKeyState();
    virtual bool IsRunning() { return (state_ & 1) != 0; }
    // The toolbar control of the item enabled or disabled; nothing here (the
    // application's aide owns the toolbars).
    virtual void EnableToolbarItem(int32_t, bool) {}
    // The view's toggle button (682) pressed or released with its icon, after
    // the view toggled the command's check mark; nothing here.
    virtual void SetViewToggleButton(bool) {}
    virtual bool NeedsIdle() { return (state_ & 2) != 0; }
    virtual Word Quit();
    virtual void Deactivate();
    virtual int32_t Run(int showCommand);
    virtual int32_t RunModal(Object* modal);
    virtual void SetNeedsIdle(bool on) { state_ = on ? state_ | 2u : state_ & ~2u; }
    virtual void SetMenuBar(Object* menuBar);
    virtual void EndModal(int16_t result);
    virtual void DoIdle();
    virtual void AddWindow(MWindow* window);
    virtual intptr_t FrameWindowProc(plat::Event& e);
    virtual plat::WindowId GetMDIClient() const { return client_; }
    virtual plat::WindowId GetFrameWindow() const { return frame_; }
    virtual bool DispatchCommand(MRespond* target, int32_t command, Object* menu, int32_t itemId, bool grouped);
    // Whether a menu command (DispatchCommand without a target) would reach
    // a responder that carries it out: the active document window's target
    // chain, the active panel's, then the application aide's.
    virtual bool CommandHasHandler(int32_t command, int32_t itemId, bool grouped);
    virtual void RemoveWindow(MWindow* window);
    virtual void SetActiveWindowAide(MWindow* aide);
    virtual void SetActivePanelAide(MWindow* aide);
    virtual void SetFrameTitle(const std::string& text);
    virtual void BecomeCurrent() {}
    virtual bool IsCurrent() { return false; }

    // The frame's creation handler (the aide's): title, client window,
    // file drops.
    virtual void CreateClientWindow(plat::WindowId frame);
    bool IsShutDown() const;

protected:
    MApp(const MApp& other) = default;
    // The base message loop; the last fetch's result (0 at Quit).
    int32_t BaseMessageLoop();
    void SetFrameWindowField(plat::WindowId w) { frame_ = w; }
    void SetClientWindowField(plat::WindowId w) { client_ = w; }

private:
    plat::WindowId frame_ = 0;
    plat::WindowId client_ = 0;
    int16_t modalDepth_ = 0;
    uint16_t modalResult_ = 0;
    uint32_t state_ = 0;
};

// The process-wide values MApp keeps.
MApp* GetCurrentAide();
void SetCurrentAide(MApp* aide);
MList* GetWindowList();
MWindow* GetActiveWindowAide();
MWindow* GetActivePanelAide();
plat::WindowId GetActiveModelessWindow();
void SetActiveModelessWindow(plat::WindowId w);
// The variable that holds the active modeless window, which the panel
// library writes as its panels are activated.
plat::WindowId* ActiveModelessSlot();
const std::vector<plat::Accel>* GetFrameAccelerators();
// Replaces the frame's accelerator table (a shortcut set loaded or edited).
void SetFrameAccelerators(std::vector<plat::Accel> table);
Object* GetMenuBar();

// The current menu bar's command dispatch of a menu command's first
// parameter: the installed menu bar dispatches the item of its low word
// (nothing without a menu bar).
void MenuBarDispatch(uintptr_t wparam);
// The closing flag of the application (set while a close request runs).
bool IsApplicationClosing();
void SetApplicationClosing(bool on);

// Seam for tests: an installed hook takes the menu bar's command dispatch
// over.
using MenuDispatchHook = void (*)(Object* menuBar, uintptr_t wparam);
void SetMenuDispatchHookForTesting(MenuDispatchHook hook);

// Installs the framework's start-up steps (window classes, accelerator
// table, drawing-port stack) for StartUpModules, and its reader of the
// tracking flag word for the commands below it (InstallTrackModifiers). Its failures: -30200 a
// class could not be registered, -108 no accelerator table.
void InstallFrameworkStartUp();

}  // namespace iw
