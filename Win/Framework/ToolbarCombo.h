#pragma once
// ToolbarCombo: the plumbing of the program's toolbar combo controls (the
// window list, the envelope presets): an outer control window holding an
// inner combo box whose own procedure stays behind ours (kept in a window
// property), a tooltip over the box with the part of a command string
// after its last backslash, the combo-box messages (0x140..0x162) passed
// to the inner box, and, while the toolbars are customised or for a click
// with Alt held, the box's mouse and key input handed to the outer window
// so that the toolbar can move the control.

#include <cstdint>
#include <string>

#include "Win/Framework/CustomControl.h"
#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class ToolbarCombo : public ProgramControl {
public:
    // `procProp` names the property that keeps the box's own procedure.
    ToolbarCombo(plat::WindowId window, const char* procProp);
    ~ToolbarCombo() override;

    plat::WindowId GetComboBox() const { return combo_; }
    plat::WindowId GetTooltip() const { return tooltip_; }

protected:
    // Makes the inner box (COMBOBOX with the style, the width at least 1,
    // the dropped height) and puts ListProc ahead of its procedure; throws
    // std::runtime_error without a box.
    void MakeComboBox(uint32_t style, int32_t width, int32_t droppedHeight, uint32_t id);
    // The tooltip over the box: string `stringId` of the language resources
    // after its last backslash.
    void MakeTooltip(uint32_t stringId);
    // The combo-box messages answered by the inner box (true); Enable
    // enables the box as well (false: the outer window goes on).
    bool HandleComboMessage(plat::Event& e, intptr_t* result);
    // A mouse event given to the tooltip as the box's.
    void Relay(const plat::Event& e);
    static bool IsMouseEvent(plat::Ev kind);
    static bool IsKeyEvent(plat::Ev kind);

    plat::WindowId combo_ = 0;
    plat::WindowId tooltip_ = 0;

private:
    intptr_t ListProc(plat::Event& e);

    const char* procProp_;
};

// The part of a command string after its last backslash, the whole text
// when it has none.
std::string ToolbarComboTooltip(const std::string& command);

}  // namespace iw
