#pragma once
// Plain geometry of editing, shared by tools, elements, fills and
// inspectors: the constraint of dragged rectangles and lines, the split and
// polynomial form of Bezier segments, the corners and hit points of boxes,
// straight-line tests, the axis of a gradient under a matrix, line-width
// scaling under a matrix and matrix concatenation into a copy. Numbers,
// points, rectangles and matrices in and out; nothing here keeps state.

#include <cstdint>

#include "Core/Geometry/CubicSegment.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

// The smallest side of a dragged rectangle: 1/256.
inline constexpr Fixed kMinDragSize = 256;

// --- Dragging

// The corner of a rectangle dragged from the anchor A over the start corner
// O to the point P, under the square, proportional, axis-lock and
// from-centre switches; with outRect the resulting rectangle (each side at
// least kMinDragSize) and with outMatrix the scaling from the rectangle
// (A, O) to the new one about A.
FixedPoint ConstrainDragRect(FixedPoint anchor, FixedPoint start, FixedPoint current, bool square,
                             bool proportional, bool axisLock, bool fromCentre, FixedRect* outRect,
                             FixedMatrix* outMatrix);
// The same with the caller's smallest side.
FixedPoint ConstrainDragRectMin(FixedPoint anchor, FixedPoint start, FixedPoint current, bool square,
                                bool proportional, bool axisLock, bool fromCentre, FixedRect* outRect,
                                FixedMatrix* outMatrix, Fixed minSize);
// The end E snapped to the horizontal, the vertical or a diagonal through the
// start S; answers the length along the snapped line.
Fixed ConstrainTo45(FixedPoint start, FixedPoint end, FixedPoint* out);
// The length of the projection of (x, y) on the direction (dx, dy), scaled
// by s; negative results give 0.
Fixed ProjectedLength(Fixed s, FixedPoint vector, FixedPoint direction);

// --- Curves and vectors

// De Casteljau split at t; halves are exact halvings at t = 0.5.
void BezierSplitAt(const CubicSegment& segment, Fixed t, CubicSegment* first, CubicSegment* second);
// The polynomial form of a segment: P(t) = ((a t + b) t + c) t + d per axis.
struct PolySegment {
    FixedPoint a, b, c, d;
};
void BezierToPoly(const CubicSegment& segment, PolySegment* poly);
FixedPoint PolyPointAt(const PolySegment& poly, Fixed t);
// Handle 1: (right, top) and (left, bottom); 2: (left, top) and (right,
// bottom); 3: (left, bottom) and (right, top); 4: (right, bottom) and (left,
// top). Other numbers leave both untouched. (top is y0, bottom y1.)
void RectCornerPair(const FixedRect& rect, int32_t handle, FixedPoint* corner, FixedPoint* opposite);
void RectAroundPoint(Fixed x, Fixed y, Fixed half, FixedRect* out);
// The four corners of the rectangle under the matrix, then (with midpoints)
// the four edge midpoints, then the centre, given to test in turn; the first
// non-zero answer, else the centre's answer.
using RectPointTest = int32_t (*)(FixedPoint point, void* user);
int32_t TestRectPoints(const FixedRect& rect, const FixedMatrix* matrix, RectPointTest test, bool midpoints,
                       void* user);
// Whether P lies within 1 % of the segment's length from the line S-E.
bool IsNearLine(FixedPoint start, FixedPoint end, FixedPoint point);
bool SegmentsCross(FixedPoint a0, FixedPoint a1, FixedPoint b0, FixedPoint b1);
// -1, 0 or 1: the turn from a through b to c.
int32_t Orientation3(FixedPoint a, FixedPoint b, FixedPoint c);
// The point moved along the vector by its length (16-bit values).
void OffsetPointShort(const int16_t vector[2], const int16_t point[2], int16_t out[2]);
void GradientAxisVector(const FixedMatrix& matrix, Fixed angle, FixedPoint* out);
// A line width under a matrix (unchanged for translations and matrices
// without scale bits); near whole numbers and near the old width snap.
Fixed ScaleLineWidth(const FixedMatrix& matrix, Fixed width);
// out = A followed by B; A and B unchanged.
void MtxConcatCopy(const FixedMatrix& a, const FixedMatrix& b, FixedMatrix* out);

}  // namespace iw
