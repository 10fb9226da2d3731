/*
 * Builds and tears down window objects and runs the mouse drag they share. InitWindow joins the
 * platform window, canvas, root view and target, and Dispose takes them apart. WindowProc sorts
 * incoming events: a press goes through HandlePress and ClickAt to a view, whose returned
 * responder becomes the tracker, then HandleMove, TrackRefresh and HandleTimer feed it until
 * HandleRelease or HandReleaseToTracker lets it go. All windows use one TrackState, so calls into
 * responders are made knowing that they may change it, and window handles needed afterwards are
 * copied first.
 */
#include "Win/Framework/MWindow.h"

#include <cstdlib>
#include <utility>

#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MView.h"
#include "Win/Framework/PanelLibrary.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/mdi.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(MWindow);

namespace mwindow_detail {

// The one drag of the program and the mouse-over window.
struct TrackState : RuntimeState {
    MRespond* tracker = nullptr;       // not retained; forgotten when it dies
    // Zero when there was none or when the frame window had it, so RestoreCapture then does
    // nothing.
    plat::WindowId previousCapture = 0;
    uint32_t buttons = 0;              // bit 0 right drag, bit 1 timer running, bit 2 last press a double click
    // Time and place of the last double click; HandlePress compares the next press with them to
    // recognise a triple click.
    uint32_t doubleTime = 0;
    plat::Point doublePos;
    // Together with lastMouse this identifies the last move handled, so a move event that brings
    // no change of position is not tracked again.
    plat::WindowId lastMoveWindow = 0;
    plat::Point lastMouse;
    FixedPoint lastTracked{0, 0};
    // The point of the last Track made by the timer; HandleTimer skips a tick while lastTracked
    // still equals it.
    FixedPoint timerPoint{0, 0};
    bool repeatRequested = false;
    bool trackDone = false;
    MWindow* mouseOver = nullptr;      // not retained
};

TrackState& Track() {
    return Runtime::Get().State<TrackState>();
}

// Runs when a responder dies. The state holds plain pointers, so without this a drag or a hover
// would go on calling a dead object. StateIfPresent is tested for null because no tracking may
// have taken place yet.
void ForgetDying(MRespond* dying) {
    if (auto* st = Runtime::Get().StateIfPresent<TrackState>()) {
        if (st->tracker == dying)
            st->tracker = nullptr;
        if (st->mouseOver == dying)
            st->mouseOver = nullptr;
    }
}

// The comma expression installs the hook while this file's globals are initialised; the constant
// exists only to give that call a place to run.
[[maybe_unused]] const bool gDeathHookInstalled = (SetResponderDeathHook(ForgetDying), true);

// Zero means "not a special key": WindowProc then leaves the key to DefaultProc instead of sending
// it to the target.
int16_t SpecialKeyOf(uintptr_t vk) {
    switch (vk) {
        case plat::VK_LEFT: return kKeyLeft;
        case plat::VK_RIGHT: return kKeyRight;
        case plat::VK_UP: return kKeyUp;
        case plat::VK_DOWN: return kKeyDown;
        case plat::VK_PRIOR: return kKeyPageUp;
        case plat::VK_NEXT: return kKeyPageDown;
        case plat::VK_DELETE: return kKeyDelete;
        case plat::VK_TAB: return kKeyTab;
        case plat::VK_HOME: return kKeyHome;
        case plat::VK_END: return kKeyEnd;
        case plat::VK_INSERT: return kKeyInsert;
        default: return 0;
    }
}

// Gives the capture back to the window that had it before the drag.
void RestoreCapture(TrackState& t, plat::WindowId self) {
    // The earlier owner may have been destroyed during the drag, hence isWindow. The window's own
    // handle is skipped, since taking the capture back would undo the release just made.
    if (t.previousCapture && t.previousCapture != self && plat::isWindow(t.previousCapture))
        plat::setCapture(t.previousCapture);
}

}  // namespace mwindow_detail

bool IsTrackingMouse() {
    return mwindow_detail::Track().tracker != nullptr;
}

