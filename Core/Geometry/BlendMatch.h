#pragma once
// Blend path matching: prepares pairs of one-contour paths for a blend,
// which interpolates node by node. Start nodes may be rotated, every
// segment's arc length measured, one path's lengths rescaled to the other's
// total, and nodes inserted so that both have nodes at the same fractions of
// their length. The multi-path blend cuts its last key path into closed
// pieces along the blend axis and matches each other path with one piece.
//
// While matching, each node's width holds the arc length of the segment that
// ends at it. Every operation works on the first (front) contour of its
// records and edits them in place unless it says otherwise. Errors: 47 when
// the length walk needs a node beyond a contour's end; record (8200) and
// pool errors as usual. Callers run PHandleFreeAll afterwards, also on error.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/CubicSegment.h"

namespace iw {

struct PHandle;

void BlendMatchContours(PHandle* a, PHandle* b, int32_t startA, int32_t startB, bool closed, bool skipMatching);
// Writes each node's segment length into its width (0 for the first node)
// and drops tail segments shorter than the path tolerance; answers the total.
Fixed ContourArcLengths(PHandle* ph);
// Gauss-Legendre (5 points) length of a curve; a straight one's chord.
Fixed SegmentArcLength(const CubicSegment& s);
void ContourScaleLengths(PHandle* ph, Fixed ownTotal, Fixed total);
void MatchByLength(PHandle* a, PHandle* b, Fixed tolerance);
// Gives a zero-length contour as many nodes as other's first contour.
void PadContour(PHandle* ph, PHandle* other, bool close);
// A closed first contour starts at node index; an open one is reversed.
void ContourRotateStart(PHandle* ph, int32_t index);

// paths: the key paths, the last one distributed over the others; outA and
// outB receive count - 1 entries (paths[i] and its piece). The last path is
// closed and stays with the caller. angle in 16.16 degrees.
void MultiBlendPrepare(const std::vector<PHandle*>& paths, std::vector<PHandle*>& outA, std::vector<PHandle*>& outB,
                       Fixed angle);

// Rotates every point (counter-clockwise, y up) about centre; the bounds are
// recomputed.
void PHandleRotate(PHandle* ph, double radians, const FixedPoint& centre);
// The extremes in x of the first contour (see the blend preparation): with
// closedMode a closed contour gets nodes at its leftmost and rightmost points
// and starts at the leftmost; index receives the rightmost node's index.
void ContourExtremeX(PHandle* ph, bool closedMode, int32_t& index, Fixed& minX, Fixed& maxX);
bool HullBeyondX(const CubicSegment& s, Fixed minX, Fixed maxX);
// Cuts ph into n pieces at n - 1 equally spaced x from x0 (or from x1 when
// descending); out is resized to n. The source is freed.
void SplitAtX(PHandle* ph, std::vector<PHandle*>& out, Fixed x0, Fixed x1, int32_t n, bool descending);
// The first parameter (0..1.0) where the segment reaches x.
bool SegmentParamAtX(const CubicSegment& s, Fixed x, Fixed& t);
// Two new records: the first contour up to node index, and from it on. The
// source is left unchanged.
void SplitAtNode(PHandle* ph, int32_t index, PHandle*& first, PHandle*& second);
// One closed record from two halves; both are freed.
PHandle* JoinHalves(PHandle* first, PHandle* second);

}  // namespace iw
