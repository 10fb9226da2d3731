/*
 * Runs the application object: it creates the MDI frame and client, pumps events, routes commands
 * and tracks the active window and panel. Start-up hooks register the window classes, copy the
 * accelerator table and start the port stack. Run then shows the waiting windows and stays in
 * BaseMessageLoop until a quit is posted, and ShutDown follows. Commands from the frame go to the
 * menu bar, while DispatchCommand offers a command to the active window, the active panel and the
 * application in that order. The shared state sits in one AppState that the free functions and the
 * MApp methods both use.
 */
#include "Win/Framework/MApp.h"
#include "Win/Framework/ObmReader.h"

#include <utility>

#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Render/DrawPort.h"
#include "Core/Resources/CommandIcons.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/BusyThread.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/Framework/WindowBinding.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dnd.h"
#include "platform/event.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(MApp);

namespace mapp_detail {

// Kept by the Runtime and reached through App(). The window and menu bar pointers are plain
// references, so whoever removes such an object has to clear them.
struct AppState : RuntimeState {
    MApp* current = nullptr;
    MWindow* activeWindow = nullptr;  // not retained
    MWindow* activePanel = nullptr;   // not retained
    plat::WindowId activeModeless = 0;
    std::vector<plat::Accel> accelerators;
    bool acceleratorsLoaded = false;
    Object* menuBar = nullptr;
    bool shutDown = false;
    bool closing = false;
};

AppState& App() {
    return Runtime::Get().State<AppState>();
}

// Unlike AppState this is a plain global, so a hook that is set applies whatever the Runtime
// holds.
MenuDispatchHook gMenuDispatch = nullptr;

// Clears the pointers without sending a deactivation, as the window is on its way out;
// SetActiveWindowAide and SetActivePanelAide are the ways that notify.
void ForgetWindow(MWindow* w) {
    AppState& st = App();
    if (st.activeWindow == w)
        st.activeWindow = nullptr;
    if (st.activePanel == w)
        st.activePanel = nullptr;
}

void RegisterFrameworkClasses() {
    const plat::Module* program = GetProgramModule();
    plat::WindowClass frame;
    frame.name = kFrameWindowClass;
    frame.style = plat::CS_DBLCLKS;
    frame.proc = MDIFrameWndProc;
    frame.cursor = plat::IDC_ARROW;
    // A class background given as a system colour is the colour index plus one, which keeps 0 free
    // to mean no background.
    frame.background = plat::COLOR_APPWORKSPACE + 1;
    // The program's own icon (resources/icons/inkwright.svg, or the icon
    // theme's when the desktop has one of that name) on the frame and the
    // document windows; the resource pictures where it cannot be drawn.
    StartCommandIcons();
    const plat::IconId own = plat::themeIcon("inkwright", 48);
    frame.icon = own ? own : LoadAppIcon(program, "APP");
    plat::WindowClass document;
    document.name = kDocumentWindowClass;
    document.style = plat::CS_OWNDC | plat::CS_DBLCLKS;
    document.proc = MWindowWndProc;
    document.icon = own ? own : LoadAppIcon(program, "DOC");
    document.backgroundBrush = plat::Brush::solid(plat::rgb(255, 255, 255));
    // Without both classes neither the frame nor a document window can be created, so a failure
    // raises here instead of surfacing later.
    if (!plat::registerClass(frame) || !plat::registerClass(document))
        Raise(kErrClassRegistration);
}

void LoadFrameAccelerators() {
    AppState& st = App();
    const plat::Module* lang = GetLanguageModule();
    const std::vector<plat::Accel>* table = lang ? lang->accelerators(plat::ResId(kAcceleratorTable)) : nullptr;
    // A missing language module and a missing table end the same way, in kMemory; the loaded flag
    // is then left as it was.
    if (!table)
        Raise(err::kMemory);
    // A copy, so SetFrameAccelerators can replace the table without touching the module's own.
    st.accelerators = *table;
    st.acceleratorsLoaded = true;
}

void StartPortStack() {
    PortInit();
}

}  // namespace mapp_detail

// Sets hooks for three start-up steps; their functions run when start-up reaches those steps, not
// here. This call therefore has to come before start-up.
void InstallFrameworkStartUp() {
    SetStartUpHook(StartUpStep::RegisterWindowClasses, mapp_detail::RegisterFrameworkClasses);
    SetStartUpHook(StartUpStep::LoadAccelerators, mapp_detail::LoadFrameAccelerators);
    SetStartUpHook(StartUpStep::PortInit, mapp_detail::StartPortStack);
    InstallTrackModifiers();
    InstallObmReader();
}

MApp* GetCurrentAide() {
    return mapp_detail::App().current;
}

void SetCurrentAide(MApp* aide) {
    mapp_detail::App().current = aide;
}

MList* GetWindowList() {
    return GetStartUpWindowList();
}

