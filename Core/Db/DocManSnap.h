#pragma once
// The feedback of snapping: the snap sound played by name (application
// sound events "SnapGrid", "SnapHGuide", "SnapVGuide", "SnapPoint",
// "SnapObject", never a default sound) and the snap cursor ("snaphoriz",
// "snapvert", "snappoint", "snapobj" of cursor list 227) handed to the
// active view's aide, which shows it while the pointer is over the view or
// a tool tracks. By default the sound goes to the platform's sound events
// and the cursor is loaded from the program's cursors; tests replace both.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"

namespace iw {

class Object;

class DocMan;

// The platform's application sound event of that name; returns when played.
void PlayApplicationSound(const char* name);
// The named cursor of cursor list 227 handed to the document's active view.
void ShowSnapCursor(DocMan* doc, const char* name);

struct SnapFeedbackHooks {
    void (*playSound)(const char* name) = &PlayApplicationSound;
    void (*showCursor)(DocMan* doc, const char* name) = &ShowSnapCursor;
};

SnapFeedbackHooks& GetSnapFeedbackHooks();
// The sound of a snap kind (1 grid ... 5 other guide); nothing for 0.
void PlaySnapSound(int32_t kind);

// The constrain rotation: the rotation by the current document's
// "ConstrainAngle" that constrained drags and shapes follow (the identity
// until a document sets it). A document sets it when it becomes the
// current one and when its angle changes while it is.
const FixedMatrix& GetConstrainRotation();
// The point's offset from the anchor constrained to the horizontal, the
// vertical or a diagonal of the frame rotated by the constrain rotation
// (ConstrainTo45 itself while the rotation is the identity); the constrained
// point goes to out.
void SnapTransformPoint(Fixed anchorX, Fixed anchorY, Fixed x, Fixed y, FixedPoint* out);
void SetConstrainRotation(Fixed degrees);
// The angle of a "ConstrainAngle" value (degrees as text), 0 when unreadable.
Fixed ConstrainAngleOf(Object* value);

}  // namespace iw
