#pragma once
// The run-around dialog: switches the run-around of the selection on or off
// and edits its four standoffs. The view's text wrap command runs it through
// its dialog runner (Win/View/RunaroundDialog.h), which the application
// installs at start-up.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "platform/event.h"

namespace iw {

class UnitHandler;

inline constexpr int32_t kRunaroundDialog = 20263;
// The choice: no run-around, run-around.
inline constexpr uint32_t kRunaroundOffItem = 30035, kRunaroundOnItem = 30036;
// The fields of the caller's first, second, third and fourth standoff.
inline constexpr uint32_t kRunaroundFields[4] = {103, 109, 105, 107};
// The fields' labels and the group label.
inline constexpr uint32_t kRunaroundLabels[5] = {101, 102, 104, 106, 108};

// The dialog procedure over the values of the running dialog.
intptr_t RunaroundDlg(plat::Event& e);
// Runs template 20263 over the frame with the flag and the four standoffs
// (16.16 points) shown in the handler's unit; on OK the values are written
// back and the answer is true. Cancel leaves them as they were.
bool RunRunaroundDlg(bool* on, Fixed standoffs[4], UnitHandler* units);

}  // namespace iw
