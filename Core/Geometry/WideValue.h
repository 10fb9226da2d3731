#pragma once
// 64-bit coordinate values with 32 integer and 32 fraction bits ("wide"
// values). Views carry document coordinates scaled for high zoom in them,
// where 16.16 values would overflow.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

struct FixedRect;

struct WideValue {
    uint32_t lo = 0;  // the 32 fraction bits
    int32_t hi = 0;   // the integer part; its sign is the value's sign
};
struct WidePoint {
    WideValue x, y;
};
// Left-top corner, then right-bottom corner.
struct WideRect {
    WideValue x1, y1, x2, y2;
};

void FixedToWide(Fixed value, WideValue& out);
// The integer part wraps when it does not fit 16 bits.
void WideToFixed(const WideValue& wide, Fixed& out);
// Both compare the integer parts only.
bool WideLess(const WideValue& a, const WideValue& b);
bool WideLessEqual(const WideValue& a, const WideValue& b);
void WideNegate(const WideValue& in, WideValue& out);
void WideSub(const WideValue& a, const WideValue& b, WideValue& out);
// The wide value times a 16.16 factor; the lowest 16 fraction bits of the wide
// operand do not take part.
void WideMulFixed(const WideValue& wide, Fixed factor, WideValue& out);
// The wide value divided by a 16.16 divisor, with 32 fraction bits. Division by
// zero, or a quotient whose integer part does not fit 32 bits, gives the
// largest (or, for a negative result, the smallest) wide value.
void WideDivFixed(const WideValue& wide, Fixed divisor, WideValue& out);
// Larger left-top and smaller right-bottom coordinates, compared by integer
// part; on equal integer parts the coordinate of b is taken.
void WideRectIntersect(const WideRect& a, const WideRect& b, WideRect& out);
void FixedPointToWide(const FixedPoint& point, WidePoint& out);
void FixedRectToWide(const FixedRect& rect, WideRect& out);
// True when both integer parts lie in -32767..32767.
bool WidePointToFixed(const WidePoint& wide, FixedPoint& out);
// True when either corner lies in that range.
bool WideRectToFixed(const WideRect& wide, FixedRect& out);

}  // namespace iw
