#pragma once
// Path offsetting and stroke expansion. PHandleInset moves every contour of a
// path sideways (growing or shrinking its filled area); PHandleExpandStroke
// turns the centre line of a stroke into the outline of the stroked area.
// Both rest on one contour offsetter: each cubic segment is offset on its own,
// neighbouring offsets are joined with a miter, round or bevel corner, and the
// loops that an offset makes at tight bends are cut off afterwards.
//
// A positive distance moves a contour to the left of its direction of travel
// (outward for a positive, clockwise contour). A node's own width, when not 0,
// replaces the distance there by half the width (with the distance's sign).
//
// Degenerate input gives no contour rather than an error. Errors are those of
// the record and pool operations (8200, 8203, -108) and the user cancel (0).
// Inset and stroke expansion may add nodes to their source (adaptive
// splitting of segments whose offset is only approximate).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Core/Math/FixedMath.h"

namespace iw {

struct PHandle;
struct PContour;
struct CubicSegment;

inline constexpr int kJoinBevel = 0;
inline constexpr int kJoinRound = 1;
inline constexpr int kJoinMiter = 2;
inline constexpr int kCapButt = 0;
inline constexpr int kCapSquare = 1;
inline constexpr int kCapRound = 2;

// Miter limits are factors of the offset distance (16.16).
inline constexpr Fixed kInsetMiterMin = 0x40000;   // 4.0
inline constexpr Fixed kStrokeMiterMin = 0x10000;  // 1.0
inline constexpr Fixed kMiterMax = 0xA0000;        // 10.0

// A new record with every contour offset by distance; the miter limit is
// clamped to 4.0...10.0. Open contours are stroked with half the distance.
PHandle* PHandleInset(PHandle* ph, Fixed distance, int join, Fixed miterLimit, bool adaptive);
// A new record with the outline of every contour stroked with width; the
// miter limit is clamped to 1.0...10.0.
PHandle* PHandleExpandStroke(PHandle* ph, Fixed width, int join, Fixed miterLimit, int cap);

// One contour of an inset, appended to result.
void ContourOffset(PContour* contour, PHandle* result, Fixed distance, int join, Fixed miterLimit, bool cleanup,
                   bool adaptive);
// Both sides of one contour plus caps at open ends, appended to result.
void ContourStrokeOutline(PContour* contour, PHandle* result, Fixed halfWidth, int join, Fixed miterLimit,
                          bool cleanup, int cap);
// The offsetter proper: appends one contour (not closed) to result; true when
// it emitted anything. orientation is the contour's orientation code.
bool OffsetClosedContour(PContour* contour, PHandle* result, Fixed distance, int join, Fixed miterLimit,
                         bool cleanup, int orientation, bool adaptive);
// Cleans the current (front) contour of result: splits it at its local
// self-crossings and cuts off the loops that do not bound the offset area.
// distance is the offset distance that made it; source the contour offset.
void RemoveOffsetLoops(PHandle* result, int orientation, Fixed distance, const PContour* source);
// Whether a closed contour has no two segments that cross away from their
// shared anchors.
bool ContourIsSimple(const PContour* contour);

// Pairs (i, j), i < j, of segment indices of a ring, ordered by i then j.
using AnchorPairs = std::vector<std::pair<size_t, size_t>>;
// Every pair of segments of ring whose ends (p3) lie less than 3 tolerances
// apart in both coordinates.
AnchorPairs NearAnchorPairs(const std::vector<CubicSegment>& ring);

// The walk over the loops that close within a few segments along a ring of
// n segments, all alive at first: for each alive segment i in order, the
// pairs (i, j) of pairs whose j lies among the next window alive segments
// after i, in order of j. cut(i, j) answers whether the segments i + 1 ... j
// leave the ring; they are then marked dead, and the window starts again
// after j. The pairs are read in place of comparing each segment with the
// window after it: after an alive i every segment is alive until a cut from
// i kills the run up to its j. poll runs once per alive i.
template <typename Cut, typename Poll>
void WalkLocalLoops(size_t n, const AnchorPairs& pairs, size_t window, std::vector<unsigned char>& alive, Cut cut,
                    Poll poll) {
    alive.assign(n, 1);
    size_t from = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!alive[i]) continue;
        poll();
        while (from < pairs.size() && pairs[from].first < i) ++from;
        size_t base = i;
        for (size_t q = from; q < pairs.size() && pairs[q].first == i; ++q) {
            const size_t j = pairs[q].second;
            if (j <= base) continue;
            if (j > base + window) break;
            if (!cut(i, j)) continue;
            for (size_t k = i + 1; k <= j; ++k) alive[k] = 0;
            base = j;
        }
    }
}

// Whether SegmentIntersect finds a crossing of a and b, two straight pieces
// that end at one point (as a join leaves the pieces of two offsets before
// their crossing): 1 or 0 when that is settled without its general search,
// -1 when it is not (short or degenerate pieces, lines near parallel, ends
// that lie on neither piece) and the caller must ask SegmentIntersect.
int SharedEndLinesCross(const CubicSegment& a, const CubicSegment& b);

// The intersection of the lines p1-p2 and p3-p4; false when they are
// parallel or meet beyond 32000.0.
bool LineIntersect(const FixedPoint& p1, const FixedPoint& p2, const FixedPoint& p3, const FixedPoint& p4,
                   FixedPoint& out);

}  // namespace iw
