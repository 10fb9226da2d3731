#pragma once
// Geometry of image rows: the outline of a list of row runs, and a crop
// rectangle carried from one space into another through two matrices.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedAffine.h"

namespace iw {

// The runs of rows firstRow to firstRow + rowCount - 1: row i covers the
// pixels begins[i] to ends[i] - 1 (none when ends[i] <= begins[i]).
// Appends the corner points of the polygons outlining them to corners
// (integer pixel-edge coordinates, y growing downwards, each polygon
// starting at its top-left corner and running clockwise on the screen),
// and the number of corners of each polygon to counts. Runs of
// neighbouring rows that share a pixel column lie in one polygon; an empty
// row, or a run that shares no column with the one above it, starts a new
// one. No two neighbouring corners are equal and no corner lies on a
// straight edge.
void RunsToPolygon(int32_t firstRow, uint16_t rowCount, const int32_t* begins, const int32_t* ends,
                   std::vector<AffinePoint>* corners, std::vector<uint16_t>* counts);

// The crop rectangle's corners mapped through first and then second, as
// 16.16 values rounded to the nearest; the bounds of the four with the
// near edges rounded down and the far edges rounded up to whole pixels.
void CropMapping(const AffineIntRect& crop, const FixedAffine& first, const FixedAffine& second,
                 AffineIntRect* out);

}  // namespace iw
