#pragma once
// Screen drawing of fills and strokes: the routines every fill and stroke
// attribute paints through on a canvas (plain colour fills and strokes, the
// black hairline, 8 x 8 pattern tiles). Gradients are drawn by
// GradientDrawing.h; the contents of clipping groups and of tiled fills are
// drawn by Core/Db/ContentsDrawing.h.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

class Element;
class Object;
struct DrawInfo;
struct FigureShape;
struct FixedRect;

// The visual bounds (GetBBox with flag 1: the outline widened by the
// stroke's overhang) of the element a figure shape of kind 0 outlines.
// Elements belong to the document model above the paint, so the model
// installs the access as it is loaded (Element.cpp), before any element can
// exist. Without it the shape's own rectangle stands for the bounds.
using ShapeElementBounds = void (*)(Element* element, FixedRect* out);
void SetShapeElementBounds(ShapeElementBounds bounds);

// The port colour from the colour for the pass's draw mode (through the
// lens effects unless the colour is exempt), then the shape filled.
void FillShapeWithColor(DrawInfo& info, const FigureShape& shape, Object* color);
// Line width, cap, join and miter limit, the colour and the dash (or none),
// the shape stroked, then the dash cleared again when one was set.
void StrokeShapeWithColor(DrawInfo& info, const FigureShape& shape, Object* color, Fixed width, uint8_t cap,
                          uint8_t join, Fixed miterLimit, Object* dash);
// A black line of width 0 inside its own port frame.
void StrokeHairline(Fixed x0, Fixed y0, Fixed x1, Fixed y1);

// Whether an 8 x 8 pattern fill or stroke must be tiled: on devices with
// inverted pixel sense (0x04, printers) outside draw mode 4. Elsewhere the
// port's pen pattern draws it.
bool PatternNeedsTiles(const DrawInfo& info);
// Tiles the pattern over the shape without a clip: the pattern tile, 8 x
// ((dpi + 36) / 72) pixels square, is combined by exclusive or over the
// shape's device bounds, the shape filled (stroke: stroked) black, the tiles
// combined again, which restores everything outside the shape, and the
// colour laid over by the mask pen mode. The bounds of a kind 0 shape are its
// element's (ShapeElementBounds), of the other kinds the shape's rectangle.
void DrawPatternTiles(DrawInfo& info, const FigureShape& shape, Object* color, const uint8_t pattern[8], bool fill);

}  // namespace iw
