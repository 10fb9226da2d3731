#pragma once
// Small helpers shared by the path operations: a raw vector in doubles, the
// rounding, saturating way back to Fixed, the 16.16 power form of a cubic
// with its Horner evaluation, and the split of one contour segment.

#include <cmath>
#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/CubicSegment.h"

namespace iw {

struct PContour;
struct PNode;

// A vector in raw 16.16 units, as doubles (differences of far-apart points
// do not overflow).
struct Vec2 {
    double x = 0, y = 0;
};

// A raw value in doubles rounded to the nearest Fixed, saturated; NaN gives 0.
inline Fixed ClampFixed(double raw) {
    if (!(raw == raw)) return 0;
    if (raw >= 2147483647.0) return INT32_MAX;
    if (raw <= -2147483648.0) return INT32_MIN;
    // Half away from zero, as std::lround, without the library call: in this
    // range the truncation and the fraction it leaves are exact.
    const int64_t whole = static_cast<int64_t>(raw);
    const double frac = raw - static_cast<double>(whole);
    return static_cast<Fixed>(whole + (frac >= 0.5 ? 1 : 0) - (frac <= -0.5 ? 1 : 0));
}

// A 64-bit value saturated to 32 bits.
inline Fixed Clamp64(int64_t v) {
    return static_cast<Fixed>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// Sorts the few roots of a polynomial ascending (an insertion sort, which
// also keeps optimisers from warning about the fixed-size arrays).
inline void SortRoots(Fixed* roots, int count) {
    for (int i = 1; i < count; ++i) {
        const Fixed v = roots[i];
        int j = i;
        for (; j > 0 && roots[j - 1] > v; --j) roots[j] = roots[j - 1];
        roots[j] = v;
    }
}

// One coordinate of a cubic in power form with 16.16 coefficients:
// ((a t + b) t + c) t + d, the sums saturated.
struct FixedPower {
    Fixed a = 0, b = 0, c = 0, d = 0;
};
FixedPower FixedPowerOf(Fixed p0, Fixed c1, Fixed c2, Fixed p3);
Fixed FixedPowerAt(const FixedPower& p, Fixed t);

// Recomputes a contour's bounds from the points of its nodes.
void ContourRecomputeBounds(PContour* contour);

// The squared speed |B'(t)|^2 of a cubic as the quartic
// q[4] t^4 + q[3] t^3 + q[2] t^2 + q[1] t + q[0], from its power form (units).
void SegmentSpeedQuartic(const CubicSegment& s, double q[5]);

// Splits the segment ending at node at t (a straight segment as a line,
// both halves kept straight) and returns the node of the second half, which
// follows node; node ends the first half.
PNode* ContourSplitNode(PContour* contour, PNode* prev, PNode* node, Fixed t);

}  // namespace iw
