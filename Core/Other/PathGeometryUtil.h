#pragma once
// Small helpers shared by the path operations that compute in doubles on raw
// 16.16 values: a raw vector and the rounding, saturating way back to Fixed.

#include <cmath>
#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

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
    return static_cast<Fixed>(std::lround(raw));
}

}  // namespace iw
