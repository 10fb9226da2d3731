// The state of a dialog window. Internal to iwplat.
#pragma once

#include "platform/font.h"

#include "winsys.h"

namespace plat::dlg {

struct DialogState {
  WndProc proc;             // the dialog procedure (DWL_DLGPROC)
  intptr_t msgResult = 0;   // DWL_MSGRESULT
  intptr_t endResult = 0;   // what endDialog gave
  bool ended = false;
  uint32_t defId = 0;       // DM_SETDEFID; 0: none set
  WindowId savedFocus = 0;  // the item that had the focus when the dialog was deactivated
  Font font;                // the template's font, given to every item
  WindowId owner = 0;       // the owner a modal run disabled
  bool ownerDisabled = false;
};

DialogState* stateOf(WindowId dialog);
// The dialog an item belongs to: the nearest ancestor (or the window itself)
// that is a dialog and not a child dialog within another (WS_EX_CONTROLPARENT).
WindowId dialogOf(WindowId w);
// A push button got or lost the focus: the dialog's default look follows.
void noteFocus(WindowId button, bool gained);
// The default handling of dialogs (DefDlgProc without the dialog procedure).
intptr_t dialogDefault(Event& e);

}  // namespace plat::dlg
