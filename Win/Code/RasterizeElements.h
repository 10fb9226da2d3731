#pragma once
// The rasteriser of the rasterize command: elements drawn, white behind
// them, into one bitmap at the requested resolution (anti-aliased by
// drawing at a multiple of it and averaging), kept as an embedded BMP in a
// new image element placed over the elements' visual box.

#include <cstdint>

#include "Core/Object/Object.h"

namespace iw {

class DocMan;
class Element;
struct RasterizeSettings;

// The longest side of a rasterised image in pixels (before anti-aliasing);
// a larger one raises -108 and makes nothing.
inline constexpr int32_t kMaxRasterSide = 8000;
// The most anti-aliasing samples per pixel side.
inline constexpr int32_t kMaxRasterSamples = 4;

// A new image element (not in any document) from the elements (an element
// or a list of them); null when they have no area. A resolution of 0 or
// less counts as 72 dots per inch.
OPtr<Element> RenderElementsToImage(DocMan* document, Object* elements, const RasterizeSettings& settings);

}  // namespace iw
