#pragma once
// The document grid on screen: rows of dots in the grid colour, drawn over
// each page from its grid origin and over the pasteboard from the origin.
// The dots never come closer than about 8 device pixels: zoomed out, every
// second, third ... grid position is dotted.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "platform/base.h"

namespace plat {
class DC;
}

namespace iw {

struct DrawInfo;

// The dot step and the row step of a grid of the given size (16.16 points)
// and unit kind (4: metric rows every 2.54 before doubling, else 74.0) when
// one device pixel measures pixel document units: the dot step is the
// smallest multiple of the size that reaches 8 pixels, the row step the
// smallest multiple of the dot step that reaches the row base doubled
// while it stays below 32 pixels and below 288.0.
void GridDotSteps(Fixed gridSize, int32_t unitKind, Fixed pixel, Fixed* dotStep, Fixed* rowStep);

// Draws the grid of the pass's document over the area from the origin:
// dots every dot step along rows every row step, then dots every row step
// along columns every dot step. Colour devices outside keyline modes show
// the pages' grid in the "GridColor" preference, everything else in black;
// only the dot pixels change. Nothing without a positive grid size.
void DrawDocumentGrid(const FixedRect& area, Fixed originX, Fixed originY, DrawInfo& context, bool pasteboard);

// One family of dotted rows: a one-pixel row bitmap dotted every dot step
// from origin x, blitted at every row step from origin y across the area
// (port coordinates; the port's transform places it). Rows wider than 2000
// pixels are drawn in pieces of at most 2000. Only the dot pixels change:
// black and white need one blit per row, any other colour two (AND, then
// OR). Gives the number of blits.
int32_t DrawGridDotRows(const FixedRect& area, Fixed originX, Fixed originY, Fixed dotStep, Fixed rowStep,
                        plat::Color colour, plat::DC& dc);

}  // namespace iw
