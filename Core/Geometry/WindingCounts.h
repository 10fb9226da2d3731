// Half counts of windings: how a segment's pieces cross the horizontal ray
// from a point to the left. The plain windings of contours and paths and the
// winding index count crossings alike through these.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/Segment.h"

namespace iw::winding_detail {

constexpr Fixed kWindingTol = kPathTolerance;

struct HalfCounts {
    int32_t left = 0;
    int32_t right = 0;
};

// The half counts of a straight piece from a to b: as for a piece of a
// subdivided curve, but on the side of the point where the piece crosses
// the point's y (its end there when it ends on that line).
inline void WindingStraightPiece(const FixedPoint& a, const FixedPoint& b, Fixed x, Fixed y, HalfCounts& counts) {
    int t = 0;
    if (a.y < b.y) t = (y < b.y) + (a.y < y);
    else if (b.y < a.y) t = -((y < a.y) + (b.y < y));
    if (t == 0) return;
    bool right = false;
    if (y == a.y) {
        right = a.x >= x;
    } else if (y == b.y) {
        right = b.x >= x;
    } else {
        // crossing x - x = ((a.x - x)(b.y - a.y) + (y - a.y)(b.x - a.x)) / (b.y - a.y)
        const __int128 num = static_cast<__int128>(int64_t{a.x} - x) * (int64_t{b.y} - a.y) +
                             static_cast<__int128>(int64_t{y} - a.y) * (int64_t{b.x} - a.x);
        right = b.y > a.y ? num >= 0 : num <= 0;
    }
    if (right) counts.right += t;
    else counts.left += t;
}

inline void WindingAccumulate(const CubicSegment& s, Fixed x, Fixed y, int depth, HalfCounts& counts) {
    const FixedRect box = SegmentHullBox(s);
    if (y < box.y0 || y > box.y1 || x < box.x0) return;
    if (SegmentIsLineForm(s)) {
        // A straight piece needs no subdivision: the ray is compared with the
        // exact crossing, which also keeps long edges (tens of thousands of
        // units, where 16 halvings leave pieces far above the tolerance)
        // exact.
        WindingStraightPiece(s.p0, s.p3, x, y, counts);
        return;
    }
    const int64_t dx = std::llabs(int64_t{s.p3.x} - s.p0.x);
    const int64_t dy = std::llabs(int64_t{s.p3.y} - s.p0.y);
    if (depth < 16 && (dx >= kWindingTol / 2 || dy >= kWindingTol / 2)) {
        CubicSegment first;
        CubicSegment second;
        SegmentSplit(0x8000, s, first, second);
        WindingAccumulate(first, x, y, depth + 1, counts);
        WindingAccumulate(second, x, y, depth + 1, counts);
        return;
    }
    if (depth >= 16 && (dx >= kWindingTol / 2 || dy >= kWindingTol / 2)) {
        // Still above the tolerance after every halving (a very long curve):
        // the piece is as good as straight, and its chord is exact enough.
        WindingStraightPiece(s.p0, s.p3, x, y, counts);
        return;
    }
    const Fixed y0 = s.p0.y;
    const Fixed y3 = s.p3.y;
    int t = 0;
    if (y0 < y3) t = (y < y3) + (y0 < y);
    else if (y3 < y0) t = -((y < y0) + (y3 < y));
    const int64_t mid = (int64_t{s.p0.x} + s.p3.x + 1) >> 1;
    if (mid >= x) counts.right += t;
    else counts.left += t;
}

}  // namespace iw::winding_detail
