#pragma once
// Integer arithmetic kept beside the maths library: a saturating, rounding
// division for any number of fraction bits, sine, cosine and arctangent in
// degrees for fixed-point values of any format, and four conversions done in
// floating point. Every routine is a pure function of its arguments.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

// a / b with n fraction bits (0..30), rounded half away from zero. Saturates to
// 0x7FFFFFFF (positive) or 0x80000000 (negative) on division by zero and when
// the quotient does not fit.
Fixed FixedDivBits(int32_t a, int32_t b, int n);
// FixedDivBits with 16 fraction bits.
Fixed FixedDivSaturate(Fixed a, Fixed b);

// Sine and cosine of an angle in degrees with angleBits fraction bits; the
// result has resultBits fraction bits (at most 30).
int32_t FixedSinDeg(int32_t angle, int angleBits, int resultBits);
int32_t FixedCosDeg(int32_t angle, int angleBits, int resultBits);
// Arctangent of a ratio in degrees, -90..90.
int32_t FixedAtanDeg(int32_t ratio, int ratioBits, int resultBits);
// Direction of (x, y) in degrees, -180..180; +90 for x = 0 and y >= 0.
int32_t FixedAtan2Deg(int32_t y, int32_t x, int inputBits, int resultBits);

// Conversions through floating point. Results that do not fit 32 bits keep the
// low 32 bits of the 64-bit integer; values outside the 64-bit range give 0.
double FixedToDoubleFpu(Fixed value);
Fixed DoubleToFixedFpu(double value);
// 0 when a is 0; on division by zero the saturated value of a's sign.
Fixed FixedDivFpu(Fixed a, Fixed b);
Fixed FixedMulFpu(Fixed a, Fixed b);

}  // namespace iw
