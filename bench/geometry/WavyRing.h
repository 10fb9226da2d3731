#pragma once
// Test shapes for the geometry benchmarks: a closed ring of
// straight segments whose radius is r + a sin(waves theta), run clockwise
// with y up.

#include <cmath>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/PHandle.h"

namespace iw::benchshapes {

inline void AddWavyRing(PHandle* ph, double cx, double cy, double r, double a, int waves, int nodes) {
    for (int i = 0; i < nodes; ++i) {
        const double t = -2 * M_PI * i / nodes;
        const double rr = r + a * std::sin(waves * t);
        const Fixed x = DoubleToFixed(cx + rr * std::cos(t));
        const Fixed y = DoubleToFixed(cy + rr * std::sin(t));
        if (i == 0)
            PHandleMoveTo(ph, x, y);
        else
            PHandleLineTo(ph, x, y);
    }
    PHandleClosePath(ph);
}

}  // namespace iw::benchshapes
