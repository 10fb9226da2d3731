/*
 * Ties windows to AWindow objects and keeps the library-wide state behind them. A creator puts a
 * KUICreationRecord in flight and passes its address as the creation parameter; CommonWindowProc
 * recognises that address, stores the object in the window's user data, swaps the caller's own
 * data back in and hands this and later events to the object's _Dispatch. Object and window end
 * together, whichever goes first, and destroyFlag_ keeps the two paths from running into each
 * other. Modules, frame and dialog slot sit in one shared state filled by KUIInitialize. The
 * remaining functions move, style and copy windows and controls.
 */
#include "panel-library/LibraryFrame.h"

#include <cstdio>
#include <exception>
#include <set>

#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"

namespace iw {

namespace kui {

namespace {

// The pointers are borrowed: ResetState only clears them, so the modules and the dialog slot must
// stay alive while they are set here.
struct LibraryState {
    const plat::Module* templates = nullptr;
    const plat::Module* icons = nullptr;
    plat::WindowId frame = 0;
    plat::WindowId* slot = nullptr;
    int32_t attachCount = 0;
    int32_t debugLines = 0;
    // The classes this library registered (not those it found).
    std::set<std::string> registered;
};

LibraryState& State() {
    // Built on first use, so a call from another static object's constructor still finds it ready.
    static LibraryState state;
    return state;
}

// Creation records on their way to a window: only these are read back from
// a creation parameter or an InitDialog lparam.
std::set<const KUICreationRecord*>& RecordsInFlight() {
    static std::set<const KUICreationRecord*> records;
    return records;
}

std::set<const KUICreationRecord*>& DialogRecordsInFlight() {
    static std::set<const KUICreationRecord*> records;
    return records;
}

// A record from a creation parameter (dialog records do not count there) or
// from an InitDialog lparam.
const KUICreationRecord* AsRecord(const void* p, bool initDialog = false) {
    // The cast serves the lookup by address only. Nothing is read through the pointer until one of
    // the sets confirms it, because a creation parameter may just as well be foreign data of
    // another type.
    auto* record = static_cast<const KUICreationRecord*>(p);
    if (!p)
        return nullptr;
    if (RecordsInFlight().count(record))
        return record;
    return initDialog && DialogRecordsInFlight().count(record) ? record : nullptr;
}

// The toolbar, container and control-bar classes get their own procedures
// with the toolbars and control bars; until then their windows are plain.
intptr_t PlainClassProc(plat::Event& e) { return AWindow::ControlWindowProc(e, nullptr); }

plat::WindowClass ClassRecord(const char* name, int32_t background, int32_t extra, plat::WndProc proc) {
    plat::WindowClass cls;
    cls.name = name;
    cls.style = plat::CS_GLOBALCLASS | plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW;
    cls.proc = std::move(proc);
    cls.cursor = plat::IDC_ARROW;
    cls.background = background;
    cls.windowExtra = extra;
    return cls;
}

}  // namespace

// The record must outlive this guard, and the guard must span the whole creation call, since the
// window events that look the record up arrive inside that call.
RecordInFlight::RecordInFlight(const KUICreationRecord* record, bool dialog) : record_(record) {
    (dialog ? DialogRecordsInFlight() : RecordsInFlight()).insert(record);
}
RecordInFlight::~RecordInFlight() {
    // Erasing from both sets spares the guard from remembering which one it used; erasing an
    // absent key does nothing.
    RecordsInFlight().erase(record_);
    DialogRecordsInFlight().erase(record_);
}

bool Attach() {
    LibraryState& s = State();
    // One load: later calls only make sure the classes are there.
    if (s.attachCount == 0)
        s.attachCount = 1;
    // Panels take the dialog frame's bytes; panels and the library's
    // windows get plat's frame, so that their captions snap, roll up and
    // answer hit tests as the panels need.
    const plat::WindowClass classes[] = {
        [] {
            plat::WindowClass c;
            AWindow::GetWndClassEx(c);
            return c;
        }(),
        ClassRecord(kKUIPanelClass, plat::COLOR_WINDOW + 1, 30, CommonWindowProc),
        ClassRecord(kToolBarClass, 0, 30, PlainClassProc),
        ClassRecord(kToolBarContainerClass, plat::COLOR_BTNSHADOW + 1, 30, PlainClassProc),
        ClassRecord(kControlBarClass, plat::COLOR_BTNFACE + 1, 30, PlainClassProc),
    };
    bool all = true;
    for (plat::WindowClass cls : classes) {
        // A class that is already known is used as it stands and stays out of the registered set,
        // so Detach leaves it alone. This also makes repeated calls cheap, and CreateEx can call
        // Attach every time.
        plat::WindowClass existing;
        if (plat::classInfo(cls.name, existing))
            continue;
        cls.drawnFrame = true;
        if (plat::registerClass(cls))
            s.registered.insert(cls.name);
        else
            all = false;
    }
    // False when at least one registration failed; the classes after the failed one were still
    // tried.
    return all;
}

void Detach() {
    LibraryState& s = State();
    if (s.attachCount > 0)
        --s.attachCount;
    // A name leaves the set only when its class was really unregistered. One that could not be
    // removed stays listed, and a later Detach tries it again.
    for (auto it = s.registered.begin(); it != s.registered.end();)
        it = plat::unregisterClass(*it) ? s.registered.erase(it) : std::next(it);
}

int32_t AttachCount() { return State().attachCount; }
const plat::Module* TemplateModule() { return State().templates; }
const plat::Module* IconModule() { return State().icons; }
// The handle is tested on each call, so a frame window that has since been destroyed reads as 0
// rather than as a stale handle.
plat::WindowId FrameWindow() { return plat::isWindow(State().frame) ? State().frame : 0; }

void ResetState() {
    // Registered classes, the attach count and the debug line count are left as they are.
    LibraryState& s = State();
    s.templates = s.icons = nullptr;
    s.frame = 0;
    s.slot = nullptr;
}

void DebugLine(const char* text) {
    ++State().debugLines;
    std::fputs(text, stderr);
}

int32_t DebugLineCount() { return State().debugLines; }

intptr_t CommonWindowProc(plat::Event& e) {
    try {
        // Null until the window has been bound. Binding happens on the first NcCreate or
        // InitDialog that carries a record in flight; other events before that get default
        // handling.
        AWindow* object = AWindow::FromWindow(e.window);
        // Declared at function level because e.lparam may point to it until _Dispatch has
        // returned.
        plat::CreateSpec unwrapped;
        if (!object) {
            const KUICreationRecord* record = nullptr;
            if (e.kind == plat::Ev::NcCreate) {
                auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
                record = spec ? AsRecord(spec->param) : nullptr;
                // Without a record this window was not made for a library object, so it stays
                // unbound and gets the dialog default.
                if (!record)
                    return plat::defDlgProc(e);
                unwrapped = *spec;
                unwrapped.param = record->userData;
                e.lparam = reinterpret_cast<intptr_t>(&unwrapped);
            } else if (e.kind == plat::Ev::InitDialog) {
                record = AsRecord(reinterpret_cast<const void*>(e.lparam), true);
                if (!record)
                    return plat::defDlgProc(e);
                e.lparam = reinterpret_cast<intptr_t>(record->userData);
            } else {
                return plat::defaultProc(e);
            }
            object = record->object;
            if (!object)
                return plat::defDlgProc(e);
            // The object is reachable from the window, and knows its handle, before the first
            // event is dispatched, so its handlers can already use both.
            plat::setWindowLong(e.window, plat::GWL_USERDATA, reinterpret_cast<intptr_t>(object));
            object->SetHandle(e.window);
        } else if (e.kind == plat::Ev::Create || e.kind == plat::Ev::NcCreate) {
            // The creation spec still carries the record when Create follows the binding NcCreate,
            // so the user data has to be swapped in a second time. A parameter that is no record
            // in flight passes through unchanged.
            auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
            if (const KUICreationRecord* record = spec ? AsRecord(spec->param) : nullptr) {
                unwrapped = *spec;
                unwrapped.param = record->userData;
                e.lparam = reinterpret_cast<intptr_t>(&unwrapped);
            }
        } else if (e.kind == plat::Ev::InitDialog) {
            // A dialog bound already on NcCreate sees its user data here too.
            if (const KUICreationRecord* record = AsRecord(reinterpret_cast<const void*>(e.lparam), true))
                e.lparam = reinterpret_cast<intptr_t>(record->userData);
        }
        // The object may delete itself in this call, so it must not be touched afterwards.
        return object->_Dispatch(e);
    } catch (...) {
        // Exceptions end here instead of unwinding into the window system. The event answers 0,
        // which for a creation event can mean refusal.
        DebugLine(kKUIExceptionLine);
        return 0;
    }
}

bool LoadButtonIcon(plat::WindowId button, int32_t small, int32_t byId) {
    if (!plat::isWindow(button) || !(plat::style(button) & plat::BS_ICON))
        return false;
    // With byId 1 the control's id names the icon, so a button with id 105 asks for resource 105;
    // with another value the button's text is the resource name.
    plat::ResId name = byId == 1 ? plat::ResId(uint32_t(plat::windowLong(button, plat::GWL_ID)))
                                 : plat::ResId(plat::text(button));
    int px = small == 1 ? 16 : 32;
    // The icon module goes first and the template module is the fallback. A missing module, an
    // empty image or a failed icon creation moves on to the next one.
    for (const plat::Module* m : {IconModule(), TemplateModule()}) {
        if (!m)
            continue;
        plat::Bitmap image = m->icon(name, px);
        if (image.empty())
            continue;
        plat::IconId icon = plat::createIcon(image);
        if (!icon)
            continue;
        plat::send(button, plat::Ev::Control, plat::BM_SETIMAGE, plat::IMAGE_ICON, intptr_t(icon));
        return true;
    }
    return false;
}

intptr_t SendNotification(plat::WindowId parent, plat::WindowId control, int32_t code) {
    plat::NotifyHeader header;
    header.from = control;
    header.id = uintptr_t(plat::windowLong(control, plat::GWL_ID));
    header.code = code;
    // The header lives on this stack frame, so a handler that needs it after returning must copy
    // it.
    return plat::send(parent, plat::Ev::Notify, uint32_t(header.id), header.id, reinterpret_cast<intptr_t>(&header));
}

}  // namespace kui

void KUIInitialize(const plat::Module* templates, plat::WindowId frame, plat::WindowId* currentSlot,
                   const plat::Module* icons) {
    kui::Attach();
    auto& s = kui::State();
    s.templates = templates;
    // A frame handle that is not a live window is stored as 0.
    s.frame = frame && plat::isWindow(frame) ? frame : 0;
    // The slot belongs to the caller and is read and written later through KUIGetCurrentDialog and
    // KUISetCurrentDialog. Null is allowed; both then answer 0.
    s.slot = currentSlot;
    s.icons = icons ? icons : templates;
}

plat::WindowId KUIGetCurrentDialog() {
    plat::WindowId* slot = kui::State().slot;
    return slot ? *slot : 0;
}

plat::WindowId KUISetCurrentDialog(plat::WindowId window) {
    plat::WindowId* slot = kui::State().slot;
    if (!slot)
        return 0;
    // The former value goes back to the caller, who can restore it when a nested dialog ends.
    plat::WindowId old = *slot;
    *slot = window;
    return old;
}

// ---- the window base ----

AWindow::~AWindow() {
    // Clear when the object is deleted first, in which case the window has to go too. Already set
    // when OnDestroy runs the delete, because the window is then being destroyed and must not be
    // destroyed again.
    if (!destroyFlag_) {
        destroyFlag_ = 1;
        if (plat::WindowId w = GetHandle()) {
            // The window's last events find no object.
            if (FromWindow(w) == this)
                plat::setWindowLong(w, plat::GWL_USERDATA, 0);
            plat::destroy(w);
        }
    }
    window_ = 0;
}

intptr_t AWindow::DefaultDispatch(plat::Event& e) { return plat::defaultProc(e); }

intptr_t AWindow::_Dispatch(plat::Event& e) {
    // A handler answers nonzero to let the default handling follow and 0 when the event is
    // finished. Zero is also the answer after the object has deleted itself, so the last line then
    // makes no virtual call on it.
    intptr_t r = 1;
    try {
        switch (e.kind) {
        case plat::Ev::Destroy:
            return OnDestroy();  // the object may be gone now
        case plat::Ev::SysCommand:
            r = OnSysCommand(e.code ? e.code : uint32_t(e.wparam), plat::xOf(e.lparam), plat::yOf(e.lparam));
            break;
        default:
            break;
        }
    } catch (...) {
        // A handler that threw counts as having finished the event; the default handling is
        // skipped.
        r = 0;
    }
    return r ? DefaultDispatch(e) : 0;
}

// A handle whose window has gone reads as 0, which is why the methods below test GetHandle before
// they use window_.
plat::WindowId AWindow::GetHandle() const { return window_ && plat::isWindow(window_) ? window_ : 0; }

plat::WindowId AWindow::SetHandle(plat::WindowId window) {
    plat::WindowId old = window_;
    // Accepts 0 or a live window. A dead handle is ignored and the current one kept; the answer is
    // the former value either way.
    if (!window || plat::isWindow(window))
        window_ = window;
    return old;
}

plat::WindowId AWindow::Create(const std::string& name, uint32_t style, int32_t x, int32_t y, int32_t width,
                               int32_t height, plat::WindowId parent, uint32_t menu, void* data) {
    return CreateEx(0, name, style, x, y, width, height, parent, menu, data);
}

plat::WindowId AWindow::CreateEx(uint32_t exStyle, const std::string& name, uint32_t style, int32_t x, int32_t y,
                                 int32_t width, int32_t height, plat::WindowId parent, uint32_t menu, void* data) {
    kui::Attach();
    // Both locals must stay until plat::create returns: the window's creation events read the
    // record through spec.param and find it only while the guard lists it.
    KUICreationRecord record{data, this};
    kui::RecordInFlight keep(&record);
    plat::CreateSpec spec;
    spec.cls = kAWindowClass;
    spec.text = name;
    spec.style = style;
    spec.exStyle = exStyle;
    spec.parent = parent;
    // The spec takes edges, not a size: x 10 with width 100 gives left 10 and right 110.
    spec.rect = {x, y, x + width, y + height};
    spec.id = menu;
    spec.param = &record;
    return plat::create(spec);
}

int32_t AWindow::Enable(int32_t on) const { return plat::enable(window_, on != 0) ? 1 : 0; }

int32_t AWindow::Close() const {
    if (!GetHandle())
        return 0;
    // The window is only minimised; window and object both live on.
    plat::show(window_, plat::SW_MINIMIZE);
    return 1;
}

int32_t AWindow::Show(int32_t show) const {
    if (!GetHandle())
        return 0;
    // Only the value 1 shows the window; other nonzero values hide it as well.
    return plat::show(window_, show == 1 ? plat::SW_SHOW : plat::SW_HIDE) ? 1 : 0;
}

int32_t AWindow::Destroy() {
    if (!GetHandle())
        return 0;
    return plat::destroy(window_) ? 1 : 0;
}

namespace {

// A top-level window's rectangle is on the screen, a child's in its
// parent's client area; setPos takes the same.
plat::Rect LocalRect(plat::WindowId w) {
    // For a child at screen (110, 70) whose parent's client area starts at (100, 50), the result
    // starts at (10, 20) with width and height unchanged.
    plat::Rect r = plat::windowRect(w);
    if (plat::WindowId p = plat::parent(w)) {
        plat::Point o = plat::fromScreen(p, {r.left, r.top});
        r = {o.x, o.y, o.x + r.width(), o.y + r.height()};
    }
    return r;
}

}  // namespace

int32_t AWindow::Move(const plat::Point* to) const {
    if (!to || !GetHandle())
        return 0;
    plat::Rect r = LocalRect(window_);
    return plat::setPos(window_, 0, {to->x, to->y, to->x + r.width(), to->y + r.height()},
                        plat::SWP_NOSIZE | plat::SWP_NOZORDER)
               ? 1
               : 0;
}

int32_t AWindow::Move(int32_t x, int32_t y) const {
    plat::Point p{x, y};
    return Move(&p);
}

int32_t AWindow::GetPosition(plat::Point* at) const {
    if (!at || !GetHandle())
        return 0;
    // Screen coordinates, even for a child. Move takes a child's position in its parent's client
    // area, so the two do not pair up directly there.
    plat::Rect r = plat::windowRect(window_);
    *at = {r.left, r.top};
    return 1;
}

int32_t AWindow::Size(const plat::Size* size) const {
    if (!size || !GetHandle())
        return 0;
    plat::Rect r = LocalRect(window_);
    return plat::setPos(window_, 0, {r.left, r.top, r.left + size->cx, r.top + size->cy},
                        plat::SWP_NOMOVE | plat::SWP_NOZORDER)
               ? 1
               : 0;
}

int32_t AWindow::OffsetWindow(const plat::Size* by) const {
    if (!by || !GetHandle())
        return 0;
    // Goes through LocalRect so that the sum is in the coordinates Move expects.
    plat::Rect r = LocalRect(window_);
    plat::Point to{r.left + by->cx, r.top + by->cy};
    return Move(&to);
}

int32_t AWindow::SizeAndPosition(const plat::Rect* rect) const {
    if (!rect || !GetHandle())
        return 0;
    return plat::setPos(window_, 0, *rect, plat::SWP_NOZORDER) ? 1 : 0;
}

plat::WindowId AWindow::SetParent(plat::WindowId parent) {
    // Without a live window nothing changes and the argument itself comes back.
    if (!GetHandle())
        return parent;
    return plat::setParent(window_, parent);
}

int32_t AWindow::IsVisible() const { return GetHandle() && plat::isVisible(window_) ? 1 : 0; }
int32_t AWindow::IsEnabled() const { return GetHandle() && plat::isEnabled(window_) ? 1 : 0; }

int32_t AWindow::IsSizeable() const {
    if (GetHandle() && (plat::style(window_) & plat::WS_THICKFRAME))
        return 1;
    // The remembered value decides when there is no window or when its style lacks the sizing
    // frame.
    return sizeable_;
}

int32_t AWindow::SetSizeable(int32_t on) {
    uint32_t style = GetHandle() ? plat::style(window_) : 0;
    // The former state is read from the window's style, not from sizeable_, so it is 0 while there
    // is no window.
    int32_t former = (style & plat::WS_THICKFRAME) ? 1 : 0;
    // The style is written only when it really changes. Just the value 1 counts as on; other
    // values take the sizing frame away.
    if (GetHandle() && (on == 1) != (former == 1)) {
        if (on == 1)
            AddStyle(plat::WS_THICKFRAME);
        else
            RemoveStyle(plat::WS_THICKFRAME);
    }
    sizeable_ = on;
    return former;
}

uint32_t AWindow::AddStyle(uint32_t bits) {
    uint32_t old = plat::style(window_);
    if (GetHandle())
        plat::setWindowLong(window_, plat::GWL_STYLE, intptr_t(old | bits));
    return old;
}

uint32_t AWindow::RemoveStyle(uint32_t bits) {
    uint32_t old = plat::style(window_);
    if (GetHandle())
        plat::setWindowLong(window_, plat::GWL_STYLE, intptr_t(old & ~bits));
    return old;
}

void AWindow::_ClientFromWindowRect(plat::Rect& r) const {
    plat::Rect adjusted = r;
    plat::adjustRect(adjusted, plat::style(window_), false, uint32_t(plat::windowLong(window_, plat::GWL_EXSTYLE)));
    // adjustRect grows a client rectangle to its window rectangle, and mirroring that growth
    // shrinks r by the same frame. With left 100 adjusted to 92 the result is 108; with right 300
    // adjusted to 308 it is 292.
    r = {2 * r.left - adjusted.left, 2 * r.top - adjusted.top, 2 * r.right - adjusted.right,
         2 * r.bottom - adjusted.bottom};
}

intptr_t AWindow::OnDestroy() {
    // Set when the destructor is already at work; a second delete must not start from here.
    if (destroyFlag_)
        return 0;
    destroyFlag_ = 1;
    // Cleared before the delete, so that events arriving later find no object.
    if (window_)
        plat::setWindowLong(window_, plat::GWL_USERDATA, 0);
    // Requires an object made with new, and no member may be used after this.
    delete this;
    return 0;
}

intptr_t AWindow::OnSysCommand(uint32_t command, int32_t x, int32_t y) {
    (void)x, (void)y;
    // The low four bits of a system command are reserved for the system, so the whole run of
    // sixteen values counts as close.
    if (command >= plat::SC_CLOSE && command <= plat::SC_CLOSE + 15) {
        if (GetHandle())
            plat::show(window_, plat::SW_HIDE);
        // The destructor destroys the window. Returning 0 keeps _Dispatch from using the deleted
        // object.
        delete this;
        return 0;
    }
    return 1;
}

void AWindow::GetWndClassEx(plat::WindowClass& cls) {
    cls = plat::WindowClass{};
    cls.name = kAWindowClass;
    cls.style = plat::CS_GLOBALCLASS | plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW;
    cls.proc = kui::CommonWindowProc;
    cls.cursor = plat::IDC_ARROW;
    cls.background = plat::COLOR_WINDOW + 1;
    cls.windowExtra = 0;
}

intptr_t AWindow::ControlWindowProc(plat::Event& e, AWindow* created) {
    try {
        // Serves windows whose class has its own procedure. On NcCreate the object in created is
        // wrapped in a record and bound by CommonWindowProc; without such an object the window
        // stays plain.
        AWindow* object = FromWindow(e.window);
        if (!object) {
            if (e.kind != plat::Ev::NcCreate)
                return plat::defWindowProc(e);
            if (!created)
                return plat::defWindowProc(e);
            auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
            KUICreationRecord record{spec ? spec->param : nullptr, created};
            kui::RecordInFlight keep(&record);
            plat::CreateSpec wrapped = spec ? *spec : plat::CreateSpec{};
            wrapped.param = &record;
            e.lparam = reinterpret_cast<intptr_t>(&wrapped);
            return kui::CommonWindowProc(e);
        }
        // Create is wrapped once more, this time with the bound object, and CommonWindowProc
        // unwraps it again. From here on it is also the window's procedure, so later events no
        // longer pass through this function.
        if (e.kind == plat::Ev::Create) {
            auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
            KUICreationRecord record{spec ? spec->param : nullptr, object};
            kui::RecordInFlight keep(&record);
            plat::CreateSpec wrapped = spec ? *spec : plat::CreateSpec{};
            wrapped.param = &record;
            e.lparam = reinterpret_cast<intptr_t>(&wrapped);
            plat::setProc(e.window, kui::CommonWindowProc);
            return kui::CommonWindowProc(e);
        }
        return kui::CommonWindowProc(e);
    } catch (...) {
        kui::DebugLine(kKUIExceptionLine);
        return 0;
    }
}

AWindow* AWindow::FromWindow(plat::WindowId window) {
    // Trusts the user data to hold an AWindow pointer or 0. Nothing else may be stored there in
    // windows that reach these procedures.
    return reinterpret_cast<AWindow*>(plat::windowLong(window, plat::GWL_USERDATA));
}

// ---- free functions ----

int32_t Height(const plat::Rect& r) { return r.bottom - r.top; }
int32_t Width(const plat::Rect& r) { return r.right - r.left; }

int32_t ScreenToClient(plat::WindowId window, plat::Rect* r) {
    if (!r)
        return 1;
    // The two corners are converted separately. A null rectangle is accepted and also answers 1.
    plat::Point a = plat::fromScreen(window, {r->left, r->top}), b = plat::fromScreen(window, {r->right, r->bottom});
    *r = {a.x, a.y, b.x, b.y};
    return 1;
}

int32_t ClientToScreen(plat::WindowId window, plat::Rect* r) {
    if (!r)
        return 1;
    plat::Point a = plat::toScreen(window, {r->left, r->top}), b = plat::toScreen(window, {r->right, r->bottom});
    *r = {a.x, a.y, b.x, b.y};
    return 1;
}

plat::WindowId CloneControl(const plat::Module* module, plat::WindowId source, plat::WindowId parent, uint32_t id,
                            int32_t destroySource, void* param) {
    (void)module;
    if (!plat::isWindow(source))
        return 0;
    // Everything needed is read from the source first, because it may be destroyed before the
    // clone is made.
    std::string cls = plat::className(source).substr(0, 128);
    std::string text = plat::text(source);
    uint32_t style = plat::style(source);
    uint32_t exStyle = uint32_t(plat::windowLong(source, plat::GWL_EXSTYLE));
    plat::Rect rect = plat::windowRect(source);
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
        return s;
    };
    // A combo box's window rectangle covers only the closed box, while its creation height
    // includes the list. With top 40 and a dropped height of 120, bottom becomes 160.
    if (lower(cls) == "combobox") {
        plat::Rect dropped{};
        if (plat::send(source, plat::Ev::Control, plat::CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<intptr_t>(&dropped)))
            rect.bottom = rect.top + dropped.height();
    }
    // The position becomes relative to the source's parent, and the clone takes the same numbers
    // in its new parent.
    if (plat::WindowId p = plat::parent(source))
        ScreenToClient(p, &rect);
    intptr_t font = plat::send(source, plat::Ev::GetFont, 0, 0, 0);
    intptr_t icon = 0, bitmap = 0;
    bool button = lower(cls) == "button";
    if (button) {
        icon = plat::send(source, plat::Ev::Control, plat::BM_GETIMAGE, plat::IMAGE_ICON, 0);
        bitmap = plat::send(source, plat::Ev::Control, plat::BM_GETIMAGE, plat::IMAGE_BITMAP, 0);
    }
    // The font must outlive the source when the source goes first.
    plat::Font keptFont;
    if (font)
        keptFont = *reinterpret_cast<const plat::Font*>(font);
    // Happens before the creation, so when that fails the source is already gone and the answer is
    // 0.
    if (destroySource == 1)
        plat::destroy(source);
    plat::CreateSpec spec;
    spec.cls = cls;
    spec.text = text;
    // The clone starts hidden even if the source was visible; showing it is left to the caller.
    spec.style = style & ~plat::WS_VISIBLE;
    spec.exStyle = exStyle;
    spec.parent = parent;
    spec.rect = rect;
    spec.id = id;
    spec.param = param;
    plat::WindowId clone = plat::create(spec);
    if (!clone)
        return 0;
    if (button && bitmap)
        plat::send(clone, plat::Ev::Control, plat::BM_SETIMAGE, plat::IMAGE_BITMAP, bitmap);
    if (button && icon)
        plat::send(clone, plat::Ev::Control, plat::BM_SETIMAGE, plat::IMAGE_ICON, icon);
    if (font)
        plat::send(clone, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&keptFont), 1);
    return clone;
}

