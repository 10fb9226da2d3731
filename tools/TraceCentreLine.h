#pragma once
// The centre-line tracers: the regions of one colour are peeled layer by
// layer from their boundaries until a one-pixel skeleton is left, and the
// skeleton is walked into open stroked paths along the middles of the
// strokes. With path kind 2 the peeling stops after half the "TraceNumPoint"
// width: thin strokes become centre lines and wider parts stay areas,
// traced as filled outlines and grown back by the peeled depth.

#include "Core/Object/Object.h"
#include "tools/TraceOutline.h"

namespace iw {

class List;

// Both answer an empty list when the regions cannot be thinned (regions
// that need 60 peel passes or more, or start lists beyond 32000 entries):
// warning 17 is shown and the whole trace yields nothing.
OPtr<List> TraceColorCentreLines(const TraceBitmap& bitmap, const TraceTarget& target);
OPtr<List> Trace1BitCentreLines(const TraceBitmap& bitmap, const TraceTarget& target);

// The thinning test of a pixel from its eight neighbours (east first,
// clockwise in y-down space; true: set).
bool IsRemovablePixel(const bool neighbours[8]);

inline constexpr int32_t kCentreLineStartLimit = 32000;
inline constexpr int32_t kCentreLinePassLimit = 60;

}  // namespace iw
