/*
 * Ties control objects to windows and counts the registrations of their window classes. A Register
 * function hands the platform a class whose procedure is ControlProc, which makes the object at
 * NcCreate, finds it again through a window property for later events, offers those to the
 * object's Handle and ends the object at NcDestroy. The property is the link between window and
 * object, so the makers can drop the pointer that new gives them. The use counts sit in one map
 * keyed by class name, so register and unregister calls have to be paired. The popup button,
 * implemented in full here, wraps the system button's procedure, paints its own face and lets its
 * parent draw the content.
 */
#include "Win/Framework/PopupColorWellControls.h"
#include "Win/Framework/CustomControl.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Object/Object.h"
#include "Core/Paint/Color6.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/FontCombo.h"
#include "Win/Framework/ListButton.h"
#include "Win/Framework/MenuButton.h"
#include "Win/Framework/PopupSlider.h"
#include "Win/Framework/WindowCombo.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/font.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

// ---- the base ----

CustomControl::CustomControl(plat::WindowId window, plat::WindowId owner)
    : window_(window), owner_(owner), id_(static_cast<int32_t>(plat::windowLong(window, plat::GWL_ID))) {
    // The property is set before the derived constructors run, so an event sent to the window from
    // one of them already finds this object, not yet complete.
    Attach(window);
}

CustomControl::~CustomControl() {
    // The window may be gone before the object is, so the property is removed only from a window
    // that still exists. Without the removal FromWindow would go on returning the address of a
    // deleted object.
    if (plat::isWindow(window_))
        plat::removeProp(window_, kCustomControlProp);
}

// Goes to the parent the window has at the time of the call, not to owner_, so SetOwner does not
// redirect what a control sends.
intptr_t CustomControl::SendToParent(plat::Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam) {
    return plat::send(plat::parent(window_), kind, code, wparam, lparam);
}

void CustomControl::Attach(plat::WindowId window) {
    // The address is stored as a CustomControl pointer and FromWindow casts it back to that same
    // type. The step to a derived class is a static_cast at the caller, which can adjust the
    // address where a plain reinterpretation could not.
    plat::setProp(window, GetPropName(), reinterpret_cast<intptr_t>(this));
}

// Requires an object made with new. Neither the caller nor a method still running on the object
// may touch a member afterwards.
void CustomControl::Delete() { delete this; }

// Reads the id from the window on each call, so a later change of GWL_ID shows here, while id_
// keeps the value found at construction.
int32_t CustomControl::GetID() const { return static_cast<int32_t>(plat::windowLong(window_, plat::GWL_ID)); }

plat::WindowId CustomControl::SetOwner(plat::WindowId owner) {
    plat::WindowId old = owner_;
    owner_ = owner;
    return old;
}

CustomControl* CustomControl::FromWindow(plat::WindowId window) {
    return reinterpret_cast<CustomControl*>(plat::prop(window, kCustomControlProp));
}

void CustomControl::Notify(uint16_t code, intptr_t lparam) {
    // Only the low 16 bits of the id travel in the command: an id of -1 is sent as 0xFFFF, and the
    // parent has to compare against that form.
    uint32_t id = static_cast<uint32_t>(GetID()) & 0xFFFF;
    SendToParent(plat::Ev::Command, id, plat::makeWparam(id, code), lparam);
}

