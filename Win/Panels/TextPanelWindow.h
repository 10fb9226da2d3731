#pragma once
// The floating window of a text-processing panel (find and replace,
// spelling): a panel window whose dialog messages go to the panel's aide
// through the handlers it is given, and whose close box is the panel's
// Window-menu command, so that the menu's state follows the panel.

#include <cstdint>
#include <functional>

#include "Win/Panels/PanelGroups.h"

namespace iw {

class TextPanelWindow : public IWKUIPanel {
public:
    struct Handlers {
        // The dialog was made (its controls exist), with its window.
        std::function<void(plat::WindowId)> made;
        // The window was activated (true) or deactivated; may be empty.
        std::function<void(bool)> activated;
        // A control's command: its id and notification code.
        std::function<void(uint32_t, uint32_t)> command;
    };

    // placement: the panel's class id for its stored place; closeCommand:
    // the frame command the close box posts.
    TextPanelWindow(DialogAide* owner, int32_t placement, uint32_t closeCommand, Handlers handlers);
    // The aide is going: nothing more goes to it.
    void Forget();
    intptr_t _Dispatch(plat::Event& e) override;

private:
    Handlers handlers_;
    uint32_t closeCommand_ = 0;
    bool forgotten_ = false;
};

}  // namespace iw