MWindow* GetActiveWindowAide() {
    return mapp_detail::App().activeWindow;
}

MWindow* GetActivePanelAide() {
    return mapp_detail::App().activePanel;
}

plat::WindowId GetActiveModelessWindow() {
    return mapp_detail::App().activeModeless;
}

void SetActiveModelessWindow(plat::WindowId w) {
    mapp_detail::App().activeModeless = w;
}

// Hands out the address of the field itself, so a write through it has the same effect as
// SetActiveModelessWindow.
plat::WindowId* ActiveModelessSlot() { return &mapp_detail::App().activeModeless; }

const std::vector<plat::Accel>* GetFrameAccelerators() {
    mapp_detail::AppState& st = mapp_detail::App();
    // Null means that no table was set yet; a table that was set but is empty still gives a
    // pointer.
    return st.acceleratorsLoaded ? &st.accelerators : nullptr;
}

void SetFrameAccelerators(std::vector<plat::Accel> table) {
    mapp_detail::AppState& st = mapp_detail::App();
    st.accelerators = std::move(table);
    st.acceleratorsLoaded = true;
}

Object* GetMenuBar() {
    return mapp_detail::App().menuBar;
}

void SetMenuDispatchHookForTesting(MenuDispatchHook hook) {
    mapp_detail::gMenuDispatch = hook;
}

void MenuBarDispatch(uintptr_t wparam) {
    // A hook replaces the normal dispatch entirely and gets the whole wparam; the menu bar gets
    // the low word, which holds the item id.
    if (mapp_detail::gMenuDispatch) {
        mapp_detail::gMenuDispatch(mapp_detail::App().menuBar, wparam);
        return;
    }
    if (MMenu* bar = GetInstalledMenuBar())
        bar->Dispatch(int32_t(plat::loWord(wparam)));
}

bool IsApplicationClosing() {
    return mapp_detail::App().closing;
}

void SetApplicationClosing(bool on) {
    mapp_detail::App().closing = on;
}

MApp::~MApp() {
    // Cleared just when they point at this object, so destroying an older MApp does not unseat a
    // newer one.
    if (mapp_detail::App().current == this)
        mapp_detail::App().current = nullptr;
    if (GetFrameAide() == this)
        SetFrameAide(nullptr);
}

bool MApp::IsShutDown() const {
    return mapp_detail::App().shutDown;
}

// Makes this object current, creates the frame and shows it. On an ExceptionRec it takes both
// windows down again and passes the exception on, so the caller sees either a complete frame or
// none.
MApp* MApp::CreateFrameWindow(int32_t classId, int showCommand) {
    SetCurrentAide(nullptr);
    MRespond::Init(classId);
    BecomeCurrent();
    try {
        plat::CreateSpec spec;
        spec.cls = kFrameWindowClass;
        spec.style = plat::WS_OVERLAPPEDWINDOW | plat::WS_CLIPCHILDREN;
        spec.rect = plat::Rect{0, 0, int32_t(plat::CW_USEDEFAULT), 0};
        // The object travels with the creation record because events, Create among them, arrive
        // before create() returns and frame_ is set.
        spec.param = this;
        frame_ = plat::create(spec);
        if (!frame_)
            Raise(err::kMemory);
        // The frame's Create event has already run CreateClientWindow by now; 0 here means that
        // the client could not be made.
        client_ = GetMDIClientWindow();
        if (!client_)
            Raise(err::kMemory);
        // The normal rectangle starts at (0, 0), keeping its far edges.
        plat::Rect r = plat::windowRect(frame_);
        // A frame placed at (40, 30) to (840, 630) becomes (0, 0) to (840, 630), so it grows by 40
        // and 30 pixels.
        r.left = 0;
        r.top = 0;
        plat::setPos(frame_, plat::kZTop, r, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        plat::show(frame_, showCommand);
        plat::show(client_, plat::SW_SHOW);
        plat::update(client_);
        return GetCurrentAide();
    } catch (const ExceptionRec&) {
        // The client goes before its parent frame, and each handle is tested because the failure
        // may have come before that window existed.
        if (client_ && plat::isWindow(client_))
            plat::destroy(client_);
        if (frame_ && plat::isWindow(frame_))
            plat::destroy(frame_);
        // The stored handles and the frame aide are cleared as well, so later calls do not use
        // destroyed windows.
        client_ = frame_ = 0;
        SetMDIClientWindow(0);
        if (GetFrameAide() == this)
            SetFrameAide(nullptr);
        throw;
    }
}

void MApp::CreateClientWindow(plat::WindowId frame) {
    plat::setText(frame, "Corvane Inkwright 10");
    plat::mdi::ClientCreateStruct ccs;
    ccs.windowMenu = 0;
    // MDI children get consecutive ids from this value on, so the frame's other command ids have
    // to stay clear of that range.
    ccs.firstId = kFirstDocumentWindowId;
    plat::WindowId client = plat::mdi::createClient(
        frame, plat::WS_CLIPSIBLINGS | plat::WS_CLIPCHILDREN | plat::WS_MAXIMIZE | plat::WS_HSCROLL | plat::WS_VSCROLL, kMDIClientId, ccs);
    SetMDIClientWindow(client);
    client_ = client;
    plat::acceptFiles(frame, true);
}

void MApp::StartRunning() {
    // Deactivate clears this same bit.
    state_ |= 1;
    if (MList* list = GetWindowList())
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* w = static_cast<MWindow*>(list->At(i)))
                if (w->IsShown() && plat::isWindow(w->GetHWND())) {
                    plat::show(w->GetHWND(), plat::SW_SHOW);
                    plat::update(w->GetHWND());
                }
}

