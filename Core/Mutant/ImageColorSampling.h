#pragma once
// The colour under a point of a document view: the colour of the pixel of
// a placed raster image there, made as a new colour, or the colour the view
// reports when no image lies under the point. The image is reached only
// through the callback interfaces that plug-ins use (the C tables, the
// companions asked for by QueryInterface), so any host that serves them
// serves the sampling.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Mutant/PexIwCallback.h"

namespace iw {

class Color6;
class GrafView;

// The view's colour at a point (retained for the caller), or null.
using ViewColorProbe = OPtr<Object> (*)(GrafView* view, Fixed x, Fixed y);
void SetViewColorProbe(ViewColorProbe probe);

// The colour at the point of the view: the pixel colour of a placed image
// there (grey images tinted by the view's colour), else the view's colour.
OPtr<Color6> SampleViewColor(GrafView* view, Fixed x, Fixed y);
// The placed image at the point, or null (callback errors count as none).
::ElemHandle FindImageAt(::IPexIwCallback* callback, Fixed x, Fixed y);
// The colour of the image's pixel under the point, or null. tint: the CMYK
// inks that a grey pixel scales.
OPtr<Color6> SampleImageColor(::IPexIwCallback* callback, ::ElemHandle image, Fixed x, Fixed y,
                              const uint16_t tint[4]);
// The distances of the point into the image (from its left and from its
// top) in units of the image's box: through the inverse placement matrix
// into the image's own rectangle, false outside it; an image placed with
// the identity is measured from its bounding box.
bool MapPointToImage(::IPexIwCallback* callback, ::ElemHandle image, FixedPoint point, const FixedRect& bounds,
                     Fixed* dx, Fixed* dy);

}  // namespace iw