namespace customcontrol_detail {

// The cast is unchecked: it holds only for windows whose property was set by a ProgramControl,
// which is what ControlProc expects of the makers it is given.
ProgramControl* ControlOf(plat::WindowId w) { return static_cast<ProgramControl*>(CustomControl::FromWindow(w)); }

struct ClassEntry {
    int32_t count = 0;
};

// The transparent comparison std::less<> lets the lookups search by string_view without building a
// string first.
std::map<std::string, ClassEntry, std::less<>>& TheControlClasses() {
    static std::map<std::string, ClassEntry, std::less<>> classes;
    return classes;
}

ColorControlMakers& TheColorControlMakers() {
    static ColorControlMakers makers;
    return makers;
}

// Adds an entry with count 0 for a name not seen before. The reference may be kept while other
// names are added, since a std::map does not move its elements on insertion.
int32_t& CountOf(std::string_view name) {
    auto& all = TheControlClasses();
    auto it = all.find(name);
    if (it == all.end())
        it = all.emplace(std::string(name), ClassEntry{}).first;
    return it->second.count;
}

plat::WindowId MakeChild(std::string_view cls, plat::WindowId parent, uint32_t style, plat::Rect rect, uint32_t id) {
    plat::CreateSpec spec;
    spec.cls = std::string(cls);
    spec.style = style | plat::WS_CHILD;
    spec.parent = parent;
    spec.rect = rect;
    spec.id = id;
    return plat::create(spec);
}

// Accepts 0 and the id of a window that has already been destroyed; both are ignored.
void DestroyIfWindow(plat::WindowId w) {
    if (w && plat::isWindow(w))
        plat::destroy(w);
}

// ---- the menu button and the font combo ----

// The window procedure of every control class: the object at NcCreate (made
// before or after the default handling, as the class wants), its handling,
// the default handling of the class (a superclass's procedure), the object's
// end at NcDestroy. Controls that catch exceptions answer 0 for them.
template <typename Make>
intptr_t ControlProc(plat::Event& e, Make make, bool defaultFirst, bool catchAll, const plat::WndProc* base) {
    // The base procedure is looked up through the pointer at each event, so whatever it points to
    // must outlive the class. A null pointer or an empty procedure leads to the platform's default
    // handling.
    auto fallback = [&](plat::Event& ev) { return base && *base ? (*base)(ev) : plat::defaultProc(ev); };
    try {
        if (e.kind == plat::Ev::NcCreate) {
            intptr_t answer = 1;
            // A zero answer refuses the window before an object exists, so there is nothing to
            // undo. A nonzero answer is kept and returned once the object has been made.
            if (defaultFirst && !(answer = fallback(e)))
                return 0;
            const auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
            if (!spec)
                return 0;
            // A failing maker refuses the window whatever catchAll says, because this inner
            // handler sits in front of the outer one.
            try {
                make(e.window, *spec);
            } catch (...) {
                // If a constructor threw, the base destructor has already taken the property away
                // and nothing is found. An object is found here when it was completed and the
                // maker threw after that.
                if (CustomControl* c = CustomControl::FromWindow(e.window))
                    c->Delete();
                return 0;
            }
            return defaultFirst ? answer : fallback(e);
        }
        if (e.kind == plat::Ev::NcDestroy) {
            // The object goes first, so the default handling of this last event runs without it,
            // and events arriving later find no control and take the fallback.
            if (CustomControl* c = CustomControl::FromWindow(e.window))
                c->Delete();
            return fallback(e);
        }
        // Handle returns true when it has dealt with the event, and only then does its result
        // count. Otherwise, or while no object is attached, the class's default handling gives the
        // answer.
        if (ProgramControl* c = ControlOf(e.window)) {
            intptr_t result = 0;
            if (c->Handle(e, &result))
                return result;
        }
        return fallback(e);
    } catch (...) {
        // With catchAll false an exception from a handler or from the default handling travels on
        // to whoever dispatched the event.
        if (catchAll)
            return 0;
        throw;
    }
}

plat::WindowClass ClassOf(std::string_view name, uint32_t style, int background) {
    plat::WindowClass wc;
    wc.name = std::string(name);
    wc.style = style | plat::CS_GLOBALCLASS;
    // The callers pass a system colour index plus one, or 0 for no background brush, in which case
    // the control has to paint its own background.
    wc.background = background;
    wc.cursor = plat::IDC_ARROW;
    return wc;
}

}  // namespace customcontrol_detail

// ---- the popup button ----

namespace popupbutton_detail {

// The button procedure the popup button's class copied, which its own
// procedure passes on to.
plat::WndProc& BaseButtonProc() {
    static plat::WndProc proc;
    return proc;
}

// The arrow in the button's colours: dark pixels take the text colour,
// light ones the face colour, as a monochrome bitmap drawn with those
// colours would.
plat::Bitmap Recolored(const plat::Bitmap& source, plat::Color text, plat::Color face) {
    plat::Bitmap out = plat::Bitmap::create(source.width(), source.height(), 32);
    if (out.empty())
        return out;
    for (int32_t y = 0; y < source.height(); ++y)
        for (int32_t x = 0; x < source.width(); ++x) {
            plat::Color c = source.pixel(x, y);
            // Weighs red, green and blue 3:6:1, red being the low byte. Pure red gives 255 * 3 /
            // 10 = 76 and takes the text colour; pure green gives 153 and takes the face colour.
            int32_t luma = (int32_t(c & 0xFF) * 3 + int32_t((c >> 8) & 0xFF) * 6 + int32_t((c >> 16) & 0xFF)) / 10;
            plat::Color use = luma < 128 ? text : face;
            // Colours are 0x00BBGGRR; 32-bit pixel values are 0x00RRGGBB.
            out.setPixelValue(x, y, ((use & 0xFF) << 16) | (use & 0xFF00) | ((use >> 16) & 0xFF));
        }
    return out;
}

}  // namespace popupbutton_detail

