#include "Win/Framework/CustomControl.h"

#include <map>
#include <memory>
#include <string>

#include "Core/Object/Object.h"
#include "Core/Paint/Color6.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/FontCombo.h"
#include "Win/Framework/ListButton.h"
#include "Win/Framework/MenuButton.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

// ---- the base ----

CustomControl::CustomControl(plat::WindowId window, plat::WindowId owner)
    : window_(window), owner_(owner), id_(static_cast<int32_t>(plat::windowLong(window, plat::GWL_ID))) {
    Attach(window);
}

CustomControl::~CustomControl() {
    if (plat::isWindow(window_))
        plat::removeProp(window_, kCustomControlProp);
}

intptr_t CustomControl::SendToParent(plat::Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam) {
    return plat::send(plat::parent(window_), kind, code, wparam, lparam);
}

void CustomControl::Attach(plat::WindowId window) {
    plat::setProp(window, GetPropName(), reinterpret_cast<intptr_t>(this));
}

void CustomControl::Delete() { delete this; }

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
    uint32_t id = static_cast<uint32_t>(GetID()) & 0xFFFF;
    SendToParent(plat::Ev::Command, id, plat::makeWparam(id, code), lparam);
}

namespace customcontrol_detail {

ProgramControl* ControlOf(plat::WindowId w) { return static_cast<ProgramControl*>(CustomControl::FromWindow(w)); }

struct ClassEntry {
    int32_t count = 0;
};

std::map<std::string, ClassEntry, std::less<>>& TheControlClasses() {
    static std::map<std::string, ClassEntry, std::less<>> classes;
    return classes;
}

ColorControlMakers& TheColorControlMakers() {
    static ColorControlMakers makers;
    return makers;
}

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

void DestroyIfWindow(plat::WindowId w) {
    if (w && plat::isWindow(w))
        plat::destroy(w);
}

// ---- the popup button ----

class PopupButton : public ProgramControl {
public:
    using ProgramControl::ProgramControl;
};

// ---- the menu button and the font combo ----

// The window procedure of every control class: the object at NcCreate (made
// before or after the default handling, as the class wants), its handling,
// the default handling of the class (a superclass's procedure), the object's
// end at NcDestroy. Controls that catch exceptions answer 0 for them.
template <typename Make>
intptr_t ControlProc(plat::Event& e, Make make, bool defaultFirst, bool catchAll, const plat::WndProc* base) {
    auto fallback = [&](plat::Event& ev) { return base && *base ? (*base)(ev) : plat::defaultProc(ev); };
    try {
        if (e.kind == plat::Ev::NcCreate) {
            intptr_t answer = 1;
            if (defaultFirst && !(answer = fallback(e)))
                return 0;
            const auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
            if (!spec)
                return 0;
            try {
                make(e.window, *spec);
            } catch (...) {
                if (CustomControl* c = CustomControl::FromWindow(e.window))
                    c->Delete();
                return 0;
            }
            return defaultFirst ? answer : fallback(e);
        }
        if (e.kind == plat::Ev::NcDestroy) {
            if (CustomControl* c = CustomControl::FromWindow(e.window))
                c->Delete();
            return fallback(e);
        }
        if (ProgramControl* c = ControlOf(e.window)) {
            intptr_t result = 0;
            if (c->Handle(e, &result))
                return result;
        }
        return fallback(e);
    } catch (...) {
        if (catchAll)
            return 0;
        throw;
    }
}

plat::WindowClass ClassOf(std::string_view name, uint32_t style, int background) {
    plat::WindowClass wc;
    wc.name = std::string(name);
    wc.style = style | plat::CS_GLOBALCLASS;
    wc.background = background;
    wc.cursor = plat::IDC_ARROW;
    return wc;
}

}  // namespace customcontrol_detail

// ---- registration ----

bool RegisterControlClass(const plat::WindowClass& description, int32_t& useCount) {
    if (useCount++ == 0 && !plat::registerClass(description)) {
        useCount = 0;
        return false;
    }
    return true;
}

void UnregisterControlClass(std::string_view name, int32_t& useCount) {
    if (useCount <= 0)
        return;
    if (useCount-- == 1)
        plat::unregisterClass(name);
}

int32_t ControlClassUseCount(std::string_view name) {
    auto& all = customcontrol_detail::TheControlClasses();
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
    if (!plat::classInfo("BUTTON", button))
        return false;
    auto base = std::make_shared<plat::WndProc>(button.proc);
    plat::WindowClass wc = button;
    wc.name = kPopupButtonClass;
    wc.style = button.style | plat::CS_GLOBALCLASS | plat::CS_HREDRAW | plat::CS_VREDRAW;
    wc.proc = [base](plat::Event& e) {
        return ControlProc(
            e, [](plat::WindowId w, const plat::CreateSpec&) { new PopupButton(w, 0); }, false, true, base.get());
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
            e, [](plat::WindowId w, const plat::CreateSpec& s) { new PopupList(w, s.parent); }, false, false,
            nullptr);
    };
    return RegisterControlClass(wc, CountOf(kPopupListClass));
}

void UnregisterPopupListClass() {
    UnregisterControlClass(kPopupListClass, customcontrol_detail::CountOf(kPopupListClass));
}

void RegisterStartUpControlClasses() {
    RegisterColorWellClass();
    RegisterColorPitClass();
    RegisterMenuButtonClass();
    RegisterFontComboClass();
}

void UnregisterStartUpControlClasses() {
    UnregisterColorWellClass();
    UnregisterColorPitClass();
    UnregisterMenuButtonClass();
    UnregisterFontComboClass();
}

}  // namespace iw
