#pragma once
// Reference arithmetic for the maths tests, written independently of the
// library: exact 128-bit integers, long double and libm.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "Core/Math/FixedMath.h"

namespace iw::testref {

using Int128 = __int128;
using U128 = unsigned __int128;

inline constexpr Int128 kMax32 = INT32_MAX;
inline constexpr Int128 kMin32 = INT32_MIN;

// n / d rounded to the nearest integer, a half going away from zero, computed
// as floor((2|n| + |d|) / 2|d|) with the sign put back.
inline Int128 RoundDiv(Int128 n, Int128 d) {
    Int128 an = n < 0 ? -n : n, ad = d < 0 ? -d : d;
    Int128 q = (2 * an + ad) / (2 * ad);
    return ((n < 0) != (d < 0)) ? -q : q;
}

struct Saturated {
    int32_t value;
    bool overflow;
};

inline Saturated Sat32(Int128 v) {
    if (v > kMax32) return {INT32_MAX, true};
    if (v < kMin32) return {INT32_MIN, true};
    return {static_cast<int32_t>(v), false};
}

inline Saturated RefMul(Fixed a, Fixed b) { return Sat32(RoundDiv(Int128{a} * b, 65536)); }
inline Saturated RefDiv(Fixed a, Fixed b) {
    if (b == 0) return {a < 0 ? INT32_MIN : INT32_MAX, true};
    return Sat32(RoundDiv(Int128{a} * 65536, b));
}
inline Saturated RefMulDiv(Fixed a, Fixed b, Fixed c) {
    if (c == 0) return {Int128{a} * b < 0 ? INT32_MIN : INT32_MAX, true};
    return Sat32(RoundDiv(Int128{a} * b, c));
}

// Whether r is sqrt(n) rounded to the nearest integer: (2r - 1)^2 <= 4n <= (2r + 1)^2.
inline bool IsRoundedSqrt(U128 n, U128 r) {
    U128 lo = r == 0 ? 0 : (2 * r - 1) * (2 * r - 1);
    return lo <= 4 * n && 4 * n <= (2 * r + 1) * (2 * r + 1);
}

inline long double Radians(long double degrees) { return degrees * std::numbers::pi_v<long double> / 180.0L; }
inline long double Degrees(long double radians) { return radians * 180.0L / std::numbers::pi_v<long double>; }
inline long double Real(Fixed v) { return static_cast<long double>(v) / 65536.0L; }

// Deterministic random 32-bit values with a mix of magnitudes, so that small,
// medium and extreme operands all occur.
class Values {
public:
    explicit Values(uint32_t seed) : gen_(seed) {}
    int32_t Next() {
        uint32_t bits = static_cast<uint32_t>(gen_());
        int shift = static_cast<int>(gen_() % 32);
        return static_cast<int32_t>(bits) >> shift;
    }
    int32_t InRange(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(gen_); }

private:
    std::mt19937 gen_;
};

}  // namespace iw::testref