PopupButton::PopupButton(plat::WindowId window, plat::WindowId owner) : ProgramControl(window, owner) {
    // The style bit is read once; changing the window's style later does not change the font Paint
    // asks for.
    alternateFont_ = (plat::style(window) & kAlternateFontStyle) != 0;
    // Without a program module the bitmap stays empty, and Paint then leaves the arrow out.
    if (const plat::Module* program = GetProgramModule())
        bitmap_ = program->bitmap(plat::ResId(kArrowBitmap));
}

PopupButton* PopupButtonOf(plat::WindowId window) {
    // The class name is checked before the cast because the same property also holds other kinds
    // of control. The result is still null for a popup button window with no object attached.
    if (plat::className(window) != kPopupButtonClass)
        return nullptr;
    return static_cast<PopupButton*>(CustomControl::FromWindow(window));
}

intptr_t PopupButton::Base(plat::Event& e) {
    const plat::WndProc& base = popupbutton_detail::BaseButtonProc();
    return base ? base(e) : plat::defaultProc(e);
}

// Copies at most size - 1 characters, ends them with a NUL and returns the number copied without
// it. With the text "Color" and a size of 4, out holds "Col" and the result is 3. A null buffer or
// a size of 0 writes nothing.
size_t PopupButton::GetText(char* out, size_t size) const {
    if (!out || size == 0)
        return 0;
    std::string text = plat::text(GetHWND());
    size_t n = std::min(text.size(), size - 1);
    std::copy_n(text.data(), n, out);
    out[n] = '\0';
    return n;
}

void PopupButton::SetBitmap(const plat::Bitmap& bitmap) {
    bitmap_ = bitmap;
    plat::invalidate(GetHWND(), static_cast<const plat::Rect*>(nullptr), false);
}

void PopupButton::SetState(bool pushed) {
    // The same state can be reported twice, once by a BM_SETSTATE and once after the mouse or key
    // event behind it. Dropping the repeat avoids a second repaint and keeps the hold timer from
    // starting over.
    if (pushed == pressed_)
        return;
    pressed_ = pushed;
    plat::invalidate(GetHWND(), static_cast<const plat::Rect*>(nullptr), false);
    // Paints at once rather than when the queue runs empty, so the button looks pushed before the
    // hold timer can fire.
    plat::update(GetHWND());
    if (pushed)
        plat::setTimer(GetHWND(), kHoldTimer, kHoldMs);
    else
        plat::killTimer(GetHWND(), kHoldTimer);
}

// For a client area of 100 by 25 this gives {4, 0, 100, 22}, the rectangle used in the examples of
// the next two functions.
plat::Rect PopupButton::WorkingRect(const plat::Rect& client) {
    return {client.left + 4, client.top, client.right, client.bottom - 3};
}

plat::Rect PopupButton::BitmapPlace(const plat::Rect& working, plat::Size bitmap) {
    // The height counts the bottom row too: 22 - 0 + 1 = 23. A 16 by 16 bitmap then lands at left
    // 100 - 16 - 5 = 79 and top (23 - 16) / 2 + 1 = 4. A bitmap wider or taller than 23 is fitted
    // into the square {77, 0, 100, 23} at the right edge, where Paint stretches it.
    int32_t h = working.bottom - working.top + 1;
    if (bitmap.cx > h || bitmap.cy > h)
        return {working.right - h, working.top, working.right, working.top + h};
    int32_t left = working.right - bitmap.cx - 5;
    int32_t top = working.top + (h - bitmap.cy) / 2 + 1;
    return {left, top, left + bitmap.cx, top + bitmap.cy};
}

