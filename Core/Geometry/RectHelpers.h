#pragma once
// Small operations on FixedRect rectangles (x0, y0, x1, y1; y grows
// upwards) used by the views, the feedback environments, the elements and
// the tools. Unlike the geometry layer's FixedRect operations, which treat
// a rectangle with x0 >= x1 or y0 >= y1 as empty, these treat only an
// inverted rectangle (x1 < x0 or y1 < y0) as empty: a rectangle of zero
// width or height still counts. The everything and empty rectangles and
// the bounds of a rectangle under a matrix (RectTransform) follow them.
//
// A rectangle list in the region convention is an array and a count: with
// a count of 1 the array holds the one rectangle; with a count n above 1
// the first element is the bounding box of the remaining n - 1.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

bool RectEqual(const FixedRect& a, const FixedRect& b);
// x0 and y0 decrease by d, x1 and y1 increase by d (a negative d shrinks).
FixedRect& RectOutset(FixedRect& rect, Fixed d);
// a lies inside b, edges included.
bool RectInside(const FixedRect& a, const FixedRect& b);
bool RectIsInverted(const FixedRect& rect);
// out = (max x0, max y0, min x1, min y1); true unless out is inverted
// (touching rectangles give a zero-width result and true).
bool RectIntersect(const FixedRect& a, const FixedRect& b, FixedRect* out);
// Open intervals (touching edges do not overlap); in a right-to-left
// edition the horizontal intervals are ordered first and closed.
bool RectsOverlap(const FixedRect& a, const FixedRect& b);
// RectsOverlap with any of the count rectangles, in order.
bool RectOverlapsAny(const FixedRect& rect, const FixedRect* rects, int16_t count);
// An inverted a gives b, an inverted b gives a, else the union.
void RectUnion(const FixedRect& a, const FixedRect& b, FixedRect* out);
// Grows the rectangle to contain the point (works from the empty
// rectangle).
FixedRect& RectIncludePoint(FixedPoint point, FixedRect& rect);
// When a is not inverted, out grows to contain it (out is not tested).
void RectGrowBy(const FixedRect& a, FixedRect* out);


// The everything rectangle, and the empty rectangle that any union or point
// inclusion replaces at once (y grows upwards; top is the larger y).
inline constexpr FixedRect kEverythingRect{-32000 * kFixedOne, -32000 * kFixedOne, 32000 * kFixedOne,
                                           32000 * kFixedOne};
inline constexpr FixedRect kEmptyRect{32000 * kFixedOne, 32000 * kFixedOne, -32000 * kFixedOne,
                                      -32000 * kFixedOne};
// out = the empty rectangle grown by the rectangle's four corners under the
// matrix. A null matrix, one flagged as the identity, the everything
// rectangle or a mapping that fails leave out a copy of rect.
void RectTransform(const FixedMatrix* matrix, const FixedRect& rect, FixedRect* out);
// RectTransform answering the result.
FixedRect RectTransform(const FixedMatrix& matrix, const FixedRect& rect);

}  // namespace iw
