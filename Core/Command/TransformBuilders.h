#pragma once
// The transform builders: moving, scaling, rotating and otherwise
// transforming the selection, nudging it with the cursor keys, repeating
// the last transform, and making transformed copies (step and repeat). The
// tools and the view's key and menu handlers hand them a transform record;
// the builders choose the elements, build an XformCmd (in place), a
// DuplicateCmd (copies) or a MultiCmd of several DuplicateCmds, run it
// through the document, and keep the document's transform memory up to
// date for transform again and duplicate.

#include <cstdint>

#include "Core/Props/ElementTypes.h"
#include "Core/Math/FixedMath.h"

namespace iw {

class DocMan;
class MList;
class MName;
class Object;

// The kind-word bits of the preferences "TransformFills" (1),
// "TransformLines" (2) and "TransformContents" (4).
uint16_t TransformPreferenceBits();
// The kind word of moves and duplicates: 12 plus the preference bits.
uint16_t MoveTransformKind();

// The options handed on to each element's transform: the part mode (-2 the
// whole element), the flags, and a tolerance (0 or, for point drags, the
// distance within which the ends of a dragged open path close it).
struct TransformOptions {
    int32_t mode = -2;
    int32_t flags = 0;
    Fixed tolerance = 0;
};

// count <= 0: one XformCmd transforms the list's elements in place (the
// contents of selected clip groups only with their group), with the centres
// before and after for the transform panel (null: none); an empty command
// is not run. count > 0: step and repeat, one MultiCmd of count
// DuplicateCmds, each copying the copies of the one before; a failure
// inside the loop is posted with the name, and the copies made so far
// still run as one command.
void TransformOrRepeat(DocMan* document, MName* name, MList* list, const TransformRecord& record,
                       const TransformOptions& options, const FixedPoint* centreBefore,
                       const FixedPoint* centreAfter, int32_t count);
// The handle and transform tools' transform of the selection: an XformCmd
// over the selection with the record and the centres, run; the record
// goes into the transform memory.
void RunTransformCmd(DocMan* document, MName* name, const TransformRecord& record, const FixedPoint* centreBefore,
                     const FixedPoint* centreAfter, bool keepText);
// Moved copies of the selection by the vector (kind 0 with noOptions, else
// the move kind); the move goes into the transform memory.
void TransformSelectionBy(DocMan* document, MName* name, FixedPoint vector, bool noOptions);
// Moves the unlocked selected elements by (dx, dy); with only locked ones
// (or none) and the print-area tool active, moves the print area instead
// and deselects everything.
void NudgeSelection(MName* name, DocMan* document, Fixed dx, Fixed dy);
// The document's last transform applied again to the unlocked selection.
void RunTransformAgain(DocMan* document, MName* name);
// The point the view's zooms centre on; false when there is none.
bool SelectionCenter(DocMan* document, FixedPoint* out);

// The on-screen managers install how in-place editing in a document ends
// (the view's on-screen manager released; the view is null when any of the
// document's views will do). Until they do, nothing is being edited in
// place and nothing happens.
using OnscreenEndHook = void (*)(DocMan* document, Object* view);
void SetOnscreenEndHook(OnscreenEndHook hook);
void EndOnscreenEditing(DocMan* document, Object* view);

// The text subsystem installs the bounds of a text block's selected
// character range (false when it has none); without it text selections
// count as empty and the selection's bounds are used.
using TextRangeBoundsHook = bool (*)(Object* block, FixedRect* out);
void SetTextRangeBoundsHook(TextRangeBoundsHook hook);

}  // namespace iw
