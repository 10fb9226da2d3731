#pragma once
// Free space on a board: a list of free rectangles (which may overlap) from
// which occupied rectangles are removed. A page dragged over the
// pasteboard is placed at the nearest position where it fits inside one of
// them.

#include <vector>

#include "Core/Geometry/FixedRect.h"

namespace iw {

struct FreeSpace {
    std::vector<FixedRect> free;
};

// A map holding the one free rectangle.
FreeSpace NewFreeSpace(const FixedRect& rect);
// Removes the rectangle: every free rectangle it meets is split into the
// parts left of, below, right of and above it (each as wide or high as the
// free rectangle allows, so the parts overlap at the corners). Parts held
// inside another free rectangle are dropped.
void FreeSpaceSubtract(FreeSpace& map, const FixedRect& rect);
// The position nearest to rect (by the length of the displacement, from a
// limit of 32000 points) at which it fits inside one free rectangle; out is
// left as it is when none can hold it. Answers whether one was found.
bool FreeSpaceNearest(const FreeSpace& map, const FixedRect& rect, FixedRect* out);

}  // namespace iw