void MApp::ShutDown() {
    PortShutdown();
    mapp_detail::App().shutDown = true;
}

uint16_t MApp::GetKeyState() {
    // A negative state means that the key is down. The async form reads the key as it is now, the
    // other form as of the events taken from the queue so far.
    auto down = [](uint32_t vk, bool async) { return plat::keyState(vk, async) < 0; };
    uint16_t word = 0;
    if (down(plat::VK_SHIFT, true))
        word |= kModShift;
    if (down(plat::VK_MENU, true))
        word |= kModAlt;
    if (down(plat::VK_CONTROL, true))
        word |= kModCtrl;
    if (down(plat::VK_SPACE, false))
        word |= kModSpace;
    // Set while the Caps Lock key is held; the toggle is the state's low bit, which is not looked
    // at.
    if (down(plat::VK_CAPITAL, false))
        word |= kModCapsLock;
    if (down(plat::VK_LBUTTON, false))
        word |= kModLeftButton;
    if (down(plat::VK_MBUTTON, false))
        word |= kModMiddleButton;
    if (down(plat::VK_RBUTTON, false))
        word |= kModRightButton;
    return word;
}

// Notifies the listed objects while the handles and active pointers still stand, then clears them
// and posts the quit that makes getEvent answer false in BaseMessageLoop.
Word MApp::Quit() {
    EndBusyThread();
    if (MList* list = GetWindowList())
        for (int32_t i = 0; i < list->Count(); ++i)
            if (Object* w = list->At(i))
                w->OnSelector17();
    mapp_detail::AppState& st = mapp_detail::App();
    st.activeWindow = nullptr;
    st.activePanel = nullptr;
    st.activeModeless = 0;
    frame_ = 0;
    client_ = 0;
    plat::postQuit(0);
    return 0;
}

void MApp::Deactivate() {
    // The active window and panel are told but stay recorded, so the pointers still name them
    // after the application loses the activation.
    state_ &= ~1u;
    if (MWindow* w = GetActiveWindowAide())
        w->WindowDeactivated();
    if (MWindow* p = GetActivePanelAide())
        p->PanelDeactivated();
}

int32_t MApp::Run(int) {
    try {
        BecomeCurrent();
        StartRunning();
        BaseMessageLoop();
        ShutDown();
    } catch (const ExceptionRec&) {
        // An ExceptionRec that leaves the start or the loop still leads to the shutdown, and the
        // answer is 0 either way.
        ShutDown();
    }
    return 0;
}

int32_t MApp::BaseMessageLoop() {
    plat::Event e;
    for (;;) {
        bool got = plat::getEvent(e);
        if (!got)
            return 0;
        try {
            // The order matters: the MDI system keys come first, then the frame's accelerators,
            // and an event taken by either is not dispatched again as ordinary typing.
            bool taken = client_ && plat::mdi::translateSysAccel(client_, e);
            if (!taken && frame_)
                if (const std::vector<plat::Accel>* table = GetFrameAccelerators())
                    taken = plat::translateAccelerator(frame_, *table, e);
            if (!taken) {
                plat::translate(e);
                plat::dispatch(e);
            }
            plat::Event peek;
            // The peek leaves the event in the queue, so idle work runs just when nothing is
            // waiting and never swallows input.
            if (!plat::peekEvent(peek, 0, plat::Ev::Null, plat::Ev::Null, false) && NeedsIdle())
                DoIdle();
        } catch (const ExceptionRec&) {
        }
    }
}

int32_t MApp::RunModal(Object* modal) {
    MRespond* responder = ObjectCast<MRespond>(modal);
    // The responder gets the depth from before this run is counted. RunModal raises the depth but
    // does not lower it; EndModal does that and leaves the result returned below.
    if (responder)
        responder->BeginModalRun(static_cast<Word>(modalDepth_));
    ++modalDepth_;
    BaseMessageLoop();
    if (responder)
        responder->EndModalRun();
    return modalResult_;
}