// Cuts a strip as wide as the working height plus 3 off the right: 100 + 0 - 22 - 3 = 75. The
// parent's drawing thus ends left of both arrow places, 79 and 77. A change to BitmapPlace has to
// be matched here.
plat::Rect PopupButton::ContentClip(const plat::Rect& working) {
    return {working.left, working.top, working.right + working.top - working.bottom - 3, working.bottom};
}

void PopupButton::Paint() {
    namespace pb = popupbutton_detail;
    plat::WindowId w = GetHWND();
    plat::Rect paintRect;
    bool erase = false;
    {
        // Whatever the update region held, the face is drawn whole.
        plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), false);
    }
    std::unique_ptr<plat::DC> dc = plat::DC::paint(w, paintRect, erase);
    if (!dc)
        return;
    plat::Rect client = plat::clientRect(w);
    // Asks the system button for its state rather than using pressed_; Handle does not take
    // BM_GETSTATE, so the question passes through to the base procedure.
    bool pushed = (plat::send(w, plat::Ev::Control, plat::BM_GETSTATE, 0, 0) & plat::BST_PUSHED) != 0;
    bool enabled = plat::isEnabled(w);
    // The push button's frame, raised or pushed in.
    dc->fillRect(client, plat::sysColorBrush(plat::COLOR_BTNFACE));
    plat::drawEdge(*dc, client, pushed ? plat::EDGE_SUNKEN : plat::EDGE_RAISED, plat::BF_RECT);

    // With the whole 100 by 25 client area to paint, the raised clip is {5, 3, 97, 22} and the
    // pushed one {6, 4, 98, 23}: the same size, moved one pixel right and down. The frame is drawn
    // before the clip is set, as it would otherwise be cut away.
    plat::Rect clip{paintRect.left + 2, paintRect.top + 3, paintRect.right - 2, paintRect.bottom - 2};
    if (pushed) {
        clip.left += 4;
        clip.top += 1;
    } else {
        clip.left += 3;
        clip.right -= 1;
        clip.bottom -= 1;
    }
    dc->intersectClipRect(clip);
    // Makes the y given to textOut the bottom of the text, which is why working.bottom is passed
    // below.
    dc->setTextAlign(plat::TA_BOTTOM);
    dc->setBkMode(plat::TRANSPARENT);
    dc->setPen({plat::PS_SOLID, 1, 0});
    dc->setFont(GetDialogFont(1, alternateFont_));
    plat::Rect working = WorkingRect(client);

    if (!bitmap_.empty()) {
        plat::Color text = plat::sysColor(enabled ? plat::COLOR_BTNTEXT : plat::COLOR_GRAYTEXT);
        plat::Bitmap arrow = pb::Recolored(bitmap_, text, plat::sysColor(plat::COLOR_BTNFACE));
        plat::Rect place = BitmapPlace(working, {bitmap_.width(), bitmap_.height()});
        dc->stretchDib(place, arrow, {0, 0, arrow.width(), arrow.height()}, plat::SRCCOPY);
    }
    std::string text = plat::text(w);
    if (!text.empty()) {
        dc->setTextColor(plat::sysColor(enabled ? plat::COLOR_BTNTEXT : plat::COLOR_GRAYTEXT));
        dc->textOut({working.left + 1, working.bottom}, text);
    }
    // The parent draws the content, the arrow's square left out.
    dc->intersectClipRect(ContentClip(working));
    plat::DrawItemStruct item;
    item.ctlType = plat::ODT_BUTTON;
    item.ctlId = uint32_t(GetID());
    item.itemId = 0;
    item.itemAction = plat::ODA_DRAWENTIRE;
    item.itemState = plat::ODS_FOCUS;
    item.item = w;
    // The context and the item are lent for the length of the send. Both end with Paint, so the
    // parent must finish drawing before it returns and keep neither pointer.
    item.dc = dc.get();
    item.rect = working;
    plat::WindowId parent = plat::parent(w);
    if (parent)
        plat::send(parent, plat::Ev::DrawItem, item.ctlId, item.ctlId, reinterpret_cast<intptr_t>(&item));
}

