/*
 * Creates or adopts the toolbar that serves as the main one and keeps its window id in runtime
 * state. CreateMainToolbar builds it from the language module's template or, without that, from
 * plain status fields; both ways end in DockMainToolbar, which stores, docks and shows it.
 * AdoptMainToolbar only stores the window of a toolbar already in place. MainToolbar checks the
 * stored id at each call, so the id of a destroyed window is not handed out.
 */
#include "Win/Shell/MainToolbar.h"

#include "Core/Object/Runtime.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/PopupColorWellControls.h"
#include "Win/Framework/StatusText.h"
#include "Win/View/TrkDisp.h"
#include "panel-library/ControlBar.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/constants.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace maintoolbar_detail {

struct MainToolbarState : RuntimeState {
    plat::WindowId toolbar = 0;
};
MainToolbarState& TheState() {
    return Runtime::Get().State<MainToolbarState>();
}

struct StatusControl {
    uint32_t id;
    int32_t width;
};
constexpr StatusControl kControls[] = {
    {kTrackPositionControl, kMainToolbarPositionWidth},
    {kStatusTextControl, kMainToolbarStatusWidth},
};

}  // namespace maintoolbar_detail

plat::WindowId MainToolbar() {
    const plat::WindowId w = maintoolbar_detail::TheState().toolbar;
    // The last test also turns down an id that now belongs to a window which is not a toolbar.
    return w && plat::isWindow(w) && CToolBar::GetObjectPtr(w) ? w : 0;
}

plat::WindowId CreateMainToolbar(plat::WindowId frame) {
    using namespace maintoolbar_detail;
    if (const plat::WindowId existing = MainToolbar())
        return existing;
    if (!frame || !plat::isWindow(frame))
        return 0;
    // The language module's template gives the toolbar its commands, the
    // fill and stroke wells and the status controls; without it only the
    // status controls are made.
    RegisterPopupColorWellClasses();
    const plat::Module* module = GetLanguageModule();
    if (module && module->dialog(plat::ResId(kMainToolbarTemplate)))
        return DockMainToolbar(frame, CToolBar::CreateToolBar(module, frame, plat::ResId(kMainToolbarTemplate)));
    size_t made = 0;
    const plat::WindowId w = CToolBar::CreateDynamicToolBar(
        frame, "Main",
        [&made](void*, plat::WindowId toolbar, plat::WindowId* control) -> int32_t {
            // Each call makes one control and made picks its row of kControls; with both rows
            // used, the third call answers 0 and makes nothing.
            if (made >= std::size(kControls))
                return 0;
            // Sunken text fields, as wide as a position or a status line
            // needs, one cell high less a margin.
            const int32_t height = CToolBar::ToolbarHeight() - 4;
            plat::CreateSpec s;
            s.cls = "STATIC";
            s.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::SS_SUNKEN | plat::SS_LEFTNOWORDWRAP;
            s.parent = toolbar;
            s.id = kControls[made].id;
            s.rect = {0, 0, kControls[made].width, height};
            *control = plat::create(s);
            ++made;
            return *control ? 1 : 0;
        },
        nullptr);
    return DockMainToolbar(frame, w);
}

void RegisterMainToolbarClasses() {
    RegisterPopupColorWellClasses();
}

plat::WindowId AdoptMainToolbar(plat::WindowId w) {
    using namespace maintoolbar_detail;
    // A window that is no toolbar leaves the stored main toolbar as it was.
    if (!w || !CToolBar::GetObjectPtr(w))
        return 0;
    TheState().toolbar = w;
    return w;
}

plat::WindowId DockMainToolbar(plat::WindowId frame, plat::WindowId w) {
    using namespace maintoolbar_detail;
    CToolBar* bar = w ? CToolBar::GetObjectPtr(w) : nullptr;
    if (!bar)
        return 0;
    // Stored before docking, so the toolbar counts as the main one even when there is no top bar
    // to take it.
    TheState().toolbar = w;
    bar->Update();
    // Only a top bar that is a child of this very frame takes the toolbar; otherwise it is shown
    // without being docked.
    if (CControlBar* top = CControlBar::GetControlBar(CControlBar::SNAP_TOP);
        top && plat::parent(top->GetHandle()) == frame) {
        plat::Rect row;
        bar->GetRect(row, CToolBar::DOCKED_HORIZONTAL);
        top->InsertToolBar(*bar, &row, 1);
    }
    plat::show(w, plat::SW_SHOWNOACTIVATE);
    return w;
}

}  // namespace iw
