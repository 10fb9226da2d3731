#pragma once
// Screen drawing of element contents inside a shape: a clipping group's
// contents in horizontal strips, which retries with twice as many strips
// while the clip region is too complex for the device (code -2009), up to
// 256 strips; and a tiled fill's contents, drawn directly, one tile after
// another, until the raster-image subsystem offers the offscreen tile
// bitmaps. They draw elements, so they live with the elements.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

class Element;
struct DrawInfo;
struct FigureShape;
struct FixedMatrix;

// The most strips a clipped area is cut into before -2009 is reported.
inline constexpr int32_t kMaxClipStrips = 256;

// Draws the element (or, without one, the clipping group of the shape: its
// first member clips the others) clipped to the shape, in horizontal strips
// of the visible device area. Raises the last -2009 after 256 strips, any
// other code at once; every frame pushed is popped and the device area
// restored.
void DrawClippedContentsInStrips(DrawInfo& info, const FigureShape& shape, Element* element);
// How many strips the last call needed (1 when no retry was needed).
int32_t LastClipStripCount();

// A tiled fill: the tile contents drawn clipped to the shape for each of
// rows x columns, the tile matrix applied, moving by the column step along a
// row and by the row step between rows; a user abort ends the tiling.
void DrawTiledContents(DrawInfo& info, const FigureShape& shape, Element* contents, const FixedMatrix& tileMatrix,
                       int32_t columns, int32_t rows, Fixed columnStep, Fixed rowStep);
// True while DrawTiledContents runs.
bool TilingUnderWay();

}  // namespace iw