bool PopupButton::Handle(plat::Event& e, intptr_t* result) {
    plat::WindowId w = GetHWND();
    switch (e.kind) {
    case plat::Ev::Enable:
        // The base procedure goes first; the repaint is needed because the arrow and the text
        // change between the normal and the grey colour.
        Base(e);
        plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), false);
        *result = 0;
        return true;
    case plat::Ev::Paint:
        Paint();
        *result = 0;
        return true;
    case plat::Ev::EraseBkgnd:
        *result = 1;
        // Claims the background as erased. Paint fills the whole face itself, so a separate erase
        // would only add flicker.
        return true;
    case plat::Ev::Timer:
        if (e.code != kHoldTimer)
            return false;
        // Stopping the timer first makes it fire once per push.
        plat::killTimer(w, kHoldTimer);
        {
            // Holding the button down thus counts as a click without waiting for its release. The
            // click goes straight to the base procedure, and no member is used afterwards, since
            // the parent's answer to a click may destroy the window and this object with it.
            plat::Event click{w, plat::Ev::Control, plat::BM_CLICK, 0, 0, e.time, e.pos};
            Base(click);
        }
        *result = 0;
        return true;
    case plat::Ev::User:
        if (e.code == kMsgGetPopupButton) {
            *result = intptr_t(w);
            return true;
        }
        if (e.code == kMsgRefresh) {
            // The bitmap is passed by address in wparam and is read during the call. A null
            // address sets an empty bitmap, which removes the arrow.
            const auto* bitmap = reinterpret_cast<const plat::Bitmap*>(e.wparam);
            SetBitmap(bitmap ? *bitmap : plat::Bitmap());
            *result = 1;
            return true;
        }
        return false;
    case plat::Ev::Control:
        if (e.code == plat::BM_SETSTATE) {
            Base(e);
            // The base procedure can lead to the window's destruction, so the window is checked
            // through the local copy w before a member is touched.
            if (plat::isWindow(w))
                SetState(e.wparam != 0);
            *result = 0;
            return true;
        }
        return false;
    case plat::Ev::ButtonDown:
    case plat::Ev::ButtonDblClk:
    case plat::Ev::ButtonUp:
    case plat::Ev::MouseMove:
    case plat::Ev::KeyDown:
    case plat::Ev::KeyUp:
    case plat::Ev::CaptureChanged:
    case plat::Ev::KillFocus: {
        // The button pushes and releases itself on these; its new state
        // goes through SetState as a BM_SETSTATE would.
        *result = Base(e);
        // The base procedure may have sent a click whose handler destroyed the window. Comparing
        // the attached pointer with this uses no member, so it is valid even after the object has
        // been deleted.
        if (plat::isWindow(w) && CustomControl::FromWindow(w) == this)
            SetState((plat::send(w, plat::Ev::Control, plat::BM_GETSTATE, 0, 0) & plat::BST_PUSHED) != 0);
        return true;
    }
    default:
        return false;
    }
}

// ---- registration ----

bool RegisterControlClass(const plat::WindowClass& description, int32_t& useCount) {
    // Only the step from 0 to 1 registers; later calls just count and ignore their description.
    // Two registrations and two unregistrations run 1, 2, 1, 0, and the class is removed at the
    // last. A failed first registration puts the count back to 0 so that a later call tries again.
    if (useCount++ == 0 && !plat::registerClass(description)) {
        useCount = 0;
        return false;
    }
    return true;
}

void UnregisterControlClass(std::string_view name, int32_t& useCount) {
    // A surplus call is ignored, which keeps the count from going negative and a later
    // registration from being skipped.
    if (useCount <= 0)
        return;
    if (useCount-- == 1)
        plat::unregisterClass(name);
}

bool RegisterProgramControlClass(std::string_view name, uint32_t style, int background, ProgramControlMaker make) {
    using namespace customcontrol_detail;  // NOLINT: the control classes of this file
    plat::WindowClass wc = ClassOf(name, style, background);
    // The maker is captured by value because the procedure outlives this call. Classes registered
    // this way run the default handling before the maker and answer 0 for exceptions.
    wc.proc = [make](plat::Event& e) { return ControlProc(e, make, true, true, nullptr); };
    return RegisterControlClass(wc, CountOf(name));
}

void UnregisterProgramControlClass(std::string_view name) {
    UnregisterControlClass(name, customcontrol_detail::CountOf(name));
}

int32_t ControlClassUseCount(std::string_view name) {
    auto& all = customcontrol_detail::TheControlClasses();
    // Looks the name up without CountOf, so asking about an unknown class does not add an entry
    // for it.
    auto it = all.find(name);
    return it == all.end() ? 0 : it->second.count;
}

