#pragma once
// The print dialog's colour-management dialog (template 1006), opened by
// the print dialog's button 127. It edits the same colour-management
// preferences as the colour page of the Preferences sheet: the kind (combo
// 114 of string list 30206), the colour setup (115, template 20106), the
// display-table simulation (119, string list 30207) and the profiles
// (122, template 1007). OK applies them as the colour page does; Cancel
// puts back every colour preference as it was when the dialog opened,
// including what the profiles and colour-setup dialogs stored meanwhile,
// and rebuilds what those dialogs tried.

#include <cstdint>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

inline constexpr int32_t kPrintColorDialog = 1006;

// 1 (OK) or 2 (Cancel).
intptr_t RunPrintColorDialog(plat::WindowId owner);
intptr_t PrintColorDialogProc(plat::Event& e);

// The colour preferences that Cancel puts back.
const char* const* PrintColorPrefNames(size_t* count);

}  // namespace iw