MRespond* GetTracker() {
    return mwindow_detail::Track().tracker;
}

void SetTrackRepeatRequested(bool on) {
    mwindow_detail::Track().repeatRequested = on;
}

bool TrackRepeatRequested() {
    return mwindow_detail::Track().repeatRequested;
}

void SetTrackDone(bool on) {
    mwindow_detail::Track().trackDone = on;
}

bool TrackDone() {
    return mwindow_detail::Track().trackDone;
}

MWindow* GetMouseOverWindow() {
    return mwindow_detail::Track().mouseOver;
}

void LeaveMouseOverWindowFor(plat::WindowId window) {
    mwindow_detail::TrackState& t = mwindow_detail::Track();
    MWindow* over = t.mouseOver;
    if (!over || t.tracker)
        return;
    const plat::WindowId tracked = over->GetHWND();
    if (window == tracked || plat::parent(window) == tracked)
        return;
    // Cleared before the call, so code inside MouseOver already sees that no window is under the
    // mouse and cannot cause a second leave.
    t.mouseOver = nullptr;
    over->MouseOver(2, 0, 0);
}

bool HandReleaseToTracker(plat::WindowId window, plat::Point client) {
    mwindow_detail::TrackState& t = mwindow_detail::Track();
    MWindow* active = GetActiveWindowAide();
    const plat::WindowId activeWindow = active ? active->GetHWND() : 0;
    if (!t.tracker || !activeWindow || window == activeWindow)
        return false;
    // Goes through screen coordinates because the two windows have different origins. With client
    // origins at (300,200) and (100,100), the point (10,5) becomes (310,205) on screen and
    // (210,105) in the active window.
    const plat::Point there = plat::fromScreen(activeWindow, plat::toScreen(window, client));
    const FixedPoint p = WindowPointToFixed(there.x, there.y, activeWindow);
    // The tracker is taken out of the state before it is called, so anything MouseUp triggers
    // finds no drag running. The Retain below keeps the object alive if MouseUp drops the last
    // other reference.
    MRespond* tracker = std::exchange(t.tracker, nullptr);
    plat::releaseCapture();
    tracker->Retain();
    try {
        tracker->MouseUp(p.x, p.y);
    } catch (const ExceptionRec&) {
    }
    tracker->Release();
    mwindow_detail::Track().repeatRequested = false;
    return true;
}

MWindow::~MWindow() {
    ReleaseObj(std::exchange(target_, nullptr));
    ReleaseObj(std::exchange(canvas_, nullptr));
}

// Either returns a fully initialised window or throws with the object disposed of. An object that
// already has references goes through Delete; one that failed before it was counted is deleted
// directly.
MWindow* NewMWindow(void* creationArgument) {
    auto* window = new MWindow();
    try {
        window->InitWindow(MWindow::kClassId, creationArgument);
    } catch (...) {
        if (window->GetRefCount() > 0)
            window->Delete();
        else
            delete window;
        throw;
    }
    return window;
}

// Takes each resource in turn and undoes the steps on an ExceptionRec, then throws it on.
// CreateWindow is virtual, so a derived class can supply another kind of window; a zero handle
// ends in err::kMemory.
void MWindow::InitWindow(int32_t classId, void* creationArgument) {
    MRespond::Init(classId);
    hwnd_ = 0;
    plat::WindowId handle = CreateWindow(creationArgument);
    if (!handle)
        Raise(err::kMemory);
    hwnd_ = handle;
    MCanvas* canvas = nullptr;
    MView* root = nullptr;
    try {
        canvas = NewMCanvas(handle);
        root = NewMView();
        canvas_ = canvas;
        canvas_->Retain();
        // From here canvas_ holds the reference. Clearing the local keeps the handler below from
        // deleting a canvas that ReleaseObj also gives up.
        canvas = nullptr;
        // A new window is its own target and so holds a reference to itself, which Dispose has to
        // drop.
        RetainObj(this);
        ReleaseObj(std::exchange(target_, this));
        SetNextResponder(GetFrameAide());
        SetRootView(root);
        SetWindowObject(handle, this);
        // Comes last, so the application is only given a window that already has its canvas, root
        // view and target.
        if (MApp* aide = GetFrameAide())
            aide->AddWindow(this);
    } catch (const ExceptionRec&) {
        DestroyMDIChild(handle);
        if (plat::isWindow(handle))
            plat::destroy(handle);
        hwnd_ = 0;
        if (canvas)
            delete canvas;
        ReleaseObj(std::exchange(canvas_, nullptr));
        // root stays set even after SetRootView, so it is deleted here once whether or not it was
        // attached; rootView_ is then cleared so that it does not point to the deleted view.
        if (root)
            root->Delete();
        rootView_ = nullptr;
        ReleaseObj(std::exchange(target_, nullptr));
        throw;
    }
}

