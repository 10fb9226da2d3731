#pragma once
// The drawing tools' first snap: while the document shows its perspective
// grid and snaps to the grid ("SnapToGrid"), a point near a line of the
// active grid goes to the nearest intersection of the plane holding it,
// before the document's own snapping is asked.

#include "Core/Math/FixedMath.h"

namespace iw {

class DocMan;

// Moves the point onto the active grid of the document (of its current
// page, else its first page) within the tolerance (document units); false,
// with the point unchanged, when the grid is not shown, the document does
// not snap to the grid, or no grid line is near.
bool SnapToPerspectiveGrid(DocMan* doc, FixedPoint* point, Fixed tolerance);

}  // namespace iw
