// The bounds of an element list: the box that the transform tools, the
// view's zoom-to-selection and snapping work from.

#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Geometry/RectHelpers.h"

namespace iw {

namespace element_lists_detail {

// The object that lays a text on a path out along it.
constexpr TagId kPathTextObject = 5073;

// A text block's box on the page: a text on a path takes the box of its
// path-text object, other blocks their own rectangle, under the block's
// matrix to the page.
void TextBlockBox(Element* block, FixedRect* out) {
    FixedMatrix toPage = kIdentityMatrix;
    block->GetMatrix(&toPage, nullptr, true);
    if (block->IsKindOf(classid::kTextInPath)) {
        TagValue pathText;
        block->GetTag(kPathTextObject, &pathText);
        if (auto* path = ObjectCast<Element>(pathText.AsObject())) {
            path->GetBBoxXformed(false, &toPage, out);
            return;
        }
    }
    FixedRect own = kEmptyRect;
    block->GetBoundsUntransformed(&own);
    *out = RectTransform(toPage, own);
}

}  // namespace element_lists_detail

void List::GetBounds(bool geometricOnly, FixedRect* out) {
    FixedRect bounds = kEmptyRect;
    for (int32_t i = 0; i < Count(); ++i) {
        auto* element = ObjectCast<Element>(At(i));
        if (!element)
            continue;
        FixedRect box = kEmptyRect;
        if (!geometricOnly && element->IsKindOf(classid::kTextFormatter))
            element_lists_detail::TextBlockBox(element, &box);
        else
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