void SetColorControlMakers(const ColorControlMakers& makers) {
    customcontrol_detail::TheColorControlMakers() = makers;
}

bool RegisterColorPitClass() {
    using namespace customcontrol_detail;  // NOLINT: the control classes of this file
    plat::WindowClass wc = ClassOf(kColorPitClass, plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW, 0);
    wc.proc = [](plat::Event& e) {
        return ControlProc(
            e,
            [](plat::WindowId w, const plat::CreateSpec& s) {
                // The maker is looked up when a window is created, not when the class is
                // registered, so it may be set in between. Without one the window is still created
                // but has no object, and its events get the default handling.
                if (ControlMaker make = TheColorControlMakers().colorPit)
                    make(w, s);
            },
            true, false, nullptr);
    };
    if (RegisterControlClass(wc, CountOf(kColorPitClass)))
        return true;
    ShowTextBox("Erroring Color Pit Class", "REGISTER ERROR", plat::activeWindow());
    CountOf(kColorPitClass) = 0;
    return false;
}

void UnregisterColorPitClass() { UnregisterControlClass(kColorPitClass, customcontrol_detail::CountOf(kColorPitClass)); }

bool RegisterColorWellClass() {
    using namespace customcontrol_detail;  // NOLINT: the control classes of this file
    plat::WindowClass wc = ClassOf(kColorWellClass, plat::CS_HREDRAW | plat::CS_VREDRAW, 0);
    wc.proc = [](plat::Event& e) {
        return ControlProc(
            e,
            [](plat::WindowId w, const plat::CreateSpec& s) {
                if (ControlMaker make = TheColorControlMakers().colorWell)
                    make(w, s);
            },
            false, false, nullptr);
    };
    return RegisterControlClass(wc, CountOf(kColorWellClass));
}

void UnregisterColorWellClass() {
    UnregisterControlClass(kColorWellClass, customcontrol_detail::CountOf(kColorWellClass));
}

bool RegisterListButtonClass() {
    using namespace customcontrol_detail;  // NOLINT: the control classes of this file
    plat::WindowClass wc = ClassOf(kListButtonClass, plat::CS_HREDRAW | plat::CS_VREDRAW, plat::COLOR_BTNFACE + 1);
    wc.proc = [](plat::Event& e) {
        return ControlProc(
            e, [](plat::WindowId w, const plat::CreateSpec& s) { new ListButton(w, 0, s.rect.width(), s.rect.height()); }, false, false, nullptr);
    };
    return RegisterControlClass(wc, CountOf(kListButtonClass));
}

void UnregisterListButtonClass() {
    UnregisterControlClass(kListButtonClass, customcontrol_detail::CountOf(kListButtonClass));
}

bool RegisterFontComboClass() {
    using namespace customcontrol_detail;  // NOLINT: the control classes of this file
    plat::WindowClass wc =
        ClassOf(kFontComboClass, plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW, plat::COLOR_WINDOW + 1);
    wc.proc = [](plat::Event& e) {
        return ControlProc(
            e, [](plat::WindowId w, const plat::CreateSpec& s) { new CFontCombo(w, s.rect.width()); }, true, true, nullptr);
    };
    return RegisterControlClass(wc, CountOf(kFontComboClass));
}

void UnregisterFontComboClass() {
    UnregisterControlClass(kFontComboClass, customcontrol_detail::CountOf(kFontComboClass));
}

bool RegisterMenuButtonClass() {
    using namespace customcontrol_detail;  // NOLINT: the control classes of this file
    plat::WindowClass wc =
        ClassOf(kMenuButtonClass, plat::CS_SAVEBITS | plat::CS_HREDRAW | plat::CS_VREDRAW, plat::COLOR_BTNFACE + 1);
    wc.proc = [](plat::Event& e) {
        return ControlProc(
            e, [](plat::WindowId w, const plat::CreateSpec& s) { new MenuButton(w, s); }, false, true, nullptr);
    };
    return RegisterControlClass(wc, CountOf(kMenuButtonClass));
}

void UnregisterMenuButtonClass() {
    UnregisterControlClass(kMenuButtonClass, customcontrol_detail::CountOf(kMenuButtonClass));
}