plat::WindowId MWindow::CreateWindow(void* creationArgument) {
    (void)creationArgument;
    plat::CreateSpec spec;
    spec.cls = kDocumentWindowClass;
    spec.style = plat::WS_CLIPSIBLINGS | plat::WS_CLIPCHILDREN | plat::WS_CAPTION | plat::WS_HSCROLL | plat::WS_VSCROLL | plat::WS_SYSMENU |
                 plat::WS_THICKFRAME | plat::WS_MINIMIZEBOX;
    spec.exStyle = plat::WS_EX_MDICHILD;
    // CW_USEDEFAULT as x and as width lets the system choose position and size; the zeros beside
    // them are then ignored.
    spec.rect = plat::Rect{int32_t(plat::CW_USEDEFAULT), 0, int32_t(plat::CW_USEDEFAULT), 0};
    spec.parent = GetMDIClientWindow();
    // Hands the object to the window's creation message.
    spec.param = this;
    flags_ = 0;
    hwnd_ = plat::create(spec);
    return hwnd_;
}

// The order matters: the handle is cut off from the object first, so messages sent while the
// window is destroyed no longer reach a half-dismantled one. The views go before the canvas and
// both before the platform window. The handle is kept in a local because ForgetHandle can zero
// hwnd_ on the way.
void MWindow::Dispose() {
    plat::WindowId handle = hwnd_;
    if (handle && plat::isWindow(handle))
        ClearWindowObject(handle);
    if (MApp* aide = GetFrameAide())
        aide->RemoveWindow(this);
    if (MView* root = std::exchange(rootView_, nullptr))
        root->Delete();
    ReleaseObj(std::exchange(canvas_, nullptr));
    if (handle && plat::isWindow(handle)) {
        DestroyMDIChild(handle);
        // Only needed if the handle outlived DestroyMDIChild.
        if (plat::isWindow(handle))
            plat::destroy(handle);
    }
    hwnd_ = 0;
    // Focus passes to the MDI child now on top, or to the frame window when no child is left.
    plat::WindowId next = GetTopMDIChild();
    if (!next)
        if (MApp* aide = GetFrameAide())
            next = aide->GetFrameWindow();
    if (next)
        plat::setFocus(next);
    mwindow_detail::TrackState& t = mwindow_detail::Track();
    if (t.mouseOver == this)
        t.mouseOver = nullptr;
    if (t.tracker == this)
        t.tracker = nullptr;
    // Kept for last because the target may be this window itself; no member is touched after the
    // release.
    ReleaseObj(std::exchange(target_, nullptr));
}

// Delete is the final step, so a caller that goes on using the window afterwards must hold a
// reference, as WindowProc does.
void MWindow::Close() {
    Hide();
    if (MApp* aide = GetFrameAide()) {
        if (GetActiveWindowAide() == this)
            aide->SetActiveWindowAide(nullptr);
        if (GetActivePanelAide() == this)
            aide->SetActivePanelAide(nullptr);
    }
    Delete();
}

void MWindow::ForgetHandle(plat::WindowId handle) {
    if (hwnd_ == handle)
        hwnd_ = 0;
}

