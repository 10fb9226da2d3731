/*
 * Measures an element's box with its stroke and raises an error when it reaches past the bounds of
 * a given context or of the element's own document; a null element passes.
 */
#include "Core/Db/ElementDocBounds.h"

#include "Core/Db/Element.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/DocumentContext.h"

namespace iw {

void CheckElementInDocBounds(DocumentContext* context, Element* element) {
    if (!element)
        return;
    FixedRect box{};
    element->GetBBoxXformed(true, nullptr, &box);
    CheckRectInDocBounds(context, box, nullptr);
}

void CheckInsertBounds(Element* element) {
    if (!element)
        return;
    FixedRect bounds;
    GetElementDocBounds(element, &bounds);
    FixedRect box{};
    element->GetBBoxXformed(true, nullptr, &box);
    // Touching an edge passes; only crossing it raises.
    if (box.x0 < bounds.x0 || box.y0 < bounds.y0 || box.x1 > bounds.x1 || box.y1 > bounds.y1)
        Raise(err::kOutsideDocument);
}

}  // namespace iw
