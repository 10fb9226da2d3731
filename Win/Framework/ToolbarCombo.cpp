/*
 * Wraps a combo box in an outer control window so that a toolbar can host it. ListProc is
 * installed ahead of the box's own procedure, which lives on the heap and hangs on a window
 * property until the box is destroyed. An event to the box is first shown to the tooltip if it is
 * a mouse event, then either handed to the outer window or passed to the box's own procedure.
 * MakeComboBox has to run before MakeTooltip, which uses the box as parent and tool.
 */
#include "Win/Framework/ToolbarCombo.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogUtilities.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

std::string ToolbarComboTooltip(const std::string& command) {
    const size_t slash = command.rfind('\\');
    return slash == std::string::npos ? command : command.substr(slash + 1);
}

ToolbarCombo::ToolbarCombo(plat::WindowId window, const char* procProp)
    : ProgramControl(window, 0), procProp_(procProp) {}

// The windows may already be gone, hence the isWindow tests. Destroying the box sends Destroy to
// ListProc, which reads the property through combo_, so combo_ must still be set at that point.
ToolbarCombo::~ToolbarCombo() {
    if (tooltip_ && plat::isWindow(tooltip_))
        plat::destroy(tooltip_);
    if (combo_ && plat::isWindow(combo_))
        plat::destroy(combo_);
}

void ToolbarCombo::MakeComboBox(uint32_t style, int32_t width, int32_t droppedHeight, uint32_t id) {
    plat::CreateSpec spec;
    spec.cls = "COMBOBOX";
    spec.style = style;
    spec.parent = GetHWND();
    // A combo box takes its height at creation as the height with the list dropped down, not that
    // of the closed box.
    spec.rect = {0, 0, std::max(width, 1), droppedHeight};
    spec.id = id;
    combo_ = plat::create(spec);
    if (!combo_)
        throw std::runtime_error("no combo box");
    // The list's own procedure stays behind ours, kept on the combo box.
    auto* previous = new plat::WndProc(plat::setProc(combo_, [this](plat::Event& e) { return ListProc(e); }));
    plat::setProp(combo_, procProp_, reinterpret_cast<intptr_t>(previous));
}

void ToolbarCombo::MakeTooltip(uint32_t stringId) {
    plat::CreateSpec tip;
    tip.cls = "tooltips_class32";
    tip.style = plat::WS_POPUP | plat::TTS_ALWAYSTIP;
    tip.parent = combo_;
    tooltip_ = plat::create(tip);
    // The control works without a tooltip, so failure here is silent, unlike a missing combo box;
    // Relay tests for it.
    if (!tooltip_)
        return;
    plat::send(tooltip_, plat::Ev::Control, plat::TTM_ACTIVATE, 1, 0);
    std::string command;
    if (const plat::Module* language = GetLanguageModule())
        language->string(stringId, command);
    const std::string text = ToolbarComboTooltip(command);
    plat::ToolInfo info;
    info.window = combo_;
    info.id = 1;
    info.rect = plat::clientRect(combo_);
    info.text = text.c_str();
    plat::send(tooltip_, plat::Ev::Control, plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&info));
}

bool ToolbarCombo::HandleComboMessage(plat::Event& e, intptr_t* result) {
    // *result is written only when the answer is true; on false the caller has to supply its own.
    if (e.kind == plat::Ev::Control && e.code >= 0x140 && e.code <= 0x162) {
        *result = plat::send(combo_, e.kind, e.code, e.wparam, e.lparam);
        return true;
    }
    if (e.kind == plat::Ev::Enable)
        plat::enable(combo_, e.wparam != 0);
    return false;
}

void ToolbarCombo::Relay(const plat::Event& e) {
    if (!tooltip_)
        return;
    // Works on a copy, so the caller's event keeps its window. The tool was registered for the
    // box, so the relayed event has to name the box too.
    plat::Event relayed = e;
    relayed.window = combo_;
    plat::send(tooltip_, plat::Ev::Control, plat::TTM_RELAYEVENT, 0, reinterpret_cast<intptr_t>(&relayed));
}

bool ToolbarCombo::IsMouseEvent(plat::Ev k) {
    return k == plat::Ev::MouseMove || k == plat::Ev::ButtonDown || k == plat::Ev::ButtonUp ||
           k == plat::Ev::ButtonDblClk;
}

bool ToolbarCombo::IsKeyEvent(plat::Ev k) { return k >= plat::KeyFirst && k <= plat::KeyLast; }

intptr_t ToolbarCombo::ListProc(plat::Event& e) {
    auto* previous = reinterpret_cast<plat::WndProc*>(plat::prop(combo_, procProp_));
    if (e.kind == plat::Ev::Destroy) {
        // Takes over the heap copy, so it is freed on return from either branch, after the box's
        // own procedure has seen Destroy.
        std::unique_ptr<plat::WndProc> keep(previous);
        plat::removeProp(combo_, procProp_);
        if (keep && *keep) {
            // Puts the box's own procedure back before calling it, so later events no longer reach
            // this object.
            plat::setProc(combo_, *keep);
            return (*keep)(e);
        }
        return plat::defaultProc(e);
    }
    const bool mouse = IsMouseEvent(e.kind);
    if (mouse)
        Relay(e);
    const bool leftPress =
        (e.kind == plat::Ev::ButtonDown || e.kind == plat::Ev::ButtonDblClk) && e.code == plat::VK_LBUTTON;
    // A negative key state means the key is held down.
    const bool alt = plat::keyState(plat::VK_MENU, true) < 0;
    if ((mouse || IsKeyEvent(e.kind)) && (IsToolbarCustomizing() || (leftPress && alt))) {
        // The toolbar moves the control: the outer window takes the input.
        plat::Event outer = e;
        if (mouse) {
            // The point is relative to the box and has to become relative to the outer window:
            // with the box at (4, 3), a press at (10, 5) arrives as (14, 8). Key events keep their
            // lparam.
            const plat::Point p = plat::toScreen(combo_, plat::pointOf(e.lparam));
            const plat::Point q = plat::fromScreen(GetHWND(), p);
            outer.lparam = plat::makeLparam(q.x, q.y);
        }
        plat::send(GetHWND(), outer.kind, outer.code, outer.wparam, outer.lparam);
        // The box's own procedure is not called, so the press does not drop the list and the key
        // does not change the choice.
        return 0;
    }
    return previous && *previous ? (*previous)(e) : plat::defaultProc(e);
}

}  // namespace iw