void MWindow::Activate() {
    plat::mdi::activate(GetMDIClientWindow(), hwnd_);
}

void MWindow::Select() {
    plat::mdi::activate(GetMDIClientWindow(), hwnd_);
}

bool MWindow::IsShownDocument() {
    // True for flags 1 (shown) and 3 (shown and modal), false for 5 (shown dialog) and for
    // anything hidden.
    return (flags_ & (kShown | kDialog)) == kShown;
}

void MWindow::DrawAll() {
    if (!rootView_)
        return;
    FixedRect interior;
    rootView_->GetInterior(&interior);
    rootView_->Draw(&interior, 1);
}

// Either pointer may be null when that limit is not wanted. Borders and caption are subtracted
// from the system's minimum window size: a window 816 wide with a client width of 800 has 16 of
// border, so a system minimum of 136 gives a smallest content width of 120.
void MWindow::GetContentSize(FixedPoint* smallest, FixedPoint* largest) {
    plat::Rect w = plat::windowRect(hwnd_), c = plat::clientRect(hwnd_);
    int32_t bw = w.width() - c.width(), bh = w.height() - c.height();
    if (smallest)
        *smallest = {(plat::sysMetric(plat::SM_CXMIN) - bw) * kFixedOne, (plat::sysMetric(plat::SM_CYMIN) - bh) * kFixedOne};
    if (largest) {
        plat::WindowId frame = GetFrameAide() ? GetFrameAide()->GetFrameWindow() : 0;
        plat::Rect f = plat::clientRect(frame);
        *largest = {(f.width() - bw) * kFixedOne, (f.height() - bh) * kFixedOne};
    }
}

std::string MWindow::GetTitle() {
    std::string title = plat::text(hwnd_);
    if (title.size() > 255)
        title.resize(255);
    return title;
}

void MWindow::UpdateCanvas() {
    plat::Rect c = plat::clientRect(hwnd_);
    FixedRect r{0, 0, c.width() * kFixedOne, c.height() * kFixedOne};
    if (canvas_)
        canvas_->SetMapping(0, 0, kFixedOne, kFixedOne, r, r);
    if (rootView_)
        rootView_->SetFrame(r);
}

void MWindow::Show() {
    plat::mdi::activate(GetMDIClientWindow(), hwnd_);
    if (!(flags_ & kShown)) {
        plat::show(hwnd_, plat::SW_SHOW);
        flags_ |= kShown;
    }
    ActivateMWindow(this);
}

