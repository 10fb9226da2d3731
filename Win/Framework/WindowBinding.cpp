/*
 * Routes platform messages to framework objects and converts between client pixels and 16.16
 * coordinates. A window's object is held as a property under one shared atom: MWindowWndProc sets
 * it from the creation parameter at NcCreate and looks it up again for later messages. The frame
 * has no such property; its procedure uses the aide in BindingState, which also holds the client
 * window and the last modifier word sent. Both procedures offer a message to HelpHookMessage
 * before the object handles it.
 */
#include "Win/Framework/WindowBinding.h"

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MWindow.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/mdi.h"
#include "platform/window.h"

namespace iw {

namespace binding_detail {

struct BindingState : RuntimeState {
    MApp* aide = nullptr;           // not retained
    plat::WindowId client = 0;
    // Starts at 0, so a first key state of 0 counts as unchanged and is not sent.
    uint16_t lastModifiers = 0;
};

// A modifier word no key state produces: the last change was heard by no
// window, so the next one is passed on whatever it is.
inline constexpr uint16_t kModifiersUnheard = 0xFFFF;

BindingState& Binding() {
    return Runtime::Get().State<BindingState>();
}

// The one property atom, added on first use and kept for the process.
uint16_t Atom() {
    static uint16_t atom = 0;
    // The cached atom is checked on each call; one that no longer has a name is added again, since
    // a property set or read under a dead atom would not find the object.
    if (!atom || plat::atomName(atom).empty())
        atom = plat::addAtom(kWindowObjectProperty);
    return atom;
}

}  // namespace binding_detail

MApp* GetFrameAide() {
    return binding_detail::Binding().aide;
}

void SetFrameAide(MApp* aide) {
    binding_detail::Binding().aide = aide;
}

plat::WindowId GetMDIClientWindow() {
    return binding_detail::Binding().client;
}

void SetMDIClientWindow(plat::WindowId client) {
    binding_detail::Binding().client = client;
}

bool SetWindowObject(plat::WindowId window, Object* object) {
    return plat::setProp(window, binding_detail::Atom(), reinterpret_cast<intptr_t>(object));
}

void ClearWindowObject(plat::WindowId window) {
    // The property is set to null, which GetWindowObject reports the same way as a window without
    // an object.
    SetWindowObject(window, nullptr);
}

Object* GetWindowObject(plat::WindowId window) {
    if (!window || !plat::isWindow(window))
        return nullptr;
    return reinterpret_cast<Object*>(plat::prop(window, binding_detail::Atom()));
}

MRespond* GetWindowResponder(plat::WindowId window) {
    // The cast is unchecked, so whatever is bound with SetWindowObject must be an MRespond if it
    // is to be fetched here.
    return static_cast<MRespond*>(GetWindowObject(window));
}

void DestroyMDIChild(plat::WindowId child) {
    plat::WindowId client = GetMDIClientWindow();
    if (child && client && plat::isWindow(child) && plat::isWindow(client))
        plat::mdi::destroy(client, child);
}

FixedPoint WindowPointToFixed(int32_t x, int32_t y, plat::WindowId window) {
    plat::Rect client = plat::clientRect(window);
    // Pixels count down from the top and framework units up from the bottom. In a client area 300
    // high, y = 100 becomes 200 * 65536 = 13107200.
    return {x * kFixedOne, (client.bottom - y) * kFixedOne};
}

FixedPoint IntPointToFixed(int32_t x, int32_t y) {
    return {x * kFixedOne, y * kFixedOne};
}

FixedRect& IntRectToFixed(int32_t left, int32_t top, int32_t right, int32_t bottom, FixedRect& out) {
    // The bottom edge goes second and the top edge last, because y0 is the lower edge in y-up
    // units. No client height is involved, so the caller must pass values that are already y-up.
    out = {left * kFixedOne, bottom * kFixedOne, right * kFixedOne, top * kFixedOne};
    return out;
}

plat::Point& FixedPointToInt(const FixedPoint& p, plat::Point& out) {
    out = {FixedToInt(p.x), FixedToInt(p.y)};
    return out;
}

plat::Rect& FixedRectToIntRect(const FixedRect& r, plat::Rect& out) {
    out = {FixedToInt(r.x0), FixedToInt(r.y0), FixedToInt(r.x1), FixedToInt(r.y1)};
    // The y values are copied without flipping, so a y-up rectangle with y0 = 10 and y1 = 50 gives
    // top 10 and bottom 50. The swap acts on a rectangle whose y0 is the larger.
    if (out.bottom < out.top)
        std::swap(out.top, out.bottom);
    return out;
}

void ActivateMWindow(MWindow* window) {
    if (!window)
        return;
    if (MApp* aide = GetFrameAide())
        aide->SetActiveWindowAide(window);
    plat::setFocus(window->GetHWND());
    if (window->IsShownDocument())
        if (MApp* aide = GetFrameAide())
            aide->SetActivePanelAide(window);
}

void NotifyModifiersChanged() {
    binding_detail::BindingState& st = binding_detail::Binding();
    MWindow* active = GetActiveWindowAide();
    if (!active || !active->GetTarget()) {
        // Nobody heard this change: the window that comes next (a document
        // made while a modifier is held) must hear the following one even
        // when the keys end as they were, or a tool lent for the held key
        // stays chosen after its release.
        st.lastModifiers = binding_detail::kModifiersUnheard;
        return;
    }
    MApp* aide = GetFrameAide();
    if (!aide)
        return;
    uint16_t word = aide->GetKeyState();
    if (word == st.lastModifiers)
        return;
    // Recorded before the call, so that a nested notification from the target with the same word
    // stops at the comparison above.
    st.lastModifiers = word;
    active->GetTarget()->ModifiersChanged(word);
}

bool FocusedFieldTakesKey(plat::WindowId focus, uint32_t vk, bool ctrl, bool shift, bool alt) {
    if (!ctrl || shift || alt || !focus || !plat::isWindow(focus))
        return false;
    // The key is sent with the question, so a field can claim single shortcuts instead of all of
    // them.
    const intptr_t code = plat::send(focus, plat::Ev::GetDlgCode, vk, vk, 0);
    if ((code & kFieldKeepsShortcut) != 0)
        return true;
    if (vk != 'A' && vk != 'C' && vk != 'V' && vk != 'X' && vk != 'Z')
        return false;
    // Edit fields report DLGC_HASSETSEL. With one focused, Ctrl+C goes to the field, while Ctrl+B
    // has already been refused above unless the field answered kFieldKeepsShortcut.
    return (code & plat::DLGC_HASSETSEL) != 0;
}

void CheckRegionPair(const plat::Region* a, const plat::Region* b) {
    if (!a || !b)
        Raise(err::kMemory);
}

intptr_t MDIFrameWndProc(plat::Event& e) {
    binding_detail::BindingState& st = binding_detail::Binding();
    if (!st.aide) {
        if (e.kind != plat::Ev::NcCreate)
            return plat::mdi::defFrameProc(e, st.client);
        auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
        // The creation parameter is a void pointer, so the creator must pass exactly an MApp
        // pointer. Once it is stored, later messages skip this block.
        st.aide = spec ? static_cast<MApp*>(spec->param) : nullptr;
        if (!st.aide)
            return plat::mdi::defFrameProc(e, st.client);
    }
    try {
        if (HelpHookMessage(e, false))
            return 0;
        return st.aide->FrameWindowProc(e);
    } catch (const ExceptionRec&) {
        plat::beep();
        return plat::mdi::defFrameProc(e, binding_detail::Binding().client);
    }
}

intptr_t MWindowWndProc(plat::Event& e) {
    plat::WindowId hwnd = e.window;
    // A new window starts unbound, so its NcCreate takes the branch below that reads the creation
    // parameter.
    if (e.kind == plat::Ev::NcCreate)
        ClearWindowObject(hwnd);
    auto* object = static_cast<MWindow*>(GetWindowResponder(hwnd));
    bool underClient = plat::mdi::isClient(plat::parent(hwnd));
    if (!object) {
        if (e.kind != plat::Ev::NcCreate)
            return underClient ? plat::mdi::defChildProc(e) : plat::defWindowProc(e);
        auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
        void* param = spec ? spec->param : nullptr;
        // For a child of the MDI client, the parameter points to the MDI creation record, and the
        // object is one level further in. Other windows carry the object directly.
        if (underClient && param)
            param = static_cast<const plat::mdi::CreateStruct*>(param)->param;
        object = static_cast<MWindow*>(param);
        // Bound before NcCreate is dispatched, so messages sent to the window from inside
        // WindowProc already find the object.
        SetWindowObject(hwnd, object);
        if (!object)
            return underClient ? plat::mdi::defChildProc(e) : plat::defWindowProc(e);
    } else if (e.kind == plat::Ev::Destroy) {
        // The object drops the handle first, and Destroy is then still dispatched to it below.
        object->ForgetHandle(hwnd);
    }
    try {
        if (HelpHookMessage(e, false))
            return 0;
        return object->WindowProc(e);
    } catch (const ExceptionRec&) {
        plat::beep();
        return 0;
    }
}

}  // namespace iw
