#pragma once
// The rasteriser of the rasterize command: elements drawn, white behind
// them, into one bitmap at the requested resolution (anti-aliased by
// drawing at a multiple of it and averaging), kept as an embedded TIFF in a
// new image element placed over the elements' visual box.

#include <cstdint>

#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"
#include "platform/gfx.h"

namespace iw {

class DocMan;
class Element;

// The longest side of a rasterised image in pixels (before anti-aliasing);
// a larger one raises -108 and makes nothing.
inline constexpr int32_t kMaxRasterSide = 8000;
// The most anti-aliasing samples per pixel side.
inline constexpr int32_t kMaxRasterSamples = 4;

// The rasterize settings: anti-aliasing level (0 counts as 1) and
// resolution in dots per inch.
struct RasterizeSettings {
    int16_t antiAlias = 1;
    int16_t resolution = 72;
};

// The elements drawn on white into a 24-bit bitmap of width x height
// pixels, scale pixels per point, the box's bottom-left corner at the
// bitmap's bottom-left. -108 when the bitmap cannot be made.
plat::Bitmap DrawElementsToBitmap(Object* elements, const FixedRect& box, Fixed scale, int32_t width,
                                  int32_t height);

// A new image element (not in any document) from the elements (an element
// or a list of them); null when they have no area. A resolution of 0 or
// less counts as 72 dots per inch.
OPtr<Element> RenderElementsToImage(DocMan* document, Object* elements, const RasterizeSettings& settings);

}  // namespace iw