void MWindow::Hide() {
    // Sent to the bottom of the stacking order before hiding, so that it does not stay the top MDI
    // child that GetTopMDIChild reports.
    plat::setPos(hwnd_, plat::kZBottom, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
    plat::show(hwnd_, plat::SW_HIDE);
    flags_ &= ~kShown;
}

void MWindow::SetRootView(MView* view) {
    if (!view)
        return;
    view->Attach(this, nullptr);
    plat::Rect c = plat::clientRect(hwnd_);
    view->SetFrame({0, 0, c.width() * kFixedOne, c.height() * kFixedOne});
    rootView_ = view;
}

// Does nothing for null, for the present target, for a responder that does not accept the role, or
// while the present target refuses to give it up.
void MWindow::SetTarget(MRespond* responder) {
    if (!responder || responder == target_)
        return;
    if (!responder->AcceptsTarget())
        return;
    if (target_ && !target_->CanLoseTarget())
        return;
    // A responder that could not give the role up again is not installed; the window stands in for
    // it.
    MRespond* next = responder->CanLoseTarget() ? responder : this;
    // Retained before the old target is released: when the window stands in for itself, both are
    // the same object, and the other order could drop its last reference.
    RetainObj(next);
    ReleaseObj(std::exchange(target_, next));
}

void MWindow::SetModal(bool on) {
    flags_ = on ? flags_ | kModal : flags_ & ~kModal;
}

void MWindow::SetContentSize(Fixed width, Fixed height) {
    // The frame around the content: the borders and the caption, and the
    // window's own scroll bars, so that the content gets the size asked.
    plat::Rect wr = plat::windowRect(hwnd_), cr = plat::clientRect(hwnd_);
    // The shift drops the fraction of the 16.16 value: 800.5 asks for 800 pixels, and with 16
    // pixels of border the window becomes 816 wide.
    int32_t w = (width >> 16) + (wr.width() - cr.width());
    int32_t h = (height >> 16) + (wr.height() - cr.height());
    plat::setPos(hwnd_, plat::kZTop, {0, 0, w, h}, plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

void MWindow::SetTitle(const std::string& text) {
    plat::setText(hwnd_, text);
    // Sent after the text is set, so a list rebuilt from window titles picks up the new one.
    CToolBar::SendCtrlMessage(kWindowListControl, kWindowListRefresh, 0, 0);
}

void MWindow::ControlNotify(intptr_t, uintptr_t, intptr_t) {}

intptr_t MWindow::DefaultProc(plat::Event& e) {
    return plat::mdi::defChildProc(e);
}

plat::WindowId MWindow::GetTopMDIChild() {
    return plat::mdi::topChild(GetMDIClientWindow());
}

MRespond* MWindow::ClickAt(const ClickInfo& info) {
    if (!rootView_)
        return nullptr;
    MView* view = rootView_->FindSubviewAt(info.where.x, info.where.y);
    if (!view)
        return nullptr;
    // The view becomes target before it sees the click, so keys typed afterwards go to it. The
    // click is delivered even if SetTarget declined the change.
    SetTarget(view);
    return view->Click(info);
}

void MWindow::MouseOver(int16_t, Fixed, Fixed) {}

void HandleWindowSize(plat::WindowId handle, int32_t width, int32_t height) {
    auto* window = static_cast<MWindow*>(GetWindowResponder(handle));
    if (!window)
        return;
    // A size event can arrive before the object has recorded its handle; GetContentSize needs it
    // to measure the borders.
    if (!window->hwnd_)
        window->hwnd_ = handle;
    FixedPoint smallest;
    window->GetContentSize(&smallest, nullptr);
    Fixed w = width * kFixedOne, h = height * kFixedOne;
    // Only the side that is too small grows: with a smallest size of 120 by 40, a request for 100
    // by 300 becomes 120 by 300. The canvas is then left to the size event that this resize
    // brings.
    if (w < smallest.x || h < smallest.y)
        window->SetContentSize(std::max(w, smallest.x), std::max(h, smallest.y));
    else
        window->UpdateCanvas();
}

// Lets the tracker react to a changed modifier key while the mouse rests. When a move is already
// queued nothing is done, since HandleMove will call Track with a newer point.
void MWindow::TrackRefresh() {
    mwindow_detail::TrackState& t = mwindow_detail::Track();
    plat::Event waiting;
    if (!t.tracker || plat::peekEvent(waiting, 0, plat::Ev::MouseMove, plat::Ev::MouseMove, false))
        return;
    t.repeatRequested = false;
    t.tracker->Track(1, t.lastTracked.x, t.lastTracked.y);
}

// Works out the click count, captures the mouse and lets ClickAt choose a tracker. A press during
// a running drag still updates the click count state but starts nothing.
intptr_t MWindow::HandlePress(plat::Event& e) {
    mwindow_detail::TrackState& t = mwindow_detail::Track();
    bool right = e.kind == plat::Ev::ButtonDown && e.code == plat::VK_RBUTTON;
    bool doubleClick = e.kind == plat::Ev::ButtonDblClk;
    MApp* aide = GetFrameAide();
    if (right) {
        // A right press while the left button is held is ignored, so it cannot take over a left
        // drag.
        if (aide && (aide->GetKeyState() & kModLeftButton))
            return 0;
        t.buttons |= 1;
    }
    plat::Point pos = plat::pointOf(e.lparam);
    bool topmost = GetTopMDIChild() == hwnd_;
    int16_t count = 1;
    if (doubleClick) {
        // Only the topmost child counts multiple clicks; in another window a double click is an
        // ordinary first click.
        if (topmost) {
            count = 2;
            t.buttons |= 4;
            t.doubleTime = e.time;
            t.doublePos = pos;
        }
    } else {
        // A triple click is a plain press soon after a double click and less than 5 pixels away on
        // both axes. With a limit of 500 ms, a double click at time 1000 on (40,40) makes a press
        // at 1300 on (43,38) count as 3; one on (45,40) counts as 1.
        if (topmost && (t.buttons & 4) && e.time < t.doubleTime + plat::doubleClickTime() &&
            std::abs(pos.x - t.doublePos.x) < 5 && std::abs(pos.y - t.doublePos.y) < 5)
            count = 3;
        // Uses the double click up, so one double click yields at most one triple click.
        t.buttons &= ~4u;
        t.doubleTime = 0;
    }
    if (t.tracker)
        return 0;
    if (!right)
        t.buttons &= ~1u;
    // Tested before the capture is taken, so there is nothing to undo.
    if (IsApplicationClosing())
        return 1;
    ClickInfo info{WindowPointToFixed(pos.x, pos.y, hwnd_), count, (e.wparam & plat::MK_SHIFT) != 0};
    plat::WindowId self = hwnd_;
    plat::WindowId previous = plat::setCapture(self);
    t.previousCapture = aide && previous == aide->GetFrameWindow() ? 0 : previous;
    // Cleared before the click, so a true value afterwards was set by this click.
    t.trackDone = false;
    // The click may run a mouse loop of its own; the capture is therefore taken before it, and the
    // tracker is stored only once it returns.
    MRespond* tracker = ClickAt(info);
    mwindow_detail::TrackState& after = mwindow_detail::Track();
    after.tracker = tracker;
    after.lastTracked = info.where;
    if (!tracker) {
        plat::releaseCapture();
        mwindow_detail::RestoreCapture(after, self);
        after.buttons &= ~1u;
    } else if (after.trackDone) {
        plat::releaseCapture();
        after.tracker = nullptr;
        try {
            tracker->MouseUp(0, 0);
        } catch (const ExceptionRec&) {
        }
        mwindow_detail::RestoreCapture(mwindow_detail::Track(), self);
        mwindow_detail::Track().buttons &= ~1u;
    }
    return 0;
}

// Ends the drag only for the button that began it: while bit 0 is set a left release is ignored,
// and without it a right release is.
intptr_t MWindow::HandleRelease(plat::Event& e) {
    mwindow_detail::TrackState& t = mwindow_detail::Track();
    bool right = e.code == plat::VK_RBUTTON;
    if (right) {
        if (!(t.buttons & 1))
            return 0;
        t.buttons &= ~1u;
    } else if (t.buttons & 1) {
        return 0;
    }
    if (!t.tracker)
        return 0;
    MRespond* tracker = std::exchange(t.tracker, nullptr);
    plat::Point pos = plat::pointOf(e.lparam);
    FixedPoint p = WindowPointToFixed(pos.x, pos.y, hwnd_);
    // Copied because the handler may close this window; after the call only the copy and the
    // shared state are used.
    plat::WindowId self = hwnd_;
    plat::releaseCapture();
    tracker->Retain();
    try {
        // A right release counts as a context click unless Control is held, which makes it an
        // ordinary MouseUp.
        if (right && !(e.wparam & plat::MK_CONTROL))
            tracker->ContextClick(p.x, p.y);
        else
            tracker->MouseUp(p.x, p.y);
    } catch (const ExceptionRec&) {
    }
    tracker->Release();
    mwindow_detail::TrackState& after = mwindow_detail::Track();
    mwindow_detail::RestoreCapture(after, self);
    after.repeatRequested = false;
    return 0;
}

intptr_t MWindow::HandleMove(plat::Event& e) {
    mwindow_detail::TrackState& t = mwindow_detail::Track();
    plat::Event last = e, more;
    // Queued moves are collapsed into the newest, so a slow tracker does not fall behind the
    // mouse.
    while (plat::peekEvent(more, hwnd_, plat::Ev::MouseMove, plat::Ev::MouseMove, true))
        last = more;
    plat::Point pos = plat::pointOf(last.lparam);
    if (t.lastMoveWindow == hwnd_ && pos == t.lastMouse)
        return DefaultProc(e);
    t.lastMoveWindow = hwnd_;
    t.lastMouse = pos;
    FixedPoint p = WindowPointToFixed(pos.x, pos.y, hwnd_);
    if (MRespond* tracker = t.tracker) {
        t.repeatRequested = false;
        t.lastTracked = p;
        try {
            tracker->Track(1, p.x, p.y);
        } catch (const ExceptionRec&) {
            // A tracker that throws is dropped and the capture freed before the exception goes on;
            // otherwise each further move would call it again.
            mwindow_detail::Track().tracker = nullptr;
            plat::releaseCapture();
            throw;
        }
        mwindow_detail::TrackState& after = mwindow_detail::Track();
        // Bit 1 shows that the timer already runs. Setting it again on each move would restart the
        // interval, and it might never elapse while the mouse keeps moving.
        if (after.repeatRequested && !(after.buttons & 2))
            if (plat::setTimer(hwnd_, kTrackTimerId, plat::doubleClickTime()))
                after.buttons |= 2;
        return 0;
    }
    if (t.mouseOver != this) {
        // The old window is told of the leave before this one gets its enter, and the move inside
        // follows in the same call.
        if (MWindow* old = t.mouseOver)
            old->MouseOver(2, p.x, p.y);
        MouseOver(0, p.x, p.y);
        mwindow_detail::Track().mouseOver = this;
    }
    MouseOver(1, p.x, p.y);
    return 0;
}

// Hands the last point to the tracker once per position, then decides about the timer: it is set
// again while a repeat is requested and killed otherwise, which also stops it after a release has
// cleared the request.
void MWindow::HandleTimer() {
    mwindow_detail::TrackState& t = mwindow_detail::Track();
    if (t.tracker && !(t.lastTracked == t.timerPoint)) {
        t.repeatRequested = false;
        t.tracker->Track(1, t.lastTracked.x, t.lastTracked.y);
        mwindow_detail::Track().timerPoint = t.lastTracked;
    }
    mwindow_detail::TrackState& after = mwindow_detail::Track();
    if (after.repeatRequested) {
        if (plat::setTimer(hwnd_, kTrackTimerId, plat::doubleClickTime()))
            after.buttons |= 2;
    } else {
        plat::killTimer(hwnd_, kTrackTimerId);
        after.buttons &= ~2u;
    }
}

intptr_t MWindow::WindowProc(plat::Event& e) {
    using plat::Ev;
    mwindow_detail::TrackState& t = mwindow_detail::Track();
    bool dragging = t.tracker != nullptr;
    switch (e.kind) {
        case Ev::Size:
            // A minimised window has no useful content size, and HandleWindowSize would try to
            // enlarge it.
            if (e.code != plat::SIZE_MINIMIZED)
                HandleWindowSize(e.window, plat::loWord(uintptr_t(e.lparam)), plat::hiWord(uintptr_t(e.lparam)));
            return DefaultProc(e);
        case Ev::Paint:
            return 0;
        case Ev::ButtonDblClk:
            if (e.code != plat::VK_LBUTTON)
                return 0;
            return HandlePress(e);
        case Ev::ButtonDown:
            if (e.code == plat::VK_MBUTTON)
                return 0;
            return HandlePress(e);
        case Ev::ButtonUp:
            if (e.code == plat::VK_MBUTTON)
                return 0;
            return HandleRelease(e);
        case Ev::Close: {
            // CanClose or Close may let further messages in; a second close request meanwhile is
            // dropped.
            if (closing_)
                return 0;
            closing_ = true;
            // Close deletes the window, yet closing_ is still written afterwards. This reference
            // keeps the object alive until the matching Release, which each way out must reach.
            Retain();
            try {
                if (CanClose())
                    Close();
            } catch (const ExceptionRec& err) {
                closing_ = false;
                Release();
                // Code 0 ends the close quietly and the event counts as handled; other errors go
                // on to the caller.
                if (err.code() == 0)
                    return 0;
                throw;
            } catch (...) {
                closing_ = false;
                Release();
                throw;
            }
            closing_ = false;
            Release();
            return 0;
        }
        case Ev::NcHitTest:
        case Ev::MouseLeave: {
            intptr_t hit = e.kind == Ev::NcHitTest ? DefaultProc(e) : plat::HTNOWHERE;
            // Over the border, caption or scroll bars the mouse counts as having left the content,
            // so the hover ends there too.
            if (e.kind == Ev::MouseLeave || hit != plat::HTCLIENT) {
                mwindow_detail::TrackState& st = mwindow_detail::Track();
                if (MWindow* over = st.mouseOver) {
                    st.mouseOver = nullptr;
                    over->MouseOver(2, 0, 0);
                }
            }
            return e.kind == Ev::NcHitTest ? hit : 0;
        }
        case Ev::KeyDown:
        case Ev::SysKeyDown:
            if (dragging) {
                // Bit 30 is set when the key was already down, so auto-repeat does not call the
                // tracker over and over.
                if (!(e.lparam & (1 << 30)))
                    TrackRefresh();
                return DefaultProc(e);
            }
            NotifyModifiersChanged();
            if (e.kind == Ev::KeyDown && target_)
                if (int16_t code = mwindow_detail::SpecialKeyOf(e.wparam)) {
                    target_->HandleKey(code);
                    return 0;
                }
            return DefaultProc(e);
        case Ev::KeyUp:
        case Ev::SysKeyUp:
            if (dragging)
                TrackRefresh();
            else
                NotifyModifiersChanged();
            return DefaultProc(e);
        case Ev::Char: {
            if (!target_ || dragging)
                return 0;
            uint32_t ch = static_cast<uint32_t>(e.wparam & 0xFF);
            if (ch == 8)
                target_->HandleKey(kKeyBackspace);
            else if (ch == 46 && (e.lparam & (1 << 24)))
                target_->HandleKey(kKeyDelete);
            else
                target_->HandleChar(static_cast<int16_t>(static_cast<int8_t>(ch)));
            return 0;
        }
        case Ev::Command: {
            if (dragging)
                return 0;
            uint16_t notification = plat::hiWord(e.wparam);
            // The high word of wparam selects the path: 0 goes to MenuBarDispatch, 1 only brings
            // the window up, and other values also reach ControlNotify as notifications from a
            // control.
            if (notification == 0) {
                MenuBarDispatch(e.wparam);
                return DefaultProc(e);
            }
            if (GetTopMDIChild() != hwnd_)
                Show();
            if (notification != 1)
                ControlNotify(e.lparam, e.wparam, e.lparam);
            return DefaultProc(e);
        }
        case Ev::Timer:
            if (e.code == kTrackTimerId)
                HandleTimer();
            return 0;
        case Ev::HScroll:
        case Ev::VScroll: {
            // A value that fits in 16 bits names no control and is left to the default handling.
            // Otherwise the upper part is the control number: 0x00051234 gives 5.
            if (static_cast<uintptr_t>(e.lparam) <= 0xFFFF)
                return DefaultProc(e);
            if (GetTopMDIChild() != hwnd_)
                Show();
            ControlNotify(e.lparam >> 16, e.wparam, e.lparam);
            return 0;
        }
        case Ev::MouseMove:
            return HandleMove(e);
        case Ev::MdiActivate:
            // For an MDI child wparam names the window losing activation. If that is another
            // window, this one is gaining it.
            if (static_cast<plat::WindowId>(e.wparam) != hwnd_)
                ActivateMWindow(this);
            return 0;
        default:
            return DefaultProc(e);
    }
}

}  // namespace iw
