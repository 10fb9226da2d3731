#pragma once
// Screen drawing of fills and strokes: the routines every fill and stroke
// attribute paints through on a canvas (plain colour fills and strokes, the
// black hairline), and the drawing of a clipping group's contents in
// horizontal strips, which retries with twice as many strips while the clip
// region is too complex for the device (code -2009), up to 256 strips.
// Gradients are drawn by GradientDrawing.h; tiled fills draw their tiles
// directly, one after another, until the raster-image subsystem offers the
// offscreen tile bitmaps.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

class Element;
class Object;
struct DrawInfo;
struct FigureShape;
struct FixedMatrix;

// The most strips a clipped area is cut into before -2009 is reported.
inline constexpr int32_t kMaxClipStrips = 256;

// The port colour from the colour for the pass's draw mode (through the
// lens effects unless the colour is exempt), then the shape filled.
void FillShapeWithColor(DrawInfo& info, const FigureShape& shape, Object* color);
// Line width, cap, join and miter limit, the colour and the dash (or none),
// the shape stroked, then the dash cleared again when one was set.
void StrokeShapeWithColor(DrawInfo& info, const FigureShape& shape, Object* color, Fixed width, uint8_t cap,
                          uint8_t join, Fixed miterLimit, Object* dash);
// A black line of width 0 inside its own port frame.
void StrokeHairline(Fixed x0, Fixed y0, Fixed x1, Fixed y1);

// Draws the element (or, without one, the clipping group of the shape: its
// first member clips the others) clipped to the shape, in horizontal strips
// of the visible device area. Raises the last -2009 after 256 strips, any
// other code at once; every frame pushed is popped and the device area
// restored.
void DrawClippedContentsInStrips(DrawInfo& info, const FigureShape& shape, Element* element);
// How many strips the last call needed (1 when no retry was needed).
int32_t LastClipStripCount();

// Whether an 8 x 8 pattern fill or stroke must be tiled: on devices with
// inverted pixel sense (0x04, printers) outside draw mode 4. Elsewhere the
// port's pen pattern draws it.
bool PatternNeedsTiles(const DrawInfo& info);
// Tiles the pattern over the shape without a clip: the pattern tile, 8 x
// ((dpi + 36) / 72) pixels square, is combined by exclusive or over the
// shape's device bounds, the shape filled (stroke: stroked) black, the tiles
// combined again, which restores everything outside the shape, and the
// colour laid over by the mask pen mode.
void DrawPatternTiles(DrawInfo& info, const FigureShape& shape, Object* color, const uint8_t pattern[8], bool fill);

// A tiled fill: the tile contents drawn clipped to the shape for each of
// rows x columns, the tile matrix applied, moving by the column step along a
// row and by the row step between rows; a user abort ends the tiling.
void DrawTiledContents(DrawInfo& info, const FigureShape& shape, Element* contents, const FixedMatrix& tileMatrix,
                       int32_t columns, int32_t rows, Fixed columnStep, Fixed rowStep);
// True while DrawTiledContents runs.
bool TilingUnderWay();

}  // namespace iw
