#include "Win/Shell/ToolbarPage.h"

#include "Core/Object/Runtime.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/ShortcutsPage.h"
#include "Win/Shell/ToolbarStates.h"
#include "Win/Shell/Toolbars.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

namespace {

plat::WindowId PageFrame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// Set-active: the document window and the toolbars take the user's clicks
// and drops while the page shows.
void BeginCustomizing() {
    if (const plat::WindowId frame = PageFrame())
        plat::enable(frame, true);
    CToolBar::EnableCustomize(1);
    CToolBar::EnableCtrl(0, 1);
    SetToolbarCustomizing(true);
}

// Kill-active: the toolbars stop customising and their controls follow the
// commands' states again; the frame goes back under the modal sheet unless
// the sheet is closing (its run gives the frame back).
void EndCustomizing(bool closing) {
    if (!IsToolbarCustomizing())
        return;
    if (!closing)
        if (const plat::WindowId frame = PageFrame())
            plat::enable(frame, false);
    CToolBar::EnableCustomize(0);
    SetToolbarCustomizing(false);
    UpdateToolbarStates();
}

}  // namespace

intptr_t ToolbarPageProc(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            // The layouts as the page opens: Reset returns to them.
            SaveToolbarLayouts();
            return 1;
        case plat::Ev::ShowWindow:
            if (e.wparam)
                BeginCustomizing();
            else
                EndCustomizing(false);
            return 0;
        case plat::Ev::Command:
            if (plat::loWord(e.wparam) == kToolbarPageReset) {
                ResetToolbarLayouts();
                UpdateToolbarStates();
                CToolBar::EnableCtrl(0, 1);
                if (const plat::WindowId reset = plat::child(e.window, kToolbarPageReset))
                    plat::setFocus(reset);
                return 1;
            }
            return 0;
        case plat::Ev::User:
            if (e.code == kCustomizeSheetClosing) {
                EndCustomizing(true);
                // OK keeps what the user made of the toolbars.
                if (e.wparam == 1)
                    SaveToolbarLayouts();
                return 1;
            }
            return 0;
        case plat::Ev::Destroy:
            EndCustomizing(true);
            return 0;
        default:
            return 0;
        }
    } catch (...) {
        return 0;
    }
}

void InstallToolbarPage() {
    SetToolbarPageProc(&ToolbarPageProc);
}

}  // namespace iw
