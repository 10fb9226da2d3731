#pragma once
// Line spans: the free horizontal stretches of a line's band once the
// run-around obstacles, the shape the text flows inside and the inline
// graphics protruding from earlier lines are taken out. Shapes are sampled
// on a few horizontal lines (scanlines) across the band: exact for vertical
// edges, approximate for slanted ones. The vertical twin answers the free
// vertical intervals of a rectangle for the vertical spreading of lines.
//
// Coordinates are 16.16 points in the text block's own space, y up.

#include <cstdint>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"

namespace iw {

struct Protrusion;

// The separator between two subpaths in a polygon's points.
inline constexpr Fixed kSubpathSeparator = INT32_MIN;
inline bool IsSubpathSeparator(const FixedPoint& p) {
    return p.x == kSubpathSeparator && p.y == kSubpathSeparator;
}

// The flattened outline of one shape: a run-around obstacle (standoffs:
// the distance text keeps from it on each side) or the shape text flows
// inside (insets: the margin kept inside it on each side).
struct WrapPolygon {
    bool evenOdd = false;  // false: non-zero winding
    Fixed left = 0;
    Fixed right = 0;
    Fixed top = 0;
    Fixed bottom = 0;
    std::vector<FixedPoint> points;  // subpaths split by separators
};

// The span list: an interval list (kinds kSpanStart / kSpanEnd in x order)
// or the crossing list of one scanline (coordinate: its y; kinds: the signed
// weights of the edges crossing it, in x order).
inline constexpr int16_t kSpanStart = 10000;
inline constexpr int16_t kSpanEnd = -10000;
struct SpanEntry {
    Fixed x = 0;
    int16_t kind = 0;
};
struct SpanList {
    Fixed coordinate = 0;
    std::vector<SpanEntry> entries;
};

// Quick test: one scanline through the band's middle.
inline constexpr int32_t kSpanModeNormal = 0;
inline constexpr int32_t kSpanModeQuick = 2;
// The protrusion slots handed to the span computation.
inline constexpr int32_t kProtrusionSlots = 5;

// --- Building blocks
SpanList NewSpanList(Fixed coordinate);
void SpanListReset(SpanList& list, Fixed coordinate);
// Adds (x, kind) to an interval list unless kind is 0 or repeats the last
// entry's kind; an empty list takes no end entry.
void SpanListAppend(SpanList& list, Fixed x, int16_t kind);
// Adds an edge's weight at x to a crossing list, in x order; weights at one
// x are summed unless one of them is an interval marker (the new entry then
// goes in front of it). A weight of 0 is ignored.
void CrossingListInsert(SpanList& list, Fixed x, int32_t weight);
// One edge oriented upwards (y0 <= y1) on the scanline y: 2w when it crosses
// between its ends, w when one end lies on it, nothing outside it.
void AddEdgeCrossing(Fixed y, SpanList& list, Fixed x0, Fixed y0, Fixed x1, Fixed y1, int32_t w);
// Every edge of the polygon on every scanline (lists lowest first). As an
// obstacle with more than two scanlines, the heights of its leftmost and
// rightmost points inside the band replace the second and the second-to-
// last scanline, so that a vertex poking into the band is sampled.
void AddPolygonCrossings(SpanList* lists, int32_t n, const FixedPoint* points, int32_t count, bool inside);
// The same on vertical sample lines (coordinate: their x).
void AddPolygonCrossingsVertical(SpanList* lists, int32_t n, const FixedPoint* points, int32_t count, bool inside);
// The free intervals left of the interval list by the shape sampled on the
// scanlines: inside the shape on every scanline (inside) or outside it on
// every scanline (obstacle); widenLeft and widenRight are the insets
// (inside) or the right and left standoffs (obstacle).
SpanList CombineSpans(const SpanList& intervals, const SpanList* lists, int32_t n, bool inside, Fixed widenLeft,
                      Fixed widenRight, bool evenOdd);

// --- The spans
// rects[0] holds the band; on return rects[0..k-1] are copies of it whose x0
// and x1 are the free spans' ends, left to right (at most max). inside and
// protrusions (kProtrusionSlots slots) may be null. Answers k.
int32_t ComputeLineSpans(FixedRect* rects, int32_t max, const WrapPolygon* inside, const WrapPolygon* polygons,
                         int32_t polygonCount, int32_t mode, const Protrusion* protrusions);
// The same; an ExceptionRec inside answers 0 spans.
int32_t ComputeLineSpansSafe(FixedRect* rects, int32_t max, const WrapPolygon* inside, const WrapPolygon* polygons,
                             int32_t polygonCount, int32_t mode, const Protrusion* protrusions);
// The free vertical intervals of rects[0] (written into the rectangles' y0
// and y1, lowest first).
int32_t ComputeVerticalSpans(FixedRect* rects, int32_t max, const WrapPolygon* inside, const WrapPolygon* polygons,
                             int32_t polygonCount);
int32_t ComputeVerticalSpansSafe(FixedRect* rects, int32_t max, const WrapPolygon* inside,
                                 const WrapPolygon* polygons, int32_t polygonCount);

}  // namespace iw