bool RegisterPopupButtonClass() {
    using namespace customcontrol_detail;  // NOLINT: the control classes of this file
    // A superclass of the system button: its styles and background, the
    // button's own procedure behind the control's.
    plat::WindowClass button;
    // If the system button cannot be found, the use count has not been touched yet, so the failure
    // leaves nothing to undo.
    if (!plat::classInfo("BUTTON", button))
        return false;
    // Has to be stored before a popup button window exists: ControlProc and PopupButton::Base both
    // pass events to it, and without it they would fall back to the platform's default handling.
    popupbutton_detail::BaseButtonProc() = button.proc;
    plat::WindowClass wc = button;
    wc.name = kPopupButtonClass;
    wc.style = button.style | plat::CS_GLOBALCLASS | plat::CS_HREDRAW | plat::CS_VREDRAW;
    wc.proc = [](plat::Event& e) {
        return ControlProc(
            e, [](plat::WindowId w, const plat::CreateSpec&) { new PopupButton(w, 0); }, false, true,
            &popupbutton_detail::BaseButtonProc());
    };
    return RegisterControlClass(wc, CountOf(kPopupButtonClass));
}

void UnregisterPopupButtonClass() {
    UnregisterControlClass(kPopupButtonClass, customcontrol_detail::CountOf(kPopupButtonClass));
}

bool RegisterPopupListClass() {
    using namespace customcontrol_detail;  // NOLINT: the control classes of this file
    plat::WindowClass wc =
        ClassOf(kPopupListClass, plat::CS_SAVEBITS | plat::CS_HREDRAW | plat::CS_VREDRAW, plat::COLOR_BTNFACE + 1);
    wc.proc = [](plat::Event& e) {
        return ControlProc(
            e,
            [](plat::WindowId w, const plat::CreateSpec& s) {
                new PopupList(w, s.parent, s.rect.width(), s.rect.height());
            },
            false, false, nullptr);
    };
    return RegisterControlClass(wc, CountOf(kPopupListClass));
}

void UnregisterPopupListClass() {
    UnregisterControlClass(kPopupListClass, customcontrol_detail::CountOf(kPopupListClass));
}

bool RegisterWindowComboClass() {
    using namespace customcontrol_detail;  // NOLINT: the control classes of this file
    plat::WindowClass wc =
        ClassOf(kWindowComboClass, plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW, plat::COLOR_WINDOW + 1);
    wc.proc = [](plat::Event& e) {
        return ControlProc(
            e, [](plat::WindowId w, const plat::CreateSpec& s) { new CWindowCombo(w, s.rect.width()); }, true, true,
            nullptr);
    };
    return RegisterControlClass(wc, CountOf(kWindowComboClass));
}

void UnregisterWindowComboClass() {
    UnregisterControlClass(kWindowComboClass, customcontrol_detail::CountOf(kWindowComboClass));
}

namespace customcontrol_detail {

EnvelopeComboClassHooks& TheEnvelopeComboClassHooks() {
    static EnvelopeComboClassHooks hooks;
    return hooks;
}

}  // namespace customcontrol_detail

void SetEnvelopeComboClassHooks(const EnvelopeComboClassHooks& hooks) {
    customcontrol_detail::TheEnvelopeComboClassHooks() = hooks;
}

// The results are not looked at, so one class failing does not keep the rest from being
// registered. The list button, popup button and popup list functions above are not called from
// here.
void RegisterModuleClasses() {
    RegisterColorWellClass();
    RegisterColorPitClass();
    RegisterMenuButtonClass();
    RegisterFontComboClass();
    // The hook is optional and is read at the time of the call, so it has to be set before this
    // runs. UnregisterModuleClasses reads its own hook the same way, so the pair should stay
    // unchanged between the two calls.
    if (auto reg = customcontrol_detail::TheEnvelopeComboClassHooks().registerClass)
        reg();
    RegisterPopupSliderClass();
    RegisterPopupColorWellClasses();
    RegisterWindowComboClass();
}

// Undoes one RegisterModuleClasses. A class from this file that is still counted by another user
// stays registered until its last count is given back.
void UnregisterModuleClasses() {
    UnregisterColorWellClass();
    UnregisterColorPitClass();
    UnregisterMenuButtonClass();
    UnregisterFontComboClass();
    if (auto unreg = customcontrol_detail::TheEnvelopeComboClassHooks().unregisterClass)
        unreg();
    UnregisterPopupSliderClass();
    UnregisterPopupColorWellClasses();
    UnregisterWindowComboClass();
}

}  // namespace iw
