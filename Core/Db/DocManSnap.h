#pragma once
// The feedback of snapping: the snap sound played by name (application
// sound events "SnapGrid", "SnapHGuide", "SnapVGuide", "SnapPoint",
// "SnapObject", never a default sound) and the snap cursor shown by the
// active tool ("snaphoriz", "snapvert", "snappoint", "snapobj" of cursor
// list 227). The application installs both; without them snapping is
// silent and keeps the cursor.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"

namespace iw {

struct SnapFeedbackHooks {
    void (*playSound)(const char* name) = nullptr;
    void (*showCursor)(const char* name) = nullptr;
};

SnapFeedbackHooks& GetSnapFeedbackHooks();
// The sound of a snap kind (1 grid ... 5 other guide); nothing for 0.
void PlaySnapSound(int32_t kind);

// The constrain rotation: the rotation by the current document's
// "ConstrainAngle" that constrained drags and shapes follow (the identity
// until a document sets it). A document sets it when it becomes the
// current one and when its angle changes while it is.
const FixedMatrix& GetConstrainRotation();
void SetConstrainRotation(Fixed degrees);
// The angle of a "ConstrainAngle" value (degrees as text), 0 when unreadable.
Fixed ConstrainAngleOf(Object* value);

}  // namespace iw
