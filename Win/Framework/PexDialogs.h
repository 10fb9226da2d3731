#pragma once
// Plug-in dialogs and item groups: the "MODALDLG", "MODELESSDLG" and
// "SUBGROUP" classes after the layer's skeleton (PexDialogLayer.h), the
// windows a modal plug-in dialog disables while it runs, the roll-up of
// modeless dialogs, the focus chain through nested groups and the scroll-bar
// items. Every operation given something that is not a window does nothing.

#include <cstdint>

#include "platform/base.h"
#include "platform/event.h"

namespace plat {
struct MinMaxInfo;
}

namespace iw {

class DynArrayPtr;

// The two modal lists: the windows this layer disabled, and the stack of
// running modal plug-in dialogs.
void CreateModalLists();
void DestroyModalLists();
DynArrayPtr* ModalDisabledList();
DynArrayPtr* ModalDialogStack();

// Around the modal run: an inner dialog disables only the dialog below it;
// the outermost disables its parent and the parent's other owned windows
// (remembering those it disabled) and keeps the colour panels usable.
void BeginModalDisable(plat::WindowId dialog);
bool EndModalDisable(plat::WindowId dialog);

// What the colour panels do while a modal plug-in dialog runs: `running`
// true enables the colour list, mixer and tints panels and locks their
// tabs; false releases the lock and disables them (the disabled list then
// enables those that were enabled before). Installed by the panels.
using PexModalPanelsHook = void (*)(bool running);
void SetPexModalPanelsHook(PexModalPanelsHook hook);

bool IsRolledUp(plat::WindowId d);
// Rolls up to the caption; `full` receives the window rectangle before.
bool RollUpDialog(plat::WindowId d, plat::Rect* full);
bool RollDownDialog(plat::WindowId d, const plat::Rect& rect);
void InitRollUpMenu(plat::WindowId d);
void ClearRollPosition(plat::WindowId d);

// Scroll-bar items: steps by the code and reports 1045 (1046 while the
// thumb is tracked) to the bar's parent.
void HandleScrollBarControl(plat::WindowId bar, int32_t code, int32_t position);
// The smallest width that keeps the caption's buttons; -3 as the layer's
// last error for a dead window.
void SetMinTrackWidth(plat::WindowId w, plat::MinMaxInfo* info);

void CacheTabNeighbours(plat::WindowId g);
void OnGroupFocus(plat::WindowId g);
bool FocusFirstItem(plat::WindowId g);
bool HandleTabOut(plat::WindowId g, int32_t direction);
// Tab and Shift+Tab inside a plug-in dialog go through the groups' chain.
inline constexpr int32_t kTabBackwards = 16;

// The class procedures, after the skeleton.
intptr_t ModalDialogProc(plat::Event& e);
intptr_t ModelessDialogProc(plat::Event& e);
intptr_t SubGroupProc(plat::Event& e);

}  // namespace iw
