#pragma once
// Services of the application shell that the drag tools use while they
// track: whether a raw modifier key is held now, the constraint of a
// dragged point to the constrain angle's directions, and the refresh of
// the toolbox's modifier display. They read the application's key word
// (MApp::GetKeyState) and "ConstrainAngle" (GetConstrainRotation), so they
// answer as the view's dispatch and the shape tools do.

#include <cstdint>

#include "Core/Db/ConstrainPoint.h"
#include "Core/Math/FixedMath.h"

namespace iw {

// Whether every raw key of the mask (kModShift, kModAlt, kModCtrl,
// kModRightButton ... of MApp.h) is held now.
bool IsModifierDown(uint16_t mask);

// ConstrainPoint, the Shift constraint, is the document layer's
// (Core/Db/ConstrainPoint.h).

// The modifier state sent again to the toolbox: the application picks its
// active tool for the keys held now (ChooseAppActiveTool with no tool).
void UpdateToolboxModifiers();

}  // namespace iw