// Copies the source into a new 32-bit bitmap with each pixel of the transparent colour painted in
// the background colour. The result is empty when the source is missing or empty or the new bitmap
// cannot be made, and the source is then kept whatever deleteSource says.
plat::Bitmap CreateTransparentBitmap(plat::Bitmap* source, plat::Color background, plat::Color transparent,
                                     int32_t deleteSource) {
    if (!source || source->empty())
        return {};
    int32_t w = source->width(), h = source->height();
    plat::Bitmap out = plat::Bitmap::create(w, h, 32, true);
    if (out.empty())
        return {};
    // Pixel values put red in the high byte and blue in the low one: red 255, green 128, blue 0
    // becomes 0xFF8000.
    auto dib = [](plat::Color c) {
        return uint32_t(plat::redOf(c)) << 16 | uint32_t(plat::greenOf(c)) << 8 | uint32_t(plat::blueOf(c));
    };
    uint32_t key = transparent & 0xFFFFFF, back = dib(background);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The comparison is exact on the 24 colour bits; a pixel one shade off the key is
            // copied as it is.
            plat::Color c = source->pixel(x, y);
            out.setPixelValue(x, y, (c & 0xFFFFFF) == key ? back : dib(c));
        }
    if (deleteSource == 1)
        *source = plat::Bitmap();
    return out;
}

}  // namespace iw
