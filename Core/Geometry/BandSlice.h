#pragma once
// Band slicing of large paths: a filled path with very many nodes is cut
// into horizontal bands, each a set of closed outlines with fewer nodes,
// whose union covers the same area under the path's fill rule. A band that
// still holds more than kBandMaxNodes nodes is sliced again.
//
// Node widths serve as weights while slicing (see PHandleNodeTotal): a split
// segment's halves share its width, segments along a cut line get width 1.
// Counts are 32-bit. Pool errors propagate; the source and the bands built
// so far then stay in the pools until PHandleFreeAll.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"

namespace iw {

struct PHandle;

inline constexpr int32_t kBandMaxNodes = 1000;
inline constexpr int32_t kBandTargetNodes = 800;

// With count <= 1, appends ph itself to out and answers 1. Otherwise ph is
// consumed (freed at the end) and its bands are appended to out; answers
// how many. nonZero selects the nonzero winding rule, else even-odd.
int32_t PHandleSliceBands(PHandle* ph, std::vector<PHandle*>& out, int32_t count, bool nonZero, bool countAll);
// With countAll the sum of the contours' node counts; else the sum of the
// widths (raw values) of every node but each contour's first.
int32_t PHandleNodeTotal(PHandle* ph, bool countAll);

// One crossing of a path with a horizontal line.
struct BandLineCrossing {
    Fixed x = 0;
    int32_t direction = 0;  // +1 upwards (y increasing), -1 downwards
};
// The crossings of ph with the line at y, ordered by x (equal x: the one
// found later first); ph gains a node at every crossing inside a segment.
std::vector<BandLineCrossing> PHandleLineCrossings(PHandle* ph, Fixed y);

}  // namespace iw
