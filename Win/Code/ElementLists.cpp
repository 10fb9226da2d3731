// The bounds of an element list: the box that the transform tools, the
// view's zoom-to-selection and snapping work from.

#include "Core/Db/Element.h"
#include "Core/Object/MList.h"
#include "Core/Other/FixedRect.h"
#include "Win/Code/RectHelpers.h"

namespace iw {

void List::GetBounds(bool geometricOnly, FixedRect* out) {
    FixedRect bounds = kEmptyRect;
    for (int32_t i = 0; i < Count(); ++i) {
        auto* element = ObjectCast<Element>(At(i));
        if (!element)
            continue;
        FixedRect box = kEmptyRect;
        element->GetBBox(geometricOnly ? 1 : 2, &box);
        RectGrowBy(box, &bounds);
    }
    *out = bounds;
}

void List::GetBoundsCenter(FixedPoint* out) {
    FixedRect bounds;
    GetBounds(false, &bounds);
    FixedRectCenter(bounds, *out);
}

}  // namespace iw
