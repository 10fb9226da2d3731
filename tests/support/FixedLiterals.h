#pragma once
// 16.16 literals for the tests: F(1.5) is 0x18000. Shared so that every test
// file of a unity batch sees one definition.

#include "Core/Math/FixedMath.h"

namespace iw::testlit {

// v in 16.16, rounded to the nearest unit.
// Beyond the 16.16 range the literal saturates, as DoubleToFixed does (a
// double outside int's range has no conversion).
constexpr Fixed SaturatedFixed(double raw) {
    return raw >= 2147483647.0 ? INT32_MAX : raw <= -2147483648.0 ? INT32_MIN : static_cast<Fixed>(raw);
}

constexpr Fixed F(double v) { return SaturatedFixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

namespace cut {
// v in 16.16, cut toward zero, as the maths tests write their inputs.
constexpr Fixed F(double v) { return SaturatedFixed(v * 65536.0); }
}  // namespace cut

}  // namespace iw::testlit
