/*
 * Connects the popup colour wells to the current tool, the colour panels and the mixer through a
 * set of hooks. InstallColorWellServices registers the functions. SwapToolCursors and
 * RestoreToolCursors work as a pair: the first remembers the tool it changed, and the second needs
 * that record and the cursors the first returned.
 */
#include "Win/Shell/ColorWellServices.h"

#include "Core/Db/AppShell.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/PopupColorWellControls.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/ColorPanels.h"
#include "tools/Tool.h"

namespace iw {

namespace colorwellservices_detail {

struct State : RuntimeState {
    OPtr<Tool> swapped;  // the tool whose cursors the eyedropper holds
};
State& TheState() { return Runtime::Get().State<State>(); }

Tool* CurrentTool() {
    VeltoApp* app = PeekAppObject();
    return app ? ObjectCast<Tool>(app->GetValue(MNameIntern("CurrentTool"))) : nullptr;
}

// The three cursors of the current tool become the eyedropper, so that
// document windows show it while a popup is open; the old ones go to the
// caller.
std::array<MCursor*, 3> SwapToolCursors(MCursor* dropper) {
    Tool* tool = CurrentTool();
    // Remembered so that the restore reaches this same tool even if another becomes current while
    // the popup is open.
    TheState().swapped = tool;
    if (!tool)
        return {nullptr, nullptr, nullptr};
    std::array<MCursor*, 3> old = {tool->ExchangeDefaultCursor(dropper), tool->ExchangeHoverCursor(dropper),
                                   tool->ExchangeTrackCursor(dropper)};
    RefreshAppToolCursor();
    return old;
}

void RestoreToolCursors(const std::array<MCursor*, 3>& old) {
    // The local reference keeps the tool alive after the shared record is cleared.
    OPtr<Tool> tool = TheState().swapped;
    TheState().swapped.reset();
    if (tool) {
        // The order default, hover, track must match the array built by SwapToolCursors.
        MCursor* back[3] = {tool->ExchangeDefaultCursor(old[0]), tool->ExchangeHoverCursor(old[1]),
                            tool->ExchangeTrackCursor(old[2])};
        for (MCursor* c : back)
            if (c)
                c->Release();
        RefreshAppToolCursor();
    }
    // The caller's references end here, even when no tool was swapped, so it must not use the
    // cursors in the array afterwards.
    for (MCursor* c : old)
        if (c)
            c->Release();
}

bool ShowPanels(Object* color) { return ShowColorPanels(color, 0); }
bool MixerOpen() { return ColorMixerWindow() != 0; }
// The colour goes to the tint panel as well, so that both show the same one.
void ToMixer(Object* color) {
    SetMixerColor(color);
    ShowColorInTintPanel(color);
}

}  // namespace colorwellservices_detail

void InstallColorWellServices() {
    using namespace colorwellservices_detail;
    PopupColorWellShellHooks hooks;
    hooks.swapToolCursors = &SwapToolCursors;
    hooks.restoreToolCursors = &RestoreToolCursors;
    hooks.showColorPanels = &ShowPanels;
    hooks.isMixerOpen = &MixerOpen;
    hooks.sendColorToMixer = &ToMixer;
    SetPopupColorWellShellHooks(hooks);
}

}  // namespace iw
