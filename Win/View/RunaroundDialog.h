#pragma once
// The run-around dialog of the view's text wrap: the switch and the four
// standoff distances (left, top, right, bottom in the order of the tags
// 6972, 6964, 6980, 6988), shown in the view's units. The dialog window is
// installed by the dialog code; without one the dialog ends as cancelled.

#include "Core/Math/FixedMath.h"

namespace iw {

class UnitHandler;

using RunaroundDialogRunner = bool (*)(bool* on, Fixed insets[4], UnitHandler* units);
void SetRunaroundDialogRunner(RunaroundDialogRunner runner);
// Whether a dialog window is installed (the text wrap command needs it).
bool HasRunaroundDialogRunner();
// Whether the dialog ended with OK; the flag and insets are written back.
bool RunRunaroundDialog(bool* on, Fixed insets[4], UnitHandler* units);

}  // namespace iw
