#pragma once
// Scaling text attributes between a container's own units and page units:
// values shown to or taken from the user are multiplied by the scale of
// the container's matrix (and its copyfit scale 5756) or divided by it.

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Tag.h"

namespace iw {

class Element;
class VDict;

// Scales tag id (0: every tag of the target) of the target set, or of the
// container itself without a target (dividing: the value given, stored in
// the container), by the matrix's factors: lengths across by the
// horizontal factor, spacing, shift and size by the vertical factor and
// the copyfit scale (the horizontal one in vertical text), the
// horizontal scale by their ratio; a font whose size changes by 328 units
// or more becomes the same font at the new size (snapped to 1/16 point
// when multiplying). Answers the last value computed (for the font, the
// new font's size, or 0 when none was made); 0 and nothing changed when a target
// is given and both products with the copyfit scale are 1.
Fixed ScaleTextTags(Element* container, const FixedMatrix& matrix, TagId id, VDict* target, Fixed value,
                    bool multiply);

// A text container's scale to page units (its matrix to the page with the
// block transform) applied to tag id of the target (0: every tag), or
// taken off the value given (without a target, stored in the container).
Fixed ApplyContainerScale(Element* container, TagId id, VDict* target);
Fixed RemoveContainerScale(Element* container, TagId id, Fixed value, VDict* target);

}  // namespace iw
