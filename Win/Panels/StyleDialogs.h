#pragma once
// The styles panel's dialogs. The choose-style dialog (template 20259)
// picks one style of the panel's list: the new parent of the current style
// (kind 2) or the style to redefine from the current attributes (kind 3).
// Its texts are items 2 to 5 of string list 20258.

#include <cstdint>

#include "platform/base.h"

namespace iw {

class StyleLPAide;

inline constexpr int32_t kChooseStyleDialog = 20259;
inline constexpr int32_t kChooseStyleTexts = 20258;
// Controls of the choose-style dialog: the current style's name, the two
// prompts and the list of styles.
inline constexpr uint32_t kChooseStyleName = 102, kChooseStyleRedefinePrompt = 103, kChooseStyleParentPrompt = 104,
                          kChooseStyleList = 201;
inline constexpr int32_t kChooseStyleParent = 2, kChooseStyleRedefine = 3;

// Runs the choose-style dialog over the panel's sheet and carries the
// answer out: kind 2 makes the chosen style the parent of the current row's
// style (the current style is current again afterwards), kind 3 redefines
// the chosen style. Nothing happens without the sheet, on Cancel or without
// a choice; errors of the command are reported by the panel's manager.
void RunChooseStyleDialog(StyleLPAide* aide, int32_t kind);

// The dialog procedure: answers the list index of the chosen style through
// EndModalDialog, -1 for Cancel, no selection or no panel.
intptr_t ChooseStyleDialogProc(plat::Event& e, StyleLPAide* aide, int32_t kind);

// The choose-style dialog while it is shown, else 0 (tests drive it).
plat::WindowId ShownChooseStyleDialog();

}  // namespace iw
