#pragma once
// The band renderer and the rasteriser of the rasterize command: elements
// drawn, white behind them, band by band at a multiple of the requested
// resolution and filtered down, kept as an embedded TIFF in a new image
// element placed over the elements' area.

#include <cstdint>
#include <vector>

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
// bitmap's bottom-left, in the drawing mode. -108 when the bitmap cannot be
// made.
plat::Bitmap DrawElementsToBitmap(Object* elements, const FixedRect& box, Fixed scale, int32_t width,
                                  int32_t height, int16_t drawMode = 6);

// The area and pixel size of a rasterisation at resolution dots per inch:
// the given area when selectionOnly is clear, else the union of the visual
// bounds of the listed elements (an element or a list), else of the
// document's elements; grown by one point at its top and its right. Width
// and height are the area's sides times resolution / 72, rounded; row
// bytes are 4 x width. The area is written back. False (nothing changed
// but the area) when there is no area.
bool RasterBounds(DocMan* document, int16_t resolution, int32_t* width, int32_t* height, int32_t* rowBytes,
                  FixedRect* area, Object* elements, bool selectionOnly);

// The listed elements rendered over the area band by band at factor x the
// resolution (factor 1..4) and filtered down (2: the 2 x 2 average, 3 and
// 4: tents of 1 2 1 and 1 2 2 1): height rows of rowBytes bytes, top row
// first, 4-byte pixels red, green, blue, alpha (alpha mode 1: the
// elements' coverage, 255 opaque; colours taken back from white when the
// preference "VOBAlphaUnmultiplied" is Yes; with "VOBBgAlpha" Yes scaled
// by the brightness of the document's background layers drawn over the
// area, white keeping it and black clearing it), or 3-byte red, green, blue
// pixels at the start of every row with alpha mode 0. Images over 10 rows
// take 2^factor bands. -108 when a band cannot be drawn.
std::vector<uint8_t> RenderBands(DocMan* document, int32_t factor, int16_t resolution, int32_t rowBytes,
                                 int32_t height, int32_t width, int32_t alphaMode, const FixedRect& area,
                                 Object* elements);
// The bands a render of height rows takes at the factor.
int32_t RenderBandCount(int32_t height, int32_t factor);

// A new image element (not in any document) from the elements (an element
// or a list of them); null when they have no area. A resolution of 0 or
// less counts as 72 dots per inch.
OPtr<Element> RenderElementsToImage(DocMan* document, Object* elements, const RasterizeSettings& settings);

// A new placed image (not in any document) of rows of 3-byte red, green,
// blue pixels, top row first, at dpi pixels per inch (0 or less: 72), its
// top-left corner at the point. -108 for no pixels or a side over
// kMaxRasterSide.
OPtr<Element> NewPlacedRgbImage(DocMan* document, const std::vector<uint8_t>& rgb, int32_t width, int32_t height,
                                int32_t dpi, FixedPoint topLeft);

}  // namespace iw
