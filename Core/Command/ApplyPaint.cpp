#include "Core/Command/ApplyPaint.h"

#include "Core/Command/ColorBuilders.h"

namespace iw {

// The wells' path decides exactly what the inspectors need: style, text
// window, caret and selection, each with the document's undo.
void ApplyFill(DocMan* document, MName* name, Object* fill) {
    SetFillFromWell(document, name, fill);
}

void ApplyStroke(DocMan* document, MName* name, Object* stroke) {
    SetStrokeFromWell(document, name, stroke);
}

}  // namespace iw