void MApp::SetMenuBar(Object* menuBar) {
    mapp_detail::AppState& st = mapp_detail::App();
    if (st.menuBar == menuBar)
        return;
    st.menuBar = menuBar;
}

void MApp::EndModal(int16_t result) {
    --modalDepth_;
    modalResult_ = static_cast<uint16_t>(result);
}

void MApp::DoIdle() {}

void MApp::AddWindow(MWindow* window) {
    if (MList* list = GetWindowList())
        list->Append(window);
}

void MApp::RemoveWindow(MWindow* window) {
    // The active pointers are dropped first, so they no longer name the window once the list has
    // let it go.
    mapp_detail::ForgetWindow(window);
    if (MList* list = GetWindowList())
        list->Remove(window);
}

intptr_t MApp::FrameWindowProc(plat::Event& e) {
    using plat::Ev;
    switch (e.kind) {
        case Ev::Create:
            CreateClientWindow(e.window);
            return 0;
        case Ev::QueryEndSession:
            return 1;
        case Ev::KeyDown:
        case Ev::KeyUp:
        case Ev::SysKeyDown:
        case Ev::SysKeyUp:
            // Modifier changes are announced for presses and releases alike, and the event still
            // gets its default handling.
            NotifyModifiersChanged();
            return plat::mdi::defFrameProc(e, client_);
        case Ev::Command:
            // While the mouse is tracked, commands are swallowed whole, without even the default
            // handling, so none can change things in the middle of a drag.
            if (IsTrackingMouse())
                return 0;
            // A nonzero high word marks a notification, not a menu choice, and is kept from the
            // menu bar. The default procedure runs in both cases, as it handles the MDI window
            // commands.
            if (plat::hiWord(e.wparam) == 0)
                MenuBarDispatch(e.wparam);
            plat::mdi::defFrameProc(e, client_);
            return 0;
        case Ev::InitMenu:
            // Idle work still due is done before the menu opens, so the menu shows the state after
            // it.
            if (NeedsIdle())
                DoIdle();
            return plat::mdi::defFrameProc(e, client_);
        default:
            return plat::mdi::defFrameProc(e, client_);
    }
}

bool MApp::DispatchCommand(MRespond* target, int32_t command, Object* menu, int32_t itemId, bool grouped) {
    if (command == 0)
        return false;
    // An explicit target has the last word: if it refuses, neither the active window nor the panel
    // or application is asked.
    if (target) {
        return target->HandleCommand(command, menu, itemId, grouped);
    }
    MWindow* window = GetActiveWindowAide();
    if (window && window->GetTarget() && window->GetTarget()->HandleCommand(command, menu, itemId, grouped))
        return true;
    MWindow* panel = GetActivePanelAide();
    // The panel is skipped when it is the active window too, which would otherwise be offered the
    // same command twice.
    if (panel && panel != window && panel->GetTarget() &&
        panel->GetTarget()->HandleCommand(command, menu, itemId, grouped))
        return true;
    return HandleCommand(command, menu, itemId, grouped);
}

// Asks in the same order as DispatchCommand without a target. The two must be changed together, or
// an item could show as enabled with nothing to handle it.
bool MApp::CommandHasHandler(int32_t command, int32_t itemId, bool grouped) {
    if (command == 0)
        return false;
    MWindow* window = GetActiveWindowAide();
    if (window && window->GetTarget() && window->GetTarget()->HasCommandHandler(command, itemId, grouped))
        return true;
    MWindow* panel = GetActivePanelAide();
    if (panel && panel != window && panel->GetTarget() &&
        panel->GetTarget()->HasCommandHandler(command, itemId, grouped))
        return true;
    return HasCommandHandler(command, itemId, grouped);
}

void MApp::SetActiveWindowAide(MWindow* aide) {
    mapp_detail::AppState& st = mapp_detail::App();
    if (st.activeWindow == aide)
        return;
    // The pointer is emptied before the old window hears of it, so code run from there finds no
    // active window instead of the one being left. The new one is stored before Activate for the
    // same reason, and null just deactivates.
    if (MWindow* old = std::exchange(st.activeWindow, nullptr))
        old->WindowDeactivated();
    st.activeWindow = aide;
    if (aide)
        aide->Activate();
}

void MApp::SetActivePanelAide(MWindow* aide) {
    mapp_detail::AppState& st = mapp_detail::App();
    if (st.activePanel == aide)
        return;
    // Works as for the active window, but with the panel's own notices: PanelDeactivated for the
    // old one, Select for the new one.
    if (MWindow* old = std::exchange(st.activePanel, nullptr))
        old->PanelDeactivated();
    st.activePanel = aide;
    if (aide)
        aide->Select();
}

void MApp::SetFrameTitle(const std::string& text) {
    plat::setText(frame_, text);
}

}  // namespace iw
