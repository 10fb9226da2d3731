#pragma once
// The fixed-point maths library: 16.16 arithmetic, conversions, angles in
// 16.16 degrees, vector lengths and directions, and the 16-bit and 64-bit
// integer helpers that the curve fitter and the view mapping use.
//
// Rounding: every operation that drops bits rounds to the nearest value, a
// half going away from zero, unless its comment says otherwise.
//
// Overflow: a result that does not fit its type saturates (0x7FFFFFFF for a
// positive and 0x80000000 for a negative 16.16 result, the largest or smallest
// value of other types) and raises the library's overflow flag. The flag stays
// raised until FixedOverflowTest reads and clears it, so a caller can clear it,
// run a series of operations and then ask whether any of them overflowed. The
// flag belongs to the calling thread. Nothing here throws.

#include <cstdint>

namespace iw {

// Signed 16.16 fixed point: 0x10000 is 1.0.
using Fixed = int32_t;

struct FixedPoint {
    Fixed x, y;
    friend bool operator==(const FixedPoint&, const FixedPoint&) = default;
};

inline constexpr Fixed kFixedOne = 0x10000;
inline constexpr Fixed kFixedHalf = 0x8000;
inline constexpr Fixed kFixedMax = INT32_MAX;  // positive saturation
inline constexpr Fixed kFixedMin = INT32_MIN;  // negative saturation
inline constexpr Fixed kFixed90 = 90 * kFixedOne;
inline constexpr Fixed kFixed180 = 180 * kFixedOne;
inline constexpr Fixed kFixed360 = 360 * kFixedOne;

// ---- overflow flag ----

// Answers whether an operation overflowed since the last call, and clears the flag.
bool FixedOverflowTest();
// Raises the flag; for code that saturates on its own and reports it the same way.
void FixedOverflowRaise();

// ---- 16.16 arithmetic ----

// a x b.
Fixed FixedMul(Fixed a, Fixed b);
// a / b. b = 0 saturates with the sign of a (0 / 0 gives 0x7FFFFFFF).
Fixed FixedDiv(Fixed a, Fixed b);
// a x b / c with a 64-bit intermediate product, so nothing overflows before the
// division; works for any mix of 16.16 and whole numbers (the units of a and b
// multiply and the units of c divide). c = 0 saturates with the sign of a x b.
Fixed FixedMulDiv(Fixed a, Fixed b, Fixed c);
// The overflow-checked multiply: FixedMul under the name the overflow-watching
// callers (stroker, canvas mapping, offscreen warp) use.
Fixed FixedMulChecked(Fixed a, Fixed b);
// The three-way add a + b + c, saturated as a whole (an intermediate overflow
// that the third term brings back into range is not an overflow).
Fixed FixedAdd3(Fixed a, Fixed b, Fixed c);

// ---- conversions ----

constexpr Fixed ShortToFixed(int16_t v) { return static_cast<Fixed>(v) * kFixedOne; }
constexpr double FixedToDouble(Fixed v) { return static_cast<double>(v) / 65536.0; }
// Nearest 16.16 value; NaN gives 0 and raises the flag.
Fixed DoubleToFixed(double x);
// The value rounded to a whole number as a 16-bit integer; 32767.5 and above
// round beyond 16 bits and saturate at 32767 with the flag raised.
int16_t FixedToInt(Fixed v);
// The value rounded to a whole number, still 16.16 (2.5 gives 3.0, -2.5 gives
// -3.0); beyond 32767.0 it saturates at 0x7FFF0000.
Fixed FixedRoundWhole(Fixed v);
// f x s with the 16.16 factor f and a whole number s, rounded to a whole number.
int32_t FixedMulShort(Fixed f, int16_t s);

// Unsigned 16-bit fractions: 65535 stands for 1.0.
constexpr double UFracToDouble(uint16_t f) { return static_cast<double>(f) / 65535.0; }
// A fraction 0..1.0 to 16-bit, 0..65535; values outside 0..1.0 (and NaN, which
// gives 0) are clamped and raise the flag.
uint16_t DoubleToShort(double fraction);
// The fraction f times the whole number v, rounded: 65535 x v gives v.
int32_t UFracMulShort(uint16_t f, int16_t v);

// ---- 16-bit and 32-bit integer operations ----

// The full 32-bit products.
constexpr int32_t ShortMul(int16_t a, int16_t b) { return static_cast<int32_t>(a) * b; }
constexpr int32_t ShortSquare(int16_t a) { return static_cast<int32_t>(a) * a; }
constexpr uint32_t UShortMul(uint16_t a, uint16_t b) { return static_cast<uint32_t>(a) * b; }
// a x b / c with a 32-bit intermediate product, rounded, saturated to 16 bits.
int16_t ShortMulDiv(int16_t a, int16_t b, int16_t c);
// value x num / den: the same operation, in the order "scale value by num/den".
int16_t ShortScale(int16_t value, int16_t num, int16_t den);
// The length of (dx, dy), rounded, saturated to 32767.
int16_t ShortVectorLength(int16_t dx, int16_t dy);
// The integer square root: the largest r with r x r <= v (0..65535).
int32_t LongSqrt(uint32_t v);
// The direction of (dx, dy) in whole degrees, 0..359, counter-clockwise from
// the positive x axis with y growing upwards; a zero vector gives 0.
int16_t PointAngleInt(int16_t dx, int16_t dy);

// ---- 64-bit (wide) operations ----

// The full 64-bit product.
constexpr int64_t WideMultiply(int32_t a, int32_t b) { return static_cast<int64_t>(a) * b; }
// The 64-bit sum, saturated.
int64_t WideAdd(int64_t a, int64_t b);
// The quotient of a 64-bit dividend by a 32-bit divisor, truncated toward zero
// so that dividend = quotient x divisor + remainder; the remainder (sign of the
// dividend) goes to *remainder when given. A quotient beyond 32 bits or a zero
// divisor saturates (remainder 0).
int32_t WideDivide(int64_t dividend, int32_t divisor, int32_t* remainder = nullptr);

// ---- angles (16.16 degrees) ----

Fixed FixedSin(Fixed degrees);
Fixed FixedCos(Fixed degrees);
// Odd multiples of 90 degrees saturate with the sign of the sine.
Fixed FixedTan(Fixed degrees);
// The angle whose tangent is the 16.16 ratio, -90..90 degrees.
Fixed FixedArcTan(Fixed ratio);

// ---- vectors ----

// The length of (dx, dy), computed exactly and rounded.
Fixed FixedVectorLength(Fixed dx, Fixed dy);
// The direction of (dx, dy), counter-clockwise from the positive x axis with y
// growing upwards, in 0 <= angle < 360 degrees; a zero vector gives 0.
Fixed FixedVectorAngle(Fixed dx, Fixed dy);
// The same direction as atan2(dy, dx) gives it, -180 < angle <= 180 degrees,
// for callers whose angle tests are written for that range.
Fixed FixedVectorAngleSigned(Fixed dx, Fixed dy);
// The point at the given distance from (x0, y0) along the unit vector of
// (dx, dy); a negative distance goes backwards, a zero direction gives (x0, y0).
void FixedOffsetPoint(Fixed dx, Fixed dy, Fixed distance, Fixed x0, Fixed y0, FixedPoint* out);
// The distance of (px, py) from the segment (x0, y0)-(x1, y1). When nearest is
// given it receives the point of the segment closest to (px, py).
Fixed PointSegmentDistance(Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed px, Fixed py,
                           FixedPoint* nearest = nullptr);

}  // namespace iw
