#pragma once
// Small functions the importers and the document-building interface share:
// rectangle and Bezier bounds, 16-bit colour records and tint arithmetic,
// matrix and vector range guards, byte helpers, name interning, and the
// clamping and decimal rounding that edit fields use. None keeps state.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Object.h"

namespace iw {

class MName;

// 16-bit colour records: 0 to 65535 per component or ink.
struct RGBRec16 {
    uint16_t r = 0, g = 0, b = 0;
    friend bool operator==(const RGBRec16&, const RGBRec16&) = default;
};
struct CMYKRec16 {
    uint16_t c = 0, m = 0, y = 0, k = 0;
    friend bool operator==(const CMYKRec16&, const CMYKRec16&) = default;
};

// Swaps the edges of a rectangle given the wrong way round; answers it.
FixedRect& NormalizeRect(FixedRect& rect);
// The smallest and largest value of one coordinate over the cubic Bezier
// segment p0..p3: its end points and the extremes between them (the roots of
// the derivative within 0..1), not the control points.
void CubicExtent(Fixed p0, Fixed p1, Fixed p2, Fixed p3, Fixed* lo, Fixed* hi);
// rect grown to hold the exact extent of the segment; answers it.
FixedRect& BezierBoundsUnion(Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3,
                             FixedRect& rect);

// A grey (r = g = b) becomes black ink only; any other colour the three
// complementary inks without black. Answers the RGB record.
const RGBRec16& RGBToCMYKRec(const RGBRec16& rgb, CMYKRec16* out);
// Black and each ink subtract from white, floored at 0.
void CMYKRecToRGB(const CMYKRec16& cmyk, RGBRec16* out);
// factor x value / 65535 (factor 65535 = 100 %).
uint16_t ScaleComponent(uint16_t factor, uint16_t value);
void ScaleCMYKRec(uint16_t factor, CMYKRec16* cmyk);
// A tint of factor over white: value + (65535 - factor)(65535 - value) / 65535.
uint16_t LightenComponent(uint16_t factor, uint16_t value);
void LightenRGBRec(uint16_t factor, RGBRec16* rgb);

// A matrix without rotation or skew whose a or d is too small to invert
// safely gets the smallest allowed scale with the same sign (1/512 for
// 16.16 matrices, 0.005 for float ones) and is classified again. A matrix
// with b or c set is left alone. Always true.
bool NormalizeScaleMatrix(FixedMatrix& m);
// (a, b) halved together until both lie in (-23169.0, 23169.0], so that the
// vector's length stays below the largest 16.16 magnitude; answers *out.
FixedPoint& FitVectorRange(FixedPoint* out, Fixed a, Fixed b);

// Copies length bytes between possibly overlapping ranges.
void MoveBytes(const void* source, void* destination, uint16_t length);
inline constexpr uint16_t ByteSwapLow16(uint16_t value) {
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}
// Whether the two objects differ by content (CompareObjects); two nulls do
// not, a null and an object do.
bool ElemsDiffer(const Object* a, const Object* b);
// The interned name of the text, retained for the caller.
OPtr<MName> InternName(const char* text);
// "." as one 16-bit character of the program's byte-to-wide conversion.
char16_t DecimalPointWide();

// min(max(value, low), high): high wins when low is greater than high.
constexpr int32_t ClampToRange(int32_t value, int32_t low, int32_t high) {
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    return value;
}
// The fractional part of x rounded half up to n decimals; a whole number is
// answered unchanged. The fraction is taken from the floor, so halves round
// towards +infinity also for negative x (-1.25 to 1 decimal is -1.2).
double RoundToDecimals(double x, int32_t n);

}  // namespace iw
