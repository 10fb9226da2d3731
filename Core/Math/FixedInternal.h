#pragma once
// Private helpers of the maths library: saturation and rounded division on
// wide integers. Not for use outside Core/Math.

#include <cmath>
#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw::mathdetail {

using Int128 = __int128;

// v as a 32-bit value, saturated; raises the overflow flag when it does not fit.
inline int32_t Saturate32(Int128 v) {
    if (v > INT32_MAX) {
        FixedOverflowRaise();
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        FixedOverflowRaise();
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

// n / d rounded to the nearest integer, a half going away from zero; d != 0.
inline Int128 DivRound(Int128 n, Int128 d) {
    Int128 q = n / d;
    Int128 r = n % d;
    Int128 absR = r < 0 ? -r : r;
    Int128 absD = d < 0 ? -d : d;
    if (2 * absR >= absD) q += ((n < 0) != (d < 0)) ? -1 : 1;
    return q;
}

// n / 2^shift rounded to the nearest integer, a half going away from zero.
inline Int128 ShiftRound(Int128 n, int shift) {
    Int128 half = Int128{1} << (shift - 1);
    return n >= 0 ? (n + half) >> shift : -((-n + half) >> shift);
}

// The saturated value of the sign of n: for divisions by zero.
inline int32_t SaturatedSign(Int128 n) {
    FixedOverflowRaise();
    return n < 0 ? INT32_MIN : INT32_MAX;
}

// The square root of n rounded to the nearest integer, computed exactly.
inline unsigned __int128 RoundedSqrt(unsigned __int128 n) {
    using U128 = unsigned __int128;
    auto r = static_cast<U128>(std::sqrt(static_cast<long double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    // sqrt(n) lies beyond r + 0.5 exactly when n > r^2 + r (n is whole).
    if (n - r * r > r) ++r;
    return r;
}

}  // namespace iw::mathdetail
